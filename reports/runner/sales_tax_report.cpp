/*
 * Adds up the sales side of the VAT by tax and rate and lays the sums out as a table. The reading
 * goes through the sales documents first, then the receivable notes, then the customers'
 * withholding vouchers. Documents and notes pass through the same two lambdas, which choose the
 * sales, debit or credit columns by kind number. Credits are kept negative, so net figures are
 * plain sums. The reading stands apart from the table because the VAT form report starts from the
 * same sums.
 */
#include "reports/runner/sales_tax_report.h"

#include <cmath>
#include <map>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

std::string RateText(Currency rate) { return rate.ToPlainString(',') + " %"; }

}  // namespace

// Adds into sums without clearing it, so the caller passes a fresh one. After a false return it
// may be partly filled and must not be printed.
bool ReadSalesTaxSums(const TReportRequest& request, TReportProgress& progress, TSalesTaxSums& sums) {
  const TReportBlock& b = request.Block;
  TSalesDocumentSource source(b, *request.Dates);
  source.Kinds = {11, 15, 12};
  if (!source.ReadDocuments(progress)) return false;

  // (tax 1 or 2, rate) → sums; the exempt part apart.
  std::map<std::pair<int, Currency>, TSalesTaxRow>& rows = sums.Rates;
  TSalesTaxRow& exempt = sums.Exempt;
  // Documents and notes can share this because their kind numbers do not overlap: 11, 12 and 15
  // against 2, 5 and 7. A return (12) with base 100 and tax 16 puts −100 and −16 in the credit
  // columns.
  const auto add = [&](int tax, Currency rate, Currency base, Currency amount, int kind) {
    // Leaving before rows[] is touched keeps an unused tax from making an empty row, since
    // operator[] inserts the key.
    if (base == Currency() && amount == Currency()) return;
    TSalesTaxRow& row = rows[{tax, rate}];
    if (kind == 12 || kind == 7) {
      row.CreditBase -= base;
      row.CreditTax -= amount;
    } else if (kind == 2 || kind == 5) {
      row.DebitBase += base;
      row.DebitTax += amount;
    } else {
      row.SalesBase += base;
      row.SalesTax += amount;
    }
  };
  const auto add_exempt = [&](Currency amount, int kind) {
    if (kind == 12 || kind == 7) exempt.CreditBase -= amount;
    else if (kind == 2 || kind == 5) exempt.DebitBase += amount;
    else exempt.SalesBase += amount;
  };
  for (const TSalesDocument& d : source.Documents) {
    add(1, d.Tax1Percent, d.Base1, d.Tax1, d.Kind);
    add(2, d.Tax2Percent, d.Base2, d.Tax2, d.Kind);
    // The exempt part is what remains of the total: 130 less base 100, tax 16 and freight 4 leaves
    // 10.
    add_exempt(d.Total - d.Base - d.Tax - d.Freight, d.Kind);
  }

  // The receivable notes of the book and the VAT withheld, in the dates.
  const TDateTime from = SalesDay(request.Dates->Desde);
  // One day past the end and compared with <, so a time of day on the last date still counts: with
  // Hasta at 31 March, 31 March 18:00 is in and 1 April 00:00 is out.
  const TDateTime to = SalesDay(request.Dates->Hasta) + 1;
  std::string serie = b.Text(Dll_TitleField1);
  if (serie == "Todas") serie.clear();
  Currency& withheld = sums.Withheld;
  nuxtor::TNUXTORTable entries;
  OpenReportHistory(entries, b, "Scuentasxcobrar");
  int64_t done = 0;
  for (entries.First(); !entries.Eof(); entries.Next()) {
    if (!progress.Step(++done, -1)) return false;
    const auto f = [&entries](const char* name) { return entries.FieldByName(name); };
    const int kind = f("FCC_TIPOTRANSACCION")->AsInteger();
    if (kind != 2 && kind != 5 && kind != 7) continue;
    if (!f("FCC_AFECTALIBROVENTAS")->AsBoolean()) continue;
    const TDateTime date = f("FCC_FECHAEMISION")->AsDateTime();
    if (date < from || date >= to) continue;
    if (!serie.empty() && f("FCC_SERIE")->AsString() != serie) continue;
    add(1, f("FCC_IMPUESTO1PORCENT")->AsCurrency(), f("FCC_BASEIMPONIBLE")->AsCurrency(),
        f("FCC_MTOIMPUESTO1")->AsCurrency(), kind);
    add(2, f("FCC_IMPUESTO2PORCENT")->AsCurrency(), f("FCC_BASEIMPONIBLE2")->AsCurrency(),
        f("FCC_MTOIMPUESTO2")->AsCurrency(), kind);
    const Currency total = f("FCC_MONTODOCUMENTO")->AsCurrency();
    add_exempt(total - f("FCC_BASEIMPONIBLE")->AsCurrency() - f("FCC_BASEIMPONIBLE2")->AsCurrency() -
                   f("FCC_MTOIMPUESTO1")->AsCurrency() - f("FCC_MTOIMPUESTO2")->AsCurrency(),
               kind);
  }
  nuxtor::TNUXTORTable vouchers;
  OpenReportHistory(vouchers, b, "SRetencioncliente");
  for (vouchers.First(); !vouchers.Eof(); vouchers.Next()) {
    if (!progress.Step(++done, -1)) return false;
    // A set flag marks withholding that is not VAT, so it stays out of the sum.
    if (vouchers.FieldByName("FCC_ESRETENCION")->AsBoolean()) continue;
    const TDateTime date = vouchers.FieldByName("FCC_FECHAEMISION")->AsDateTime();
    if (date < from || date >= to) continue;
    const Currency amount = vouchers.FieldByName("FCC_MONTORETENCION")->AsCurrency();
    // Counted by size whatever the stored sign: −50 and 50 both add 50.
    withheld += amount < Currency() ? -amount : amount;
  }
  return true;
}

