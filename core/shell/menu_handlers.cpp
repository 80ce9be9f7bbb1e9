// The menu handlers of the main window: each dispatches on the tag of the
// item (or tool button) that was clicked.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/button_text.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/shell_services.h"
#include "core/system_messages.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr const char* kModulos = "QZDLL08.DLL";
constexpr const char* kGenerador = "QZDLL11.DLL";
constexpr const char* kExtras = "QZDLL16.DLL";

QString Plain(const QAction* sender) { return WithoutAccelerator(sender->text()); }

// Calls a hook the window class declares (Q_INVOKABLE); `answered` tells
// whether it has one.
bool InvokeBool(QObject* window, const char* method, bool& answered) {
  // The result stays false when the window has no such method, so a false means "no" only if
  // `answered` is true. The direct connection makes the hook run before invokeMethod returns,
  // which is what lets it fill in a return value.
  bool result = false;
  answered = QMetaObject::invokeMethod(window, method, Qt::DirectConnection, Q_RETURN_ARG(bool, result));
  return result;
}

bool InvokeBool(QObject* window, const char* method, bool argument, bool& answered) {
  bool result = false;
  answered = QMetaObject::invokeMethod(window, method, Qt::DirectConnection, Q_RETURN_ARG(bool, result),
                                       Q_ARG(bool, argument));
  return result;
}

// For hooks without an answer: a window that lacks the method is left as it is and the caller is
// not told.
void Invoke(QObject* window, const char* method) {
  QMetaObject::invokeMethod(window, method, Qt::DirectConnection);
}

// Frees a created window at the end of the action, however it ends; a
// long-lived window (created at start) is only given back.
class TWindowGuard {
 public:
  // The QPointer turns null if the window is deleted while the action runs, for instance by its
  // own close, and deleting null does nothing, so the window is not freed twice.
  TWindowGuard(QDialog* window, bool long_lived) : window_(window), long_lived_(long_lived) {}
  ~TWindowGuard() {
    if (!long_lived_) delete window_.data();
  }
  TWindowGuard(const TWindowGuard&) = delete;
  TWindowGuard& operator=(const TWindowGuard&) = delete;

 private:
  QPointer<QDialog> window_;
  bool long_lived_;
};

}  // namespace

// Records the caption before the handler starts, because RunWindow falls back on option_caption_
// when a request brings none of its own. Handlers without a case here go to ReportesClick together
// with their handler value, which that method needs to tell the report menus apart.
void TMenuPrincipal::Dispatch(TMenuHandler handler, QAction* sender) {
  using H = TMenuHandler;
  if (sender == nullptr) {
    option_caption_.clear();
  } else {
    // A tool button shows a shortened text; its hint is the whole caption.
    option_caption_ = sender->parent() == ToolBar1 ? sender->toolTip() : Plain(sender);
  }
  switch (handler) {
    case H::None:
      return;
    case H::Opcion:
      return OpcionClick(sender);
    case H::Transacciones:
      return TransaccionesClick(sender);
    case H::Extras:
      return ExtrasClick(sender);
    case H::Ajustes:
      return AjustesClick(sender);
    case H::Compras:
      return ComprasClick(sender);
    case H::Ventas:
      return VentasClick(sender);
    case H::Requisicion:
      return RequisicionClick(sender);
    case H::Ensamblaje:
      return EnsamblajeClick(sender);
    case H::ReportesVentas:
      return ReportesClickVentas(sender, ComponentTag(sender));
    case H::Resumenes:
      return ResumenesClick(sender);
    case H::Sucursales:
      return SucursalesClick(sender);
    case H::SucursalesReportes:
      return SucursalesReportesClick(sender);
    case H::Utilidades:
      return UtilidadesClick(sender);
    case H::PeriodosAnteriores:
      return ActivePeriodosAnteriores(sender);
    default:
      return ReportesClick(handler, sender);
  }
}

// --- The common action pattern ---

