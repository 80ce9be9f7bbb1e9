/*
 * Creates, hands out and frees the objects that live as long as the program, and wires them into
 * program-wide hooks and the window factory. The start-up calls Create with one class name at a
 * time: the menu module has to come before the main window, which is built on it, and the data
 * modules before Tables(), the login journals or a Run method are used. Several hooks hold plain
 * pointers into this object's members, so DestroyAll takes those hooks out before it frees what
 * they point to. The Run methods build no window themselves but fill a request that the factory
 * resolves by class name.
 */
#include "app/kelvo_components.h"
#include "app/report_designer_print_form.h"

#include <QAction>
#include <QApplication>

#include "closing/cierre_estadisticas_form.h"
#include "closing/cierre_form.h"
#include "closing/cierre_login_journal.h"
#include "closing/cierre_pasos.h"
#include "closing/reconversion_form.h"
#include "closing/reconversion_login_journal.h"
#include "core/backup/restore_access.h"
#include "core/data/data_modules.h"
#include "core/maintenance/stock_totals_repair.h"
#include "core/menu_tables.h"
#include "core/shell/backup_windows.h"
#include "core/shell/config_main_form.h"
#include "core/shell/estructura_form.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/periodos_anteriores.h"
#include "core/shell/reindex_form.h"
#include "core/shell/shell_services.h"
#include "core/shell/window_factory.h"
#include "core/startup/data_module_tables.h"
#include "core/startup/login_journal.h"
#include "core/startup/startup_tables.h"
#include "core/widgets/about_form.h"
#include "core/widgets/cambio_fecha_form.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/password_form.h"
#include "core/widgets/wait_form.h"
#include "exchange/sucursal_unit_form.h"
#include "fiscal/windows/printer_fiscal_form.h"
#include "inquiry/history/consulta_historico_form.h"
#include "inquiry/history/estad_ventas_form.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/kelvo_ajustes_impuestos_form.h"
#include "documents/worksheets/kelvo_ajustes_ofertas_form.h"
#include "documents/worksheets/kelvo_ajustes_precios_form.h"
#include "printing/bar_codes.h"
#include "printing/band_events.h"
#include "printing/document_variables.h"
#include "printing/labels.h"
#include "printing/master_fields.h"
#include "printing/vat_book_variables.h"
#include "printing/windows/mail_prompts.h"
#include "printing/windows/reimpresion_documentos_form.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "documents/framework/ajuste_monedas_form.h"
#include "documents/framework/consulta_seriales_form.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "inquiry/documents/info_items_form.h"
#include "inquiry/documents/info_operaciones_compras_form.h"
#include "documents/purchases/kelvo_requisicion_form.h"
#include "documents/purchases/kelvo_procesar_requisicion_form.h"
#include "documents/purchases/kelvo_solicitud_cotizacion_form.h"
#include "documents/batch/cargo_automatico_form.h"
#include "documents/batch/ventas_lote_form.h"
#include "documents/batch/plantilla_ventas_form.h"
#include "closing/anular_form.h"
#include "closing/consultar_anulacion_form.h"
#include "closing/generar_controles_form.h"
#include "documents/inventory/inventory_windows.h"
#include "documents/sales/fiscal_reprint.h"
#include "documents/sales/kelvo_ventas_facturas_form.h"
#include "documents/sales/kelvo_ventas_devoluciones_form.h"
#include "documents/sales/kelvo_ventas_notas_entrega_form.h"
#include "documents/sales/kelvo_ventas_apartados_form.h"
#include "documents/sales/kelvo_ventas_pedidos_form.h"
#include "documents/sales/kelvo_ventas_presupuestos_form.h"
#include "documents/purchases/purchase_windows.h"
#include "core/browser/info_form.h"
#include "printing/windows/estad_form.h"
#include "core/browser/info_operaciones_form.h"
#include "inquiry/leaves/info_bancos_form.h"
#include "inquiry/leaves/info_categoria_form.h"
#include "inquiry/leaves/info_clientes_form.h"
#include "inquiry/leaves/info_inventario_form.h"
#include "inquiry/leaves/resumen_clientes_form.h"
#include "inquiry/mensajes_envios_form.h"
#include "masters/main_file_load_form.h"
#include "printing/windows/preview_form.h"
#include "masters/categoria_file.h"
#include "masters/bancos_form.h"
#include "masters/beneficiarios_form.h"
#include "masters/conceptos_form.h"
#include "masters/monedas_file.h"
#include "masters/vendedores_file.h"
#include "masters/tarjetas_file.h"
#include "masters/clientes_file.h"
#include "masters/config_file.h"
#include "masters/config_info_form.h"
#include "masters/depositos_file.h"
#include "masters/inventario_file.h"
#include "masters/proveedor_file.h"
#include "masters/zonas_files.h"
#include "reports/arqueo_caja_form.h"
#include "reports/report_mail.h"
#include "reports/select_reportes_bancos_form.h"
#include "reports/select_reportes_categoria_form.h"
#include "reports/select_reportes_clientes_form.h"
#include "reports/select_reportes_inv_form.h"
#include "reports/ensamble_form.h"
#include "reports/sucursales_reportes_form.h"
#include "reports/vendedores_form.h"
#include "reports/estadistica_form.h"
#include "reports/operaciones_inventario_form.h"
#include "reports/inventory_filter_context.h"
#include "reports/select_reportes_ventas_form.h"
#include "reports/select_reportes_compras_form.h"
#include "reports/select_comparativo_form.h"
#include "reports/resumen_z_report.h"
#include "reports/divisas_reports.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_queries.h"