namespace {

class TSalesTaxReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    return TSalesDocumentSource::FilterLines(request.Block, false);
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    TSalesTaxSums sums;
    if (!ReadSalesTaxSums(request, progress, sums)) return table;
    const TSalesTaxRow& exempt = sums.Exempt;
    const Currency withheld = sums.Withheld;
    table.Columns = {{"Impuesto", TReportColumnKind::Text, 10},
                     {"Alícuota", TReportColumnKind::Text, 8},
                     {"Base ventas", TReportColumnKind::Amount, 13},
                     {"Impuesto ventas", TReportColumnKind::Amount, 13},
                     {"Base N/D", TReportColumnKind::Amount, 12},
                     {"Impuesto N/D", TReportColumnKind::Amount, 12},
                     {"Base Dev. y N/C", TReportColumnKind::Amount, 13},
                     {"Impuesto Dev. y N/C", TReportColumnKind::Amount, 13},
                     {"Base neta", TReportColumnKind::Amount, 13},
                     {"Impuesto neto", TReportColumnKind::Amount, 13}};
    // The last two columns add the three parts as they stand, credits being negative already:
    // taxes of 160, 16 and −32 give a net of 144.
    const auto add_row = [&](const std::string& tax, const std::string& rate, const TSalesTaxRow& r) {
      table.AddRow({}, {{tax, {}},
                        {rate, {}},
                        {{}, r.SalesBase},
                        {{}, r.SalesTax},
                        {{}, r.DebitBase},
                        {{}, r.DebitTax},
                        {{}, r.CreditBase},
                        {{}, r.CreditTax},
                        {{}, r.SalesBase + r.DebitBase + r.CreditBase},
                        {{}, r.SalesTax + r.DebitTax + r.CreditTax}});
    };
    for (const auto& [key, row] : sums.Rates) add_row(key.first == 1 ? "I.V.A." : "Impuesto 2", RateText(key.second), row);
    // The parts are tested one by one, not by their net: sales of 50 and returns of −50 cancel out
    // but still get their row.
    if (exempt.SalesBase != Currency() || exempt.DebitBase != Currency() || exempt.CreditBase != Currency())
      add_row("Exento", "", exempt);
    if (withheld != Currency()) {
      // Cells go by position, so the blanks carry the amount to the tenth column. It is negative
      // so that the column adds up to tax less withholding: 144 and −40 make 104.
      table.AddRow({}, {{"Retenido", {}},
                        {"", {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, {}},
                        {{}, -withheld}});
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeSalesTaxReport() { return std::make_unique<TSalesTaxReport>(); }