void TMenuPrincipal::RunWindow(TWindowRequest request, const std::function<void(QDialog&)>& before_show,
                               const std::function<bool(QDialog&)>& show_gate,
                               const std::function<void(QDialog&)>& after_show) {
  // The request is completed before the spy sees it, and the spy is told before the class is
  // looked up, so it also hears of windows that are not registered. Every return below comes after
  // a DeActivate, which ends the Activate made by most handlers.
  request.Owner = this;
  if (request.OptionCaption.isEmpty()) request.OptionCaption = option_caption_;
  NotifyWindowFactorySpy(request);
  const TWindowClass* window_class = FindWindowClass(request.ClassName);
  if (window_class == nullptr || !window_class->Create) {
    DeActivate();
    MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
    return;
  }
  // Both calls act on the class, not on a window, and come before Create so that the new window
  // can already rely on them. A negative MetricsKind or a zero Letter skips its call.
  if (request.MetricsKind >= 0 && window_class->LoadMetrics) window_class->LoadMetrics(request.MetricsKind);
  if (request.Letter != 0 && window_class->InitTipoOperacion) window_class->InitTipoOperacion(request.Letter);
  const bool long_lived = window_class->LongLived;
  QDialog* window = window_class->Create(request);
  // A null window ends the action without a message, unlike an unregistered class.
  if (window == nullptr) {
    DeActivate();
    return;
  }
  TWindowGuard guard(window, long_lived);
  // The properties are set after Create, so a constructor cannot read them through property();
  // before_show, the hooks and the gate below can.
  for (auto it = request.Properties.cbegin(); it != request.Properties.cend(); ++it) {
    window->setProperty(it.key().toUtf8().constData(), it.value());
  }
  if (!request.Caption.isEmpty()) window->setWindowTitle(request.Caption);
  if (before_show) before_show(*window);

  // NoShowModule is asked of documents and worksheets, and ShowWhenReady decides what its answer
  // means. With ShowWhenReady false, an answer of true keeps the window closed; with ShowWhenReady
  // true, the same answer opens it. A window without the hook is shown.
  bool show = true;
  if (request.Kind == TWindowKind::Document || request.Kind == TWindowKind::Worksheet) {
    bool answered = false;
    const bool answer = InvokeBool(window, "NoShowModule", request.NoShowArgument, answered);
    if (answered) show = request.ShowWhenReady ? answer : !answer;
  }
  // The gate runs only if the window is still to be shown, so its side effects, such as messages,
  // do not follow a refusal by NoShowModule.
  if (show && show_gate) show = show_gate(*window);
  DeActivate();
  if (show) window->exec();
  // This runs even when the window was not shown, and while it still exists, since the guard frees
  // it at the end of the method. A callback that depends on the outcome must check it itself;
  // SucursalesClick does so with `loaded`.
  if (after_show) after_show(*window);
  SetFocusHInt(nullptr);
  activateWindow();
}

// `kind` becomes MetricsKind, so it reaches LoadMetrics before the window is created. The Document
// kind is what makes RunWindow ask NoShowModule.
void TMenuPrincipal::RunDocument(QAction* sender, const char* class_name, int kind, int subsystem) {
  Activate(sender);
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Document;
  request.Subsystem = subsystem;
  request.MetricsKind = kind;
  RunWindow(std::move(request));
}

// The sender's tag is the report number. It goes out twice, in the request and as the ReportNumber
// property, and the insert replaces any ReportNumber already in `properties`.
void TMenuPrincipal::RunLauncher(QAction* sender, const char* class_name, int subsystem, QVariantMap properties) {
  Activate(sender);
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = subsystem;
  request.ReportNumber = ComponentTag(sender);
  request.Properties = std::move(properties);
  request.Properties.insert(QStringLiteral("ReportNumber"), request.ReportNumber);
  RunWindow(std::move(request));
}

// There is no Activate and no window request here: the option goes straight to LoadCuentas with
// the item's plain caption. The sender must not be null, because its text is read.
void TMenuPrincipal::RunModule(QAction* sender, uint8_t option, const char* library, bool reload) {
  LoadCuentas(option, library, reload, std::string(), Plain(sender).toStdString());
}

