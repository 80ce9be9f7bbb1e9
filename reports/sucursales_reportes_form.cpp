/*
 * Builds the launcher window of the branch reports and turns its controls into the data a report
 * needs. The constructor makes all the pages, then, except for option 3, sets up the tables, the
 * lookups and the filter window, and shows the page that fits the option. When a report is
 * prepared, State copies the controls into a plain record and FillBlock passes it on with the
 * settings and the filter's state. Option 3 leaves lookups_ and filter_ null, so the handlers test
 * them before use.
 */
#include "reports/sucursales_reportes_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QComboBox>
#include <QVBoxLayout>

#include "core/branch_config.h"
#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "printing/report/printer_catalogue.h"
#include "reports/inventory_filter_context.h"
#include "reports/launcher_groups.h"
#include "reports/report_lookups.h"
#include "reports/reportes_filter_inventario_form.h"

namespace {

// A menu entry's caption without "&" (the live menu's, else the design's).
std::string EntryCaption(const char* item) {
  // A caption from the live menu wins unless it is empty. Trailing blanks are cut because callers
  // set the caption inside a sentence, such as "Incluir … en tránsito.".
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  std::string caption = live && !live->Caption.empty() ? SinAmpersand(live->Caption, false) : MenuCaption(item);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

QCheckBox* Box(const char* name, const QString& caption, bool ticked, QWidget* parent, QLayout* layout) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setChecked(ticked);
  layout->addWidget(box);
  return box;
}

// "Tipo de Categoria": products (always ticked), services, composites.
QGroupBox* KindsGroup(QWidget* page, const char* prefix, bool all, std::array<QCheckBox*, 3>& boxes) {
  auto* tipo = new QGroupBox(QStringLiteral("Tipo de Categoria"), page);
  auto* tipos = new QVBoxLayout(tipo);
  const char* kinds[] = {"P&roductos", "Servici&os", "&Compuestos"};
  // The boxes are named by prefix and position from 1, so "T" gives T1 to T3. The first is ticked
  // whatever `all` says; the other two follow it.
  for (std::size_t i = 0; i < boxes.size(); ++i)
    boxes[i] = Box((prefix + std::to_string(i + 1)).c_str(), QString::fromUtf8(kinds[i]), all || i == 0, tipo, tipos);
  return tipo;
}

}  // namespace

