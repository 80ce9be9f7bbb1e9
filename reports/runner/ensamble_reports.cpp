/*
 * Reports on product assembly: what the assembled products cost by their parts, the assembly
 * orders, and the components those orders used. Select picks a static method by code; the cost
 * list works on the products and parts, while the other two read the period's tables and stay
 * empty without a date range. Products serves two of the methods and works on a changed copy of
 * the block, because this launcher keeps a category and a product in the fields that the shared
 * product selection takes for a range. Order headers and their detail lines are joined by document
 * number, and the header's FTI_ORDENCOMPRA is read as the product being made. The registration at
 * the end covers two libraries, one of them with a factory declared elsewhere.
 */
#include <QDate>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/operaciones_reports.h"
#include "reports/runner/product_details.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

constexpr int32_t kAssemblyKind = 28;  // written by the assembly module

// The products of the block's range as the product reports read them: the
// category (Dll_FiltroDesde) and product (Dll_FiltroHasta) are this
// launcher's own tests, so the range fields are cleared on a copy.
std::vector<TProductRow> Products(const TReportBlock& b, TReportProgress& progress, bool& stopped) {
  // Copied through its bytes, so the changes below do not reach the block of the request.
  std::vector<uint8_t> bytes(b.Bytes().begin(), b.Bytes().end());
  TReportBlock copy(bytes);
  copy.SetText(Dll_FiltroDesde, "");
  copy.SetText(Dll_FiltroHasta, "");
  // The four kinds and the items without stock are let in whatever the block says. The status
  // filter is left as the launcher set it.
  copy.SetText(Dll_FiltroClasifica, "1111");
  copy.SetFlag(Dll_SinExistencia, true);
  // Orders 0 to 3 are passed on; a higher number becomes 0.
  if (copy.Byte(Dll_IndexName) > 3) copy.SetByte(Dll_IndexName, 0);
  TProductSourceResult result = SelectProducts(copy, progress, 2, false);
  // Callers test this before they use the rows, since a stopped selection may be incomplete.
  stopped = result.Stopped;
  const std::string categoria = AnsiUpperCase(b.Text(Dll_FiltroDesde));
  const std::string producto = AnsiUpperCase(b.Text(Dll_FiltroHasta));
  std::vector<TProductRow> rows;
  for (TProductRow& row : result.Rows) {
    // Both tests want the exact code, letter case aside; an empty filter lets everything through.
    if (!categoria.empty() && AnsiUpperCase(row.Categoria) != categoria) continue;
    if (!producto.empty() && AnsiUpperCase(row.Codigo) != producto) continue;
    rows.push_back(std::move(row));
  }
  return rows;
}

