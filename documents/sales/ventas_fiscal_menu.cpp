// The sales window's fiscal menu: whether this workstation prints on a
// fiscal printer, the facade over its port, the set-up window and the daily
// closes.
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "documents/sales/fiscal_company_data.h"
#include "documents/sales/fiscal_menu.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"

namespace {

// The company's data the facade reads; replaced with each new facade.
std::unique_ptr<TDatosFiscalesEmpresa>& DatosFiscales() {
  // The printer facade is given a raw pointer to this object, so it must live as long as the
  // facade does; NuevoPrinterFiscal keeps that order.
  static std::unique_ptr<TDatosFiscalesEmpresa> datos;
  return datos;
}

// Empty until SetFabricaPrinterFiscal is called, in which case NuevoPrinterFiscal creates the
// standard TqzPrinterFiscal. A factory set later takes effect at the next new facade, not on the
// current one.
TFabricaPrinterFiscal& Fabrica() {
  static TFabricaPrinterFiscal fabrica;
  return fabrica;
}

// Lets the printer code show the progress panel without knowing about widgets. The panel is
// borrowed, and hiding it again is left to MenuFiscal_ConfiguracionClick.
class TPanelVentana : public TPanelFiscal {
 public:
  explicit TPanelVentana(QWidget* panel) : panel_(panel) {}
  void Mostrar() override {
    panel_->show();
    panel_->raise();
  }

 private:
  QWidget* panel_;
};

// Removes the keyboard mark of menu texts: "C&orte X" becomes "Corte X".
std::string CaptionText(const QString& caption) {
  QString text = caption;
  text.remove('&');
  return text.toStdString();
}

}  // namespace

void SetFabricaPrinterFiscal(TFabricaPrinterFiscal fabrica) { Fabrica() = std::move(fabrica); }

void NuevoPrinterFiscal(TKelvoDataModules& modules) {
  // The old facade holds the port: freed before the new one opens it.
  if (qzPrinterFiscal) qzPrinterFiscal->SetDatosEmpresa(nullptr);
  qzPrinterFiscal.reset();
  // Replacing the company data destroys the previous object. That is done only after the old
  // facade is gone, so no facade is left pointing at freed data.
  DatosFiscales() = CrearDatosFiscalesEmpresa(modules);
  qzPrinterFiscal = Fabrica() ? Fabrica()() : std::make_unique<TqzPrinterFiscal>();
  qzPrinterFiscal->SetDatosEmpresa(DatosFiscales().get());
  // Lets the printer code have pending window events processed during its work, so the screen can
  // repaint.
  qzPrinterFiscal->ProcesarMensajes = [] { QApplication::processEvents(); };
}

