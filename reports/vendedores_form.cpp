/*
 * Builds the sales-person report window for one menu option, then turns its state into the block
 * that the report library reads. The constructor opens the tables, creates the full set of
 * controls, creates the filter from facts read in the company's data, and last hides or relabels
 * what the option does not use. From then on the widgets themselves hold the choices, apart from
 * the document's key and the currency codes, which are kept beside them. When a report runs,
 * FillBlock takes a snapshot of the window and one of the filter and hands both to
 * FillVendedoresBlock.
 */
#include "reports/vendedores_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "core/startup/user_options.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/printer_catalogue.h"
#include "reports/bank_choosers.h"
#include "reports/inventory_filter_context.h"
#include "reports/plain_caption.h"
#include "reports/report_lookups.h"
#include "reports/select_reportes_ventas_form.h"

namespace {

// A menu entry's caption as it is live, else as designed.
std::string MenuCaption(const char* item, const char* design) {
  // A live entry with an empty caption counts as no entry, so the designed text is used and a
  // control never loses its label that way.
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return PlainCaption(live && !live->Caption.empty() ? live->Caption : std::string(design));
}

// Ties a launcher option to the menu entry that names its window, the caption to fall back on and
// the help context, where 0 means that none is set.
struct TOptionEntry {
  int Option;
  const char* Item;
  const char* Design;
  int Help;
};
// There is no row for option 2; an option without a row keeps the general window title set at the
// start of the constructor.
constexpr TOptionEntry kOptions[] = {{0, "MenuR_VendedoresReporteGeneral", "&Reporte General", 35500},
                                     {1, "MenuR_VendedoresVentas", "&Ventas Generales", 35750},
                                     {3, "MenuR_VendedoresOperaciones", "&Operaciones", 36010},
                                     {4, "MenuR_VendedoresOperacionesProductos", "O&peraciones con productos", 36250},
                                     {5, "MenuR_VendedoresComisiones", "&Comisiones del período", 36000},
                                     {6, "MenuR_VentasXCliente", "V&entas x Cliente", 0}};

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

// The order of the steps matters: tables before lookups, lookups before the titles, signals before
// the option's ticks, the currency list before its group is shown or hidden, and the window title
// before the export name.
TKelvoSelectReportesVendedoresForm::TKelvoSelectReportesVendedoresForm(TKelvoDataModules& modules, int option,
                                                                       QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesVendedoresForm"));
  setWindowTitle(QStringLiteral("Reportes de Vendedores"));
  SourceReporte = option;
  const TKelvoSettings& s = Settings();

  // Each group of tables is handed over with its present state and a pair of calls to open and
  // close it. The destructor ends this use through CloseAll.
  tables_.Use(modules_.SistemaFiles.F_CONFIGINIT.Active(), [this] { modules_.SistemaFiles.SistemaOpenFiles(); },
              [this] { modules_.SistemaFiles.SistemaCloseFiles(); });
  TInventarioFiles& inv = modules_.InventarioFiles;
  tables_.Use(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); });
  tables_.Use(modules_.ClientesFiles.FC_CLIENTE.Active(), [this] { modules_.ClientesFiles.ClientesOpenFiles(false); },
              [this] { modules_.ClientesFiles.ClientesCloseFiles(); });
  lookups_ = std::make_unique<TReportLookups>(modules_);
  // Reads a column title from the sales-person lookup and drops its trailing spaces, so that a
  // title made of spaces counts as empty in the tests and fallbacks below.
  const auto seller_title = [this](const char* field) {
    std::string t = lookups_->Title(TLookupKind::Vendedores, field);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  title_direccion_ = seller_title("FV_DIRECCION");
  title_telefonos_ = seller_title("FV_TELEFONOS");
  title_email_ = seller_title("FV_EMAIL");

  const std::string data = s.DATABASEPATH + s.DATAPATH;
  nuxtor::TNUXTORDatabase& db = modules_.SistemaFiles.qzDataBaseI;
  // A company table counts as present only when it holds at least one record, so an empty table
  // hides or disables the same things as a lacking one.
  const auto has = [&](const std::string& table) { return CompanyTableRecords(modules_, table + s.EXTDATOS, data, db) > 0; };
  // Read once here and tested in PreChecks, so sales persons added while this window exists do not
  // change the answer.
  has_sellers_ = has("Svendedores");

  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* period = new QGridLayout;
  // The period starts as the one in the settings, and the user can overwrite it as free text.
  FechaDesde = new QLineEdit(Q(s.FechaInitPeriodo), Body);
  FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
  FechaHasta = new QLineEdit(Q(s.FechaFinPeriodo), Body);
  FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
  auto* l_desde = new QLabel(QStringLiteral("Fecha Desde :"), Body);
  auto* l_hasta = new QLabel(QStringLiteral("Fecha Hasta :"), Body);
  period->addWidget(l_desde, 0, 0);
  period->addWidget(FechaDesde, 0, 1);
  period->addWidget(l_hasta, 1, 0);
  period->addWidget(FechaHasta, 1, 1);
  layout->addLayout(period);

  GroupCondiciones = new QGroupBox(QStringLiteral("Condiciones"), Body);
  GroupCondiciones->setObjectName(QStringLiteral("GroupCondiciones"));
  auto* conditions = new QHBoxLayout(GroupCondiciones);
  auto* condition_group = new QButtonGroup(GroupCondiciones);
  const char* kConditions[] = {"Contado", "Crédito", "Ambas"};
  // The index is the value sent to the report: Choices() returns 0, 1 or 2 from the ticked button.
  // Option 5 changes two captions but not these numbers, so the buttons must keep their order.
  for (std::size_t i = 0; i < 3; ++i) {
    Condiciones[i] = new QRadioButton(QString::fromUtf8(kConditions[i]), GroupCondiciones);
    Condiciones[i]->setObjectName(QStringLiteral("Condicion%1").arg(i));
    condition_group->addButton(Condiciones[i]);
    conditions->addWidget(Condiciones[i]);
  }
  Condiciones[2]->setChecked(true);
  layout->addWidget(GroupCondiciones);

  GroupMonedas = new QGroupBox(QStringLiteral("Monedas"), Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  auto* monedas = new QGridLayout(GroupMonedas);
  monedas->addWidget(new QLabel(QStringLiteral("Monedas :"), GroupMonedas), 0, 0);
  ComboMonedas = new QComboBox(GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  monedas->addWidget(ComboMonedas, 0, 1);
  CheckMoneda = new QCheckBox(QStringLiteral("Activar Monedas"), GroupMonedas);
  CheckMoneda->setObjectName(QStringLiteral("CheckMoneda"));
  CheckExpresar = new QCheckBox(QStringLiteral("Expresar todas las transacciones en moneda local"), GroupMonedas);
  CheckExpresar->setObjectName(QStringLiteral("CheckExpresar"));
  CheckExpresar->setChecked(true);
  // Ticked and locked while no currency is active, the same state that CheckMonedaClick restores
  // when "Activar Monedas" is unticked.
  CheckExpresar->setEnabled(false);
  monedas->addWidget(CheckMoneda, 1, 0);
  monedas->addWidget(CheckExpresar, 1, 1);
  connect(CheckMoneda, &QCheckBox::toggled, this, &TKelvoSelectReportesVendedoresForm::CheckMonedaClick);
  layout->addWidget(GroupMonedas);

  GroupRango = new QGroupBox(QStringLiteral("Rango"), Body);
  GroupRango->setObjectName(QStringLiteral("GroupRango"));
  auto* range = new QGridLayout(GroupRango);
  // Builds one row of the range and returns its edit. The tag is both the grid row and the end of
  // the range, 0 for "Desde" and 1 for "Hasta".
  const auto range_row = [&](const char* caption, const char* name, int tag) {
    range->addWidget(new QLabel(QString::fromUtf8(caption), GroupRango), tag, 0);
    auto* edit = new QLineEdit(GroupRango);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(60);
    range->addWidget(edit, tag, 1);
    auto* button = new QPushButton(QStringLiteral("..."), GroupRango);
    button->setObjectName(tag == 0 ? QStringLiteral("DetalleDesde006") : QStringLiteral("DetalleHasta006"));
    // The tag is captured by value because the click comes long after range_row has returned; a
    // reference to it would dangle.
    connect(button, &QPushButton::clicked, this, [this, tag] { DetalleHasta006Click(tag); });
    range->addWidget(button, tag, 2);
    return edit;
  };
  EditDesde = range_row("Desde :", "EditDesde", 0);
  EditHasta = range_row("Hasta :", "EditHasta", 1);
  CheckClientes = new QCheckBox(Q("Detallar " + MenuCaption("Menu_Clientes", "C&lientes")), GroupRango);
  CheckClientes->setObjectName(QStringLiteral("CheckClientes"));
  range->addWidget(CheckClientes, 2, 0, 1, 3);
  layout->addWidget(GroupRango);

  auto* order_row = new QHBoxLayout;
  GroupBoxOrder = new QGroupBox(QStringLiteral("Orden del Reporte"), Body);
  GroupBoxOrder->setObjectName(QStringLiteral("GroupBoxOrder"));
  auto* order = new QVBoxLayout(GroupBoxOrder);
  // Takes the column's title from the lookup, or the fixed word when that title is empty, so an
  // order button always has a text.
  const auto or_title = [&](const char* field, const char* fallback) {
    const std::string t = seller_title(field);
    return Q(t.empty() ? std::string(fallback) : t);
  };
  Orden_Codigo = new QRadioButton(or_title("FV_CODIGO", "Código"), GroupBoxOrder);
  Orden_Codigo->setObjectName(QStringLiteral("Orden_Codigo"));
  Orden_Codigo->setChecked(true);
  Orden_Nombre = new QRadioButton(or_title("FV_DESCRIPCION", "Descripción"), GroupBoxOrder);
  Orden_Nombre->setObjectName(QStringLiteral("Orden_Nombre"));
  order->addWidget(Orden_Codigo);
  order->addWidget(Orden_Nombre);
  order_row->addWidget(GroupBoxOrder);
  const std::string status_title = seller_title("FV_STATUS");
  GroupBoxActivos = new QGroupBox(Q(status_title.empty() ? std::string("Activos") : status_title), Body);
  GroupBoxActivos->setObjectName(QStringLiteral("GroupBoxActivos"));
  auto* activos = new QVBoxLayout(GroupBoxActivos);
  const char* kActivos[] = {"Si", "No", "Todos"};
  for (std::size_t i = 0; i < 3; ++i) {
    // The object names count from 1 and the array from 0: R[0] is named "R1" and stands for "Si".
    R[i] = new QRadioButton(QString::fromUtf8(kActivos[i]), GroupBoxActivos);
    R[i]->setObjectName(QStringLiteral("R%1").arg(i + 1));
    activos->addWidget(R[i]);
  }
  R[2]->setChecked(true);
  order_row->addWidget(GroupBoxActivos);
  layout->addLayout(order_row);

  PanelOperaciones = new QWidget(Body);
  PanelOperaciones->setObjectName(QStringLiteral("PanelOperaciones"));
  auto* panel = new QVBoxLayout(PanelOperaciones);
  panel->setContentsMargins(0, 0, 0, 0);
  auto* doc = new QHBoxLayout;
  doc->addWidget(new QLabel(QStringLiteral("Documento :"), PanelOperaciones));
  EditDocumento = new QLineEdit(PanelOperaciones);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  EditDocumento->setReadOnly(true);
  EditDocumento->setMaxLength(10);
  // The edit is read-only, so typing cannot empty it. The event filter lets Backspace clear the
  // document together with its key.
  EditDocumento->installEventFilter(this);
  doc->addWidget(EditDocumento);
  auto* doc_button = new QPushButton(QStringLiteral("..."), PanelOperaciones);
  doc_button->setObjectName(QStringLiteral("DetalleOperaciones006"));
  connect(doc_button, &QPushButton::clicked, this, &TKelvoSelectReportesVendedoresForm::DetalleOperaciones006Click);
  doc->addWidget(doc_button);
  panel->addLayout(doc);
  const auto option_box = [&](const char* name, const QString& caption, bool ticked, bool enabled) {
    auto* box = new QCheckBox(caption, PanelOperaciones);
    box->setObjectName(QString::fromUtf8(name));
    box->setChecked(ticked);
    box->setEnabled(enabled);
    panel->addWidget(box);
    return box;
  };
  CheckDetallarItems = option_box("CheckDetallarItems", QStringLiteral("Detallar Items "), false, true);
  CheckCostos = option_box("CheckCostos", QStringLiteral("Incluir costos de la operación"), true, true);
  CheckCompuestos = option_box("CheckCompuestos", QStringLiteral("Detallar Partes de Compuestos"), false, false);
  CheckSeriales = option_box("CheckSeriales", QStringLiteral("Detallar Seriales"), false, false);
  CheckExistencias =
      option_box("CheckExistencias", Q("Detallar " + SinPuntos(s.NameExistencia) + " disponible"), false, false);
  CheckFlete = option_box("CheckFlete", Q("Detallar " + SinPuntos(s.NameFleteVenta) + " del documento"), false, true);
  // Connected before the option's shape is applied, so that ticking the items box in code for
  // options 4 and 5 also enables these three boxes. Unticking it disables them but leaves their
  // ticks; the block then ignores them, except for the plain stock flag.
  connect(CheckDetallarItems, &QCheckBox::toggled, this, [this](bool on) {
    for (QCheckBox* box : {CheckSeriales, CheckCompuestos, CheckExistencias}) box->setEnabled(on);
  });
  layout->addWidget(PanelOperaciones);

  B_Filtros007 = new QPushButton(QStringLiteral("&Filtrar"), PanelBack);
  B_Filtros007->setObjectName(QStringLiteral("B_Filtros007"));
  // Placed just before the export button. If the panel's layout is not a box layout, the button is
  // still created and connected but gets no place in a layout.
  if (auto* buttons = qobject_cast<QBoxLayout*>(PanelBack->layout()))
    buttons->insertWidget(buttons->indexOf(B_Exportar019), B_Filtros007);
  connect(B_Filtros007, &QPushButton::clicked, this, &TKelvoSelectReportesVendedoresForm::B_Filtros007Click);

  // The filter: its facts from the company.
  TSellerFilterFacts facts;
  facts.Option = option;
  const std::string zone_title = seller_title("FV_ZONAVENTA");
  // The zone row is dropped when the sales-person lookup has no title for that column, and in
  // option 4 whatever the title is.
  facts.HideZonas = zone_title.empty() || option == 4;
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  facts.NoPresupuesto = SistemaCounter(sistema, "NO_PRESUPUESTO");
  facts.NoFacturaLote = SistemaCounter(sistema, "NO_FACTURALOTE");
  facts.NoApartado = SistemaCounter(sistema, "NO_APARTADO");
  facts.NoNotaEntrega = SistemaCounter(sistema, "NO_NOTAENTREGA");
  facts.NoPedido = SistemaCounter(sistema, "NO_PEDIDO");
  facts.NoDevolucion = SistemaCounter(sistema, "NO_DEVOLUCION");
  facts.HasDepositos = has("Sdepositos");
  facts.HasZonas = has("Szonas");
  facts.HasTarjetas = has("Starjetas");
  facts.ContabInstalada = AccountingChartExists();
  // The same user option decides in DetalleOperaciones006Click whether shared documents may be
  // chosen, so the filter and the document browser follow one setting.
  facts.ShareDocument = UserOptions().FacturaItem[22];
  facts.UserLoggedIn = !s.ActiveUser.empty();
  // The classification combo's rows decide its row.
  std::vector<std::pair<std::string, int32_t>> clases;
  // The rows are collected before the filter exists because its facts must already say whether
  // there are any. An exception part way keeps the rows read up to then, and the window still
  // opens.
  try {
    nuxtor::TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "Sclasificacion" + s.EXTDATOS, data, &db, false);
    table.SetIndexName("FCL_KEYNOMBRE");
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
      clases.emplace_back(table.FieldByName("FCL_NOMBRE")->AsString().substr(0, 80),
                          table.FieldByName("FCL_CODIGO")->AsInteger());
  } catch (const std::exception&) {
    // No table: as an empty one.
  }
  facts.ClasificacionEnabled = !clases.empty();
  // The captions are matched by position, and this order is not the block's: here Presupuestos
  // comes first, there Facturas does. Do not reorder one list to look like the other.
  const std::array<std::string, kSellerKinds> kinds{
      MenuCaption("Menu_Presupuestos", "&Presupuestos"), MenuCaption("Menu_Ventas", "&Facturas"),
      MenuCaption("Menu_FacturaLote", "Facturas en &Lote"),  MenuCaption("Menu_Apartados", "&Apartados"),
      MenuCaption("Menu_NotasdeEntrega", "&Notas de Entrega"), MenuCaption("Menu_Pedidos", "&Pedidos"),
      MenuCaption("Menu_Devoluciones", "&Devoluciones")};
  const std::array<std::string, 8> rows{MenuCaption("Menu_Categorias", "De&partamentos"),
                                        MenuCaption("Menu_Inventario", "&Inventario"),
                                        MenuCaption("Menu_Clientes", "C&lientes"),
                                        MenuCaption("Menu_Depositos", "&Depósitos"),
                                        MenuCaption("Menu_Zonas", "&Zonas"),
                                        MenuCaption("Menu_Tarjetas", "&Tarjetas"),
                                        "Usuario",
                                        ""};
  // The lambda reads filter_ and lookups_ when a lookup is opened, not now. filter_ is still null
  // while the form is being constructed, so the lookup gets its proper owner only after this
  // assignment.
  filter_ = std::make_unique<TKelvoFiltroVendedoresForm>(
      facts, kinds, rows, s.NameClasificacion,
      [this](TLookupKind kind) { return lookups_->Choose(kind, filter_.get()); }, this);
  // Names and codes are added in the same step, so that a row of the combo and its code share one
  // index: row 2 has ClasificacionCodes[2]. Sorting or inserting in only one of them would send
  // the wrong code.
  for (const auto& [name, code] : clases) {
    filter_->ComboOperacion->addItem(Q(name));
    filter_->ClasificacionCodes.push_back(code);
  }
  filter_->ComboOperacion->setEnabled(!clases.empty());
  // Called once the combo has its rows and its enabled state, and again each time the filter is
  // opened.
  filter_->ActivarOtros();
  // Must come before the visibility test of GroupMonedas below, which reads the enabled state that
  // this call gives the currency combo.
  InitLookUp();

  // The option's shape.
  for (const TOptionEntry& e : kOptions) {
    if (e.Option != option) continue;
    setWindowTitle(Q(MenuCaption(e.Item, e.Design)));
    if (e.Help != 0) setProperty("HelpContext", e.Help);
  }
  // Currencies need an option above 0, currency handling switched on, a local currency code and at
  // least one row in the list. When the group is hidden, Choices() sends neither its title nor a
  // currency.
  GroupMonedas->setVisible(option > 0 && s.ManageMonedas && !s.CodigoMonedaLocal.empty() && ComboMonedas->isEnabled());
  switch (option) {
    // The general listing has no period, conditions or operations. The date edits are only hidden
    // and keep their text, so Choices() still passes the settings' period.
    case 0:
      GroupCondiciones->hide();
      PanelOperaciones->hide();
      for (QWidget* w : {static_cast<QWidget*>(FechaDesde), static_cast<QWidget*>(FechaHasta),
                         static_cast<QWidget*>(l_desde), static_cast<QWidget*>(l_hasta)})
        w->hide();
      break;
    case 3: GroupCondiciones->hide(); break;
    // Items are always detailed here: the box is ticked and then hidden, and the tick enables the
    // stock box that this option shows. The serial, parts and freight boxes are hidden unticked,
    // so they send '0'.
    case 4:
      GroupCondiciones->hide();
      for (QCheckBox* box : {CheckFlete, CheckCompuestos, CheckSeriales}) box->hide();
      CheckDetallarItems->setChecked(true);
      CheckDetallarItems->hide();
      CheckCostos->setText(QStringLiteral("Incluir precios de la operación"));
      break;
    // Commissions reuse the same controls with other captions. "Pendientes" still goes out as
    // condition 0, "Por pagar" as 1 and "Ambas" as 2, and the freight digit now carries the
    // transactions without commission.
    case 5:
      Condiciones[0]->setText(QStringLiteral("Pendientes"));
      Condiciones[1]->setText(QStringLiteral("Por pagar"));
      CheckDetallarItems->setChecked(true);
      CheckCostos->setText(Q("Incluir Utilidad neta de la operación (después de " + SinPuntos(s.NameComision) + ") "));
      CheckFlete->setText(Q("Incluir transacciones sin " + SinPuntos(s.NameComision)));
      for (QCheckBox* box : {CheckCompuestos, CheckSeriales, CheckExistencias}) box->hide();
      break;
    // With the group hidden, both ends of the range stay empty and the customers box stays
    // unticked, so the block gets no sales-person range.
    case 6:
      GroupRango->hide();
      CheckClientes->setChecked(false);
      break;
    default: break;
  }
  if (option == 1 || option >= 3) {
    GroupBoxOrder->hide();
    GroupBoxActivos->hide();
    // The boxes shown only where their data exists; the existence box only
    // where the option asks for it (4).
    if (!has("Sseriales" + s.PREFIJOINV)) CheckSeriales->hide();
    if (!has("Scompuesto")) CheckCompuestos->hide();
    // Also keeps the box hidden in option 5, which has already hidden it; any other value here
    // would bring it back.
    CheckExistencias->setVisible(option == 4);
  } else {
    CheckExistencias->hide();
  }
  if (option != 0 && option != 5 && option != 4) {
    // Options 1, 3 and 6 keep the freight box; option 0 shows no panel.
  }
  // Taken from the final title with its spaces removed: "Ventas Generales" becomes
  // "VentasGenerales". It has to follow the loop that sets the option's title.
  QString name = windowTitle();
  name.remove(QLatin1Char(' '));
  SetExportName(name, 15);
}

// Tears down in the reverse order of use: the filter calls into the lookups, and the lookups were
// built over the opened tables, which are therefore closed last.
TKelvoSelectReportesVendedoresForm::~TKelvoSelectReportesVendedoresForm() {
  filter_.reset();
  lookups_.reset();
  tables_.CloseAll();
}

// The currency combo over its table by description.
void TKelvoSelectReportesVendedoresForm::InitLookUp() {
  const TKelvoSettings& s = Settings();
  // The combo and monedas_ are emptied and filled together, so that a row's index finds its code
  // in Choices(). A second call rebuilds both lists instead of adding to them.
  ComboMonedas->clear();
  monedas_.clear();
  try {
    nuxtor::TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, false);
    table.SetIndexName("FM_KEYDESCRIPCION");
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      ComboMonedas->addItem(Q(table.FieldByName("FM_DESCRIPCION")->AsString()));
      monedas_.push_back(table.FieldByName("FM_CODE")->AsInteger());
    }
  } catch (const std::exception&) {
    // No table: as an empty one.
  }
  // With no rows the combo is disabled, and the constructor takes that as the sign to hide the
  // whole currency group.
  ComboMonedas->setEnabled(!monedas_.empty());
}

