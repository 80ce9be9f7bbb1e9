// TqzSucursalUnitForm's branch-side pages: TabRegistrar (registering the
// branch from its initialization package, behind its passphrase) and
// TabEnvios (sending the branch's documents to the head office), over
// TBranchRegistration and TBranchExport.
#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/backup/restore_access.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/copy_directorios.h"
#include "core/widgets/directory_lists.h"
#include "core/shell/recupera_datos.h"
#include "exchange/branch_export.h"
#include "exchange/branch_registration.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_passphrase_dialog.h"
#include "exchange/package_transport.h"
#include "exchange/sucursal_unit_form.h"
#include "printing/document_mailer.h"
#include "printing/print_job.h"

namespace {

// Q and S convert between the std::string texts of the exchange classes and Qt's QString. Both
// directions use UTF-8, so accented letters survive the trip.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// While a run works, Esc asks to stop it instead of closing the window.
class TEscapeWatch : public QObject {
 public:
  // Watches the whole application: the key goes first to whichever of the
  // window's controls has the focus.
  explicit TEscapeWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  // The filter lasts as long as the object, so keeping it as a local limits the special meaning of
  // Esc to a single run.
  ~TEscapeWatch() override { qApp->removeEventFilter(this); }
  // The request stays raised until Olvidar clears it, so an Esc pressed between two polls is not
  // lost.
  bool Pedido() const { return pedido_; }
  void Olvidar() { pedido_ = false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for objects that are not widgets, or for widgets outside this window, pass untouched.
    // isAncestorOf does not count a child dialog, which is a window of its own, so Esc still works
    // normally in the confirmation question.
    if (widget == nullptr || (widget != window_ && !window_->isAncestorOf(widget))) return false;
    pedido_ = true;
    // Returning true consumes the key; otherwise it would go on to the dialog and close the window
    // during the run.
    return true;
  }

 private:
  QWidget* window_;
  bool pedido_ = false;
};

}  // namespace