void TMenuPrincipal::RunMaster(QAction* sender, const char* class_name) {
  // One entry for each class name. The QPointer goes null when the window is deleted, so the next
  // click creates a new one, while a click during the window's life finds it and brings it
  // forward.
  QPointer<QDialog>& open = open_masters_[class_name];
  if (open) {
    // A second click on an open master file brings it back.
    DeActivate();
    open->showNormal();
    open->raise();
    open->activateWindow();
    return;
  }
  TWindowRequest request;
  request.ClassName = class_name;
  request.Kind = TWindowKind::Master;
  request.Subsystem = 13;
  request.Owner = this;
  request.Caption.clear();
  request.OptionCaption = sender != nullptr ? Plain(sender) : option_caption_;
  NotifyWindowFactorySpy(request);
  // The creation steps are written out instead of using RunWindow because the window must be
  // entered in open_masters_ before its hook and its modal loop run.
  const TWindowClass* window_class = FindWindowClass(class_name);
  if (window_class == nullptr || !window_class->Create) {
    DeActivate();
    MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
    return;
  }
  QDialog* window = window_class->Create(request);
  if (window == nullptr) {
    DeActivate();
    return;
  }
  TWindowGuard guard(window, window_class->LongLived);
  open = window;
  Invoke(window, "AfterCreate");
  // Read after AfterCreate, so that hook can still decide against showing the window. A window
  // without the property gives false and is shown.
  const bool no_show = window->property("NoShowForm").toBool();
  DeActivate();
  if (!no_show) window->exec();
  SetFocusHInt(nullptr);
  activateWindow();
}

// --- Master files ---

void TMenuPrincipal::OpcionClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  // Tag 15 is the exit item: it closes the main window and opens nothing.
  if (tag == 15) {
    close();
    return;
  }
  const char* class_name = nullptr;
  switch (tag) {
    case 0: class_name = "TCategoriaFile"; break;
    case 1: class_name = "TInventarioFile"; break;
    case 2: class_name = "TDepositoFile"; break;
    case 3: class_name = "TProveedorFile"; break;
    case 4: class_name = "TClientesFile"; break;
    case 6: class_name = "TTarjetasFile"; break;
    case 7: class_name = "TZonasFiles"; break;
    case 8: class_name = "TVendedoresFile"; break;
    case 11: class_name = "TBancosForm"; break;
    case 12: class_name = "TConceptosForm"; break;
    case 13: class_name = "TBeneficiariosForm"; break;
    case 80: class_name = "TConfigFile"; break;
    case 81: class_name = "TMonedasFile"; break;
    default: return;
  }
  // Reached only with a known tag. Unknown tags return before Activate, so no DeActivate is owed
  // for them.
  Activate(sender);
  RunMaster(sender, class_name);
}

// --- Documents and module options ---

void TMenuPrincipal::TransaccionesClick(QAction* sender) {
  switch (ComponentTag(sender)) {
    case 0: {
      // Built by hand because RunDocument takes no before_show callback. The buttons are loaded
      // after the window is created and before NoShowModule is asked; a window that is not a
      // TEForm skips that step.
      Activate(sender);
      TWindowRequest request;
      request.ClassName = "TKelvoTrasladoInventarioForm";
      request.Kind = TWindowKind::Document;
      request.Subsystem = 12;
      request.MetricsKind = 1;
      RunWindow(std::move(request), [](QDialog& window) {
        if (auto* form = qobject_cast<TEForm*>(&window)) form->LoadBotonesSource(false, true, ComponentTag(form));
      });
      return;
    }
    case 1: return RunDocument(sender, "TKelvoDescargosForm", 3, 12);
    case 2: return RunDocument(sender, "TKelvoCargosInventario", 2, 12);
    case 10: return RunModule(sender, 1, kModulos);
    case 11: return RunModule(sender, 2, kModulos);
    case 20: return RunModule(sender, 3, kModulos);
    case 25: return RunModule(sender, 6, kModulos);
    case 40: return RunModule(sender, 4, kModulos);
    case 42: return RunModule(sender, 19, kModulos);
    case 50:
      // If VerifySimulacion answers false, the module is not loaded at all.
      if (VerifySimulacion()) RunModule(sender, 5, kModulos);
      return;
    // The one option in this file that passes reload as true, the flag that makes LoadCuentas
    // reread the custom-report index and the report menus' tags after the run.
    case 60: return RunModule(sender, 1, kGenerador, true);
    case 65: return ReimprimirDocumentos(2);
    case 68: return RunModule(sender, 18, kModulos);
    case 70: return RunModule(sender, 7, kModulos);
    case 71: return RunModule(sender, 8, kModulos);
    default: return;  // 72: the text-message item does nothing
  }
}

