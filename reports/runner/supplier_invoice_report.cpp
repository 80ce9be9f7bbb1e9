// Code 8 of the suppliers: the invoice list ("Relación de Facturas"), all,
// purchases ("Egresos") or expenses ("Gastos"), by document, supplier,
// classification or cost centre.
#include <algorithm>
#include <map>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/ledger_source.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;
using K = TReportColumnKind;

class TSupplierInvoiceReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    // In this report these two fields carry the first and last date of the period, whatever their
    // names say.
    return std::pair{Dll_TitleCliente, Dll_FilterCliente};
  }

  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    const TReportBlock& b = r.Block;
    const char* kinds[] = {"Todas", "Egresos", "Gastos"};
    const char* groups[] = {"Documento", "Proveedor", "Clasificación", "Centro de Costo"};
    // Both digits are clamped because they index the arrays above. Groups 3 to 6 are all cost
    // centre: a digit 5 gives group 5, which min() brings down to 3, "Centro de Costo", matching
    // the shared cases in Select.
    const int kind = std::clamp(b.Digit(Dll_Operaciones, 9) - '0', 0, 2);
    const int group = std::clamp(b.Digit(Dll_Operaciones, 10) - '0', 0, 6);
    std::vector<std::string> lines = TLedgerSource(b).SheetLines({});
    // Both lines go in before the ledger's last one, the kind first and the grouping after it.
    // This counts on SheetLines giving at least one line, since end() - 1 doesn't exist in an
    // empty vector.
    lines.insert(lines.end() - 1, std::string("Tipos de Factura: ") + kinds[kind]);
    lines.insert(lines.end() - 1, std::string("Agrupado por: ") + groups[std::min(group, 3)]);
    return lines;
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    TLedgerSource s(b);
    const std::vector<TLedgerParty> parties = s.Parties(progress);
    if (progress.Cancelled()) return {};
    std::vector<TLedgerRow> rows = s.Rows(parties, false, TLedgerDate::Emission, r.Dates, false, progress);
    if (progress.Cancelled()) return {};
    const int kind = b.Digit(Dll_Operaciones, 9) - '0';
    // Only rows of kind 1 stay. Of those, "Egresos" drops the converted ones and "Gastos" keeps
    // nothing else; with 0 both remain.
    std::erase_if(rows, [kind](const TLedgerRow& row) {
      return row.Kind != 1 || (kind == 1 && row.Converted) || (kind == 2 && !row.Converted);
    });
    std::map<std::string, std::string> names, classes;
    for (const TLedgerParty& p : parties) names[p.Code] = p.Name;
    // The names are a convenience, so a table that can't be opened or read doesn't stop the
    // report. The map is cleared on failure so that names read before the error don't mix with
    // bare codes.
    try {
      nuxtor::TNUXTORTable t;
      OpenReportMaster(t, b, "Sclasificacion");
      for (t.First(); !t.Eof(); t.Next())
        classes[t.FieldByName("FCL_CODIGO")->AsString()] = t.FieldByName("FCL_NOMBRE")->AsString();
    } catch (const std::exception&) {
      classes.clear();  // classifications print by code
    }
    const auto class_name = [&classes](const std::string& code) {
      const auto found = classes.find(code);
      return found == classes.end() ? code : found->second;
    };
    const int group = b.Digit(Dll_Operaciones, 10) - '0';
    // Gives both the sort key and the group heading, so the two can't disagree. Rows without a
    // classification or cost centre share the "—" group. A party missing from the list gets a
    // blank name, since names[] adds an empty entry.
    const auto key = [&](const TLedgerRow& row) -> TReportGroupKey {
      switch (group) {
        case 1: return {row.Party, names[row.Party]};
        case 2: return {row.Classification.empty() ? "—" : row.Classification,
                        row.Classification.empty() ? "" : class_name(row.Classification)};
        case 3:
        case 4:
        case 5:
        case 6: return {row.CostCentre.empty() ? "—" : row.CostCentre, ""};
        default: return {};
      }
    };
    // Rows of one group must be adjacent when they are added. Without grouping all keys are equal
    // and the order is by emission date, then by Unique, which settles invoices of the same day.
    std::stable_sort(rows.begin(), rows.end(), [&](const TLedgerRow& x, const TLedgerRow& y) {
      return std::tuple{key(x).Key, x.Emission, x.Unique} < std::tuple{key(y).Key, y.Emission, y.Unique};
    });
    TReportTable table;
    table.Columns = {{"Fecha", K::Text, 10},     {"Fecha Libro", K::Text, 10}, {"Número", K::Text, 12},
                     {"Control", K::Text, 12},   {"Proveedor", K::Text, 24},   {"Clasificación", K::Text, 14},
                     {"Base", K::Amount, 14},    {"Impuesto", K::Amount, 14},  {"Total", K::Amount, 14},
                     {"Saldo", K::Amount, 14}};
    // The level and the key pushed for each row depend on the same test, so a list by document has
    // neither.
    if (group > 0) table.GroupLevels = {group == 1 ? "Proveedor" : group == 2 ? "Clasificación" : "Centro de Costo"};
    for (const TLedgerRow& row : rows) {
      std::vector<TReportGroupKey> keys;
      if (group > 0) keys.push_back(key(row));
      table.AddRow(std::move(keys), {{LedgerDayText(row.Emission), {}},
                                     {LedgerDayText(row.Book), {}},
                                     {row.Number, {}},
                                     {row.Control, {}},
                                     {names[row.Party], {}},
                                     {row.Classification.empty() ? "" : class_name(row.Classification), {}},
                                     {{}, row.Taxable},
                                     {{}, row.Tax},
                                     {{}, s.ShownAmount(row)},
                                     {{}, s.ShownBalance(row)}});
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeSupplierInvoiceReport() { return std::make_unique<TSupplierInvoiceReport>(); }

// Registers the whole customer and supplier library, not just the invoice list above; the other
// reports come from their own Make functions.
void RegisterCustomerReports() {
  constexpr const char* kLibrary = "QZDLL06.DLL";
  RegisterReportContent(kLibrary, 0, [] { return MakeCustomerListing(false); });
  RegisterReportContent(kLibrary, 20, [] { return MakeCustomerListing(true); });
  // The factories run after the loop has ended, so `code` is captured by value; a reference would
  // point to a variable that is gone.
  for (const int code : {1, 2, 3, 4, 5})
    RegisterReportContent(kLibrary, code, [code] { return MakeLedgerReport(code); });
  for (const int code : {6, 16, 36, 46})
    RegisterReportContent(kLibrary, code, [code] { return MakeWithholdingReport(code); });
  RegisterReportContent(kLibrary, 8, MakeSupplierInvoiceReport);
}
