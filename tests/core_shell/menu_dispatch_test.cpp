// Every item of the admin menu, triggered by object name, against the
// menu's dispatch tables: which window class it asks the factory for (how,
// with which caption, document kind and report number) or which module
// library option it runs.
#include <optional>

#include <QAction>

#include <QRegularExpression>

#include "core/shell/button_text.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

using K = TWindowKind;

// Expected request for one item. Columns left out keep their defaults and are still checked: the
// Menu_Facturas row demands metrics 11, report -1 and an empty caption.
struct TWindowRow {
  const char* item;
  const char* class_name;
  TWindowKind kind;
  // Document kind whose metrics are loaded; -1 is what a request holds when there is none.
  int metrics = -1;
  // Report number for a launcher. 0 is a real report, as in RepCategorias_0, so "none" has to be
  // -1.
  int report = -1;
  // Caption the request sets itself, empty when it sets none. Initialisation goes by position, so
  // a row with a caption must also write out both numbers before it.
  const char* caption = "";
};

// Expected library call for an item that opens no window of the program itself.
struct TModuleRow {
  const char* item;
  const char* library;
  // Option passed to the library, which is not the item's tag: Menu_CuentasxCobrar has tag 10 but
  // runs option 1. Here too 0 is a real option, used by Menu_EntregaRetenciones.
  int option;
};