void TMenuPrincipal::ExtrasClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  // The tag itself is the option number here, 0 or 1; other tags do nothing.
  if (tag == 0 || tag == 1) RunModule(sender, static_cast<uint8_t>(tag), kExtras);
}

void TMenuPrincipal::EnsamblajeClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  // Tags 0 to 3 become options 12 to 15, so tag 2 runs option 14. The range test comes before the
  // cast, which keeps the sum within uint8_t.
  if (tag >= 0 && tag <= 3) RunModule(sender, static_cast<uint8_t>(12 + tag), kModulos);
}

void TMenuPrincipal::AjustesClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  // The letter goes to InitTipoOperacion before the window is created, `argument` goes to
  // NoShowModule, and `show_when_ready` sets how its answer is read. For 'A' the hook gets true,
  // and an answer of true keeps the window closed.
  auto worksheet = [&](const char* class_name, char letter, bool argument, bool show_when_ready) {
    Activate(sender);
    TWindowRequest request;
    request.ClassName = class_name;
    request.Kind = TWindowKind::Worksheet;
    request.Subsystem = 15;
    request.Letter = letter;
    request.NoShowArgument = argument;
    request.ShowWhenReady = show_when_ready;
    RunWindow(std::move(request));
  };
  switch (tag) {
    case 9: return worksheet("TKelvoAjustesForm", 'A', true, false);
    // The one worksheet whose NoShowModule argument depends on a setting, read at the moment of
    // the click.
    case 10: return worksheet("TKelvoAjustesPreciosForm", 'C', Settings().ManageMonedas, false);
    case 11: return worksheet("TKelvoAjustesMaximosForm", 'B', false, false);
    case 12: return worksheet("TKelvoAjustesImpuestosForm", 'D', false, false);
    // The offers worksheet answers whether it is ready: shown when true.
    case 13: return worksheet("TKelvoAjustesOfertasForm", 'E', false, true);
    case 15: return RunDocument(sender, "TKelvoSerializacionForm", 16, 12);
    case 16: return RunDocument(sender, "TKelvoAjusteSerialesForm", 3, 15);
    case 20: return RunDocument(sender, "TKelvoEntregaMercanciiaForm", 34, 12);
    default: return;
  }
}

// In these calls the first number is the metrics kind and the second the subsystem: tag 2 loads
// metrics 5 and names subsystem 11 in the request. A tag without a case does nothing.
void TMenuPrincipal::ComprasClick(QAction* sender) {
  switch (ComponentTag(sender)) {
    case 2: return RunDocument(sender, "TKelvoOrdenesComprasForm", 5, 11);
    case 3: return RunDocument(sender, "TKelvoComprasMercanciaForm", 6, 12);
    case 4: return RunDocument(sender, "TKelvoDevComprasForm", 7, 12);
    case 5: return RunDocument(sender, "TKelvoNEntregaProveedorForm", 8, 11);
    case 6: return RunDocument(sender, "TKelvoOrdenesServicioForm", 23, 11);
    case 7: return ReimprimirDocumentos(0);
    default: return;
  }
}