// The flag is set before anything else, so code that runs as the dialogs close already finds
// Requested() true.
void TApplicationTerminator::Terminate() {
  requested_ = true;
  // Every modal loop ends when its window closes; the event loop then ends.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Windows that are not modal dialogs are left alone. reject() makes a waiting exec() return as
    // it does after a cancel.
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isModal()) dialog->reject();
  }
  // With 0 here, main returns 0 for an end asked for while the event loop runs; for one asked for
  // during the start-up it returns 1, from its own check of Requested().
  QCoreApplication::exit(0);
}

TKelvoComponents::TKelvoComponents() = default;

// main leaves the freeing to this destructor when it returns early on a refused start-up, and
// calls DestroyAll itself on its other paths. DestroyAll then runs a second time here, so it must
// stay harmless on members that are already empty.
TKelvoComponents::~TKelvoComponents() { DestroyAll(); }

// Does the construction and the wiring for one name. A name that matches no branch is ignored
// without an error, and the windows a branch registers can be requested only after that branch has
// run.
void TKelvoComponents::Create(std::string_view class_name) {
  if (class_name == "TMenuDataModule") {
    menus_ = std::make_unique<TMenuDataModule>();
    // The menu data module holds the shared button image list.
    InstallButtonGlyphs();
    // Windows that follow the user's menu ask the live menu: the item and
    // every menu above it shown.
    TMenuDataModule* menus = menus_.get();
    // The lambda keeps a plain pointer to the menu module, so this query must be cleared before
    // menus_ is reset.
    SetMenuOptionQuery([menus](std::string_view object_name) {
      // The walk starts at the item and climbs with MenuParentOf until that gives an empty name.
      // For an item two levels down, visible itself and under a visible parent but with the top
      // menu hidden, the third pass returns false. The name is copied because c_str() needs a
      // terminated string, which a string_view does not promise.
      for (std::string name(object_name); !name.empty(); name = MenuParentOf(name)) {
        const QAction* item = menus->Item(name.c_str());
        // A name the menu does not know counts as not shown; the null test has to stand before
        // isVisible() is called.
        if (item == nullptr || !item->isVisible()) return false;
      }
      // Reached when each level passed, and at once for an empty object_name, which therefore
      // counts as shown.
      return true;
    });
  } else if (class_name == "TMenuPrincipal") {
    main_ = std::make_unique<TMenuPrincipal>(*menus_);
    TMenuPrincipal* main = main_.get();
    ShellServices().CloseProgram = [main] {
      // The tag is set first because close() delivers its close event before it returns, and a
      // handler run by it can see only what is already set.
      SetComponentTag(main, 2147483647);
      main->close();
    };
  } else if (class_name == "TBancosFiles") {
    // The data modules are one context, created with its first module.
    data_ = std::make_unique<TKelvoDataModules>(terminator_);
    // The start-up and login read the company's tables through those
    // modules, so a missing table halts the program once, as anywhere else.
    tables_ = std::make_unique<TDataModuleStartupTables>(*data_, terminator_);
    // The registrations from here down are handed the data modules where they need them, so they
    // have to follow the creation of data_.
    RegisterReindexForm(data_->SistemaFiles, data_->InventarioFiles);
    RegisterEstructuraForm(data_->SistemaFiles);
    // Needs both objects. If the data modules are created while there is no main window, this step
    // is skipped and nothing here repeats it later.
    if (main_) InstallPeriodosAnteriores(*main_, *data_);
    // Made before RegisterBackupWindows, which is handed the plain pointer; DestroyAll unregisters
    // those windows before it frees the object.
    restore_access_ = std::make_unique<TSistemaRestoreAccess>(data_->SistemaFiles);
    // LoginJournals() follows the order of the push_back calls, so TCierreLoginJournal comes
    // before TReconversionLoginJournal.
    login_journals_.push_back(std::make_unique<TCierreLoginJournal>());
    // Has to be filled before RegisterCierreForm, which dereferences it.
    cierre_steps_ = std::make_unique<TCierrePasos>(data_->SistemaFiles);
    RegisterCierreForm(*data_, *cierre_steps_);
    RegisterCierreEstadisticasForm(data_->SistemaFiles);
    login_journals_.push_back(std::make_unique<TReconversionLoginJournal>());
    RegisterReconversionForm(*data_);
    RegisterBackupWindows(restore_access_.get());
    RegisterConfigMainForm(*data_);
    RegisterInquiryWindows();
    RegisterStatisticsWindow();
    RegisterHistoryWindows(*data_);
    RegisterEstadVentasForm(*data_);
    RegisterMensajesEnviosForm(data_->SistemaFiles);
    RegisterResumenClientesForm(*data_);
    InstallMasterRecordDisplay(data_.get());
    RegisterReportLibraries();
    // A function is installed rather than a finished set of queries: ModuleReportQueries is
    // evaluated when the function is called, against the live data modules.
    InstallReportQueries([data = data_.get()] { return ModuleReportQueries(*data); });
    RegisterDocumentBrowser(*data_);
    RegisterFiscalWindows(data_.get());
    RegisterRequisicionForm(*data_);
    RegisterProcesarRequisicionForm(*data_);
    RegisterSolicitudCotizacionForm(*data_);
    RegisterInventoryWindows(*data_);
    RegisterPlantillaVentasForm(*data_);
    RegisterCargoAutomatico(*data_);
    RegisterVentasLoteForm(*data_);
    RegisterAnularForm(*data_);
    RegisterSucursalUnitForm(data_.get());
    RegisterConsultarAnulacionForm(*data_);
    RegisterGenerarControlesForm(*data_);
    RegisterInfoOperacionesVentas(*data_);
    RegisterInfoOperacionesCompras(*data_);
    RegisterInfoItems(*data_);
    RegisterAjusteMonedasForm(*data_);
    RegisterConsultaSerialesForm(*data_);
    RegisterVentasFacturasForm(*data_);
    RegisterVentasDevolucionesForm(*data_);
    RegisterVentasPresupuestosForm(*data_);
    RegisterVentasNotasEntregaForm(*data_);
    RegisterVentasPedidosForm(*data_);
    RegisterVentasApartadosForm(*data_);
    RegisterPurchaseWindows(*data_);
    RegisterInventarioFile(*data_);
    RegisterInfoInventario(*data_);
    RegisterInfoClientes(*data_);
    RegisterInfoCategorias(*data_);
    RegisterInfoBancos(*data_);
    RegisterAjustesForm(*data_);
    RegisterAjustesImpuestosForm(*data_);
    RegisterAjustesOfertasForm(*data_);
    RegisterAjustesPreciosForm(*data_);
    {
      // The related-items window, for the windows that show a composite's
      // parts read-only (they set the mode, the owner's code and load it).
      TWindowClass sustitutos;
      sustitutos.Subsystem = 14;
      // Each call makes a new form with the request's owner, unlike the creator of TCambio_Fecha,
      // which returns one existing window. The captured pointer gives no share in owning the data
      // modules.
      sustitutos.Create = [data = data_.get()](const TWindowRequest& request) -> QDialog* {
        return new TSustitutosForm(data, request.Owner);
      };
      RegisterWindowClass("TSustitutosForm", std::move(sustitutos));
    }
    RegisterDepositoFile(*data_);
    RegisterZonasFiles(*data_);
    RegisterBancosForm(*data_);
    RegisterMonedasFile(*data_);
    RegisterTarjetasFile(*data_);
    RegisterBeneficiariosForm(*data_);
    RegisterConceptosForm(*data_);
    RegisterClientesFile(*data_);
    RegisterProveedorFile(*data_);
    RegisterConfigFile(*data_);
    RegisterConfigInfoForm(data_->SistemaFiles);
    RegisterCategoriaFile(*data_);
    RegisterVendedoresFile(*data_);
    InstallBrowserQuerySession(data_->SistemaFiles);
    InstallReportDesignerPrintForm(data_.get());
    RegisterReimpresionDocumentosForm(*data_);
    InstallDocumentMailer(data_.get());
    InstallReportMail();
    RegisterSelectReportesCategoriaForm(*data_);
    RegisterArqueoDeCajaForm(*data_);
    RegisterSelectReportesClientesForm(*data_);
    RegisterSelectReportesInvForm(*data_);
    RegisterSelectReportesOpInventarioForm(*data_);
    RegisterSelectReportesEnsambleForm(*data_);
    RegisterSucursalesReportesForm(*data_);
    RegisterSelectReportesVendedoresForm(*data_);
    RegisterEstadisticaForm(*data_);
    RegisterFilterInventario(*data_);
    RegisterSelectReportesBancosForm(*data_);
    RegisterSelectReportesVentasForm(*data_);
    RegisterSelectReportesComprasForm(*data_);
    RegisterSelectComparativoForm(*data_);
    RegisterResumenZReport();
    RegisterDivisasReports();
    SetReimpresionFiscal(MakeReimpresionFiscal);
    // Runs a sales browser for one choice. The browser is local to the call, so the chosen
    // operation is copied into the result before the browser goes; with nothing chosen, the result
    // keeps its default Chosen.
    SetReprintSalesBrowser([data = data_.get()](QWidget* owner, const TDocumentBrowserRequest& request,
                                                 bool force_transito) {
      TKelvoInfoOperacionesVentasForm browser(*data, owner);
      browser.Apply(request);
      // Set after Apply, so that applying the request cannot overwrite the caller's
      // force_transito, and before ShowModule.
      browser.ForceActiveTransito = force_transito;
      browser.ShowModule(nullptr, true, "", "");
      TDocumentBrowserResult result;
      if (const RegUnicoOperacion* chosen = browser.Chosen()) result.Chosen = *chosen;
      return result;
    });
  } else if (class_name == "TKelvoWaitForm") {
    wait_ = std::make_unique<TKelvoWaitForm>(main_.get());
    TKelvoWaitForm* wait = wait_.get();
    // One window serves the three kinds of waiting and only the activation method differs.
    // ShowWait and CloseWait both hold a plain pointer to it, so they must be cleared before wait_
    // is reset.
    ShellServices().ShowWait = [wait](TWaitKind kind, const QString& caption) {
      switch (kind) {
        case TWaitKind::MenuItem:
          wait->ActivateMenuItem(caption);
          break;
        case TWaitKind::ToolButton:
          wait->ActivateToolButton(caption);
          break;
        case TWaitKind::Loading:
          wait->ActivateLoading(caption);
          break;
      }
    };
    ShellServices().CloseWait = [wait] { wait->Deactivate(); };
  } else if (class_name == "TEForm") {
    plain_ = std::make_unique<TEForm>();
    // EForm only borrows the window; plain_ owns it.
    EForm = plain_.get();
  } else if (class_name == "TCambio_Fecha") {
    cambio_fecha_ = std::make_unique<TCambio_Fecha>(main_.get());
    // This branch also sets up the print preview and the print variables, since
    // RegisterProgramWindows does that work besides registering windows.
    RegisterProgramWindows(cambio_fecha_.get());
  }
  // The calculator, calendar and system-information windows belong to the
  // tools subsystem; they are not part of this program yet.
}