TqzSucursalesReportesForm::TqzSucursalesReportesForm(TKelvoDataModules& modules, int option, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("qzSucursalesReportesForm"));
  // Any option outside 1 to 4 falls back to 1, so the rest of the class can rely on that range.
  Option = option >= 1 && option <= 4 ? option : 1;
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);
  Pages = new QStackedWidget(Body);
  layout->addWidget(Pages);

  // There is a single order group for both pages. It starts on Body and is moved to the grid of
  // the page in use at the end of the constructor, where the layout gives it its new parent.
  const TOrderGroup order = MakeOrderGroup(Body);
  GroupBoxOrder = order.Box;
  Orden_Codigo = order.Codigo;
  Orden_Nombre = order.Nombre;
  Orden_Categoria = new QRadioButton(QStringLiteral("Categoría"), GroupBoxOrder);
  Orden_Categoria->setObjectName(QStringLiteral("Orden_Categoria"));
  Orden_Referencia = new QRadioButton(QStringLiteral("Referencia"), GroupBoxOrder);
  Orden_Referencia->setObjectName(QStringLiteral("Orden_Referencia"));
  for (auto [button, tag] : {std::pair{Orden_Codigo, 0}, std::pair{Orden_Nombre, 1}, std::pair{Orden_Categoria, 2},
                             std::pair{Orden_Referencia, 3}}) {
    // Order() returns this tag, so the numbers are the order codes that reach the report state.
    button->setProperty("Tag", tag);
    GroupBoxOrder->layout()->addWidget(button);
  }

  // The order of these calls fixes the page indexes used below: 0 for options 1 and 2, 1 for
  // option 4, and 2 for the empty page.
  Pages->addWidget(BuildInventario());
  Pages->addWidget(BuildProductos());
  Pages->addWidget(new QWidget(Pages));  // option 3

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  B_Filtrar = new QPushButton(QStringLiteral("&Filtrar"), Body);
  B_Filtrar->setObjectName(QStringLiteral("B_Filtrar"));
  B_Filtrar->setAutoDefault(false);
  connect(B_Filtrar, &QPushButton::clicked, this, &TqzSucursalesReportesForm::FiltrarClick);
  buttons->addWidget(B_Filtrar);
  layout->addLayout(buttons);

  // Position 4 is the maker's own viewer format, which this program has not.
  AsciiSel->setItemText(4, QString());
  // The entry is blanked and disabled rather than removed, so the positions of the other formats
  // do not move. The cast gives null for another kind of model, and then the entry is just left
  // blank.
  if (auto* model = qobject_cast<QStandardItemModel*>(AsciiSel->model()))
    if (QStandardItem* item = model->item(4)) item->setEnabled(false);
  SetExportName(QStringLiteral("ReporteInv"), 15);

  // Leaving here means no tables, lookups or filter window are set up, and the titles read further
  // down stay unset.
  if (Option == 3) {
    // Sales have no page and no filter.
    Pages->setCurrentIndex(2);
    B_Filtrar->setEnabled(false);
    return;
  }
  TInventarioFiles& inv = modules_.InventarioFiles;
  // Each call hands over whether the table is already active and how to open and close its module.
  // This comes before lookups_ and filter_ are made, since both work on these modules; the
  // destructor goes the opposite way.
  tables_.Use(modules_.SistemaFiles.F_USUARIOS.Active(), [this] { modules_.SistemaFiles.SistemaOpenFiles(); },
              [this] { modules_.SistemaFiles.SistemaCloseFiles(); });
  // Capturing inv by reference binds to the module's own member, not to the local name, so the
  // closing function can still run after the constructor has returned.
  tables_.Use(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); });
  tables_.Use(modules_.ProveedoresFiles.FP_PROVEEDOR.Active(),
              [this] { modules_.ProveedoresFiles.ProveedoresOpenFiles(false); },
              [this] { modules_.ProveedoresFiles.ProveedoresCloseFiles(); });
  tables_.Use(modules_.ClientesFiles.FC_CLIENTE.Active(), [this] { modules_.ClientesFiles.ClientesOpenFiles(false); },
              [this] { modules_.ClientesFiles.ClientesCloseFiles(); });
  tables_.Use(modules_.BancosFiles.FM_MONEDAS.Active(), [this] { modules_.BancosFiles.MonedasOpenFiles(); },
              [this] { modules_.BancosFiles.FM_MONEDAS.Close(); });
  lookups_ = std::make_unique<TReportLookups>(modules_);
  // The context is built on *lookups_, so the lookups must exist first and outlive the filter. The
  // lambda reads filter_ when it is called, not now, while the pointer is still null; that makes
  // the filter window the parent of the chooser.
  filter_ = std::make_unique<TKelvoReportesFilterInventarioForm>(
      MakeInventoryFilterContext(modules_, *lookups_),
      [this](TLookupKind kind) { return lookups_->Choose(kind, filter_.get()); }, this);
  filter_->HideFilterEsp[8] = false;
  filter_->HideFilterEsp[9] = false;
  filter_->OcultarDeposito = true;
  filter_->ActiveIndexFilter = 4;  // the launcher holds the range
  filter_->B_Avanzado025->setEnabled(false);
  stock_tool_ = filter_->Context().StockTool;

  const auto titled = [this](QRadioButton* b, const char* field) {
    // An empty dictionary title leaves the button's designed caption in place. The title is
    // returned as well, so that the caller can tell the two cases apart.
    const std::string title = ProductTitle(*lookups_, field);
    if (!title.empty()) b->setText(Q(title));
    return title;
  };
  titled(Orden_Codigo, "FI_CODIGO");
  titled(Orden_Nombre, "FI_DESCRIPCION");
  titled(Orden_Categoria, "FI_CATEGORIA");
  // Unlike the other three, this order disappears when the dictionary has no title for its field.
  Orden_Referencia->setVisible(!titled(Orden_Referencia, "FI_REFERENCIA").empty());
  title_status_ = ProductTitle(*lookups_, "FI_STATUS");
  title_clasifica_ = lookups_->Title(TLookupKind::Departamentos, "FD_CLASIFICACION");

  if (Option == 4) {
    // The head office's configuration: whether its branches' sales are kept
    // for consultation only (a missing file is the zero record).
    datos_de_consulta_ = ReadRegCasaMatriz().DatosDeConsulta;
    // The static cast is unchecked and holds only while BuildProductos gives its page a
    // QGridLayout. The order group spans rows 0 to 2 of column 1, beside the dates, the kinds and
    // the "Expresado en" group.
    auto* grid = static_cast<QGridLayout*>(Pages->widget(1)->layout());
    grid->addWidget(GroupBoxOrder, 0, 1, 3, 1);
    Pages->setCurrentIndex(1);
  } else {
    // BuildInventario leaves column 1 of row 0 free for the order group, between the status group
    // and the kinds.
    auto* grid = static_cast<QGridLayout*>(Pages->widget(0)->layout());
    grid->addWidget(GroupBoxOrder, 0, 1);
    if (Option == 2) CheckMatriz->setText(QStringLiteral("Incluir Casa Matriz."));
    Pages->setCurrentIndex(0);
  }
}

