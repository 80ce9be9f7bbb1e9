/*
 * Builds the launcher window for inventory-operation reports, in two modes, and turns its choices
 * into a report block. The constructor opens the tables, then makes the lookups, then the filter
 * dialog, since each step uses the one before; the destructor undoes them in reverse. Captions and
 * the kinds offered follow the live menu. When a report is launched, State() and FilterState()
 * take snapshots of the window and of the filter, and FillBlock writes both. Handlers keep
 * dependent boxes in step, and the chosen document is held as a visible code plus a hidden key.
 */
#include "reports/operaciones_inventario_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/printer_catalogue.h"
#include "reports/filtro_ventas_form.h"
#include "reports/inventory_filter_context.h"
#include "reports/report_lookups.h"

namespace {

// One row a transaction kind: the box's object name, the menu item that decides its caption and
// visibility, the caption used when the menu gives none, and the starting tick.
struct TKindBox {
  const char* Name;
  const char* MenuItem;
  const char* Design;
  bool Ticked;
};
// The order of the rows is a contract: row i makes Tipos[i], and State() copies it to
// KindCaptions[i] and Kinds[i], whose positions end up in the block. The last two rows are the
// kinds limited to mode 0, so a new row also affects the tests against 4.
constexpr TKindBox kKinds[] = {
    {"CheckTraslado", "TransferenciasOption", "&Transferencias", true},
    {"CheckCargos", "CargosOption", "&Cargos", true},
    {"CheckDescargos", "DescargosOption", "&Descargos", true},
    {"CheckAjustes", "AjustesOption", "&Ajustes", true},
    {"CheckRequisiciones", "Requisiciones1", "&Requisiciones", false},
    {"CheckSolicitudes", "SolicitudesdeCotizacin1", "&Solicitudes de Cotización", false},
};

// The live caption wins when it exists and is not empty; otherwise the design text is used.
// Ampersands are taken out in both cases.
std::string MenuCaption(const char* item, const char* design) {
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  std::string caption = SinAmpersand(live && !live->Caption.empty() ? live->Caption : std::string(design), false);
  // A box's caption, so without the blank SinAmpersand adds.
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

// An item that the live menu does not know counts as hidden, so its kind is not offered.
bool MenuVisible(const char* item) {
  const std::optional<TLiveMenuItem> live = LiveMenuItem(item);
  return live && live->Visible;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

TKelvoSelectReportesOpInventarioForm::TKelvoSelectReportesOpInventarioForm(TKelvoDataModules& modules, int mode,
                                                                           QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesOpInventarioForm"));
  // Any mode other than 1 is treated as 0, so the later tests need to handle only these two
  // values.
  SourceReporte = mode == 1 ? 1 : 0;
  const TKelvoSettings& s = Settings();
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* period = new QGridLayout;
  // Both dates start with the limits of the current period. They are plain text boxes, and State()
  // passes their text on without checking or converting it.
  FechaDesde = new QLineEdit(Q(s.FechaInitPeriodo), Body);
  FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
  FechaHasta = new QLineEdit(Q(s.FechaFinPeriodo), Body);
  FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
  period->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), Body), 0, 0);
  period->addWidget(FechaDesde, 0, 1);
  period->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), Body), 1, 0);
  period->addWidget(FechaHasta, 1, 1);
  layout->addLayout(period);

  auto* groups = new QHBoxLayout;
  GroupTipoTransaccion = new QGroupBox(QStringLiteral("Tipo de Transacción"), Body);
  GroupTipoTransaccion->setObjectName(QStringLiteral("GroupTipoTransaccion"));
  auto* tipos = new QVBoxLayout(GroupTipoTransaccion);
  for (std::size_t i = 0; i < Tipos.size(); ++i) {
    const TKindBox& k = kKinds[i];
    Tipos[i] = new QCheckBox(Q(MenuCaption(k.MenuItem, k.Design)), GroupTipoTransaccion);
    Tipos[i]->setObjectName(QString::fromUtf8(k.Name));
    Tipos[i]->setChecked(k.Ticked);
    // A kind the user may not open is not offered; requisitions and
    // quotation requests only in mode 0.
    Tipos[i]->setVisible(MenuVisible(k.MenuItem) && (i < 4 || SourceReporte == 0));
    if (i >= 4 && !Tipos[i]->isVisible()) Tipos[i]->setChecked(false);
    tipos->addWidget(Tipos[i]);
  }
  GroupTipoTransaccion->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu opens at the mouse: the signal gives a point inside the group box, which has to be
  // turned into screen coordinates first.
  connect(GroupTipoTransaccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Marcar Todas"), this, [this] { MarcarTodas(true); });
    menu.addAction(QStringLiteral("Desmarcar Todas"), this, [this] { MarcarTodas(false); });
    menu.exec(GroupTipoTransaccion->mapToGlobal(at));
  });
  groups->addWidget(GroupTipoTransaccion);
  GroupStatus = new QGroupBox(QStringLiteral("Status de las transacciones"), Body);
  GroupStatus->setObjectName(QStringLiteral("GroupStatus"));
  auto* status = new QVBoxLayout(GroupStatus);
  CheckTransito = new QCheckBox(QStringLiteral("Tránsito"), GroupStatus);
  CheckTransito->setObjectName(QStringLiteral("CheckTransito"));
  CheckProcesadas = new QCheckBox(QStringLiteral("Procesadas"), GroupStatus);
  CheckProcesadas->setObjectName(QStringLiteral("CheckProcesadas"));
  CheckProcesadas->setChecked(true);
  CheckPendientes = new QCheckBox(QStringLiteral("Pendientes"), GroupStatus);
  CheckPendientes->setObjectName(QStringLiteral("CheckPendientes"));
  // Hidden and left unticked here, so State() reports pending as false unless other code ticks the
  // box.
  CheckPendientes->hide();
  status->addWidget(CheckTransito);
  status->addWidget(CheckProcesadas);
  status->addWidget(CheckPendientes);
  groups->addWidget(GroupStatus);
  layout->addLayout(groups);

  auto* doc = new QHBoxLayout;
  doc->addWidget(new QLabel(QStringLiteral("Documento :"), Body));
  EditDocumento = new QLineEdit(Body);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  // Read-only, because the text must match the key in KeyDocumento. It changes through the
  // document browser or through Backspace, which the event filter below handles; each of them
  // updates text and key together.
  EditDocumento->setReadOnly(true);
  EditDocumento->setMaxLength(10);
  EditDocumento->installEventFilter(this);
  doc->addWidget(EditDocumento);
  DetalleOperaciones006 = new QPushButton(QStringLiteral("..."), Body);
  DetalleOperaciones006->setObjectName(QStringLiteral("DetalleOperaciones006"));
  connect(DetalleOperaciones006, &QPushButton::clicked, this,
          &TKelvoSelectReportesOpInventarioForm::DetalleOperaciones006Click);
  doc->addWidget(DetalleOperaciones006);
  layout->addLayout(doc);

  // Makes a box and adds it to the window's layout at once, so the order of the calls below is the
  // order on screen.
  const auto option = [&](const char* name, const QString& caption, bool ticked) {
    auto* box = new QCheckBox(caption, Body);
    box->setObjectName(QString::fromUtf8(name));
    box->setChecked(ticked);
    layout->addWidget(box);
    return box;
  };
  CheckDetallarItems = option("CheckDetallarItems", QStringLiteral("Detallar Items "), false);
  CheckCostos = option("CheckCostos", QStringLiteral("Incluir costos"), true);
  CheckFletes = option("CheckFletes", QStringLiteral("Incluir los fletes"), false);
  CheckSeriales = option("CheckSeriales", QStringLiteral("Detallar Seriales"), false);
  // Serials can be chosen only under detailed items. Items start unticked, and the toggled signal
  // connected below changes this state from then on.
  CheckSeriales->setEnabled(false);
  CheckExistencias = option("CheckExistencias", Q("Detallar " + SinPuntos(s.NameExistencia) + " disponible"), false);
  CheckExistencias->hide();
  // This only enables or disables the serials box and leaves its tick alone. A tick left behind is
  // not sent, since the block's serials flag also needs the items to be detailed.
  connect(CheckDetallarItems, &QCheckBox::toggled, CheckSeriales, &QCheckBox::setEnabled);
  connect(CheckFletes, &QCheckBox::toggled, this, &TKelvoSelectReportesOpInventarioForm::CheckFletesClick);

  B_Filtros007 = new QPushButton(QStringLiteral("&Filtrar"), PanelBack);
  B_Filtros007->setObjectName(QStringLiteral("B_Filtros007"));
  // The filter button goes just before the export button. If that button is not in the layout,
  // indexOf gives -1 and Qt adds the filter button at the end.
  if (auto* buttons = qobject_cast<QBoxLayout*>(PanelBack->layout())) {
    buttons->insertWidget(buttons->indexOf(B_Exportar019), B_Filtros007);
  }
  connect(B_Filtros007, &QPushButton::clicked, this, &TKelvoSelectReportesOpInventarioForm::B_Filtros007Click);

  // The data this window reads, closed again with it.
  tables_.Use(modules_.SistemaFiles.F_USUARIOS.Active(), [this] { modules_.SistemaFiles.SistemaOpenFiles(); },
       [this] { modules_.SistemaFiles.SistemaCloseFiles(); });
  TInventarioFiles& inv = modules_.InventarioFiles;
  // Each Use call gets whether the table is open already, how to open its group and how to close
  // it. All of them come before the lookups and the row checks below, which read these tables.
  tables_.Use(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); });
  tables_.Use(modules_.ClientesFiles.FC_CLIENTE.Active(), [this] { modules_.ClientesFiles.ClientesOpenFiles(false); },
       [this] { modules_.ClientesFiles.ClientesCloseFiles(); });
  tables_.Use(modules_.ProveedoresFiles.FP_PROVEEDOR.Active(), [this] { modules_.ProveedoresFiles.ProveedoresOpenFiles(false); },
       [this] { modules_.ProveedoresFiles.ProveedoresCloseFiles(); });
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  tables_.Use(trans.FTI_OPERACIONINV.Active(), [&trans] { trans.TransaccionesDeInventarioOpenFiles(nullptr, false); },
       [&trans] { trans.TransaccionesDeInventarioCloseFiles(); });
  lookups_ = std::make_unique<TReportLookups>(modules_);

  TSalesFilterContext context;
  context.Compras = true;
  // The filter gets mode 100 for operations and 101 for operations with products, together with
  // the purchase flag.
  context.Mode = 100 + SourceReporte;
  context.HasCustomers = TableHasRows(modules_.ClientesFiles.FC_CLIENTE);
  context.Departamentos = MenuCaption("Menu_Categorias", "De&partamentos");
  context.Inventario = MenuCaption("Menu_Inventario", "&Inventario");
  filter_ = std::make_unique<TKelvoFiltroVentasForm>(
      std::move(context),
      [this](TLookupKind kind, const std::string& customer) { return lookups_->Choose(kind, filter_.get(), customer); },
      this);
  // Has to follow the making of the filter, because it fills a combo that belongs to that dialog.
  InitLookUp();

  if (SourceReporte == 0) {
    setWindowTitle(Q(MenuCaption("MenuR_OperacionesInventario", "&Operaciones")));
  } else {
    setWindowTitle(Q(MenuCaption("MenuR_ItemsOperaciones", "&Operaciones con productos")));
    // In mode 1 the freight box gets another meaning, grouping by department. Its tick still
    // travels as Fletes, so the reader of the block must take the mode into account.
    CheckFletes->setText(Q("Agrupados por " + MenuCaption("Menu_Categorias", "De&partamentos")));
    CheckExistencias->show();
    // The status group is hidden but not disabled, so its ticks still count: unless changed, mode
    // 1 sends processed only.
    GroupStatus->hide();
  }
  // In mode 0 the box is hidden and keeps its unticked start, so the freight digit is 0 there.
  CheckFletes->setVisible(SourceReporte == 1);
  // With no rows in the serials table there is nothing to detail, so the choice is not shown.
  CheckSeriales->setVisible(TableHasRows(inv.FS_SERIALES));
  QString name = windowTitle();
  // The export name is the window's title without blanks: Operaciones con productos becomes
  // Operacionesconproductos before it is handed to SetExportName.
  name.remove(QLatin1Char(' '));
  SetExportName(name, 15);
}

