/*
 * Edits the company record: reads it into the tabs, lets the user change it and writes it back.
 * The first show opens the company tables and starts a short timer, whose timeout loads the first
 * company into the controls. Saving checks name, fiscal number and passwords, finds the record
 * again by CodigoEmp and stores only what changed. The logo lives in LogoBytes between loading and
 * saving, since the label shows just a rendering of it. Closing through done, or destroying the
 * window, also deactivates the window's own session.
 */
#include "core/shell/config_main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config/company_config.h"
#include "core/data/data_modules.h"
#include "core/data/table_paths.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/config_files_new_form.h"
#include "core/shell/directorios_form.h"
#include "core/shell/image_load_form.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/widgets/image_loader.h"
#include "engine/dataset/nuxtor_session.h"
#include "core/qt_text.h"

// Code of the company shown in the window. GetDatosEmpresa sets it and AceptarBtn012Click searches
// for it, so changing it in between would direct the save to another record.
std::string CodigoEmp;

namespace {

// As in the configurator's own warning, the question is whether to cancel: "No" continues.
constexpr const char* kConfigurarAviso =
    "El proceso de configuración de archivos altera las \rrestructuras de las base de datos, por lo que su uso\r"
    "debe ser restringido a usuarios inexpertos.\rDesea cancelar la operación ?";
constexpr int kNombreVacio = 96;

// A max_length of 0 leaves Qt's default limit in place.
QLineEdit* NewEdit(QWidget* parent, const char* name, int max_length = 0) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (max_length > 0) edit->setMaxLength(max_length);
  return edit;
}

// QSpinBox clamps what setValue gives it, so with a maximum of 65535 a value of 70000 shows as
// 65535 and a negative one as 0.
QSpinBox* NewNumber(QWidget* parent, const char* name, int maximum) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setRange(0, maximum);
  return edit;
}

QPlainTextEdit* NewMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  // Room for three lines of text plus 12 pixels: a line spacing of 16 gives a height of 60.
  memo->setFixedHeight(memo->fontMetrics().lineSpacing() * 3 + 12);
  return memo;
}

}  // namespace

// Builds the window without reading any company. The session is only configured here, not
// activated.
TConfigMainForm::TConfigMainForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), qzSConfig(std::make_unique<nuxtor::TNUXTORSession>()), modules_(modules) {
  setObjectName("ConfigMainForm");
  setWindowTitle("Archivo de Empresas");
  qzSConfig->SetSessionName("qzSessionConfig");
  qzSConfig->SetSessionType(nuxtor::stRemote);
  qzSConfig->SetRemoteEncryption(true);
  qzSConfig->SetRemoteAddress("127.0.0.1");

  LabelUbicacion = new QLabel(this);
  LabelUbicacion->setObjectName("LabelUbicacion");
  MainPage = new QTabWidget(this);
  MainPage->setObjectName("MainPage");
  // PanelInput is another name for the tab widget, so disabling it blocks the controls of all
  // pages until a company is loaded.
  PanelInput = MainPage;
  auto* basic = new QWidget;
  auto* directories = new QWidget;
  TabConexion = new QWidget;
  TabConexion->setObjectName("TabConexion");
  TabUsuarios = new QWidget;
  TabUsuarios->setObjectName("TabUsuarios");
  TabDataBase = new QWidget;
  TabDataBase->setObjectName("TabDataBase");
  BuildBasicPage(basic);
  BuildDirectoryPage(directories);
  BuildConnectionPage(TabConexion);
  BuildUsersPage(TabUsuarios);
  BuildDatabasePage(TabDataBase);
  MainPage->addTab(basic, "Datos Basicos");
  MainPage->addTab(directories, "Directorios");
  MainPage->addTab(TabConexion, "Conexión");
  MainPage->addTab(TabUsuarios, "Usuarios");
  MainPage->addTab(TabDataBase, "Base De Datos");
  // These pages start hidden. The connection page appears when the client/server box is ticked.
  for (QWidget* page : {TabConexion, TabUsuarios, TabDataBase}) MainPage->setTabVisible(MainPage->indexOf(page), false);

  BitBtn1 = new QPushButton("C&onfigurar", this);
  BitBtn1->setObjectName("BitBtn1");
  AceptarBtn012 = new QPushButton("&Grabar", this);
  AceptarBtn012->setObjectName("AceptarBtn012");
  CancelarBtn002 = new QPushButton("&Cancelar", this);
  CancelarBtn002->setObjectName("CancelarBtn002");
  // Keeps Enter in an edit from pressing a button and so saving or closing the window.
  for (QPushButton* button : {BitBtn1, AceptarBtn012, CancelarBtn002}) button->setAutoDefault(false);
  StatusText = new QLabel(this);
  StatusText->setObjectName("StatusText");
  connect(BitBtn1, &QPushButton::clicked, this, [this] { RunHandler([this] { BitBtn1Click(); }); });
  connect(AceptarBtn012, &QPushButton::clicked, this, [this] { RunHandler([this] { AceptarBtn012Click(); }); });
  connect(CancelarBtn002, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StatusText, 1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(AceptarBtn012);
  buttons->addWidget(CancelarBtn002);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelUbicacion);
  layout->addWidget(MainPage);
  layout->addLayout(buttons);
  resize(640, 680);

  TimerInit = new QTimer(this);
  TimerInit->setObjectName("TimerInit");
  // Fires once, 300 ms after FormShow starts it, so the window can be drawn before the record is
  // read.
  TimerInit->setSingleShot(true);
  TimerInit->setInterval(300);
  connect(TimerInit, &QTimer::timeout, this, [this] { RunHandler([this] { TimerInitTimer(); }); });
}

