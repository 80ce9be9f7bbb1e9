/*
 * Builds the department list by joining tables in memory: the departments are read, filtered and
 * sorted first, then the products are walked to count them per department, and with the request's
 * flag their stock and values are added up as well. The counts and sums sit in maps keyed by the
 * department code, so a product's category has to hold the same text as the department's own code.
 * Rows go into the table after the last walk, which is why a stop by the user returns columns
 * without rows. SheetLines describes in words the filters that Select applies, from the same block
 * fields, so a change to a filter concerns both.
 */
#include "reports/runner/department_report.h"

#include <algorithm>
#include <map>

#include "core/cost_record.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// Indexed by the department's stored kind, so the order may not change; Select rejects kinds
// outside 0 to 3 before it indexes here.
constexpr const char* kKinds[] = {"Productos", "Servicios", "Compuestos", "Ensamblados"};

// A caption the launcher wrote ("Código "), else ours.
std::string Caption(const TReportBlock& block, std::size_t field, const char* fallback) {
  std::string text = block.Text(field);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A caption made of spaces alone is empty by now and takes the fallback too.
  return text.empty() ? fallback : text;
}

// Both sides of the range tests and of the sort go through this, so letter case plays no part in
// them.
std::string Upper(const std::string& text) { return AnsiUpperCase(text); }

// Sums over the products of one department. A department without stock rows gets a zero entry from
// the map when it is looked up.
struct TStock {
  Currency Units, AtCost, AtPrice;
};

class TDepartmentReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    // Any value other than 1 means the code, here and in Select.
    const bool by_description = b.Byte(Dll_IndexName) == 1;
    lines.push_back("Orden: " + (by_description ? Caption(b, Dll_TitleDescripcion, "Descripción")
                                                : Caption(b, Dll_TitleCode, "Código")));
    if (!b.Text(Dll_FiltroDesde).empty()) lines.push_back("Desde: " + b.Text(Dll_FiltroDesde));
    if (!b.Text(Dll_FiltroHasta).empty()) lines.push_back("Hasta: " + b.Text(Dll_FiltroHasta));
    const std::string status = b.Text(Dll_FiltroActivo);
    // Digit 1 asks for the active ones and digit 2 for the inactive ones, with digit 1 winning as
    // in Select. "010" prints "No", while "001" prints no line.
    if (status.size() >= 2 && (status[0] == '1' || status[1] == '1') && status.substr(0, 3) != "001") {
      lines.push_back(Caption(b, Dll_TitleActivo, "Activos") + ": " + (status[0] == '1' ? "Si" : "No"));
    }
    std::string kinds;
    int ticked = 0;
    for (int i = 0; i < 4; ++i) {
      if (!b.DigitOn(Dll_FiltroClasifica, i + 1)) continue;
      kinds += (kinds.empty() ? "" : ", ") + std::string(kKinds[i]);
      ++ticked;
    }
    // With the four kinds ticked there is no line; with none ticked it appears with nothing after
    // the colon.
    if (ticked < 4) lines.push_back(Caption(b, Dll_TitleClasifica, "Tipo de Categoria") + ": " + kinds);
    if (request.Flag) lines.push_back("Opciones: Incluir consolidado");
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const bool by_description = b.Byte(Dll_IndexName) == 1;
    const std::string desde = Upper(b.Text(Dll_FiltroDesde));
    const std::string hasta = Upper(b.Text(Dll_FiltroHasta));
    const std::string status = b.Text(Dll_FiltroActivo);
    // When neither digit is on, both flags stay false and both statuses pass.
    const bool only_active = !status.empty() && status[0] == '1';
    const bool only_inactive = !only_active && status.size() >= 2 && status[1] == '1';
    // Goes at the end of the three table names opened below, so departments, products and costs
    // come from one set of tables.
    const std::string prefix = b.Text(Dll_PREFIXINVENTARIO);

    TReportTable table;
    table.Columns = {{Caption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 10},
                     {Caption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Tipo", TReportColumnKind::Text, 11},
                     {"Status", TReportColumnKind::Text, 6},
                     {"Productos", TReportColumnKind::Integer, 8},
                     {"% Utilidad", TReportColumnKind::Percent, 8},
                     {"% Descuento", TReportColumnKind::Percent, 8}};
    if (request.Flag) {
      table.Columns.push_back({"Existencia", TReportColumnKind::Quantity, 12});
      table.Columns.push_back({"Valor al costo promedio", TReportColumnKind::Amount, 14});
      table.Columns.push_back({"Valor al precio 1", TReportColumnKind::Amount, 14});
    }

    struct TRow {
      std::string Code, Description;
      int32_t Kind = 0;
      bool Active = false;
      Currency Margin, Discount;
    };
    std::vector<TRow> rows;
    {
      nuxtor::TNUXTORTable departments;
      OpenReportMaster(departments, b, "Scategoria" + prefix);
      int64_t done = 0;
      for (departments.First(); !departments.Eof(); departments.Next()) {
        // A stop leaves the table with its columns and no rows.
        if (!progress.Step(++done, -1)) return table;
        TRow row;
        row.Code = departments.FieldByName("FD_CODIGO")->AsString();
        row.Description = departments.FieldByName("FD_DESCRIPCION")->AsString();
        row.Kind = departments.FieldByName("FD_CLASIFICACION")->AsInteger();
        row.Active = departments.FieldByName("FD_STATUS")->AsBoolean();
        row.Margin = departments.FieldByName("FD_PORCENTAJEUTILIDAD1")->AsCurrency();
        row.Discount = departments.FieldByName("FD_PORCENTAJEDESCUENTO1")->AsCurrency();
        const std::string key = Upper(by_description ? row.Description : row.Code);
        if (!desde.empty() && key < desde) continue;
        // Whole keys are compared as text: with a limit of "B", the key "BEBIDAS" is greater and
        // falls outside the range.
        if (!hasta.empty() && key > hasta) continue;
        if ((only_active && !row.Active) || (only_inactive && row.Active)) continue;
        // The limits on Kind also protect kKinds[row.Kind] further down, which has four entries.
        if (row.Kind < 0 || row.Kind > 3 || !b.DigitOn(Dll_FiltroClasifica, row.Kind + 1)) continue;
        rows.push_back(std::move(row));
      }
    }
    // Stable, so departments with equal descriptions keep the order of the table.
    std::stable_sort(rows.begin(), rows.end(), [by_description](const TRow& x, const TRow& y) {
      return by_description ? Upper(x.Description) < Upper(y.Description) : Upper(x.Code) < Upper(y.Code);
    });

    // Each department's products, and their stock when consolidated.
    std::map<std::string, int64_t> products;
    std::map<std::string, TStock> stock;
    {
      // Product code to department, filled for the consolidation alone: the SFixed rows name the
      // product but their department is found here.
      std::map<std::string, std::string> department_of;
      nuxtor::TNUXTORTable inventory;
      OpenReportMaster(inventory, b, "Sinventario" + prefix);
      int64_t done = 0;
      for (inventory.First(); !inventory.Eof(); inventory.Next()) {
        if (!progress.Step(++done, -1)) return table;
        const std::string department = inventory.FieldByName("FI_CATEGORIA")->AsString();
        // Products of departments that the filters dropped are counted too; their counts are just
        // not looked up later.
        ++products[department];
        // The code is trimmed here and again at the SFixed row, because the map finds exact
        // matches only.
        if (request.Flag) department_of[TrimmedText(inventory.FieldByName("FI_CODIGO")->AsString())] = department;
      }
      if (request.Flag) {
        // Units from the warehouse rows, valued with the product's costs
        // and prices (its consolidated row, SFixed kind "B").
        const std::map<std::string, Currency> units_of = WarehouseUnits(b);
        nuxtor::TNUXTORTable fixed;
        OpenReportMaster(fixed, b, "SFixed" + prefix);
        for (fixed.First(); !fixed.Eof(); fixed.Next()) {
          if (!progress.Step(++done, -1)) return table;
          // The units come from a map by product and not from this row, so accepting a second row
          // of the same product would add its whole stock again.
          if (fixed.FieldByName("FX_TIPO")->AsString() != "B") continue;
          const std::string code = TrimmedText(fixed.FieldByName("FX_CODIGO")->AsString());
          const auto found = department_of.find(code);
          if (found == department_of.end()) continue;
          const auto held = units_of.find(code);
          // A product without warehouse rows has 0 units and adds nothing to either value.
          const Currency units = held == units_of.end() ? Currency() : held->second;
          nuxtor::TField* costs_field = fixed.FieldByName("FX_COSTOS");
          RegCostos costs =
              CostosFromImage(costs_field->IsNull() ? std::vector<uint8_t>() : costs_field->AsBytes());
          ReadFixedCostos(costs);
          TStock& s = stock[found->second];
          s.Units += units;
          // For example, 10 units with an average cost of 2.50 and a price of 4.00 add 25.00 here
          // and 40.00 to the value at price 1.
          s.AtCost += units * costs.CostoPromedioBs;
          s.AtPrice += units * costs.Precios[0].SinImpuesto;
        }
      }
    }

    for (const TRow& row : rows) {
      // The cells follow the order of table.Columns. Looking up products[row.Code] gives 0 for a
      // department that has no products.
      std::vector<TReportCell> cells = {{row.Code, {}},
                                        {row.Description, {}},
                                        {kKinds[row.Kind], {}},
                                        {row.Active ? "Si" : "No", {}},
                                        {{}, Currency::FromInteger(products[row.Code])},
                                        {{}, row.Margin},
                                        {{}, row.Discount}};
      // Same condition as for the three extra columns, so cells and columns stay equal in number.
      if (request.Flag) {
        const TStock& s = stock[row.Code];
        cells.push_back({{}, s.Units});
        cells.push_back({{}, s.AtCost});
        cells.push_back({{}, s.AtPrice});
      }
      table.AddRow({}, std::move(cells));
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeDepartmentReport() { return std::make_unique<TDepartmentReport>(); }

void RegisterDepartmentReports() { RegisterReportContent("QZDLL01.DLL", 1, MakeDepartmentReport); }