// Builds both branch pages and swaps them in at their fixed indexes. The status label and the
// meter are placed below the page stack, outside either page, because registering and sending
// share them.
void TqzSucursalUnitForm::BuildRegistroPages() {
  // The new page goes in first, pushing the old one to index + 1, and removing the old one brings
  // the later pages back to their indexes. removeWidget does not destroy the page, hence the
  // delete.
  const auto replace = [this](int index, QWidget* page) {
    QWidget* old = MainPage->widget(index);
    MainPage->insertWidget(index, page);
    MainPage->removeWidget(old);
    delete old;
  };
  // "S&iguiente" (its tag) and "&Salir" at the foot of a page.
  const auto siguiente_salir = [this](QVBoxLayout* page, int tag, const char* name) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The buttons take their parent from the layout, so the layout must already be installed on
    // its page when this is called.
    QPushButton* siguiente = Button(QStringLiteral("S&iguiente"), tag, page->parentWidget());
    siguiente->setObjectName(name);
    buttons->addWidget(siguiente);
    buttons->addWidget(Button(QStringLiteral("&Salir"), 20, page->parentWidget()));
    page->addLayout(buttons);
    return siguiente;
  };
  // The meter and the status label under the pages.
  auto* status = new QHBoxLayout;
  LabelCopy = new QLabel(this);
  LabelCopy->setObjectName("LabelCopy");
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->hide();
  status->addWidget(LabelCopy, 1);
  status->addWidget(ProgressBar);
  // The cast relies on the form's main layout being a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addLayout(status);

  auto* registrar = new QWidget(MainPage);
  registrar->setObjectName("TabRegistrar");
  auto* layout = new QVBoxLayout(registrar);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Ubicación de &Archivo de Registro :"), registrar);
  EditRegistro = new QLineEdit(QStringLiteral("C:\\"), registrar);
  EditRegistro->setObjectName("EditRegistro");
  label->setBuddy(EditRegistro);
  B_CarpetaRegistro = Button(QStringLiteral("..."), 21, registrar);
  B_CarpetaRegistro->setObjectName("B_CarpetaRegistro");
  row->addWidget(label);
  row->addWidget(EditRegistro, 1);
  row->addWidget(B_CarpetaRegistro);
  layout->addLayout(row);
  ListaSucesos = new QListWidget(registrar);
  ListaSucesos->setObjectName("ListaSucesos");
  // The list is only a log of events, so it is left out of the Tab order and cannot be clicked
  // into focus.
  ListaSucesos->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(ListaSucesos, 1);
  B_SiguienteRegistro = siguiente_salir(layout, 22, "B_SiguienteRegistro");
  replace(kTabRegistrar, registrar);

  auto* envios = new QWidget(MainPage);
  envios->setObjectName("TabEnvios");
  auto* send = new QVBoxLayout(envios);
  auto* group =
      new QGroupBox(QStringLiteral("Seleccione el método para el intercambio de archivos entre Sucursal y Casa Matriz"),
                    envios);
  auto* methods = new QVBoxLayout(group);
  RadioTipoEnvio = new QButtonGroup(envios);
  const char* const captions[3] = {"&Email", "&Respaldo de Datos", "&Manual"};
  // The button ids 0, 1 and 2 are the send method itself: SaveConfiguracionEnvio stores and
  // restores them, and EnviarArchivoDeSucursal compares against them. Reordering the captions
  // would change the meaning of settings already saved.
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(captions[i]), group);
    radio->setObjectName(QStringLiteral("RadioTipoEnvio%1").arg(i));
    RadioTipoEnvio->addButton(radio, i);
    methods->addWidget(radio);
  }
  EmailEnvio = new QLineEdit(group);
  EmailEnvio->setObjectName("EmailEnvio");
  EmailEnvio->setMaxLength(255);
  methods->addWidget(EmailEnvio);
  // The address only means something for "Email".
  connect(RadioTipoEnvio, &QButtonGroup::idToggled, this,
          [this](int, bool) { EmailEnvio->setEnabled(RadioTipoEnvio->checkedId() == 0); });
  send->addWidget(group);
  CheckTransferExistencia =
      new QCheckBox(QStringLiteral("Enviar las e&xistencias de los productos para consultas en Casa Matriz"), envios);
  CheckTransferExistencia->setObjectName("CheckTransferExistencia");
  send->addWidget(CheckTransferExistencia);
  send->addStretch();
  B_SiguienteEnvio = siguiente_salir(send, 23, "B_SiguienteEnvio");
  replace(kTabEnvios, envios);
}

// Shows the page with the shared label and meter reset. The registration page also starts with an
// empty log; for the sending page the stored method and address are loaded.
int TqzSucursalUnitForm::OkLoadPaginaSucursal(int page) {
  MainPage->setCurrentIndex(page);
  LabelCopy->clear();
  ProgressBar->hide();
  if (page == kTabRegistrar) {
    ListaSucesos->clear();
    EditRegistro->setFocus();
    return page;
  }
  SaveConfiguracionEnvio(0);
  CheckTransferExistencia->setFocus();
  return page;
}

// Works in both directions: mode 1 writes the choices on the page to the configuration, and
// another value reads them back into the page. An error is shown in either case, and after a
// failed read the returned record still fills the controls.
void TqzSucursalUnitForm::SaveConfiguracionEnvio(int mode) {
  if (mode == 1) {
    // checkedId is -1 when no button is checked; the maximum turns that into 0, the email method.
    const std::string error = GuardarConfiguracionEnvio(std::max(RadioTipoEnvio->checkedId(), 0), S(EmailEnvio->text()));
    if (!error.empty()) MessageDlg(error, mtError, mbOK);
    return;
  }
  std::string error;
  const TRegCasaMatriz r = LeerRegCasaMatriz(ConfiguracionSucursalPath(), error);
  if (!error.empty()) MessageDlg(error, mtError, mbOK);
  // A stored method above 2 has no button, so it is shown as the last one: 5 selects "&Manual".
  RadioTipoEnvio->button(std::min<int>(r.MetodoEnvio, 2))->setChecked(true);
  EmailEnvio->setText(Q(r.Email));
  // Set directly because idToggled does not fire when the right button was already checked, and
  // the field could then keep a stale state.
  EmailEnvio->setEnabled(r.MetodoEnvio == 0);
}