TKelvoSelectReportesOpInventarioForm::~TKelvoSelectReportesOpInventarioForm() {
  // The filter goes first because its callback uses the lookups, and the lookups go before the
  // tables they read are closed. Changing this order could leave one of them using something
  // already gone.
  filter_.reset();
  lookups_.reset();
  tables_.CloseAll();
}

void TKelvoSelectReportesOpInventarioForm::done(int result) { TKelvoReportLauncher::done(result); }

std::string TKelvoSelectReportesOpInventarioForm::Title(const std::string& field) const {
  // Gives an empty text while there are no lookups; State() then keeps its own default title.
  return lookups_ ? ProductTitle(*lookups_, field) : std::string();
}

// The classification combo of the filter, from its table by name.
void TKelvoSelectReportesOpInventarioForm::InitLookUp() {
  const TKelvoSettings& s = Settings();
  QComboBox* combo = filter_->ComboOperacion;
  combo->clear();
  // Codes and combo rows are emptied and filled together, so row i of the combo belongs to
  // clasificaciones_[i]. FilterState() relies on this when it turns the chosen row into a code.
  clasificaciones_.clear();
  try {
    nuxtor::TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, false);
    // The index decides the order in which the rows are read, and so the order in the combo.
    table.SetIndexName("FCL_KEYNOMBRE");
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      combo->addItem(Q(table.FieldByName("FCL_NOMBRE")->AsString().substr(0, 80)));
      clasificaciones_.push_back(table.FieldByName("FCL_CODIGO")->AsInteger());
    }
  } catch (const std::exception&) {
    // No table: as an empty one.
  }
  // The text added here is a notice and has no code behind it. FilterState() compares the chosen
  // row with the number of codes, so this row 0 is not sent as a classification.
  if (clasificaciones_.empty()) {
    combo->addItem(QStringLiteral("Archivo sin información"));
    combo->setEnabled(false);
  }
}

