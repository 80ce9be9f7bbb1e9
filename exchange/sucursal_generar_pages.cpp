// TqzSucursalUnitForm's branch pages: TabGenerar (the branch's data) and
// TabUsuarios (series, prefix, what is sent, users and accounts), and the
// creation over GenerarSucursal behind the passphrase.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_passphrase_dialog.h"
#include "exchange/package_transport.h"
#include "printing/document_mailer.h"
#include "printing/print_job.h"
#include "exchange/sucursal_unit_form.h"

namespace {

const char* const kLocalNameDep = "Depósito";
// Shown in the series combo when there are no series. The combo is then disabled, which keeps
// DatosSucursal from taking this text as a series.
const char* const kNoDisponible = "<NO DISPONIBLE>";

// Returns the resolved data path ending in '/', adding one just when it is absent: "/x/datos"
// becomes "/x/datos/".
std::string DataFolder() {
  const TKelvoSettings& s = Settings();
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  return data.ends_with('/') ? data : data + "/";
}

// Folder and table name must be set before Open. The name is given without extension, as EXTDATOS
// is appended here. Failures are not handled here, so an exception reaches the caller's try block.
void OpenTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(name + Settings().EXTDATOS);
  table.Open();
  table.SetIndexName("");
}

// Blank lines are kept, so "a", an empty line and "b" give three entries. An empty memo gives one
// empty entry, not an empty vector.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

// The item is owned by the list it is created in, so clearing the list deletes it. Setting a check
// state is what makes the box appear; the checkable flag alone would not show it.
QListWidgetItem* CheckItem(const QString& text, QListWidget* list) {
  auto* item = new QListWidgetItem(text, list);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

}  // namespace

QWidget* TqzSucursalUnitForm::BuildGenerar() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabGenerar");
  auto* layout = new QVBoxLayout(page);
  PanelDatos = new QWidget(page);
  PanelDatos->setObjectName("PanelDatos");
  auto* form = new QFormLayout(PanelDatos);
  // Adds one captioned row and returns its field. Since the field is a widget, the form layout
  // makes it the buddy of its caption, so the & shortcuts work without further code.
  const auto edit = [&](const char* name, const char* caption, int length) {
    auto* field = new QLineEdit(PanelDatos);
    field->setObjectName(name);
    field->setMaxLength(length);
    form->addRow(QString::fromUtf8(caption), field);
    return field;
  };
  auto* deposito = new QHBoxLayout;
  KeyDepositoSucursal = new QLineEdit(PanelDatos);
  KeyDepositoSucursal->setObjectName("KeyDepositoSucursal");
  KeyDepositoSucursal->setMaxLength(10);
  DescripcionSucursal = new QLabel(PanelDatos);
  DescripcionSucursal->setObjectName("DescripcionSucursal");
  // Looks up the deposit's name once the code is finished, and an unknown code blanks the label.
  // Changes made by code do not pass through here, which is why ActivePanel clears the label
  // itself.
  connect(KeyDepositoSucursal, &QLineEdit::editingFinished, this, [this] {
    const auto name = ::DescripcionDeposito(KeyDepositoSucursal->text().trimmed().toStdString());
    DescripcionSucursal->setText(QString::fromStdString(name.value_or("")));
  });
  deposito->addWidget(KeyDepositoSucursal);
  deposito->addWidget(DescripcionSucursal);
  auto* label = new QLabel(QStringLiteral("&Depósito:"), PanelDatos);
  // This row's field is a layout, not a widget, so the form cannot set the buddy and the shortcut
  // needs it set by hand.
  label->setBuddy(KeyDepositoSucursal);
  form->addRow(label, deposito);
  EditDescripcion = edit("EditDescripcion", "Descri&pción:", 60);
  EditAbreviatura = edit("EditAbreviatura", "A&breviatura:", 10);
  EditResponsable = edit("EditResponsable", "&Responsable:", 60);
  MemoDireccion = new QPlainTextEdit(PanelDatos);
  MemoDireccion->setObjectName("MemoDireccion");
  // Tab moves on to the next field instead of putting a tab character into the address.
  MemoDireccion->setTabChangesFocus(true);
  form->addRow(QStringLiteral("Direcci&ón:"), MemoDireccion);
  EditTelefonos = edit("EditTelefonos", "&Teléfonos:", 60);
  EditEmail = edit("EditEmail", "E-m&ail:", 100);
  MemoDetalle = new QPlainTextEdit(PanelDatos);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setTabChangesFocus(true);
  form->addRow(QStringLiteral("Deta&lle:"), MemoDetalle);
  auto* envios = new QGroupBox(QStringLiteral("Método de envío"), PanelDatos);
  envios->setObjectName("GroupEnvios");
  auto* methods = new QHBoxLayout(envios);
  // The order is part of the data: DatosSucursal stores the checked button's index in MetodoEnvio,
  // and EnviarPaquete acts on 0 (Email) and 1 (Respaldo de Datos). Reordering the captions would
  // change what a stored number means.
  const char* const captions[3] = {"Email", "Respaldo de Datos", "Manual"};
  for (std::size_t i = 0; i < GroupEnvios.size(); ++i) {
    GroupEnvios[i] = new QRadioButton(QString::fromUtf8(captions[i]), envios);
    methods->addWidget(GroupEnvios[i]);
  }
  GroupEnvios[2]->setChecked(true);
  form->addRow(envios);
  layout->addWidget(PanelDatos);

  auto* buttons = new QHBoxLayout;
  B_Incluir = Button(QStringLiteral("&Incluir"), 6, page);
  B_Modificar = Button(QStringLiteral("&Modificar"), 7, page);
  B_Eliminar = Button(QStringLiteral("&Eliminar"), 8, page);
  B_Cancelar = Button(QStringLiteral("&Cancelar"), 9, page);
  B_SiguienteGenerar = Button(QStringLiteral("Si&guiente"), 3, page);
  QPushButton* salir = Button(QStringLiteral("&Salir"), 20, page);
  salir->setObjectName("B_SalirGenerar");
  for (QPushButton* b : {B_Incluir, B_Modificar, B_Eliminar, B_Cancelar, B_SiguienteGenerar, salir}) buttons->addWidget(b);
  // Position 3 falls after Incluir, Modificar and Eliminar, so those stay at the left while
  // Cancelar, Siguiente and Salir go to the right.
  buttons->insertStretch(3);
  layout->addLayout(buttons);
  return page;
}