TqzSucursalesReportesForm::~TqzSucursalesReportesForm() {
  // The filter goes first because its context refers to the lookups, and the tables close last
  // because both were set up over them. Deleting the filter here also takes it off this window's
  // list of children, so Qt does not delete it a second time.
  filter_.reset();
  lookups_.reset();
  tables_.CloseAll();
}

// Runs for every option, even when the page is never shown, because State() reads CheckMatriz,
// CheckSinExistencia and the status buttons in all cases.
QWidget* TqzSucursalesReportesForm::BuildInventario() {
  auto* page = new QWidget(Pages);
  page->setObjectName(QStringLiteral("TabInventario"));
  auto* grid = new QGridLayout(page);
  const TStatusGroup status = MakeStatusGroup(page, QStringLiteral("Activos"));
  GroupBoxActivos = status.Box;
  R = status.R;
  grid->addWidget(GroupBoxActivos, 0, 0);

  grid->addWidget(KindsGroup(page, "T", false, T), 0, 2);

  auto* range = new QGroupBox(page);
  auto* rows = new QGridLayout(range);
  // `edit` and `button` are references to the member pointers, so each call fills in the members
  // themselves.
  const auto row = [&](int line, const char* caption, QLineEdit*& edit, QPushButton*& button, const char* name,
                       int tag) {
    rows->addWidget(new QLabel(QString::fromUtf8(caption), range), line, 0);
    edit = new QLineEdit(range);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(60);
    rows->addWidget(edit, line, 1);
    button = new QPushButton(QStringLiteral("..."), range);
    button->setAutoDefault(false);
    rows->addWidget(button, line, 2);
    // The tag is captured by value, because the connection outlives this call and its parameters.
    // Tag 0 asks for the lower bound and 1 for the upper.
    connect(button, &QPushButton::clicked, this, [this, tag] { RangeLookup(tag); });
  };
  row(0, "Desde   :", EditDesde, DetalleDesde006, "EditDesde", 0);
  row(1, "Hasta    :", EditHasta, DetalleHasta006, "EditHasta", 1);
  // The row helper names only the edits, so the buttons get their object names here.
  DetalleDesde006->setObjectName(QStringLiteral("DetalleDesde006"));
  DetalleHasta006->setObjectName(QStringLiteral("DetalleHasta006"));
  grid->addWidget(range, 1, 0, 1, 3);

  auto* options = new QGroupBox(page);
  auto* boxes = new QVBoxLayout(options);
  CheckSinExistencia = Box("CheckSinExistencia", QStringLiteral("Incluir productos sin existencia"), false, options, boxes);
  CheckMatriz = Box("CheckMatriz", QStringLiteral("Incluir existencia de casa Matriz"), false, options, boxes);
  CheckPedidos = Box("CheckPedidos", Q("Incluir " + EntryCaption("Menu_Pedidos") + " en tránsito."), false, options, boxes);
  CheckOrdenes =
      Box("CheckOrdenes", Q("Incluir " + EntryCaption("Menu_OrdenesCompra") + " en tránsito."), false, options, boxes);
  // Both boxes are created but hidden, and State() does not pass them on.
  CheckPedidos->hide();
  CheckOrdenes->hide();
  grid->addWidget(options, 2, 0, 1, 3);
  return page;
}

