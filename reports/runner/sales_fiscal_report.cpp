/*
 * Reads the documents of kinds 11 and 12 through TSalesDocumentSource, folds them into one
 * accumulator per machine, day and kind, and lays those out as table rows. The first pass adds
 * signed amounts and collects the tax rates met; only then can the columns be built, since the
 * base and tax pairs depend on the rates found. The rows walk the same rate set, so cells and
 * columns stay in step. An interrupted read yields an empty table.
 */
#include "reports/runner/sales_fiscal_report.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;


// Running sums of one machine, day and kind. Count doubles as the mark of a fresh row: while it is
// 0, the first and last numbers hold nothing to compare with.
struct TDayRow {
  std::string FirstNumber, LastNumber, FirstControl, LastControl;
  int64_t Count = 0;
  Currency Exempt, Total;
  std::map<Currency, std::pair<Currency, Currency>> PerRate;  // base, tax
};

class TSalesFiscalReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    // The false prints "Procesadas" whatever statuses are ticked.
    return TSalesDocumentSource::FilterLines(request.Block, false);
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TSalesDocumentSource source(request.Block, *request.Dates);
    source.Kinds = {11, 12};
    TReportTable table;
    if (!source.ReadDocuments(progress)) return table;

    using TKey = std::tuple<std::string, TDateTime, int>;  // machine, day, kind
    std::map<TKey, TDayRow> days;
    std::set<Currency> rates;
    for (const TSalesDocument& d : source.Documents) {
      if (d.Machine.empty()) continue;
      // The floor drops the time of day, so 45000.25 and 45000.75 share one row.
      TDayRow& row = days[{d.Machine, std::floor(d.Date), d.Kind}];
      const int s = d.Sign();
      // Numbers compare as text. Without the Count test the empty starting string would sort
      // before any number and stay the first; the count must therefore rise only after these four
      // lines.
      if (row.Count == 0 || d.Number < row.FirstNumber) row.FirstNumber = d.Number;
      if (row.Count == 0 || d.Number > row.LastNumber) row.LastNumber = d.Number;
      if (row.Count == 0 || d.ControlNumber < row.FirstControl) row.FirstControl = d.ControlNumber;
      if (row.Count == 0 || d.ControlNumber > row.LastControl) row.LastControl = d.ControlNumber;
      ++row.Count;
      row.Total += d.Total * s;
      // What the taxed bases, taxes and freight leave of the total: 126 with base 100, tax 16 and
      // no freight gives 10.
      row.Exempt += (d.Total - d.Base - d.Tax - d.Freight) * s;
      for (const auto& [rate, base, tax] : {std::tuple{d.Tax1Percent, d.Base1, d.Tax1},
                                            std::tuple{d.Tax2Percent, d.Base2, d.Tax2}}) {
        // An unused rate slot must not open a pair of columns of its own.
        if (base == Currency() && tax == Currency()) continue;
        auto& sums = row.PerRate[rate];
        sums.first += base * s;
        sums.second += tax * s;
        rates.insert(rate);
      }
    }

    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},        {"Tipo", TReportColumnKind::Text, 7},
                     {"Desde", TReportColumnKind::Text, 10},        {"Hasta", TReportColumnKind::Text, 10},
                     {"Control desde", TReportColumnKind::Text, 10}, {"Control hasta", TReportColumnKind::Text, 10},
                     {"Documentos", TReportColumnKind::Quantity, 8}, {"Exento", TReportColumnKind::Amount, 12}};
    // The set is ordered, so the pairs run from the lowest rate to the highest.
    for (const Currency rate : rates) {
      table.Columns.push_back({"Base " + rate.ToPlainString(',') + " %", TReportColumnKind::Amount, 12});
      table.Columns.push_back({"I.V.A. " + rate.ToPlainString(',') + " %", TReportColumnKind::Amount, 12});
    }
    table.Columns.push_back({"Total", TReportColumnKind::Amount, 13});
    table.GroupLevels = {"Máquina fiscal"};
    for (const auto& [key, row] : days) {
      std::vector<TReportCell> cells = {{SalesDateText(std::get<1>(key)), {}},
                                        {SalesKindAbbreviation(std::get<2>(key)), {}},
                                        {row.FirstNumber, {}},
                                        {row.LastNumber, {}},
                                        {row.FirstControl, {}},
                                        {row.LastControl, {}},
                                        {{}, Currency::FromInteger(row.Count)},
                                        {{}, row.Exempt}};
      for (const Currency rate : rates) {
        const auto found = row.PerRate.find(rate);
        // A row without this rate still gets its two cells, or the later ones would slip under the
        // wrong columns.
        cells.push_back({{}, found == row.PerRate.end() ? Currency() : found->second.first});
        cells.push_back({{}, found == row.PerRate.end() ? Currency() : found->second.second});
      }
      cells.push_back({{}, row.Total});
      table.AddRow({{std::get<0>(key), std::get<0>(key)}}, std::move(cells));
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeSalesFiscalReport() { return std::make_unique<TSalesFiscalReport>(); }