// In the launcher rows the number at the end of the item name equals the report number, as in
// RepInventario_4. Some classes serve several items, such as the three reprint rows; what tells
// those apart is set as properties and checked in a later test.
const TWindowRow kWindows[] = {
    {"Menu_Categorias", "TCategoriaFile", K::Master},
    {"Menu_Inventario", "TInventarioFile", K::Master},
    {"Menu_Depositos", "TDepositoFile", K::Master},
    {"Menu_Proveedores", "TProveedorFile", K::Master},
    {"Menu_Clientes", "TClientesFile", K::Master},
    {"Menu_Tarjetas", "TTarjetasFile", K::Master},
    {"Menu_Zonas", "TZonasFiles", K::Master},
    {"Menu_Vendedores", "TVendedoresFile", K::Master},
    {"Menu_Bancos", "TBancosForm", K::Master},
    {"Menu_Conceptos", "TConceptosForm", K::Master},
    {"Menu_Beneficiarios", "TBeneficiariosForm", K::Master},
    {"Menu_Configuracion", "TConfigFile", K::Master},
    {"Menu_Monedas", "TMonedasFile", K::Master},
    {"TransferenciasOption", "TKelvoTrasladoInventarioForm", K::Document, 1},
    {"DescargosOption", "TKelvoDescargosForm", K::Document, 3},
    {"CargosOption", "TKelvoCargosInventario", K::Document, 2},
    {"Menu_ReimpresionBancos", "TKelvoReimpresionDocumentosForm", K::Window},
    {"AjustesOption", "TKelvoAjustesForm", K::Worksheet},
    {"Menu_AjustePrecios", "TKelvoAjustesPreciosForm", K::Worksheet},
    {"MenuMaximosMinimos", "TKelvoAjustesMaximosForm", K::Worksheet},
    {"Menu_AjusteIva", "TKelvoAjustesImpuestosForm", K::Worksheet},
    {"Menu_OfertasPromociones", "TKelvoAjustesOfertasForm", K::Worksheet},
    {"Menu_Serializar", "TKelvoSerializacionForm", K::Document, 16},
    {"Menu_AjusteSeriales", "TKelvoAjusteSerialesForm", K::Document, 3},
    {"Menu_EntregaMercancia", "TKelvoEntregaMercanciiaForm", K::Document, 34},
    {"Menu_OrdenesCompra", "TKelvoOrdenesComprasForm", K::Document, 5},
    {"Menu_Compras", "TKelvoComprasMercanciaForm", K::Document, 6},
    {"Menu_Devolucion_Compras", "TKelvoDevComprasForm", K::Document, 7},
    {"Menu_NotasProveedor", "TKelvoNEntregaProveedorForm", K::Document, 8},
    {"Menu_OrdenServicio", "TKelvoOrdenesServicioForm", K::Document, 23},
    {"Menu_ReimpresionCompras", "TKelvoReimpresionDocumentosForm", K::Window},
    {"Menu_Facturas", "TKelvoVentasFacturasForm", K::Document, 11},
    {"Menu_Apartados", "TKelvoVentasApartadosForm", K::Document, 14},
    {"Menu_FacturaLote", "TKelvoVentasLoteForm", K::Document, 15},
    {"Menu_Devoluciones", "TKelvoVentasDevolucionesForm", K::Document, 12},
    {"Menu_Presupuestos", "TKelvoVentasPresupuestosForm", K::Document, 9},
    {"Menu_NotasdeEntrega", "TKelvoVentasNotasEntrega", K::Document, 13},
    {"Menu_Pedidos", "TKelvoVentasPedidosForm", K::Document, 10},
    {"Menu_ReimpresionVentas", "TKelvoReimpresionDocumentosForm", K::Window},
    {"Menu_Plantilla", "TqzPlantillaVentasForm", K::Window, -1, -1, "Plantilla de Ventas"},
    {"Requisicion_Emitir", "TKelvoRequisicionForm", K::Document, 2},
    {"ProcesarRequisicin1", "TKelvoProcesarRequisicionForm", K::Window, -1, -1, "Procesar Requisición"},
    {"DespacharRequisicion", "TKelvoProcesarRequisicionForm", K::Window, -1, -1, "Despachar Requisición"},
    {"Menu_SolicitarCotizacion", "TKelvoSolicitudCotizacionForm", K::Document, 2},
    {"Menu_ProcesarSolicitudes", "TKelvoProcesarRequisicionForm", K::Window, -1, -1, "Procesar Solicitud"},
    {"RepCategorias_0", "TKelvoSelectReportesCategoriaForm", K::Launcher, -1, 0},
    {"RepInventario_0", "TKelvoSelectReportesInvForm", K::Launcher, -1, 0},
    {"RepInventario_4", "TKelvoSelectReportesInvForm", K::Launcher, -1, 4},
    {"RepInventario_9", "TKelvoSelectReportesInvForm", K::Launcher, -1, 9},
    {"RepInventario_10", "TKelvoConsultaSerialesForm", K::Window},
    {"RepOperaciones_1", "TKelvoSelectReportesOpInventarioForm", K::Launcher, -1, 1},
    {"RepClientes_5", "TKelvoSelectReportesClientesForm", K::Launcher, -1, 5},
    {"RepProveedores_8", "TKelvoSelectReportesClientesForm", K::Launcher, -1, 8},
    {"RepVentas_0", "TKelvoSelectReportesVentasForm", K::Launcher, -1, 0},
    {"RepVentas_8", "TKelvoSelectReportesVentasForm", K::Launcher, -1, 8},
    {"RepVendedores_6", "TKelvoSelectReportesVendedoresForm", K::Launcher, -1, 6},
    {"RepCompras_5", "TKelvoSelectReportesComprasForm", K::Launcher, -1, 5},
    {"RepVendedores_0", "TKelvoSelectReportesVendedoresForm", K::Launcher, -1, 0},
    {"RepBancos_4", "TKelvoSelectReportesBancosForm", K::Launcher, -1, 4},
    {"RepResumenes_0", "TKelvoSelectComparativoForm", K::Launcher, -1, 0},
    {"RepResumenes_1", "TKelvoSelectComparativoForm", K::Launcher, -1, 1},
    {"RepResumenes_7", "TKelvoSelectComparativoForm", K::Launcher, -1, 7},
    {"RepEnsamblaje_2", "TKelvoSelectReportesEnsambleForm", K::Launcher, -1, 2, "Consumos del Periodo"},
    {"RepOtros_1", "TqzEstadisticaForm", K::Window},
    {"Menu_AboutAdm", "TKelvoAboutForm", K::Window},
    {"Menu_CambioFecha", "TCambio_Fecha", K::Window},
    {"Menu_Respaldo", "TRespaldoDatos", K::Window},
    {"Menu_Recupera", "TRecupera_Datos", K::Window},
    {"Menu_Reindex", "TKelvoReindexForm", K::Window},
    {"Menu_CierrePeriodo", "TKelvoCierreForm", K::Window},
    {"Menu_CierreEstadistica", "TKelvoCierreEstadisticasForm", K::Window, -1, -1, "Cierre de Estadísticas"},
    {"Menu_Asignarcontroles", "TKelvoGenerarControlesForm", K::Window},
    {"Menu_AnularDocumentos", "TKelvoUnitAnularForm", K::Window},
    {"Menu_ConsultaVenta", "TKelvoConsultarAnulacionForm", K::Window, -1, -1, "Consultar anulaciones de Ventas"},
    {"Menu_ConsultaCompra", "TKelvoConsultarAnulacionForm", K::Window, -1, -1, "Consultar anulaciones de Compras"},
    {"Menu_Reconversion", "TqzReconversionForm", K::Window},
};

