/*
 * Builds the inventory lists and movement reports. Select chooses the products first and then
 * switches on the code to a static method that lays out the columns and adds the rows; when such a
 * method returns false, after a stop or without a usable date, the rows are dropped. The walkers
 * near the top open the detail tables, skip hidden lines and pass the others to a lambda, which
 * gathers figures by product before any row is written. Options are read from digit strings by
 * position, and some block fields change their meaning with the code, so SheetLines and the method
 * of a code have to agree on them. Lines listed under a product, such as lots or serials, stay out
 * of the sums.
 */
#include "reports/runner/inventory_reports.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <array>
#include <map>

#include "core/date_time.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/past_periods.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_layout.h"
#include "printing/report/prepared_pages.h"
#include "inquiry/history/history_rows.h"
#include <QDate>
#include <cmath>
#include <optional>
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/product_details.h"
#include "reports/runner/product_source.h"

namespace {

using namespace dll_block;

constexpr const char* kNoStock = "—";  // a service or composite keeps no stock

// Position `n` (1-based) of a digit string is "1".
bool On(const std::string& digits, std::size_t n) { return digits.size() >= n && digits[n - 1] == '1'; }

Currency Hundred() { return Currency::FromInteger(100); }

// The visible lines of an open table; false when the user stopped the walk.
bool WalkVisibleLines(nuxtor::TNUXTORTable& lines, TReportProgress& progress, int64_t& done,
                      const std::function<void(nuxtor::TNUXTORTable& lines)>& line) {
  for (lines.First(); !lines.Eof(); lines.Next()) {
    // The counter belongs to the caller, so progress runs on from one table to the next. Hidden
    // lines count as well.
    if (!progress.Step(++done, -1)) return false;
    // A table without this column, or a null in it, counts as visible; a stored false hides the
    // line.
    if (nuxtor::TField* visible = lines.FindField("FDI_VISIBLE"); visible && !visible->IsNull() && !visible->AsBoolean())
      continue;
    // The callback gets the table itself, standing on the current record. It may read fields, but
    // moving the table would upset this loop.
    line(lines);
  }
  return true;
}

// Walks the visible lines of the active period's tables `names` (a missing
// table has none); false when the user stopped the walk.
bool WalkPeriodLines(const TReportBlock& b, std::initializer_list<const char*> names, TReportProgress& progress,
                     const std::function<void(nuxtor::TNUXTORTable& lines)>& line) {
  int64_t done = 0;
  for (const char* name : names) {
    // A new table object for each name, destroyed before the next one is opened.
    nuxtor::TNUXTORTable lines;
    if (!OpenPeriodTable(lines, b, name)) continue;
    if (!WalkVisibleLines(lines, progress, done, line)) return false;
  }
  return true;
}

// Walks the visible lines of tables `names` in the closed periods of
// `periods` ("2023/2024/": the digits of each period folder, as the period
// chooser returns them); a period or table that is not there has none.
bool WalkClosedPeriodLines(const TReportBlock& b, const std::string& periods,
                           std::initializer_list<const char*> names, TReportProgress& progress,
                           const std::function<void(nuxtor::TNUXTORTable& lines)>& line) {
  const TKelvoSettings& s = Settings();
  int64_t done = 0;
  std::size_t start = 0;
  // With "2023/2024/" the slash at 4 gives "2023" and start 5, the slash at 9 gives "2024" and
  // start 10, which is the length and ends the loop.
  while (start < periods.size()) {
    std::size_t slash = periods.find('/', start);
    // The last period may come without its slash; the rest of the string is then its digits.
    if (slash == std::string::npos) slash = periods.size();
    const std::string digits = periods.substr(start, slash - start);
    start = slash + 1;
    // Two slashes in a row leave an empty piece, which names no period.
    if (digits.empty()) continue;
    const std::string folder =
        ReportStoredFolder(b.Text(Dll_DATABASEPATH), s.HISTORICOPATH + "PERIODO_" + digits + "\\");
    for (const char* name : names) {
      nuxtor::TNUXTORTable lines;
      // In a closed period's folder the tables carry a prefix before the name they have in the
      // active period.
      if (!OpenFolderTable(lines, folder, std::string(kPrefixHistorico) + name)) continue;
      if (!WalkVisibleLines(lines, progress, done, line)) return false;
    }
  }
  return true;
}

// The day (QDate's Julian day) of a line's date field.
int64_t LineDay(nuxtor::TNUXTORTable& lines, const char* field) {
  // A TDateTime counts days from 30 December 1899 with the time as its fraction. The floor drops
  // the time, so 2.75 becomes day 2, 1 January 1900, and compares equal to any other hour of that
  // day.
  return QDate(1899, 12, 30)
      .addDays(static_cast<int64_t>(std::floor(lines.FieldByName(field)->AsDateTime())))
      .toJulianDay();
}

// The margin of a price over a cost: type 0 on the price, 1 on the cost;
// 0 when the divisor is 0.
Currency Margin(Currency cost, Currency price, int type) {
  // With a cost of 80 and a price of 100, type 1 gives 100 × 100 / 80 - 100 = 25, and any other
  // type takes the line below, 100 - 80 × 100 / 100 = 20.
  if (type == 1) return cost == Currency() ? Currency() : Currency::MulDiv(price, Hundred(), cost) - Hundred();
  return price == Currency() ? Currency() : Hundred() - Currency::MulDiv(cost, Hundred(), price);
}

// One object serves one code. The code decides which block fields are dates, what the heading
// says, which method fills the table and, for 21, the paper.
class TInventoryReport : public TReportContent {
 public:
  explicit TInventoryReport(int32_t code) : code_(code) {}

  // Code 7 runs between the dates of its movement panel.
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    // Under these codes the two offer fields hold the first and the last day, so the methods take
    // their options from Dll_PreciosIncluidos instead.
    if (code_ >= 5 && code_ <= 7) return std::pair{Dll_NameOferta, Dll_ConfigOferta};
    if (code_ == 20 || code_ == 21) return std::pair{Dll_NameOferta, Dll_ConfigOferta};
    return std::nullopt;
  }

