/*
 * Turns a report block's filters and order into the list of products to print, and into the
 * heading lines that describe that choice. SelectProducts first gathers stock and locations per
 * product code, then cost records, and last walks the product table, joining those maps to each
 * row and dropping what the filters exclude. Only the rows left are sorted. ProductSheetLines
 * reads the same block fields as text, so a change to how a filter is read in one has to be
 * matched in the other. The remaining functions open tables or pick captions, costs and tax
 * choices.
 */
#include "reports/runner/product_source.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/product_filter.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

std::string ProductUpper(const std::string& text) { return AnsiUpperCase(text); }

}  // namespace

// Puts the history prefix in front of `name`, so callers add only the inventory prefix: with
// history prefix "H", "SinvDep01" opens "HSinvDep01".
bool OpenPeriodTable(nuxtor::TNUXTORTable& table, const TReportBlock& b, const std::string& name) {
  return OpenFolderTable(table, ReportStoredFolder(b.Text(Dll_DATABASEPATH), b.Text(Dll_HISTORIADATAPATH)),
                         b.Text(Dll_PREFIXHISTORICO) + name);
}

// Sums the visible kind 4 rows per trimmed product code, for the chosen warehouse or for all of
// them when the filter is blank. A product without such a row is absent from the map rather than
// present with zero, and a table that does not open gives an empty map.
std::map<std::string, Currency> WarehouseUnits(const TReportBlock& b) {
  std::map<std::string, Currency> units;
  const std::string warehouse_text = b.Text(Dll_FilterDepositoCode);
  const bool by_warehouse = warehouse_text.find_first_not_of(' ') != std::string::npos;
  const int32_t warehouse = by_warehouse ? static_cast<int32_t>(std::atol(warehouse_text.c_str())) : 0;
  nuxtor::TNUXTORTable rows;
  if (!OpenPeriodTable(rows, b, "SinvDep" + b.Text(Dll_PREFIXINVENTARIO))) return units;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (rows.FieldByName("FT_TIPO")->AsInteger() != 4 || !RowVisible(rows, "FT_VISIBLE")) continue;
    if (by_warehouse && rows.FieldByName("FT_CODIGODEPOSITO")->AsInteger() != warehouse) continue;
    units[TrimmedText(rows.FieldByName("FT_CODIGOPRODUCTO")->AsString())] += RowAmount(rows, "FT_EXISTENCIA");
  }
  return units;
}

// Tests for the file first, so a missing table is an ordinary false and `table` is left untouched;
// callers treat that as nothing to list.
bool OpenFolderTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  const std::string file = WithPathDelimiter(folder) + name + Settings().EXTDATOS;
  if (!FileExists(file)) return false;
  const TTableLocation location = LocateTableFile(file);
  table.SetSessionName("");
  table.SetDatabaseName(location.Directory + "/");
  table.SetTableName(location.TableName);
  // Set before Open, so that the report's table is opened for reading only.
  table.SetReadOnly(true);
  table.Open();
  return true;
}

namespace {

// The block's codes were converted by the launcher: they compare as given.
// Without a warehouse chosen, a product's location is that of its first
// stock row in any warehouse.
class TBlockFilterData : public TTableProductFilterData {
 public:
  TBlockFilterData(nuxtor::TNUXTORTable* suppliers, nuxtor::TNUXTORTable* stock,
                   const std::unordered_map<std::string, std::string>* any_place)
      : TTableProductFilterData(suppliers, stock), any_place_(any_place) {}
  std::string Convert(const std::string&, const std::string& typed) override { return typed; }
  std::optional<std::string> Location(const std::string& code, int32_t warehouse) override {
    // A null map means a warehouse was chosen, and the base class then looks the place up for that
    // warehouse.
    if (any_place_ == nullptr) return TTableProductFilterData::Location(code, warehouse);
    const auto found = any_place_->find(code);
    // No stock row for the product means no location at all, which is kept distinct from a row
    // whose place is empty.
    if (found == any_place_->end()) return std::nullopt;
    return found->second;
  }