void TMenuPrincipal::VentasClick(QAction* sender) {
  switch (ComponentTag(sender)) {
    case 0: return RunDocument(sender, "TKelvoVentasFacturasForm", 11, 6);
    case 1: return RunDocument(sender, "TKelvoVentasApartadosForm", 14, 6);
    case 2: return RunDocument(sender, "TKelvoVentasLoteForm", 15, 19);
    case 3: return RunDocument(sender, "TKelvoVentasDevolucionesForm", 12, 6);
    case 4: return RunDocument(sender, "TKelvoVentasPresupuestosForm", 9, 6);
    case 5: return RunDocument(sender, "TKelvoVentasNotasEntrega", 13, 6);
    case 6: return RunDocument(sender, "TKelvoVentasPedidosForm", 10, 6);
    case 7: return ReimprimirDocumentos(1);
    case 8: {
      // Not a RunDocument call: no metrics kind is given, and the window title is replaced by the
      // item's caption.
      Activate(sender);
      TWindowRequest request;
      request.ClassName = "TqzPlantillaVentasForm";
      request.Subsystem = 19;
      request.Caption = Plain(sender);
      RunWindow(std::move(request));
      return;
    }
    default: return;
  }
}

void TMenuPrincipal::RequisicionClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  if (tag == 0) return RunDocument(sender, "TKelvoRequisicionForm", 2, 11);
  if (tag == 3) return RunDocument(sender, "TKelvoSolicitudCotizacionForm", 2, 11);
  // Tags 1, 2 and 4 open the same window and differ in SourceOp alone. The values do not follow
  // the tag order: tag 2 gives 32 and tag 4 gives 31.
  int source_op = 0;
  switch (tag) {
    case 1: source_op = 30; break;
    case 2: source_op = 32; break;
    case 4: source_op = 31; break;
    default: return;
  }
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TKelvoProcesarRequisicionForm";
  request.Subsystem = 11;
  request.Caption = Plain(sender);
  request.Properties.insert(QStringLiteral("SourceOp"), source_op);
  RunWindow(std::move(request));
}

// The callers choose the group: 0 from ComprasClick, 1 from VentasClick and 2 from
// TransaccionesClick. No sender is passed, so there is no Activate, and a not-available message
// relies on the caption that Dispatch stored.
void TMenuPrincipal::ReimprimirDocumentos(int group) {
  TWindowRequest request;
  request.ClassName = "TKelvoReimpresionDocumentosForm";
  request.Subsystem = 9;
  request.Properties.insert(QStringLiteral("SourceOperacion"), group);
  RunWindow(std::move(request));
}

// --- Report launchers ---

void TMenuPrincipal::ReportesClick(TMenuHandler handler, QAction* sender) {
  using H = TMenuHandler;
  // Any handler that Dispatch has no case for arrives here, so one that is unknown to this switch
  // as well ends in its default and does nothing.
  const int tag = ComponentTag(sender);
  switch (handler) {
    case H::ReportesCat:
      if (tag == 0) RunLauncher(sender, "TKelvoSelectReportesCategoriaForm", 17);
      return;
    case H::ReportesInv:
      if (tag == 10) {
        Activate(sender);
        TWindowRequest request;
        request.ClassName = "TKelvoConsultaSerialesForm";
        request.Subsystem = 5;
        RunWindow(std::move(request), {}, [this](QDialog& window) {
          bool answered = false;
          const bool any = InvokeBool(&window, "ExistenSerialesCreados", true, answered);
          // A missing hook counts as permission to show. An explicit false gives the message, has
          // the window close its serials file and keeps it from opening.
          if (!answered || any) return true;
          UsersMessage(9);
          Invoke(&window, "CloseFileSeriales");
          return false;
        });
        return;
      }
      return RunLauncher(sender, "TKelvoSelectReportesInvForm", 17);
    case H::ReportesOperaciones:
      return RunLauncher(sender, "TKelvoSelectReportesOpInventarioForm", 18);
    case H::ReportesCompras:
      return RunLauncher(sender, "TKelvoSelectReportesComprasForm", 17);
    case H::ReportesVendedores:
      return RunLauncher(sender, "TKelvoSelectReportesVendedoresForm", 18);
    case H::ReportesClientes:
      // Customers and suppliers share one launcher class; ClientesProveedores is 1 for customers
      // and 0 for suppliers.
      return RunLauncher(sender, "TKelvoSelectReportesClientesForm", 17, {{QStringLiteral("ClientesProveedores"), 1}});
    case H::ReportesProveedores:
      return RunLauncher(sender, "TKelvoSelectReportesClientesForm", 17, {{QStringLiteral("ClientesProveedores"), 0}});
    case H::ReportesBancos:
      return RunLauncher(sender, "TKelvoSelectReportesBancosForm", 17);
    case H::ReporteEnsamble: {
      // Written out because this launcher also sets the window title, which RunLauncher does not
      // do.
      Activate(sender);
      TWindowRequest request;
      request.ClassName = "TKelvoSelectReportesEnsambleForm";
      request.Kind = TWindowKind::Launcher;
      request.Subsystem = 18;
      request.ReportNumber = tag;
      request.Caption = Plain(sender);
      request.Properties.insert(QStringLiteral("ReportNumber"), tag);
      RunWindow(std::move(request));
      return;
    }
    case H::Otros:
      if (tag == 1) {
        Activate(sender);
        TWindowRequest request;
        request.ClassName = "TqzEstadisticaForm";
        request.Subsystem = 18;
        RunWindow(std::move(request));
      }
      return;
    default:
      return;
  }
}