QWidget* TqzSucursalesReportesForm::BuildProductos() {
  const TKelvoSettings& s = Settings();
  auto* page = new QWidget(Pages);
  page->setObjectName(QStringLiteral("TabProductos"));
  auto* grid = new QGridLayout(page);
  auto* fechas = new QGroupBox(page);
  auto* dates = new QGridLayout(fechas);
  // The dates start as the period held in the settings and stay plain text; State() hands them
  // over without parsing or checking them.
  EditFechaDesde = new QLineEdit(Q(s.FechaInitPeriodo), fechas);
  EditFechaDesde->setObjectName(QStringLiteral("EditFechaDesde"));
  EditFechaHasta = new QLineEdit(Q(s.FechaFinPeriodo), fechas);
  EditFechaHasta->setObjectName(QStringLiteral("EditFechaHasta"));
  dates->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), fechas), 0, 0);
  dates->addWidget(EditFechaDesde, 0, 1);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), fechas), 1, 0);
  dates->addWidget(EditFechaHasta, 1, 1);
  grid->addWidget(fechas, 0, 0);

  grid->addWidget(KindsGroup(page, "P", true, P), 1, 0);

  auto* expresado = new QGroupBox(QStringLiteral("Expresado en :"), page);
  // The position of the ticked button becomes Expresado in the state: 0 for units, 1 for the
  // amount without taxes, 2 for the amount with them.
  Expresado = MakeRadioButtons<3>(expresado, {"Unidades", "Monto sin Impuestos", "Monto con Impuestos"},
                                  QStringLiteral("Expresado"), 0);
  grid->addWidget(expresado, 2, 0);

  auto* options = new QGroupBox(page);
  auto* boxes = new QVBoxLayout(options);
  CheckAgrupado =
      Box("CheckAgrupado", Q("Agrupado por " + EntryCaption("Menu_Categorias")), false, options, boxes);
  CheckVentasMatriz = Box("CheckVentasMatriz", QStringLiteral("Incluir Ventas de Casa Matriz"), true, options, boxes);
  // The box starts unticked, so the four orders are all enabled until the user first ticks it.
  connect(CheckAgrupado, &QCheckBox::toggled, this, &TqzSucursalesReportesForm::GroupingChanged);
  grid->addWidget(options, 3, 0, 1, 2);
  return page;
}

void TqzSucursalesReportesForm::GroupingChanged(bool on) {
  // Grouped by department, the rows follow the code or the description.
  Orden_Categoria->setEnabled(!on);
  Orden_Referencia->setEnabled(!on);
  // A disabled radio button keeps its tick, and Order() would go on returning 2 or 3. The choice
  // therefore moves to the code; an order by description is kept, and unticking the group does not
  // bring the earlier choice back.
  if (on && (Orden_Categoria->isChecked() || Orden_Referencia->isChecked())) Orden_Codigo->setChecked(true);
}

void TqzSucursalesReportesForm::showEvent(QShowEvent* event) {
  // The menu gives its caption; the window names the report.
  const std::string title = windowTitle().toStdString();
  // The prefix test keeps a title that is already complete from being built again each time the
  // window is shown.
  if (!title.starts_with("Sucursales - Reporte de ")) setWindowTitle(Q(BranchReportTitle(title)));
  TKelvoReportLauncher::showEvent(event);
}

int TqzSucursalesReportesForm::Order() const {
  for (QRadioButton* b : {Orden_Codigo, Orden_Nombre, Orden_Categoria, Orden_Referencia})
    if (b->isChecked()) return b->property("Tag").toInt();
  // With nothing ticked the order is 0, the tag of the code.
  return 0;
}

void TqzSucursalesReportesForm::FiltrarClick() {
  // Option 3 has no filter window.
  if (!filter_) return;
  // The same filter object serves every click, and FillBlock reads its state later, when the
  // report is prepared.
  filter_->exec();
}