// The menu is built once, but the station file is read and the visibility of the entries decided
// on each call, so it can be called again after the set-up changes. `recreate` forces a new facade
// even if the present one has valid data.
void TKelvoVentasForm::InitMenuFiscal(bool recreate) {
  if (Menu_Fiscales == nullptr) {
    Menu_Fiscales = MainMenu->addMenu("&Impresoras Fiscales");
    Menu_Fiscales->setObjectName("Menu_Fiscales");
    QMenu* configuracion = Menu_Fiscales->addMenu("&Configuración");
    // The action is passed by reference so the helper sets the window's own member, while the tag
    // is captured by value because the click comes long after this function ends.
    auto entry = [this](QMenu* menu, QAction*& action, const char* name, const char* caption, int tag) {
      action = menu->addAction(QString::fromUtf8(caption));
      action->setObjectName(name);
      connect(action, &QAction::triggered, this, [this, tag] { MenuFiscal_ConfiguracionClick(tag); });
    };
    entry(configuracion, MenuFiscal_Configuracion, "MenuFiscal_Configuracion", "&Datos del Equipo", kFiscalConfiguracion);
    entry(Menu_Fiscales, MenuFiscal_Consultas, "MenuFiscal_Consultas", "&Consultas", kFiscalConsultas);
    entry(Menu_Fiscales, MenuFiscal_Encabezados, "MenuFiscal_Encabezados", "&Establecer Encabezados y Píe de Página",
          kFiscalEncabezados);
    entry(Menu_Fiscales, MenuFiscal_Status, "MenuFiscal_Status", "&Status de la impresora", kFiscalStatus);
    entry(Menu_Fiscales, MenuFiscal_Fecha, "MenuFiscal_Fecha", "C&ambio de Fecha", kFiscalFecha);
    Menu_Fiscales->addSeparator();
    entry(Menu_Fiscales, MenuFiscal_CorteX, "MenuFiscal_CorteX", "C&orte X", kFiscalCorteX);
    entry(Menu_Fiscales, MenuFiscal_CorteZ, "MenuFiscal_CorteZ", "Co&rte Z", kFiscalCorteZ);
    entry(Menu_Fiscales, JornadaFiscal1, "JornadaFiscal1", "&Jornada Fiscal", kFiscalJornada);
    configuracion_menu_ = configuracion;
  }
  // Off until the file has been read: if reading it raises, the window is left as a non-fiscal
  // station instead of keeping the earlier answer.
  OkUsandoFiscal = false;
  const std::string archivo = ArchivoEstacion();
  const bool existe = QFileInfo::exists(QString::fromStdString(ResolvePath(archivo)));
  if (existe) {
    LeerRegistroEstacion(archivo);  // a damaged file raises to the caller
    // A printer set up while the window is open gets its facade now: without
    // one the closes did nothing and a receipt was never printed, silently.
    if (recreate || !qzPrinterFiscal || !qzPrinterFiscal->OkDataFiscal()) NuevoPrinterFiscal(Modules());
  } else {
    // Without a station file the record goes back to its defaults, so no printer model of an
    // earlier set-up survives.
    RegEstacion = RegNodoEstacion();
  }
  const TMenuFiscalEstado e = ReglasMenuFiscal(existe, RegEstacion.ModeloImpresoraFiscal, Settings().ActiveUser);
  OkUsandoFiscal = e.OkUsandoFiscal;
  // A submenu's entry in its parent is hidden through menuAction(); hiding the QMenu itself would
  // not remove it from the bar.
  Menu_Fiscales->menuAction()->setVisible(e.MenuVisible);
  JornadaFiscal1->setVisible(e.JornadaVisible);
  for (QAction* a : {MenuFiscal_CorteX, MenuFiscal_CorteZ, MenuFiscal_Consultas, MenuFiscal_Encabezados,
                     MenuFiscal_Status, MenuFiscal_Fecha})
    a->setEnabled(e.Habilitadas);
  MenuFiscal_Fecha->setVisible(e.FechaVisible);
  MenuFiscal_Configuracion->setVisible(e.ConfiguracionVisible);
  configuracion_menu_->menuAction()->setVisible(e.ConfiguracionVisible);
}

// Opens the printer window by its registered name on the given page. Page 6, used by the Consultas
// entry, opens it in consult mode, and a returns window also sets GroupTipo to 1.
void TKelvoVentasForm::ActivarConfigFiscal(int page, const std::string& caption) {
  TWindowRequest request;
  request.ClassName = "TUPrinterFiscalForm";
  request.Subsystem = 10;
  request.Owner = this;
  request.Caption = QString::fromStdString("Impresora Fiscal - " + CaptionText(QString::fromStdString(caption)));
  request.Properties["InConsult"] = page == 6;
  request.Properties["ActivarTipo"] = page;
  if (SourceOperacion == _DevVentas) request.Properties["GroupTipo"] = 1;
  ShowRegisteredWindow(request);
}

// True from the caller means no password is needed; otherwise the user has to pass the password
// prompt.
bool TKelvoVentasForm::VerificarClave(bool sin_clave) {
  if (sin_clave) return true;
  return MasterPassWordTransaction("", false);
}

