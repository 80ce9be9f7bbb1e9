/*
 * Works out which rows and groupings a report filter offers from the side (sales or purchases),
 * the mode and what the context says exists. The mode flags are computed once at construction;
 * RowVisible combines them with the context, and OfferedGroups builds on RowVisible, so a grouping
 * disappears with its row. ActivarOtros changes two switches that both of them read, so their
 * answers are current only until its next call. The chosen group and the subtotals tick are kept
 * consistent by ChooseGroup and SetSubtotals.
 */
#include "reports/sales_filter_model.h"

#include "core/kelvo_library.h"

namespace {

bool Any(int m, std::initializer_list<int> values) {
  for (const int v : values)
    if (m == v) return true;
  return false;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A caption without "&", without a trailing colon and blanks.
std::string Plain(const std::string& caption) {
  // The inner trim brings a trailing colon to the very end of the text, and the outer one removes
  // the blank that stood before it.
  return Trimmed(SinPuntos(Trimmed(SinAmpersand(caption, false))));
}

}  // namespace

// Modes from 100 up always hide the suppliers. Mode 4 depends on the side: in sales it hides
// authorised persons and suppliers too, in purchases it hides neither. Mode 104 matches no list,
// so only HideProveedores is set.
TSalesFilterFlags SalesFilterFlags(bool compras, int m) {
  TSalesFilterFlags f;
  f.HideCategorias = Any(m, {0, 3, 4, 5, 100});
  f.HideGroups = Any(m, {1, 4, 5, 101});
  f.HideZonas = Any(m, {1, 101});
  f.HideAutorizados = Any(m, {1, 101}) || (m == 4 && !compras);
  f.ActivarSeries = Any(m, {0, 3}) && !compras;
  f.HideProveedores = m >= 100 || (m == 4 && !compras);
  return f;
}

// The flags are read from c_, as the parameter has been moved from by then. This relies on c_
// being declared before flags_ in the class, because members are initialised in that order.
TSalesFilterModel::TSalesFilterModel(TSalesFilterContext context)
    : c_(std::move(context)), flags_(SalesFilterFlags(c_.Compras, c_.Mode)) {}

std::string TSalesFilterModel::Caption() const {
  return "Filtro Operaciones de " + Plain(c_.Compras ? c_.Compras_ : c_.Ventas);
}

std::string TSalesFilterModel::MenuLabel(const std::string& caption) const { return Plain(caption) + " : "; }

bool TSalesFilterModel::RowVisible(TSalesFilterRow row) const {
  const bool sales = !c_.Compras;
  switch (row) {
    case TSalesFilterRow::Categoria:
    case TSalesFilterRow::Inventario: return !flags_.HideCategorias;
    case TSalesFilterRow::Cliente: return sales && c_.HasCustomers;
    // Sales show the supplier row only where the category rows show as well; purchases keep it
    // even when those are hidden.
    case TSalesFilterRow::Proveedor: return !flags_.HideProveedores && (!sales || !flags_.HideCategorias);
    case TSalesFilterRow::Autorizado:
      return sales && c_.HasAuthorised && c_.AuthorisedDetail && !flags_.HideAutorizados;
    case TSalesFilterRow::Deposito: return c_.HasWarehouses;
    case TSalesFilterRow::Vendedor: return sales && c_.HasSellers && c_.SellerTitled;
    case TSalesFilterRow::Zonas: return sales && c_.HasZones && c_.ZoneTitled && !flags_.HideZonas;
    // Cards have no flag of their own and follow the one for zones.
    case TSalesFilterRow::Tarjetas: return sales && c_.HasCards && !flags_.HideZonas;
    case TSalesFilterRow::Usuario: return c_.UserRow;
    case TSalesFilterRow::CentroCosto: return c_.CostCentres;
    case TSalesFilterRow::Clasificacion: return clasificacion_;
    case TSalesFilterRow::Serie: return c_.SeriesKeys.size() >= 1 && flags_.ActivarSeries;
  }
  // Reached only by a value outside the enumeration. Without a default case the compiler can warn
  // when a new row isn't handled.
  return false;
}

std::string TSalesFilterModel::RowLabel(TSalesFilterRow row) const {
  switch (row) {
    case TSalesFilterRow::Categoria: return MenuLabel(c_.Departamentos);
    case TSalesFilterRow::Inventario: return MenuLabel(c_.Inventario);
    case TSalesFilterRow::Cliente: return MenuLabel(c_.Clientes);
    case TSalesFilterRow::Proveedor: return MenuLabel(c_.Proveedores);
    case TSalesFilterRow::Autorizado: return MenuLabel(c_.NameAutorizados);
    case TSalesFilterRow::Deposito: return MenuLabel(c_.Depositos);
    case TSalesFilterRow::Vendedor: return MenuLabel(c_.Vendedores);
    case TSalesFilterRow::Zonas: return MenuLabel(c_.Zonas);
    case TSalesFilterRow::Tarjetas: return MenuLabel(c_.Tarjetas);
    case TSalesFilterRow::Usuario: return "Usuario :";
    case TSalesFilterRow::CentroCosto: return "Centro de Costo :";
    case TSalesFilterRow::Clasificacion: return c_.NameClasificacion;
    case TSalesFilterRow::Serie: return "Serie de Factura :";
  }
  return {};
}

// Tags are added in ascending order, and 1 to 3 depend on nothing but HideGroups; GroupColumn
// relies on those three standing first.
std::vector<int> TSalesFilterModel::OfferedGroups() const {
  std::vector<int> tags;
  if (flags_.HideGroups) return tags;
  tags = {1, 2, 3};
  const auto offer = [&tags](int tag, bool when) {
    if (when) tags.push_back(tag);
  };
  offer(4, RowVisible(TSalesFilterRow::Deposito));
  offer(5, RowVisible(TSalesFilterRow::Zonas));
  offer(6, RowVisible(TSalesFilterRow::Vendedor));
  // Tag 7 groups by the other party: the supplier in purchases, the customer in sales.
  // GroupCaption makes the same choice.
  offer(7, RowVisible(c_.Compras ? TSalesFilterRow::Proveedor : TSalesFilterRow::Cliente));
  offer(8, RowVisible(TSalesFilterRow::Usuario));
  offer(9, RowVisible(TSalesFilterRow::Tarjetas));
  offer(10, RowVisible(TSalesFilterRow::Clasificacion));
  offer(11, c_.ManageMonedas && monedas_);
  offer(12, RowVisible(TSalesFilterRow::Serie));
  return tags;
}

std::string TSalesFilterModel::GroupCaption(int tag) const {
  switch (tag) {
    case 1: return "Detallar cada transacción";
    case 2: return "Agrupar por días";
    case 3: return "Agrupar por Meses (período actual)";
    case 4: return Plain(c_.Depositos);
    case 5: return Plain(c_.Zonas);
    case 6: return Plain(c_.Vendedores);
    case 7: return Plain(c_.Compras ? c_.Proveedores : c_.Clientes);
    case 8: return "Usuario";
    case 9: return Plain(c_.Tarjetas);
    case 10: return Plain(c_.NameClasificacion);
    case 11: return Plain(c_.Monedas);
    case 12: return "Series de Factura";
    default: return {};
  }
}

// Counts places among the offered tags, not tag numbers, and gives -1 for one not offered. With
// warehouses, tag 4 is at place 3 and falls in column 1; without them it gives -1.
int TSalesFilterModel::GroupColumn(int tag) const {
  int position = 0;
  for (const int offered : OfferedGroups()) {
    if (offered == tag) return position < 3 ? 0 : 1;
    ++position;
  }
  return -1;
}

// Rows and groupings have to be asked for again after this call. The chosen group isn't touched.
void TSalesFilterModel::ActivarOtros(bool monedas, bool clasificacion) {
  monedas_ = monedas;
  clasificacion_ = clasificacion;
}

bool TSalesFilterModel::SubtotalsEnabled() const {
  return (group_ >= 3 && group_ <= 8) || group_ == 11 || group_ == 12;
}

// The group is stored first because SubtotalsEnabled reads it. Going from 4 to 9 drops the
// subtotals tick, and going back to 4 doesn't restore it. The tag isn't checked against
// OfferedGroups.
void TSalesFilterModel::ChooseGroup(int tag) {
  group_ = tag;
  if (!SubtotalsEnabled()) subtotals_ = false;
}

void TSalesFilterModel::SetSubtotals(bool on) { subtotals_ = on && SubtotalsEnabled(); }

// The place in the list matters, not the text: "No.Operaciones" is 4 in purchases and 6 in sales.
std::vector<std::string> TSalesFilterModel::Criteria() const {
  if (c_.Compras) return {"Sin Ordenar", "Monto Compras", "Descuentos Compras", "Saldo Pendiente", "No.Operaciones"};
  return {"Sin Ordenar", "Monto Ventas", "Descuentos Venta", "Saldo Pendiente", "Utilidad ", "% Utilidad",
          "No.Operaciones"};
}

std::vector<std::string> TSalesFilterModel::SeriesItems() const {
  std::vector<std::string> items = {"<Ninguna>"};
  if (!c_.SeriesKeys.empty()) {
    items.insert(items.end(), c_.SeriesKeys.begin(), c_.SeriesKeys.end());
    items.push_back("Todas");
  }
  return items;
}

// Keys A and B give four entries, so 3, "Todas", is chosen; without keys only "<Ninguna>" remains
// and the answer is 0.
int TSalesFilterModel::SeriesChosen() const {
  const std::vector<std::string> items = SeriesItems();
  return items.size() > 1 ? static_cast<int>(items.size()) - 1 : 0;
}
