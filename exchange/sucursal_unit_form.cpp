/*
 * Builds the branch exchange window's page stack, picks its first page, routes its button clicks,
 * and loads and saves the head-office configuration. The constructor places each page at the index
 * its kTab constant names, because moves between pages go through setCurrentIndex. A menu option
 * enters at OkLoadPagina, which starts the page or returns -1; clicks on buttons made by Button()
 * reach B_Salir016Click with their tag. LeerConfiguracion puts the stored record into the controls
 * and GrabarConfiguracion collects it again. Policies and operations are stored as flags by
 * position, so the order of the tables and check boxes is part of the stored format.
 */
#include "exchange/sucursal_unit_form.h"

#include <filesystem>
#include <vector>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/under_construction.h"
#include "exchange/branch_document_posting.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"

namespace {

constexpr int kSubsystem = 21;
// Pages 0 to 13, filled with placeholders where needed; the consultation's page is then added at
// index 14.
constexpr int kPaginas = 14;

// The twelve master files the policies govern, in their stored order.
const char* const kMaestros[12] = {"Departamentos", "Depósitos",    "Inventario", "Zonas",
                                   "Clientes",      "Vendedores",   "Tarjetas",   "Monedas",
                                   "Proveedores",   "Bancos",       "Conceptos",  "Beneficiarios"};

// Name becomes the check box's object name and Caption its visible text. The row's place in
// kOperaciones decides which stored flag it uses.
struct TOperacion {
  const char* Name;
  const char* Caption;
};
// The document kinds a branch may send, in the order of the stored flags.
const TOperacion kOperaciones[19] = {
    {"CheckInventario1", "Transferencias"}, {"CheckInventario2", "Cargos"},
    {"CheckInventario3", "Descargos"},      {"CheckInventario4", "Ajustes"},
    {"CheckCompras1", "Ordenes Compra"},    {"CheckCompras2", "Ordenes Servicio"},
    {"CheckCompras3", "Compra de Mercancia"}, {"CheckCompras4", "Notas de Entrega"},
    {"CheckCompras5", "Devolución Compras"}, {"CheckVentas1", "Presupuestos"},
    {"CheckVentas2", "Pedidos"},            {"CheckVentas3", "Facturas"},
    {"CheckVentas4", "Devoluciones"},       {"CheckVentas5", "Notas de Entrega"},
    {"CheckVentas6", "Apartados"},          {"Check_Bancos1", "Cheques"},
    {"Check_Bancos2", "Notas de Débito"},   {"Check_Bancos3", "Depósitos"},
    {"Check_Bancos4", "Notas de Crédito"}};

// Row i stands for kMaestros[i], which Ticks and Tick rely on, so the list must not be sorted or
// filtered.
QListWidget* CheckList(const char* name, const QString& title, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setToolTip(title);
  for (const char* maestro : kMaestros) {
    auto* item = new QListWidgetItem(QString::fromUtf8(maestro), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Rows start ticked, and LeerConfiguracion counts on it: with no stored policies it leaves the
    // lists alone.
    item->setCheckState(Qt::Checked);
  }
  return list;
}

// Gives one value per row in row order, so the results of several lists can be appended to make
// one flag string.
std::vector<bool> Ticks(const QListWidget* list) {
  std::vector<bool> ticks;
  for (int i = 0; i < list->count(); ++i) ticks.push_back(list->item(i)->checkState() == Qt::Checked);
  return ticks;
}

// Row i takes flag first + i, with flags counted from 1. With first = 13, row 2 ("Inventario")
// reads flag 15.
void Tick(QListWidget* list, const std::string& flags, std::size_t first) {
  for (int i = 0; i < list->count(); ++i) {
    list->item(i)->setCheckState(Marcada(flags, first + static_cast<std::size_t>(i)) ? Qt::Checked : Qt::Unchecked);
  }
}

}  // namespace

// The factory keeps the pointer, not the modules, so they must outlive every window it creates.
void RegisterSucursalUnitForm(TKelvoDataModules* modules) {
  TWindowClass window_class;
  window_class.Subsystem = kSubsystem;
  window_class.Create = [modules](const TWindowRequest& request) -> QDialog* {
    auto* form = new TqzSucursalUnitForm(request.Owner);
    // Set after the constructor has run, so code that builds pages still sees Modules as null.
    form->Modules = modules;
    return form;
  };
  RegisterWindowClass("TqzSucursalUnitForm", std::move(window_class));
}

// The order of these steps fixes the page indices. The first five pages take 0 to 4, nine
// placeholders take 5 to 13 and the consultation takes 14. A page added among the first five would
// move the ones after it away from their kTab constants.
TqzSucursalUnitForm::TqzSucursalUnitForm(QWidget* parent) : TEForm(parent) {
  setObjectName("qzSucursalUnitForm");
  setWindowTitle("Sucursales");
  auto* layout = new QVBoxLayout(this);
  MainPage = new QStackedWidget(this);
  MainPage->setObjectName("MainPage");
  layout->addWidget(MainPage);
  MainPage->addWidget(BuildConfig());
  MainPage->addWidget(BuildOperaciones());
  MainPage->addWidget(BuildGenerar());
  MainPage->addWidget(BuildUsuarios());
  MainPage->addWidget(BuildSeleccion());
  // Places for the pages built below, which put theirs in them.
  for (int i = MainPage->count(); i < kPaginas; ++i) MainPage->addWidget(new QWidget(MainPage));
  // The stock consultation's page, after the others.
  MainPage->insertWidget(kTabConsulta, BuildConsultaExistencias());
  // The head office's reception page.
  QWidget* recepcion = MainPage->widget(kTabRecepcion);
  // The placeholder is fetched before this insertion, since afterwards index 11 holds the new
  // page. Inserting moves the placeholder to 12 and the consultation to 15; removing the
  // placeholder brings the later pages back, the consultation to 14. removeWidget does not destroy
  // the widget, hence the delete.
  MainPage->insertWidget(kTabRecepcion, BuildRecepcion());
  MainPage->removeWidget(recepcion);
  delete recepcion;
  // The exports' pages (5 to 8) and the branch's reception (12, 13).
  BuildEnvioPages();
  // The branch's pages.
  BuildRegistroPages();
}

// The tag is captured by value and is what the click sends; the "Tag" property only makes it
// readable on the widget. A new button therefore needs a tag of its own and a case in
// B_Salir016Click.
QPushButton* TqzSucursalUnitForm::Button(const QString& caption, int tag, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setProperty("Tag", tag);
  // Push buttons in a dialog are auto-default, so without this Enter in a field could press one of
  // them.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, tag] { B_Salir016Click(tag); });
  return button;
}

QWidget* TqzSucursalUnitForm::BuildConfig() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabConfig");
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("&Depósito de la casa matriz:"), page);
  KeyDepositoActivo = new QLineEdit(page);
  KeyDepositoActivo->setObjectName("KeyDepositoActivo");
  KeyDepositoActivo->setMaxLength(10);
  label->setBuddy(KeyDepositoActivo);
  DescripcionDeposito = new QLabel(page);
  DescripcionDeposito->setObjectName("DescripcionDeposito");
  // Fires on Enter or when the field loses focus. It only refreshes the description; the check
  // that stops an unknown warehouse is made on saving.
  connect(KeyDepositoActivo, &QLineEdit::editingFinished, this, [this] { MostrarDeposito(); });
  top->addWidget(label);
  top->addWidget(KeyDepositoActivo);
  top->addWidget(DescripcionDeposito);
  top->addStretch();
  layout->addLayout(top);

  auto* maestros = new QGroupBox(QStringLiteral("Las sucursales pueden, en los archivos maestros:"), page);
  auto* grid = new QGridLayout(maestros);
  // The three lists have the same rows and are stored one after another in this order.
  CheckIncluir = CheckList("CheckIncluir", "Incluir", maestros);
  CheckModificar = CheckList("CheckModificar", "Modificar", maestros);
  CheckBorrar = CheckList("CheckBorrar", "Eliminar", maestros);
  int column = 0;
  // Each pair fills one column, heading above list. The buddy makes the heading's shortcut key
  // move the focus to its list.
  for (auto [list, title] : {std::pair{CheckIncluir, "&Incluir"}, std::pair{CheckModificar, "&Modificar"},
                             std::pair{CheckBorrar, "&Eliminar"}}) {
    auto* heading = new QLabel(QString::fromUtf8(title), maestros);
    heading->setBuddy(list);
    grid->addWidget(heading, 0, column);
    grid->addWidget(list, 1, column);
    ++column;
  }
  layout->addWidget(maestros);

  auto* opciones = new QGroupBox(QStringLiteral("Opciones"), page);
  auto* options = new QVBoxLayout(opciones);
  // Captures locals by reference, so it must not be kept beyond this function.
  const auto box = [&](const char* name, const char* caption) {
    auto* check = new QCheckBox(QString::fromUtf8(caption), opciones);
    check->setObjectName(name);
    options->addWidget(check);
    return check;
  };
  CheckSistemas = box("CheckSistemas", "Permitir modificar la configuración del sistema");
  CheckUsuarios = box("CheckUsuarios", "Permitir modificar los usuarios");
  CheckConsolidar = box("CheckConsolidar", "Consolidar la exportación de transacciones");
  CheckConsulta = box("CheckConsulta", "Enviar datos de consulta");
  CheckCuentasPendientes = box("CheckCuentasPendientes", "Crear las cuentas pendientes de los documentos recibidos");
  layout->addWidget(opciones);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_Operaciones = Button(QStringLiteral("&Operaciones"), 1, page);
  B_Operaciones->setObjectName("B_Operaciones");
  B_Grabar = Button(QStringLiteral("&Grabar"), 2, page);
  B_Grabar->setObjectName("B_Grabar");
  buttons->addWidget(B_Operaciones);
  buttons->addWidget(B_Grabar);
  QPushButton* salir = Button(QStringLiteral("&Salir"), 20, page);
  salir->setObjectName("B_SalirConfig");
  buttons->addWidget(salir);
  layout->addLayout(buttons);
  return page;
}

