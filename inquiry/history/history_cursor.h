// The read cursor of the transaction history: the three queries of one
// period (inventory, sales and purchase lines), read family by family, then
// the closed periods newest first, one page at a time. The history view
// lists what it hands over; the printout runs its own queries through it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/past_periods.h"
#include "inquiry/history/history_query.h"
#include "inquiry/history/history_rows.h"

class TSistemaFiles;
namespace nuxtor {
class TNUXTORQuery;
class TNUXTORTable;
}  // namespace nuxtor

// The query's current record as the rows read it.
class TQueryRecordSource : public THistoryRecordSource {
 public:
  explicit TQueryRecordSource(nuxtor::TNUXTORQuery& query) : query_(query) {}
  std::string Text(std::string_view field) const override;
  Currency Amount(std::string_view field) const override;
  int32_t Integer(std::string_view field) const override;
  TDateTime Date(std::string_view field) const override;
  std::string DatabaseName() const override;

 private:
  nuxtor::TNUXTORQuery& query_;
};

// A lookup table of the rows over an engine table the opener opened.
class TTableLookup : public THistoryLookupTable {
 public:
  explicit TTableLookup(nuxtor::TNUXTORTable& table) : table_(table) {}
  bool Active() const override;
  std::string IndexName() const override;
  void SetIndexName(const std::string& name) override;
  bool FindKey(const std::string& key) override;
  std::string Text(std::string_view field) const override;
  Currency Amount(std::string_view field) const override;
  std::string DatabaseName() const override;
  void Reopen(const std::string& table_name, const std::string& database) override;

 private:
  nuxtor::TNUXTORTable& table_;
};

using TArrayQuery = std::array<std::unique_ptr<nuxtor::TNUXTORQuery>, 3>;

class THistoryCursor {
 public:
  explicit THistoryCursor(TSistemaFiles& files);
  ~THistoryCursor();

  THistoryQuery Filter;  // OrigenDisplay, CodeProducto and the RFilter… fields
  TDateTime RFilterDesde = 0;
  TDateTime RFilterHasta = 0;

  int IndexQuery = 0;
  std::string ActivePath;  // DATAPATH, or the period folder (both under DATABASEPATH)
  std::string PrefixFile;  // "" or "HIST_"
  TDateTime LocalDateIni = 0;
  TDateTime LocalDateFin = 0;
  std::optional<std::vector<TNodoHistorico>> FileList;
  int IndexHistorico = 0;
  int ItemA = 0;
  int ItemT = 20;
  std::string StSql;
  TArrayQuery Queries;
  int QueriesOpened = 0;  // how many queries were opened (for tests and the benchmark)

  // A row of the current record of `query`, read under `prefix`.
  std::function<void(nuxtor::TNUXTORQuery& query, const std::string& prefix)> OnRow;
  // The meter: shown at 0 when a query is built, hidden when a period ran.
  std::function<void(bool shown)> OnMeter;
  // The status text while the closed periods are looked up ("" afterwards).
  std::function<void(const std::string& text)> OnStatus;

  // The current period's dates and folder; the three queries created.
  void Start();
  static void CreateQueryArray(TArrayQuery& queries);
  static void DisposeQuery(TArrayQuery& queries);
  // Runs the chosen families of one period; with `show`, the next page
  // (or the next period when nothing was found).
  void EjecutarQuery(const std::string& path, const std::string& prefix, TArrayQuery& queries, TDateTime desde,
                     TDateTime inicio, TDateTime hasta, TDateTime fin, bool show);
  bool FinDeLosQuery();
  void PrintRenglon();
  void ActivandoArchivosHistoricos();
  void ActivarQueryHistorico(int index);
  void LoadPeriodosHistorico();
  void DisposeNodosHistorico(bool all);
  // Closes the queries and the local session.
  void Close();

 private:
  bool AtEnd(int index) const;
  void PerformQuery(nuxtor::TNUXTORQuery& query, const std::string& path, const std::string& prefix,
                    const std::string& table, int date_mode, TDateTime desde, TDateTime inicio, TDateTime hasta,
                    TDateTime fin);

  TSistemaFiles& files_;
};