// One handler for the whole menu, told apart by tag. The closes and the fiscal day share the
// printer check, the password and the final wait; the other entries mostly open a page of the
// printer window.
void TKelvoVentasForm::MenuFiscal_ConfiguracionClick(int tag) {
  QWidget* focused = QApplication::focusWidget();
  // Hides the progress panel and gives the focus back on each of the many returns. The focused
  // widget is noted at the start, before a window or message can take the focus, and gets it back
  // only if still visible.
  struct TAlFinal {
    TKelvoVentasForm& w;
    QWidget* focused;
    ~TAlFinal() {
      w.PanelProgress->hide();
      if (focused != nullptr && focused->isVisible()) focused->setFocus();
    }
  } al_final{*this, focused};
  if (tag == kFiscalCorteX || tag == kFiscalCorteZ) {
    ActiveProgressBar(2, 0, "Elaborando corte Fiscal, por favor espere ...");
    // The bar and its text are prepared but kept hidden; the panel appears when the printer code
    // calls Mostrar on the TPanelVentana passed below.
    PanelProgress->hide();
  }
  QAction* sender = nullptr;
  // Indexed by tag, so the order must follow the values of the kFiscal constants. A tag outside
  // the range leaves the caption empty.
  QAction* entries[] = {MenuFiscal_Configuracion, MenuFiscal_Consultas, MenuFiscal_Encabezados,
                        MenuFiscal_Status,        MenuFiscal_Fecha,     MenuFiscal_CorteX,
                        MenuFiscal_CorteZ,        JornadaFiscal1};
  if (tag >= 0 && tag <= kFiscalJornada) sender = entries[tag];
  const std::string caption = sender != nullptr ? sender->text().toStdString() : std::string();
  switch (tag) {
    case kFiscalConfiguracion:
      ActivarConfigFiscal(0, caption);
      // The set-up may have changed the station, so its file is read again. Passing false keeps a
      // facade that already has valid data.
      InitMenuFiscal(false);
      return;
    case kFiscalConsultas:
      ActivarConfigFiscal(6, caption);
      return;
    case kFiscalEncabezados:
      ActivarConfigFiscal(2, caption);
      return;
    case kFiscalStatus:
      // This model reports its state through the driver's date and time query, so the status page
      // is not opened for it.
      if (RegEstacion.ModeloImpresoraFiscal == 13) {
        if (qzPrinterFiscal && qzPrinterFiscal->LocalPrinter_Fiscal)
          qzPrinterFiscal->LocalPrinter_Fiscal->ObtenerFechaHora(true);
      } else {
        ActivarConfigFiscal(4, caption);
      }
      return;
    case kFiscalFecha:
      ActivarConfigFiscal(5, caption);
      return;
    case kFiscalCorteX:
    case kFiscalCorteZ:
    case kFiscalJornada: {
      // Without a working printer the close ends here, before the password is asked.
      if (!qzPrinterFiscal || !qzPrinterFiscal->OkDataFiscal()) return;
      if (!VerificarClave(RegEstacion.ModifyClienteName)) return;
      TPanelVentana panel(PanelProgress);
      if (tag == kFiscalCorteX)
        qzPrinterFiscal->ImprimirCorteXZ('X', &panel, RegEstacion.ModifyClienteName);
      else if (tag == kFiscalCorteZ)
        qzPrinterFiscal->ImprimirCorteXZ('Z', &panel, RegEstacion.ModifyRifName);
      else if (!qzPrinterFiscal->ImprimirJornadaFiscal())
        // The driver sends the command without a word of its own.
        MessageDlg("La jornada fiscal no pudo ser elaborada. <" + qzPrinterFiscal->DisplayMsgError() + ">", mtError,
                   mbOK);
      TBarraFiscal barra(ProgressBar1);
      // Reached after a close or a fiscal day, even one that was refused: the wait runs on the
      // progress bar before the guard hides the panel.
      qzPrinterFiscal->MakeDelay(&barra);
      return;
    }
    default:
      return;
  }
}