// Creates the lists and the series combo empty. LoadBancosUsuarios fills them from the data
// tables, and ActivePanel resets the page's checks and prefix for another branch.
QWidget* TqzSucursalUnitForm::BuildUsuarios() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabUsuarios");
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  EditSerie = new QComboBox(page);
  EditSerie->setObjectName("EditSerie");
  form->addRow(QStringLiteral("S&erie:"), EditSerie);
  EditPrefijo = new QLineEdit(page);
  EditPrefijo->setObjectName("EditPrefijo");
  EditPrefijo->setMaxLength(10);
  form->addRow(QStringLiteral("&Prefijo de clientes:"), EditPrefijo);
  layout->addLayout(form);
  // DatosSucursal reads these boxes by position, from 0 for departments to 4 for suppliers, so
  // captions and indexes must change together.
  const char* const captions[5] = {"Enviar archivo de Departamentos", "Enviar archivo de Inventario",
                                   "Enviar Ofertas y Presentaciones", "Enviar archivo de Clientes",
                                   "Enviar archivo de Proveedores"};
  for (std::size_t i = 0; i < CheckEnviar.size(); ++i) {
    CheckEnviar[i] = new QCheckBox(QString::fromUtf8(captions[i]), page);
    layout->addWidget(CheckEnviar[i]);
  }
  auto* lists = new QHBoxLayout;
  const auto list = [&](const char* name, const char* caption) {
    auto* column = new QVBoxLayout;
    auto* widget = new QListWidget(page);
    widget->setObjectName(name);
    auto* label = new QLabel(QString::fromUtf8(caption), page);
    label->setBuddy(widget);
    column->addWidget(label);
    column->addWidget(widget);
    lists->addLayout(column);
    return widget;
  };
  ListaUsuarios = list("ListaUsuarios", "&Usuarios:");
  ListaBancos = list("ListaBancos", "&Cuentas bancarias:");
  layout->addLayout(lists);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_AtrasUsuarios = Button(QStringLiteral("&Atrás"), 4, page);
  B_SiguienteUsuarios = Button(QStringLiteral("&Siguiente"), 5, page);
  buttons->addWidget(B_AtrasUsuarios);
  buttons->addWidget(B_SiguienteUsuarios);
  layout->addLayout(buttons);
  return page;
}

