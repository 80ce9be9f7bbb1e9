/*
 * Turns a day into the names of the machines that issued documents on it: one function writes the
 * grouped statement, the other opens a report session, binds the day's two bounds, runs the query
 * and copies the names out before closing.
 */
#include "reports/sales_stations.h"

#include <cmath>

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"
#include "reports/report_query.h"

std::string SalesStationsSql(const std::string& prefijo) {
  return "SELECT FTI_MACHINENAME  FROM " + prefijo + "SOperacionInv" +
         " WHERE((FTI_TIPO=11) OR (FTI_TIPO=12) ) AND  (FTI_FECHAEMISION >= :FechaInic) AND"
         " (FTI_FECHAEMISION < :FechaFin) Group By FTI_MACHINENAME";
}

std::vector<std::string> SalesStations(TKelvoDataModules& modules, TDateTime dia,
                                       const std::function<void(int)>& progreso) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORQuery query;
  const TReportQuerySession session(modules, query, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    modules.SistemaFiles.qzDataBaseIII);
  // Dropping the time of day lets any moment stand for its whole day: 45000.75 gives the bounds
  // 45000 and 45001.
  const TDateTime inicio = std::floor(dia);
  query.SetSQLText(SalesStationsSql(s.PREFIXHISTORICO));
  query.ParamByName("FechaInic")->SetAsDate(inicio);
  query.ParamByName("FechaFin")->SetAsDate(inicio + 1);
  // Stays unset without a caller's function, because calling an empty std::function throws.
  if (progreso) {
    query.OnQueryProgress = [&progreso](nuxtor::TDataSet&, int32_t percent, bool&) { progreso(percent); };
  }
  query.Prepare();
  query.Open();
  std::vector<std::string> estaciones;
  nuxtor::TField* nombre = query.FieldByName("FTI_MACHINENAME");
  for (; !query.Eof(); query.Next()) estaciones.push_back(nombre->AsString());
  query.Close();
  query.UnPrepare();
  return estaciones;
}