// Each library named here must also be given to RecordModules in the test below, or its calls
// would not be recorded.
const TModuleRow kModules[] = {
    {"Menu_CuentasxCobrar", "QZDLL08.DLL", 1},  {"Menu_InteresesdeMora", "QZDLL08.DLL", 2},
    {"Menu_CuentasxPagar", "QZDLL08.DLL", 3},   {"Menu_RetencionIVA", "QZDLL08.DLL", 6},
    {"Menu_TransaccionesBancos", "QZDLL08.DLL", 4}, {"Menu_IGTF", "QZDLL08.DLL", 19},
    {"Menu_Comprobantes", "QZDLL08.DLL", 5},    {"Menu_Generador", "QZDLL11.DLL", 1},
    {"Menu_CajaChica", "QZDLL08.DLL", 18},      {"Menu_Planificacion", "QZDLL08.DLL", 7},
    {"Menu_GuiaDespacho", "QZDLL08.DLL", 8},    {"Menu_EntregaRetenciones", "QZDLL16.DLL", 0},
    {"Menu_ManejoComisiones", "QZDLL16.DLL", 1}, {"Menu_Plantillas", "QZDLL08.DLL", 12},
    {"Menu_EmitirOrden", "QZDLL08.DLL", 13},    {"Menu_ConsultarOrden", "QZDLL08.DLL", 14},
    {"Menu_CerrarOrden", "QZDLL08.DLL", 15},
};

// Empty fixture; the recorders for requests, messages and library calls belong to ShellTest.
class MenuDispatchTest : public ShellTest {};

// Runs both tables against one window. A window item must produce one request and no library call,
// a library item one call and no request.
TEST_F(MenuDispatchTest, EveryItemOpensItsWindowOrRunsItsModuleOption) {
  CreateMainWindow();
  RecordModules({"QZDLL08.DLL", "QZDLL11.DLL", "QZDLL16.DLL"});
  for (const TWindowRow& row : kWindows) {
    SCOPED_TRACE(row.item);
    // The recorders only grow, so without clearing them the second row would already find two
    // requests.
    requests.clear();
    shown.clear();
    Trigger(row.item);
    // A hard stop, because the reference below needs a first element.
    ASSERT_EQ(requests.size(), 1u);
    const TWindowRequest& request = requests[0];
    EXPECT_EQ(request.ClassName, row.class_name);
    EXPECT_EQ(request.Kind, row.kind);
    EXPECT_EQ(request.MetricsKind, row.metrics);
    EXPECT_EQ(request.ReportNumber, row.report);
    EXPECT_EQ(request.Caption.toStdString(), row.caption);
    // The main window must own what it opens.
    EXPECT_EQ(request.Owner, window.get());
    // Nothing is registered: the one message names the option, never the
    // window's class, a library or a path.
    ASSERT_EQ(shown.size(), 1u);
    // The message takes its text from the menu item, not from the request's caption. For
    // Menu_ConsultaVenta the request says "Consultar anulaciones de Ventas", but the message ends
    // in "Venta" like the item.
    const QString option = WithoutAccelerator(window->Item(row.item)->text());
    EXPECT_EQ(shown[0].text, "Opción en construcción: " + option.toStdString());
    // Static, so the pattern is compiled once for all rows. Case is ignored, so ordinary words can
    // match as well: a caption with "Transforma" or a slash would fail here although nothing
    // internal is shown.
    static const QRegularExpression internal(QStringLiteral("T[A-Z][A-Za-z]+Form|\\.DLL|/|\\\\"),
                                             QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(internal.match(QString::fromStdString(shown[0].text)).hasMatch()) << shown[0].text;
  }
  // Covers the whole first loop, as the library calls are not cleared between its rows.
  EXPECT_TRUE(module_calls.empty());
  for (const TModuleRow& row : kModules) {
    SCOPED_TRACE(row.item);
    requests.clear();
    module_calls.clear();
    Trigger(row.item);
    EXPECT_TRUE(requests.empty());
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    // Comparing whole vectors also rules out a second call.
    EXPECT_EQ(module_calls, (std::vector<TModuleCall>{{row.library, row.option}}));
  }
}

TEST_F(MenuDispatchTest, EveryHeadOfficeReportOpensTheBranchLauncherWithItsOption) {
  // "Ventas" (option 3, code 52) too: its report is the inventory library's.
  Settings().TipoSucursal = 1;
  // Built after the role is set, because the head-office menu is there only with role 1.
  CreateMainWindow();
  const std::pair<const char*, int> items[] = {
      {"Matriz_RepExistencias", 1}, {"Matriz_RepReposicion", 2}, {"Matriz_RepVentas", 3},
      {"Matriz_RepProductosVendidos", 4}};
  // All four items ask for the same class, so the option is the only thing that tells the reports
  // apart.
  for (const auto& [item, option] : items) {
    SCOPED_TRACE(item);
    requests.clear();
    Trigger(item);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].ClassName, "TqzSucursalesReportesForm");
    EXPECT_EQ(requests[0].ReportNumber, option);
    // The number is carried twice, as a field of the request and as a property for the window, and
    // the two must agree.
    EXPECT_EQ(requests[0].Properties.value(QStringLiteral("ReportNumber")), option);
  }
  // Puts the role back to the one without branch menus, so that code reading the settings later
  // does not get the head-office menu.
  Settings().TipoSucursal = 0;
}