// Repeats the FormClose that done may already have run, because a window can be destroyed without
// passing through done.
TConfigMainForm::~TConfigMainForm() {
  FormClose();
  // FormDestroy: the company tables stay open for a first run's start-up.
  if (!InsideInstalation) modules_.SistemaFiles.EmpresaCloseFiles();
}

void TConfigMainForm::BuildBasicPage(QWidget* page) {
  auto* form = new QFormLayout(page);
  NombreEdit = NewEdit(page, "NombreEdit");
  SiglasEdit = NewEdit(page, "SiglasEdit", 40);
  NitEdit = NewEdit(page, "NitEdit", 20);
  RifEdit = NewEdit(page, "RifEdit", 20);
  // The fiscal labels take their texts again on show; these size the column.
  LabelNit = new QLabel(Q(Settings().IdentFiscal1), page);
  LabelRif = new QLabel(Q(Settings().IdentFiscal2), page);
  Direccion1 = NewMemo(page, "Direccion1");
  Direccion2 = NewMemo(page, "Direccion2");
  TelefonoEdit = NewEdit(page, "TelefonoEdit", 40);
  FaxEdit = NewEdit(page, "FaxEdit", 40);
  EMailEdit = NewEdit(page, "EMailEdit", 40);
  WebsiteEdit = NewEdit(page, "WebsiteEdit", 40);
  // The branch role, as stored: 0 none, 1 head office, 2 branch.
  ComboSucursales = new QComboBox(page);
  ComboSucursales->setObjectName("ComboSucursales");
  ComboSucursales->addItems({"Ninguna", "Casa Matriz", "Sucursal"});
  EditRepresentante = NewEdit(page, "EditRepresentante", 80);
  EditRifRepresentante = NewEdit(page, "EditRifRepresentante", 20);
  LabelRepresentante = new QLabel(Q(Settings().IdentFiscal2) + " Representante:", page);
  Check_TipoConexion = new QCheckBox("Activar conexión cliente servidor", page);
  Check_TipoConexion->setObjectName("Check_TipoConexion");
  CheckLogoReporte = new QCheckBox("Incluir Logo en los reportes", page);
  CheckLogoReporte->setObjectName("CheckLogoReporte");
  PanelLogo = new QFrame(page);
  PanelLogo->setObjectName("PanelLogo");
  PanelLogo->setFrameShape(QFrame::Box);
  PanelLogo->setMinimumSize(140, 90);
  // Both the panel and the label inside it are watched: a double-click on the picture reaches the
  // label, one beside it or on an empty panel reaches the panel. FormEventFilter treats them
  // alike.
  PanelLogo->installEventFilter(this);
  LogoImage = new QLabel(PanelLogo);
  LogoImage->setObjectName("LogoImage");
  LogoImage->setScaledContents(true);
  LogoImage->installEventFilter(this);
  (new QVBoxLayout(PanelLogo))->addWidget(LogoImage);
  form->addRow("Nombre :", NombreEdit);
  form->addRow("Siglas :", SiglasEdit);
  form->addRow(LabelNit, NitEdit);
  form->addRow(LabelRif, RifEdit);
  form->addRow("Dirección :", Direccion1);
  form->addRow("", Direccion2);
  form->addRow("Teléfonos :", TelefonoEdit);
  form->addRow("Fax :", FaxEdit);
  form->addRow("E-Mail :", EMailEdit);
  form->addRow("Web Site :", WebsiteEdit);
  form->addRow("Sucursales:", ComboSucursales);
  form->addRow(LabelRepresentante, EditRepresentante);
  form->addRow("", EditRifRepresentante);
  form->addRow(Check_TipoConexion);
  form->addRow(CheckLogoReporte);
  form->addRow("Logo :", PanelLogo);
  // The signal is clicked, which setChecked does not emit, so code that sets the box must call the
  // handler itself.
  connect(Check_TipoConexion, &QCheckBox::clicked, this, [this] { Check_TipoConexionClick(); });
}