// REQUIRES: "TMenuPrincipal" has been created.
TShellHost& TKelvoComponents::MainWindow() { return *main_; }

// REQUIRES: "TBancosFiles" has been created, the branch that fills tables_.
TStartupTables& TKelvoComponents::Tables() { return *tables_; }

// RegisterReindexForm, called in the "TBancosFiles" branch, puts this class into the factory, so
// the data modules must exist first.
void TKelvoComponents::RunReindexForm() {
  TWindowRequest request;
  request.ClassName = "TKelvoReindexForm";
  request.Subsystem = 4;
  request.Properties.insert(QStringLiteral("ReindexClock"), true);
  ShowRegisteredWindow(request);
}

void TKelvoComponents::RunEstructuraForm() {
  TWindowRequest request;
  request.ClassName = "TKelvoEstructuraForm";
  request.Subsystem = 4;
  ShowRegisteredWindow(request);
}

// The leading :: picks the free function. Without it the lookup would stop at this member of the
// same name, which takes no argument, and the call would not compile.
int TKelvoComponents::RepairStockTotals() { return ::RepairStockTotals(data_->SistemaFiles); }

void TKelvoComponents::RunConfigMainForm() {
  TWindowRequest request;
  request.ClassName = "TConfigMainForm";
  request.Subsystem = 4;
  request.Properties.insert(QStringLiteral("InsideInstalation"), true);
  ShowRegisteredWindow(request);
}

