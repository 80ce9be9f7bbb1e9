// Every caption, tag and accelerator of the main window's menu against the
// main window's designed menu table, written out here by hand: a caption
// typed wrong, a tag that opens the wrong window or a lost accelerator
// letter shows here.
#include <map>
#include <set>
#include <string>
#include <tuple>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "core/menu_tables.h"
#include "core/widgets/kelvo_prop.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

using H = TMenuHandler;

// One expected item, identified by name because tags start again in different menus:
// Menu_Categorias and TransferenciasOption both have tag 0.
struct TNamedMenuItem {
  // Object name the window looks the item up by, so it has to match letter for letter, odd
  // spellings such as ProcesarRequisicin1 included.
  const char* name;
  // UTF-8 text in which the ampersand stands before the accelerator letter. A caption without one,
  // such as "Consultar Orden", has no accelerator.
  const char* caption;
  // Number the item carries as its component tag. It follows neither the row order nor the place
  // in the menu, so it is written out for each row.
  int32_t tag;
};

// An expected item without an object name. Handler, caption and tag identify it together, as no
// single one would do: "&Reporte General" with tag 0 appears under three different handlers.
struct TReportItem {
  // Groups the rows, and also decides which designed items are compared at all, because the test
  // collects its handlers from this column.
  TMenuHandler handler;
  const char* caption;
  // Counts within one handler and may have gaps: ReportesVentas goes from 4 straight to 7. The
  // numbers must not be closed up, since they are compared as they stand.
  int32_t tag;
};