// Creates the directory edits from one table of rows. Each row gives the member to fill, the
// object name, the label and the default used when the edit is checked on leaving.
void TConfigMainForm::BuildDirectoryPage(QWidget* page) {
  auto* form = new QFormLayout(page);
  const TKelvoSettings& s = Settings();
  struct TRow {
    QLineEdit** edit;
    const char* name;
    const char* label;
    const std::string* fallback;  // default of a checked edit; null: not checked
  };
  const TRow rows[] = {
      {&E_DirectorioDatos, "E_DirectorioDatos", "Directorio Datos :", &s.FIXDATAPATH},
      {&E_DirectorioHistoria, "E_DirectorioHistoria", "Directorio Historia :", &s.FIXHISTORICOPATH},
      {&E_DirectorioConfig, "E_DirectorioConfig", "Directorio Configuración :", &s.FIXCONFIGPATH},
      {&E_DirectorioUsuarios, "E_DirectorioUsuarios", "Directorio Formas :", &s.FIXSYSTEMPATH},
      {&E_DirectorioFormatos, "E_DirectorioFormatos", "Directorio Formatos de Impresión :", &s.FIXREPORTCONFIGPATH},
      {&E_DirectorioReportes, "E_DirectorioReportes", "Directorio de Reportes :", &s.FIXREPORTPATH},
      {&E_DirectorioPrivado, "E_DirectorioPrivado", "Directorio Local :", &s.FIXTMPPATH},
      {&E_DirectorioContabilidad, "E_DirectorioContabilidad", "Directorio de Contabilidad :", nullptr},
      {&Edit_CodeEmpresa, "Edit_CodeEmpresa", "Empresa Consolidadora :", nullptr},
      {&E_Manager, "E_Manager", "Directorio Manager :", &s.FIXREPORTPATH},
  };
  // Storing the new edit through row.edit sets the member first; the comparison with
  // Edit_CodeEmpresa further down depends on that.
  for (const TRow& row : rows) {
    QLineEdit* edit = NewEdit(page, row.name, 250);
    *row.edit = edit;
    auto* browse = new QPushButton("...", page);
    browse->setObjectName(QString(row.name) + "Button");
    browse->setAutoDefault(false);
    auto* line = new QHBoxLayout;
    line->addWidget(edit);
    line->addWidget(browse);
    form->addRow(row.label, line);
    // This row holds a company and not a directory: its button opens the record chooser, and the
    // event filter makes Backspace clear it. The continue skips the directory wiring.
    if (edit == Edit_CodeEmpresa) {
      connect(browse, &QPushButton::clicked, this, [this] { RunHandler([this] { OvcAttachedButton2Click(); }); });
      edit->installEventFilter(this);
      continue;
    }
    // The edit is captured by value, so each button keeps its own row's edit after the loop has
    // moved on.
    connect(browse, &QPushButton::clicked, this, [this, edit] { RunHandler([this, edit] { S1Click(edit); }); });
    // The accounting directory has no default, so it gets a browse button but no check on leaving.
    if (row.fallback != nullptr) {
      directory_defaults_.emplace_back(edit, *row.fallback);
      connect(edit, &QLineEdit::editingFinished, this, [this, edit] { E_DirectorioPrivadoExit(edit); });
    }
  }
}