void TKelvoSelectReportesOpInventarioForm::MarcarTodas(bool on) {
  for (QCheckBox* box : Tipos) box->setChecked(on);
}

void TKelvoSelectReportesOpInventarioForm::B_Filtros007Click() {
  filter_->setWindowTitle(QStringLiteral("Filtro de Operaciones."));
  // The second argument tells the filter whether any classification was loaded, so it is worked
  // out again at each opening.
  filter_->ActivarOtros(false, !clasificaciones_.empty());
  // The dialog's result is not looked at: the lines below follow whatever grouping the filter
  // holds after it closes. The same dialog object is used each time, and FilterState() reads it
  // later.
  filter_->exec();
  // Items are detailed only under "Detallar cada transacción".
  const bool detallado = filter_->Agrupacion() == 1;
  CheckDetallarItems->setEnabled(detallado);
  if (!detallado) CheckDetallarItems->setChecked(false);
  // Unticking the items only disables the serials box, so its tick is removed here as well.
  if (!CheckDetallarItems->isEnabled()) CheckSeriales->setChecked(false);
}

void TKelvoSelectReportesOpInventarioForm::CheckFletesClick(bool on) {
  // In mode 0 the box means freight and has no effect on the others; only the grouping of mode 1
  // rules them out.
  if (SourceReporte != 1) return;
  CheckDetallarItems->setEnabled(!on);
  // Must come before the serials lines, which read the new tick. With items and serials ticked,
  // turning the grouping on clears both and disables them. Turning it off again enables the items
  // box but does not bring the ticks back, and serials wait until items are ticked.
  CheckDetallarItems->setChecked(CheckDetallarItems->isChecked() && !on);
  CheckSeriales->setEnabled(CheckDetallarItems->isChecked() && !on);
  CheckSeriales->setChecked(CheckSeriales->isChecked() && !on);
  CheckExistencias->setEnabled(!on);
  CheckExistencias->setChecked(CheckExistencias->isChecked() && !on);
}

