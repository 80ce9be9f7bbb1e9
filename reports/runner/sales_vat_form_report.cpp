/*
 * Works out the VAT due for a range of dates: tax on sales, less tax on purchases, less what
 * customers withheld. Select takes the sales side from ReadSalesTaxSums, then reads the suppliers,
 * whose classification must be known before purchase documents and payable entries are split into
 * local and import credits. Vouchers to suppliers are summed last and shown without entering the
 * result. The table is filled after the reading has finished, so a stop by the user returns it
 * without columns or rows.
 */
#include "reports/runner/sales_vat_form_report.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/vat_book.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"
#include "reports/runner/sales_tax_report.h"

namespace {

using namespace dll_block;

std::string RateText(Currency rate) { return rate.ToPlainString(',') + " %"; }

// Base and tax of one rate of the purchases.
struct TCredit {
  Currency Base, Tax;
};

class TVatFormReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    std::vector<std::string> lines = {"Desde: " + request.Block.Text(Dll_FiltroDesde),
                                      "Hasta: " + request.Block.Text(Dll_FiltroHasta)};
    // Blank and "0" both mean that no last book was given; Select reads the same field as an
    // amount.
    const std::string book = TrimmedText(request.Block.Text(Dll_TitleField2));
    if (!book.empty() && book != "0") lines.push_back("Último libro de ventas: " + book);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    TSalesTaxSums debits;
    if (!ReadSalesTaxSums(request, progress, debits)) return table;

    const TDateTime from = SalesDay(request.Dates->Desde);
    // Exclusive end, as in ReadSalesTaxSums, so debits and credits cover the same days.
    const TDateTime to = SalesDay(request.Dates->Hasta) + 1;
    // The book date decides the period, and the issue date stands in when it is 0: a purchase
    // issued on 28 February with a book date of 3 March counts in March. The prefix picks the
    // table's own pair of fields.
    const auto in_dates = [from, to](nuxtor::TNUXTORTable& t, const std::string& prefix) {
      TDateTime date = t.FieldByName(prefix + "FECHALIBRO")->AsDateTime();
      if (date == 0) date = t.FieldByName(prefix + "FECHAEMISION")->AsDateTime();
      return date >= from && date < to;
    };
    // Foreign suppliers (classification status 1): their purchases are imports.
    std::map<std::string, bool> foreign;
    {
      nuxtor::TNUXTORTable suppliers;
      OpenReportMaster(suppliers, b, "Sproveedor");
      for (suppliers.First(); !suppliers.Eof(); suppliers.Next()) {
        const QString status = QString::fromStdString(suppliers.FieldByName("FP_CLASIFICACION")->AsString());
        // Codes are trimmed here and at the lookups so that padding cannot split a supplier. A
        // code not found in the map reads as false, hence as a local purchase.
        foreign[TrimmedText(suppliers.FieldByName("FP_CODIGO")->AsString())] = TVatBook::GetMontoStatus(status) == 1;
      }
    }
    // (import, tax, rate) → base and tax; returns and credit notes negative.
    std::map<std::tuple<bool, int, Currency>, TCredit> credits;
    // Returns share the key of the purchases they offset: base 100 and tax 16 with sign −1 come
    // off the sums of that rate.
    const auto credit = [&credits](bool import, int tax, Currency rate, Currency base, Currency amount, int sign) {
      if (base == Currency() && amount == Currency()) return;
      TCredit& c = credits[{import, tax, rate}];
      c.Base += base * sign;
      c.Tax += amount * sign;
    };
    // atoi gives 0 for blank text, and the documents' currency is then compared with 0.
    const int local = std::atoi(TrimmedText(b.Text(Dll_MonedaLocal)).c_str());
    int64_t done = 0;
    {
      nuxtor::TNUXTORTable documents;
      OpenReportHistory(documents, b, "SOperacionInv");
      for (documents.First(); !documents.Eof(); documents.Next()) {
        if (!progress.Step(++done, -1)) return table;
        const auto f = [&documents](const char* name) { return documents.FieldByName(name); };
        const int kind = f("FTI_TIPO")->AsInteger();
        if ((kind != 6 && kind != 7) || f("FTI_STATUS")->AsInteger() != 1 || !f("FTI_VISIBLE")->AsBoolean()) continue;
        if (!in_dates(documents, "FTI_")) continue;
        // Stays at 1 when the currency is local or the stored factor is 0, as multiplying by 0
        // would wipe out the amounts. A foreign base of 100 with factor 36 counts as 3600.
        Currency factor = Currency::FromInteger(1);
        if (f("FTI_MONEDA")->AsInteger() != local && f("FTI_FACTORCAMBIO")->AsCurrency() > Currency())
          factor = f("FTI_FACTORCAMBIO")->AsCurrency();
        const bool import = foreign[TrimmedText(f("FTI_RESPONSABLE")->AsString())];
        const int sign = kind == 7 ? -1 : 1;
        credit(import, 1, f("FTI_IMPUESTO1PORCENT")->AsCurrency(), f("FTI_BASEIMPONIBLE")->AsCurrency() * factor,
               f("FTI_IMPUESTO1MONTO")->AsCurrency() * factor, sign);
        credit(import, 2, f("FTI_IMPUESTO2PORCENT")->AsCurrency(), f("FTI_BASEIMPONIBLE2")->AsCurrency() * factor,
               f("FTI_IMPUESTO2MONTO")->AsCurrency() * factor, sign);
      }
    }
    {
      // The purchase book's own entries: invoices and debit notes add,
      // credit notes (2, 8) take away.
      nuxtor::TNUXTORTable entries;
      OpenReportHistory(entries, b, "Scuentasxpagar");
      for (entries.First(); !entries.Eof(); entries.Next()) {
        if (!progress.Step(++done, -1)) return table;
        const auto f = [&entries](const char* name) { return entries.FieldByName(name); };
        const int kind = f("FCP_TIPOTRANSACCION")->AsInteger();
        if (kind != 1 && kind != 2 && kind != 5 && kind != 8) continue;
        if (!f("FCP_AFECTALIBROCOMPRAS")->AsBoolean() || f("FCP_VIENEDE")->AsInteger() != 1) continue;
        if (!in_dates(entries, "FCP_")) continue;
        const bool import = foreign[TrimmedText(f("FCP_CODIGO")->AsString())];
        // Kind numbers belong to their table: 2 is subtracted here, while a receivable 2 adds to
        // the debit columns in ReadSalesTaxSums.
        const int sign = kind == 2 || kind == 8 ? -1 : 1;
        credit(import, 1, f("FCP_IMPUESTO1PORCENT")->AsCurrency(), f("FCP_BASEIMPONIBLE")->AsCurrency(),
               f("FCP_MTOIMPUESTO1")->AsCurrency(), sign);
        credit(import, 2, f("FCP_IMPUESTO2PORCENT")->AsCurrency(), f("FCP_BASEIMPONIBLE2")->AsCurrency(),
               f("FCP_MTOIMPUESTO2")->AsCurrency(), sign);
      }
    }
    Currency to_suppliers;
    {
      nuxtor::TNUXTORTable vouchers;
      OpenReportHistory(vouchers, b, "SRetencionProveedor");
      for (vouchers.First(); !vouchers.Eof(); vouchers.Next()) {
        if (!progress.Step(++done, -1)) return table;
        if (vouchers.FieldByName("FCP_ESRETENCION")->AsBoolean()) continue;  // income tax
        if (!in_dates(vouchers, "FCP_")) continue;
        const Currency amount = vouchers.FieldByName("FCP_MONTORETENCION")->AsCurrency();
        to_suppliers += amount < Currency() ? -amount : amount;
      }
    }