// Keeps the local-currency box usable only while a currency is active. If the user unticks that
// box and then "Activar Monedas", it becomes ticked and locked again, so the earlier choice is not
// remembered.
void TKelvoSelectReportesVendedoresForm::CheckMonedaClick() {
  CheckExpresar->setEnabled(CheckMoneda->isChecked());
  // A disabled box is always ticked.
  if (!CheckExpresar->isEnabled()) CheckExpresar->setChecked(true);
}

// Fills one end of the range from the sales-person lookup, as a name or a code according to the
// order in force at that moment. Changing the order afterwards does not convert a text already in
// the edits.
void TKelvoSelectReportesVendedoresForm::DetalleHasta006Click(int tag) {
  const TLookupChoice chosen = lookups_->Choose(TLookupKind::Vendedores, this);
  QLineEdit* edit = tag == 0 ? EditDesde : EditHasta;
  if (chosen.Chosen()) {
    // By description the range holds the sales person's name.
    const std::string text =
        Orden_Nombre->isChecked() ? lookups_->Description(TLookupKind::Vendedores, chosen.Code) : chosen.Code;
    edit->setText(Q(text));
  }
  // Stands outside the test for a choice, so it also runs after a cancelled lookup: with "A1"
  // typed in "Desde" and "Hasta" empty, "Hasta" becomes "A1". A filled "Hasta" is left alone.
  if (tag == 0 && EditHasta->text().isEmpty()) EditHasta->setText(EditDesde->text());
}

