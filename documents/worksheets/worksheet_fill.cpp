/*
 * Fills the working sheet from the product table and later re-reads its stock for another
 * warehouse. MakeFileAjuste walks the products in the chosen order; OkParameters accepts or skips
 * each one, and an accepted product becomes a single row, one row per lot or one row per matrix
 * cell. These paths meet in BuildNodoLocal, which takes the stock from GetExistencias and appends
 * the row. The methods share the current record of the product table, so it must stay on the
 * product while its rows are built.
 */
#include "documents/worksheets/worksheet_fill.h"

#include <algorithm>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/matrix_cells.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/worksheet_filter.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Text(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsString(); }
int32_t Integer(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsInteger(); }
bool Flag(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsBoolean(); }
Currency Amount(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsCurrency(); }

// The first `count` values of a stored axis (an axis counting none gives
// none, whatever its list holds).
std::vector<std::string> Axis(TNUXTORTable& categories, const char* count_field, const char* list_field) {
  const int32_t count = Integer(categories, count_field);
  if (count <= 0) return {};
  std::vector<std::string> values = DecodeAxis(Text(categories, list_field));
  // With a count of 3 and five stored values, the first three are kept.
  if (static_cast<int32_t>(values.size()) > count) values.resize(count);
  return values;
}

}  // namespace

TWorksheetFill::TWorksheetFill(TKelvoDataModules& modules, TNUXTORTable& sheet) : modules_(modules), sheet_(sheet) {}

// Decides whether the current product enters the sheet. A product with FI_DEPOSITOS set needs
// SelectorVisible, and only classifications 0 and 3 pass; the filter is asked last, and without
// one the product is accepted.
bool TWorksheetFill::OkParameters() {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (Flag(products, "FI_DEPOSITOS") && !SelectorVisible) return false;
  const int32_t kind = Integer(products, "FI_CLASIFICACION");
  if (kind != 0 && kind != 3) return false;
  if (Filter != nullptr) return Filter->VerifyParameters(products, NoReadMore, DepSource);
  return true;
}

// Looks up the stock of one product and lot, first in the row of warehouse DepSource and then in
// the product-wide row, whose warehouse number is -1. When neither exists the result keeps its
// default values. The detail units are filled in only when asked for.
TWorksheetStock TWorksheetFill::GetExistencias(const std::string& code, const std::string& lot, int32_t lot_number,
                                               bool detail) {
  TWorksheetStock stock;
  TNUXTORTable& rows = modules_.InventarioFiles.FT_INVDEPO;
  TTableStateGuard guard(rows);
  // FindKey matches its values against the current index, and the five-part key used here belongs
  // to the primary one. The guard puts the caller's index and position back.
  if (!rows.IndexName().empty()) rows.SetIndexName("");
  rows.Refresh();
  bool in_warehouse = rows.FindKey({Variant(int32_t{4}), Variant(code), Variant(DepSource), Variant(lot),
                                    Variant(lot_number)});
  bool found = in_warehouse;
  if (!found) {
    found = rows.FindKey({Variant(int32_t{4}), Variant(code), Variant(int32_t{-1}), Variant(lot), Variant(lot_number)});
  }
  if (!found) return stock;
  stock.Existencia = Amount(rows, "FT_EXISTENCIA");
  stock.Puesto = Text(rows, "FT_PUESTO");
  if (!detail) return stock;
  if (!in_warehouse) {
    // The product-wide row keeps its own detail units: the warehouse's rows
    // say nothing about it.
    stock.Detallada = Amount(rows, "FT_EXISTENCIADETALLADA");
    return stock;
  }
  // Every lot's detail units of the warehouse count on the one row that is
  // counted in detail; read only, the posting moves them.
  rows.SetRange({Variant(int32_t{4}), Variant(code), Variant(DepSource)},
                {Variant(int32_t{4}), Variant(code), Variant(DepSource)});
  // The range fixes only the leading key fields, so it spans every lot of the product in this
  // warehouse. Visible rows with 2 and 3 detail units and a hidden one with 4 add up to 5.
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (Flag(rows, "FT_VISIBLE")) stock.Detallada += Amount(rows, "FT_EXISTENCIADETALLADA");
  }
  rows.CancelRange();
  return stock;
}