// Named items of the designed menu, with their captions and tags.
constexpr TNamedMenuItem kNamedItems[] = {
    {"Menu_Categorias", "De&partamentos", 0},
    {"Menu_Inventario", "&Inventario", 1},
    {"Menu_Depositos", "&Depositos", 2},
    {"Menu_Proveedores", "&Proveedores", 3},
    {"Menu_Clientes", "C&lientes", 4},
    {"Menu_Tarjetas", "&Tarjetas de crédito", 6},
    {"Menu_Zonas", "&Zonas", 7},
    {"Menu_Vendedores", "&Vendedores", 8},
    {"Menu_Bancos", "&Bancos", 11},
    {"Menu_Conceptos", "C&onceptos", 12},
    {"Menu_Beneficiarios", "B&eneficiarios", 13},
    {"Menu_Salida", "&Salir", 15},
    {"Menu_Configuracion", "&Titulos y correlativos", 80},
    {"Menu_Monedas", "&Monedas", 81},
    {"TransferenciasOption", "&Transferencias", 0},
    {"DescargosOption", "&Descargos", 1},
    {"CargosOption", "&Cargos", 2},
    {"Menu_CuentasxCobrar", "&Cuentas x Cobrar", 10},
    {"Menu_InteresesdeMora", "&Intereses de Mora", 11},
    {"Menu_CuentasxPagar", "&Cuentas x Pagar", 20},
    {"Menu_RetencionIVA", "&Retenciones de I.V.A.", 25},
    {"Menu_TransaccionesBancos", "&Transacciones", 40},
    {"Menu_IGTF", "Impuesto a las transacciones Financieras", 42},
    {"Menu_Comprobantes", "C&omprobantes Contables", 50},
    {"Menu_Generador", "&Generador de Informes Personalizados", 60},
    {"Menu_ReimpresionBancos", "&Reimpresiones", 65},
    {"Menu_CajaChica", "M&anejo de Caja chica", 68},
    {"Menu_Planificacion", "&Planificación de Cobranzas", 70},
    {"Menu_GuiaDespacho", "&Guias de Despacho", 71},
    {"Menu_MensajeriaTexto", "<No Disponible>", 72},
    {"AjustesOption", "&Ajustes de Existencias", 9},
    {"Menu_AjustePrecios", "&Ajuste de Precios", 10},
    {"MenuMaximosMinimos", "&Máximos y Mínimos", 11},
    {"Menu_AjusteIva", "Aj&uste de Impuesto", 12},
    {"Menu_OfertasPromociones", "&Ofertas y Presentaciones", 13},
    {"Menu_Serializar", "&Manejo de Seriales", 15},
    {"Menu_AjusteSeriales", "Aj&uste de Seriales y Existencias", 16},
    {"Menu_EntregaMercancia", "Entrega de Mercancia Facturada", 20},
    {"Menu_AboutAdm", "A&cerca de ...", 0},
    {"Menu_CambioFecha", "&Cambio de Fecha", 1},
    {"Menu_Respaldo", "&Respaldo de datos", 2},
    {"Menu_Recupera", "R&ecuperación de datos", 3},
    {"Menu_Reindex", "&Mantenimiento de Archivos", 4},
    {"Menu_CierrePeriodo", "&Cierre de período", 5},
    {"Menu_Ayuda", "&Ayuda", 10},
    {"Menu_CierreEstadistica", "C&ierre de Estadísticas", 15},
    {"Menu_Asignarcontroles", "Asi&gnar controles", 20},
    {"Menu_AnularDocumentos", "A&nular documentos", 21},
    {"Menu_ConsultaVenta", "Con&sultar anulaciones de Venta", 22},
    {"Menu_ConsultaCompra", "Con&sultar anulaciones de Compras", 23},
    {"Menu_Reconversion", "Reconversión Monetaria", 24},
    {"Menu_EntregaRetenciones", "Control de Pago de Retenciones", 0},
    {"Menu_ManejoComisiones", "Manejo de Comisiones", 1},
    {"Menu_Plantillas", "&Plantillas de Ensamblaje", 0},
    {"Menu_EmitirOrden", "&Emitir Orden", 1},
    {"Menu_ConsultarOrden", "Consultar Orden", 2},
    {"Menu_CerrarOrden", "&Cerrar Orden", 3},
    {"Menu_OrdenesCompra", "&Ordenes de compra", 2},
    {"Menu_Compras", "&Compra de Mercancia", 3},
    {"Menu_Devolucion_Compras", "&Devolución en compras", 4},
    {"Menu_NotasProveedor", "&Notas de entrega Proveedores", 5},
    {"Menu_OrdenServicio", "O&rdenes de Servicio", 6},
    {"Menu_ReimpresionCompras", "R&eimpresiones", 7},
    {"Menu_Facturas", "&Facturas", 0},
    {"Menu_Apartados", "&Apartados", 1},
    {"Menu_FacturaLote", "F&acturas en lote", 2},
    {"Menu_Devoluciones", "&Devoluciones", 3},
    {"Menu_Presupuestos", "&Presupuestos", 4},
    {"Menu_NotasdeEntrega", "&Notas de Entrega", 5},
    {"Menu_Pedidos", "&Pedidos", 6},
    {"Menu_ReimpresionVentas", "&Reimpresiones", 7},
    {"Menu_Plantilla", "P&lantilla de Ventas", 8},
    {"Requisicion_Emitir", "&Requisiciones", 0},
    {"ProcesarRequisicin1", "&Procesar Requisición", 1},
    {"DespacharRequisicion", "&Despachar Requisición", 2},
    {"Menu_ProcesarSolicitudes", "&Procesar Solicitud", 4},
    {"Menu_SolicitarCotizacion", "&Solicitud de Cotización", 3},
};