QWidget* TqzSucursalUnitForm::BuildOperaciones() {
  auto* page = new QWidget(MainPage);
  page->setObjectName("TabOperaciones");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Operaciones que las sucursales pueden enviar a la casa matriz"), page));
  auto* grid = new QHBoxLayout;
  // Each group is a slice of kOperaciones, and the slices must meet without gaps: 0+4=4, 4+5=9,
  // 9+6=15 and 15+4=19, the table's size. A gap would leave a null pointer in CheckOperaciones,
  // which the configuration code follows without checking.
  const struct {
    const char* Title;
    int First;
    int Count;
  } groups[] = {{"Inventario", 0, 4}, {"Compras", 4, 5}, {"Ventas", 9, 6}, {"Bancos", 15, 4}};
  for (const auto& g : groups) {
    auto* group = new QGroupBox(QString::fromUtf8(g.Title), page);
    auto* column = new QVBoxLayout(group);
    for (int i = g.First; i < g.First + g.Count; ++i) {
      auto* check = new QCheckBox(QString::fromUtf8(kOperaciones[i].Caption), group);
      check->setObjectName(kOperaciones[i].Name);
      column->addWidget(check);
      // Kept by table index, not by group. "Facturas" is the third of "Ventas", so index 9+2=11,
      // and it is stored as flag 12.
      CheckOperaciones[static_cast<std::size_t>(i)] = check;
    }
    column->addStretch();
    grid->addWidget(group);
  }
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_Atras = Button(QStringLiteral("&Atrás"), 0, page);
  B_Atras->setObjectName("B_Atras");
  buttons->addWidget(B_Atras);
  layout->addLayout(buttons);
  return page;
}