    // Debits and credits both appear as positive amounts, so one total over all sections would
    // have no meaning; the result section gives the balance.
    table.Summary = false;
    table.GroupLevels = {"Sección"};
    table.Columns = {{"Concepto", TReportColumnKind::Text, 40},
                     {"Base imponible", TReportColumnKind::Amount, 14},
                     {"Impuesto", TReportColumnKind::Amount, 14}};
    const TReportGroupKey debit_key{"1", "Débitos fiscales"}, credit_key{"2", "Créditos fiscales"},
        withheld_key{"3", "Retenciones de I.V.A."}, result_key{"4", "Resultado"};
    // Result rows pass summed as false because they are derived from figures already in the table.
    const auto row = [&table](const TReportGroupKey& key, const std::string& text, Currency base, Currency tax,
                              bool summed = true) {
      table.AddRow({key}, {{text, {}}, {{}, base}, {{}, tax}}).Summed = summed;
    };
    Currency debit, credit_tax;
    const TSalesTaxRow& exempt = debits.Exempt;
    // Exempt sales get a single row here, so the net is tested: sales of 50 and returns of −50
    // leave nothing to print.
    if (exempt.NetBase() != Currency()) row(debit_key, "Ventas exentas", exempt.NetBase(), Currency());
    for (const auto& [key, r] : debits.Rates) {
      const std::string name = (key.first == 1 ? "Ventas gravadas " : "Ventas gravadas impuesto 2 ") + RateText(key.second);
      row(debit_key, name, r.SalesBase, r.SalesTax);
      if (r.DebitBase != Currency() || r.DebitTax != Currency())
        row(debit_key, "Notas de débito " + RateText(key.second), r.DebitBase, r.DebitTax);
      if (r.CreditBase != Currency() || r.CreditTax != Currency())
        row(debit_key, "Devoluciones y notas de crédito " + RateText(key.second), r.CreditBase, r.CreditTax);
      debit += r.NetTax();
    }
    // The key order puts local purchases before imports (false before true), then tax 1 before tax
    // 2, then lower rates before higher ones.
    for (const auto& [key, c] : credits) {
      const auto& [import, tax, rate] = key;
      row(credit_key, std::string(import ? "Importaciones " : "Compras ") + (tax == 1 ? "" : "impuesto 2 ") + RateText(rate),
          c.Base, c.Tax);
      credit_tax += c.Tax;
    }
    row(withheld_key, "Retenido por clientes", Currency(), debits.Withheld);
    row(withheld_key, "Retenido a proveedores", Currency(), to_suppliers);

    // With debits of 144, credits of 100 and 20 withheld, 24 is payable; with credits of 150 the
    // result is −26, shown as an excess of 26. Exactly 0 goes to the payable row.
    const Currency due = debit - credit_tax - debits.Withheld;
    if (due < Currency()) {
      row(result_key, "Excedente de crédito fiscal", Currency(), -due, false);
    } else {
      row(result_key, "Impuesto a pagar", Currency(), due, false);
    }
    const std::string book = TrimmedText(b.Text(Dll_TitleField2));
    Currency stored;
    // Text that is not an amount, or an amount of 0, drops the comparison without a message. A
    // stored 150 against a calculated 144 gives a difference of 6, positive when the book holds
    // more.
    if (!book.empty() && TryStrToCurr(book, stored) && stored != Currency()) {
      row(result_key, "Débito fiscal del último libro", Currency(), stored, false);
      row(result_key, "Débito fiscal calculado", Currency(), debit, false);
      row(result_key, "Diferencia", Currency(), stored - debit, false);
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeSalesVatFormReport() { return std::make_unique<TVatFormReport>(); }
