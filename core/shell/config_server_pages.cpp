// The company file window's server pages: "Conectar", the users and the
// databases of the server, all through the remote administration session
// qzSConfig.
#include <filesystem>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/config/company_config.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/config_main_form.h"
#include "core/shell/directorios_form.h"
#include "engine/dataset/nuxtor_session.h"
#include "core/qt_text.h"

namespace {

// Builds two list-and-detail pages and fills them once a server session is active. B_ConnectClick
// passes the connection controls to the session, activates it, loads both lists and only then
// reveals the tabs. Later button clicks reach AddUserButtonClick through a numeric Tag, 0 to 4 for
// users and 6 to 10 for databases, while UserState and DatabaseState tell the save branches
// whether to add or edit. After a write the list is read again from the server, a row is chosen
// and its details reloaded. The page builders must run first, because the handlers use their
// controls unchecked.
constexpr const char* kIndiqueUsuario = "Indique usuario y clave para conectar al servidor.";
constexpr const char* kBorrarUsuario = "Seguro de querrer eliminar el usuario ?";
constexpr const char* kBorrarBase = "Seguro de querrer eliminar la base de datos ?";
constexpr const char* kActualizado = "Registro actualizado.";

// The tag serves twice: as the "Tag" property the click handler reads back, and in the object
// name, so tag 3 gives "UserButton3". The database buttons are made here too and carry the same
// "UserButton" prefix, so a tag must stay unique across both pages.
QPushButton* TagButton(QWidget* parent, const char* caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString("UserButton%1").arg(tag));
  button->setProperty("Tag", tag);
  // Keeps Enter, pressed in one of the edits, from triggering whichever button a dialog would pick
  // as its default.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

void TConfigMainForm::BuildUsersPage(QWidget* page) {
  UsersListBox = new QListWidget(page);
  UsersListBox->setObjectName("UsersListBox");
  PanelUsers = new QWidget(page);
  PanelUsers->setObjectName("PanelUsers");
  UserNameEdit = new QLineEdit(PanelUsers);
  UserNameEdit->setObjectName("UserNameEdit");
  PasswordEdit = new QLineEdit(PanelUsers);
  PasswordEdit->setObjectName("PasswordEdit");
  EditConfirmPass = new QLineEdit(PanelUsers);
  EditConfirmPass->setObjectName("EditConfirmPass");
  for (QLineEdit* edit : {UserNameEdit, PasswordEdit, EditConfirmPass}) edit->setMaxLength(255);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  EditConfirmPass->setEchoMode(QLineEdit::Password);
  UserDescriptionMemo = new QPlainTextEdit(PanelUsers);
  UserDescriptionMemo->setObjectName("UserDescriptionMemo");
  AdministratorCheckBox = new QCheckBox("Administrador", PanelUsers);
  AdministratorCheckBox->setObjectName("AdministratorCheckBox");
  EditConexiones = new QSpinBox(PanelUsers);
  EditConexiones->setObjectName("EditConexiones");
  // The range keeps the value within what the uint16_t cast on save can hold. setValue clamps, so
  // a larger count from the server shows as 100.
  EditConexiones->setRange(0, 100);
  auto* form = new QFormLayout(PanelUsers);
  form->addRow("Usuario :", UserNameEdit);
  form->addRow("Clave :", PasswordEdit);
  form->addRow("Confirmar clave :", EditConfirmPass);
  form->addRow("Descripción :", UserDescriptionMemo);
  form->addRow(AdministratorCheckBox);
  form->addRow("Conexiones :", EditConexiones);
  auto* panel_buttons = new QHBoxLayout;
  panel_buttons->addWidget(TagButton(PanelUsers, "G&uardar", 3));
  panel_buttons->addWidget(TagButton(PanelUsers, "Ca&ncelar", 4));
  form->addRow(panel_buttons);
  // Disabling the panel also disables its child buttons, so tags 3 and 4 can be clicked only after
  // "&Incluir" or "&Editar" has set UserState and enabled it.
  PanelUsers->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  for (auto [caption, tag] : {std::pair{"&Incluir", 0}, {"&Editar", 1}, {"&Borrar", 2}})
    buttons->addWidget(TagButton(page, caption, tag));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Usuarios Disponibles", page));
  layout->addWidget(UsersListBox);
  layout->addLayout(buttons);
  layout->addWidget(PanelUsers);
  // findChildren searches recursively, so this one loop also wires the two buttons inside
  // PanelUsers. It must stay after the last TagButton call, since a button created later would
  // have no handler.
  for (QPushButton* button : page->findChildren<QPushButton*>())
    connect(button, &QPushButton::clicked, this,
            [this, button] { RunHandler([this, button] { AddUserButtonClick(button->property("Tag").toInt()); }); });
  // itemClicked comes from the mouse, not from setCurrentRow. Code that selects a row itself must
  // therefore load the details with its own call.
  connect(UsersListBox, &QListWidget::itemClicked, this, [this] { RunHandler([this] { UsersListBoxClick(); }); });
}

void TConfigMainForm::BuildDatabasePage(QWidget* page) {
  DatabasesListBox = new QListWidget(page);
  DatabasesListBox->setObjectName("DatabasesListBox");
  PanelDataBase = new QWidget(page);
  PanelDataBase->setObjectName("PanelDataBase");
  DatabaseNameEdit = new QLineEdit(PanelDataBase);
  DatabaseNameEdit->setObjectName("DatabaseNameEdit");
  DatabaseDescriptionMemo = new QPlainTextEdit(PanelDataBase);
  DatabaseDescriptionMemo->setObjectName("DatabaseDescriptionMemo");
  ServerDirectoryEdit = new QLineEdit(PanelDataBase);
  ServerDirectoryEdit->setObjectName("ServerDirectoryEdit");
  for (QLineEdit* edit : {DatabaseNameEdit, ServerDirectoryEdit}) edit->setMaxLength(255);
  auto* select = new QPushButton("Se&leccionar", PanelDataBase);
  select->setObjectName("SelectDatabaseDirButton");
  select->setAutoDefault(false);
  auto* directory = new QHBoxLayout;
  directory->addWidget(ServerDirectoryEdit);
  directory->addWidget(select);
  auto* form = new QFormLayout(PanelDataBase);
  form->addRow("Nombre :", DatabaseNameEdit);
  form->addRow("Descripción :", DatabaseDescriptionMemo);
  form->addRow("Directorio :", directory);
  auto* panel_buttons = new QHBoxLayout;
  panel_buttons->addWidget(TagButton(PanelDataBase, "G&uardar", 9));
  panel_buttons->addWidget(TagButton(PanelDataBase, "Ca&ncelar", 10));
  form->addRow(panel_buttons);
  PanelDataBase->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  // Tags continue from the users page because both pages share one switch; these three open, edit
  // and delete, while 9 and 10 save and cancel inside the panel.
  for (auto [caption, tag] : {std::pair{"&Incluir", 6}, {"&Editar", 7}, {"&Borrar", 8}})
    buttons->addWidget(TagButton(page, caption, tag));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Bases de Datos Disponibles", page));
  layout->addWidget(DatabasesListBox);
  layout->addLayout(buttons);
  layout->addWidget(PanelDataBase);
  for (QPushButton* button : page->findChildren<QPushButton*>()) {
    // This button has no "Tag" property. A missing property converts to 0, so wiring it here would
    // run the "&Incluir" branch of the users page as well as its own handler.
    if (button == select) continue;
    connect(button, &QPushButton::clicked, this,
            [this, button] { RunHandler([this, button] { AddUserButtonClick(button->property("Tag").toInt()); }); });
  }
  connect(select, &QPushButton::clicked, this, [this] { RunHandler([this] { SelectDatabaseDirButtonClick(); }); });
  connect(DatabasesListBox, &QListWidget::itemClicked, this,
          [this] { RunHandler([this] { DatabasesListBoxClick(); }); });
}

// Needs qzSConfig already created, as it is dereferenced without a test. An exception on the way
// leaves the button enabled and the tabs as they were, so the user can try again.
void TConfigMainForm::B_ConnectClick() {
  const std::string user = S(EditUserADM->text().trimmed());
  const std::string password = S(EditPasswordADM->text().trimmed());
  if (user.empty() || password.empty()) {
    MessageDlg(kIndiqueUsuario, mtInformation, mbOK);
    return;
  }
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORSession& session = *qzSConfig;
  // The session is taken down before its parameters change, so the activation below starts from
  // the new values even if it was active.
  session.SetActive(false);
  session.SetRemoteHost(S(HostNameEdit->text()));
  // Port and address come from EditAConexion and EditADireccion, not from the similarly named
  // EditP controls.
  session.SetRemotePort(EditAConexion->value());
  session.SetRemoteAddress(S(EditADireccion->text()));
  session.SetRemoteEncryptionPassword(s.ENCRIPTPASSWORD);
  const std::string private_dir = s.EXECPATH + s.LOCALPATHTMP;
  std::error_code error;
  // The session's own private directory stays in place unless EXECPATH is set and the combined
  // path exists as a directory. The error_code overload reports a failed lookup as false instead
  // of throwing, so a bad path does not stop the connection.
  if (!s.EXECPATH.empty() && std::filesystem::is_directory(ResolvePath(private_dir), error))
    session.SetPrivateDir(ResolvePath(private_dir));
  session.SetRemoteTimeout(static_cast<uint16_t>(EditTimeOut->value()));
  session.SetRemotePing(EnablePingingCheckBox->isChecked());
  session.SetRemotePingInterval(static_cast<uint16_t>(EditPinging->value()));
  session.SetRemoteCompression(static_cast<uint8_t>(CompressionTrackBar->value()));
  session.SetRemoteUser(user);
  session.SetRemotePassword(password);
  session.SetActive(true);
  // Both lists are filled before the tabs appear, and these calls need the session activated just
  // above.
  ActiveUserDB();
  ActiveDataBase();
  B_Connect->setText("Conectado");
  B_Connect->setEnabled(false);
  MainPage->setTabVisible(MainPage->indexOf(TabUsuarios), true);
  MainPage->setTabVisible(MainPage->indexOf(TabDataBase), true);
}

// Names come back in row order, so an index into this vector is also a row of the list. The
// callers of FindUser and FindDatabase rely on that when they pass the result to SelectEntry.
std::vector<std::string> TConfigMainForm::ListOf(const QListWidget* list) const {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) names.push_back(S(list->item(i)->text()));
  return names;
}