// SucursalActiva acts as a one-time argument: it is copied into the request, then cleared on both
// the normal and the throwing path, so a later sales report does not inherit it. The tag is a
// parameter of its own, so it need not be the sender's.
void TMenuPrincipal::ReportesClickVentas(QAction* sender, int tag) {
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TKelvoSelectReportesVentasForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 17;
  request.ReportNumber = tag;
  request.Properties.insert(QStringLiteral("ReportNumber"), tag);
  request.Properties.insert(QStringLiteral("IncludeSucursal"), SucursalActiva);
  try {
    // Report 8 runs the tax return form instead of the window.
    RunWindow(std::move(request), {}, [tag](QDialog& window) {
      // For tag 8 the gate runs the form itself and answers false, so RunWindow skips exec() and
      // goes on to free the window.
      if (tag != 8) return true;
      Invoke(&window, "ActivarPlanillaDeIVA");
      return false;
    });
  } catch (...) {
    SucursalActiva = false;
    throw;
  }
  SucursalActiva = false;
}

void TMenuPrincipal::ResumenesClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  // Tag 1 alone depends on VerifySimulacion, and it is also the one that asks ActivePeriodos
  // below.
  if (tag == 1 && !VerifySimulacion()) return;
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TKelvoSelectComparativoForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 18;
  request.ReportNumber = tag;
  request.Properties.insert(QStringLiteral("ReportNumber"), tag);
  RunWindow(std::move(request), {}, [this, tag](QDialog& window) {
    if (tag == 1) {
      bool answered = false;
      // The order of the operands matters: InvokeBool fills in `answered`, which is then read on
      // the right of the &&. A window without the hook therefore passes, and a real "no" gives the
      // message and stops.
      if (!InvokeBool(&window, "ActivePeriodos", answered) && answered) {
        UsersMessage(9);
        return false;
      }
    }
    // Comes after the period check, so the form is initialised only when it is about to be shown.
    Invoke(&window, "InicializarForma");
    return true;
  });
}

// --- Branches ---

void TMenuPrincipal::SucursalesClick(QAction* sender) {
  if (!VerifySimulacion()) return;
  const int page = ComponentTag(sender);
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TqzSucursalUnitForm";
  request.Subsystem = 21;
  request.Caption = QStringLiteral("Sucursales - ") + Plain(sender);
  request.Properties.insert(QStringLiteral("ActivePagina"), page);
  // Starts true so that a window without OkLoadPagina is still shown. Both callbacks share it by
  // reference, which works because RunWindow calls them before it returns.
  bool loaded = true;
  RunWindow(
      std::move(request), {},
      [this, page, &loaded](QDialog& window) {
        int result = 0;
        if (QMetaObject::invokeMethod(&window, "OkLoadPagina", Qt::DirectConnection, Q_RETURN_ARG(int, result),
                                      Q_ARG(int, page))) {
          // A negative result means the page could not be loaded: -1 keeps the window closed, 0 or
          // more opens it. The message is left out unless the window asks for it through
          // AvisarPagina.
          loaded = result >= 0;
          if (!loaded && window.property("AvisarPagina").toBool()) UsersMessage(9);
        }
        return loaded;
      },
      [this, page, &loaded](QDialog&) {
        // A registration may have brought the branch's record: its policies first.
        if (loaded && page == 9) {
          LeerRegistroSucursal();
          ActivarMenuDeSucursales();
        }
      });
}

