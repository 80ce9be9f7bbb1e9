/*
 * Reads a department row into plain settings and decides, from such settings or from values passed
 * in, what the product screen may do. ReadDepartment alone touches a table; the other rules work
 * on its result or on plain arguments and keep nothing between calls. A department choice is
 * judged by OnDepartmentChange when it is made and by DepartmentKeepsLoaded at the save, and the
 * two tests differ.
 */
#include "masters/product_rules.h"

#include <array>
#include <string_view>

#include <QString>

#include "core/matrix_cells.h"
#include "core/menu_tables.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/field_hint.h"

namespace {

std::string Upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

}  // namespace

TDepartmentSettings ReadDepartment(nuxtor::TNUXTORTable& table) {
  TDepartmentSettings d;
  // The fields' positions, kept between products: every product load reads
  // its department.
  static constexpr int kFields = 21;
  thread_local std::array<int, kFields> hints = [] {
    std::array<int, kFields> none;
    none.fill(-1);
    return none;
  }();
  int slot = 0;
  // Each lookup takes the next slot, so the order of the reads below ties each hint to its field:
  // a read added in the middle shifts the later ones and needs kFields raised.
  auto field = [&table, &slot](std::string_view name) {
    return FieldAt(table, name, hints[static_cast<size_t>(slot++)]);
  };
  auto text = [&field](std::string_view name) {
    nuxtor::TField* found = field(name);
    return found != nullptr ? found->AsString() : std::string();
  };
  auto flag = [&field](std::string_view name) {
    nuxtor::TField* found = field(name);
    return found != nullptr && found->AsBoolean();
  };
  auto integer = [&field](std::string_view name) {
    nuxtor::TField* found = field(name);
    return found != nullptr ? found->AsInteger() : 0;
  };
  d.Prefix = text("FD_PREFIJO");
  d.Codigo = text("FD_CODIGO");
  d.Depositos = flag("FD_DEPOSITOS");
  d.Ofertas = flag("FD_OFERTAS");
  d.Vencimiento = flag("FD_VENCIMIENTO");
  d.Seriales = flag("FD_SERIALES");
  d.TipoCosto = integer("FD_MANEJOINVENTARIO");
  d.TipoProducto = integer("FD_CLASIFICACION");
  d.EjeX = integer("FD_TALLAS_EJEX");
  d.EjeY = integer("FD_TALLAS_EJEY");
  d.DescrX = text("FD_TALLAS_DESCRX");
  d.DescrY = text("FD_TALLAS_DESCRY");
  d.IndexPorcent = integer("FD_INDEXPORCENT");
  static constexpr std::string_view kMargins[6] = {"FD_PORCENTAJEUTILIDAD1", "FD_PORCENTAJEUTILIDAD2",
                                                   "FD_PORCENTAJEUTILIDAD3", "FD_PORCENTAJEUTILIDAD4",
                                                   "FD_PORCENTAJEUTILIDAD5", "FD_PORCENTAJEUTILIDAD6"};
  for (int k = 0; k < 6; ++k) {
    nuxtor::TField* margin = field(kMargins[k]);
    if (margin != nullptr) d.Margins[k] = margin->AsCurrency();
  }
  // An axis is read only when it counts values (each keeps its own slot).
  slot = kFields - 2;
  if (d.EjeX > 0) d.ValuesX = DecodeAxis(text("FD_DETALLE_EJEX"));
  slot = kFields - 1;
  if (d.EjeY > 0) d.ValuesY = DecodeAxis(text("FD_DETALLE_EJEY"));
  return d;
}

bool DepartmentChangeCompatible(const TDepartmentSettings& current, const TDepartmentSettings& chosen) {
  return chosen.TipoCosto == current.TipoCosto && current.TipoCosto != 2 && chosen.Depositos == current.Depositos &&
         (!current.Seriales || chosen.Seriales);
}