// An index of -1 leaves no current item, which the two Load methods treat as nothing to show.
void TConfigMainForm::SelectEntry(QListWidget* list, int index) {
  list->setCurrentRow(index);
  if (index < 0) list->clearSelection();
}

// Selects and loads the first user. With no users it leaves the detail fields untouched, so the
// delete and save branches call LoadUserInformation again, which blanks them.
void TConfigMainForm::ActiveUserDB() {
  std::vector<std::string> names;
  qzSConfig->GetRemoteUserNames(names);
  UsersListBox->clear();
  for (const std::string& name : names) UsersListBox->addItem(Q(name));
  SelectEntry(UsersListBox, names.empty() ? -1 : 0);
  if (!names.empty()) LoadUserInformation();
}

void TConfigMainForm::ActiveDataBase() {
  std::vector<std::string> names;
  qzSConfig->GetRemoteDatabaseNames(names);
  DatabasesListBox->clear();
  for (const std::string& name : names) DatabasesListBox->addItem(Q(name));
  SelectEntry(DatabasesListBox, names.empty() ? -1 : 0);
  if (!names.empty()) LoadDatabaseInformation();
}

void TConfigMainForm::LoadUserInformation() {
  // Clearing comes first so that an early return for lack of a current row leaves a blank panel
  // rather than the previous user's data.
  ClearUserInformation();
  QListWidgetItem* item = UsersListBox->currentItem();
  if (item == nullptr) return;
  std::string password, description;
  bool administrator = false;
  uint16_t connections = 0;
  qzSConfig->GetRemoteUser(S(item->text()), password, description, administrator, connections);
  UserNameEdit->setText(item->text());
  PasswordEdit->setText(Q(password));
  // Both password fields get the stored value, so they still match when an edit leaves the
  // password alone.
  EditConfirmPass->setText(Q(password));
  EditConexiones->setValue(connections);
  AdministratorCheckBox->setChecked(administrator);
  UserDescriptionMemo->setPlainText(Q(description));
}