void TConfigMainForm::BuildConnectionPage(QWidget* page) {
  auto* form = new QFormLayout(page);
  HostNameEdit = NewEdit(page, "HostNameEdit", 80);
  EditPConexion = NewNumber(page, "EditPConexion", 65535);
  EditPDireccion = NewEdit(page, "EditPDireccion", 40);
  EditAConexion = NewNumber(page, "EditAConexion", 65535);
  EditADireccion = NewEdit(page, "EditADireccion", 40);
  EditTimeOut = NewNumber(page, "EditTimeOut", 65535);
  EnablePingingCheckBox = new QCheckBox("Activar Pinging", page);
  EnablePingingCheckBox->setObjectName("EnablePingingCheckBox");
  EditPinging = NewNumber(page, "EditPinging", 65535);
  CompressionTrackBar = new QSlider(Qt::Horizontal, page);
  CompressionTrackBar->setObjectName("CompressionTrackBar");
  // The slider limits the compression level to 0 to 9; a stored value outside that is shown at the
  // nearest end.
  CompressionTrackBar->setRange(0, 9);
  EditUserADM = NewEdit(page, "EditUserADM", 20);
  EditPasswordADM = NewEdit(page, "EditPasswordADM", 20);
  EditPasswordADM->setEchoMode(QLineEdit::Password);
  EditUserBD = NewEdit(page, "EditUserBD", 20);
  EditPasswordBD = NewEdit(page, "EditPasswordBD", 20);
  EditPasswordBD->setEchoMode(QLineEdit::Password);
  B_Connect = new QPushButton("Conectar", page);
  B_Connect->setObjectName("B_Connect");
  B_Connect->setAutoDefault(false);
  form->addRow(new QLabel("Configuración de sesión remota", page));
  form->addRow("Servidor :", HostNameEdit);
  form->addRow("Puerto datos :", EditPConexion);
  form->addRow("Dirección datos :", EditPDireccion);
  form->addRow("Puerto administración :", EditAConexion);
  form->addRow("Dirección administración :", EditADireccion);
  form->addRow("Tiempo de espera :", EditTimeOut);
  form->addRow(EnablePingingCheckBox, EditPinging);
  form->addRow("Compresión :", CompressionTrackBar);
  form->addRow("Usuario administrador :", EditUserADM);
  form->addRow("Clave administrador :", EditPasswordADM);
  form->addRow("Usuario base de datos :", EditUserBD);
  form->addRow("Clave base de datos :", EditPasswordBD);
  form->addRow(B_Connect);
  connect(B_Connect, &QPushButton::clicked, this, [this] { RunHandler([this] { B_ConnectClick(); }); });
}

void TConfigMainForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Later show events must not run FormShow again, since its timer would reload the record over
  // what the user has typed.
  if (shown_) return;
  shown_ = true;
  RunHandler([this] { FormShow(); });
}

// Prepares the window and leaves the loading of the record to TimerInit. The input stays disabled
// until LeerEmpresa finds an active table.
void TConfigMainForm::FormShow() {
  const TKelvoSettings& s = Settings();
  LabelUbicacion->clear();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  PanelInput->setEnabled(false);
  // The tables are opened only when the companies file is there. Without it nothing is opened
  // here, and LeerEmpresa decides by whether the table is active.
  if (FileExists(WithPathDelimiter(s.LOCALPATH) + "Sempresas" + s.EXTDATOS)) {
    sistema.EmpresaOpenFiles();
    Direccion1->setFocus();
  }
  BitBtn1->setEnabled(!InsideInstalation);
  // Hidden, "&Grabar" moves into its place in the button row.
  BitBtn1->setVisible(s.ActiveUser == "1");
  TimerInit->start();
  const QString ident1 = Q(s.IdentFiscal1).trimmed();
  const QString ident2 = Q(s.IdentFiscal2).trimmed();
  LabelNit->setText(ident1);
  LabelRif->setText(ident2);
  // A fiscal identifier left blank in the settings hides both its label and its edit. Blank
  // includes one made of spaces, as the texts are trimmed first.
  LabelNit->setVisible(!ident1.isEmpty());
  NitEdit->setVisible(!ident1.isEmpty());
  LabelRif->setVisible(!ident2.isEmpty());
  RifEdit->setVisible(!ident2.isEmpty());
  // An identifier "RIF" gives "RIF Representante:". With a blank one the label keeps its text from
  // BuildBasicPage.
  if (!ident2.isEmpty()) LabelRepresentante->setText(ident2 + " Representante:");
  // Labels and edits were just shown or hidden, so the page's layout has to be computed again.
  MainPage->widget(0)->layout()->invalidate();
}

void TConfigMainForm::TimerInitTimer() {
  // If the method is called before the timeout, this cancels the pending one, which would
  // otherwise load the record a second time.
  TimerInit->stop();
  LeerEmpresa();
}

// Loads the first company in the order of the index FE_KEYDESCRIPCION. With an inactive table it
// returns early and the input stays disabled.
void TConfigMainForm::LeerEmpresa() {
  nuxtor::TNUXTORTable& company = modules_.SistemaFiles.FE_EMPRESA;
  if (!company.Active()) return;
  PanelInput->setEnabled(true);
  company.SetIndexName("FE_KEYDESCRIPCION");
  company.First();
  GetDatosEmpresa();
  BitBtn1->setEnabled(true);
}

