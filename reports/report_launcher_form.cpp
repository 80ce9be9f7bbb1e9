/*
 * Provides the common window of the report launchers: an empty body for the concrete launcher, the
 * buttons for preview, printer and export, and a panel asking for the file name, format and e-mail
 * address. The buttons end in Run, which makes its checks and then either leaves the work to the
 * launcher or has a run sequence fill the report block. An export also passes its name to Run,
 * looks for the file afterwards and hands it to the installed mailer. PanelBack's enabled state
 * doubles as the lock against starting a second report. RegisterReportLauncher makes a concrete
 * launcher available to the window factory.
 */
#include "reports/report_launcher_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/shell_services.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "printing/export.h"
#include "printing/report/printer_catalogue.h"
#include "printing/windows/report_library.h"
#include "reports/metrics_margenes_form.h"
#include "reports/report_mail.h"
#include "reports/report_run.h"
#include "reports/runner/report_library_runner.h"

const char* const kExportWarningText =
    "La exportación de Reportes muy extensos a formatos Excel o Html\r"
    "puede tomar bastante tiempo, por lo que el computador pudiera  \r"
    "parecer que está sin actividad, sin embargo, espere mientras la\r"
    "exportación se completa.";

namespace {

// The static local exists from the first call, so a mailer can be installed at any point of the
// program's start. The reference lets Install replace the pointer, which stays null until then and
// is not owned here.
TReportMailer*& InstalledMailer() {
  static TReportMailer* mailer = nullptr;
  return mailer;
}

// The sequence's view of the launcher window.
class TLauncherRunUi : public TReportRunUi {
 public:
  explicit TLauncherRunUi(TKelvoReportLauncher& form) : form_(form) {}
  // Run refuses to start while this panel is disabled, so a click handled in ProcessEvents during
  // that time starts no second report.
  void SetPanelEnabled(bool enabled) override { form_.PanelBack->setEnabled(enabled); }
  void ShowWait(const std::string& caption) override {
    ShowWaitWindow(TWaitKind::Loading, QString::fromStdString(caption));
  }
  void CloseWait() override { CloseWaitWindow(); }
  void ErrorBox(const std::string& text) override { MessageDlg(text, mtError, mbOK); }
  void ProcessEvents() override { QApplication::processEvents(); }
  // The type is lost in the void pointer, so a receiver must cast it back to TKelvoReportLauncher
  // and not straight to another base class.
  void* Owner() override { return &form_; }

 private:
  TKelvoReportLauncher& form_;
};

// The address box: its drop-down runs a hook first (CheckEmailText).
class TAddressCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> BeforePopup;
  // The hook runs before the list opens, so a change it makes to the items already shows.
  void showPopup() override {
    if (BeforePopup) BeforePopup();
    QComboBox::showPopup();
  }
};

// Delete in the open address list.
class TDeleteKeyFilter : public QObject {
 public:
  TDeleteKeyFilter(std::function<bool()> on_delete, QObject* parent)
      : QObject(parent), on_delete_(std::move(on_delete)) {}
  // The key is swallowed only when the callback reports a deletion; otherwise the list handles it
  // as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        on_delete_()) {
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool()> on_delete_;
};

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

void TReportMailer::Install(TReportMailer* mailer) { InstalledMailer() = mailer; }
TReportMailer* TReportMailer::Installed() { return InstalledMailer(); }