// Starts an operation on a blank form. CrearSucursal takes kind 2 as a modification and other
// kinds as a new branch.
void TqzSucursalUnitForm::ActivePanel(int kind) {
  TipoOperacion = kind;
  // The original code and series, and the marked users and accounts, are wiped here. A
  // modification must therefore fill them after this call, and before LoadBancosUsuarios, which
  // reads the last three.
  KeyDepositoOriginal.clear();
  SerieOriginal.clear();
  UsuariosMarcados.clear();
  CuentasMarcadas.clear();
  for (QLineEdit* field : {KeyDepositoSucursal, EditDescripcion, EditAbreviatura, EditResponsable, EditTelefonos,
                           EditEmail, EditPrefijo}) {
    field->clear();
  }
  DescripcionSucursal->clear();
  MemoDireccion->clear();
  MemoDetalle->clear();
  GroupEnvios[2]->setChecked(true);
  for (QCheckBox* check : CheckEnviar) check->setChecked(false);
  // The lists load again for each branch.
  ListaUsuarios->clear();
  // The disabled state doubles as the "not loaded" mark that LoadBancosUsuarios tests. Left
  // enabled, the list would stay as just cleared and the new branch would have no users to pick.
  ListaUsuarios->setEnabled(false);
  PanelDatos->setEnabled(true);
  B_SiguienteGenerar->setEnabled(true);
  B_Incluir->setVisible(false);
  B_Modificar->setEnabled(false);
  B_Eliminar->setEnabled(false);
  B_Cancelar->setVisible(true);
  MainPage->setCurrentIndex(kTabGenerar);
  KeyDepositoSucursal->setFocus();
}

// Returns to the idle state, both when the clerk cancels and after CrearSucursal succeeds. The
// fields keep their text, disabled, until ActivePanel clears them.
void TqzSucursalUnitForm::CancelarOperacion() {
  TipoOperacion = 0;
  PanelDatos->setEnabled(false);
  B_SiguienteGenerar->setEnabled(false);
  B_Incluir->setVisible(true);
  B_Modificar->setEnabled(true);
  B_Eliminar->setEnabled(true);
  B_Cancelar->setVisible(false);
  MainPage->setCurrentIndex(kTabGenerar);
  B_Incluir->setFocus();
}

// Takes a snapshot of both pages without validating it; OkNewSucursal judges it later. Single-line
// fields are trimmed, while the memos keep their lines as typed.
TBranchData TqzSucursalUnitForm::DatosSucursal() const {
  TBranchData b;
  b.Codigo = KeyDepositoSucursal->text().trimmed().toStdString();
  b.Descripcion = EditDescripcion->text().trimmed().toStdString();
  b.Abreviatura = EditAbreviatura->text().trimmed().toStdString();
  b.Responsable = EditResponsable->text().trimmed().toStdString();
  b.Telefonos = EditTelefonos->text().trimmed().toStdString();
  b.Email = EditEmail->text().trimmed().toStdString();
  b.Detalle = MemoLines(MemoDetalle);
  b.Direccion = MemoLines(MemoDireccion);
  for (std::size_t i = 0; i < GroupEnvios.size(); ++i) {
    if (GroupEnvios[i]->isChecked()) b.MetodoEnvio = static_cast<int>(i);
  }
  b.Prefijo = EditPrefijo->text().trimmed().toStdString();
  b.EnviarDepartamento = CheckEnviar[0]->isChecked();
  b.EnviarInventario = CheckEnviar[1]->isChecked();
  b.EnviarOfertas = CheckEnviar[2]->isChecked();
  b.EnviarClientes = CheckEnviar[3]->isChecked();
  b.EnviarProveedores = CheckEnviar[4]->isChecked();
  // A disabled combo holds just the placeholder, so Serie keeps its default value in that case.
  if (EditSerie->isEnabled()) b.Serie = EditSerie->currentText().toStdString();
  for (int i = 0; i < ListaUsuarios->count(); ++i) {
    // The user's visible text is the name itself, the same value UsuariosMarcados is compared with
    // on loading.
    if (ListaUsuarios->item(i)->checkState() == Qt::Checked) b.Usuarios.push_back(ListaUsuarios->item(i)->text().toStdString());
  }
  for (int i = 0; i < ListaBancos->count(); ++i) {
    if (ListaBancos->item(i)->checkState() == Qt::Checked) {
      // The visible text also carries the description, so the bare account number is taken from
      // the item's data: for "001", a tab and "-Caja", the value stored is "001".
      b.Cuentas.push_back(ListaBancos->item(i)->data(Qt::UserRole).toString().toStdString());
    }
  }
  return b;
}