 private:
  const std::unordered_map<std::string, std::string>* any_place_;
};

TProductFilterValues BlockFilterValues(const TReportBlock& b) {
  TProductFilterValues v;
  v.Categoria.Text = b.Text(Dll_FilterCategoria);
  v.Proveedor.Text = b.Text(Dll_FilterProveedor);
  v.SubCategoria.Text = b.Text(Dll_TitleField2);
  v.Modelo.Text = b.Text(Dll_TitleField4);
  v.Marca.Text = b.Text(Dll_FilterCodeMarca);
  v.Unidad.Text = b.Text(Dll_FilterCodeUnidad);
  v.Vendedor.Text = b.Text(Dll_FilterVendedor);
  v.Puesto.Text = b.Text(Dll_Puesto);
  v.MonedaCode = b.Integer(Dll_FilterCodeMoneda);
  // Code 0 stands for no currency chosen, so both switches stay off and the currency does not
  // filter.
  v.MonedaShown = v.EnabledMoneda = v.MonedaCode != 0;
  v.ActiveIndexFilter = 4;  // the range is the walk's
  return v;
}

// A product's row of SFixed: its costs and prices, and its stock, minimum,
// maximum, ordered, requested, set-aside and detailed units.
struct TFixedRow {
  TCostsAndPrices Costs;
  // The order is fixed by the field list in SelectProducts (stock, minimum, maximum, ordered,
  // requested, set aside, detailed) and read back there by index 0 to 6; change both places
  // together.
  std::array<Currency, 7> Units{};
};

}  // namespace

// Strips trailing blanks and colons because callers add their own ": ", so "Marca : " becomes
// "Marca". A caption made only of those characters ends up empty and gives the fallback.
std::string BlockCaption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = b.Text(field);
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
  return text.empty() ? fallback : text;
}

// Kinds 1 and 2 pick the current and the previous cost; every other value falls through to the
// average.
Currency ProductCost(const TProductRow& row, int cost_kind) {
  if (cost_kind == 1) return row.Costos.CostoActualBs;
  if (cost_kind == 2) return row.Costos.CostoAnteriorBs;
  return row.Costos.CostoPromedioBs;
}

// Returns 0 for exempt products only, 1 for taxed only and 2 for both. Which block field and digit
// hold the choice depends on the report code.
int ProductTaxChoice(const TReportBlock& b, int32_t code) {
  // Positions count from 1: in "01", position 2 gives 1. Text that is too short, or a character
  // outside 0 to 2, gives 2, so an unset option filters nothing.
  const auto digit = [](const std::string& text, std::size_t position) {
    return text.size() >= position && text[position - 1] >= '0' && text[position - 1] <= '2' ? text[position - 1] - '0' : 2;
  };
  switch (code) {
    case 4: return digit(b.Text(Dll_ConfigOferta), 8);
    case 5:
    case 20:
    case 21: return digit(b.Text(Dll_PreciosIncluidos), 2);
    case 6: return digit(b.Text(Dll_PreciosIncluidos), 3);
    case 7: return digit(b.Text(Dll_PreciosIncluidos), 6);
    default: return digit(b.Text(Dll_ConfigOferta), 6);
  }
}