// Copies the current record into the controls; the table must be active and stand on the wanted
// company. FillDatos is the reverse direction, so a field added to one usually belongs in the
// other.
void TConfigMainForm::GetDatosEmpresa() {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable& t = modules_.SistemaFiles.FE_EMPRESA;
  auto text = [&](const char* field) { return Q(t.FieldByName(field)->AsString()); };
  // Remembered so that the save can find this record again, wherever the cursor stands by then.
  CodigoEmp = t.FieldByName("FE_CODIGO")->AsString();
  LabelUbicacion->setText(QDir::currentPath());
  // The stored names; the installation's defaults only fill a new
  // company's empty ones.
  const QString nombre = text("FE_DESCRIPCION");
  // A default shown here differs from the empty stored name, so FillDatos stores it at the next
  // save even if the user changes nothing.
  NombreEdit->setText(nombre.isEmpty() ? Q(s.Nombre_Empresa) : nombre);
  // The default initials depend on the name being empty, not on the initials: a company with a
  // name and no initials shows an empty edit.
  SiglasEdit->setText(t.FieldByName("FE_DESCRIPCION")->AsString().empty() ? Q(s.Siglas_Empresa) : text("FE_SIGLAS"));
  NitEdit->setText(text("FE_NIT"));
  RifEdit->setText(text("FE_RIF"));
  Direccion1->setPlainText(text("FE_DIRECCION1"));
  Direccion2->setPlainText(text("FE_DIRECCION2"));
  TelefonoEdit->setText(text("FE_TELEFONO"));
  FaxEdit->setText(text("FE_TELEFAX"));
  EMailEdit->setText(text("FE_EMAIL"));
  WebsiteEdit->setText(text("FE_WEBSITE"));
  {
    // A companies table made before the branch role reads as "Ninguna".
    const nuxtor::TField* role = t.FindField("FE_TIPOSUCURSAL");
    const int tipo = role != nullptr && !role->IsNull() ? role->AsInteger() : 0;
    // The stored number is the combo's index. Only 1 and 2 are taken as they are; 0, 7 or -1
    // select "Ninguna".
    ComboSucursales->setCurrentIndex(tipo == 1 || tipo == 2 ? tipo : 0);
  }
  if (t.FindField("FE_REPRESENTANTE") != nullptr) EditRepresentante->setText(text("FE_REPRESENTANTE"));
  if (t.FindField("FE_RIFREPRESENTANTE") != nullptr) EditRifRepresentante->setText(text("FE_RIFREPRESENTANTE"));
  E_DirectorioDatos->setText(text("FE_DIRDATOS"));
  E_DirectorioHistoria->setText(text("FE_DIRHISTORIA"));
  E_DirectorioConfig->setText(text("FE_DIRSISTEMA"));
  E_DirectorioUsuarios->setText(text("FE_DIRFORMAS"));
  E_DirectorioFormatos->setText(text("FE_DIRFORMATOS"));
  E_DirectorioReportes->setText(text("FE_DIRREPORTES"));
  E_DirectorioPrivado->setText(text("FE_DIRLOCAL"));
  E_DirectorioContabilidad->setText(text("FE_DIRCONTABILIDAD"));
  Edit_CodeEmpresa->setText(text("FE_EMPRESAACTIVA"));
  E_Manager->setText(text("FE_DIRMANAGER"));
  Check_TipoConexion->setChecked(t.FieldByName("FE_TIPOCONEXION")->AsBoolean());
  HostNameEdit->setText(text("FE_HOSTNAME"));
  EditPConexion->setValue(t.FieldByName("FE_MAINPORT")->AsInteger());
  EditPDireccion->setText(text("FE_MAINIP"));
  EditAConexion->setValue(t.FieldByName("FE_ADMINPORT")->AsInteger());
  EditADireccion->setText(text("FE_ADMINIP"));
  EditTimeOut->setValue(t.FieldByName("FE_TIMEOUT")->AsInteger());
  EnablePingingCheckBox->setChecked(t.FieldByName("FE_ACTIVEPING")->AsBoolean());
  EditPinging->setValue(t.FieldByName("FE_PINGINTERVAL")->AsInteger());
  CompressionTrackBar->setValue(t.FieldByName("FE_COMPRESSION")->AsInteger());
  EditUserADM->setText(text("FE_USERADM"));
  // The stored passwords are encrypted, so they are decrypted for the edit; AceptarBtn012Click
  // encrypts them again before comparing and storing.
  EditPasswordADM->setText(Q(DescifrarClave(t.FieldByName("FE_PASSWORDADM")->AsString())));
  EditUserBD->setText(text("FE_USERBD"));
  EditPasswordBD->setText(Q(DescifrarClave(t.FieldByName("FE_PASSWORDBD")->AsString())));
  CheckLogoReporte->setChecked(t.FieldByName("FE_LOGOREPORTE")->AsBoolean());
  // FillDatos compares these bytes with the stored ones, so they must stay as read until the user
  // picks another picture.
  LogoBytes = TSistemaFiles::LoadImagen(*t.FieldByName("FE_LOGO"));
  ShowLogo();
  // setChecked above does not emit clicked, so the connection tab's visibility has to be brought
  // in line by hand.
  Check_TipoConexionClick();
}

