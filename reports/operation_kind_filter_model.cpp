/*
 * Joins a fixed table of fifteen kind boxes with the user's menu and turns the result into the
 * digit strings and flags a report reads. The constructor copies captions and default ticks from
 * the table, Layout then applies the menu, the public fields take the user's choices, and ReadOut
 * collects them without changing anything. Boxes and the table run in parallel, so one index means
 * the same kind in both.
 */
#include "reports/operation_kind_filter_model.h"

#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "reports/plain_caption.h"

namespace {

// The block's order of the boxes (the table's order puts service orders
// second among purchases; the block has them last).
constexpr std::array<int, 15> kReadOrder = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5};

}  // namespace

// A row's position is its identity: Boxes pairs with it by index, kReadOrder holds row numbers,
// and row 0 governs the destination option. Moving or inserting a row means adjusting all three.
const std::array<TOperationKindBox, 15>& OperationKindBoxes() {
  static const std::array<TOperationKindBox, 15> boxes = {{
      {"CheckTransferencias", "Transferencias", true, 1, "TransferenciasOption", kOperacionesInventario},
      {"CheckCargos", "Cargos", true, 2, "CargosOption", kOperacionesInventario},
      {"CheckDescargos", "Descargos", true, 3, "DescargosOption", kOperacionesInventario},
      {"CheckAjustes", "Ajustes", true, 4, "AjustesOption", kOperacionesInventario},
      {"CheckOrdenesCompra", "Ordenes Compra", false, 5, "Menu_OrdenesCompra", kOperacionesCompras},
      {"CheckOrdenesServicio", "Ordenes Servicio", false, 23, "Menu_OrdenServicio", kOperacionesCompras},
      {"CheckCompras", "Compra de Mercancia", true, 6, "Menu_Compras", kOperacionesCompras},
      {"CheckDevCompras", "Devolución Compras", true, 7, "Menu_Devolucion_Compras", kOperacionesCompras},
      {"CheckNotaEntrega", "Notas de Entrega", true, 8, "Menu_NotasProveedor", kOperacionesCompras},
      {"CheckPresupuestos", "Presupuestos", false, 9, "Menu_Presupuestos", kOperacionesVentas},
      {"CheckPedidos", "Pedidos", false, 10, "Menu_Pedidos", kOperacionesVentas},
      {"CheckFacturas", "Facturas", true, 11, "Menu_Facturas", kOperacionesVentas},
      {"CheckDevolucionVenta", "Devoluciones", true, 12, "Menu_Devoluciones", kOperacionesVentas},
      {"CheckClienteEntrega", "Notas de Entrega", true, 13, "Menu_NotasdeEntrega", kOperacionesVentas},
      {"CheckApartados", "Apartados", false, 14, "Menu_Apartados", kOperacionesVentas},
  }};
  return boxes;
}

TOperationKindFilterModel::TOperationKindFilterModel() {
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Boxes.size(); ++i) {
    Boxes[i].Caption = design[i].Caption;
    Boxes[i].Ticked = design[i].Default;
  }
}

void TOperationKindFilterModel::Layout(const TMenuLookup& menu) {
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Boxes.size(); ++i) {
    // An empty function tests false and selects the live menu. A lookup that was passed in is
    // final: when it finds nothing the box is hidden, with no second try in the live menu.
    const std::optional<TLiveMenuItem> item = menu ? menu(design[i].MenuItem) : LiveMenuItem(design[i].MenuItem);
    TBox& box = Boxes[i];
    box.Shown = item && item->Visible;
    if (box.Shown) {
      const std::string caption = PlainCaption(item->Caption);
      if (!caption.empty()) box.Caption = caption;
    } else {
      // ReadOut looks at Ticked alone, not at Shown, so a hidden box must lose its tick here to
      // read as '0'.
      box.Ticked = false;
    }
  }
}

bool TOperationKindFilterModel::GroupShown(TOperationGroup group) const {
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Boxes.size(); ++i)
    if (design[i].Group == group && Boxes[i].Shown) return true;
  return false;
}

// Inventory has a fixed caption. The other two groups ask the live menu directly and fall back to
// "Compras" or "Ventas" when the entry is absent or its caption is empty.
std::string TOperationKindFilterModel::GroupCaption(TOperationGroup group) const {
  const char* item = group == kOperacionesInventario ? kMenuTransacciones : group == kOperacionesCompras ? kMenuCompras : kMenuVentas;
  if (group == kOperacionesInventario) return "Inventario";
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  const std::string caption = live ? PlainCaption(live->Caption) : std::string();
  return caption.empty() ? (group == kOperacionesCompras ? "Compras" : "Ventas") : caption;
}

// A hidden box ticked here does read as '1' in ReadOut.
void TOperationKindFilterModel::MarkGroup(TOperationGroup group, bool tick) {
  const auto& design = OperationKindBoxes();
  for (std::size_t i = 0; i < Boxes.size(); ++i)
    if (design[i].Group == group) Boxes[i].Ticked = tick;
}

bool TOperationKindFilterModel::DestinoShown() const { return ActivarDestino && Boxes[0].Shown; }
bool TOperationKindFilterModel::DestinoEnabled() const { return Boxes[0].Ticked; }

// Name and key change together because ReadOut tests only the name: with an empty name the key is
// not passed on either.
void TOperationKindFilterModel::ChooseUsuario(const std::string& name, const std::string& key) {
  Usuario = name;
  KeyUsuario = key;
}
void TOperationKindFilterModel::ClearUsuario() { Usuario.clear(), KeyUsuario.clear(); }
void TOperationKindFilterModel::ChooseCentro(const std::string& text, const std::string& key) {
  Centro = text;
  KeyCentro = key;
}
void TOperationKindFilterModel::ClearCentro() { Centro.clear(), KeyCentro.clear(); }

TOperationKindReadOut TOperationKindFilterModel::ReadOut() const {
  TOperationKindReadOut r;
  // With the default ticks this gives "111101110011100": the last digit is row 5, service orders,
  // moved behind layaways.
  for (const int i : kReadOrder) r.Operaciones += Boxes[static_cast<std::size_t>(i)].Ticked ? '1' : '0';
  for (const bool on : Status) r.Status += on ? '1' : '0';
  r.Origen = Origen;
  r.Documento = Documento;
  r.ClienteCaption = ClienteCaption;
  r.Cliente = Cliente;
  r.ConClasificacion = ClasificacionShown() && CheckClasificacion;
  // The flag stays true with no classification chosen; both texts are then left empty.
  if (r.ConClasificacion && !Clasificacion.empty()) {
    r.Clasificacion = Clasificacion;
    r.CodeClasificacion = ClasificacionCode;
  }
  if (UsuarioShown() && !Usuario.empty()) {
    r.Usuario = Usuario;
    r.KeyUsuario = KeyUsuario;
  }
  // Unlike the user, the centre has no test for an empty text: while shown, whatever it holds is
  // copied.
  if (CentroShown()) {
    r.Centro = Centro;
    r.KeyCentro = KeyCentro;
  }
  r.Destino = DestinoShown() && CheckDestino;
  // CheckMonedas starts true, yet this reads false until ManageMonedas and ActivarMonedas are both
  // set.
  r.Monedas = MonedasShown() && CheckMonedas;
  r.Impuestos = ImpuestosShown() && CheckImpuestos;
  return r;
}