void TqzSucursalesReportesForm::RangeLookup(int tag) {
  // The constructor makes lookups_ and filter_ together, so testing the first is enough for both.
  // The current order is passed along, so the chooser can take account of it.
  if (lookups_) ChooseProductBound(*lookups_, this, Order(), filter_->Context(), tag == 0, *EditDesde, *EditHasta);
}

bool TqzSucursalesReportesForm::PreChecks() {
  // Without a printer the base says 93 first.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) return true;
  // Returning true without a printer lets the base go on to its own message instead of reporting
  // the empty table first. Option 3 skips the row test, as the constructor did not set up the
  // inventory table for it.
  TInventarioFiles& inv = modules_.InventarioFiles;
  if (Option != 3 && !TableHasRows(inv.FI_INVENTARIOS)) {
    UsersMessage(9);
    return false;
  }
  return true;
}

TBranchReportState TqzSucursalesReportesForm::State() const {
  TBranchReportState l;
  l.Option = Option;
  std::string title = windowTitle().toStdString();
  // The title is completed here too, so the state does not depend on showEvent having run.
  l.Title = title.starts_with("Sucursales - Reporte de ") ? title : BranchReportTitle(title);
  l.TitleDeposito = EntryCaption("Menu_Depositos");
  l.OrdenCodigo = Orden_Codigo->text().toStdString();
  l.OrdenNombre = Orden_Nombre->text().toStdString();
  l.OrdenReferencia = Orden_Referencia->text().toStdString();
  l.TitleActivo = title_status_;
  l.TitleClasifica = title_clasifica_;
  l.Order = Order();
  for (std::size_t i = 0; i < R.size(); ++i) l.Activos[i] = R[i]->isChecked();
  // Desde and Hasta carry dates for option 4 and product bounds for the others, so whoever reads
  // the state must look at Option first. The kinds likewise come from the boxes of the page in
  // use.
  if (Option == 4) {
    l.Desde = EditFechaDesde->text().toStdString();
    l.Hasta = EditFechaHasta->text().toStdString();
    for (std::size_t i = 0; i < P.size(); ++i) l.Kinds[i] = P[i]->isChecked();
  } else {
    l.Desde = EditDesde->text().toStdString();
    l.Hasta = EditHasta->text().toStdString();
    for (std::size_t i = 0; i < T.size(); ++i) l.Kinds[i] = T[i]->isChecked();
  }
  l.IncluirMatriz = CheckMatriz->isChecked();
  l.SinExistencia = CheckSinExistencia->isChecked();
  l.DatosDeConsulta = datos_de_consulta_;
  l.Agrupado = CheckAgrupado->isChecked();
  l.VentasMatriz = CheckVentasMatriz->isChecked();
  for (std::size_t i = 0; i < Expresado.size(); ++i)
    if (Expresado[i]->isChecked()) l.Expresado = static_cast<int>(i);
  l.ExportName = EditName->text().trimmed().toStdString();
  l.StockTool = stock_tool_;
  return l;
}

TCommonFields TqzSucursalesReportesForm::CommonFields() const {
  TCommonFields fields;
  // Taking the title from State() keeps it the same as the one given to the report block.
  fields.Title = State().Title;
  fields.ExportName = EditName->text().trimmed().toStdString();
  return fields;
}

void TqzSucursalesReportesForm::FillBlock(TReportBlock& block) {
  // The optional stays empty for option 3, which tells the report code that there is no filter, as
  // opposed to a filter with nothing entered.
  std::optional<TInventoryFilterState> filter;
  if (filter_) filter = filter_->State();
  FillBranchReportBlock(block, Settings(), State(), filter);
}

void RegisterSucursalesReportesForm(TKelvoDataModules& modules) {
  // The factory keeps a reference to the modules, so they must live as long as this launcher can
  // be opened. Each window is created as a child of its owner, which deletes it if nothing has
  // done so before.
  RegisterReportLauncher("TqzSucursalesReportesForm", [&modules](QWidget* owner, int option) {
    return new TqzSucursalesReportesForm(modules, option, owner);
  });
}