// The name is joined to the export directory later, so separators, a drive colon and ".." are
// refused to keep it a plain file name. "ventas.2021" passes, "a..b" does not. An empty name
// passes too; AceptarExport tests for that beforehand.
bool ValidExportName(const QString& name) {
  if (name.contains(u'/') || name.contains(u'\\') || name.contains(u':') || name.contains(QLatin1String(".."))) {
    return false;
  }
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

// Builds the widgets and leaves Body empty. Every widget has a Qt parent that deletes it, so none
// is freed by hand.
TKelvoReportLauncher::TKelvoReportLauncher(QWidget* parent) : TEForm(parent) {
  auto* layout = new QVBoxLayout(this);
  Body = new QWidget(this);
  Body->setObjectName(QStringLiteral("Body"));
  layout->addWidget(Body, 1);

  PanelBack = new QWidget(this);
  PanelBack->setObjectName(QStringLiteral("PanelBack"));
  auto* buttons = new QHBoxLayout(PanelBack);
  B_Pantalla003 = Button(QStringLiteral("B_Pantalla003"), QStringLiteral("&Preliminar"), PanelBack);
  B_Impresora004 = Button(QStringLiteral("B_Impresora004"), QStringLiteral("&Impresora"), PanelBack);
  B_Exportar019 = Button(QStringLiteral("B_Exportar019"), QStringLiteral("&Exportar"), PanelBack);
  B_Salida005 = Button(QStringLiteral("B_Salida005"), QStringLiteral("&Salir"), PanelBack);
  B_Pantalla003->setProperty("Tag", 0);
  B_Impresora004->setProperty("Tag", 1);
  B_Exportar019->setProperty("Tag", 2);
  for (QPushButton* b : {B_Pantalla003, B_Impresora004, B_Exportar019, B_Salida005}) buttons->addWidget(b);
  layout->addWidget(PanelBack);
  connect(B_Pantalla003, &QPushButton::clicked, this, [this] { RunButton(0); });
  connect(B_Impresora004, &QPushButton::clicked, this, [this] { RunButton(1); });
  connect(B_Exportar019, &QPushButton::clicked, this, &TKelvoReportLauncher::ExportClick);
  connect(B_Salida005, &QPushButton::clicked, this, &TKelvoReportLauncher::CloseWindow);

  // Belongs to no layout, because it floats over the window: CentreExportPanel places it, and the
  // filled background covers what lies beneath.
  Panelmportacion = new QGroupBox(QStringLiteral("Exportación"), this);
  Panelmportacion->setObjectName(QStringLiteral("Panelmportacion"));
  Panelmportacion->setAutoFillBackground(true);
  auto* grid = new QGridLayout(Panelmportacion);
  EditName = new QLineEdit(Panelmportacion);
  EditName->setObjectName(QStringLiteral("EditName"));
  AsciiSel = new QComboBox(Panelmportacion);
  AsciiSel->setObjectName(QStringLiteral("AsciiSel"));
  // The order is part of the logic: AceptarExport passes the position, not the text, to
  // OutputCodeForExportPosition and WarnsBeforeExport.
  AsciiSel->addItems({QStringLiteral("Ascii"), QStringLiteral("Documento"), QStringLiteral("Excel"),
                      QStringLiteral("Html"), QStringLiteral("Pdf"), QStringLiteral("Texto - Solo Datos")});
  auto* address_box = new TAddressCombo(Panelmportacion);
  address_box->BeforePopup = [this] { ComboEmailDropDown(); };
  ComboEmail = address_box;
  ComboEmail->setObjectName(QStringLiteral("ComboEmail"));
  ComboEmail->setEditable(true);
  // Row 0 stands for all addresses. ComboEmailDelete refuses to remove it, and AceptarExport takes
  // a count above 1 to mean that there are real addresses.
  ComboEmail->addItem(QString::fromUtf8(kAllAddresses));
  // Adding the first item to an empty combo box selects it, so the selection and the text are
  // cleared again.
  ComboEmail->setCurrentIndex(-1);
  ComboEmail->setEditText({});
  // Keeps addresses in lower case while they are typed. Setting the text fires this signal again,
  // and the comparison ends that second round. The cursor is put back because setText moves it to
  // the end.
  connect(ComboEmail, &QComboBox::editTextChanged, this, [this](const QString& text) {
    const QString lower = text.toLower();
    if (lower == text) return;
    QLineEdit* edit = ComboEmail->lineEdit();
    const int cursor = edit->cursorPosition();
    edit->setText(lower);
    edit->setCursorPosition(cursor);
  });
  grid->addWidget(new QLabel(QStringLiteral("Nombre :"), Panelmportacion), 0, 0);
  grid->addWidget(EditName, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Formato :"), Panelmportacion), 1, 0);
  grid->addWidget(AsciiSel, 1, 1, 1, 2);
  email_label_ = new QLabel(QStringLiteral("Email :"), Panelmportacion);
  grid->addWidget(email_label_, 2, 0);
  grid->addWidget(ComboEmail, 2, 1, 1, 2);
  B_Aceptar001 = Button(QStringLiteral("B_Aceptar001"), QStringLiteral("&Aceptar"), Panelmportacion);
  B_Cancelar002 = Button(QStringLiteral("B_Cancelar002"), QStringLiteral("&Cancelar"), Panelmportacion);
  B_Load022 = Button(QStringLiteral("B_Load022"), QStringLiteral("&Cargar Email"), Panelmportacion);
  grid->addWidget(B_Aceptar001, 3, 0);
  grid->addWidget(B_Cancelar002, 3, 1);
  grid->addWidget(B_Load022, 3, 2);
  connect(B_Aceptar001, &QPushButton::clicked, this, &TKelvoReportLauncher::AceptarExport);
  connect(B_Cancelar002, &QPushButton::clicked, this, &TKelvoReportLauncher::CancelarExport);
  connect(B_Load022, &QPushButton::clicked, this, &TKelvoReportLauncher::LoadEmailClick);
  Panelmportacion->hide();
  for (QPushButton* b : {B_Aceptar001, B_Cancelar002, B_Load022}) b->setEnabled(false);
  // The filter has the combo box as parent and so lives as long as the box it serves.
  ComboEmail->view()->installEventFilter(new TDeleteKeyFilter([this] { return ComboEmailDelete(); }, ComboEmail));
}

void TKelvoReportLauncher::FormCreate() {
  TEForm::FormCreate();
  LoadTeclasFuncion();
}

// The margins command is added once at most, however often this is called. It needs a margins
// number, user "1" and an existing metrics directory.
void TKelvoReportLauncher::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  if (margins_command_ || MarginsNumber() == 0 || s.ActiveUser != "1" ||
      !DirectoryExists(s.EXECPATH + s.METRICSPATH)) {
    return;
  }
  margins_command_ = true;
  AddCommand(QStringLiteral("Már&genes"), kCmdMargenes);
}

void TKelvoReportLauncher::ConfigMargenes(uint8_t) {
  if (MarginsNumber() > 0) ShowMargenesDialog(this, MarginsNumber());
}

void TKelvoReportLauncher::showEvent(QShowEvent* event) {
  // Read before the base class handles the event, so that a change of HasShow there cannot hide
  // that this is the first show.
  const bool first = !HasShow;
  TEForm::showEvent(event);
  if (!first) return;
  TReportMailer* mailer = TReportMailer::Installed();
  // Looked up once, at the first show; ExportClick relies on this result and does not ask the
  // mailer again.
  load_enabled_on_show_ = mailer != nullptr && mailer->ListExists(EmailListNumber());
  if (!Settings().AllowEnvioEmail) {
    // Besides marking the mail controls as replaced, this keeps ExportClick from enabling the load
    // button.
    email_hidden_ = true;
    LoadImagenActivarEmails(email_label_, ComboEmail, nullptr, B_Aceptar001, B_Cancelar002, B_Load022,
                            Panelmportacion->width());
  }
}

void TKelvoReportLauncher::ComboEmailDropDown() {
  CheckEmailText(true, *ComboEmail);
  _DropDown = true;
}

bool TKelvoReportLauncher::ComboEmailDelete() {
  QAbstractItemView* view = ComboEmail->view();
  const int row = view->currentIndex().row();
  // Covers both no current row (-1) and the fixed row 0.
  if (row < 1) return false;
  // The list is closed while the row is removed and then opened again without it. Opening runs the
  // drop-down hook once more, by then with an empty text, so the deleted address is not offered to
  // it.
  ComboEmail->hidePopup();
  ComboEmail->removeItem(row);
  ComboEmail->setCurrentIndex(-1);
  ComboEmail->setEditText({});
  ComboEmail->showPopup();
  return true;
}

void TKelvoReportLauncher::SetExportName(const QString& name, int max_length) {
  EditName->setMaxLength(max_length);
  EditName->setText(name.left(max_length));
}

TCommonFields TKelvoReportLauncher::CommonFields() const {
  TCommonFields fields;
  fields.Title = windowTitle().toStdString();
  return fields;
}

// Gives no value when the report was not started or failed with an exception. The output is stored
// before the checks, so that a launcher's own PreChecks can already read it.
std::optional<int16_t> TKelvoReportLauncher::Run(int output) {
  run_output_ = output;
  // Applies to every output: without an installed printer even a preview or an export stops here.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) {
    ::UsersMessage(93);
    return std::nullopt;
  }
  if (!PanelBack->isEnabled()) return std::nullopt;
  if (!PreChecks()) return std::nullopt;
  // A launcher that prints itself sets LastResult when its file is written.
  LastResult.reset();
  own_file_.clear();
  if (RunsItself(output)) return LastResult;
  TLauncherRunUi ui(*this);
  TReportRunSequence sequence(ui);
  try {
    // The callback writes the common part before FillBlock, so a concrete launcher may overwrite
    // any of its fields. The export name is added here, which spares each CommonFields override
    // from doing it.
    LastResult = sequence.Run(LibraryName(), windowTitle().toStdString(), ReportCode(), static_cast<uint8_t>(output),
                              ReportFlag(), [this](TReportBlock& block) {
                                TCommonFields fields = CommonFields();
                                fields.ExportName = export_name_.toStdString();
                                FillCommonPart(block, Settings(), fields);
                                FillBlock(block);
                              });
  } catch (const std::exception& error) {
    LastResult.reset();
    MessageDlg(error.what(), mtError, mbOK);
  }
  return LastResult;
}