void TConfigMainForm::ShowLogo() {
  // Shown when the bytes read as a picture, hidden otherwise; its panel
  // stays to be double-clicked.
  LogoImage->clear();
  LoadImagen(*LogoImage, LogoBytes);
}

// Writes the controls into the current record, which the caller must have put in edit mode, and
// returns whether a field changed. Posting or cancelling is the caller's task, and so are the two
// passwords, which need encrypting first.
bool TConfigMainForm::FillDatos() {
  nuxtor::TNUXTORTable& t = modules_.SistemaFiles.FE_EMPRESA;
  // Only what differs from the stored value is written, so that saving an
  // unchanged window leaves the record exactly as it was (a null stays
  // null, a memo keeps its line breaks).
  bool changed = false;
  auto set = [&](const char* field, const QString& value) {
    nuxtor::TField* f = t.FieldByName(field);
    QString stored = Q(f->AsString());
    // The memo returns "\n" as its line break, so stored breaks are converted for the comparison:
    // a stored "A\r\nB" equals "A\nB" and is not written. The pair must be replaced before the
    // single "\r", or it would become two breaks.
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (stored == value) return;
    f->SetAsString(S(value));
    changed = true;
  };
  auto set_integer = [&](const char* field, int value) {
    nuxtor::TField* f = t.FieldByName(field);
    if (!f->IsNull() && f->AsInteger() == value) return;
    // Null and 0 look the same in the control. A null field with 0 stays null, a null field with 5
    // becomes 5, and a stored 5 with 0 becomes 0.
    if (f->IsNull() && value == 0) return;
    f->SetAsInteger(value);
    changed = true;
  };
  auto set_boolean = [&](const char* field, bool value) {
    nuxtor::TField* f = t.FieldByName(field);
    if (f->AsBoolean() == value) return;
    f->SetAsBoolean(value);
    changed = true;
  };
  set("FE_DESCRIPCION", NombreEdit->text());
  set("FE_SIGLAS", SiglasEdit->text());
  set("FE_NIT", NitEdit->text());
  set("FE_RIF", RifEdit->text());
  set("FE_DIRECCION1", Direccion1->toPlainText());
  set("FE_DIRECCION2", Direccion2->toPlainText());
  set("FE_TELEFONO", TelefonoEdit->text());
  set("FE_TELEFAX", FaxEdit->text());
  set("FE_EMAIL", EMailEdit->text());
  set("FE_WEBSITE", WebsiteEdit->text());
  // The optional columns are written under the same test that GetDatosEmpresa uses to read them; a
  // table without them is saved without these values.
  if (t.FindField("FE_TIPOSUCURSAL") != nullptr) set_integer("FE_TIPOSUCURSAL", ComboSucursales->currentIndex());
  if (t.FindField("FE_REPRESENTANTE") != nullptr) set("FE_REPRESENTANTE", EditRepresentante->text());
  if (t.FindField("FE_RIFREPRESENTANTE") != nullptr) set("FE_RIFREPRESENTANTE", EditRifRepresentante->text());
  set("FE_DIRDATOS", E_DirectorioDatos->text());
  set("FE_DIRHISTORIA", E_DirectorioHistoria->text());
  set("FE_DIRSISTEMA", E_DirectorioConfig->text());
  set("FE_DIRFORMAS", E_DirectorioUsuarios->text());
  set("FE_DIRFORMATOS", E_DirectorioFormatos->text());
  set("FE_DIRREPORTES", E_DirectorioReportes->text());
  set("FE_DIRLOCAL", E_DirectorioPrivado->text());
  set("FE_DIRCONTABILIDAD", E_DirectorioContabilidad->text());
  set("FE_EMPRESAACTIVA", Edit_CodeEmpresa->text());
  set("FE_DIRMANAGER", E_Manager->text());
  set_boolean("FE_TIPOCONEXION", Check_TipoConexion->isChecked());
  set("FE_HOSTNAME", HostNameEdit->text());
  set_integer("FE_MAINPORT", EditPConexion->value());
  set("FE_MAINIP", EditPDireccion->text());
  set_integer("FE_ADMINPORT", EditAConexion->value());
  set("FE_ADMINIP", EditADireccion->text());
  set_integer("FE_TIMEOUT", EditTimeOut->value());
  set_boolean("FE_ACTIVEPING", EnablePingingCheckBox->isChecked());
  set_integer("FE_PINGINTERVAL", EditPinging->value());
  set_integer("FE_COMPRESSION", CompressionTrackBar->value());
  set("FE_USERADM", EditUserADM->text());
  set("FE_USERBD", EditUserBD->text());
  set_boolean("FE_LOGOREPORTE", CheckLogoReporte->isChecked());
  // Compared byte by byte, so an untouched logo is not written and does not mark the record as
  // changed.
  if (TSistemaFiles::LoadImagen(*t.FieldByName("FE_LOGO")) != LogoBytes) {
    t.FieldByName("FE_LOGO")->SetAsBytes(LogoBytes);
    changed = true;
  }
  return changed;
}

