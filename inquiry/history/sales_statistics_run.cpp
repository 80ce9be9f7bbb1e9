/*
 * Fills the day nodes of a TSalesStatistics by running its statement over document headers.
 * LoadOperaciones clears the list and reads the current period, then QueryHistoricos appends the
 * closed periods and sorts. A closed period goes through the query when its summary is not done
 * yet; otherwise its stored days are used. StopQuery links the steps: RunQuery raises it and
 * LoadOperaciones lowers it.
 */
#include "inquiry/history/sales_statistics_run.h"

#include <algorithm>
#include <filesystem>

#include "core/company_folder.h"
#include "core/data/sistema_files.h"
#include "core/path_mapper.h"
#include "core/period_day_records.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"
#include "inquiry/history/history_cursor.h"

TSalesStatisticsRun::TSalesStatisticsRun(TSistemaFiles& files, TSalesStatistics& stats)
    : files_(files), stats_(stats) {}

// Adds to whatever nodes the list already holds; clearing it before, or trimming it after, is the
// caller's part.
void TSalesStatisticsRun::RunQuery(const std::string& database, const std::string& prefix, TDateTime inic,
                                   TDateTime fin, int key) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORQuery query;
  if (!s.DB_TIPOSERVIDOR) {
    files_.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
    files_.LocalQuerySession.SetActive(true);
    query.SetSessionName(files_.LocalQuerySession.SessionName());
  } else {
    query.SetSessionName(files_.qzSessionComponent.SessionName());
  }
  query.SetDatabaseName(database);
  query.SetSQLText(stats_.Sql(prefix));
  query.ParamByName("FechaInic")->SetAsDateTime(inic);
  query.ParamByName("FechaFin")->SetAsDateTime(fin);
  query.Prepare();
  query.Open();
  ++QueriesRun;
  TQueryRecordSource record(query);
  for (; !query.Eof(); query.Next()) {
    // Asked before the document is added. After a stop the nodes hold partial totals, and the
    // query is still closed below.
    if (Cancelled && Cancelled()) {
      StopQuery = true;
      break;
    }
    stats_.CalcularMontos(record, key);
  }
  query.Close();
}

void TSalesStatisticsRun::LoadOperaciones(TDateTime desde, TDateTime hasta) {
  const TKelvoSettings& s = Settings();
  stats_.ListaOperaciones.clear();
  stats_.ArregloTotales = {};
  // The bounds are kept as given, 0 included, while the query receives the filled-in days from
  // FechaInic and FechaFin.
  stats_.FInitQuery = desde;
  stats_.FFinQuery = hasta;
  StopQuery = false;
  RunQuery(ResolvePath(s.DATABASEPATH + s.DATAPATH), "", TSalesStatistics::FechaInic(desde),
           TSalesStatistics::FechaFin(hasta), 0);
}

void TSalesStatisticsRun::QueryHistoricos(const std::vector<TNodoHistorico>& periods, TDateTime desde,
                                          TDateTime hasta) {
  const TKelvoSettings& s = Settings();
  const bool compras = stats_.ActivarCompras;
  for (std::size_t p = 0; p < periods.size() && !StopQuery; ++p) {
    const TNodoHistorico& period = periods[p];
    const std::string folder = ResolvePath(s.DATABASEPATH + period.DataPathL);
    TPeriodDayRecords records(folder);
    if (!std::filesystem::exists(records.SummaryPath())) continue;
    // The position counts even when earlier periods were skipped: the second chosen period has key
    // 2. Key 0 stays with the current period.
    const int key = static_cast<int>(p) + 1;
    std::vector<TPeriodDay> days;
    if (records.Done(compras)) {
      days = records.Read(compras);
    } else {
      // The whole period is computed and stored; the range only limits
      // what is shown.
      const TDateTime init = stats_.FInitQuery;
      // CalcularMontos widens the range to each document, so the range is saved here and put back
      // after the query.
      const TDateTime fin = stats_.FFinQuery;
      // The period's key matches no node already listed, so its days all land from this index on.
      const std::size_t before = stats_.ListaOperaciones.size();
      RunQuery(folder, std::string(kPrefixHistorico), DateOf(period.FechaI), TSalesStatistics::FechaFin(period.FechaF),
               key);
      stats_.FInitQuery = init;
      stats_.FFinQuery = fin;
      if (StopQuery) {
        // A half-summed period is dropped whole; the periods finished before it stay in the list.
        stats_.ListaOperaciones.resize(before);
        break;
      }
      for (std::size_t n = before; n < stats_.ListaOperaciones.size(); ++n) {
        const TNodoValores& node = stats_.ListaOperaciones[n];
        TPeriodDay& day = days.emplace_back();
        day.Fecha = node.DateOperation;
        day.OrderDate = node.OrderDate;
        // Valores[0] is unused, so node value 1 becomes day value 0, up to value 20 in place 19.
        std::copy(node.Valores.begin() + 1, node.Valores.end(), day.Valores.begin());
      }
      stats_.ListaOperaciones.resize(before);
      records.Store(compras, days);  // another station storing it: shown, not stored
    }
    for (const TPeriodDay& day : days) {
      TNodoValores& node = stats_.ListaOperaciones.emplace_back();
      node.DateOperation = day.Fecha;
      node.OrderDate = day.OrderDate;
      std::copy(day.Valores.begin(), day.Valores.end(), node.Valores.begin() + 1);
      // An open bound (0) stretches to the stored days; a bound given by the caller stays put.
      if (stats_.FInitQuery == 0 || (desde == 0 && day.Fecha < stats_.FInitQuery)) stats_.FInitQuery = day.Fecha;
      if (stats_.FFinQuery == 0 || (hasta == 0 && day.Fecha > stats_.FFinQuery)) stats_.FFinQuery = day.Fecha;
    }
  }
  stats_.Sort();
}