void TKelvoReportLauncher::RunButton(int output) {
  // Preview and printer runs carry no file name in the block.
  export_name_.clear();
  Run(output);
}

void TKelvoReportLauncher::CentreExportPanel() {
  // The size has to be settled first, since the position is computed from it: a panel 300 wide in
  // a window 800 wide starts at 250.
  Panelmportacion->adjustSize();
  Panelmportacion->move((width() - Panelmportacion->width()) / 2, (height() - Panelmportacion->height()) / 2);
}

void TKelvoReportLauncher::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  if (Panelmportacion->isVisible()) CentreExportPanel();
}

void TKelvoReportLauncher::ExportClick() {
  // Blocks the run buttons while the panel is open. CloseExportPanel has to enable them again, or
  // Run would refuse to start.
  PanelBack->setEnabled(false);
  CentreExportPanel();
  Panelmportacion->show();
  Panelmportacion->raise();
  B_Aceptar001->setEnabled(true);
  B_Cancelar002->setEnabled(true);
  // The list is offered for loading once per window, when the mailer had one at the first show and
  // mail is allowed.
  B_Load022->setEnabled(load_enabled_on_show_ && !list_loaded_ && !email_hidden_);
  B_Aceptar001->setFocus();
}

void TKelvoReportLauncher::CloseExportPanel() {
  PanelBack->setEnabled(true);
  Panelmportacion->hide();
  for (QPushButton* b : {B_Aceptar001, B_Cancelar002, B_Load022}) b->setEnabled(false);
  B_Pantalla003->setFocus();
}

