/*
 * Builds and runs the form that edits the active user's mail account. The account file is read
 * into the fields on the first show; from then on the fields are the only working copy, and both
 * saving and testing collect them through Cuenta. The manual server settings sit in a second panel
 * floating over the main one, and just one of the two panels is enabled at a time. Saving closes
 * the form, while a test leaves it open and writes nothing to the account file.
 */
#include "printing/windows/config_email_form.h"

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "printing/document_mailer.h"
#include "printing/mail_outbox.h"
#include "printing/windows/mail_prompts.h"

namespace {

// The length limit holds for text set by code as well as for typing, so it also applies to what
// LoadData puts in.
QLineEdit* Campo(QWidget* parent, const char* name, int max_length) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(max_length);
  return edit;
}

// Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a field would
// then click one of them. Switching it off leaves saving and testing to a deliberate press.
QPushButton* Boton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TqzConfigEmailForm::TqzConfigEmailForm(TKelvoDataModules& data, QWidget* owner) : TEForm(owner), data_(data) {
  setObjectName(QStringLiteral("qzConfigEmailForm"));
  setWindowTitle(QStringLiteral("Configuración de Cuenta"));
  auto* layout = new QVBoxLayout(this);
  PanelPrincipal = new QWidget(this);
  PanelPrincipal->setObjectName(QStringLiteral("PanelPrincipal"));
  auto* grid = new QGridLayout(PanelPrincipal);
  grid->addWidget(new QLabel(QStringLiteral("Correo : "), PanelPrincipal), 0, 0);
  Edit_Users = Campo(PanelPrincipal, "Edit_Users", 30);
  grid->addWidget(Edit_Users, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Contraseña : "), PanelPrincipal), 1, 0);
  Edit_Pass = Campo(PanelPrincipal, "Edit_Pass", 30);
  Edit_Pass->setEchoMode(QLineEdit::Password);
  grid->addWidget(Edit_Pass, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Nombre : "), PanelPrincipal), 2, 0);
  Edit_Nombre = Campo(PanelPrincipal, "Edit_Nombre", 30);
  grid->addWidget(Edit_Nombre, 2, 1);
  auto* group = new QGroupBox(QStringLiteral("Servidor"), PanelPrincipal);
  group->setObjectName(QStringLiteral("GroupServidor"));
  auto* group_layout = new QHBoxLayout(group);
  const char* providers[] = {"OutLook", "GMail", "Yahoo", "Otra"};
  for (int i = 0; i < 4; ++i) {
    GroupServidor[i] = new QRadioButton(QString::fromLatin1(providers[i]), group);
    GroupServidor[i]->setObjectName(QStringLiteral("GroupServidor%1").arg(i));
    group_layout->addWidget(GroupServidor[i]);
  }
  // Checked before the toggled signals are connected, so nothing reacts to it; the ServidorChange
  // call at the end of the constructor sets the matching button state.
  GroupServidor[0]->setChecked(true);
  grid->addWidget(group, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  B_ConfigManual007 = Boton(PanelPrincipal, "B_ConfigManual007", QStringLiteral("Configuración Manual"));
  B_Test022 = Boton(PanelPrincipal, "B_Test022", QStringLiteral("&Test"));
  B_Guardar001 = Boton(PanelPrincipal, "B_Guardar001", QStringLiteral("Guardar"));
  B_Salida005 = Boton(PanelPrincipal, "B_Salida005", QStringLiteral("Salir"));
  buttons->addWidget(B_ConfigManual007);
  buttons->addStretch();
  for (QPushButton* b : {B_Test022, B_Guardar001, B_Salida005}) buttons->addWidget(b);
  grid->addLayout(buttons, 4, 0, 1, 2);
  layout->addWidget(PanelPrincipal);

  // The manual set-up, over the main panel while it is in use.
  PanelManual = new QFrame(this);
  PanelManual->setObjectName(QStringLiteral("PanelManual"));
  PanelManual->setFrameShape(QFrame::Panel);
  PanelManual->setFrameShadow(QFrame::Raised);
  PanelManual->setAutoFillBackground(true);
  auto* manual = new QGridLayout(PanelManual);
  manual->addWidget(new QLabel(QStringLiteral("Servidor de Correo Electronico :"), PanelManual), 0, 0);
  Edit_Servidor = Campo(PanelManual, "Edit_Servidor", 255);
  manual->addWidget(Edit_Servidor, 0, 1);
  manual->addWidget(new QLabel(QStringLiteral("Puerto del Servidor de Salida : "), PanelManual), 1, 0);
  Edit_Puerto = Campo(PanelManual, "Edit_Puerto", 8);
  // Eight digits at most, in step with the field's length limit. The validator restrains typing
  // only; text set by code is not checked by it.
  Edit_Puerto->setValidator(new QIntValidator(0, 99999999, Edit_Puerto));
  Edit_Puerto->setText(QStringLiteral("0"));
  manual->addWidget(Edit_Puerto, 1, 1);
  manual->addWidget(new QLabel(QStringLiteral("Usar Conexión Cifrada :"), PanelManual), 2, 0);
  ComboBox1 = new QComboBox(PanelManual);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Ninguno"), QStringLiteral("SSL"), QStringLiteral("TSL"), QStringLiteral("Autom.")});
  manual->addWidget(ComboBox1, 2, 1);
  auto* manual_buttons = new QHBoxLayout;
  B_Aceptar001 = Boton(PanelManual, "B_Aceptar001", QStringLiteral("Guardar"));
  B_Cancelar002 = Boton(PanelManual, "B_Cancelar002", QStringLiteral("Cancelar"));
  manual_buttons->addStretch();
  manual_buttons->addWidget(B_Aceptar001);
  manual_buttons->addWidget(B_Cancelar002);
  manual->addLayout(manual_buttons, 3, 0, 1, 2);
  // This frame is in no layout, so its size has to be set by hand, and it keeps the place it is
  // given when it is opened.
  PanelManual->adjustSize();
  PanelManual->hide();
  PanelManual->setEnabled(false);

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(StatusBar1);

  // Changing the provider fires toggled twice, for the button left and for the one chosen.
  // ServidorChange reads the group afresh each time, so the extra call does no harm.
  for (QRadioButton* choice : GroupServidor)
    connect(choice, &QRadioButton::toggled, this, [this] { ServidorChange(); });
  connect(B_Guardar001, &QPushButton::clicked, this, [this] { B_Guardar001Click(); });
  // The manual panel's "Guardar" runs the same save as the main one: it stores the whole account
  // and closes the form, not just the panel.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Guardar001Click(); });
  connect(B_Test022, &QPushButton::clicked, this, [this] { B_Test022Click(); });
  connect(B_ConfigManual007, &QPushButton::clicked, this, [this] { B_ConfigManual007Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Cancelar002Click(); });
  connect(B_Salida005, &QPushButton::clicked, this, [this] { done(mrCancel); });
  ServidorChange();
  FormCreate();
}

// Falls back to 0, the first provider, if no button is checked, so the result is always a valid
// index into GroupServidor.
int TqzConfigEmailForm::Servidor() const {
  for (int i = 0; i < 4; ++i)
    if (GroupServidor[i]->isChecked()) return i;
  return 0;
}

// The manual settings can be opened only for the provider kOtra.
void TqzConfigEmailForm::ServidorChange() { B_ConfigManual007->setEnabled(Servidor() == kOtra); }

// Address and host lose surrounding blanks, while password and display name are taken exactly as
// typed. An empty port converts to 0, and a combo box without a selection (-1) is raised to 0
// before the cast to an unsigned byte. The manual fields are read whichever provider is chosen.
RegMail TqzConfigEmailForm::Cuenta() const {
  RegMail account;
  account.NameCorreo = Edit_Users->text().trimmed().toStdString();
  account.Password = Edit_Pass->text().toStdString();
  account.NameUsuario = Edit_Nombre->text().toStdString();
  account.TipoServidor = static_cast<uint8_t>(Servidor());
  account.IndyHost = Edit_Servidor->text().trimmed().toStdString();
  account.IndyPuerto = Edit_Puerto->text().toInt();
  account.IndyConexion = static_cast<uint8_t>(std::max(0, ComboBox1->currentIndex()));
  return account;
}

void TqzConfigEmailForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A form can be shown more than once; loading again would overwrite what the user has typed
  // since.
  if (loaded_) return;
  loaded_ = true;
  LoadData();
}

// A read error is reported and then handled like a missing account: the fields keep the values the
// constructor gave them.
void TqzConfigEmailForm::LoadData() {
  std::optional<RegMail> account;
  try {
    account = LeerCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser));
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
  }
  if (!account) return;
  Edit_Users->setText(QString::fromStdString(account->NameCorreo.str()));
  Edit_Pass->setText(QString::fromStdString(account->Password.str()));
  Edit_Nombre->setText(QString::fromStdString(account->NameUsuario.str()));
  Edit_Servidor->setText(QString::fromStdString(account->IndyHost.str()));
  // The stored byte is capped at the last button, so a 7 in the file selects index 3 instead of
  // running past the array. Checking the button also updates the manual button through toggled.
  GroupServidor[std::min<int>(account->TipoServidor, 3)]->setChecked(true);
  Edit_Puerto->setText(QString::number(account->IndyPuerto));
  ComboBox1->setCurrentIndex(std::min<int>(account->IndyConexion, 3));
}