// AvisarPagina starts as true and is set to false where the user has already been told why the
// window does not open, so the menu adds no second message.
int TqzSucursalUnitForm::OkLoadPagina(int page) {
  AvisarPagina = true;
  ActivePagina = page;
  std::string path;
  if (!ExisteEnSucursales(std::string(FSUC_MAINFILE), path)) {
    // Without its register the window has nothing to work on.
    AvisarPagina = false;
    MessageDlg("No existe el archivo " + path + ".", mtError, mbOK);
    return -1;
  }
  // Starts the page through the same call as the button with tag 9, so no earlier operation is
  // carried in.
  if (page == kTabGenerar) {
    CancelarOperacion();
    return page;
  }
  // Mode 7, the stock consultation, has a page of its own.
  if (page == 7) return InitConsultaExistencia();
  // The options below carry the index of their own page. Option 7 is taken out before them because
  // index 7 is the price export's product page.
  if (page == kTabRecepcion) return OkLoadRecepcion();
  if (page == kTabPrecios || page == kTabExportar) return OkLoadEnvio(page);
  if (page == kTabDetalleOperacion) return OkLoadRecepcionSucursal();
  // The branch's pages.
  if (page == kTabRegistrar || page == kTabEnvios) return OkLoadPaginaSucursal(page);
  // What remains, such as 1 or 6, is not a way into the window, although pages with those indices
  // exist.
  if (page != kTabConfig) {
    AvisarPagina = false;
    OpcionEnConstruccion(kSubsystem);
    return -1;
  }
  LeerConfiguracion();
  MainPage->setCurrentIndex(kTabConfig);
  KeyDepositoActivo->setFocus();
  return page;
}