void TConfigMainForm::ClearUserInformation() {
  for (QLineEdit* edit : {UserNameEdit, PasswordEdit, EditConfirmPass}) edit->clear();
  UserDescriptionMemo->clear();
  AdministratorCheckBox->setChecked(false);
  // A new user starts at the top of the spin box's range, not at 0.
  EditConexiones->setValue(100);
}

void TConfigMainForm::LoadDatabaseInformation() {
  ClearDatabaseInformation();
  QListWidgetItem* item = DatabasesListBox->currentItem();
  if (item == nullptr) return;
  std::string description, directory;
  qzSConfig->GetRemoteDatabase(S(item->text()), description, directory);
  DatabaseNameEdit->setText(item->text());
  DatabaseDescriptionMemo->setPlainText(Q(description));
  ServerDirectoryEdit->setText(Q(directory));
}

void TConfigMainForm::ClearDatabaseInformation() {
  DatabaseNameEdit->clear();
  DatabaseDescriptionMemo->clear();
  ServerDirectoryEdit->clear();
}

void TConfigMainForm::UsersListBoxClick() { LoadUserInformation(); }

void TConfigMainForm::DatabasesListBoxClick() {
  LoadDatabaseInformation();
  // Choosing another row abandons a pending add or edit: "G&uardar" goes disabled with the panel.
  // DatabaseState keeps its old value, which is harmless because tags 6 and 7 set it again before
  // the panel is enabled.
  PanelDataBase->setEnabled(false);
}