// Fills series, users and accounts from three tables and restores the marks of a branch being
// modified. Returns false, after telling the clerk, when a table cannot be read.
bool TqzSucursalUnitForm::LoadBancosUsuarios() {
  // Already loaded for this branch: reading again would lose the clerk's checks, for example after
  // going back a page and forward.
  if (ListaUsuarios->isEnabled()) return true;
  EditSerie->clear();
  ListaUsuarios->clear();
  ListaBancos->clear();
  const std::string data = DataFolder();
  try {
    nuxtor::TNUXTORTable sistema;
    OpenTable(sistema, data, "SSistema");
    // The first settings record is the company's own; the others are series.
    sistema.First();
    // The Eof test covers an empty table. With three records the first is skipped and two series
    // are listed.
    if (!sistema.Eof()) sistema.Next();
    for (; !sistema.Eof(); sistema.Next()) {
      EditSerie->addItem(QString::fromStdString(sistema.FieldByName("DUMMYKEY")->AsString()));
    }
    sistema.Close();
    nuxtor::TNUXTORTable usuarios;
    OpenTable(usuarios, data, "Susuarios");
    // Compares keys exactly, so a name differing in case or spaces loads unchecked. For a new
    // branch the key lists are empty and nothing is checked.
    const auto marcado = [](const std::vector<std::string>& keys, const std::string& key) {
      return std::find(keys.begin(), keys.end(), key) != keys.end() ? Qt::Checked : Qt::Unchecked;
    };
    for (usuarios.First(); !usuarios.Eof(); usuarios.Next()) {
      const std::string nombre = usuarios.FieldByName("Nombre")->AsString();
      CheckItem(QString::fromStdString(nombre), ListaUsuarios)->setCheckState(marcado(UsuariosMarcados, nombre));
    }
    usuarios.Close();
    nuxtor::TNUXTORTable bancos;
    OpenTable(bancos, data, "Sbancos");
    for (bancos.First(); !bancos.Eof(); bancos.Next()) {
      const QString cuenta = QString::fromStdString(bancos.FieldByName("FB_NOCUENTA")->AsString());
      auto* item = CheckItem(cuenta + "\t-" + QString::fromStdString(bancos.FieldByName("FB_DESCRIPCION")->AsString()),
                             ListaBancos);
      item->setData(Qt::UserRole, cuenta);
      item->setCheckState(marcado(CuentasMarcadas, cuenta.toStdString()));
    }
    bancos.Close();
  } catch (const std::exception& error) {
    // ListaUsuarios is still disabled at this point, so the next call does not return early; it
    // clears the half-filled lists and reads everything again.
    MessageDlg(std::string("No es posible leer los usuarios y las cuentas bancarias.\n") + error.what(), mtError,
               mbOK);
    return false;
  }
  const bool series = EditSerie->count() > 0;
  if (!series) EditSerie->addItem(QString::fromUtf8(kNoDisponible));
  EditSerie->setEnabled(series);
  // A branch being modified keeps its series unless the clerk picks another.
  const int kept = SerieOriginal.empty() ? -1 : EditSerie->findText(QString::fromStdString(SerieOriginal));
  // findText gives -1 when the old series is no longer listed, and the first entry is then
  // selected, as for a new branch. With series "B" and "C", an original "C" selects index 1.
  EditSerie->setCurrentIndex(kept >= 0 ? kept : 0);
  // With no users the list stays disabled, so the next call reads the tables again.
  ListaUsuarios->setEnabled(ListaUsuarios->count() > 0);
  ListaBancos->setEnabled(ListaBancos->count() > 0);
  return true;
}