// One class for the three codes; code_ is fixed at construction and the overrides branch on it.
class TEnsambleReport : public TReportContent {
 public:
  explicit TEnsambleReport(int32_t code) : code_(code) {}

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    // No dates are asked for here, and Select runs this code without looking at request.Dates.
    if (code_ == 80) return std::nullopt;
    return std::pair{Dll_Field0, Dll_Field1};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    // A string of digits counted from 1: 2 adds the reference, 3 keeps products whose average cost
    // is below the assembly cost, 4 adds components without movement, 5 to 7 pick statuses, 8
    // lists the parts. The tenth is a number, the sort order in Ordenes.
    const std::string c = b.Text(Dll_ConfigOferta);
    std::vector<std::string> lines;
    if (!b.Text(Dll_FiltroDesde).empty())
      lines.push_back(BlockCaption(b, Dll_TitleMarca, "Categoría") + ": " + b.Text(Dll_FiltroDesde));
    if (!b.Text(Dll_FiltroHasta).empty()) lines.push_back("Producto: " + b.Text(Dll_FiltroHasta));
    if (code_ == 81 && !b.Text(Dll_Documento).empty()) lines.push_back("No. Orden: " + b.Text(Dll_Documento));
    std::vector<std::string> options;
    if (code_ == 80) {
      if (b.Flag(Dll_IncludePartes)) options.push_back("Incluir productos sin componentes");
      if (DigitOn(c, 3)) options.push_back("Incluir sólo productos con costo promedio inferior al costo de ensamblaje");
      if (DigitOn(c, 8)) options.push_back("Detallar Componentes");
    }
    if (code_ == 81) {
      std::string st;
      const char* names[3] = {"Tránsito", "Procesadas", "Anuladas"};
      // Digits 5, 6 and 7 in the order of names; Ordenes ties them to the statuses 4, 1 and 5.
      for (std::size_t i = 0; i < 3; ++i)
        if (DigitOn(c, i + 5)) st += (st.empty() ? "" : ", ") + std::string(names[i]);
      lines.push_back("Status: " + st);
    }
    if (code_ == 82 && DigitOn(c, 4)) options.push_back("Incluir productos sin movimiento");
    if (DigitOn(c, 2)) options.push_back("Incluir referencia");
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    // Codes 81 and 82 without dates fall through both tests and give a table without columns.
    if (code_ == 80) Plantillas(b, progress, table);
    else if (request.Dates && code_ == 81) Ordenes(b, *request.Dates, progress, table);
    else if (request.Dates) Consumos(b, *request.Dates, progress, table);
    return table;
  }

 private:
  // Code 80: per product its average cost and its assembly cost (Σ part
  // quantity × part average cost); the parts under it with [8].
  static void Plantillas(const TReportBlock& b, TReportProgress& progress, TReportTable& table) {
    bool stopped = false;
    const std::vector<TProductRow> rows = Products(b, progress, stopped);
    if (stopped) return;
    const auto parts = CompositeParts(b);
    std::map<std::string, const TProductRow*> by_code;
    for (const TProductRow& r : rows) by_code[r.Codigo] = &r;
    // Part costs come from every product, not only those in the range.
    std::map<std::string, std::pair<std::string, Currency>> all;
    {
      std::vector<uint8_t> bytes(b.Bytes().begin(), b.Bytes().end());
      TReportBlock copy(bytes);
      copy.SetText(Dll_FiltroDesde, "");
      copy.SetText(Dll_FiltroHasta, "");
      // Products keeps the launcher's status filter, but here it is replaced, so that a part of
      // another status still brings its name and cost.
      copy.SetText(Dll_FiltroActivo, "001");
      copy.SetText(Dll_FiltroClasifica, "1111");
      copy.SetFlag(Dll_SinExistencia, true);
      // The reference to Rows keeps the whole temporary result alive until the loop ends.
      for (const TProductRow& r : SelectProducts(copy, progress, 2, false).Rows)
        all[r.Codigo] = {r.Descripcion, r.Costos.CostoPromedioBs};
    }
    const std::string c = b.Text(Dll_ConfigOferta);
    const bool reference = DigitOn(c, 2), cheaper_only = DigitOn(c, 3), detail = DigitOn(c, 8);
    const bool without = b.Flag(Dll_IncludePartes);
    table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30}};
    if (reference) table.Columns.push_back({BlockCaption(b, Dll_TitleField6, "Referencia"), TReportColumnKind::Text, 14});
    table.Columns.push_back({"Cantidad", TReportColumnKind::UnitQuantity, 10});
    table.Columns.push_back({"Costo Promedio", TReportColumnKind::UnitAmount, 14});
    table.Columns.push_back({"Costo Ensamblaje", TReportColumnKind::Amount, 14});
    table.Columns.push_back({"Costo Parte", TReportColumnKind::UnitAmount, 14});
    for (const TProductRow& r : rows) {
      const auto found = parts.find(r.Codigo);
      // A product without parts is listed on request, and then with an assembly cost of 0.
      if (found == parts.end() && !without) continue;
      Currency assembly;
      // Two of a part at 1.50 and 0.5 of another at 4.00 give 3.00 + 2.00 = 5.00, each product
      // rounded to 4 places before it is added. A part that is not among the products adds 0,
      // because the lookup creates an empty entry.
      if (found != parts.end())
        for (const TCompositePart& part : found->second) assembly += (part.Cantidad * all[part.Codigo].second).RoundTo(4);
      const Currency average = r.Costos.CostoPromedioBs;
      // Equal costs are dropped too: against an assembly cost of 5.00, an average of 4.99 stays
      // and 5.00 does not.
      if (cheaper_only && !(average < assembly)) continue;
      std::vector<TReportCell> cells = {{r.Codigo, {}}, {r.Descripcion, {}}};
      if (reference) cells.push_back({r.Referencia, {}});
      // Cells match columns by position, so the quantity, which belongs to the part lines, still
      // needs its blank cell.
      cells.push_back({{}, {}});
      cells.push_back({{}, average});
      cells.push_back({{}, assembly});
      cells.push_back({{}, {}});
      table.AddRow({}, std::move(cells));
      if (!detail || found == parts.end()) continue;
      // The binding takes the members of TCompositePart by position, first the code and then the
      // quantity; reordering them would break this loop.
      for (const auto& [part, quantity] : found->second) {
        std::vector<TReportCell> line = {{"  " + part, {}}, {all[part].first, {}}};
        if (reference) line.push_back({{}, {}});
        line.push_back({{}, quantity});
        line.push_back({{}, all[part].second});
        // The assembly cost stays blank for a part, as its share is already in the product's
        // figure.
        line.push_back({{}, {}});
        line.push_back({{}, (quantity * all[part].second).RoundTo(4)});
        table.AddRow({}, std::move(line));
      }
    }
  }

  // Code 81: the assembly orders of the dates and statuses chosen.
  static void Ordenes(const TReportBlock& b, const TReportDates& dates, TReportProgress& progress, TReportTable& table) {
    const std::string c = b.Text(Dll_ConfigOferta), documento = b.Text(Dll_Documento);
    const std::string producto = AnsiUpperCase(b.Text(Dll_FiltroHasta));
    struct TOrden {
      std::string Number, Product;
      int64_t Day = 0;
      int32_t Status = 0;
      Currency Quantity, Cost;
    };
    std::vector<TOrden> orders;
    nuxtor::TNUXTORTable headers;
    // Without the period's table the report has neither columns nor rows.
    if (!OpenPeriodTable(headers, b, "SOperacionInv")) return;
    int64_t done = 0;
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (!progress.Step(++done, -1)) {
        table.Rows.clear();
        return;
      }
      if (!RowVisible(headers, "FTI_VISIBLE") || headers.FieldByName("FTI_TIPO")->AsInteger() != kAssemblyKind) continue;
      TOrden o;
      o.Status = headers.FieldByName("FTI_STATUS")->AsInteger();
      // Digit 5 takes status 4 (in transit), digit 6 status 1 (processed) and digit 7 status 5
      // (void). Orders with any other status are left out.
      if (!((o.Status == 4 && DigitOn(c, 5)) || (o.Status == 1 && DigitOn(c, 6)) || (o.Status == 5 && DigitOn(c, 7)))) continue;
      o.Day = RowDay(headers, "FTI_FECHAEMISION");
      if (!InReportDays(dates, o.Day)) continue;
      o.Number = RowText(headers, "FTI_DOCUMENTO");
      // The number must match exactly, letter case included, unlike the product below.
      if (!documento.empty() && o.Number != documento) continue;
      o.Product = RowText(headers, "FTI_ORDENCOMPRA");
      if (!producto.empty() && AnsiUpperCase(o.Product) != producto) continue;
      o.Quantity = RowAmount(headers, "FTI_FINICIAL");
      o.Cost = RowAmount(headers, "FTI_TOTALCOSTO");
      orders.push_back(std::move(o));
    }
    // Read as a number and not as on or off: 1 sorts by product, 2 by status, and anything else,
    // or a shorter string, by number alone.
    const int order = c.size() >= 10 ? c[9] - '0' : 0;
    // Ties fall back to the order number, which is compared as text, so "10" comes before "9".
    std::stable_sort(orders.begin(), orders.end(), [order](const TOrden& x, const TOrden& y) {
      if (order == 1 && x.Product != y.Product) return x.Product < y.Product;
      if (order == 2 && x.Status != y.Status) return x.Status < y.Status;
      return x.Number < y.Number;
    });
    table.Columns = {{"Número", TReportColumnKind::Text, 12},   {"Fecha", TReportColumnKind::Text, 10},
                     {"Producto", TReportColumnKind::Text, 14}, {"Cantidad", TReportColumnKind::Quantity, 10},
                     {"Status", TReportColumnKind::Text, 10},   {"Costo", TReportColumnKind::Amount, 14}};
    for (const TOrden& o : orders)
      table.AddRow({}, {{o.Number, {}},
                        {DayText(o.Day), {}},
                        {o.Product, {}},
                        {{}, o.Quantity},
                        {DocumentStatusName(o.Status), {}},
                        {{}, o.Cost}});
  }

  // Code 82: the components consumed by the processed orders of the dates.
  static void Consumos(const TReportBlock& b, const TReportDates& dates, TReportProgress& progress,
                       TReportTable& table) {
    std::map<std::string, std::string> made;  // order number → the product it makes
    {
      nuxtor::TNUXTORTable headers;
      // The header decides date and status for the whole order. Without this table the map stays
      // empty and no line below finds its order.
      if (OpenPeriodTable(headers, b, "SOperacionInv"))
        for (headers.First(); !headers.Eof(); headers.Next())
          if (RowVisible(headers, "FTI_VISIBLE") && headers.FieldByName("FTI_TIPO")->AsInteger() == kAssemblyKind &&
              headers.FieldByName("FTI_STATUS")->AsInteger() == 1 && InReportDays(dates, RowDay(headers, "FTI_FECHAEMISION")))
            made[RowText(headers, "FTI_DOCUMENTO")] = RowText(headers, "FTI_ORDENCOMPRA");
    }
    // Component code to the units used and their cost.
    std::map<std::string, std::pair<Currency, Currency>> used;
    nuxtor::TNUXTORTable lines;
    int64_t done = 0;
    if (OpenPeriodTable(lines, b, "SDetalleInv")) {
      for (lines.First(); !lines.Eof(); lines.Next()) {
        if (!progress.Step(++done, -1)) return;
        if (!RowVisible(lines, "FDI_VISIBLE") || lines.FieldByName("FDI_TIPOOPERACION")->AsInteger() != kAssemblyKind) continue;
        const auto order = made.find(RowText(lines, "FDI_DOCUMENTO"));
        const std::string code = RowText(lines, "FDI_CODIGO");
        // The order's lines may include the product it makes; that line is skipped, or the
        // finished product would be listed as consumed.
        if (order == made.end() || code == order->second) continue;
        const Currency quantity = RowAmount(lines, "FDI_CANTIDAD");
        used[code].first += quantity;
        // Valued at the cost stored in the line and not at the product's present cost; 3 units at
        // 2.50 add 7.50.
        used[code].second += (quantity * RowAmount(lines, "FDI_COSTO")).RoundTo(4);
      }
    }
    const bool unmoved = DigitOn(b.Text(Dll_ConfigOferta), 4);
    // try_emplace adds the parts that were not used with 0 and leaves the figures of the others
    // untouched.
    if (unmoved)
      for (const auto& [composite, parts] : CompositeParts(b))
        for (const TCompositePart& part : parts) used.try_emplace(part.Codigo);
    bool stopped = false;
    // The category and product filters apply here to the component, not to the product that the
    // order makes.
    const std::vector<TProductRow> rows = Products(b, progress, stopped);
    if (stopped) return;
    table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleField6, "Referencia"), TReportColumnKind::Text, 14},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Cantidad", TReportColumnKind::Quantity, 10},
                     {"Costo", TReportColumnKind::Amount, 14}};
    // Products() keeps the block's order.
    for (const TProductRow& r : rows) {
      // The product list leads: a component that Products left out is not shown although it was
      // used.
      const auto found = used.find(r.Codigo);
      if (found == used.end()) continue;
      table.AddRow({}, {{r.Codigo, {}}, {r.Referencia, {}}, {r.Descripcion, {}}, {{}, found->second.first},
                        {{}, found->second.second}});
    }
  }

  int32_t code_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeEnsambleReport(int32_t code) { return std::make_unique<TEnsambleReport>(code); }

void RegisterOperacionesReports() {
  // The code is captured by value, because the factory may be called after this loop variable is
  // gone.
  for (const int32_t code : {0, 1})
    RegisterReportContent("QZDLL10.DLL", code, [code] { return MakeOperacionesReport(code); });
  for (const int32_t code : {80, 81, 82})
    RegisterReportContent("QZDLL02.DLL", code, [code] { return MakeEnsambleReport(code); });
}