// Appends one row for the current product, with the counted amounts starting equal to the stock on
// record. The lot and its number serve both as the stock key and as the row's stored identity,
// which ReReadWarehouse uses later to find the same stock again.
void TWorksheetFill::BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot,
                                    const std::string& suffix, int32_t lot_number, bool decimals, bool detail,
                                    bool /*lot_row*/, bool /*presentation*/) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const std::string code = Text(products, "FI_CODIGO");
  const TWorksheetStock stock = GetExistencias(code, lot, lot_number, detail);
  const std::string description = Text(products, "FI_DESCRIPCION");
  // The suffix is the lot or cell text. For the description "Camisa" and the cell "M Rojo", a
  // matrix row reads "M Rojo Camisa" with TallaColorPrimero set and "Camisa M Rojo" without it.
  std::string shown;
  if (!matrix_description) {
    shown = description + " " + suffix;
  } else if (TallaColorPrimero) {
    shown = Trim(suffix + " " + description);
  } else {
    shown = Trim(description) + " " + suffix;
  }
  // A negative value in either quantity is enough to keep the row; it is dropped only when both
  // are zero or more.
  if (SoloExistenciaNegativa && stock.Existencia >= Currency() && stock.Detallada >= Currency()) return;
  const bool depositos = Flag(products, "FI_DEPOSITOS");
  sheet_.Append();
  try {
    auto set_text = [&](const char* field, const std::string& value) { sheet_.FieldByName(field)->SetAsString(value); };
    auto set_amount = [&](const char* field, Currency value) { sheet_.FieldByName(field)->SetAsCurrency(value); };
    set_text("FA_CODIGO", code);
    set_text("FA_REFERENCIA", Text(products, "FI_REFERENCIA"));
    // The stored description is cut to its field, as the table takes it.
    const int size = sheet_.FieldByName("FA_DESCRIPCION")->Size();
    set_text("FA_DESCRIPCION", size > 0 && static_cast<int>(shown.size()) > size ? shown.substr(0, size) : shown);
    sheet_.FieldByName("FA_MANEJOINVENTARIO")->SetAsInteger(Integer(products, "FI_MANEJOINVENTARIO"));
    sheet_.FieldByName("FA_EXISTENCIADECIMAL")->SetAsBoolean(decimals);
    sheet_.FieldByName("FA_MANAGEDETALLADO")->SetAsBoolean(detail);
    set_amount("FA_EXISTENCIADETALLADA", stock.Detallada);
    set_amount("FA_EXISTENCIAFISICADETALLADA", stock.Detallada);
    set_amount("FA_EXISTENCIATEORICA", stock.Existencia);
    set_amount("FA_EXISTENCIAFISICA", stock.Existencia);
    sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(false);
    set_text("FA_LOTE", lot);
    sheet_.FieldByName("FA_LOTERANDOM")->SetAsInteger(lot_number);
    // A product without FI_DEPOSITOS stores warehouse 0, whatever DepSource holds.
    sheet_.FieldByName("FA_DEPOSITOSOURCE")->SetAsInteger(depositos ? DepSource : 0);
    set_text("FA_PUESTO", stock.Puesto);
    sheet_.FieldByName("FA_DEPOSITOS")->SetAsBoolean(depositos);
    // Outside a fill, the count supplied in CantidadExterna replaces the one set above, and the
    // update mark depends on how it compares with the stock.
    if (!filling) {
      set_amount("FA_EXISTENCIAFISICA", CantidadExterna);
      sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(CompareNumber(stock.Existencia, CantidadExterna, 1));
    }
    sheet_.Post();
  } catch (...) {
    // Without this the sheet would stay in its half-made insert after a failure.
    sheet_.Cancel();
    throw;
  }
}