// The report, branch and statistics items, which it lists by handler.
constexpr TReportItem kHandlerItems[] = {
    {H::ReportesCat, "&Reporte General", 0},
    {H::ReportesInv, "&Reporte General", 0},
    {H::ReportesInv, "&Inventario fisico", 1},
    {H::ReportesInv, "&Lista de Precios", 2},
    {H::ReportesInv, "&Ofertas y Presentaciones", 3},
    {H::ReportesInv, "R&eposición de Inventario", 4},
    {H::ReportesInv, "&Movimiento de Unidades", 5},
    {H::ReportesInv, "&Rentabilidad de Productos", 6},
    {H::ReportesInv, "O&peraciones de Inventario", 7},
    {H::ReportesInv, "Productos sin movimiento", 8},
    {H::ReportesInv, "Etiquetas de &Inventario", 9},
    {H::ReportesInv, "&Consulta de Seriales", 10},
    {H::ReportesOperaciones, "&Operaciones", 0},
    {H::ReportesOperaciones, "&Operaciones con productos", 1},
    {H::ReportesVentas, "&General de Ventas", 0},
    {H::ReportesVentas, "&Productos vendidos", 1},
    {H::ReportesVentas, "&Ventas diarias", 2},
    {H::ReportesVentas, "&Transacciones de Ventas", 3},
    {H::ReportesVentas, "&Libro de Ventas I.V.A.", 4},
    {H::ReportesVentas, "&Resumen de Impuesto", 7},
    {H::ReportesVentas, "&Planilla de I.V.A. (Forma 30)", 8},
    {H::ReportesCompras, "&General de Compras", 0},
    {H::ReportesCompras, "&Productos Comprados", 1},
    {H::ReportesCompras, "&Compras diarias", 2},
    {H::ReportesCompras, "&Transacciones de Compras", 3},
    {H::ReportesCompras, "&Libro de Compras I.V.A.", 4},
    {H::ReportesCompras, "Compras x Proveedor", 5},
    {H::ReportesVendedores, "&Reporte General", 0},
    {H::ReportesVendedores, "&Ventas Generales", 1},
    {H::ReportesVendedores, "&Operaciones", 3},
    {H::ReportesVendedores, "O&peraciones con productos", 4},
    {H::ReportesVendedores, "&Comisiones del período", 5},
    {H::ReportesVendedores, "V&entas x Cliente", 6},
    {H::ReportesClientes, "&General de Clientes", 0},
    {H::ReportesClientes, "&Estado de cuenta", 1},
    {H::ReportesClientes, "&Cuentas por cobrar", 2},
    {H::ReportesClientes, "&Análisis de Vencimientos", 3},
    {H::ReportesClientes, "&Relación de cobros", 5},
    {H::ReportesClientes, "Re&tención de Impuestos", 6},
    {H::ReportesClientes, "Etiquetas de &Clientes", 7},
    {H::ReportesBancos, "&General de Bancos", 0},
    {H::ReportesBancos, "&Transacciones", 1},
    {H::ReportesBancos, "&Resumen de Movimientos", 2},
    {H::ReportesBancos, "Transacciones por Conceptos", 3},
    {H::ReportesBancos, "&Conciliaciones", 4},
    {H::Resumenes, "&Comparativo período actual", 0},
    {H::Resumenes, "&Comparativo períodos anteriores", 1},
    {H::Resumenes, "Resumen de Ventas (Punto de Venta)", 2},
    {H::Resumenes, "R&esumen de Operaciones", 3},
    {H::Resumenes, "&Ordenes de Pago", 4},
    {H::Resumenes, "Resumen de Divisas", 5},
    {H::Resumenes, "Ve&ntas x Divisas", 6},
    {H::Resumenes, "Co&mpras x Divisas", 7},
    {H::ReporteEnsamble, "&Plantillas de Ensamblaje", 0},
    {H::ReporteEnsamble, "&Ordenes de Ensamblaje", 1},
    {H::ReporteEnsamble, "&Consumos del Periodo", 2},
    {H::ReportesProveedores, "&General de Proveedores", 0},
    {H::ReportesProveedores, "&Estado de Cuentas", 1},
    {H::ReportesProveedores, "&Cuentas por pagar", 2},
    {H::ReportesProveedores, "&Análisis de Vencimientos", 3},
    {H::ReportesProveedores, "&Relación de Pagos ", 5},
    {H::ReportesProveedores, "Re&tenciones en la fuente", 6},
    {H::ReportesProveedores, "Re&lación de Facturas", 8},
    {H::Otros, "&Estadísticas", 1},
    {H::Sucursales, "&Configuración", 0},
    {H::Sucursales, "&Generar Sucursal", 2},
    {H::Sucursales, "&Envio de Precios y Productos", 5},
    {H::Sucursales, "C&onsulta de Existencias", 7},
    {H::Sucursales, "E&nvio de Transacciones", 8},
    {H::Sucursales, "&Recibir Transacciones", 11},
    {H::Sucursales, "&Registrar Sucursal", 9},
    {H::Sucursales, "&Enviar Transacciones", 10},
    {H::Sucursales, "Re&cibir Transacciones", 12},
    {H::SucursalesReportes, "Existencias", 1},
    {H::SucursalesReportes, "Reposición", 2},
    {H::SucursalesReportes, "Ventas", 3},
    {H::SucursalesReportes, "Productos Vendidos", 4},
};

// The top items of the admin menu, in menu order.
constexpr const char* kTopCaptions[] = {"&Mantenimiento", "&Transacciones", "&Ventas",  "&Compras",    "&Ensamblaje",
                                        "&Bancos",        "&Informes",      "&Sistema", "S&ucursales", "Sucu&rsales"};