// Each tag is one button; 5 belongs to none and falls to default. The add and edit branches only
// prepare the panel, and nothing is sent to the server until a save or delete.
void TConfigMainForm::AddUserButtonClick(int tag) {
  switch (tag) {
    case 0:  // "&Incluir"
      // An earlier edit may have left the name read-only.
      UserNameEdit->setReadOnly(false);
      UserState = esAdding;
      ClearUserInformation();
      PanelUsers->setEnabled(true);
      UserNameEdit->setFocus();
      break;
    case 1:  // "&Editar"
      LoadUserInformation();
      // The name identifies the user on the server, so an edit may change everything except it.
      UserNameEdit->setReadOnly(true);
      UserState = esEditing;
      PanelUsers->setEnabled(true);
      break;
    case 2: {  // "&Borrar"
      const int position = UsersListBox->currentRow();
      if (position < 0) break;
      if (MessageDlg(kBorrarUsuario, mtWarning, mbYes | mbNo) != mrYes) break;
      // Copied before the reload, because ActiveUserDB clears the list and destroys this item.
      const std::string name = S(UsersListBox->item(position)->text());
      BorrarUsuario(*qzSConfig, name, ListOf(DatabasesListBox));
      ActiveUserDB();
      SelectEntry(UsersListBox, FindUser(ListOf(UsersListBox), position, name));
      LoadUserInformation();
      PanelUsers->setEnabled(false);
      break;
    }
    case 3: {  // "G&uardar"
      const std::string refusal = ValidarUsuario(S(UserNameEdit->text()), S(PasswordEdit->text()),
                                                 S(EditConfirmPass->text()));
      // A refusal leaves the panel enabled and UserState unchanged, so the user can correct the
      // fields and save again.
      if (!refusal.empty()) {
        MessageDlg(refusal, mtInformation, mbOK);
        break;
      }
      // Captured now because ActiveUserDB reloads the edits with the first user; user.Name is
      // still needed afterwards to find the saved row.
      TServerUser user{S(UserNameEdit->text()), S(PasswordEdit->text()), S(UserDescriptionMemo->toPlainText()),
                       AdministratorCheckBox->isChecked(), static_cast<uint16_t>(EditConexiones->value())};
      GuardarUsuario(*qzSConfig, UserState == esAdding, user, ListOf(DatabasesListBox));
      StatusText->setText(kActualizado);
      ActiveUserDB();
      // The count is taken after the reload: with three users now listed, FindUser receives
      // position 2.
      SelectEntry(UsersListBox, FindUser(ListOf(UsersListBox), UsersListBox->count() - 1, user.Name));
      LoadUserInformation();
      PanelUsers->setEnabled(false);
      UserState = esViewing;
      break;
    }
    case 4:  // "Ca&ncelar"
      // Cancelling rereads the current row from the server. "&Incluir" never moved the selection,
      // so the user shown before it comes back.
      LoadUserInformation();
      PanelUsers->setEnabled(false);
      UserState = esViewing;
      break;
    case 6:
      DatabaseState = esAdding;
      ClearDatabaseInformation();
      PanelDataBase->setEnabled(true);
      DatabaseNameEdit->setReadOnly(false);
      DatabaseNameEdit->setFocus();
      break;
    case 7:
      LoadDatabaseInformation();
      DatabaseState = esEditing;
      PanelDataBase->setEnabled(true);
      DatabaseNameEdit->setReadOnly(true);
      DatabaseDescriptionMemo->setFocus();
      break;
    case 8: {
      const int position = DatabasesListBox->currentRow();
      if (position < 0) break;
      const std::string name = S(DatabasesListBox->item(position)->text());
      // Checked before the confirmation, so the user is not asked about a database that will be
      // refused anyway.
      if (!CanRemoveDataBase(name)) {
        MessageDlg(BaseNoRemovibleText(name), mtInformation, mbOK);
        break;
      }
      if (MessageDlg(kBorrarBase, mtWarning, mbYes | mbNo) != mrYes) break;
      qzSConfig->DeleteRemoteDatabase(name);
      ActiveDataBase();
      SelectEntry(DatabasesListBox, FindDatabase(ListOf(DatabasesListBox), position, name));
      LoadDatabaseInformation();
      break;
    }
    case 9: {
      // Held in a local because ActiveDataBase overwrites DatabaseNameEdit with the first row's
      // name.
      const std::string name = S(DatabaseNameEdit->text());
      GuardarBaseDatos(*qzSConfig, DatabaseState == esAdding, name, S(DatabaseDescriptionMemo->toPlainText()),
                       S(ServerDirectoryEdit->text()), ListOf(UsersListBox));
      ActiveDataBase();
      SelectEntry(DatabasesListBox, FindDatabase(ListOf(DatabasesListBox), DatabasesListBox->count() - 1, name));
      LoadDatabaseInformation();
      StatusText->setText(kActualizado);
      PanelDataBase->setEnabled(false);
      DatabaseState = esViewing;
      break;
    }
    case 10:
      LoadDatabaseInformation();
      PanelDataBase->setEnabled(false);
      DatabaseState = esViewing;
      break;
    default:
      break;
  }
}

// S1Click takes the edit to work on, so this needs no case in the switch. Button and edit both sit
// in PanelDataBase and respond only while an add or edit is open.
void TConfigMainForm::SelectDatabaseDirButtonClick() { S1Click(ServerDirectoryEdit); }
