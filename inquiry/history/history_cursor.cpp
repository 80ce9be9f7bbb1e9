/*
 * Walks the history lines a page at a time, from the current period back through the closed ones.
 * Start comes first, since it creates the query objects that EjecutarQuery runs; with its show
 * flag, that call goes on to PrintRenglon, which passes records to OnRow until ItemT rows are out.
 * Once the three queries are used up, ActivandoArchivosHistoricos opens the next closed period
 * through EjecutarQuery again, so periods nest as recursion within one page. IndexQuery, ItemA and
 * IndexHistorico keep the place between calls, and Close drops the period list.
 */
#include "inquiry/history/history_cursor.h"

#include "core/company_folder.h"
#include "core/data/sistema_files.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/history_periods.h"

// ---- Record source and lookup tables -----------------------------------------

std::string TQueryRecordSource::Text(std::string_view field) const { return query_.FieldByName(field)->AsString(); }
// The accessors read whichever record the query stands on, so one source object follows the query
// through Next.
Currency TQueryRecordSource::Amount(std::string_view field) const { return query_.FieldByName(field)->AsCurrency(); }
int32_t TQueryRecordSource::Integer(std::string_view field) const { return query_.FieldByName(field)->AsInteger(); }
TDateTime TQueryRecordSource::Date(std::string_view field) const { return query_.FieldByName(field)->AsDateTime(); }
// The rows compare this with the header table's database to notice that the lines now come from
// another period.
std::string TQueryRecordSource::DatabaseName() const { return query_.DatabaseName(); }

bool TTableLookup::Active() const { return table_.Active(); }
std::string TTableLookup::IndexName() const { return table_.IndexName(); }
void TTableLookup::SetIndexName(const std::string& name) { table_.SetIndexName(name); }
// Searches under the index set at that moment, so callers choose the index before the key.
bool TTableLookup::FindKey(const std::string& key) { return table_.FindKey({nuxtor::Variant(key)}); }
std::string TTableLookup::Text(std::string_view field) const { return table_.FieldByName(field)->AsString(); }
Currency TTableLookup::Amount(std::string_view field) const { return table_.FieldByName(field)->AsCurrency(); }
std::string TTableLookup::DatabaseName() const { return table_.DatabaseName(); }
// The table is closed before its database and name change, then opened on the new pair.
void TTableLookup::Reopen(const std::string& table_name, const std::string& database) {
  table_.Close();
  table_.SetDatabaseName(database);
  table_.SetTableName(table_name);
  table_.Open();
}

// ---- Cursor -----------------------------------------------------------------------

THistoryCursor::THistoryCursor(TSistemaFiles& files) : files_(files) {}

// An exception leaving a destructor would end the program, so a failing Close is swallowed here.
THistoryCursor::~THistoryCursor() {
  try {
    Close();
  } catch (...) {
  }
}

// FileList is left as it is: a cursor used before needs Close first, or the next end of period
// goes on from the old list instead of looking the periods up.
void THistoryCursor::Start() {
  const TKelvoSettings& settings = Settings();
  LocalDateIni = StrToDate(settings.FechaInitPeriodo);
  LocalDateFin = StrToDate(settings.FechaFinPeriodo);
  ActivePath = settings.DATAPATH;
  PrefixFile.clear();
  ItemA = 0;
  CreateQueryArray(Queries);
}

void THistoryCursor::CreateQueryArray(TArrayQuery& queries) {
  for (auto& query : queries) query = std::make_unique<nuxtor::TNUXTORQuery>();
}

// Closes and unprepares but keeps the objects, so the same array can be run again.
void THistoryCursor::DisposeQuery(TArrayQuery& queries) {
  for (auto& query : queries) {
    if (query == nullptr) continue;
    if (query->Active()) query->Close();
    if (query->Prepared()) query->UnPrepare();
  }
}

// The queries are closed before the local session they run in is switched off.
void THistoryCursor::Close() {
  DisposeQuery(Queries);
  DisposeNodosHistorico(true);
  if (!Settings().DB_TIPOSERVIDOR) files_.LocalQuerySession.SetActive(false);
}

// A family that was not run counts as finished, like one read to its end, so the paging needs no
// special case for it.
bool THistoryCursor::AtEnd(int index) const {
  const auto& query = Queries[static_cast<size_t>(index)];
  return query == nullptr || !query->Active() || query->Eof();
}

void THistoryCursor::PerformQuery(nuxtor::TNUXTORQuery& query, const std::string& path, const std::string& prefix,
                                  const std::string& table, int date_mode, TDateTime desde, TDateTime inicio,
                                  TDateTime hasta, TDateTime fin) {
  // The same query objects serve period after period, so the previous statement is released before
  // the session, database and text change.
  if (query.Active()) query.Close();
  if (query.Prepared()) query.UnPrepare();
  if (OnMeter) OnMeter(true);
  const TKelvoSettings& settings = Settings();
  if (!settings.DB_TIPOSERVIDOR) {
    files_.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(settings.TMPPATH)));
    files_.LocalQuerySession.SetActive(true);
    query.SetSessionName(files_.LocalQuerySession.SessionName());
  } else {
    query.SetSessionName(files_.qzSessionComponent.SessionName());
  }
  // The current period's folder and a closed period's both lie under the
  // company's data root.
  query.SetDatabaseName(ResolvePath(settings.DATABASEPATH + path));
  StSql = Filter.Sql(prefix, table, date_mode);
  query.SetSQLText(StSql);
  // The later start and the earlier end are bound: days 10 to 50 asked of a period 20 to 40 give
  // 20 to 40. Without overlap the start falls after the end and BETWEEN matches nothing.
  query.ParamByName("FechaInic")->SetAsDate(THistoryQuery::FechaInic(desde, inicio));
  query.ParamByName("FechaFin")->SetAsDate(THistoryQuery::FechaFin(hasta, fin));
  query.Prepare();
  query.Open();
  ++QueriesOpened;
}