// An empty fixture over ShellTest. Only the first test builds the main window; the other two read
// the menu definitions or a bare menu module.
class MenuCaptionsTest : public ShellTest {};

// Goes from the table to the menu: each row must be found by name and agree in full. An item that
// exists in the menu but has no row here is not noticed by this direction.
TEST_F(MenuCaptionsTest, EveryNamedItemHasItsDesignedCaptionTagAndAccelerator) {
  CreateMainWindow();
  for (const TNamedMenuItem& expected : kNamedItems) {
    // Names the row in a failure message, which the loop could not tell apart otherwise.
    SCOPED_TRACE(expected.name);
    QAction* item = window->Item(expected.name);
    // A missing item ends the whole test, because the checks after it use the pointer.
    ASSERT_NE(item, nullptr);
    // Converted explicitly because the table holds UTF-8 bytes; accented captions such as
    // "&Máximos y Mínimos" depend on it.
    const QString caption = QString::fromUtf8(expected.caption);
    // Compares the raw text, so a moved ampersand is a difference even when the visible words stay
    // the same.
    EXPECT_EQ(item->text(), caption);
    EXPECT_EQ(ComponentTag(item), expected.tag);
    // Puts the accelerator in terms of the key: "B&eneficiarios" gives Alt+E. A caption without a
    // mark gives an empty sequence on both sides, which counts as equal.
    EXPECT_EQ(QKeySequence::mnemonic(item->text()), QKeySequence::mnemonic(caption));
  }
}

// Works in both directions, unlike the test by name: a row without a designed item fails, and so
// does a designed item of a listed handler without a row.
TEST_F(MenuCaptionsTest, EveryListedItemHasItsHandlerCaptionAndTag) {
  // A multiset keeps duplicates, so an item entered twice in the menu does not pass as one, while
  // the order of the rows plays no part. The handler is stored as a number, which sorts and prints
  // without further help.
  std::multiset<std::tuple<int, std::string, int32_t>> expected;
  for (const TReportItem& item : kHandlerItems) {
    // The caption becomes a std::string here, so that texts are compared by content and not by the
    // address of the literal.
    expected.insert({static_cast<int>(item.handler), item.caption, item.tag});
  }
  // Taken from the table itself: a first row for a new handler brings all designed items of that
  // handler into the comparison, and each of them then needs a row.
  std::set<int> handlers;
  for (const TReportItem& item : kHandlerItems) handlers.insert(static_cast<int>(item.handler));
  std::multiset<std::tuple<int, std::string, int32_t>> designed;
  for (const TMenuItemDef& def : AdminMenuItems()) {
    // Definitions without a name are left out, and so are handlers absent from the table; the test
    // by name covers such items.
    if (def.Name != nullptr && handlers.contains(static_cast<int>(def.Handler))) {
      // The definition's values go in unchanged, in the same order of handler, caption and tag as
      // above, or the two sets could never match.
      designed.insert({static_cast<int>(def.Handler), def.Caption, def.Tag});
    }
  }
  // Captions are compared byte by byte: the space at the end of "&Relación de Pagos " counts. On a
  // mismatch both sets are printed, so the odd tuple has to be found by comparing them.
  EXPECT_EQ(designed, expected);
}

// Reads the top level straight from a menu module, without a window. The ten captions have
// different marks, M, T, V, C, E, B, I, S, U and R, so each Alt key opens one menu; a new top item
// needs a letter that is still free.
TEST_F(MenuCaptionsTest, TopItemsInMenuOrder) {
  // No branch role is applied to this new module, so it still holds both branch menus. After
  // InitMenuDeSucursales at most one of them would be left and the list would be shorter.
  menus = std::make_unique<TMenuDataModule>();
  QStringList tops;
  // The actions come in the order they were added, which is the order shown on screen. A separator
  // at this level would add an entry of its own and break the match.
  for (QAction* action : menus->AdminMenu()->actions()) tops << action->text();
  QStringList expected;
  for (const char* caption : kTopCaptions) expected << QString::fromUtf8(caption);
  // List equality covers length, order and text at once, so a swapped pair fails just like a
  // missing menu.
  EXPECT_EQ(tops, expected);
}

}  // namespace
