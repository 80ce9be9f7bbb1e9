// TqzSucursalUnitForm's TabSeleccion: choosing a registered branch to
// modify or delete from "Generar Sucursal", and loading the chosen one for
// editing (PutData).
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_folders.h"
#include "exchange/sucursal_unit_form.h"

namespace {

// Joins the stored lines with a newline between them and none at the end, so an empty vector gives
// an empty string and clears the memo it is set on.
QString Lines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines) out << QString::fromStdString(line);
  return out.join('\n');
}

}  // namespace

// Builds the page with an empty list; LoadSucursales fills it each time the page is needed. The
// lambdas below read B_AceptarSeleccion when they run, not when they are connected, so the button
// may be created after them as long as no row is added before that.
QWidget* TqzSucursalUnitForm::BuildSeleccion() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabSeleccion");
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Sucursales &registradas:"), page);
  ListaSucursales = new QTreeWidget(page);
  ListaSucursales->setObjectName("ListaSucursales");
  ListaSucursales->setRootIsDecorated(false);
  ListaSucursales->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Responsable"),
                                    QStringLiteral("E-mail")});
  ListaSucursales->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  label->setBuddy(ListaSucursales);
  // Ties "&Aceptar" to the current row: the new current item arrives first, and it is null when no
  // row is current.
  connect(ListaSucursales, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { B_AceptarSeleccion->setEnabled(item != nullptr); });
  // Activating a row takes the same path as the button with tag 10.
  connect(ListaSucursales, &QTreeWidget::itemActivated, this, [this] { B_Salir016Click(10); });
  layout->addWidget(label);
  layout->addWidget(ListaSucursales);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_AceptarSeleccion = Button(QStringLiteral("&Aceptar"), 10, page);
  B_SalirSeleccion = Button(QStringLiteral("&Salir"), 11, page);
  buttons->addWidget(B_AceptarSeleccion);
  buttons->addWidget(B_SalirSeleccion);
  layout->addLayout(buttons);
  return page;
}

// TipoOperacion is set before the read because AceptarSeleccion later decides by it. A failed read
// is reported here, and the result still counts the rows listed, so false means either an empty
// register or an error before the first row.
bool TqzSucursalUnitForm::LoadSucursales(int kind) {
  TipoOperacion = kind;
  ListaSucursales->clear();
  // Cleared by hand, since no row is current in an emptied list; the currentItemChanged handler
  // enables the button again.
  B_AceptarSeleccion->setEnabled(false);
  try {
    nuxtor::TNUXTORTable register_table;
    AbrirRegistroSucursales(register_table);
    for (const TSucursalListada& row : ListarSucursales(register_table)) {
      auto* item = new QTreeWidgetItem(ListaSucursales);
      item->setText(0, QString::fromStdString(row.Codigo));
      // The mark goes into the name column only. Column 0 must stay the bare code, because
      // AceptarSeleccion reads it back as the key.
      item->setText(1, QString::fromStdString(row.SinClave ? row.Nombre + " (sin clave)" : row.Nombre));
      item->setText(2, QString::fromStdString(row.Responsable));
      item->setText(3, QString::fromStdString(row.Email));
    }
    register_table.Close();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
  return ListaSucursales->topLevelItemCount() > 0;
}

void TqzSucursalUnitForm::MostrarSeleccion(int kind) {
  if (!LoadSucursales(kind)) {
    TipoOperacion = 0;
    UsersMessage(kArchivoSinInformacion);
    return;
  }
  MainPage->setCurrentIndex(kTabSeleccion);
  ListaSucursales->setFocus();
  // Row 0 exists because LoadSucursales returned true. Making it current also enables "&Aceptar".
  ListaSucursales->setCurrentItem(ListaSucursales->topLevelItem(0));
}

void TqzSucursalUnitForm::AceptarSeleccion() {
  QTreeWidgetItem* item = ListaSucursales->currentItem();
  if (item == nullptr) return;
  // Copied out of the row because LoadSucursales, called after a deletion, clears the list and
  // destroys its items.
  const std::string codigo = item->text(0).toStdString();
  if (TipoOperacion == 2) {
    PutData(codigo);
    return;
  }
  if (TipoOperacion != 3) return;
  const std::string question = "Seguro que desea eliminar la sucursal <" + item->text(1).toStdString() +
                               ">. Confirme su selección ?";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return;
  try {
    nuxtor::TNUXTORTable register_table;
    AbrirRegistroSucursales(register_table);
    EliminarSucursal(codigo, register_table);
    register_table.Close();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
  // Reloads after a failed deletion too, so the list shows what the register holds. The user can
  // go on deleting until no branch is listed, and then the operation ends.
  if (!LoadSucursales(3)) CancelarOperacion();
}

// Reads the whole branch before touching a control, so a failed read or an unknown code leaves the
// window as it was.
void TqzSucursalUnitForm::PutData(const std::string& codigo) {
  TSucursalCargada loaded;
  try {
    nuxtor::TNUXTORTable register_table;
    AbrirRegistroSucursales(register_table);
    loaded = CargarSucursal(codigo, register_table);
    register_table.Close();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  if (!loaded.Existe) return;
  // Comes before the assignments, so the values set below are the last ones written to the fields.
  ActivePanel(2);
  const TBranchData& b = loaded.Branch;
  KeyDepositoSucursal->setText(QString::fromStdString(b.Codigo));
  // The leading :: reaches the free function; inside the class the bare name is the QLabel member.
  // An unknown code shows as blank.
  DescripcionSucursal->setText(QString::fromStdString(::DescripcionDeposito(b.Codigo).value_or("")));
  EditDescripcion->setText(QString::fromStdString(b.Descripcion));
  EditAbreviatura->setText(QString::fromStdString(b.Abreviatura));
  EditResponsable->setText(QString::fromStdString(b.Responsable));
  EditTelefonos->setText(QString::fromStdString(b.Telefonos));
  EditEmail->setText(QString::fromStdString(b.Email));
  MemoDetalle->setPlainText(Lines(b.Detalle));
  MemoDireccion->setPlainText(Lines(b.Direccion));
  GroupEnvios[static_cast<std::size_t>(b.MetodoEnvio)]->setChecked(true);
  EditPrefijo->setText(QString::fromStdString(b.Prefijo));
  // Must follow the order of CheckEnviar, because the loop pairs them by index.
  const bool envios[5] = {b.EnviarDepartamento, b.EnviarInventario, b.EnviarOfertas, b.EnviarClientes,
                          b.EnviarProveedores};
  for (std::size_t i = 0; i < CheckEnviar.size(); ++i) CheckEnviar[i]->setChecked(envios[i]);
  // The series is only remembered here and not put into EditSerie.
  KeyDepositoOriginal = b.Codigo;
  SerieOriginal = b.Serie;
  UsuariosMarcados = b.Usuarios;
  CuentasMarcadas = b.Cuentas;
  // Shown last, so whatever could be loaded is already on the page behind the message.
  if (!loaded.Error.empty()) MessageDlg(loaded.Error, mtError, mbOK);
}