  // Puts into words the filters and options that the method of the same code applies. A digit that
  // changes its meaning there has to change here too, or the heading would describe another
  // report.
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines = ProductSheetLines(b, ProductTaxChoice(b, code_));
    std::vector<std::string> options;
    // Modes 4 to 7 keep other things in the option string.
    const bool own_options = code_ >= 4 && code_ != 8;
    // Emptied where the field holds a date or the reorder options, since their characters would be
    // read as ticks: in "01/01/2011" position 9 is "1" and would print "Incluir referencia".
    const std::string c = own_options ? std::string() : b.Text(Dll_ConfigOferta);
    const std::string p = b.Text(Dll_PreciosIncluidos);
    // Position 4 has this sense for the kardex codes and for code 7; under code 2 the same
    // position is the fourth price level.
    if ((code_ == 5 || code_ >= 20) && On(p, 4)) options.push_back("Expresar el reporte en moneda local");
    if (code_ == 7 && On(p, 4)) options.push_back("Expresar todas las transacciones en moneda local");
    if (code_ == 7 && On(p, 5)) options.push_back("Expresar las operaciones de venta con el impuesto incluido");
    if (b.Flag(Dll_IncludeCosto)) options.push_back(code_ == 4 ? "Incluir costo de reposición" : "Incluir costos del producto");
    if (b.Flag(Dll_SinExistencia) && code_ != 4)
      options.push_back(code_ == 8 ? "Solo productos sin existencia" : "Incluir items sin existencia");
    if (code_ == 8) {
      // In the order of the choices 0, 1 and 2 that SinMovimiento tests.
      const char* choices[] = {"Items sin Movimiento", "Items sin existencia", "Items en negativo"};
      const int choice = std::atoi(b.Text(Dll_TitleField5).c_str());
      // Text that is not a number reads as 0, and a number outside 0 to 2 prints the first choice
      // as well.
      lines.push_back(std::string("Filtro: ") + choices[choice >= 0 && choice <= 2 ? choice : 0]);
    }
    if (code_ == 0 && On(c, 7)) options.push_back("Incluir peso del producto");
    if (code_ != 4 && On(c, 8)) options.push_back("Incluir descripción detallada");
    if (code_ != 4 && On(c, 9)) options.push_back("Incluir referencia");
    if (code_ == 0 && On(c, 15)) options.push_back("Expresarlo a costo Actual");
    if (code_ == 0) {
      const char* names[] = {"Detallar depositos", "Incluir existencia detallada", "Diferencia de seriales",
                             "Detallar Proveedores", "Detallar Alicuotas de Impuesto"};
      // The five names stand for digits 10 to 14.
      for (std::size_t i = 0; i < 5; ++i)
        if (On(c, i + 10)) options.push_back(names[i]);
      if (b.Flag(Dll_IncludeTallas)) options.push_back("Detallar Matrices");
      if (b.Flag(Dll_IncludeSeriales)) options.push_back("Incluir seriales");
      if (b.Flag(Dll_IncludePartes)) options.push_back("Incluir partes de los compuestos");
    }
    if (code_ == 2) {
      if (On(p, 9)) options.push_back("Incluir Bs.F.");
      if (On(c, 17)) options.push_back("Incluir Ofertas");
      if (On(c, 18)) options.push_back("Incluir Presentaciones");
      if (b.Flag(Dll_IncludeLotes)) options.push_back("Detallar Lotes");
    }
    if ((code_ == 0 || code_ == 1) && b.Flag(Dll_IncludeLotes)) {
      options.push_back("Detallar Lotes");
      if (b.Flag(Dll_IncludeVencimiento)) lines.push_back("Vencimiento hasta: " + b.Text(Dll_FechaVencimiento));
    }
    if (code_ == 7) {
      // Digit n of Dll_Operaciones ticks the nth kind here, so digit 15 stands for kind 23.
      // Operaciones has the same array, and the two must stay equal for the heading to name the
      // kinds listed.
      static constexpr int32_t kinds[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
      // In digit order, which is the order of kStatuses in Operaciones.
      const char* statuses[4] = {"Pendientes", "Tránsito", "Procesadas", "Anuladas"};
      std::string k, st;
      for (std::size_t i = 0; i < 15; ++i)
        if (On(b.Text(Dll_Operaciones), i + 1)) k += (k.empty() ? "" : ", ") + THistoryRows::GetNameDocumento(kinds[i]);
      for (std::size_t i = 0; i < 4; ++i)
        if (On(b.Text(Dll_StatusOperaciones), i + 1)) st += (st.empty() ? "" : ", ") + std::string(statuses[i]);
      lines.push_back("Operaciones: " + k);
      lines.push_back("Status: " + st);
      if (!b.Text(Dll_FilterCliente).empty())
        lines.push_back(BlockCaption(b, Dll_TitleCliente, "Cliente") + ": " + b.Text(Dll_FilterCliente));
      if (!b.Text(Dll_Documento).empty()) lines.push_back("Documento: " + b.Text(Dll_Documento));
      if (!b.Text(Dll_DocumentoOrigen).empty()) lines.push_back("Documento Origen: " + b.Text(Dll_DocumentoOrigen));
      if (!b.Text(Dll_Clasificacion).empty()) lines.push_back("Clasificación: " + b.Text(Dll_Clasificacion));
      // This is the text to show; the filter in Operaciones compares Dll_TitleField6. The cost
      // centre is split in the same way between Dll_Field0 and Dll_Field1.
      if (!b.Text(Dll_TitleField5).empty()) lines.push_back("Usuario: " + b.Text(Dll_TitleField5));
      if (!b.Text(Dll_Field0).empty()) lines.push_back("Centro de Costo: " + b.Text(Dll_Field0));
    }
    if (code_ == 3) {
      const char* names[] = {"Ofertas", "Presentaciones", "Solo Activas"};
      for (std::size_t i = 0; i < 3; ++i)
        if (On(c, i + 1)) options.push_back(names[i]);
      if (!b.Text(Dll_NameOferta).empty()) lines.push_back("Oferta: " + b.Text(Dll_NameOferta));
    }
    if (code_ == 4) {
      // Read again because c was emptied for this code above.
      const std::string r = b.Text(Dll_ConfigOferta);
      const char* names[] = {"Incluir Todos los items", "Incluir Items sin Ventas", "Incluir Ordenes compra",
                             "Incluir pedidos", "Incluir Apartados", "Incluir Máxima", "Incluir Mínima"};
      for (std::size_t i = 0; i < 7; ++i)
        if (On(r, i + 1)) options.push_back(names[i]);
      if (On(r, 11)) options.push_back("Elaborar reporte comparativo");
      if (On(r, 12)) options.push_back("Detallar Unidades vendidas");
      // The date matters to the monthly comparison and to the units sold, so it is shown when one
      // of them is on.
      if ((On(r, 11) || On(r, 12)) && !b.Text(Dll_NameOferta).empty())
        lines.push_back("Ventas día: " + b.Text(Dll_NameOferta));
    }
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TProductSourceResult products = SelectProducts(b, progress, ProductTaxChoice(b, code_), code_ != 8);
    TReportTable table;
    // A stop during the selection returns before any columns are set.
    if (products.Stopped) return table;
    switch (code_) {
      case 0: General(b, products.Rows, table); break;
      case 1: Fisico(b, products.Rows, table); break;
      case 2: Precios(b, products.Rows, table); break;
      case 3:
        // False means the walk was stopped. Clearing the rows keeps a partial result from passing
        // as a complete report.
        if (!Ofertas(b, products.Rows, table, progress)) table.Rows.clear();
        break;
      case 4:
        if (!Reposicion(b, products.Rows, table, progress)) table.Rows.clear();
        break;
      case 5:
      case 20:
      case 21:
        // The dates are tested first, so Kardex is not called, and the optional not read, when
        // there are none.
        if (!request.Dates || !Kardex(b, *request.Dates, products.Rows, table, progress, code_)) table.Rows.clear();
        break;
      case 6:
        if (!request.Dates || !Rentabilidad(b, *request.Dates, products.Rows, table, progress)) table.Rows.clear();
        break;
      case 7:
        if (!request.Dates || !Operaciones(b, *request.Dates, products.Rows, table, progress)) table.Rows.clear();
        break;
      case 8:
        if (!SinMovimiento(b, products.Rows, table, progress)) table.Rows.clear();
        break;
      default: break;
    }
    return table;
  }

 private:
  // What identifies the product to the reader: the reference under order 3, otherwise the code. It
  // is for display; lookups of details and movements go by Codigo.
  static std::string Key(const TReportBlock& b, const TProductRow& p) {
    return b.Byte(Dll_IndexName) == 3 ? p.Referencia : p.Codigo;
  }
  static std::string KeyTitle(const TReportBlock& b) { return BlockCaption(b, Dll_TitleCode, "Código"); }

  // A line listed under a product: its text in the description column and,
  // where it counts units, the units in the stock column.
  struct TSubLine {
    std::string Text;
    std::optional<Currency> Units;
  };

  // The lots (lot products) or size/colour cells (cell products) of `p`
  // with their stock in the filtered warehouse (all without one); a lot
  // up to the expiry date only with "Activar Vencimientos".
  static void StockSubLines(const TReportBlock& b, const TProductRow& p, const TProductDetails& d,
                            std::vector<TSubLine>& out) {
    // Manejo 1 is a lot product and 2 a cell product, so at most one of the two is true. Past the
    // next test, not cells means lots.
    const bool lots = p.Manejo == 1 && b.Flag(Dll_IncludeLotes), cells = p.Manejo == 2 && b.Flag(Dll_IncludeTallas);
    if (!lots && !cells) return;
    const int32_t warehouse = FilteredWarehouse(b);
    TDateTime until = 0;
    // The date is parsed last, when both flags are on. A date that cannot be read turns the expiry
    // filter off.
    const bool by_expiry = lots && b.Flag(Dll_IncludeVencimiento) && TryStrToDate(b.Text(Dll_FechaVencimiento), until);
    // Keeps the keys in the order they are first met, while the map below, sorted by key, holds
    // the sums.
    std::vector<std::pair<std::string, int32_t>> order;
    std::map<std::pair<std::string, int32_t>, Currency> units;
    for (const TStockDetail& row : d.Stock(p.Codigo)) {
      // Rows without a lot or cell name are passed over, and warehouse 0 stands for no filter.
      if (row.Lote.empty() || (warehouse != 0 && row.Deposito != warehouse)) continue;
      // Lots of one name but different numbers stay apart. Cells take 0 as their number, so rows
      // of the same size and colour merge.
      const std::pair<std::string, int32_t> key{row.Lote, lots ? row.LoteNumero : 0};
      if (!units.count(key)) order.push_back(key);
      units[key] += row.Existencia;
    }
    for (const auto& key : order) {
      const Currency stock = units[key];
      // Tested on the sum: 3 units in one warehouse and -3 in another make 0, and the line is
      // hidden unless items without stock are wanted.
      if (stock == Currency() && !b.Flag(Dll_SinExistencia)) continue;
      if (cells) {
        out.push_back({"Talla/Color " + key.first, stock});
        continue;
      }
      const TDateTime expiry = d.Expiry(p.Codigo, key.first, key.second);
      // The day after the limit is excluded, so a lot that expires at any hour of the last day
      // still passes. A lot without an expiry date drops out while the filter is on.
      if (by_expiry && (expiry <= 0 || expiry >= std::floor(until) + 1)) continue;
      out.push_back({"Lote " + key.first + (expiry > 0 ? " Vence " + DateToStr(expiry) : ""), stock});
    }
  }