// Adds a row for each visible lot of the current product. With a lot given, the range covers that
// lot and number alone; with an empty lot, it covers the product's lots through the FL_KEYLOAD
// index. A product with no visible lot adds no row.
void TWorksheetFill::BuildNodosLote(const std::string& lot, int32_t lot_number) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  const std::string code = Text(products, "FI_CODIGO");
  const bool decimals = Flag(products, "FI_EXISTDECIMAL");
  bool detail = Amount(products, "FI_CAPACIDAD") > kUno;
  // The rows are collected first: inserting reads the stock table, never
  // the lots, but the lot table stays as it was either way.
  struct Lot {
    std::string Text;
    int32_t Random;
    Currency Costo;
    Currency Precio;
  };
  std::vector<Lot> visible;
  {
    // The guard's block ends before any row is built, so the lot table is already back in its
    // earlier state by then.
    TTableStateGuard guard(lots);
    if (!lot.empty()) {
      if (!lots.IndexName().empty()) lots.SetIndexName("");
      lots.SetRange({Variant(code), Variant(lot), Variant(lot_number)}, {Variant(code), Variant(lot), Variant(lot_number)});
    } else {
      lots.SetIndexName("FL_KEYLOAD");
      lots.SetRange({Variant(int32_t{3}), Variant(code)}, {Variant(int32_t{3}), Variant(code)});
    }
    for (lots.First(); !lots.Eof(); lots.Next()) {
      if (!Flag(lots, "FL_VISIBLE")) continue;
      visible.push_back({Text(lots, "FL_LOTE"), Integer(lots, "FL_RANDOM"), Amount(lots, "FL_COSTO"),
                         Amount(lots, "FL_PRECIOSINIMPUESTO")});
    }
    lots.CancelRange();
  }
  for (const Lot& each : visible) {
    // Keeps the highest cost among the lots seen so far; MakeFileAjuste resets it for each
    // product.
    MayorCostoLote = std::max(MayorCostoLote, each.Costo);
    // The price is padded to ten characters with two decimals, followed by the lot's name.
    const std::string suffix = Format("%10.2N", {each.Precio.ToDouble()}) + " Lote : " + each.Text;
    BuildNodoLocal(false, OkComboPresentacion(), each.Text, suffix, each.Random, decimals, detail, true, false);
    detail = false;  // only the first visible lot is counted in detail units
  }
}

// Returns the cell titles formed from the category's two axes, or none when the category is not
// found; a matrix product then gets no rows from BuildNodoMatrices.
std::vector<std::string> TWorksheetFill::CategoryCells(const std::string& category) {
  TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
  TTableStateGuard guard(categories);
  if (!categories.IndexName().empty()) categories.SetIndexName("");
  if (!categories.FindKey({Variant(category)})) return {};
  return MatrixCellTitles(Axis(categories, "FD_TALLAS_EJEX", "FD_DETALLE_EJEX"),
                          Axis(categories, "FD_TALLAS_EJEY", "FD_DETALLE_EJEY"));
}

void TWorksheetFill::BuildNodoMatrices() {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  const std::vector<std::string> cells = CategoryCells(Text(products, "FI_CATEGORIA"));
  const bool decimals = Flag(products, "FI_EXISTDECIMAL");
  bool detail = Amount(products, "FI_CAPACIDAD") > kUno;
  for (const std::string& cell : cells) {
    // The cell title is passed as lot and as suffix, with lot number 0, because a cell's stock is
    // looked up under its title just as a lot's is.
    BuildNodoLocal(true, OkComboPresentacion(), cell, cell, 0, decimals, detail, false, false);
    // GetExistencias can total the detail units of the whole warehouse, so asking again for the
    // next cell would count them twice.
    detail = false;
  }
}