// Gathers, filters and then sorts. When progress.Step returns false the function leaves at once
// with Stopped set, and Rows is then empty or partial and still unsorted, so callers must test
// Stopped before using it. With `stock_rule` false, products without stock are kept whatever the
// block says.
TProductSourceResult SelectProducts(const TReportBlock& b, TReportProgress& progress, int tax_choice,
                                    bool stock_rule) {
  TProductSourceResult result;
  const std::string prefix = b.Text(Dll_PREFIXINVENTARIO);
  const int order = b.Byte(Dll_IndexName);
  const std::string desde = ProductUpper(b.Text(Dll_FiltroDesde));
  const std::string hasta = ProductUpper(b.Text(Dll_FiltroHasta));
  const std::string status = b.Text(Dll_FiltroActivo);
  const bool only_active = !status.empty() && status[0] == '1';
  // Active wins when both digits are on: "11" lists active products only, "01" inactive only, and
  // "00" or an empty text lists both.
  const bool only_inactive = !only_active && status.size() >= 2 && status[1] == '1';
  const bool with_empty = !stock_rule || b.Flag(Dll_SinExistencia);
  const std::string warehouse_text = b.Text(Dll_FilterDepositoCode);
  // A blank text means every warehouse. The flag is separate from the number because a warehouse
  // of 0 could not otherwise be told from no choice.
  const bool by_warehouse = warehouse_text.find_first_not_of(' ') != std::string::npos;
  const int32_t warehouse = by_warehouse ? static_cast<int32_t>(std::atol(warehouse_text.c_str())) : 0;

  nuxtor::TNUXTORTable suppliers, stock_rows, fixed, products;
  const bool has_suppliers = TryOpenReportMaster(suppliers, b, "Sprovinvent");
  const bool has_stock = OpenPeriodTable(stock_rows, b, "SinvDep" + prefix);
  // The stock rows: per product its stock (that warehouse's, else the sum
  // of every warehouse's: the rows the postings keep) and first location.
  // Each walk looks its fields up once, not on every row.
  std::unordered_map<std::string, std::pair<Currency, Currency>> warehouse_stock;  // stock, detailed
  std::unordered_map<std::string, std::string> places;
  // `data` takes the addresses of the tables and of `places`, which is still empty here; the stock
  // walk below fills it before the filter first asks. All of them must stay alive as long as
  // `data` does.
  TBlockFilterData data(has_suppliers ? &suppliers : nullptr, has_stock ? &stock_rows : nullptr,
                        by_warehouse ? nullptr : &places);
  const TProductFilterValues filter = BlockFilterValues(b);
  if (has_stock) {
    nuxtor::TField* const kind = stock_rows.FieldByName("FT_TIPO");
    nuxtor::TField* const visible = stock_rows.FindField("FT_VISIBLE");
    nuxtor::TField* const product = stock_rows.FieldByName("FT_CODIGOPRODUCTO");
    nuxtor::TField* const where_field = stock_rows.FieldByName("FT_CODIGODEPOSITO");
    nuxtor::TField* const units = stock_rows.FieldByName("FT_EXISTENCIA");
    nuxtor::TField* const detailed = stock_rows.FindField("FT_EXISTENCIADETALLADA");
    nuxtor::TField* const place = stock_rows.FieldByName("FT_PUESTO");
    int64_t done = 0;
    for (stock_rows.First(); !stock_rows.Eof(); stock_rows.Next()) {
      // No total is passed for this walk, only the -1; the product walk further down passes its
      // real record count.
      if (!progress.Step(++done, -1)) {
        result.Stopped = true;
        return result;
      }
      if (kind->AsInteger() != 4 || !RowVisible(visible)) continue;
      const std::string code = product->AsString();
      const int32_t where = where_field->AsInteger();
      if (!by_warehouse || where == warehouse) {
        std::pair<Currency, Currency>& sums = warehouse_stock[code];
        sums.first += units->AsCurrency();
        sums.second += RowAmount(detailed);
        // The first row met settles the location and later rows leave it alone. With a warehouse
        // chosen only its rows reach this point, so the place is that warehouse's.
        if (!places.count(code)) places.emplace(code, place->AsString());
      }
    }
  }
  // Each product's cost record decoded once, and only what the reports read;
  // where the range is on the code, a record outside it is not read at all.
  const bool range_on_code = order != 1 && order != 3 && order != 4;
  // Both limits are included and an empty one is open. The comparison is on the whole text: with
  // an upper limit of "D", "D" is inside but "D1" is outside.
  const auto outside = [&](const std::string& key) {
    return (!desde.empty() && key < desde) || (!hasta.empty() && key > hasta);
  };
  std::unordered_map<std::string, TFixedRow> costs;
  if (TryOpenReportMaster(fixed, b, "SFixed" + prefix)) {
    nuxtor::TField* const kind = fixed.FieldByName("FX_TIPO");
    nuxtor::TField* const image = fixed.FieldByName("FX_COSTOS");
    nuxtor::TField* const code = fixed.FieldByName("FX_CODIGO");
    const std::array<nuxtor::TField*, 7> units = {
        fixed.FindField("FX_EXISTENCIA"),       fixed.FindField("FX_EXISTENCIAMINIMA"),
        fixed.FindField("FX_EXISTENCIAMAXIMA"), fixed.FindField("FX_EXISTENCIAORDENCOMPRA"),
        fixed.FindField("FX_EXISTENCIAPEDIDO"), fixed.FindField("FX_EXISTENCIAAPARTADA"),
        fixed.FindField("FX_EXISTENCIADETALLADA")};
    // The count is held at 0 or more before the cast, because a negative one would turn into a
    // huge unsigned size.
    costs.reserve(static_cast<std::size_t>(std::max<int64_t>(fixed.RecordCount(), 0)));
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      // Only the "B" records are kept; if two share a product code, the later one replaces the
      // earlier.
      if (kind->AsString() != "B") continue;
      std::string product = code->AsString();
      if (range_on_code && (!desde.empty() || !hasta.empty()) && outside(ProductUpper(product))) continue;
      TFixedRow row;
      row.Costs = CostsAndPricesFromImage(image->AsBytes());  // empty when null: one read of the BLOB
      for (std::size_t i = 0; i < units.size(); ++i) row.Units[i] = RowAmount(units[i]);
      costs[std::move(product)] = row;
    }
  }

  OpenReportMaster(products, b, "Sinventario" + prefix);
  const int64_t total = products.RecordCount();
  result.Rows.reserve(static_cast<std::size_t>(std::max<int64_t>(total, 0)));
  // FindField is used for columns a table may lack, and gives null for them; FieldByName is for
  // those the walk relies on. Hence the pointer tests on `handling`, `serials` and `detailed`
  // below.
  nuxtor::TField* const visible = products.FindField("FI_VISIBLE");
  nuxtor::TField* const classification = products.FieldByName("FI_CLASIFICACION");
  nuxtor::TField* const active = products.FieldByName("FI_STATUS");
  nuxtor::TField* const handling = products.FindField("FI_MANEJOINVENTARIO");
  nuxtor::TField* const serials = products.FindField("FI_SERIALES");
  nuxtor::TField* const detailed = products.FindField("FI_DESCRIPCIONDETALLADA");
  nuxtor::TField* const weight = products.FindField("FI_PESOPRODUCTO");
  const TKelvoSettings& s = Settings();
  int64_t done = 0;
  for (products.First(); !products.Eof(); products.Next()) {
    if (!progress.Step(++done, total)) {
      result.Stopped = true;
      return result;
    }
    if (!RowVisible(visible)) continue;
    const TProductFacts facts = ProductFacts(products);
    TProductRow row;
    row.Codigo = facts.Codigo;
    row.Descripcion = facts.Descripcion;
    row.Referencia = facts.Referencia;
    row.Categoria = facts.Categoria;
    row.SubCategoria = facts.SubCategoria;
    row.Unidad = facts.Unidad;
    row.Clasificacion = classification->AsInteger();
    row.Status = active->AsBoolean();
    if (handling) row.Manejo = handling->AsInteger();
    if (serials && !serials->IsNull()) row.Seriales = serials->AsBoolean();
    if (detailed) row.DescripcionDetallada = detailed->AsString();
    row.Peso = RowAmount(weight);
    // A product without a stock row keeps an empty place. Under order 4 its key is then empty,
    // which sorts below any lower limit, so setting one leaves the product out.
    if (const auto place = places.find(row.Codigo); place != places.end()) row.Puesto = place->second;
    // The range on the order's key.
    const std::string key = ProductUpper(order == 1 ? row.Descripcion : order == 3 ? row.Referencia : order == 4 ? row.Puesto : row.Codigo);
    if (outside(key)) continue;
    if ((only_active && !row.Status) || (only_inactive && row.Status)) continue;
    // The 0 to 3 test comes first so that DigitOn is only asked for digits 1 to 4; classification
    // 2 looks at the third digit.
    if (row.Clasificacion < 0 || row.Clasificacion > 3 || !b.DigitOn(Dll_FiltroClasifica, row.Clasificacion + 1)) continue;
    if (!TProductFilter::PassesAttributes(filter, facts, data, warehouse)) continue;
    const auto found = costs.find(row.Codigo);
    // A product without a cost record is still listed, with the row's default costs and units.
    if (found != costs.end()) {
      row.Costos = found->second.Costs;
      const std::array<Currency, 7>& units = found->second.Units;
      row.Existencia = units[0];
      row.Minima = units[1];
      row.Maxima = units[2];
      row.OrdenCompra = units[3];
      row.Pedido = units[4];
      row.Apartada = units[5];
      row.ExistenciaDetallada = units[6];
    }
    // When the stock table is there it overrides the units taken from SFixed, even with zero for a
    // product that has no matching row. This is what makes a chosen warehouse count: a product
    // with 10 units overall and none in that warehouse shows 0. Without the table the SFixed
    // figures stand.
    if (has_stock) {
      const auto in_stock = warehouse_stock.find(row.Codigo);
      std::tie(row.Existencia, row.ExistenciaDetallada) =
          in_stock != warehouse_stock.end() ? in_stock->second : std::pair<Currency, Currency>{};
    }
    // Not opposites: with both taxes in use, a product exempt from only one is exempt and taxed at
    // once, and is listed under either choice.
    const bool exempt = (s.Impuesto1 && row.Costos.Excento1) || (s.Impuesto2 && row.Costos.Excento2);
    const bool taxed = (s.Impuesto1 && !row.Costos.Excento1) || (s.Impuesto2 && !row.Costos.Excento2);
    if (tax_choice == 0 && !exempt) continue;
    if (tax_choice == 1 && !taxed) continue;
    // Services and composites hold no stock of their own.
    row.HasStock = row.Clasificacion == 0 || row.Clasificacion == 3;
    if (!row.HasStock) row.Existencia = row.ExistenciaDetallada = Currency();
    // Only a stock of exactly zero is dropped; negative stock stays, and so do services and
    // composites, whose zero was set just above.
    if (!with_empty && row.HasStock && row.Existencia == Currency()) continue;
    result.Rows.push_back(std::move(row));
  }
  // The \x01 sorts below any printable character, so a shorter category comes first whole: "A"
  // with code "Z" precedes "AB" with code "A", where plain joining would compare "AZ" with "ABA"
  // and reverse them.
  const auto upper_key = [order](const TProductRow& r) {
    switch (order) {
      case 1: return ProductUpper(r.Descripcion);
      case 2: return ProductUpper(r.Categoria) + '\x01' + ProductUpper(r.Codigo);
      case 3: return ProductUpper(r.Referencia);
      case 4: return ProductUpper(r.Puesto) + '\x01' + ProductUpper(r.Codigo);
      default: return ProductUpper(r.Codigo);
    }
  };
  // Each key made once, and the rows sorted through their places; rows the
  // walk read in the order wanted (the code index, for the code order) stay
  // where they are.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(result.Rows.size());
  for (std::size_t i = 0; i < result.Rows.size(); ++i) keys.emplace_back(upper_key(result.Rows[i]), i);
  // Compares the keys alone, so that the stable sort leaves products with equal keys, such as the
  // same description, in table order.
  const auto before = [](const auto& x, const auto& y) { return x.first < y.first; };
  if (std::is_sorted(keys.begin(), keys.end(), before)) return result;
  std::stable_sort(keys.begin(), keys.end(), before);
  std::vector<TProductRow> sorted;
  sorted.reserve(result.Rows.size());
  // Every index occurs once in `keys`, so each row is moved from exactly once.
  for (const auto& key : keys) sorted.push_back(std::move(result.Rows[key.second]));
  result.Rows = std::move(sorted);
  return result;
}