  // Code 0's lines under a product: stock per warehouse (c10), lots or
  // cells, serials in stock, suppliers (c13) and a composite's parts.
  static std::vector<TSubLine> GeneralSubLines(const TReportBlock& b, const TProductRow& p, const TProductDetails& d) {
    const std::string c = b.Text(Dll_ConfigOferta);
    const int32_t warehouse = FilteredWarehouse(b);
    std::vector<TSubLine> out;
    if (On(c, 10) && p.HasStock) {
      // Adds the rows of one warehouse together and lists the warehouses by number, as the map is
      // ordered.
      std::map<int32_t, Currency> per_warehouse;
      for (const TStockDetail& row : d.Stock(p.Codigo))
        if (warehouse == 0 || row.Deposito == warehouse) per_warehouse[row.Deposito] += row.Existencia;
      for (const auto& [where, stock] : per_warehouse) out.push_back({"Depósito " + d.WarehouseName(where), stock});
    }
    StockSubLines(b, p, d, out);
    // Serials, like the suppliers below, have no units of their own, so the stock column stays
    // blank on their lines.
    if (b.Flag(Dll_IncludeSeriales) && p.Seriales)
      for (const std::string& serial : d.Serials(p.Codigo, warehouse)) out.push_back({"Serial " + serial, std::nullopt});
    if (On(c, 13))
      for (const std::string& supplier : d.Suppliers(p.Codigo)) out.push_back({"Proveedor " + supplier, std::nullopt});
    // Clasificacion 2 is a composite. The units shown are the part's quantity in it, not the
    // part's stock.
    if (b.Flag(Dll_IncludePartes) && p.Clasificacion == 2)
      for (const TCompositePart& part : d.Parts(p.Codigo))
        out.push_back({"Parte " + d.ProductName(part.Codigo), part.Cantidad});
    return out;
  }

  // Appends the lines under a product, out of every sum and count: the
  // text under the description (column 1), the units in `units_column`.
  static void AddSubLines(TReportTable& table, const std::vector<TReportGroupKey>& groups,
                          const std::vector<TSubLine>& lines, std::size_t units_column) {
    for (const TSubLine& line : lines) {
      std::vector<TReportCell> cells;
      // One cell for each column, so the two indexes below hold whichever columns the options
      // added.
      for (const TReportColumn& column : table.Columns) cells.push_back({column.Numeric() ? " " : "", {}});
      // The callers all keep the description in column 1; a report with another layout could not
      // use this method.
      cells[1].Text = "   " + line.Text;
      if (line.Units) cells[units_column] = {{}, *line.Units};
      // The product's own row already holds this stock, so adding the line to the sums would count
      // it twice.
      table.AddRow(groups, std::move(cells)).Summed = false;
    }
  }

  static int32_t FilteredWarehouse(const TReportBlock& b) {
    // An empty or non-numeric text gives 0, which the callers take as no warehouse filter.
    return static_cast<int32_t>(std::atol(b.Text(Dll_FilterDepositoCode).c_str()));
  }

  // Asks TProductDetails for what GeneralSubLines and General will read under the same options. A
  // new kind of line under the product needs its switch here as well.
  static TProductDetails::TWhat GeneralDetails(const TReportBlock& b) {
    const std::string c = b.Text(Dll_ConfigOferta);
    TProductDetails::TWhat what;
    // Lots and cells are built from the stock rows too, so either option needs them even without
    // digit 10.
    what.Stock = On(c, 10) || b.Flag(Dll_IncludeLotes) || b.Flag(Dll_IncludeTallas);
    what.Lots = b.Flag(Dll_IncludeLotes);
    // Digit 12 compares the stock with the number of serials, which needs them loaded even when
    // they are not listed.
    what.Serials = b.Flag(Dll_IncludeSeriales) || On(c, 12);
    what.Suppliers = On(c, 13);
    what.Parts = b.Flag(Dll_IncludePartes);
    return what;
  }