void TMenuPrincipal::SucursalesReportesClick(QAction* sender) {
  if (!VerifySimulacion()) return;
  // The tag is passed on unchecked as the report number, so the launcher window has to know which
  // numbers exist.
  const int tag = ComponentTag(sender);
  // Every option, "Ventas" (code 52) included, is a branch report of the
  // inventory library: the branch launcher runs it.
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TqzSucursalesReportesForm";
  request.Kind = TWindowKind::Launcher;
  request.Subsystem = 21;
  request.ReportNumber = tag;
  request.Caption = Plain(sender);
  request.Properties.insert(QStringLiteral("ReportNumber"), tag);
  RunWindow(std::move(request));
}

// --- System menu ---

void TMenuPrincipal::UtilidadesClick(QAction* sender) {
  const int tag = ComponentTag(sender);
  TKelvoSettings& s = Settings();
  TWindowRequest request;
  request.Subsystem = 4;
  // Moves the shared request away, so a case may call it once and must not use the request
  // afterwards.
  auto simple = [&](const char* class_name, int subsystem) {
    Activate(sender);
    request.ClassName = class_name;
    request.Subsystem = subsystem;
    RunWindow(std::move(request));
  };
  switch (tag) {
    case 0:
      Activate(sender);
      request.ClassName = "TKelvoAboutForm";
      RunWindow(std::move(request));
      // RunWindow returns once the window has closed, so the title is built from the settings as
      // they stand then.
      SetCaption(s.ModuloName + " - " + s.Nombre_Empresa);
      return;
    case 1:
      Activate(sender);
      request.ClassName = "TCambio_Fecha";
      RunWindow(std::move(request));
      // The panel is refreshed after the dialog, whether the date was changed or not.
      SetPanelText(6, QString::fromStdString(Settings().FechaSistema));
      return;
    case 2:
      if (VerifySimulacion()) simple("TRespaldoDatos", 4);
      return;
    case 3:
      if (VerifySimulacion()) simple("TRecupera_Datos", 4);
      return;
    case 4:
      Activate(sender);
      request.ClassName = "TKelvoReindexForm";
      request.Properties.insert(QStringLiteral("Argumento"), 0);
      RunWindow(std::move(request));
      return;
    case 5:
      if (VerifySimulacion()) simple("TKelvoCierreForm", 20);
      return;
    case 10:
      ShowHelpContext(100);
      return;
    case 15:
      if (!VerifySimulacion()) return;
      Activate(sender);
      request.ClassName = "TKelvoCierreEstadisticasForm";
      request.Subsystem = 20;
      request.Caption = Plain(sender);
      RunWindow(std::move(request));
      return;
    case 20:
      if (!VerifySimulacion()) return;
      Activate(sender);
      request.ClassName = "TKelvoGenerarControlesForm";
      request.Subsystem = 20;
      // The period limits are copied as text at the time of the click; later changes to the
      // settings do not reach the window's properties.
      request.Properties.insert(QStringLiteral("FechaDesde"), QString::fromStdString(s.FechaInitPeriodo));
      request.Properties.insert(QStringLiteral("FechaHasta"), QString::fromStdString(s.FechaFinPeriodo));
      RunWindow(std::move(request));
      return;
    case 21:
      if (VerifySimulacion()) simple("TKelvoUnitAnularForm", 20);
      return;
    case 22:
    case 23:
      if (!VerifySimulacion()) return;
      Activate(sender);
      request.ClassName = "TKelvoConsultarAnulacionForm";
      request.Subsystem = 20;
      // Both tags open one window: 22 sets SourceTipo to 1 for sales, and 23 sets it to 0 for
      // purchases and also replaces a column heading.
      request.Properties.insert(QStringLiteral("SourceTipo"), tag == 22 ? 1 : 0);
      request.Caption = tag == 22 ? QStringLiteral("Consultar anulaciones de Ventas")
                                  : QStringLiteral("Consultar anulaciones de Compras");
      if (tag == 23) request.Properties.insert(QStringLiteral("Encabezado4"), QStringLiteral("Costo+Impuesto"));
      RunWindow(std::move(request));
      // Runs after the window has closed, so the history path points at the current data again
      // whatever it was set to meanwhile.
      Settings().HISTORIADATAPATH = Settings().DATAPATH;
      return;
    case 24:
      if (VerifySimulacion()) ReconversionClick(sender);
      return;
    default:
      return;
  }
}