TEST_F(MenuDispatchTest, FieldsTheCallerSetsTravelWithTheRequest) {
  Settings().ManageMonedas = true;
  Settings().FechaInitPeriodo = "01/12/2026";
  // Comes back below as the FechaHasta property of Menu_Asignarcontroles, which shows the end of
  // the period is the date handed over.
  Settings().FechaFinPeriodo = "31/12/2026";
  CreateMainWindow();
  const struct {
    const char* item;
    const char* property;
    // A QVariant, so that numbers and texts fit in one table.
    QVariant value;
  } cases[] = {
      {"ProcesarRequisicin1", "SourceOp", 30},
      {"DespacharRequisicion", "SourceOp", 32},
      {"Menu_ProcesarSolicitudes", "SourceOp", 31},
      {"Menu_ReimpresionCompras", "SourceOperacion", 0},
      {"Menu_ReimpresionVentas", "SourceOperacion", 1},
      {"Menu_ReimpresionBancos", "SourceOperacion", 2},
      {"RepClientes_0", "ClientesProveedores", 1},
      {"RepProveedores_0", "ClientesProveedores", 0},
      {"Menu_ConsultaVenta", "SourceTipo", 1},
      {"Menu_ConsultaCompra", "Encabezado4", QStringLiteral("Costo+Impuesto")},
      {"Menu_Asignarcontroles", "FechaHasta", QStringLiteral("31/12/2026")},
  };
  // These properties separate items that share a window class: TKelvoProcesarRequisicionForm gets
  // SourceOp 30, 31 or 32, and the customer and supplier reports share a launcher that gets 1 or
  // 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    requests.clear();
    Trigger(c.item);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Properties.value(QString::fromLatin1(c.property)), c.value);
  }
  // Worksheets: operation letter and the argument of their hook.
  const struct {
    const char* item;
    // The letters do not follow the tags: tags 9 to 13 give A, C, B, D and E, so a letter cannot
    // be worked out from the tag by counting.
    char letter;
    bool argument;
  } sheets[] = {{"AjustesOption", 'A', true},
                {"Menu_AjustePrecios", 'C', true},
                {"MenuMaximosMinimos", 'B', false},
                {"Menu_AjusteIva", 'D', false},
                {"Menu_OfertasPromociones", 'E', false}};
  // Letter and argument are fields of the request itself, not entries in its properties, hence the
  // separate table.
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.item);
    requests.clear();
    Trigger(sheet.item);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Letter, sheet.letter);
    EXPECT_EQ(requests[0].NoShowArgument, sheet.argument);
  }
}

TEST_F(MenuDispatchTest, SalirClosesTheMainWindow) {
  CreateMainWindow();
  window->show();
  // Makes sure the window was visible, or the check after the click would hold without any
  // closing.
  ASSERT_TRUE(window->isVisible());
  Trigger("Menu_Salida");
  EXPECT_FALSE(window->isVisible());
  // The exit item is handled by the window itself and must not go through the factory.
  EXPECT_TRUE(requests.empty());
}

TEST_F(MenuDispatchTest, TheTextMessageItemDoesNothing) {
  CreateMainWindow();
  // Recorded although no call is expected, so that an unwanted one would show up in the list.
  RecordModules({"QZDLL08.DLL"});
  Trigger("Menu_MensajeriaTexto");
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(module_calls.empty());
  EXPECT_TRUE(shown.empty());
}

// The gate has to come before every way of running an option, so the list mixes a library option
// (Menu_Comprobantes), plain windows and a report launcher (RepResumenes_1).
TEST_F(MenuDispatchTest, DuringASimulationGatedOptionsOnlyShowTheMessage) {
  Settings().SimulandoBsF = true;
  CreateMainWindow();
  RecordModules({"QZDLL08.DLL"});
  for (const char* item : {"Menu_Comprobantes", "Menu_Respaldo", "Menu_Recupera", "Menu_CierrePeriodo",
                           "Menu_CierreEstadistica", "Menu_Asignarcontroles", "Menu_AnularDocumentos",
                           "Menu_Reconversion", "RepResumenes_1"}) {
    SCOPED_TRACE(item);
    // Only the messages are cleared. Requests and library calls pile up on purpose, so one check
    // after the loop covers all items.
    shown.clear();
    Trigger(item);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Proceso de simulación activado, operación no disponible.");
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(module_calls.empty());
  // Options not gated still run.
  Trigger("Menu_CuentasxCobrar");
  // Also proves that the recorder works, which gives the empty lists above their meaning.
  EXPECT_EQ(module_calls.size(), 1u);
}

}  // namespace