// Lets the user pick a folder with the general copy window, reduced to its directory part.
// Original carries the text in and out: the field receives what it holds after exec, whatever way
// the window was closed.
void TqzSucursalUnitForm::SelectDirectorio(QLineEdit* field) {
  try {
    TCopyDirectorios chooser(this);
    chooser.setWindowTitle(QStringLiteral("Selección de Directorios"));
    chooser.Original = field->text();
    chooser.resize(597, chooser.height());
    chooser.Data->setFixedWidth(553);
    chooser.Marcar->hide();
    chooser.Desmarcar->hide();
    chooser.SetDirectory(field->text());
    chooser.FileListBox1->setEnabled(false);
    chooser.exec();
    field->setText(chooser.Original);
  } catch (const std::exception&) {
    MessageDlg("Unidad no disponible", mtError, mbOK);
  }
}

// Shows progress from 0 to 100. Pumping events repaints the window during a run that otherwise
// never returns to the event loop.
void TqzSucursalUnitForm::Meter(int percent) {
  ProgressBar->show();
  ProgressBar->setValue(percent);
  QApplication::processEvents();
}

// Finds the package in the chosen folder, asks for the passphrase, reviews the package and only
// then registers the branch. An early return leaves the window open, so the user can correct the
// folder or the passphrase and start again.
void TqzSucursalUnitForm::RegistrarSucursal() {
  ListaSucesos->clear();
  std::string folder;
  try {
    folder = ResolvePath(S(EditRegistro->text()));
  } catch (const std::exception&) {
    MessageDlg("Unidad no disponible", mtError, mbOK);
    return;
  }
  const std::optional<std::string> file = TBranchRegistration::BuscarPaquete(folder);
  if (!file) {
    MessageDlg(kSinPaqueteRegistro, mtInformation, mbOK);
    return;
  }
  if (Modules == nullptr) {
    MessageDlg("Los datos de la empresa no están disponibles.", mtError, mbOK);
    return;
  }
  // Declared before run, which receives it, so that it is destroyed after it.
  TSistemaRestoreAccess access(Modules->SistemaFiles);
  TBranchRegistration run(*Modules, access);
  run.OnEvent = [this](const std::string& text) {
    ListaSucesos->addItem(Q(text));
    QApplication::processEvents();
  };
  run.OnStatus = [this](const std::string& text) { LabelCopy->setText(Q(text)); };
  run.OnProgress = [this](int percent) { Meter(percent); };
  // Hands the volume restore to the TRecuperaFiles window. The paths are converted to their stored
  // form first, and OkRecupera tells the registration whether the restore succeeded.
  run.RestaurarVolumenes = [this](const std::string& origen, const std::string& destino, const std::string& archivo) {
    TRecuperaFiles restore(this);
    restore.Restore.Origen = PathMapper().ToStored(origen);
    restore.Restore.Destino = PathMapper().ToStored(destino);
    restore.Restore.FechaCopia = Settings().FechaSistema;
    restore.Restore.AllFile = archivo;
    restore.exec();
    return restore.OkRecupera();
  };
  // The package carries users and their keys: its passphrase, once.
  const std::optional<std::string> passphrase = TPackagePassphraseDialog::Ask(this, false);
  if (!passphrase) return;
  TPaqueteRegistro paquete;
  try {
    // The review comes before the question about an existing registration, so that question is
    // asked only for a package that could be opened with this passphrase.
    paquete = run.Revisar(folder, *file, *passphrase);
  } catch (const EExchangeError& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  if (TBranchRegistration::Registrada() && MessageDlg(kSucursalYaRegistrada, mtConfirmation, mbYes | mbNo) == mrNo) {
    return;
  }
  bool registered = false;
  // The catch is wider than the one around Revisar: a failure of another kind must also reach the
  // lines below, which reset the meter and open the inventory files.
  try {
    run.RegistrarSucursal(paquete, *passphrase);
    registered = true;
  } catch (const std::exception& error) {
    // An empty text: the station marker or the exclusive access was
    // refused, and that was said.
    if (*error.what() != '\0') {
      MessageDlg(std::string("No es posible registrar la sucursal.\n") + error.what(), mtError, mbOK);
    }
  }
  ProgressBar->hide();
  LabelCopy->clear();
  // Done after success and failure alike, so it must stay ahead of the return for an unregistered
  // branch.
  Modules->InventarioFiles.InventarioOpenFiles();
  if (!registered) return;
  MessageDlg("Proceso concluído con éxito.", mtInformation, mbOK);
  done(mrOk);
}

// Packs the branch's documents through TBranchExport and then delivers the package by the chosen
// method. Packing and delivery are separate steps: once the package is packed, a mail failure does
// not undo it.
void TqzSucursalUnitForm::EnviarArchivoDeSucursal() {
  if (Modules == nullptr) {
    MessageDlg("Los datos de la empresa no están disponibles.", mtError, mbOK);
    return;
  }
  // Declared before run because the Cancelar callback holds a reference to it, so it must outlive
  // the export.
  TEscapeWatch escape(this);
  TBranchExport run(*Modules);
  run.OnStatus = [this](const std::string& text) { LabelCopy->setText(Q(text)); };
  run.OnProgress = [this](int percent) { Meter(percent); };
  // Events are pumped first so that a pending Esc reaches the watch. The request is forgotten
  // before the question is asked: after a "No" the export goes on, and a new Esc is needed to ask
  // again.
  run.Cancelar = [this, &escape] {
    QApplication::processEvents();
    if (!escape.Pedido()) return false;
    escape.Olvidar();
    return MessageDlg("¿Desea cancelar el envío de las transacciones?", mtConfirmation, mbYes | mbNo) == mrYes;
  };
  const TEnvioSucursal sent = run.EnviarArchivoDeSucursal(CheckTransferExistencia->isChecked());
  ProgressBar->hide();
  LabelCopy->clear();
  // Outcomes other than Enviado return here, before delivery and before the settings are saved,
  // and the window stays open. A cancelled run gets no message because the user has just confirmed
  // it.
  switch (sent.Estado) {
    case TEnvioSucursal::TEstado::Cancelado:
      return;
    case TEnvioSucursal::TEstado::SinOperaciones:
      MessageDlg(kSinOperaciones, mtInformation, mbOK);
      return;
    case TEnvioSucursal::TEstado::Fallo:
      MessageDlg(sent.Mensaje, mtError, mbOK);
      return;
    case TEnvioSucursal::TEstado::Enviado:
      break;
  }
  const std::string folder = SucursalesFolder(kEnvios);
  const int metodo = RadioTipoEnvio->checkedId();
  if (metodo == 0 && !EmailEnvio->text().trimmed().isEmpty()) {
    // The cast gives null when no mailer is installed or when it is of another type; the local
    // account mailer then does the sending.
    auto* mailer = dynamic_cast<TAccountMailer*>(TDocumentMailer::Installed());
    TAccountMailer fallback;
    const TEnvioPaquete mailed = EnviarXEmail(mailer != nullptr ? *mailer : fallback, S(EmailEnvio->text().trimmed()),
                                              folder, sent.Archivo, "Transacciones de " + sent.Registro.Descripcion);
    if (!mailed.Ok) {
      // The documents are packed and marked: the package waits to be carried.
      SaveConfiguracionEnvio(1);
      MessageDlg(mailed.Mensaje + "\nEl paquete se encuentra en " + sent.Paquete + ".", mtError, mbOK);
      done(mrOk);
      return;
    }
  } else if (metodo == 1) {
    // Here the package is copied to a disk the user chooses. The manual method needs no step at
    // all: the package stays in the kEnvios folder to be carried by hand.
    CopiarFileADisco(this, folder, sent.Archivo, "Enviando transacciones a Oficina Principal");
  }
  // The method and address are stored only after a package has been made, so a cancelled or failed
  // export leaves the earlier settings in place.
  SaveConfiguracionEnvio(1);
  MessageDlg("Proceso concluído con éxito.", mtInformation, mbOK);
  done(mrOk);
}