// After a read error the message is shown and the controls are still filled from the record that
// was returned. The :: calls the free function, not this method again.
void TqzSucursalUnitForm::LeerConfiguracion() {
  std::string error;
  const TRegCasaMatriz r = ::LeerConfiguracion(error);
  if (!error.empty()) MessageDlg(error, mtError, mbOK);
  // A head office never configured yet offers every master-file change.
  const bool nuevo = r.PoliticasMaestras.empty();
  // For a new head office the lists keep their state, which is all ticked in a window just built.
  if (!nuevo) {
    // Twelve flags per list: 1 to 12 include, 13 to 24 modify, 25 to 36 delete.
    // GrabarConfiguracion appends the lists in the same order; change both together.
    Tick(CheckIncluir, r.PoliticasMaestras, 1);
    Tick(CheckModificar, r.PoliticasMaestras, 13);
    Tick(CheckBorrar, r.PoliticasMaestras, 25);
  }
  for (std::size_t i = 0; i < CheckOperaciones.size(); ++i) {
    CheckOperaciones[i]->setChecked(Marcada(r.TransaccionesAllow, i + 1));
  }
  KeyDepositoActivo->setText(QString::fromStdString(r.DepositoMatriz));
  // setText does not emit editingFinished, so the description has to be refreshed by hand.
  MostrarDeposito();
  CheckSistemas->setChecked(r.AllowModSistemas);
  CheckUsuarios->setChecked(r.AllowModUsuarios);
  CheckConsolidar->setChecked(r.ConsolidarExportacion);
  CheckConsulta->setChecked(r.DatosDeConsulta);
  CheckCuentasPendientes->setChecked(r.CrearCuentasPendientes);
}

// Existence is judged by the lookup having a value, not by its text, so a warehouse with an empty
// description still counts. An unknown code blanks the label.
bool TqzSucursalUnitForm::MostrarDeposito() {
  const std::optional<std::string> name = ::DescripcionDeposito(KeyDepositoActivo->text().trimmed().toStdString());
  DescripcionDeposito->setText(QString::fromStdString(name.value_or("")));
  return name.has_value();
}

bool TqzSucursalUnitForm::GrabarConfiguracion() {
  // Branch codes and transfers name the head office by this warehouse.
  const std::string deposito = KeyDepositoActivo->text().trimmed().toStdString();
  // An empty code is accepted and skips the lookup; only a code that was typed has to exist.
  if (!deposito.empty() && !MostrarDeposito()) {
    MessageDlg("El depósito " + deposito + " no existe.", mtError, mbOK);
    KeyDepositoActivo->setFocus();
    return false;
  }
  // Starts from a default record and not from the one read, so a field added to the record also
  // has to be filled here.
  TRegCasaMatriz r;
  std::vector<bool> politicas = Ticks(CheckIncluir);
  // Appended after the include flags, giving 36 in all. The first row of CheckModificar lands at
  // index 12, which is flag 13 when read back.
  for (const QListWidget* list : {CheckModificar, CheckBorrar}) {
    const std::vector<bool> ticks = Ticks(list);
    politicas.insert(politicas.end(), ticks.begin(), ticks.end());
  }
  r.PoliticasMaestras = Marcas(politicas);
  std::vector<bool> operaciones;
  for (const QCheckBox* check : CheckOperaciones) operaciones.push_back(check->isChecked());
  r.TransaccionesAllow = Marcas(operaciones);
  r.DepositoMatriz = KeyDepositoActivo->text().trimmed().toStdString();
  r.AllowModSistemas = CheckSistemas->isChecked();
  r.AllowModUsuarios = CheckUsuarios->isChecked();
  r.ConsolidarExportacion = CheckConsolidar->isChecked();
  r.DatosDeConsulta = CheckConsulta->isChecked();
  r.CrearCuentasPendientes = CheckCuentasPendientes->isChecked();
  // An empty string means the record was saved; otherwise the text is shown and the caller keeps
  // the window open.
  const std::string error = ::GrabarConfiguracion(r);
  if (!error.empty()) {
    MessageDlg(error, mtError, mbOK);
    return false;
  }
  return true;
}