void TKelvoReportLauncher::CancelarExport() { CloseExportPanel(); }

void TKelvoReportLauncher::LoadEmailClick() {
  if (TReportMailer* mailer = TReportMailer::Installed()) mailer->LoadList(EmailListNumber(), *ComboEmail);
  // Set even without a mailer, so the button stays off when the panel is opened again.
  list_loaded_ = true;
  B_Load022->setEnabled(false);
}

void TKelvoReportLauncher::AceptarExport() {
  // Must come before Run, which returns at once while PanelBack is disabled. It also means that
  // every early return below leaves the window usable.
  CloseExportPanel();
  const QString name = EditName->text().trimmed();
  if (name.isEmpty()) return;
  if (!ValidExportName(name)) {
    MessageDlg("Nombre de archivo no válido: " + name.toStdString(), mtWarning, mbOK);
    return;
  }
  const int position = AsciiSel->currentIndex();
  const int output = OutputCodeForExportPosition(position);
  // Code 0 is the preview, so it cannot stand for an export file.
  if (output == 0) return;
  if (WarnsBeforeExport(position) && MessageDlg(kExportWarningText, mtWarning, mbOK | mbCancel) != mrOk) return;

  // Held only for the length of the run, where the block callback reads it.
  export_name_ = name;
  const std::optional<int16_t> result = Run(output);
  export_name_.clear();
  // Ends without a message of its own when the run was refused, failed or finished with another
  // code.
  if (!result || *result != kReportDone) return;

  const TKelvoSettings& s = Settings();
  // A launcher that prints itself may have named its own file; otherwise the path is built from
  // the settings, the name and the output code.
  const QString path =
      own_file_.isEmpty() ? ReportExportPath(s.DATABASEPATH, s.REPORTPATH, name.toStdString(), output) : own_file_;
  const QFileInfo file(path);
  // A finished run is not taken as proof of a file: it must exist and hold at least one byte
  // before it is announced or mailed.
  if (!file.isFile() || file.size() == 0) {
    MessageDlg("El archivo no pudo ser creado: " + path.toStdString(), mtError, mbOK);
    return;
  }
  const QString address = ComboEmail->currentText().trimmed();
  TReportMailer* mailer = TReportMailer::Installed();
  // The address list is saved after each successful export, even when no address is chosen.
  if (mailer != nullptr) mailer->SaveList(EmailListNumber(), *ComboEmail);
  if (!address.isEmpty() && mailer == nullptr) {
    MessageDlg("Envío por correo no disponible en esta versión.", mtInformation, mbOK);
    return;
  }
  // Sending needs a chosen address and a list with more than its fixed first row. In the remaining
  // cases the user is told where the file is.
  if (mailer != nullptr && ComboEmail->count() > 1 && !address.isEmpty()) {
    mailer->Send(path, windowTitle(), *ComboEmail);
    return;
  }
  MessageDlg("El archivo ha sido creado en el directorio " + path.toStdString(), mtInformation, mbOK);
}

// A request's number wins when it is 0 or more; a negative one means not given. Then the
// SourceReporte property counts, and without it the mode is 0.
int LauncherMode(const TWindowRequest& request) {
  if (request.ReportNumber >= 0) return request.ReportNumber;
  const QVariant mode = request.Properties.value(QStringLiteral("SourceReporte"));
  return mode.isValid() ? mode.toInt() : 0;
}

void RegisterReportLauncher(std::string_view class_name, TReportLauncherFactory create) {
  TWindowClass window_class;
  window_class.Subsystem = 17;
  // The factory is moved into the closure, which the registered class keeps for later requests.
  // SourceReporte is set after the launcher is built, so its constructor must use the mode
  // argument instead. A null launcher is passed on as null.
  window_class.Create = [create = std::move(create)](const TWindowRequest& request) -> QDialog* {
    const int mode = LauncherMode(request);
    TKelvoReportLauncher* launcher = create(request.Owner, mode);
    if (launcher != nullptr) launcher->SourceReporte = mode;
    return launcher;
  };
  RegisterWindowClass(class_name, std::move(window_class));
}