// Lets the user pick one stored sales document and keeps two things from it: the visible code in
// the edit and the record's number in KeyDocumento. Both go to the block and must change together.
void TKelvoSelectReportesVendedoresForm::DetalleOperaciones006Click() {
  const TKelvoFiltroVendedoresForm& f = *filter_;
  // Asks the filter which kinds it offers, so that the browser enables returns and set-aside
  // documents only where the filter shows them too.
  const auto shown = [&f](TSellerKind kind) { return f.Layout().KindOffered(kind); };
  TDocumentBrowserRequest request;
  request.GotoEnd = true;
  request.AllowShareDocument = UserOptions().FacturaItem[22];
  request.AllowDelete = false;
  request.SourceName = "Información de Ventas";
  request.ActualOperacion = _Ventas;
  request.PrivateDocument = !request.AllowShareDocument;
  request.EnabledAll = false;
  // The set of kinds is emptied and then built up from sales, so no default of the request can let
  // another kind through. The statuses below are handled the same way.
  request.EnabledOpt = {};
  request.EnabledOpt.Include(_Ventas);
  if (shown(TSellerKind::Devoluciones)) request.EnabledOpt.Include(_DevVentas);
  if (shown(TSellerKind::Apartados)) request.EnabledOpt.Include(_Apartados);
  request.EnabledStatus = {};
  request.EnabledStatus.Include(2);
  if (shown(TSellerKind::Apartados)) request.EnabledStatus.Include(4);
  request.CheckedOpt = {_Ventas};
  request.CheckedStatus = {2};
  // Cleared before the browser opens, not after a choice, so leaving it without choosing removes
  // the former document and its key.
  EditDocumento->clear();
  KeyDocumento.clear();
  const TDocumentBrowserResult result = ChooseStoredDocument(this, request);
  if (!result.Chosen) return;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  KeyDocumento = std::to_string(result.Chosen->NAutoInc);
}