// Walks the products and builds the sheet, returning the sheet's total row count. Nothing here
// empties the sheet first, so rows already in it are counted too.
int32_t TWorksheetFill::MakeFileAjuste() {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TTableStateGuard guard(products);
  // The product index set here also decides which field the filter's Desde and Hasta are matched
  // against, so it must be chosen before the range is set.
  switch (Ordering) {
    case 0:
      sheet_.SetIndexName("");
      products.SetIndexName("");
      break;
    case 1:
      sheet_.SetIndexName("FA_KEYDESCRIPCION");
      products.SetIndexName("FI_KEYDESCRIPCION");
      break;
    case 2:
      if (!HideReferencia) products.SetIndexName("FI_KEYREFERENCIA");
      break;
    default:
      break;
  }
  NoReadMore = false;
  products.Refresh();
  products.First();
  if (Filter != nullptr) {
    Filter->SetHideReferencia(HideReferencia);
    const std::string desde = Filter->Desde();
    const std::string hasta = Filter->Hasta();
    // Two bounds make a range. Desde alone only positions the table, and the walk then runs from
    // there until the end or until NoReadMore is set.
    if (!desde.empty() && !hasta.empty()) {
      products.SetRange({Variant(desde)}, {Variant(hasta)});
      products.First();
    } else if (!desde.empty()) {
      products.FindNearest({Variant(desde)});
    }
  }
  for (; !products.Eof() && !NoReadMore; products.Next()) {
    if (OkParameters()) {
      MayorCostoLote = Currency();
      const bool decimals = Flag(products, "FI_EXISTDECIMAL");
      const bool detail = Amount(products, "FI_CAPACIDAD") > kUno;
      const int32_t handling = Integer(products, "FI_MANEJOINVENTARIO");
      // Handling 1 means lots and 2 means a size and colour matrix. When their detail is switched
      // off, the product gets a single row with an empty lot and number 0, like a plain product.
      if (handling == 1) {
        if (ManageDetalleLotes) {
          BuildNodosLote("", 0);
        } else {
          BuildNodoLocal(false, OkComboPresentacion(), "", "", 0, decimals, detail, true, false);
        }
      } else if (handling == 2) {
        if (ManageDetalleMatriz) {
          BuildNodoMatrices();
        } else {
          BuildNodoLocal(true, OkComboPresentacion(), "", "", 0, decimals, detail, false, false);
        }
      } else {
        BuildNodoLocal(false, OkComboPresentacion(), "", "", 0, decimals, detail, false, false);
      }
      // Runs after the product's own rows, while the product table still stands on it.
      IncluirPresentacionesDelProducto(Text(products, "FI_CODIGO"), decimals, handling == 1);
    }
    if (Progress) Progress();
    // A cancel takes effect between products: the current one is finished, and the rows already
    // added stay in the sheet.
    if (CancelRequested && CancelRequested()) NoReadMore = true;
  }
  products.CancelRange();
  sheet_.Refresh();
  sheet_.First();
  return sheet_.RecordCount();
}

// Points the existing rows at another warehouse and reads their stock again. Counted amounts typed
// earlier are overwritten with the new stock, and every row is marked as changed.
void TWorksheetFill::ReReadWarehouse(int32_t warehouse) {
  DepSource = warehouse;
  // Walked in the primary order, whose key no edit here changes (the
  // location order's would).
  TTableStateGuard guard(sheet_);
  sheet_.SetIndexName("");
  const int32_t rows = sheet_.RecordCount();
  // Rows are reached by record number, from 1 up. Editing adds and removes none, so the count
  // taken before the loop holds to the end.
  for (int32_t n = 1; n <= rows; ++n) {
    sheet_.SetRecNo(n);
    // The lot and number saved when the row was built form the stock key again. The detail flag
    // comes from the row too, so only rows first counted in detail units receive them.
    const TWorksheetStock stock = GetExistencias(Text(sheet_, "FA_CODIGO"), Text(sheet_, "FA_LOTE"),
                                                 Integer(sheet_, "FA_LOTERANDOM"), Flag(sheet_, "FA_MANAGEDETALLADO"));
    sheet_.Edit();
    sheet_.FieldByName("FA_EXISTENCIADETALLADA")->SetAsCurrency(stock.Detallada);
    sheet_.FieldByName("FA_EXISTENCIAFISICADETALLADA")->SetAsCurrency(stock.Detallada);
    sheet_.FieldByName("FA_EXISTENCIATEORICA")->SetAsCurrency(stock.Existencia);
    sheet_.FieldByName("FA_EXISTENCIAFISICA")->SetAsCurrency(stock.Existencia);
    // Rows of products without FI_DEPOSITOS keep the warehouse number they already have.
    if (Flag(sheet_, "FA_DEPOSITOS")) sheet_.FieldByName("FA_DEPOSITOSOURCE")->SetAsInteger(warehouse);
    sheet_.FieldByName("FA_PUESTO")->SetAsString(stock.Puesto);
    sheet_.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
    sheet_.Post();
    if (Progress) Progress();
  }
  sheet_.First();
}