// With show, `queries` must be the member Queries, because PrintRenglon and FinDeLosQuery read
// that array. A caller with its own array passes false and reads the records itself.
void THistoryCursor::EjecutarQuery(const std::string& path, const std::string& prefix, TArrayQuery& queries,
                                   TDateTime desde, TDateTime inicio, TDateTime hasta, TDateTime fin, bool show) {
  // The destructor hides the meter on every way out, including an exception from a query.
  struct TMeterOff {
    const std::function<void(bool)>& meter;
    ~TMeterOff() {
      if (meter) meter(false);
    }
  } meter_off{OnMeter};
  IndexQuery = 0;
  if (THistoryQuery::MarcoTransacciones(Filter.RFilterInventario))
    PerformQuery(*queries[0], path, prefix, "SDetalleInv", 0, desde, inicio, hasta, fin);
  if (THistoryQuery::MarcoTransacciones(Filter.RFilterVentas))
    PerformQuery(*queries[1], path, prefix, "SDetalleVenta", 0, desde, inicio, hasta, fin);
  // Purchases use date mode 1, so a line also matches by its book date.
  if (THistoryQuery::MarcoTransacciones(Filter.RFilterCompras))
    PerformQuery(*queries[2], path, prefix, "SDetalleCompra", 1, desde, inicio, hasta, fin);
  if (!show) return;
  bool found = false;
  for (const auto& query : queries) found = found || (query != nullptr && query->Active() && !query->Eof());
  if (found) {
    PrintRenglon();
  } else {
    ActivandoArchivosHistoricos();
  }
}

// Moves IndexQuery to the first family that still has records and leaves it there. With sales
// alone open it goes from 0 to 1 and returns false; with nothing left it stops at 2 and returns
// true.
bool THistoryCursor::FinDeLosQuery() {
  while (IndexQuery < 3) {
    if (!AtEnd(IndexQuery)) return false;
    if (IndexQuery == 2) return true;
    ++IndexQuery;
  }
  return true;
}

// A full page is the sign to start a new one, so ItemA returns to 0 here and not when the page
// fills. A call nested in an unfinished page finds ItemA below ItemT and goes on counting.
void THistoryCursor::PrintRenglon() {
  if (ItemA >= ItemT) ItemA = 0;
  if (FinDeLosQuery()) {
    ActivandoArchivosHistoricos();
    return;
  }
  while (IndexQuery < 3 && !AtEnd(IndexQuery) && ItemA < ItemT) {
    nuxtor::TNUXTORQuery& query = *Queries[static_cast<size_t>(IndexQuery)];
    if (OnRow) OnRow(query, PrefixFile);
    ++ItemA;
    // Next follows OnRow, which reads the current record. With ItemT at 20 and 12 rows in this
    // period, the call below takes up to 8 from older ones.
    query.Next();
    // The next period fills the rest of the page; a full page leaves it for
    // the next one.
    if (FinDeLosQuery() && ItemA < ItemT) {
      ActivandoArchivosHistoricos();
      FinDeLosQuery();
    }
  }
}

// An absent FileList means the periods were not looked up yet; an empty one means there are none.
// Past the last period the index still grows, but nothing is run.
void THistoryCursor::ActivandoArchivosHistoricos() {
  if (FileList) {
    ++IndexHistorico;
    if (IndexHistorico < static_cast<int>(FileList->size())) ActivarQueryHistorico(IndexHistorico);
    return;
  }
  LoadPeriodosHistorico();
  if (!FileList->empty()) ActivarQueryHistorico(0);
}

// ActivePath and PrefixFile go on by reference and a nested period overwrites them, so
// EjecutarQuery must be done with both before it shows a page.
void THistoryCursor::ActivarQueryHistorico(int index) {
  IndexHistorico = index;
  const TNodoHistorico& node = FileList->at(static_cast<size_t>(index));
  LocalDateIni = node.FechaI;
  LocalDateFin = node.FechaF;
  ActivePath = node.DataPathL;
  PrefixFile = "HIST_";
  EjecutarQuery(ActivePath, PrefixFile, Queries, RFilterDesde, LocalDateIni, RFilterHasta, LocalDateFin, true);
}

void THistoryCursor::LoadPeriodosHistorico() {
  struct TStatusOff {
    const std::function<void(const std::string&)>& status;
    ~TStatusOff() {
      if (status) status("");
    }
  } status_off{OnStatus};
  // The list exists before the lookup starts, so a lookup that throws leaves it empty and is not
  // repeated until Close.
  FileList.emplace();
  IndexHistorico = 0;
  if (OnStatus) OnStatus("Espere cargando históricos ...");
  *FileList = ::LoadPeriodosHistorico(RFilterDesde, RFilterHasta);
}

// With `all` false the list is emptied but still counts as looked up, so no closed period follows;
// with true the next end of period looks them up again.
void THistoryCursor::DisposeNodosHistorico(bool all) {
  if (!FileList) return;
  FileList->clear();
  if (all) FileList.reset();
}