void TKelvoSelectReportesOpInventarioForm::DetalleOperaciones006Click() {
  TDocumentBrowserRequest request;
  request.ActualOperacion = _Cargos;
  request.SourceName = "Información de " + MenuCaption("CargosOption", "&Cargos");
  request.AllowDelete = false;
  request.PrivateDocument = !request.AllowShareDocument;
  request.EnabledAll = true;
  request.EnabledOpt = {};
  // Pairs the browser's operation codes with the menu items that permit them; the numbers are
  // codes, not positions, and differ from the order of kKinds.
  const std::pair<int, const char*> kinds[] = {{2, "CargosOption"}, {3, "DescargosOption"}, {1, "TransferenciasOption"},
                                               {4, "AjustesOption"}, {30, "Requisiciones1"},
                                               {31, "SolicitudesdeCotizacin1"}};
  for (const auto& [kind, item] : kinds)
    if (MenuVisible(item)) request.EnabledOpt.Include(kind);
  request.CheckedOpt = {2};
  request.EnabledStatus = {1, 2, 4};
  request.CheckedStatus = {2};
  // The earlier document is dropped before the browser opens, so leaving the browser without a
  // choice means no document and not the old one.
  EditDocumento->clear();
  KeyDocumento.clear();
  const TDocumentBrowserResult result = ChooseStoredDocument(this, request);
  if (!result.Chosen) return;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  // The box shows the document's code while the key holds its record number as text. Both reach
  // the block, in separate fields.
  KeyDocumento = std::to_string(result.Chosen->NAutoInc);
}

