/*
 * Holds the administration menu as one flat table and answers questions about it: captions,
 * parents and visibility. A row names its parent, so the tree is walked by scanning the table for
 * rows with a given parent. AppendVisibility writes one line for each row visited, and
 * FindVisibility reads such lines back by position alone. The two walks must therefore visit the
 * same rows in the same order. MenuOptionVisible is a separate route that asks an installed query
 * and does not look at the lines itself.
 */
#include "core/menu_tables.h"

#include <string_view>
#include <vector>

#include "core/kelvo_library.h"
#include "core/text_codec.h"

namespace {

using H = TMenuHandler;
// The name given to separator rows. Being null, it cannot be looked up, and each search below
// tests for it before comparing. Separators still take a line in the visibility list.
constexpr const char* kSep = nullptr;

// clang-format off
constexpr TMenuItemDef kItems[] = {
    // --- Mantenimiento: master files ---
    {nullptr, kMenuMantenimiento, "&Mantenimiento", 0, H::None},
    {kMenuMantenimiento, "Menu_Categorias", "De&partamentos", 0, H::Opcion},
    {kMenuMantenimiento, "Menu_Inventario", "&Inventario", 1, H::Opcion},
    {kMenuMantenimiento, "Menu_Depositos", "&Depositos", 2, H::Opcion},
    {kMenuMantenimiento, kSep, "-", 0, H::None},
    {kMenuMantenimiento, "Menu_Proveedores", "&Proveedores", 3, H::Opcion},
    {kMenuMantenimiento, "Menu_Clientes", "C&lientes", 4, H::Opcion},
    {kMenuMantenimiento, "Menu_Tarjetas", "&Tarjetas de crédito", 6, H::Opcion},
    {kMenuMantenimiento, "Menu_Zonas", "&Zonas", 7, H::Opcion},
    {kMenuMantenimiento, "Menu_Vendedores", "&Vendedores", 8, H::Opcion},
    {kMenuMantenimiento, kSep, "-", 0, H::None},
    {kMenuMantenimiento, "Menu_Bancos", "&Bancos", 11, H::Opcion},
    {kMenuMantenimiento, "Menu_Conceptos", "C&onceptos", 12, H::Opcion},
    {kMenuMantenimiento, "Menu_Beneficiarios", "B&eneficiarios", 13, H::Opcion},
    {kMenuMantenimiento, kSep, "-", 0, H::None},
    {kMenuMantenimiento, "Menu_Configuracion", "&Titulos y correlativos", 80, H::Opcion},
    {kMenuMantenimiento, "Menu_Monedas", "&Monedas", 81, H::Opcion},
    {kMenuMantenimiento, kSep, "-", 0, H::None},
    {kMenuMantenimiento, "Menu_Salida", "&Salir", 15, H::Opcion},

    // --- Transacciones: inventory documents, worksheets, module libraries ---
    {nullptr, kMenuTransacciones, "&Transacciones", 0, H::None},
    {kMenuTransacciones, "TransferenciasOption", "&Transferencias", 0, H::Transacciones},
    {kMenuTransacciones, "DescargosOption", "&Descargos", 1, H::Transacciones},
    {kMenuTransacciones, "CargosOption", "&Cargos", 2, H::Transacciones},
    {kMenuTransacciones, "Menu_Ajustes", "&Hojas de Ajuste", 0, H::None},
    {"Menu_Ajustes", "AjustesOption", "&Ajustes de Existencias", 9, H::Ajustes},
    {"Menu_Ajustes", "Menu_AjustePrecios", "&Ajuste de Precios", 10, H::Ajustes},
    {"Menu_Ajustes", "MenuMaximosMinimos", "&Máximos y Mínimos", 11, H::Ajustes},
    {"Menu_Ajustes", "Menu_AjusteIva", "Aj&uste de Impuesto", 12, H::Ajustes},
    {"Menu_Ajustes", "Menu_OfertasPromociones", "&Ofertas y Presentaciones", 13, H::Ajustes},
    {kMenuTransacciones, "Menu_Serializar", "&Manejo de Seriales", 15, H::Ajustes},
    {kMenuTransacciones, "Menu_AjusteSeriales", "Aj&uste de Seriales y Existencias", 16, H::Ajustes},
    {kMenuTransacciones, "Menu_EntregaMercancia", "Entrega de Mercancia Facturada", 20, H::Ajustes},
    {kMenuTransacciones, kSep, "-", 0, H::None},
    {kMenuTransacciones, "Menu_CuentasxCobrar", "&Cuentas x Cobrar", 10, H::Transacciones},
    {kMenuTransacciones, "Menu_InteresesdeMora", "&Intereses de Mora", 11, H::Transacciones},
    {kMenuTransacciones, "Menu_Planificacion", "&Planificación de Cobranzas", 70, H::Transacciones},
    {kMenuTransacciones, "Menu_GuiaDespacho", "&Guias de Despacho", 71, H::Transacciones},
    {kMenuTransacciones, "Menu_CuentasxPagar", "&Cuentas x Pagar", 20, H::Transacciones},
    {kMenuTransacciones, "Menu_RetencionIVA", "&Retenciones de I.V.A.", 25, H::Transacciones},
    {kMenuTransacciones, "Menu_IGTF", "Impuesto a las transacciones Financieras", 42, H::Transacciones},
    {kMenuTransacciones, "Menu_EntregaRetenciones", "Control de Pago de Retenciones", 0, H::Extras},
    {kMenuTransacciones, "Menu_ManejoComisiones", "Manejo de Comisiones", 1, H::Extras},
    {kMenuTransacciones, "Menu_MensajeriaTexto", "<No Disponible>", 72, H::Transacciones},

    // --- Ventas ---
    {nullptr, kMenuVentas, "&Ventas", 0, H::None},
    {kMenuVentas, "Menu_Facturas", "&Facturas", 0, H::Ventas},
    {kMenuVentas, "Menu_Apartados", "&Apartados", 1, H::Ventas},
    {kMenuVentas, "Menu_FacturaLote", "F&acturas en lote", 2, H::Ventas},
    {kMenuVentas, "Menu_Devoluciones", "&Devoluciones", 3, H::Ventas},
    {kMenuVentas, "Menu_Presupuestos", "&Presupuestos", 4, H::Ventas},
    {kMenuVentas, "Menu_NotasdeEntrega", "&Notas de Entrega", 5, H::Ventas},
    {kMenuVentas, "Menu_Pedidos", "&Pedidos", 6, H::Ventas},
    {kMenuVentas, kSep, "-", 0, H::None},
    {kMenuVentas, "Menu_ReimpresionVentas", "&Reimpresiones", 7, H::Ventas},
    {kMenuVentas, "Menu_Plantilla", "P&lantilla de Ventas", 8, H::Ventas},

    // --- Compras ---
    {nullptr, kMenuCompras, "&Compras", 0, H::None},
    {kMenuCompras, "Menu_OrdenesCompra", "&Ordenes de compra", 2, H::Compras},
    {kMenuCompras, "Menu_Compras", "&Compra de Mercancia", 3, H::Compras},
    {kMenuCompras, "Menu_Devolucion_Compras", "&Devolución en compras", 4, H::Compras},
    {kMenuCompras, "Menu_NotasProveedor", "&Notas de entrega Proveedores", 5, H::Compras},
    {kMenuCompras, "Menu_OrdenServicio", "O&rdenes de Servicio", 6, H::Compras},
    {kMenuCompras, "Menu_Requisiciones", "Re&quisiciones", 0, H::None},
    {"Menu_Requisiciones", "Requisicion_Emitir", "&Requisiciones", 0, H::Requisicion},
    {"Menu_Requisiciones", "ProcesarRequisicin1", "&Procesar Requisición", 1, H::Requisicion},
    {"Menu_Requisiciones", "DespacharRequisicion", "&Despachar Requisición", 2, H::Requisicion},
    {"Menu_Requisiciones", "Menu_SolicitarCotizacion", "&Solicitud de Cotización", 3, H::Requisicion},
    {"Menu_Requisiciones", "Menu_ProcesarSolicitudes", "&Procesar Solicitud", 4, H::Requisicion},
    {kMenuCompras, kSep, "-", 0, H::None},
    {kMenuCompras, "Menu_ReimpresionCompras", "R&eimpresiones", 7, H::Compras},

    // --- Ensamblaje ---
    {nullptr, kMenuEnsamblaje, "&Ensamblaje", 0, H::None},
    {kMenuEnsamblaje, "Menu_Plantillas", "&Plantillas de Ensamblaje", 0, H::Ensamblaje},
    {kMenuEnsamblaje, "Menu_EmitirOrden", "&Emitir Orden", 1, H::Ensamblaje},
    {kMenuEnsamblaje, "Menu_ConsultarOrden", "Consultar Orden", 2, H::Ensamblaje},
    {kMenuEnsamblaje, "Menu_CerrarOrden", "&Cerrar Orden", 3, H::Ensamblaje},

    // --- Bancos ---
    {nullptr, kMenuBancos, "&Bancos", 0, H::None},
    {kMenuBancos, "Menu_TransaccionesBancos", "&Transacciones", 40, H::Transacciones},
    {kMenuBancos, "Menu_Comprobantes", "C&omprobantes Contables", 50, H::Transacciones},
    {kMenuBancos, "Menu_CajaChica", "M&anejo de Caja chica", 68, H::Transacciones},
    {kMenuBancos, kSep, "-", 0, H::None},
    {kMenuBancos, "Menu_ReimpresionBancos", "&Reimpresiones", 65, H::Transacciones},

    // --- Informes: report launchers; the report menus carry their section as help context ---
    {nullptr, kMenuInformes, "&Informes", 0, H::None},
    {kMenuInformes, "Informes_Categorias", "&Departamentos de Inventario", 0, H::None, 1},
    {"Informes_Categorias", "RepCategorias_0", "&Reporte General", 0, H::ReportesCat},
    {kMenuInformes, "Informes_Inventario", "&Inventario", 0, H::None, 2},
    {"Informes_Inventario", "RepInventario_0", "&Reporte General", 0, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_1", "&Inventario fisico", 1, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_2", "&Lista de Precios", 2, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_3", "&Ofertas y Presentaciones", 3, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_4", "R&eposición de Inventario", 4, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_5", "&Movimiento de Unidades", 5, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_6", "&Rentabilidad de Productos", 6, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_7", "O&peraciones de Inventario", 7, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_8", "Productos sin movimiento", 8, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_9", "Etiquetas de &Inventario", 9, H::ReportesInv},
    {"Informes_Inventario", "RepInventario_10", "&Consulta de Seriales", 10, H::ReportesInv},
    {kMenuInformes, "Informes_Operaciones", "&Operaciones de Inventario", 0, H::None, 3},
    {"Informes_Operaciones", "RepOperaciones_0", "&Operaciones", 0, H::ReportesOperaciones},
    {"Informes_Operaciones", "RepOperaciones_1", "&Operaciones con productos", 1, H::ReportesOperaciones},
    {kMenuInformes, "Informes_Clientes", "C&lientes", 0, H::None, 4},
    {"Informes_Clientes", "RepClientes_0", "&General de Clientes", 0, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_1", "&Estado de cuenta", 1, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_2", "&Cuentas por cobrar", 2, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_3", "&Análisis de Vencimientos", 3, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_5", "&Relación de cobros", 5, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_6", "Re&tención de Impuestos", 6, H::ReportesClientes},
    {"Informes_Clientes", "RepClientes_7", "Etiquetas de &Clientes", 7, H::ReportesClientes},
    {kMenuInformes, "Informes_Proveedores", "&Proveedores", 0, H::None, 5},
    {"Informes_Proveedores", "RepProveedores_0", "&General de Proveedores", 0, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_1", "&Estado de Cuentas", 1, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_2", "&Cuentas por pagar", 2, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_3", "&Análisis de Vencimientos", 3, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_5", "&Relación de Pagos ", 5, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_6", "Re&tenciones en la fuente", 6, H::ReportesProveedores},
    {"Informes_Proveedores", "RepProveedores_8", "Re&lación de Facturas", 8, H::ReportesProveedores},
    {kMenuInformes, "Informes_Ventas", "&Ventas", 0, H::None, 6},
    {"Informes_Ventas", "RepVentas_0", "&General de Ventas", 0, H::ReportesVentas},
    {"Informes_Ventas", "RepVentas_1", "&Productos vendidos", 1, H::ReportesVentas},
    {"Informes_Ventas", "RepVentas_2", "&Ventas diarias", 2, H::ReportesVentas},
    {"Informes_Ventas", "RepVentas_3", "&Transacciones de Ventas", 3, H::ReportesVentas},
    {"Informes_Ventas", "RepVendedores_6", "V&entas x Cliente", 6, H::ReportesVendedores},
    {"Informes_Ventas", "RepVentas_4", "&Libro de Ventas I.V.A.", 4, H::ReportesVentas},
    {"Informes_Ventas", "RepVentas_7", "&Resumen de Impuesto", 7, H::ReportesVentas},
    {"Informes_Ventas", "RepVentas_8", "&Planilla de I.V.A. (Forma 30)", 8, H::ReportesVentas},
    {kMenuInformes, "Informes_Compras", "C&ompras", 0, H::None, 7},
    {"Informes_Compras", "RepCompras_0", "&General de Compras", 0, H::ReportesCompras},
    {"Informes_Compras", "RepCompras_1", "&Productos Comprados", 1, H::ReportesCompras},
    {"Informes_Compras", "RepCompras_2", "&Compras diarias", 2, H::ReportesCompras},
    {"Informes_Compras", "RepCompras_3", "&Transacciones de Compras", 3, H::ReportesCompras},
    {"Informes_Compras", "RepCompras_4", "&Libro de Compras I.V.A.", 4, H::ReportesCompras},
    {"Informes_Compras", "RepCompras_5", "Compras x Proveedor", 5, H::ReportesCompras},
    {kMenuInformes, "Informes_Vendedores", "V&endedores", 0, H::None, 8},
    {"Informes_Vendedores", "RepVendedores_0", "&Reporte General", 0, H::ReportesVendedores},
    {"Informes_Vendedores", "RepVendedores_1", "&Ventas Generales", 1, H::ReportesVendedores},
    {"Informes_Vendedores", "RepVendedores_3", "&Operaciones", 3, H::ReportesVendedores},
    {"Informes_Vendedores", "RepVendedores_4", "O&peraciones con productos", 4, H::ReportesVendedores},
    {"Informes_Vendedores", "RepVendedores_5", "&Comisiones del período", 5, H::ReportesVendedores},
    {kMenuInformes, "Informes_Bancos", "&Bancos", 0, H::None, 9},
    {"Informes_Bancos", "RepBancos_0", "&General de Bancos", 0, H::ReportesBancos},
    {"Informes_Bancos", "RepBancos_1", "&Transacciones", 1, H::ReportesBancos},
    {"Informes_Bancos", "RepBancos_2", "&Resumen de Movimientos", 2, H::ReportesBancos},
    {"Informes_Bancos", "RepBancos_3", "Transacciones por Conceptos", 3, H::ReportesBancos},
    {"Informes_Bancos", "RepBancos_4", "&Conciliaciones", 4, H::ReportesBancos},
    {kMenuInformes, "Informes_Resumenes", "&Resumenes", 0, H::None, 10},
    {"Informes_Resumenes", "RepResumenes_0", "&Comparativo período actual", 0, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_1", "&Comparativo períodos anteriores", 1, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_2", "Resumen de Ventas (Punto de Venta)", 2, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_3", "R&esumen de Operaciones", 3, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_4", "&Ordenes de Pago", 4, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_5", "Resumen de Divisas", 5, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_6", "Ve&ntas x Divisas", 6, H::Resumenes},
    {"Informes_Resumenes", "RepResumenes_7", "Co&mpras x Divisas", 7, H::Resumenes},
    {kMenuInformes, "Informes_Ensamblaje", "&Ensamblaje", 0, H::None, 11},
    {"Informes_Ensamblaje", "RepEnsamblaje_0", "&Plantillas de Ensamblaje", 0, H::ReporteEnsamble},
    {"Informes_Ensamblaje", "RepEnsamblaje_1", "&Ordenes de Ensamblaje", 1, H::ReporteEnsamble},
    {"Informes_Ensamblaje", "RepEnsamblaje_2", "&Consumos del Periodo", 2, H::ReporteEnsamble},
    {kMenuInformes, "Informes_Otros", "O&tros", 0, H::None},
    {"Informes_Otros", "RepOtros_1", "&Estadísticas", 1, H::Otros},
    {kMenuInformes, kSep, "-", 0, H::None},
    {kMenuInformes, "Menu_Generador", "&Generador de Informes Personalizados", 60, H::Transacciones},
    {kMenuInformes, "Menu_PeriodosAnteriores", "Consulta Períodos Anteriores", 0, H::PeriodosAnteriores},

    // --- Sistema ---
    {nullptr, kMenuSistema, "&Sistema", 0, H::None},
    {kMenuSistema, "Menu_AboutAdm", "A&cerca de ...", 0, H::Utilidades},
    {kMenuSistema, "Menu_CambioFecha", "&Cambio de Fecha", 1, H::Utilidades},
    {kMenuSistema, kSep, "-", 0, H::None},
    {kMenuSistema, "Menu_Respaldo", "&Respaldo de datos", 2, H::Utilidades},
    {kMenuSistema, "Menu_Recupera", "R&ecuperación de datos", 3, H::Utilidades},
    {kMenuSistema, "Menu_Reindex", "&Mantenimiento de Archivos", 4, H::Utilidades},
    {kMenuSistema, kSep, "-", 0, H::None},
    {kMenuSistema, "Menu_CierrePeriodo", "&Cierre de período", 5, H::Utilidades},
    {kMenuSistema, "Menu_CierreEstadistica", "C&ierre de Estadísticas", 15, H::Utilidades},
    {kMenuSistema, "Menu_Asignarcontroles", "Asi&gnar controles", 20, H::Utilidades},
    {kMenuSistema, "Menu_AnularDocumentos", "A&nular documentos", 21, H::Utilidades},
    {kMenuSistema, "Menu_ConsultaVenta", "Con&sultar anulaciones de Venta", 22, H::Utilidades},
    {kMenuSistema, "Menu_ConsultaCompra", "Con&sultar anulaciones de Compras", 23, H::Utilidades},
    {kMenuSistema, "Menu_Reconversion", "Reconversión Monetaria", 24, H::Utilidades},
    {kMenuSistema, kSep, "-", 0, H::None},
    {kMenuSistema, "Menu_Ayuda", "&Ayuda", 10, H::Utilidades},

    // --- Branches: head office and branch office ---
    {nullptr, kMenuCasaMatriz, "S&ucursales", 0, H::None},
    {kMenuCasaMatriz, "Matriz_Configuracion", "&Configuración", 0, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_GenerarSucursal", "&Generar Sucursal", 2, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_EnvioPrecios", "&Envio de Precios y Productos", 5, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_ConsultaExistencias", "C&onsulta de Existencias", 7, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_EnvioTransacciones", "E&nvio de Transacciones", 8, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_RecibirTransacciones", "&Recibir Transacciones", 11, H::Sucursales, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, kSep, "-", 0, H::None},
    {kMenuCasaMatriz, "Matriz_RepExistencias", "Existencias", 1, H::SucursalesReportes, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_RepReposicion", "Reposición", 2, H::SucursalesReportes, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_RepVentas", "Ventas", 3, H::SucursalesReportes, 0, TBranchItem::HeadOffice},
    {kMenuCasaMatriz, "Matriz_RepProductosVendidos", "Productos Vendidos", 4, H::SucursalesReportes, 0, TBranchItem::HeadOffice},
    {nullptr, kMenuSucursal, "Sucu&rsales", 0, H::None},
    {kMenuSucursal, "Sucursal_Registrar", "&Registrar Sucursal", 9, H::Sucursales, 0, TBranchItem::BranchOffice},
    {kMenuSucursal, "Sucursal_EnviarTransacciones", "&Enviar Transacciones", 10, H::Sucursales, 0, TBranchItem::BranchOffice},
    {kMenuSucursal, "Sucursal_RecibirTransacciones", "Re&cibir Transacciones", 12, H::Sucursales, 0, TBranchItem::BranchOffice},
};
// clang-format on

// Appends the lines of the items under `parent` (nullptr: the top items).
void AppendVisibility(const char* parent, std::string& lines) {
  // Each call scans the whole table and keeps the rows of one parent, in table order. A submenu's
  // rows follow their own heading in the output even if they were placed elsewhere in the table.
  for (const TMenuItemDef& def : kItems) {
    // Null has to be handled apart on both sides, because a string_view cannot be built from a
    // null pointer. Names are compared by content, so a parent written as a literal matches the
    // same text held in a constant.
    const bool child = parent == nullptr ? def.Parent == nullptr
                                         : def.Parent != nullptr && std::string_view(def.Parent) == parent;
    if (!child) continue;
    // The caption is converted because the table is in UTF-8 and the lines are in Windows-1252.
    // The flag follows it directly, so a separator becomes "-1" and the first heading
    // "&Mantenimiento1".
    lines += Utf8ToWin1252(def.Caption);
    lines += "1\r\n";
    // Going down at once puts the children's lines right after their parent's. The null test is
    // essential: a separator passed on as parent would mean the top level and start the walk again
    // without end.
    if (def.Name != nullptr) AppendVisibility(def.Name, lines);
  }
}

}  // namespace

// The span views a constant table that lives as long as the program, so callers may keep pointers
// into it. Headings, separators and the branch items are included.
std::span<const TMenuItemDef> AdminMenuItems() { return kItems; }

// Finds a caption by the item's object name and passes it through SinAmpersand. The text stays in
// UTF-8, unlike in the visibility lines. A name not in the table gives an empty string.
std::string MenuCaption(const std::string& object_name) {
  for (const TMenuItemDef& item : AdminMenuItems()) {
    if (item.Name != nullptr && object_name == item.Name) return SinAmpersand(item.Caption, false);
  }
  return {};
}

// The list with all items shown, headings and separators included. Given to MenuItemVisible, it
// yields true for any named item of the table, which makes it a starting point for a list in which
// some flags are then changed.
std::string DesignedMenuVisibility() {
  std::string lines;
  AppendVisibility(nullptr, lines);
  return lines;
}

namespace {

// Walks the items under `parent` in the stored lines' order; true once
// `object_name` is found, with `visible` its visibility.
bool FindVisibility(const char* parent, bool parent_visible, const std::vector<std::string_view>& lines,
                    std::size_t& line, std::string_view object_name, bool& visible) {
  for (const TMenuItemDef& def : kItems) {
    const bool child = parent == nullptr ? def.Parent == nullptr
                                         : def.Parent != nullptr && std::string_view(def.Parent) == parent;
    if (!child) continue;
    // Only the last character counts; the caption in the line is not compared. A hidden parent
    // hides everything below it, whatever the children's own flags say. With "0" for Mantenimiento
    // and "1" for Menu_Inventario, the item is not visible. A list that ends too early hides the
    // items it does not reach.
    const bool shown = parent_visible && line < lines.size() && lines[line].ends_with('1');
    ++line;
    if (def.Name == nullptr) continue;
    if (object_name == def.Name) {
      // The result already includes the parents, because shown was combined with parent_visible at
      // each level on the way down.
      visible = shown;
      return true;
    }
    // The position is passed by reference, so after a submenu without the wanted item it stands at
    // the line of the next row on this level. Passing it by value would read the children's lines
    // a second time.
    if (FindVisibility(def.Name, shown, lines, line, object_name, visible)) return true;
  }
  // Reached when this parent's rows are used up. The caller then goes on with its own next row.
  return false;
}

}  // namespace

// Answers for one item from a whole visibility list. The text is split into views of the caller's
// buffer, without copying, and these are used only during the call. An empty list makes every item
// hidden.
bool MenuItemVisible(std::string_view lines, std::string_view object_name) {
  std::vector<std::string_view> split;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    // The carriage return has to go, since the flag is read as the last character of the line.
    // Lines that end in a line feed alone work as well.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Empty lines are kept as entries, because dropping one would move all later items up by a
    // line.
    split.push_back(line);
    // A last line without a line feed is handled apart: npos + 1 wraps round to 0, which would
    // remove nothing and keep the loop running for ever.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  std::size_t line = 0;
  bool visible = false;
  // The search starts at the top level with a visible parent. The && makes it finish before
  // visible is read. A name that is not in the table gives false, the same answer as a hidden
  // item.
  return FindVisibility(nullptr, true, split, line, object_name, visible) && visible;
}

namespace {

// Held in a function-local static, so it exists from the first call on, even if that comes from
// the start-up code of another source file. It begins without a query.
TMenuOptionQuery& MenuOptionQuery() {
  static TMenuOptionQuery query;
  return query;
}

}  // namespace

// Replaces the query set before. Passing an empty one returns MenuOptionVisible to showing
// everything.
void SetMenuOptionQuery(TMenuOptionQuery query) { MenuOptionQuery() = std::move(query); }

// Without a query each option counts as visible, including names the table does not have. With
// one, its answer is returned as it is, and hidden parents are not considered here.
bool MenuOptionVisible(std::string_view object_name) {
  return !MenuOptionQuery() || MenuOptionQuery()(object_name);
}

// Gives the name one level up: AjustesOption leads to Menu_Ajustes, and that to the Transacciones
// heading. Calling it repeatedly climbs to the top. A heading has no parent and gives an empty
// string, so a climb ends there.
std::string MenuParentOf(std::string_view object_name) {
  for (const TMenuItemDef& item : kItems)
    if (item.Name != nullptr && object_name == item.Name) return item.Parent != nullptr ? item.Parent : "";
  // An unknown name gives the same empty string as a top heading, so the caller cannot tell the
  // two apart by the result.
  return {};
}