// Saves the company and closes the window. A refused name, fiscal number or password returns
// before done, so the window stays open with what was typed.
void TConfigMainForm::AceptarBtn012Click() {
  if (NombreEdit->text().trimmed().isEmpty()) {
    UsersMessage(kNombreVacio);
    NombreEdit->setFocus();
    return;
  }
  // The check gets the label's text along with the number, and that text is the identifier name
  // set in FormShow.
  if (!RUC_Valido(2, S(LabelRif->text()), S(RifEdit->text()))) return;
  // Both passwords are checked before the record is touched: a refused one
  // stores nothing.
  std::string password_adm, password_bd, error;
  // Each call leaves the encrypted text in its output string or a message in error. The second
  // password is not tried when the first is refused, so the message belongs to the one that
  // failed.
  if (!CifrarClave(S(EditPasswordADM->text()), password_adm, error) ||
      !CifrarClave(S(EditPasswordBD->text()), password_bd, error)) {
    MessageDlg(error, mtError, mbOK);
    return;
  }
  nuxtor::TNUXTORTable& company = modules_.SistemaFiles.FE_EMPRESA;
  if (company.Active()) {
    bool found = false;
    // The table is shared through the data modules, so its cursor may have moved since loading.
    // The search goes by code, and the break leaves the cursor on the record that Edit needs.
    for (company.First(); !company.Eof(); company.Next()) {
      if (company.FieldByName("FE_CODIGO")->AsString() == CodigoEmp) {
        found = true;
        break;
      }
    }
    if (found) {
      // Edit mode must begin before FillDatos sets a field. From here on the record ends in either
      // Post or Cancel.
      company.Edit();
      try {
        bool changed = FillDatos();
        for (const auto& [field, password] : {std::pair{"FE_PASSWORDADM", &password_adm},
                                              std::pair{"FE_PASSWORDBD", &password_bd}}) {
          // The comparison is between encrypted texts, so the stored value is not decrypted here.
          // An equal one is skipped and does not count as a change.
          if (company.FieldByName(field)->AsString() == *password) continue;
          company.FieldByName(field)->SetAsString(*password);
          changed = true;
        }
        if (changed) {
          // Cleared only together with a real change; an unchanged record is cancelled and keeps
          // its status.
          company.FieldByName("FE_STATUS")->SetAsBoolean(false);
          company.Post();
        } else {
          company.Cancel();
        }
      } catch (...) {
        // Takes the table out of edit mode before passing the error on. The exception skips done,
        // so the window stays open, and RunHandler hands the error to the application's handler.
        company.Cancel();
        throw;
      }
    }
  }
  done(mrOk);
}

// Runs when a checked directory edit is left or Enter is pressed in it. The edit is looked up in
// directory_defaults_ for its fallback; one that is not listed is ignored.
void TConfigMainForm::E_DirectorioPrivadoExit(QLineEdit* edit) {
  for (const auto& [control, fallback] : directory_defaults_) {
    if (control != edit) continue;
    std::string text = S(edit->text());
    std::string error;
    // When the check passes, the edit is left as typed. When it fails, the edit takes whatever
    // text the call left in its argument.
    if (CheckDirectorio(text, fallback, error)) return;
    edit->setText(Q(text));
    // The slot is connected without RunHandler, so the error is handed straight to the
    // application's handler; throwing it here would pass through Qt.
    HandleApplicationException(std::make_exception_ptr(ErrorMessages(error)));
    return;
  }
}

// Lets the user pick a directory for the given edit. Cancelling the picker leaves the edit as it
// was.
void TConfigMainForm::S1Click(QLineEdit* edit) {
  TDirectorios picker(this);
  picker.IsOnlyDirectory = true;
  picker.SourcePath = Q(Settings().DATABASEPATH);
  const QString text = ConDelimitador(edit->text());
  // The picker starts at the typed directory only if that exists; an empty or unknown one leaves
  // it at its own starting point.
  if (!text.isEmpty() && ExisteDirectorio(S(text))) picker.Start(text);
  if (picker.exec() == QDialog::Accepted) edit->setText(ConDelimitador(picker.Data->text()));
}