bool TKelvoSelectReportesOpInventarioForm::FormEventFilter(QObject* watched, QEvent* event) {
  // The type is tested before the cast, which is valid only for a key event. Backspace empties the
  // whole box, since a read-only box cannot be edited letter by letter, and the key goes with it.
  // Returning true stops the event here.
  if (watched == EditDocumento && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    EditDocumento->clear();
    KeyDocumento.clear();
    return true;
  }
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

bool TKelvoSelectReportesOpInventarioForm::PreChecks() {
  // Without a printer the base says 93 first.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) return true;
  // Both products and inventory operations need at least one row. If either table has none,
  // message 9 is shown and the false result reports that the check failed.
  if (!TableHasRows(modules_.InventarioFiles.FI_INVENTARIOS) ||
      !TableHasRows(modules_.DataModuleTrans.FTI_OPERACIONINV)) {
    UsersMessage(9);
    return false;
  }
  return true;
}

TCommonFields TKelvoSelectReportesOpInventarioForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = windowTitle().toStdString();
  fields.PriceNames = true;
  return fields;
}

// Copies the window into a plain record, so that the block can be filled without touching any
// widget. Most ticks are copied as they are; the rules that combine them, such as serials needing
// items, are applied when the block is written.
TOperacionesInventarioState TKelvoSelectReportesOpInventarioForm::State() const {
  TOperacionesInventarioState l;
  l.Mode = SourceReporte;
  l.Caption = windowTitle().toStdString();
  // A product field title replaces the record's default only when one is found, so the column
  // headings do not become empty.
  if (const std::string t = Title("FI_CODIGO"); !t.empty()) l.TitleCodigo = t;
  if (const std::string t = Title("FI_DESCRIPCION"); !t.empty()) l.TitleDescripcion = t;
  for (std::size_t i = 0; i < Tipos.size(); ++i) {
    // The caption comes from the box and so from the live menu: a renamed menu item also changes
    // the names sent to the report.
    l.KindCaptions[i] = Tipos[i]->text().toStdString();
    l.Kinds[i] = Tipos[i]->isChecked();
  }
  // A status box that is disabled counts as unticked, whatever it shows.
  l.Transito = CheckTransito->isChecked() && CheckTransito->isEnabled();
  l.Pendientes = CheckPendientes->isChecked() && CheckPendientes->isEnabled();
  l.Procesadas = CheckProcesadas->isChecked() && CheckProcesadas->isEnabled();
  l.FechaDesde = Text(FechaDesde);
  l.FechaHasta = Text(FechaHasta);
  l.Documento = Text(EditDocumento);
  l.KeyDocumento = KeyDocumento;
  l.Costos = CheckCostos->isChecked();
  l.DetallarItems = CheckDetallarItems->isChecked();
  l.Seriales = CheckSeriales->isChecked();
  l.Existencias = CheckExistencias->isChecked();
  l.ExistenciasEnabled = CheckExistencias->isEnabled();
  l.Fletes = CheckFletes->isChecked();
  l.ExportName = Text(EditName);
  return l;
}