// Describes the filters in force, one line each, leaving out those that restrict nothing.
// `tax_choice` should be the value given to SelectProducts, so that the heading agrees with the
// rows.
std::vector<std::string> ProductSheetLines(const TReportBlock& b, int tax_choice) {
  std::vector<std::string> lines;
  const int order = b.Byte(Dll_IndexName);
  static const char* const kOrders[] = {"Código", "Descripción", "Departamento", "Referencia", "Puesto"};
  const std::size_t order_field = order == 1 ? Dll_TitleDescripcion : order == 3 ? Dll_TitleCode : Dll_TitleCode;
  // An order above 4 would run past the five names, so it falls back to the first, just as the
  // sort falls back to the code.
  lines.push_back("Orden: " + (order == 2 || order == 4 ? std::string(kOrders[order])
                                                         : BlockCaption(b, order_field, kOrders[order < 5 ? order : 0])));
  if (!b.Text(Dll_FiltroDesde).empty()) lines.push_back("Desde: " + b.Text(Dll_FiltroDesde));
  if (!b.Text(Dll_FiltroHasta).empty()) lines.push_back("Hasta: " + b.Text(Dll_FiltroHasta));
  const std::string status = b.Text(Dll_FiltroActivo);
  // With both digits on the line says "Si", matching the precedence of active in SelectProducts.
  if (status.size() >= 2 && (status[0] == '1' || status[1] == '1'))
    lines.push_back(BlockCaption(b, Dll_TitleActivo, "Activos") + ": " + (status[0] == '1' ? "Si" : "No"));
  static const char* const kKinds[] = {"Productos", "Servicios", "Compuestos", "Ensamblados"};
  std::string kinds;
  int ticked = 0;
  for (int i = 0; i < 4; ++i) {
    if (!b.DigitOn(Dll_FiltroClasifica, i + 1)) continue;
    kinds += (kinds.empty() ? "" : ", ") + std::string(kKinds[i]);
    ++ticked;
  }
  // With all four kinds ticked nothing is restricted and no line is printed; with 0 and 2 ticked
  // the list reads "Productos, Compuestos".
  if (ticked < 4) lines.push_back(BlockCaption(b, Dll_TitleClasifica, "Tipos") + ": " + kinds);
  // Takes the caption's field, a fallback for it and the value's field; a value that is empty or
  // only blanks adds no line.
  const auto add = [&](std::size_t caption, const char* fallback, std::size_t value) {
    const std::string text = b.Text(value);
    if (text.find_first_not_of(' ') != std::string::npos) lines.push_back(BlockCaption(b, caption, fallback) + ": " + text);
  };
  add(Dll_TitleCategoria, "Departamento", Dll_FilterCategoria);
  add(Dll_TitleProveedor, "Proveedor", Dll_FilterProveedor);
  add(Dll_TitleMarca, "Marca", Dll_FilterMarca);
  add(Dll_TitleUnidad, "Unidad", Dll_FilterUnidad);
  // Tests the code rather than the name, because the code is what switches the currency filter on.
  if (b.Integer(Dll_FilterCodeMoneda) != 0) add(Dll_TitleMoneda, "Moneda", Dll_FilterMoneda);
  add(Dll_TitleVendedor, "Vendedor", Dll_FilterVendedor);
  // Here the odd-numbered title field holds the caption and the even one next to it the value, the
  // same value BlockFilterValues filters on.
  add(Dll_TitleField1, "Sub-departamento", Dll_TitleField2);
  add(Dll_TitleField3, "Modelo", Dll_TitleField4);
  add(Dll_TitleDeposito, "Depósito", Dll_FilterDepositoName);
  if (!b.Text(Dll_Puesto).empty()) lines.push_back("Puesto: " + b.Text(Dll_Puesto));
  // Choice 2 adds no line, since it excludes nothing.
  if (tax_choice == 0) lines.push_back("Impuestos: Exentos");
  if (tax_choice == 1) lines.push_back("Impuestos: Gravables");
  return lines;
}