// Tags are shared by the whole window, not numbered per page, so a new tag must not be in use on
// another page.
void TqzSucursalUnitForm::B_Salir016Click(int tag) {
  switch (tag) {
    // "&Atrás" serves both the configuration and the document export. isVisibleTo asks whether the
    // group would show if its page did, so the answer does not depend on which page is in front.
    case 0:
      // In the document export the bank group is hidden: back to its page.
      if (Envio.GrupoBancos != nullptr && !Envio.GrupoBancos->isVisibleTo(MainPage->widget(kTabOperaciones))) {
        MainPage->setCurrentIndex(kTabExportar);
        return;
      }
      MainPage->setCurrentIndex(kTabConfig);
      B_Operaciones->setFocus();
      return;
    case 1:
      MainPage->setCurrentIndex(kTabOperaciones);
      CheckOperaciones[0]->setFocus();
      return;
    case 2:
      // The window closes only after a successful save; otherwise it stays open so the entry can
      // be corrected.
      if (GrabarConfiguracion()) done(mrOk);
      return;
    // Goes forward only when the branch's data is complete and the lists were loaded.
    // OkPaginaGenerar answers with the text to show, empty when nothing is missing.
    case 3: {
      const std::string missing = OkPaginaGenerar(DatosSucursal(), "Depósito");
      if (!missing.empty()) {
        MessageDlg(missing, mtInformation, mbOK);
        return;
      }
      if (!LoadBancosUsuarios()) return;
      MainPage->setCurrentIndex(kTabUsuarios);
      EditSerie->setFocus();
      return;
    }
    case 4:
      MainPage->setCurrentIndex(kTabGenerar);
      EditDescripcion->setFocus();
      return;
    case 5:
      CrearSucursal();
      return;
    case 6:
      ActivePanel(1);
      return;
    case 7:
      // The argument is the value TipoOperacion will take: 2 to modify here, 3 to delete below.
      MostrarSeleccion(2);
      return;
    case 8:
      MostrarSeleccion(3);
      return;
    case 9:
      CancelarOperacion();
      return;
    case 10:
      AceptarSeleccion();
      return;
    case 11:
      // Leaving the list drops the pending operation, so the window is back to browsing.
      TipoOperacion = 0;
      MainPage->setCurrentIndex(kTabGenerar);
      B_Incluir->setFocus();
      return;
    case 34:
      PreliminarDocumento();
      return;
    case 20:
      done(mrCancel);
      return;
    case 24:
      RecibirArchivosEnPrincipal();
      return;
    // The exports and the branch's reception (sucursal_envio_pages.cpp,
    // sucursal_recepcion_sucursal_pages.cpp).
    case 12:
      MainPage->setCurrentIndex(kTabPrecios);
      return;
    case 13:
      // "&Salir" of the stock consultation, "&Filtros" of the price export.
      if (ConsultaExistencia) {
        done(mrCancel);
        return;
      }
      MainPage->setCurrentIndex(kTabFiltros);
      return;
    case 14:
      MainPage->setCurrentIndex(kTabProductos);
      Precios.EditProductos->setFocus();
      return;
    case 15: {
      // Deleting an item also takes it out of its list, and with no current item this deletes
      // null, which does nothing.
      delete Precios.ListaProductos->currentItem();
      if (Precios.ListaProductos->count() == 0) {
        // The list is never left without rows: an emptied one gets a blank row and is disabled.
        Precios.ListaProductos->addItem(QString());
        Precios.ListaProductos->setEnabled(false);
      }
      return;
    }
    case 16:
      ExportarArchivoDePrecios();
      return;
    case 17:
      ExportarOperaciones();
      return;
    // Opens the operations page from the document export; "&Atrás" (tag 0) finds the way back by
    // the hidden bank group.
    case 18:
      MainPage->setCurrentIndex(kTabOperaciones);
      return;
    case 26:
    case 27:
    case 28:
      // Tags 26, 27 and 28 become groups 0, 1 and 2.
      ActivarInfoOperaciones(tag - 26);
      return;
    case 29:
      RecibirDeCasaMatriz();
      return;
    case 30:
      ShowDetalleDocumento(true);
      return;
    case 31:
      ProcesarOperacionesDeCasaMatriz();
      return;
    case 32:
      DisposeOperacionImportacion(true);
      return;
    case 33:
      MainPage->setCurrentIndex(kTabDetalleOperacion);
      return;
    // The branch's pages.
    case 21:
      SelectDirectorio(EditRegistro);
      return;
    case 22:
      RegistrarSucursal();
      return;
    case 23:
      EnviarArchivoDeSucursal();
      return;
    // Between 0 and 34 only 19 and 25 have no case: 25 gets the notice, while 19 and tags above 34
    // do nothing.
    default:
      // The exports and the receptions come later.
      if (tag != 19 && tag <= 34) OpcionEnConstruccion(kSubsystem);
      return;
  }
}