TOperacionesFilterState TKelvoSelectReportesOpInventarioForm::FilterState() const {
  const TKelvoFiltroVentasForm& v = *filter_;
  TOperacionesFilterState f;
  // A hidden row gives an empty caption, which is how the block learns that the row is not in use.
  // The boxes' texts below are copied without this test.
  const auto caption = [&v](TSalesFilterRow row) {
    return v.Model().RowVisible(row) ? v.Model().RowLabel(row) : std::string();
  };
  f.TitleCategoria = caption(TSalesFilterRow::Categoria);
  f.TitleInventario = caption(TSalesFilterRow::Inventario);
  f.TitleCliente = caption(TSalesFilterRow::Cliente);
  f.TitleVendedor = caption(TSalesFilterRow::Vendedor);
  f.TitleDeposito = caption(TSalesFilterRow::Deposito);
  f.TitleProveedor = caption(TSalesFilterRow::Proveedor);
  f.TitleZonas = caption(TSalesFilterRow::Zonas);
  f.TitleAutorizado = caption(TSalesFilterRow::Autorizado);
  f.TitleUsuario = caption(TSalesFilterRow::Usuario);
  f.Usuario = Text(v.EditUsuario);
  f.KeyUsuario = v.KeyUsuario;
  f.Categoria = Text(v.EditCategoria);
  f.Cliente = Text(v.EditCliente);
  f.Proveedor = Text(v.EditProveedor);
  f.Zonas = Text(v.EditZonas);
  f.Vendedor = Text(v.EditVendedor);
  f.Autorizado = Text(v.EditAutorizado);
  f.KeyAutorizado = v.KeyAutorizado;
  f.KeyDeposito = v.KeyDeposito;
  f.Deposito = Text(v.EditDeposito);
  f.Inventario = Text(v.EditInventario);
  f.CentroDeCosto = Text(v.Edit_CentroDeCosto);
  f.KeyCentro = v.KeyCentro;
  f.Subtotales = v.CheckSubtotales->isChecked() && v.CheckSubtotales->isEnabled();
  // A combo with no choice has index -1, which would put a minus sign into the status text and
  // shift its positions; 0 is sent instead.
  f.Criterio = std::max(0, v.ComboCriterio->currentIndex());
  f.GroupTag = v.Agrupacion();
  f.GroupCaption = v.Model().GroupCaption(v.Agrupacion());
  const int chosen = v.ComboOperacion->currentIndex();
  // All conditions must hold: the row is visible, its box is ticked, and the chosen row has a
  // code. With three codes loaded, row 2 gives clasificaciones_[2]; no choice (-1) or the notice
  // of an empty table leaves the classification unset.
  if (v.Model().RowVisible(TSalesFilterRow::Clasificacion) && v.CheckClasificacion->isChecked() && chosen >= 0 &&
      chosen < static_cast<int>(clasificaciones_.size()))
    f.Clasificacion = std::pair{v.ComboOperacion->currentText().toStdString(),
                                clasificaciones_[static_cast<std::size_t>(chosen)]};
  return f;
}

void TKelvoSelectReportesOpInventarioForm::FillBlock(TReportBlock& block) {
  // Both snapshots are taken at this moment, so the block shows the choices as they stand when it
  // is filled.
  FillOperacionesInventarioBlock(block, State(), FilterState());
}

void RegisterSelectReportesOpInventarioForm(TKelvoDataModules& modules) {
  // The factory keeps a reference to the modules, not a copy, so they must live as long as the
  // registration can be used. Each call makes a new window with the given owner as its parent.
  RegisterReportLauncher("TKelvoSelectReportesOpInventarioForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesOpInventarioForm(modules, mode, owner);
  });
}