void TConfigMainForm::Check_TipoConexionClick() {
  MainPage->setTabVisible(MainPage->indexOf(TabConexion), Check_TipoConexion->isChecked());
}

// Works on a copy of the bytes held by the editor: LogoBytes changes only when the editor is
// accepted, and the record only when the window is saved.
void TConfigMainForm::LogoImageDblClick() {
  TImageLoadForm editor(this);
  editor.SetPicture(LogoBytes);
  if (editor.exec() != QDialog::Accepted) return;
  LogoBytes = editor.Picture();
  ShowLogo();
}

void TConfigMainForm::BitBtn1Click() {
  // Any answer but "No" abandons the action, closing the box included.
  if (MessageDlg(kConfigurarAviso, mtWarning, mbYes | mbNo) != mrNo) return;
  TKelvoConfigFilesNewForm configurator(modules_, this);
  // Runs modally with this window as parent, so the company cannot be edited or saved from here
  // meanwhile.
  configurator.exec();
}

bool TConfigMainForm::FormEventFilter(QObject* watched, QEvent* event) {
  if ((watched == LogoImage || watched == PanelLogo) && event->type() == QEvent::MouseButtonDblClick) {
    // The filter is called from Qt's event delivery, so the handler runs under RunHandler.
    // Returning true ends the event here, so a double-click on the label does not go on to the
    // panel and open the editor twice.
    RunHandler([this] { LogoImageDblClick(); });
    return true;
  }
  // The text is a code and location put together by the chooser, so Backspace removes it whole and
  // not by characters.
  if (watched == Edit_CodeEmpresa && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    Edit_CodeEmpresa->clear();
    return true;
  }
  // Events not handled above go to the base form, which must still see them.
  return TEForm::FormEventFilter(watched, event);
}

// Save and cancel both end here, so the session is deactivated before the dialog closes whichever
// way it is left.
void TConfigMainForm::done(int result) {
  FormClose();
  TEForm::done(result);
}

// Also runs in the destructor, where an escaping exception would end the program, so errors of the
// standard kind are swallowed.
void TConfigMainForm::FormClose() {
  try {
    qzSConfig->SetActive(false);
  } catch (const std::exception&) {
    // A server gone meanwhile has nothing left to close.
  }
}

void RegisterConfigMainForm(TKelvoDataModules& modules) {
  TWindowClass window;
  window.Subsystem = 4;
  // The modules are captured by reference and must outlive the registration, since a window may be
  // requested at any time until then.
  window.Create = [&modules](const TWindowRequest& request) { return new TConfigMainForm(modules, request.Owner); };
  RegisterWindowClass("TConfigMainForm", window);
}

// Chooses the consolidating company from the accounting program's companies table, found in the
// accounting directory typed in the window, saved or not.
void TConfigMainForm::OvcAttachedButton2Click() {
  const std::string file =
      S(ConDelimitador(E_DirectorioContabilidad->text())) + std::string(FC_EMPRESAS) + Settings().EXTDATOS;
  if (!FileExists(file)) {
    MessageDlg("El archivo de Empresas contables no se encuentra en el directorio especificado.", mtInformation, mbOK);
    return;
  }
  const TTableLocation location = LocateTableFile(file);
  // A separate local table, opened read-only, so browsing it neither changes the accounting data
  // nor moves the cursor of this window's company table.
  nuxtor::TNUXTORTable companies;
  companies.SetDatabaseName(location.Directory + "/");
  companies.SetTableName(location.TableName);
  companies.SetReadOnly(true);
  companies.Open();
  TRecordChoice choice;
  choice.SourceName = "INFORMACION DE EMPRESAS";
  choice.Table = &companies;
  choice.KeyField = "CODIGO";
  choice.MinWidth = 100;
  const std::string chosen = ChooseRecord(this, choice);
  // An empty result means that nothing was chosen, and the edit keeps its text.
  if (chosen.empty()) return;
  // The chooser returns only the key, so the record is searched again to get its location.
  for (companies.First(); !companies.Eof(); companies.Next()) {
    if (companies.FieldByName("CODIGO")->AsString() != chosen) continue;
    // Code "01" with location "DATOS" gives "01-DATOS", which then passes through ConDelimitador
    // as the directories do.
    Edit_CodeEmpresa->setText(
        ConDelimitador(Q(chosen + "-" + companies.FieldByName("UBICACION")->AsString())));
    break;
  }
}