// Blocks until the form closes. The result of exec() is dropped, so what the caller learns about
// the outcome has to come through `controller`.
void TKelvoComponents::ShowPasswordForm(TPasswordController& controller) {
  TKelvoPasswordForm form(controller, main_.get());
  form.exec();
}

// The pointers are borrowed from login_journals_, so callers must not delete them or keep them
// past DestroyAll. Before the data modules are created the list is empty.
std::vector<TLoginJournal*> TKelvoComponents::LoginJournals() {
  std::vector<TLoginJournal*> journals;
  for (const auto& journal : login_journals_) journals.push_back(journal.get());
  return journals;
}

// Has to work after a start-up that stopped halfway, since main calls it from its catch block:
// reset() on an empty pointer does nothing, and main_ is tested before use. When adding a hook or
// registration that points to a member, remove it here before that member is reset.
void TKelvoComponents::DestroyAll() {
  SetButtonGlyphSource(nullptr);
  SetMenuOptionQuery(nullptr);
  ShellServices().ShowWait = nullptr;
  ShellServices().CloseWait = nullptr;
  ShellServices().CloseProgram = nullptr;
  // The factory's creator for this class returns the raw pointer of cambio_fecha_, so the entry
  // goes before that window is freed.
  UnregisterWindowClass("TCambio_Fecha");
  UnregisterWindowClass("TKelvoReindexForm");
  UnregisterWindowClass("TKelvoEstructuraForm");
  if (main_) main_->Extensions.ActivePeriodosAnteriores = nullptr;
  UnregisterWindowClass("TConfigMainForm");
  // Cleared only while it still points to this object's window; another window put there is left
  // in place. The test must come before plain_.reset(), which empties the pointer it compares
  // with.
  if (EForm == plain_.get()) EForm = nullptr;
  cambio_fecha_.reset();
  plain_.reset();
  wait_.reset();
  UnregisterBackupWindows();
  login_journals_.clear();
  UnregisterWindowClass("TKelvoCierreForm");
  UnregisterWindowClass("TKelvoCierreEstadisticasForm");
  // RegisterCierreForm was given *cierre_steps_, so the window's entry is removed before the steps
  // are freed.
  cierre_steps_.reset();
  restore_access_.reset();
  // Built on *data_, so it is freed while the data modules still stand.
  tables_.reset();
  InstallReportDesignerPrintForm(nullptr);
  // An empty function takes the place of the lambda that points to the data modules.
  InstallReportQueries({});
  InstallDocumentMailer(nullptr);
  UninstallReportMail();
  InstallMasterRecordDisplay(nullptr);
  UnregisterWindowClass("TqzMensajesEnviosForm");
  SetReprintSalesBrowser(nullptr);
  SetReimpresionFiscal(nullptr);
  // The data modules were given terminator_, a plain member destroyed only with this object, so it
  // outlives them.
  data_.reset();
  // Freed before menus_, because the main window was built on *menus_.
  main_.reset();
  menus_.reset();
}

void RegisterProgramWindows(TCambio_Fecha* cambio_fecha) {
  TWindowClass fecha;
  fecha.Subsystem = 4;
  // The creator below returns the same window on each request, and the caller keeps ownership of
  // it. The about window leaves LongLived unset and gets a new form each time.
  fecha.LongLived = true;
  fecha.Create = [cambio_fecha](const TWindowRequest&) { return cambio_fecha; };
  RegisterWindowClass("TCambio_Fecha", fecha);

  TWindowClass about;
  about.Subsystem = 4;
  about.Create = [](const TWindowRequest& request) { return new TKelvoAboutForm(request.Owner); };
  RegisterWindowClass("TKelvoAboutForm", about);

  // Print jobs show their pages in the report preview, their bands filled
  // by the band events.
  TPreview_Form::InstallAsPreviewSeam();
  InstallBandEvents();
  RegisterDocumentVariables();
  InstallBarCodes();
  RegisterMasterFields();
  RegisterLabelVariables();
  RegisterVatBookVariables();
}