// Checks the data, settles whether a package is made, obtains its passphrase, and hands the
// writing to GenerarSucursal. A false return leaves the operation open with the fields as they
// were, so the clerk can correct and repeat.
bool TqzSucursalUnitForm::CrearSucursal() {
  std::string error;
  // Failure is reported through the error text, so the returned settings are not used until that
  // text is known to be empty.
  const TRegCasaMatriz matriz = ::LeerConfiguracion(error);
  if (!error.empty()) {
    MessageDlg(error, mtError, mbOK);
    return false;
  }
  const TBranchData branch = DatosSucursal();
  nuxtor::TNUXTORTable register_table;
  AbrirRegistroSucursales(register_table);
  // Read before CancelarOperacion resets TipoOperacion to 0 at the end.
  const bool nuevo = TipoOperacion != 2;
  TNewBranchCheck check;
  check.Nuevo = nuevo;
  check.CodigoOriginal = KeyDepositoOriginal;
  check.SerieOriginal = SerieOriginal;
  // The same state decides whether DatosSucursal filled Serie, so the check knows if an empty
  // series is due to there being none to choose.
  check.HaySeries = EditSerie->isEnabled();
  check.DepositoMatriz = matriz.DepositoMatriz;
  check.LocalNameDep = kLocalNameDep;
  // An empty answer means accepted; otherwise it is the text to show. The register must be open by
  // now because the check receives it.
  const std::string refused = OkNewSucursal(branch, check, register_table);
  if (!refused.empty()) {
    MessageDlg(refused, mtInformation, mbOK);
    return false;
  }
  // A modified branch gets a new package only when asked; the register is
  // updated either way.
  const bool regenerar =
      nuevo || MessageDlg("Generar nuevamente el archivo de activación de la sucursal ?", mtConfirmation,
                          mbYes | mbNo) == mrYes;
  // Nothing is written before the passphrase is given.
  std::optional<std::string> passphrase = std::string();
  // The optional starts out holding an empty string, not empty itself. Skipping the dialog
  // therefore passes the next test, and just a dialog that returns no value stops the process.
  if (regenerar) passphrase = TPackagePassphraseDialog::Ask(this, true);
  if (!passphrase) return false;
  // Called also when no package is wanted, with regenerar false and an empty passphrase, so that
  // the register still gets the changes. The original code goes along because the clerk may have
  // typed a different one.
  const TCreacionSucursal made =
      GenerarSucursal(branch, matriz, nuevo, KeyDepositoOriginal, regenerar, *passphrase, register_table);
  register_table.Close();
  if (!made.Ok) {
    MessageDlg(made.Mensaje, mtError, mbOK);
    return false;
  }
  // The branch is already created here, so a failed or declined delivery shows its own message but
  // does not change the result.
  if (regenerar) EnviarPaquete(branch, made.Paquete);
  MessageDlg("Proceso concluído con éxito.", mtInformation, mbOK);
  CancelarOperacion();
  return true;
}

// Delivers the finished package by the chosen method. Manual, index 2, matches neither branch and
// does nothing.
void TqzSucursalUnitForm::EnviarPaquete(const TBranchData& branch, const std::string& paquete) {
  const std::size_t slash = paquete.find_last_of("/\\");
  // The folder keeps its final separator: "/suc/01/a.dat" splits into "/suc/01/" and "a.dat". With
  // no separator, npos + 1 wraps to 0, leaving the folder empty and the whole text as the file.
  const std::string folder = paquete.substr(0, slash + 1);
  const std::string file = paquete.substr(slash + 1);
  if (branch.MetodoEnvio == 0) {
    // Without an '@' there is no address to send to, so the method ends with no message.
    if (branch.Email.find('@') == std::string::npos) return;
    // The cast yields null when no mailer is installed or the installed one is of another kind;
    // the local fallback is used then.
    auto* mailer = dynamic_cast<TAccountMailer*>(TDocumentMailer::Installed());
    TAccountMailer fallback;
    const TEnvioPaquete sent =
        EnviarXEmail(mailer != nullptr ? *mailer : fallback, branch.Email, folder, file, "Activación de Sucursal.");
    // The package stays in the branch's folder to be carried another way.
    if (!sent.Ok) MessageDlg(sent.Mensaje, mtError, mbOK);
  } else if (branch.MetodoEnvio == 1) {
    const std::string question =
        "Se ha generado un archivo de inicialización que debe ser ejecutado en la sucursal.\n"
        "El mismo se encuentra ubicado en la siguiente carpeta : <" + folder + ">.\n"
        "Si desea hacer la copia del mismo hacia un medio magnético para su transportación, \n"
        "indiquelo a continuación ?";
    // Answering no copies nothing, and the question has already told the clerk which folder holds
    // the file.
    if (MessageDlg(question, mtInformation, mbYes | mbNo) == mrYes) {
      CopiarFileADisco(this, folder, file, "Generando sucursal " + branch.Descripcion);
    }
  }
}