  // Code 0. One row per product with the optional columns, followed by its lines for warehouses,
  // lots, serials, suppliers and parts. With order 2 the rows are grouped by department.
  static void General(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table) {
    const TKelvoSettings& s = Settings();
    const std::string c = b.Text(Dll_ConfigOferta);
    const bool costs = b.Flag(Dll_IncludeCosto);
    const bool current = On(c, 15);
    // Digit 15 puts cost kind 1 in place of the kind chosen in the block.
    const int kind = current ? 1 : b.Byte(Dll_ActualCostoActivo);
    // A tax column needs both the option and the tax switched on in the settings.
    const bool tax1 = On(c, 14) && s.Impuesto1, tax2 = On(c, 14) && s.Impuesto2;
    const bool serial_difference = On(c, 12);
    const TProductDetails details(b, GeneralDetails(b));
    const int32_t warehouse = FilteredWarehouse(b);
    // The optional columns below and the optional cells in the loop follow the same conditions in
    // the same order. A column added to one side alone would shift the figures after it.
    table.Columns = {{KeyTitle(b), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Unidad", TReportColumnKind::Text, 8},
                     {SinExistenciaTitle(), TReportColumnKind::Quantity, 12}};
    if (On(c, 11)) table.Columns.push_back({"Existencia detallada", TReportColumnKind::Quantity, 12});
    if (costs) {
      table.Columns.push_back({"Costo", TReportColumnKind::UnitAmount, 12});
      table.Columns.push_back({"Valor", TReportColumnKind::Amount, 14});
    }
    if (tax1) table.Columns.push_back({"% " + s.TituloImpuesto1, TReportColumnKind::Percent, 8});
    if (tax2) table.Columns.push_back({"% " + s.TituloImpuesto2, TReportColumnKind::Percent, 8});
    if (On(c, 7)) table.Columns.push_back({"Peso", TReportColumnKind::Quantity, 10});
    // Under order 3 the first column already shows the reference, so it is not repeated.
    if (On(c, 9) && b.Byte(Dll_IndexName) != 3) table.Columns.push_back({"Referencia", TReportColumnKind::Text, 15});
    if (On(c, 8)) table.Columns.push_back({"Descripción detallada", TReportColumnKind::Text, 30});
    const bool by_department = b.Byte(Dll_IndexName) == 2;
    // One level here goes with the one group key per row below.
    if (by_department) table.GroupLevels = {BlockCaption(b, Dll_TitleCategoria, "Departamento")};
    // With digit 12 a serial product with a stock of 5 and 4 serials is listed, while one with 5
    // and 5 is not, nor is a product that keeps no serials.
    for (const TProductRow& p : rows) {
      // "Diferencia de seriales": a serial product whose stock is not its
      // count of serials in stock.
      if (serial_difference &&
          !(p.Seriales && p.HasStock &&
            Currency::FromInteger(static_cast<int64_t>(details.Serials(p.Codigo, warehouse).size())) != p.Existencia))
        continue;
      std::vector<TReportCell> cells = {{Key(b, p), {}}, {p.Descripcion, {}}, {p.Unidad, {}}, Stock(p)};
      if (On(c, 11)) cells.push_back(p.HasStock ? TReportCell{{}, p.ExistenciaDetallada} : TReportCell{kNoStock, {}});
      if (costs) {
        const Currency cost = ProductCost(p, kind);
        cells.push_back({{}, cost});
        // The value is units times the cost shown beside it, 12 × 3.25 = 39.00. A service adds 0,
        // although its stock cell shows a dash.
        cells.push_back({{}, p.HasStock ? (p.Existencia * cost).RoundTo(4) : Currency()});
      }
      // An exempt product shows 0 whatever rate is stored with it.
      if (tax1) cells.push_back({{}, p.Costos.Excento1 ? Currency() : p.Costos.MImpuesto1});
      if (tax2) cells.push_back({{}, p.Costos.Excento2 ? Currency() : p.Costos.MImpuesto2});
      if (On(c, 7)) cells.push_back({{}, p.Peso});
      if (On(c, 9) && b.Byte(Dll_IndexName) != 3) cells.push_back({p.Referencia, {}});
      if (On(c, 8)) cells.push_back({p.DescripcionDetallada, {}});
      std::vector<TReportGroupKey> groups;
      if (by_department) groups.push_back({p.Categoria, p.Categoria});
      table.AddRow(groups, std::move(cells));
      // Column 3 is the stock; the first four columns do not depend on options, so the index is
      // fixed.
      AddSubLines(table, groups, GeneralSubLines(b, p, details), 3);
    }
  }

  // Code 1, the sheet for counting by hand: one row per product with a blank line to write on, and
  // the same for each lot when lots are detailed. The present stock is shown on request.
  static void Fisico(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table) {
    const bool stock = b.Flag(Dll_IncludeExistencia);
    table.Columns = {{KeyTitle(b), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Unidad", TReportColumnKind::Text, 8},
                     {"Puesto", TReportColumnKind::Text, 10}};
    if (stock) table.Columns.push_back({SinExistenciaTitle(), TReportColumnKind::Quantity, 12});
    table.Columns.push_back({"Conteo", TReportColumnKind::Text, 14});
    TProductDetails::TWhat what;
    // StockSubLines goes through the stock rows and asks for the expiry of each lot, so both are
    // loaded together.
    what.Stock = what.Lots = b.Flag(Dll_IncludeLotes);
    const TProductDetails details(b, what);
    for (const TProductRow& p : rows) {
      std::vector<TReportCell> cells = {{Key(b, p), {}}, {p.Descripcion, {}}, {p.Unidad, {}}, {p.Puesto, {}}};
      if (stock) cells.push_back(Stock(p));
      cells.push_back({"______________", {}});
      table.AddRow({}, std::move(cells));
      if (!what.Lots || p.Manejo != 1) continue;
      // Each lot with its own line to count on.
      std::vector<TSubLine> lots;
      StockSubLines(b, p, details, lots);
      // Without the stock column, index 4 is the count column. The units have to go before
      // AddSubLines, or the known stock would land where the count is to be written.
      for (TSubLine& lot : lots)
        if (!stock) lot.Units.reset();
      // Remembered so that the loop after AddSubLines touches the lot rows just added and no
      // earlier ones.
      const std::size_t first = table.Rows.size();
      AddSubLines(table, {}, lots, 4);
      for (std::size_t i = first; i < table.Rows.size(); ++i) table.Rows[i].Cells.back().Text = "______________";
    }
  }

  // Code 2: each ticked level's price (with tax 1 and 2 when ticked), its
  // "Bs.F." figure × 1000 with pos 9, cost and margins with the costs; the
  // lots' prices (lot products) and the offers (c17) and presentations
  // (c18) under the product, in the first price column.
  static void Precios(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table) {
    // Digits 1 to 6 tick the price levels, 7 and 8 add the two taxes, and 9 adds the "Bs.F."
    // column.
    const std::string levels = b.Text(Dll_PreciosIncluidos);
    const std::string c = b.Text(Dll_ConfigOferta);
    const bool tax1 = On(levels, 7), tax2 = On(levels, 8), old_currency = On(levels, 9);
    const bool costs = b.Flag(Dll_IncludeCosto);
    // An empty field reads as 0, which makes Margin work on the price.
    const int margin_type = std::atoi(b.Text(Dll_Field0).c_str());
    const std::size_t titles[] = {Dll_Precios1, Dll_Precios2, Dll_Precios3, Dll_Precios4, Dll_Precios5, Dll_Precios6};
    table.Columns = {{KeyTitle(b), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Unidad", TReportColumnKind::Text, 8}};
    if (costs) table.Columns.push_back({"Costo", TReportColumnKind::UnitAmount, 12});
    // Column 3, or 4 when the cost is shown. Lots and offers put their price here, under the first
    // ticked level.
    const std::size_t first_price = table.Columns.size();
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < 6; ++i) {
      if (!On(levels, i + 1)) continue;
      // The product loop goes through the levels in this same order, which keeps its cells under
      // the right titles.
      ticked.push_back(i);
      const std::string name = BlockCaption(b, titles[i], ("Precio " + std::to_string(i + 1)).c_str());
      table.Columns.push_back({name, TReportColumnKind::UnitAmount, 12});
      if (old_currency) table.Columns.push_back({name + " Bs.F.", TReportColumnKind::UnitAmount, 14});
      if (costs) table.Columns.push_back({"% " + name, TReportColumnKind::Percent, 8});
    }
    // Levels, lots and offers share this, so the ticks act on them alike: a price of 100 with
    // taxes of 16 and 2 shows 116 when the first tax alone is ticked.
    const auto with_taxes = [&](Currency price, Currency t1, Currency t2) {
      return price + (tax1 ? t1 : Currency()) + (tax2 ? t2 : Currency());
    };
    TProductDetails::TWhat what;
    // With no level ticked there is no price column, and first_price would point past the last
    // cell. Not asking for lots or offers keeps AddSubLines from writing there.
    what.Lots = b.Flag(Dll_IncludeLotes) && !ticked.empty();
    what.Offers = (On(c, 17) || On(c, 18)) && !ticked.empty();
    const TProductDetails details(b, what);
    const int kind = b.Byte(Dll_ActualCostoActivo);
    for (const TProductRow& p : rows) {
      std::vector<TReportCell> cells = {{Key(b, p), {}}, {p.Descripcion, {}}, {p.Unidad, {}}};
      const Currency cost = ProductCost(p, kind);
      if (costs) cells.push_back({{}, cost});
      for (const std::size_t i : ticked) {
        const TCostsAndPrices::TPrice& level = p.Costos.Precios[i];
        const Currency price = with_taxes(level.SinImpuesto, level.MtoImpuesto1, level.MtoImpuesto2);
        cells.push_back({{}, price});
        if (old_currency) cells.push_back({{}, price * Currency::FromInteger(1000)});
        // Taken on the price without tax, so ticking the taxes changes the price shown but not its
        // margin.
        if (costs) cells.push_back({{}, Margin(cost, level.SinImpuesto, margin_type).RoundTo(2)});
      }
      table.AddRow({}, std::move(cells));
      std::vector<TSubLine> lines;
      if (what.Lots && p.Manejo == 1)
        for (const TLotDetail& lot : details.Lots(p.Codigo))
          lines.push_back({"Lote " + lot.Lote, with_taxes(lot.Precio, lot.Impuesto1, lot.Impuesto2)});
      for (const TOfferDetail& offer : details.Offers(p.Codigo)) {
        // Type 0 needs digit 17 and type 1 digit 18; any other type is passed over.
        if ((offer.Tipo == 0 && !On(c, 17)) || (offer.Tipo == 1 && !On(c, 18)) || offer.Tipo < 0 || offer.Tipo > 1) continue;
        lines.push_back({(offer.Tipo == 0 ? "Oferta " : "Presentación ") + offer.Descripcion,
                         with_taxes(offer.Precio, offer.Impuesto1, offer.Impuesto2)});
      }
      AddSubLines(table, {}, lines, first_price);
    }
  }

  // Code 4: the products below their minimum (all with c1) and the
  // quantity to order up to the maximum. With c12 the units sold since the
  // "Ventas día" date (products without sales only with c2), with c11 the
  // units sold in each of the three months before it.
  static bool Reposicion(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table,
                         TReportProgress& progress) {
    const std::string r = b.Text(Dll_ConfigOferta);
    // on_order, ordered and layaways do more than add columns: they also enter the quantity to
    // order further down.
    const bool all = On(r, 1), without_sales = On(r, 2), on_order = On(r, 3), ordered = On(r, 4), layaways = On(r, 5);
    const bool maximum = On(r, 6), minimum = On(r, 7), months = On(r, 11), sold = On(r, 12);
    const bool costs = b.Flag(Dll_IncludeCosto);
    std::map<std::string, Currency> since;
    std::map<std::string, std::array<Currency, 3>> per_month;
    std::array<QDate, 4> month_starts;  // the three months before the date, and its own
    if (sold || months) {
      std::string wrong;
      // The same field is given for both ends, because there is a single date; Desde is the part
      // used.
      const std::optional<TReportDates> dates = ReadReportDates(b, Dll_NameOferta, Dll_NameOferta, wrong);
      // The sales columns cannot be filled without a date, so the report ends without rows.
      if (!dates) return false;
      const QDate day = QDate::fromJulianDay(dates->Desde);
      month_starts[3] = QDate(day.year(), day.month(), 1);
      // For 15/03/2024 the starts are 01/12/2023, 01/01/2024, 01/02/2024 and, at index 3,
      // 01/03/2024.
      for (int i = 0; i < 3; ++i) month_starts[i] = month_starts[3].addMonths(i - 3);
      // Invoices out, returns back in, processed only.
      if (!WalkPeriodLines(b, {"SDetalleVenta"}, progress, [&](nuxtor::TNUXTORTable& lines) {
            const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
            if ((kind != 11 && kind != 12) || lines.FieldByName("FDI_STATUS")->AsInteger() != 1) return;
            const Currency units = kind == 11 ? lines.FieldByName("FDI_CANTIDAD")->AsCurrency()
                                              : -lines.FieldByName("FDI_CANTIDAD")->AsCurrency();
            const std::string code = lines.FieldByName("FDI_CODIGO")->AsString();
            const int64_t at = LineDay(lines, "FDI_FECHAOPERACION");
            // There is no upper limit: sales up to the end of the period's table count.
            if (at >= dates->Desde) since[code] += units;
            // A month includes its first day and ends before the first of the next. With 15/03 as
            // the date, sales of 1 to 14 March fall in no month and not in since either.
            for (int i = 0; i < 3; ++i)
              if (at >= month_starts[i].toJulianDay() && at < month_starts[i + 1].toJulianDay()) per_month[code][i] += units;
          }))
        return false;
    }
    table.Columns = {{KeyTitle(b), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {SinExistenciaTitle(), TReportColumnKind::UnitQuantity, 12}};
    if (minimum) table.Columns.push_back({"Mínima", TReportColumnKind::UnitQuantity, 10});
    if (maximum) table.Columns.push_back({"Máxima", TReportColumnKind::UnitQuantity, 10});
    if (on_order) table.Columns.push_back({"Ordenes compra", TReportColumnKind::UnitQuantity, 10});
    if (ordered) table.Columns.push_back({"Pedidos", TReportColumnKind::UnitQuantity, 10});
    if (layaways) table.Columns.push_back({"Apartados", TReportColumnKind::UnitQuantity, 10});
    if (months)
      for (int i = 0; i < 3; ++i)
        table.Columns.push_back(
            {"Vendidas " + month_starts[i].toString(QStringLiteral("MM/yyyy")).toStdString(), TReportColumnKind::Quantity, 10});
    if (sold) table.Columns.push_back({"Vendidas", TReportColumnKind::Quantity, 10});
    table.Columns.push_back({"Por pedir", TReportColumnKind::Quantity, 12});
    if (costs) table.Columns.push_back({"Costo", TReportColumnKind::Amount, 14});
    for (const TProductRow& p : rows) {
      if (!p.HasStock) continue;  // nothing to reorder of a service or composite
      // Strictly below: a stock equal to the minimum is not listed.
      if (!all && !(p.Existencia < p.Minima)) continue;
      const auto found = since.find(p.Codigo);
      // Sales that returns have cancelled out leave 0 and count as no sales.
      if (sold && !without_sales && (found == since.end() || found->second == Currency())) continue;
      // With a maximum of 50 and a stock of 12 this is 38; 10 on order make it 28, a Pedido of 5
      // makes it 33 and 2 on layaway make it 35. Quantities whose option is off are left out.
      Currency to_order = p.Maxima - p.Existencia;
      if (on_order) to_order -= p.OrdenCompra;
      if (ordered) to_order += p.Pedido;
      if (layaways) to_order += p.Apartada;
      // A stock above the maximum would give a negative order.
      if (to_order < Currency()) to_order = Currency();
      std::vector<TReportCell> cells = {{Key(b, p), {}}, {p.Descripcion, {}}, Stock(p)};
      if (minimum) cells.push_back({{}, p.Minima});
      if (maximum) cells.push_back({{}, p.Maxima});
      if (on_order) cells.push_back({{}, p.OrdenCompra});
      if (ordered) cells.push_back({{}, p.Pedido});
      if (layaways) cells.push_back({{}, p.Apartada});
      // A product without sales in these months gets three zeros from the lookup.
      if (months)
        for (int i = 0; i < 3; ++i) cells.push_back({{}, per_month[p.Codigo][i]});
      if (sold) cells.push_back({{}, found == since.end() ? Currency() : found->second});
      cells.push_back({{}, to_order});
      // Uses the current cost, whichever cost kind the block names: 35 units at 2.00 cost 70.00.
      if (costs) cells.push_back({{}, (to_order * p.Costos.CostoActualBs).RoundTo(4)});
      table.AddRow({}, std::move(cells));
    }
    return true;
  }

  // Foreign-currency cost by the block's kind: 1 current, 2 previous, anything else average.
  static Currency ForeignCost(const TProductRow& p, int cost_kind) {
    if (cost_kind == 1) return p.Costos.CostoActualEx;
    if (cost_kind == 2) return p.Costos.CostoAnteriorEx;
    return p.Costos.CostoPromedioEx;
  }

  // Whether a processed line of `kind` moves stock in (+1), out (-1) or not
  // (0) for the warehouse filter `warehouse` (empty: the whole company, where
  // a transfer moves nothing).
  static int Direction(int32_t kind, const Currency& quantity, const std::string& source, const std::string& target,
                       const std::string& warehouse) {
    // Kind 11 takes invoiced goods out and 12 brings returned ones back. Kind 4 goes by the sign
    // of its quantity, so -3 is an exit. Kinds not named here leave the stock alone.
    switch (kind) {
      case 2: case 6: case 8: case 12: return 1;
      case 3: case 7: case 11: case 13: return -1;
      case 4: return quantity < Currency() ? -1 : 1;
      case 1:
        if (warehouse.empty()) return 0;
        // Seen from one warehouse, a transfer is an entry at its destination and an exit at its
        // source; between two other warehouses it is nothing.
        if (target == warehouse) return 1;
        if (source == warehouse) return -1;
        return 0;
      default: return 0;
    }
  }

  // Codes 5, 20 and 21, the kardex: per product the opening stock (the stock
  // now less the net movement from Desde on), the entries and exits between
  // the dates and the closing stock, valued at the block's cost. With a
  // warehouse chosen, that warehouse's stock and movements only (a transfer
  // is an exit from its source and an entry to its destination).
  static bool Kardex(const TReportBlock& b, const TReportDates& dates, const std::vector<TProductRow>& rows,
                     TReportTable& table, TReportProgress& progress, int32_t code) {
    const std::string options = b.Text(Dll_PreciosIncluidos);
    // Digit 1 also lists products without movements in the dates; digit 5 dates kinds 6 and 7 by
    // the book date.
    const bool without_movement = On(options, 1), book_date = On(options, 5);
    const bool detail = code == 5 && b.Flag(Dll_IncludeCosto);
    const std::string warehouse = b.Text(Dll_FilterDepositoCode);
    const std::string cliente = b.Text(Dll_FilterCliente);
    const int kind_of_cost = b.Byte(Dll_ActualCostoActivo);
    // With a foreign currency filtered the values stay in it, unless pos 4
    // expresses them in the local currency.
    const int32_t currency = b.Integer(Dll_FilterCodeMoneda);
    // The filtered currency counts as foreign when one is set, it is not the local one, and
    // position 4 does not ask for local figures.
    const bool foreign = currency != 0 && !On(options, 4) &&
                         currency != static_cast<int32_t>(std::atol(TrimmedText(b.Text(Dll_MonedaLocal)).c_str()));
    // One movement of a product. One of In and Out is filled and the other stays 0.
    struct TMove {
      int64_t Day = 0;
      int32_t Kind = 0;
      std::string Document;
      Currency In, Out;
    };
    std::map<std::string, std::vector<TMove>> moves;   // in the dates
    std::map<std::string, Currency> after;              // net from Desde on
    // The pointers refer to the caller's rows, which stay unchanged while this method runs.
    std::map<std::string, const TProductRow*> products;
    for (const TProductRow& p : rows) products[p.Codigo] = &p;
    if (!WalkPeriodLines(b, {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}, progress, [&](nuxtor::TNUXTORTable& lines) {
        // Status 1 is processed; lines in another status do not enter the stock arithmetic.
        if (lines.FieldByName("FDI_STATUS")->AsInteger() != 1) return;
        const std::string code_line = lines.FieldByName("FDI_CODIGO")->AsString();
        if (!products.count(code_line)) return;
        const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
        const bool sale = kind >= 9 && kind <= 14;
        // The customer filter narrows the sales kinds alone. Purchases and stock operations stay
        // in whatever their customer or supplier is.
        if (sale && !cliente.empty() &&
            AnsiUpperCase(lines.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString()) != AnsiUpperCase(cliente))
          return;
        const std::string source = lines.FieldByName("FDI_DEPOSITOSOURCE")->AsString();
        const std::string target = lines.FieldByName("FDI_DEPOSITOTARGET")->AsString();
        // A transfer passes here even from another warehouse, since the chosen one may be its
        // destination; Direction settles that.
        if (!warehouse.empty() && kind != 1 && source != warehouse) return;
        const Currency quantity = lines.FieldByName("FDI_CANTIDAD")->AsCurrency();
        const int direction = Direction(kind, quantity, source, target, warehouse);
        if (direction == 0) return;
        // The direction already carries the sign, so the units are taken as positive. An
        // adjustment of -3 is shown as an exit of 3.
        const Currency units = quantity < Currency() ? -quantity : quantity;
        const char* date_field = book_date && (kind == 6 || kind == 7) ? "FDI_FECHALIBRO" : "FDI_FECHAOPERACION";
        const int64_t day =
            LineDay(lines, date_field);
        // Added before the test on the dates, because movements after the last day also have to be
        // taken off the present stock to reach the opening one.
        if (day >= dates.Desde) after[code_line] += direction > 0 ? units : -units;
        if (!InReportDays(dates, day)) return;
        TMove m;
        m.Day = day;
        m.Kind = kind;
        m.Document = lines.FieldByName("FDI_DOCUMENTO")->AsString();
        (direction > 0 ? m.In : m.Out) = units;
        moves[code_line].push_back(std::move(m));
        }))
      return false;
    if (code == 5 && detail) {
      table.Columns = {{"Fecha", TReportColumnKind::Text, 10},  {"Tipo", TReportColumnKind::Text, 9},
                       {"Número", TReportColumnKind::Text, 12}, {"Entradas", TReportColumnKind::Quantity, 12},
                       {"Salidas", TReportColumnKind::Quantity, 12}, {"Saldo", TReportColumnKind::UnitQuantity, 12},
                       {"Costo", TReportColumnKind::UnitAmount, 12}, {"Valor", TReportColumnKind::UnitAmount, 14}};
      table.GroupLevels = {"Producto"};
    } else if (code == 5) {
      table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                       {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                       {"Inicial", TReportColumnKind::Quantity, 10},   {"Valor inicial", TReportColumnKind::Amount, 12},
                       {"Entradas", TReportColumnKind::Quantity, 10},  {"Valor entradas", TReportColumnKind::Amount, 12},
                       {"Salidas", TReportColumnKind::Quantity, 10},   {"Valor salidas", TReportColumnKind::Amount, 12},
                       {"Final", TReportColumnKind::Quantity, 10},     {"Valor final", TReportColumnKind::Amount, 12}};
    } else {
      table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                       {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                       {"Inicial Und.", TReportColumnKind::Quantity, 10}, {"Inicial Valor", TReportColumnKind::Amount, 12},
                       {"Entradas Und.", TReportColumnKind::Quantity, 10}, {"Entradas Valor", TReportColumnKind::Amount, 12},
                       {"Salidas Und.", TReportColumnKind::Quantity, 10}, {"Salidas Valor", TReportColumnKind::Amount, 12},
                       {"Final Und.", TReportColumnKind::Quantity, 10},   {"Final Valor", TReportColumnKind::Amount, 12},
                       {"Costo Promedio", TReportColumnKind::UnitAmount, 12}};
      // The legal-size format shows the withdrawals (discharges) apart from
      // the other exits.
      if (code == 21)
        table.Columns.insert(table.Columns.begin() + 8, {{"Retiros Und.", TReportColumnKind::Quantity, 10},
                                                         {"Retiros Valor", TReportColumnKind::Amount, 12}});
    }
    // Pointers are sorted instead of the rows. Code 5 keeps the order of the product selection,
    // while the other two go by product code.
    std::vector<const TProductRow*> ordered;
    for (const TProductRow& p : rows) ordered.push_back(&p);
    if (code != 5) {
      std::stable_sort(ordered.begin(), ordered.end(),
                       [](const TProductRow* x, const TProductRow* y) { return x->Codigo < y->Codigo; });
    }
    for (const TProductRow* p : ordered) {
      if (!p->HasStock) continue;
      std::vector<TMove>& list = moves[p->Codigo];
      // The lookup above creates an empty list for a product without movements, which is then
      // listed on request.
      if (list.empty() && !without_movement) continue;
      // Stable, so movements of one day stay in the order they were read: stock operations, then
      // purchases, then sales.
      std::stable_sort(list.begin(), list.end(), [](const TMove& x, const TMove& y) { return x.Day < y.Day; });
      const Currency cost = foreign ? ForeignCost(*p, kind_of_cost) : ProductCost(*p, kind_of_cost);
      // With 40 in stock now, and 20 in and 5 out since the first day, the net is 15 and the
      // opening stock 25.
      const Currency opening = p->Existencia - after[p->Codigo];
      Currency in, out, withdrawn;
      for (const TMove& m : list) {
        in += m.In;
        (code == 21 && m.Kind == 3 ? withdrawn : out) += m.Out;
      }
      // If 8 of those 20 entries came after the last day, in is 12 and the closing stock is 25 +
      // 12 - 5 = 32. The withdrawals are apart under code 21 and 0 otherwise.
      const Currency closing = opening + in - out - withdrawn;
      // One cost per product values the whole row. It is the cost held with the product now, not
      // the one at the date of each movement.
      const auto value = [&cost](Currency units) { return (units * cost).RoundTo(4); };
      if (detail) {
        const TReportGroupKey key{p->Codigo, p->Codigo + " " + p->Descripcion};
        Currency balance = opening;
        // The opening row carries the first day as its date, so the balance has a starting line
        // even when no movement follows.
        table.AddRow({key}, {{dates.DesdeText, {}}, {"Inicial", {}}, {{}, {}}, {{}, {}}, {{}, {}}, {{}, balance},
                             {{}, cost}, {{}, value(balance)}});
        for (const TMove& m : list) {
          // Runs from the opening stock, so the last line of the product shows the closing one.
          balance += m.In - m.Out;
          table.AddRow({key}, {{QDate::fromJulianDay(m.Day).toString(QStringLiteral("dd/MM/yyyy")).toStdString(), {}},
                               {THistoryRows::GetNameDocumento(m.Kind), {}},
                               {m.Document, {}},
                               {{}, m.In},
                               {{}, m.Out},
                               {{}, balance},
                               {{}, cost},
                               {{}, value(balance)}});
        }
        continue;
      }
      std::vector<TReportCell> cells = {{p->Codigo, {}},       {p->Descripcion, {}},  {{}, opening}, {{}, value(opening)},
                                        {{}, in},              {{}, value(in)},       {{}, out},     {{}, value(out)},
                                        {{}, closing},         {{}, value(closing)}};
      // Index 8 is where the closing figures start; the two columns for withdrawals were inserted
      // at the same place.
      if (code == 21) cells.insert(cells.begin() + 8, {{{}, withdrawn}, {{}, value(withdrawn)}});
      if (code != 5) cells.push_back({{}, cost});
      table.AddRow({}, std::move(cells));
    }
    return true;
  }

  // Code 6: the processed invoices less returns of the products in the
  // dates (of the customer chosen): units, amount (each line's price after
  // its discounts and the document's two global ones, in local currency),
  // cost of sales, profit and its percentage by the company's profit type;
  // per product or per department or sub-department; ordered by the
  // criterion, largest first.
  static bool Rentabilidad(const TReportBlock& b, const TReportDates& dates, const std::vector<TProductRow>& rows,
                           TReportTable& table, TReportProgress& progress) {
    const std::string options = b.Text(Dll_PreciosIncluidos);
    // The first character is a digit from the launcher, not a tick: 1 to 4 choose another measure,
    // and 0 or an empty string means the amount.
    const int criterion = options.empty() ? 0 : options[0] - '0';
    const bool without_movement = On(options, 2);
    // The sixth character groups by department (1) or sub-department (2); anything else, or a
    // shorter string, keeps one row per product.
    const int grouping = options.size() >= 6 ? options[5] - '0' : 0;
    const std::string cliente = b.Text(Dll_FilterCliente);
    const int type = Settings().TipoCalculoUtilidad;
    struct TSum {
      std::string Key, Description;
      Currency Units, Amount, Cost, Weight;
    };
    std::map<std::string, TSum> sums;
    std::map<std::string, const TProductRow*> products;
    for (const TProductRow& p : rows) products[p.Codigo] = &p;
    // Gives the key and the description of the row a product belongs to. The seeding below and the
    // line walk both use it, so they meet in the same entry.
    const auto group_of = [grouping](const TProductRow& p) -> std::pair<std::string, std::string> {
      if (grouping == 1) return {p.Categoria, p.Categoria};
      if (grouping == 2) return {p.SubCategoria, p.SubCategoria};
      return {p.Codigo, p.Descripcion};
    };
    if (without_movement)
      for (const TProductRow& p : rows) {
        const auto [key, description] = group_of(p);
        // Creates the entry with zero sums, so that a product or group without sales still gets
        // its row.
        sums[key].Key = key, sums[key].Description = description;
      }
    if (!WalkPeriodLines(b, {"SDetalleVenta"}, progress, [&](nuxtor::TNUXTORTable& lines) {
        const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
        if ((kind != 11 && kind != 12) || lines.FieldByName("FDI_STATUS")->AsInteger() != 1) return;
        const auto product = products.find(lines.FieldByName("FDI_CODIGO")->AsString());
        if (product == products.end()) return;
        if (!cliente.empty() &&
            AnsiUpperCase(lines.FieldByName("FDI_CLIENTEPROVEEDOR")->AsString()) != AnsiUpperCase(cliente))
          return;
        const int64_t day =
            LineDay(lines, "FDI_FECHAOPERACION");
        if (!InReportDays(dates, day)) return;
        const auto amount_of = [&](const char* f) { return lines.FieldByName(f)->AsCurrency(); };
        Currency factor = amount_of("FDI_FACTORCAMBIO");
        // A missing, zero or negative rate counts as 1, otherwise a line without a rate would add
        // nothing to the amount and cost.
        if (!(factor > Currency())) factor = Currency::FromInteger(1);
        Currency price = amount_of("FDI_PRECIOCONDESCUENTO");
        // The second discount works on what the first one left: 100 less 10% is 90, less 5% is
        // 85.50, and not 85.
        for (const char* discount : {"FDI_PORCENTDESCUENTO1", "FDI_PORCENTDESCUENTO2"})
          price -= Currency::MulDiv(price, amount_of(discount), Hundred());
        // The sign goes into the units, and through them a return lowers the amount, the cost and
        // the weight too.
        const int sign = kind == 12 ? -1 : 1;
        const Currency units = amount_of("FDI_CANTIDAD") * sign;
        const auto [key, description] = group_of(*product->second);
        TSum& sum = sums[key];
        sum.Key = key, sum.Description = description;
        sum.Units += units;
        sum.Amount += (units * price * factor).RoundTo(4);
        // The cost of sales stored in the line is used, so a later change of the product's cost
        // does not alter the profit.
        sum.Cost += (units * amount_of("FDI_COSTODEVENTAS") * factor).RoundTo(4);
        // The weight is there for criterion 4 and is not a column.
        sum.Weight += (units * product->second->Peso).RoundTo(4);
        }))
      return false;
    // Copied out of the map in key order, which the stable sort keeps for rows with equal
    // measures.
    std::vector<TSum> ordered;
    for (auto& [key, sum] : sums) ordered.push_back(sum);
    const auto percent = [type](const TSum& x) { return Margin(x.Cost, x.Amount, type).RoundTo(2); };
    // The figure the rows are ranked by; the comparison below turns it round so that the largest
    // comes first.
    const auto measure = [&](const TSum& x) {
      switch (criterion) {
        case 1: return x.Units;
        case 2: return x.Amount - x.Cost;
        case 3: return percent(x);
        case 4: return x.Weight;
        default: return x.Amount;
      }
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const TSum& x, const TSum& y) { return measure(x) > measure(y); });
    table.Columns = {{grouping == 0 ? BlockCaption(b, Dll_TitleCode, "Código") : "Grupo", TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Unidades", TReportColumnKind::Quantity, 12},
                     {"Ventas", TReportColumnKind::Amount, 14},
                     {"Costo de ventas", TReportColumnKind::Amount, 14},
                     {"Utilidad", TReportColumnKind::Amount, 14},
                     {"%", TReportColumnKind::Percent, 8}};
    TSum total;
    for (const TSum& x : ordered) {
      table.AddRow({}, {{x.Key, {}},
                        {x.Description, {}},
                        {{}, x.Units},
                        {{}, x.Amount},
                        {{}, x.Cost},
                        {{}, x.Amount - x.Cost},
                        {{}, percent(x)}});
      total.Amount += x.Amount, total.Cost += x.Cost;
    }
    // The percentage of the grand sums, which the summary cannot add up.
    if (!ordered.empty()) {
      // Sales of 100 at a cost of 80 (20%) and of 300 at 150 (50%) make 400 and 230 together:
      // 42.5% on the price, neither the sum of the two percentages nor their average.
      TReportRow& share =
          table.AddRow({}, {{"", {}}, {"% del total", {}}, {" ", {}}, {" ", {}}, {" ", {}}, {" ", {}}, {{}, percent(total)}});
      // Keeps this row out of the sums and marks it as not being a detail row.
      share.Summed = share.Detail = false;
    }
    return true;
  }

  // Legal paper (8.5 × 14 in) across for code 21.
  PreparedPages Prepare(const TReportTable& table, const TReportSheet& sheet, const TReportPageSetup& setup,
                        const TextMeasurer& measurer, const QDateTime& now,
                        const std::function<bool()>& cancelled) override {
    // The base class makes the pages first; for code 21 the paper is then set on the finished
    // pages.
    PreparedPages pages = TReportContent::Prepare(table, sheet, setup, measurer, now, cancelled);
    if (code_ == 21) {
      for (PreparedPage& page : pages.Pages) {
        page.Paper = PaperSize::Legal;
        page.Landscape = true;
        // At 96 units to the inch the sheet is 1344 wide and 816 high, with the long side across.
        page.Width = 14 * 96;
        page.Height = 8.5 * 96;
      }
    }
    return pages;
  }

  // Code 7: the lines of the kinds and statuses ticked, in the dates, with
  // the operation filter's narrowing; grouped by kind, then by date.
  static bool Operaciones(const TReportBlock& b, const TReportDates& dates, const std::vector<TProductRow>& rows,
                          TReportTable& table, TReportProgress& progress) {
    // Position in the digit string to operation kind. The same order sorts the groups further
    // down.
    static constexpr int32_t kKinds[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
    static constexpr int32_t kStatuses[4] = {2, 4, 1, 5};  // Pendientes, Tránsito, Procesadas, Anuladas
    // Indexed by the status number, so 0 and 3 are blank and the order differs from kStatuses.
    static const char* const kStatusNames[6] = {"", "Procesada.", "Pendiente.", "", "Tránsito.", "Anulada."};
    const std::string kinds = b.Text(Dll_Operaciones), statuses = b.Text(Dll_StatusOperaciones);
    const std::string options = b.Text(Dll_PreciosIncluidos);
    // Digit 2 also lets in transfers that arrive at the chosen warehouse, 4 converts to local
    // currency, 5 shows sales with tax.
    const bool destination = On(options, 2), local = On(options, 4), with_tax = On(options, 5);
    const auto kind_on = [&](int32_t kind) {
      // Turns the kind into its digit position. A kind without a position counts as not ticked.
      for (std::size_t i = 0; i < 15; ++i)
        if (kKinds[i] == kind) return On(kinds, i + 1);
      return false;
    };
    const auto status_on = [&](int32_t status) {
      for (std::size_t i = 0; i < 4; ++i)
        if (kStatuses[i] == status) return On(statuses, i + 1);
      return false;
    };
    const std::string cliente = b.Text(Dll_FilterCliente), documento = b.Text(Dll_Documento);
    const std::string origen = b.Text(Dll_DocumentoOrigen);
    // The text decides whether to filter and the code what to compare, so a class with code 0 can
    // be chosen too.
    const bool by_class = !b.Text(Dll_Clasificacion).empty();
    const int32_t clase = b.Integer(Dll_CodeClasificacion);
    // An empty name switches the filter off even if the field with the compared value still holds
    // something.
    const std::string usuario = b.Text(Dll_TitleField5).empty() ? std::string() : b.Text(Dll_TitleField6);
    const std::string centro = b.Text(Dll_Field1);
    const std::string warehouse = b.Text(Dll_FilterDepositoCode);
    std::map<std::string, const TProductRow*> products;
    for (const TProductRow& p : rows) products[p.Codigo] = &p;
    struct TLine {
      int32_t Kind = 0;
      int64_t Day = 0;
      std::string Document, Status, Product, Description, Warehouse;
      Currency Quantity, Cost, Value;
    };
    std::vector<TLine> found;
    if (!WalkPeriodLines(b, {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}, progress, [&](nuxtor::TNUXTORTable& lines) {
        const auto text = [&](const char* f) { return lines.FieldByName(f)->AsString(); };
        const int32_t kind = lines.FieldByName("FDI_TIPOOPERACION")->AsInteger();
        const int32_t status = lines.FieldByName("FDI_STATUS")->AsInteger();
        if (!kind_on(kind) || !status_on(status)) return;
        const int64_t day =
            LineDay(lines, "FDI_FECHAOPERACION");
        if (!InReportDays(dates, day)) return;
        const auto product = products.find(text("FDI_CODIGO"));
        if (product == products.end()) return;
        // Applies to whatever kinds are ticked, while the kardex tests the customer on sales
        // alone.
        if (!cliente.empty() && AnsiUpperCase(text("FDI_CLIENTEPROVEEDOR")) != AnsiUpperCase(cliente)) return;
        if (!documento.empty() && text("FDI_DOCUMENTO") != documento) return;
        if (!origen.empty() && text("FDI_DOCUMENTOORIGEN") != origen) return;
        if (by_class && lines.FieldByName("FDI_CLASIFICACION")->AsInteger() != clase) return;
        if (!usuario.empty() && text("FDI_USER") != usuario) return;
        if (!centro.empty() && text("FDI_CTOCOSTO") != centro) return;
        const std::string source = text("FDI_DEPOSITOSOURCE"), target = text("FDI_DEPOSITOTARGET");
        // A line belongs to its source warehouse. With digit 2 a transfer is also kept when the
        // chosen warehouse is its destination.
        if (!warehouse.empty() && source != warehouse && !(destination && kind == 1 && target == warehouse)) return;
        TLine l;
        l.Kind = kind;
        l.Day = day;
        l.Document = text("FDI_DOCUMENTO");
        l.Status = status >= 0 && status <= 5 ? kStatusNames[status] : "";
        l.Product = product->first;
        l.Description = product->second->Descripcion;
        // A transfer names both warehouses, the others their source.
        l.Warehouse = kind == 1 ? source + " → " + target : source;
        // A line in transit (status 4) shows what is still pending of it, the others their full
        // quantity.
        l.Quantity = status == 4 ? lines.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency()
                                 : lines.FieldByName("FDI_CANTIDAD")->AsCurrency();
        // A sale's unit is its price with tax with pos 5.
        if (with_tax && kind >= 9 && kind <= 14)
          l.Cost = lines.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency() + RowAmount(lines, "FDI_MONTOIMPUESTO1") +
                   RowAmount(lines, "FDI_MONTOIMPUESTO2");
        else
          l.Cost = lines.FieldByName("FDI_COSTO")->AsCurrency();
        const Currency factor = lines.FieldByName("FDI_FACTORCAMBIO")->AsCurrency();
        // Converted before the value is worked out, so that both columns are in one currency: 2.00
        // at a rate of 36 is 72.00, and 3 units are 216.00.
        if (local && factor > Currency()) l.Cost = (l.Cost * factor).RoundTo(4);
        l.Value = (l.Quantity * l.Cost).RoundTo(4);
        found.push_back(std::move(l));
        }))
      return false;
    const auto kind_position = [](int32_t kind) {
      for (int i = 0; i < 15; ++i)
        if (kKinds[i] == kind) return i;
      return 15;
    };
    // Lines of one kind have to be adjacent for the grouping below. Within a kind and a day they
    // keep the order in which they were read.
    std::stable_sort(found.begin(), found.end(), [&](const TLine& x, const TLine& y) {
      if (x.Kind != y.Kind) return kind_position(x.Kind) < kind_position(y.Kind);
      return x.Day < y.Day;
    });
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},
                     {"Tipo", TReportColumnKind::Text, 9},
                     {"Número", TReportColumnKind::Text, 12},
                     {"Status", TReportColumnKind::Text, 10},
                     {BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {BlockCaption(b, Dll_TitleDeposito, "Depósito"), TReportColumnKind::Text, 10},
                     {"Cantidad", TReportColumnKind::Quantity, 12},
                     {"Costo", TReportColumnKind::UnitAmount, 12},
                     {"Valor", TReportColumnKind::Amount, 14}};
    table.GroupLevels = {"Tipo"};
    for (const TLine& l : found) {
      // The short name is both the key and the title of the group, and fills the "Tipo" column as
      // well.
      const std::string abbreviation = THistoryRows::GetNameDocumento(l.Kind);
      table.AddRow({{abbreviation, abbreviation}},
                   {{QDate::fromJulianDay(l.Day).toString(QStringLiteral("dd/MM/yyyy")).toStdString(), {}},
                    {abbreviation, {}},
                    {l.Document, {}},
                    {l.Status, {}},
                    {l.Product, {}},
                    {l.Description, {}},
                    {l.Warehouse, {}},
                    {{}, l.Quantity},
                    {{}, l.Cost},
                    {{}, l.Value}});
    }
    return true;
  }

  // Code 3: the offers (c1) and presentations (c2) of the products, active
  // ones only with c3 (status on and the working date within their dates),
  // of one name when the block names one; the price with tax 1 (c4) and
  // tax 2 (c5) when asked.
  static bool Ofertas(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table,
                      TReportProgress& progress) {
    const std::string c = b.Text(Dll_ConfigOferta);
    const bool offers = On(c, 1), presentations = On(c, 2), active = On(c, 3), tax1 = On(c, 4), tax2 = On(c, 5);
    const std::string name = AnsiUpperCase(b.Text(Dll_NameOferta));
    TDateTime today = 0;
    // The working date comes from the block and not from the clock, so "active" is judged on the
    // day the launcher works with.
    TryStrToDate(b.Text(Dll_FechaSistema), today);
    std::map<std::string, const TProductRow*> products;
    for (const TProductRow& p : rows) products[p.Codigo] = &p;
    struct TOffer {
      std::string Product, Name, Kind, From, To, Hours;
      int32_t Days = 0;
      Currency Limited, Sold, Price, Taxes, Total;
    };
    std::vector<TOffer> found;
    nuxtor::TNUXTORTable table_offers;
    if (!TryOpenReportMaster(table_offers, b, "SInvOferta")) return true;  // no offers table: nothing to list
    int64_t done = 0;
    for (table_offers.First(); !table_offers.Eof(); table_offers.Next()) {
      if (!progress.Step(++done, -1)) return false;
      const auto field = [&](const char* n) { return table_offers.FieldByName(n); };
      // A null counts as visible, as it does for the detail lines.
      if (!field("FO_VISIBLE")->IsNull() && !field("FO_VISIBLE")->AsBoolean()) continue;
      const std::string product = field("FO_PRODUCTO")->AsString();
      // Offers of products outside the selection are dropped here, which lets the row loop look up
      // the product without a test.
      if (!products.count(product)) continue;
      const int32_t kind = field("FO_TIPOOFERTA")->AsInteger();
      if ((kind == 0 && !offers) || (kind == 1 && !presentations) || kind < 0 || kind > 1) continue;
      const TDateTime from = field("FO_FECHAINICIO")->AsDateTime(), to = field("FO_FECHAFINAL")->AsDateTime();
      // A start or end date of 0 leaves that side open. The + 1 keeps the last day whole: an offer
      // that ends on day 100 is active while today is below 101.
      if (active && (!field("FO_STATUS")->AsBoolean() || (from > 0 && today < from) || (to > 0 && today >= to + 1)))
        continue;
      const std::string offer = field("FO_DESCRIPCION")->AsString();
      if (!name.empty() && AnsiUpperCase(offer) != name) continue;
      TOffer o;
      o.Product = product;
      o.Name = offer;
      o.Kind = kind == 0 ? "Oferta" : "Presentación";
      o.From = from > 0 ? DateToStr(from) : "";
      o.To = to > 0 ? DateToStr(to) : "";
      const TDateTime h1 = field("FO_HORAINICIO")->AsDateTime(), h2 = field("FO_HORAFINAL")->AsDateTime();
      // Hours appear when at least one end is set; the other end then shows as 00:00.
      if (h1 > 0 || h2 > 0) o.Hours = FormatDateTime("hh:nn", h1) + "-" + FormatDateTime("hh:nn", h2);
      o.Days = field("FO_DIASSEMANAOFERTA")->AsInteger();
      o.Limited = field("FO_CANTIDADLIMITADA")->AsCurrency();
      o.Sold = field("FO_CANTIDADVENDIDA")->AsCurrency();
      o.Price = field("FO_PRECIODESC")->AsCurrency();
      // Each ticked tax adds to one sum, so the tax column and the total include what was asked
      // for and nothing else.
      if (tax1) o.Taxes += field("FO_MTOIMPUESTO1")->AsCurrency();
      if (tax2) o.Taxes += field("FO_MTOIMPUESTO2")->AsCurrency();
      o.Total = o.Price + o.Taxes;
      found.push_back(std::move(o));
    }
    // By product code and then by offer name, letter case aside.
    std::stable_sort(found.begin(), found.end(), [](const TOffer& x, const TOffer& y) {
      return x.Product != y.Product ? x.Product < y.Product : AnsiUpperCase(x.Name) < AnsiUpperCase(y.Name);
    });
    table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {"Oferta", TReportColumnKind::Text, 20},
                     {"Tipo", TReportColumnKind::Text, 12},
                     {"Desde", TReportColumnKind::Text, 10},
                     {"Hasta", TReportColumnKind::Text, 10},
                     {"Horas", TReportColumnKind::Text, 11},
                     {"Días", TReportColumnKind::Integer, 5},
                     {"Limitada", TReportColumnKind::UnitQuantity, 10},
                     {"Vendida", TReportColumnKind::UnitQuantity, 10},
                     {"Precio", TReportColumnKind::UnitAmount, 12},
                     {"Impuestos", TReportColumnKind::UnitAmount, 12},
                     {"Total", TReportColumnKind::UnitAmount, 12}};
    for (const TOffer& o : found) {
      table.AddRow({}, {{o.Product, {}},
                        {products[o.Product]->Descripcion, {}},
                        {o.Name, {}},
                        {o.Kind, {}},
                        {o.From, {}},
                        {o.To, {}},
                        {o.Hours, {}},
                        {{}, Currency::FromInteger(o.Days)},
                        {{}, o.Limited},
                        {{}, o.Sold},
                        {{}, o.Price},
                        {{}, o.Taxes},
                        {{}, o.Total}});
    }
    return true;
  }

  // Code 8: Dll_TitleField5 0 without any line in the period, 1 with
  // stock 0, 2 with stock below 0; "Solo productos sin existencia"
  // (Dll_SinExistencia) keeps stock 0 only. The date of each product's
  // last line, "—" when none.
  static bool SinMovimiento(const TReportBlock& b, const std::vector<TProductRow>& rows, TReportTable& table,
                            TReportProgress& progress) {
    const int choice = std::atoi(b.Text(Dll_TitleField5).c_str());
    const bool only_empty = b.Flag(Dll_SinExistencia);
    std::map<std::string, TDateTime> last;
    // Any visible line counts, whatever its kind or status. A new entry starts at 0, so the first
    // date replaces it and the latest one remains.
    const auto seen = [&](nuxtor::TNUXTORTable& lines) {
      const std::string code = lines.FieldByName("FDI_CODIGO")->AsString();
      const TDateTime date = lines.FieldByName("FDI_FECHAOPERACION")->AsDateTime();
      TDateTime& at = last[code];
      at = std::max(at, date);
    };
    // Read under all three choices, because the date of the last line is a column. The closed
    // periods are added under choice 0, where a line in any of them disqualifies the product.
    if (!WalkPeriodLines(b, {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}, progress, seen)) return false;
    // The closed periods the user chose count as the current one.
    if (choice == 0 &&
        !WalkClosedPeriodLines(b, b.Text(Dll_Field0), {"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}, progress, seen))
      return false;
    table.Columns = {{KeyTitle(b), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30},
                     {SinExistenciaTitle(), TReportColumnKind::Quantity, 12},
                     {"Valor", TReportColumnKind::Amount, 14},
                     {"Último movimiento", TReportColumnKind::Text, 12}};
    const int kind = b.Byte(Dll_ActualCostoActivo);
    for (const TProductRow& p : rows) {
      const auto found = last.find(p.Codigo);
      const bool moved = found != last.end();
      // Rows left under choice 0 have no line at all, so their last column shows the dash.
      if (choice == 0 && moved) continue;
      // HasStock is tested first: a service keeps no stock and should not pass as a product with
      // 0.
      if (choice == 1 && !(p.HasStock && p.Existencia == Currency())) continue;
      if (choice == 2 && !(p.HasStock && p.Existencia < Currency())) continue;
      if (only_empty && !(p.HasStock && p.Existencia == Currency())) continue;
      table.AddRow({}, {{Key(b, p), {}},
                        {p.Descripcion, {}},
                        Stock(p),
                        {{}, p.HasStock ? (p.Existencia * ProductCost(p, kind)).RoundTo(4) : Currency()},
                        {moved ? DateToStr(found->second) : kNoStock, {}}});
    }
    return true;
  }

  // The dash is text without a value, so a product that keeps no stock does not read as one with 0
  // units.
  static TReportCell Stock(const TProductRow& p) {
    if (!p.HasStock) return {kNoStock, {}};
    return {{}, p.Existencia};
  }
  static std::string SinExistenciaTitle() {
    // The company can rename its stock label. Colons and spaces at the end are cut, so
    // "Existencia: " becomes "Existencia", and a label with nothing left gives way to that same
    // word.
    std::string name = Settings().NameExistencia;
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
    return name.empty() ? "Existencia" : name;
  }

  int32_t code_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeInventoryReport(int32_t code) { return std::make_unique<TInventoryReport>(code); }

void RegisterInventoryReports() {
  // These are the codes that Select has a case for. One registered without a case would run the
  // product selection and return a table without columns.
  for (const int32_t code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 21})
    RegisterReportContent("QZDLL02.DLL", code, [code] { return MakeInventoryReport(code); });
}