// The form closes only after a successful write. On an error it stays open with the fields
// untouched, so the user can try again.
void TqzConfigEmailForm::B_Guardar001Click() {
  try {
    GuardarCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser), Cuenta());
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  done(mrOk);
}

// Tests the account as the fields hold it, saved or not, by sending a message from the address to
// itself. Nothing is sent until the address and name pass VerificarCamposCorreo.
void TqzConfigEmailForm::B_Test022Click() {
  const std::string falta = VerificarCamposCorreo(Edit_Users->text().trimmed().toStdString(),
                                                  Edit_Nombre->text().toStdString());
  if (!falta.empty()) {
    MessageDlg(falta, mtInformation, mbOK);
    return;
  }
  StatusBar1->setText(QStringLiteral("Realizando Prueba de Conexión ...."));
  setEnabled(false);
  // The destructor clears the status text and enables the form on every way out: a cancelled
  // password prompt, an exception or the normal end. It runs last, so the result message appears
  // while the form is still disabled.
  struct TRestore {
    TqzConfigEmailForm* form;
    ~TRestore() {
      form->StatusBar1->clear();
      form->setEnabled(true);
    }
  } restore{this};
  std::string clave = Edit_Pass->text().toStdString();
  if (clave.empty()) {
    const std::optional<std::string> asked = PedirClaveCorreo(data_, this, Edit_Nombre->text().toStdString());
    if (!asked || asked->empty()) return;
    // A password given at the prompt serves this test only; it goes to the outbox and is not
    // copied into Edit_Pass.
    clave = *asked;
  }
  const RegMail account = Cuenta();
  TOpcionesEnvio opciones;
  opciones.Spool = MailSettings().Spool;
  const MailOutbox outbox(ConexionCorreo(account, MailSettings().Proveedores), account.NameCorreo.str(), clave,
                          opciones);
  TMensajeCorreo m;
  m.From = account.NameCorreo.str();
  m.FromName = account.NameUsuario.str();
  m.To = {account.NameCorreo.str()};
  m.Subject = kAsuntoPrueba;
  m.Body = kCuerpoPrueba;
  std::future<TResultadoCorreo> pending = outbox.EnviarEnSegundoPlano(m);
  const TResultadoCorreo r = EsperarEnvio(pending);
  if (r.Ok) MessageDlg("Correo Registrado Exitosamente", mtInformation, mbOK);
  else MessageDlg(kConexionNoDisponible, mtError, mbOK);
}

void TqzConfigEmailForm::B_ConfigManual007Click() {
  // The size must be settled before centring, which depends on it: a 300-wide panel in a 400-wide
  // form lands at x = 50.
  PanelManual->adjustSize();
  PanelManual->move((width() - PanelManual->width()) / 2, (height() - PanelManual->height()) / 2);
  PanelManual->setEnabled(true);
  PanelManual->show();
  PanelManual->raise();
  // With the main panel disabled, the manual one has to be left through its own buttons.
  PanelPrincipal->setEnabled(false);
  B_Aceptar001->setFocus();
}

// Undoes B_ConfigManual007Click by handing control back to the main panel, and returns host and
// port to their initial values.
void TqzConfigEmailForm::B_Cancelar002Click() {
  PanelManual->hide();
  PanelManual->setEnabled(false);
  PanelPrincipal->setEnabled(true);
  Edit_Servidor->clear();
  Edit_Puerto->setText(QStringLiteral("0"));
}