void TMenuPrincipal::ReconversionClick(QAction* sender) {
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TqzReconversionForm";
  request.Subsystem = 20;
  // An active simulation moves the program onto its copy, after an
  // activation or after a simulation run whose summary was viewed.
  auto switch_paths = [this](QDialog& window) {
    TKelvoSettings& s = Settings();
    // This callback is the after_show step, so it also runs when the gate below refused the
    // window. That is how an activation takes effect: the gate sets SimulandoBsF, the window stays
    // closed and the paths change here.
    LabelSimulacion->setVisible(s.SimulandoBsF);
    if (!s.SimulandoBsF) return;
    // The text is appended to whatever DATAPATH holds, so "EMP01\" becomes "EMP01\SIMULACION\" and
    // DATAPATH must already end in a separator. The two copies below have to follow the append to
    // get the new path.
    s.DATAPATH += "SIMULACION\\";
    s.DATAPATHB = s.DATAPATH;
    s.HISTORIADATAPATH = s.DATAPATH;
    s.SimboloMonedaLocal = "Bs.F";
    // Comes after the path changes so that a reconnection finds the new folder, and before the
    // window loads its new-currency values. It is skipped when DB_TIPOSERVIDOR is set or no hook
    // is installed.
    if (!s.DB_TIPOSERVIDOR && Extensions.ReconnectDataPath) Extensions.ReconnectDataPath();
    Invoke(&window, "LoadValoresNuevaMoneda");
  };
  RunWindow(std::move(request), {}, [](QDialog& window) {
    TKelvoSettings& s = Settings();
    // A run left unfinished is finished first: no marker check, no offer.
    bool resumable = false;
    // `resumable` only receives whether the hook exists and needs no test: a missing hook returns
    // false, the same as nothing pending.
    if (InvokeBool(&window, "ReanudacionPendiente", resumable)) return true;
    bool done = false;
    const QString folder = QString::fromStdString(s.DATABASEPATH + s.DATAPATH);
    // `done` stays false if the window has no such method, and the sequence then goes on to the
    // simulation offer.
    QMetaObject::invokeMethod(&window, "MarcarConversion", Qt::DirectConnection, Q_RETURN_ARG(bool, done),
                              Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(int, 0), Q_ARG(QString, folder));
    // A reconversion already done in this folder has said so; nothing else.
    if (done) return false;
    bool answered = false;
    // The answer is stored in the settings for switch_paths to read. An activated simulation keeps
    // the window closed; a refusal, or a window without the hook, gives false and opens it for the
    // real run.
    s.SimulandoBsF = InvokeBool(&window, "ActivarSimulacion", answered);
    return !s.SimulandoBsF;
  }, switch_paths);
}

void TMenuPrincipal::ActivePeriodosAnteriores(QAction* sender) {
  // An installed extension replaces the built-in window completely, and it runs without the
  // Activate call made below.
  if (Extensions.ActivePeriodosAnteriores) {
    Extensions.ActivePeriodosAnteriores(*this);
    return;
  }
  Activate(sender);
  TWindowRequest request;
  request.ClassName = "TKelvoActiveMesesForm";
  request.Subsystem = 4;
  RunWindow(std::move(request));
}