TDepartmentChange OnDepartmentChange(int operation, const TDepartmentSettings& current,
                                     const TDepartmentSettings& chosen) {
  // The code is compared first, so choosing the same matrix department again applies, though the
  // compatibility test refuses cost kind 2 even against itself.
  if (chosen.Codigo == current.Codigo || DepartmentChangeCompatible(current, chosen)) return TDepartmentChange::Apply;
  if (operation == 1) return TDepartmentChange::ClearAndApply;
  if (operation == 2) return TDepartmentChange::SnapBack;
  return TDepartmentChange::Apply;
}

// Stricter than DepartmentChangeCompatible: serials must be equal both ways, so a move from no
// serials to serials passes there and fails here, and the classification counts too.
bool DepartmentKeepsLoaded(const TDepartmentSettings& loaded, const TDepartmentSettings& chosen) {
  return loaded.TipoCosto == chosen.TipoCosto && loaded.TipoProducto == chosen.TipoProducto &&
         loaded.Depositos == chosen.Depositos && loaded.Seriales == chosen.Seriales;
}

std::string DepartmentRefusalText() {
  const std::string d = MenuCaption("Menu_Categorias");  // with its trailing blank
  return "La modificación hecha en " + d + " no es permitida, " + "revise la configuración de " + d + ".";
}

std::string NoWarehousesText() { return "No existen " + MenuCaption("Menu_Depositos") + " creados."; }

// `price` indexes Margins with no check, so the caller keeps it within 0 to 5. With IndexPorcent 5
// (binary 101), prices 0 and 2 are percentages and price 1 is an amount.
TDepartmentMargin DepartmentMargin(const TDepartmentSettings& department, int price) {
  TDepartmentMargin margin;
  margin.Value = department.Margins[price];
  margin.Percent = (department.IndexPorcent >> price & 1) != 0;
  margin.Text = margin.Value.ToPlainString() + (margin.Percent ? "%" : "");
  return margin;
}

// hide_costos is written for tag 9 alone, so one variable can be passed through a whole set of
// buttons.
bool UserButtonVisible(int tag, char value, bool codigo_unico, bool& hide_costos) {
  if (tag == 9) {
    hide_costos = value == '0';
    return true;
  }
  if (tag == 18) return value == '1' && codigo_unico;
  return value == '1';
}

int ProductCodeLength(int max_length) { return max_length > 0 ? max_length : 10; }

// With length 10, a prefix of 7 leaves 3 and stays; one of 8 leaves 2 and is dropped. Without the
// cast to int, a prefix longer than the code would wrap to a huge unsigned number and be kept.
std::string ProductCodePrefix(const std::string& prefix, int length) {
  return length - static_cast<int>(prefix.size()) > 2 ? prefix : std::string();
}

TIncludeCostsCheck CheckIncludeCosts(const TIncludeCosts& in) {
  TIncludeCostsCheck check;
  const Currency zero;
  if (in.CostKind == 0 || in.CostKind == 2) {
    // With costs hidden, SinImpuesto1 alone decides. Otherwise any one of the three is enough:
    // CostoPromedio 0 with SinImpuesto1 12 is not missing.
    if (in.HideCostos)
      check.Missing = in.SinImpuesto1 == zero;
    else
      check.Missing = in.CostoPromedio == zero && in.SinImpuesto1 == zero && !in.Exempt1;
    check.TwoRates = in.Impuesto1 && in.Impuesto2 && in.Tax1 > zero && in.Tax2 > zero;
  } else if (in.CostKind == 1) {
    check.Missing = in.LotCount == 0;
    check.TwoRates = in.Impuesto1 && in.Impuesto2 && in.Tax1 > zero && in.Tax2 > zero;
  }
  return check;
}

// One closing colon is dropped from the stock name. "Existencia:", "Depositos " and "Tornillo"
// give "EXISTENCIA POR DEPOSITOS  TORNILLO", with two blanks because the menu's own is kept.
std::string StockCaption(const std::string& stock_name, const std::string& warehouses, bool per_warehouse,
                         const std::string& description) {
  std::string s = stock_name;
  if (!s.empty() && s.back() == ':') s.pop_back();
  s = Upper(s);
  const std::string p = Upper(description);
  if (per_warehouse) return s + " POR " + Upper(warehouses) + " " + p;
  return s + " " + p;
}