// Refreshes the filter's rows and title, then runs it as a modal dialog. The result of exec is not
// looked at: FillBlock reads the choices from the filter object when the report runs.
void TKelvoSelectReportesVendedoresForm::B_Filtros007Click() {
  filter_->ActivarOtros();
  filter_->setWindowTitle("Filtro de " + windowTitle());
  filter_->exec();
}

// Clears the text and the key as a pair on Backspace and returns true, so the edit does not get
// that key press as well. Everything else goes on to the base class.
bool TKelvoSelectReportesVendedoresForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == EditDocumento && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    EditDocumento->clear();
    KeyDocumento.clear();
    return true;
  }
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

// Stops the report with a message when there are no sales persons. With no printer in the
// catalogue it returns true at once, without that test or its message.
bool TKelvoSelectReportesVendedoresForm::PreChecks() {
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) return true;
  // Sales by customer needs no sales person.
  if (SourceReporte != 6 && !has_sellers_) {
    UsersMessage(9);
    return false;
  }
  return true;
}

TCommonFields TKelvoSelectReportesVendedoresForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = windowTitle().toStdString();
  return fields;
}

// Takes a snapshot of the window as plain values and changes nothing. CostTool is not set, so it
// keeps its default of true and the costs box alone decides. Hidden controls are read too, which
// is why the constructor leaves them in a suitable state.
TVendedoresChoices TKelvoSelectReportesVendedoresForm::Choices() const {
  const TKelvoSettings& s = Settings();
  TVendedoresChoices c;
  c.Caption = windowTitle().toStdString();
  c.OrdenCodigo = Orden_Codigo->text().toStdString();
  c.OrdenNombre = Orden_Nombre->text().toStdString();
  c.TitleActivos = GroupBoxActivos->title().toStdString();
  for (std::size_t i = 0; i < 3; ++i) c.Activos[i] = R[i]->isChecked();
  c.TitleDireccion = title_direccion_;
  c.TitleTelefonos = title_telefonos_;
  c.TitleEmail = title_email_;
  c.CustomerTitles = {lookups_->Title(TLookupKind::Clientes, "FC_CODIGO"),
                      lookups_->Title(TLookupKind::Clientes, "FC_DESCRIPCION"),
                      lookups_->Title(TLookupKind::Clientes, "FC_TELEFONO"),
                      lookups_->Title(TLookupKind::Clientes, "FC_EMAIL")};
  c.ProductTitles = {ProductTitle(*lookups_, "FI_CODIGO"), ProductTitle(*lookups_, "FI_DESCRIPCION")};
  c.ExportName = EditName->text().toStdString();
  c.Costos = CheckCostos->isChecked();
  c.DetallarItems = CheckDetallarItems->isChecked();
  c.Seriales = CheckSeriales->isChecked();
  c.Compuestos = CheckCompuestos->isChecked();
  c.Flete = CheckFlete->isChecked();
  c.Existencias = CheckExistencias->isChecked();
  c.ExistenciasEnabled = CheckExistencias->isEnabled();
  c.Desde = Text(EditDesde);
  c.Hasta = Text(EditHasta);
  // Each button gives its index. If none were ticked, Condicion would keep the struct's default of
  // 2, "Ambas".
  for (std::size_t i = 0; i < 3; ++i)
    if (Condiciones[i]->isChecked()) c.Condicion = static_cast<int>(i);
  c.Clientes = CheckClientes->isChecked();
  // isVisibleTo asks whether the group would show along with this window, so the answer is right
  // even while the window itself is hidden; isVisible would then say no.
  if (GroupMonedas->isVisibleTo(this)) c.TitleMoneda = "Monedas :";
  const int index = ComboMonedas->currentIndex();
  // A currency is sent only if its group is shown, the box is ticked and the row has a code. The
  // index is -1 in an empty combo, so it is tested before the cast to an unsigned type.
  if (GroupMonedas->isVisibleTo(this) && CheckMoneda->isChecked() && index >= 0 &&
      static_cast<std::size_t>(index) < monedas_.size())
    c.Moneda = TVendedoresChoices::TMoneda{monedas_[static_cast<std::size_t>(index)],
                                           ComboMonedas->currentText().toStdString(), CheckExpresar->isChecked()};
  // Only two orders exist, so anything but a ticked name button means order by code.
  c.IndexSort = Orden_Nombre->isChecked() ? 1 : 0;
  c.Documento = Text(EditDocumento);
  c.KeyDocumento = KeyDocumento;
  c.FechaDesde = Text(FechaDesde);
  c.FechaHasta = Text(FechaHasta);
  c.Precios = s.PreciosInv;
  c.TipoCalculoUtilidad = s.TipoCalculoUtilidad;
  return c;
}

// Both snapshots are taken at this moment, so the block reflects the controls as they stand when
// the report is run, including changes made in the filter since the window opened.
void TKelvoSelectReportesVendedoresForm::FillBlock(TReportBlock& block) {
  FillVendedoresBlock(block, Choices(), filter_->Choices());
}

// Registers a factory under the form's class name that makes a new window for the given owner and
// option. The lambda holds modules by reference, so that object must outlive every later use of
// the factory.
void RegisterSelectReportesVendedoresForm(TKelvoDataModules& modules) {
  RegisterReportLauncher("TKelvoSelectReportesVendedoresForm", [&modules](QWidget* owner, int option) {
    return new TKelvoSelectReportesVendedoresForm(modules, option, owner);
  });
}
