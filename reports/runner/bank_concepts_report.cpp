// Code 3 of the bank library ("Transacciones por Conceptos"): the movements
// whose concept is in the range, of the dates, of the concept type and
// category chosen; each under its concept with its signed amount, or one
// row per concept without the detail; grouped by category when asked.
#include <algorithm>
#include <map>

#include <QDate>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/bank_report.h"
#include "reports/runner/bank_source.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// Concept codes pass through this both when the map is filled and when it is searched, so padding
// at the end cannot make a lookup miss.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string DateText(int64_t day) { return QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString(); }

// A type of 0 and an empty category also stand for a concept not found in the table.
struct TConcept {
  std::string Description, Category;
  int Type = 0;
};

// Select reads the movements first, then the concept table, drops the rows that fail the type or
// category filter, and sorts the rest. The sorted list feeds either one row per movement or one
// total per run of equal codes, so both layouts depend on that sort.
class TBankConceptsReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    // The dates travel in these two fields here, whatever their names suggest.
    return std::pair{Dll_FilterMarca, Dll_FilterUnidad};
  }
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    // The source is built with the same arguments as in Select, so the lines describe the
    // selection that is actually read.
    std::vector<std::string> lines = TBankMovementSource(b, true).SheetLines();
    if (!Trimmed(b.Text(Dll_Precios3)).empty()) lines.push_back("Tipo de concepto: " + Trimmed(b.Text(Dll_TitleField1)));
    if (!Trimmed(b.Text(Dll_Precios4)).empty()) lines.push_back("Categoría: " + Trimmed(b.Text(Dll_Precios4)));
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TBankMovementSource source(b, true);
    std::vector<TBankMovement> rows = source.Read(*request.Dates, progress);
    TReportTable table;
    // A cancelled read may have left a partial list, so nothing of it is shown.
    if (progress.Cancelled()) return table;

    std::map<std::string, TConcept> concepts;
    {
      nuxtor::TNUXTORTable t;
      OpenReportMaster(t, b, "Sconceptos");
      for (t.First(); !t.Eof(); t.Next()) {
        // The entry is created on first sight; a repeated code overwrites the earlier description,
        // category and type.
        TConcept& c = concepts[Trimmed(t.FieldByName("FBC_CODIGO")->AsString())];
        c.Description = Trimmed(t.FieldByName("FBC_DESCRIPCION")->AsString());
        c.Category = Trimmed(t.FieldByName("FBC_CATEGORIA")->AsString());
        c.Type = t.FieldByName("FBC_TIPO")->AsInteger();
      }
    }
    const std::string type = Trimmed(b.Text(Dll_Precios3));
    const std::string category = Trimmed(b.Text(Dll_Precios4));
    const bool detail = b.DigitOn(Dll_Precios2, 1);
    const bool by_category = b.DigitOn(Dll_Precios2, 2);
    const bool by_description = b.Byte(Dll_IndexName) == 1;
    // A code not in the table falls back to the movement's own concept text, with no category and
    // type 0. Such a movement is therefore dropped by any category filter and by any type filter
    // other than "0".
    const auto concept_of = [&concepts](const TBankMovement& m) {
      const auto found = concepts.find(Trimmed(m.ConceptCode));
      return found == concepts.end() ? TConcept{m.Concept, {}, 0} : found->second;
    };
    std::erase_if(rows, [&](const TBankMovement& m) {
      if (Trimmed(m.ConceptCode).empty()) return true;  // no concept to list it under
      const TConcept c = concept_of(m);
      if (!type.empty() && std::to_string(c.Type) != type) return true;
      return !category.empty() && c.Category != category;
    });
    // Concepts by the order (within their category), then date and row.
    const auto key = [&](const TBankMovement& m) {
      // Without category grouping the first part is empty for every row, so only the description
      // or code decides. With it, category "A" with code "9" comes before category "B" with code
      // "1".
      const TConcept c = concept_of(m);
      return std::pair{by_category ? c.Category : std::string(), by_description ? c.Description : m.ConceptCode};
    };
    // Within one key the movements run by day, and Order settles those of the same day.
    std::stable_sort(rows.begin(), rows.end(), [&](const TBankMovement& x, const TBankMovement& y) {
      const auto kx = key(x), ky = key(y);
      if (kx != ky) return kx < ky;
      if (x.Day != y.Day) return x.Day < y.Day;
      return x.Order < y.Order;
    });

    if (by_category) table.GroupLevels.push_back("Categoría");
    const auto category_key = [](const TConcept& c) { return TReportGroupKey{c.Category, {}}; };
    if (detail) {
      table.GroupLevels.push_back("Concepto");
      table.Columns = {{"Fecha", TReportColumnKind::Text, 10},        {"Cuenta", TReportColumnKind::Text, 24},
                       {"Tipo", TReportColumnKind::Text, 4},          {"Documento", TReportColumnKind::Text, 14},
                       {"Beneficiario", TReportColumnKind::Text, 24}, {"Monto", TReportColumnKind::Amount, 14}};
      // The keys must be pushed in the order of GroupLevels: category, when asked for, then
      // concept.
      for (const TBankMovement& m : rows) {
        const TConcept c = concept_of(m);
        std::vector<TReportGroupKey> groups;
        if (by_category) groups.push_back(category_key(c));
        groups.push_back({m.ConceptCode, c.Description});
        table.AddRow(std::move(groups), {{DateText(m.Day), {}},
                                         {m.Account, {}},
                                         {BankKindAbbreviation(m.Kind), {}},
                                         {m.Document, {}},
                                         {m.Payee, {}},
                                         {{}, m.Signed()}});
      }
      return table;
    }
    table.Columns = {{"Concepto", TReportColumnKind::Text, 14},
                     {"Descripción", TReportColumnKind::Text, 30},
                     {"Monto", TReportColumnKind::Amount, 14}};
    // The loop has no step of its own: the inner one moves i past every adjacent row with the same
    // code, and always past at least the first. Codes A, A, B with 100.00, -30.00 and 50.00 give
    // two rows, 70.00 and 50.00.
    for (std::size_t i = 0; i < rows.size();) {
      const std::string code = rows[i].ConceptCode;
      const TConcept c = concept_of(rows[i]);
      Currency sum;
      for (; i < rows.size() && rows[i].ConceptCode == code; ++i) sum += rows[i].Signed();
      std::vector<TReportGroupKey> groups;
      if (by_category) groups.push_back(category_key(c));
      table.AddRow(std::move(groups), {{code, {}}, {c.Description, {}}, {{}, sum}});
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeBankConceptsReport() { return std::make_unique<TBankConceptsReport>(); }
