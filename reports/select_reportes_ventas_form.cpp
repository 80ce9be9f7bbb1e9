/*
 * Runs the sales report launcher, one dialog whose mode number decides which panels show.
 * Construction opens the tables, turns settings and record counts into a launcher context and a
 * filter context, makes the model and the filter dialog from them, then builds the widgets and
 * shows them by mode. The model keeps options, condition and currency choices; handlers pass each
 * change to it and ShowModel paints its state back. A run copies the launcher and the filter into
 * two snapshots, from which FillSalesBlock writes the report block. FormClose frees the helpers
 * and closes the tables this dialog opened.
 */
#include "reports/select_reportes_ventas_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/branch_config.h"
#include "core/data/bancos_files.h"
#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/shell/record_chooser.h"
#include "core/shell/shell_services.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "reports/filtro_ventas_form.h"
#include "reports/report_hours.h"
#include "reports/report_lookups.h"
#include "reports/sales_stations.h"

namespace {

using O = TSalesOption;
using K = TSalesKind;

// The mode numbers have a gap (4 is followed by 7), so a row's place in kModes is not its mode:
// mode 7 sits at index 5. Look rows up through ModeSpec, never by index.
struct TModeSpec {
  int Mode;
  const char* Menu;
  const char* Caption;
  int Help;
};
constexpr TModeSpec kModes[] = {{0, "RepVentas_0", "&General de Ventas", 34250},
                                {1, "RepVentas_1", "&Productos vendidos", 34750},
                                {2, "RepVentas_2", "&Ventas diarias", 34500},
                                {3, "RepVentas_3", "&Transacciones de Ventas", 35000},
                                {4, "RepVentas_4", "&Libro de Ventas I.V.A.", 35250},
                                {7, "RepVentas_7", "&Resumen de Impuesto", 35250},
                                {8, "RepVentas_8", "&Planilla de I.V.A. (Forma 30)", 0}};

// Searches by number and falls back to the first row, so a mode without a row of its own, such as
// 5, takes the caption and help number of mode 0 instead of failing.
const TModeSpec& ModeSpec(int mode) {
  for (const TModeSpec& spec : kModes)
    if (spec.Mode == mode) return spec;
  return kModes[0];
}

// A menu entry's caption (blanks at its end dropped), else the shipped one.
std::string MenuOr(const char* name, const char* fallback) {
  std::string caption = MenuCaption(name);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  // The test comes after the trimming, so a menu caption made only of blanks also gives the
  // fallback.
  return caption.empty() ? fallback : caption;
}

// The kinds' menu entries, in the model's stacking order, and their kinds.
struct TKindSpec {
  // Also the index of the kind's check box in Tipo, so the boxes can be reached by kind whatever
  // the order of the rows below.
  K Kind;
  const char* Menu;
  const char* Caption;
  // The operation value the document browser works with; it also numbers the check box's object
  // name.
  TOpInventario Stored;
};
// The order matters beyond the layout: DocumentoClick takes the first shown row as the browser's
// starting kind, so moving a row can change which documents open first.
constexpr TKindSpec kKinds[] = {{K::Quotes, "Menu_Presupuestos", "&Presupuestos", _Presupuestos},
                                {K::Invoices, "Menu_Facturas", "&Facturas", _Ventas},
                                {K::BatchInvoices, "Menu_FacturaLote", "F&acturas en lote", _VentasLote},
                                {K::Layaways, "Menu_Apartados", "&Apartados", _Apartados},
                                {K::DeliveryNotes, "Menu_NotasdeEntrega", "&Notas de Entrega", _NEntregaClientes},
                                {K::Orders, "Menu_Pedidos", "&Pedidos", _Pedidos},
                                {K::Returns, "Menu_Devoluciones", "&Devoluciones", _DevVentas}};

// True as soon as one tax is active and also applies to sales freight; the two flags must belong
// to the same tax. With tax 1 active but not on freight, and tax 2 on freight but inactive, the
// answer is false. A closed or empty table, a missing field or a read error counts as not taxed.
// The shared settings table is left on its first row.
bool TaxOnSalesFreight(nuxtor::TNUXTORTable& settings) {
  try {
    if (!settings.Active()) return false;
    settings.First();
    if (settings.Eof()) return false;
    for (const auto& [active, freight] :
         {std::pair{"ACTIVARIMPUESTO1", "FLETEVENTAIMPUESTO1"}, std::pair{"ACTIVARIMPUESTO2", "FLETEVENTAIMPUESTO2"}}) {
      nuxtor::TField* a = settings.FindField(active);
      nuxtor::TField* f = settings.FindField(freight);
      if (a != nullptr && f != nullptr && a->AsBoolean() && f->AsBoolean()) return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

// Both the filter's user row and the user panel of mode 2 ask here, so the two appear under the
// same rule: the option is on and somebody is logged in.
bool UserRowShown() {
  return UserOptions().FacturaItem[22] && !Settings().ActiveUser.empty();
}

}  // namespace

// Records of a table file of the company, read through a cursor of its own;
// -1 when the file is not there (nothing is reported for it).
int64_t CompanyTableRecords(TKelvoDataModules& modules, const std::string& name, const std::string& folder,
                nuxtor::TNUXTORDatabase& database) {
  if (!FileExists(folder + name)) return -1;
  try {
    nuxtor::TNUXTORTable table;
    modules.SistemaFiles.Openfiles(table, name, folder, &database, true);
    const int64_t count = table.RecordCount();
    table.Close();
    return count;
  } catch (const std::exception&) {
    // A table that cannot be opened gives the same -1 as a missing one. Callers test for more than
    // 0 records, or for 0 and less, so missing, unreadable and empty tables all mean that there is
    // nothing to report.
    return -1;
  }
}

// Reads a number from the first settings row. Whatever prevents the reading (closed table, no
// rows, unknown field, an error) gives 1, while a stored 0 comes back as 0, so callers can still
// tell a real zero from an unreadable setting. It moves the shared table to its first row.
int SistemaCounter(nuxtor::TNUXTORTable& settings, const char* field) {
  try {
    if (!settings.Active()) return 1;
    settings.First();
    if (settings.Eof()) return 1;
    nuxtor::TField* f = settings.FindField(field);
    return f == nullptr ? 1 : f->AsInteger();
  } catch (const std::exception&) {
    return 1;
  }
}

// Lends MenuOr, which is local to this source file, to the other launchers, so captions follow one
// rule.
std::string LauncherMenuCaption(const char* name, const char* fallback) { return MenuOr(name, fallback); }

// False tells the caller to hide the currency group: currencies are not managed, no local one is
// set, or the table could not be read. An empty table still gives true, with a disabled combo that
// says so.
bool FillCurrencyCombo(TKelvoDataModules& modules, QComboBox* combo) {
  const TKelvoSettings& s = Settings();
  if (!s.ManageMonedas || s.CodigoMonedaLocal.empty()) return false;
  try {
    // Shown by description, the order of the table's description index.
    const TMonedasAbiertas open(modules.BancosFiles);
    nuxtor::TNUXTORTable& table = modules.BancosFiles.FM_MONEDAS;
    std::vector<std::pair<std::string, std::string>> entries;
    for (table.First(); !table.Eof(); table.Next()) {
      entries.emplace_back(table.FieldByName("FM_DESCRIPCION")->AsString(), table.FieldByName("FM_CODE")->AsString());
    }
    // Compares the descriptions byte by byte, so capitals come before small letters ("Euro" before
    // "dolar"). Being stable, it keeps currencies with the same description in table order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The combo is filled only after the whole table has been read, so an error halfway leaves no
    // partial list. The code travels as item data: ApplyPresets finds a preset currency by it and
    // Snapshot reads it back.
    for (const auto& [description, code] : entries) combo->addItem(Q(description), Q(code));
  } catch (const std::exception&) {
    return false;
  }
  if (combo->count() == 0) {
    // Added without item data on purpose of the later test: ShowModel looks for data on item 0 and
    // keeps the combo disabled when there is none, even though it sets the enabled state again on
    // each repaint.
    combo->addItem(QStringLiteral("Archivo sin información"));
    combo->setEnabled(false);
  }
  return true;
}

// Copies the filter dialog into plain values, so the block can be written without touching its
// widgets. Row visibility comes from the filter's model, because widgets of a dialog that is not
// on screen report themselves as not visible.
TSalesFilterSnapshot ReadFilterSnapshot(const TKelvoFiltroVentasForm& filtro) {
  TSalesFilterSnapshot f;
  for (int i = 0; i < kSalesFilterRows; ++i) {
    // Relies on the row enumerators running from 0 to kSalesFilterRows - 1 without gaps.
    const auto row = static_cast<TSalesFilterRow>(i);
    TSalesFilterSnapshot::TRow& out = f.Row(row);
    out.Visible = filtro.Model().RowVisible(row);
    // Some rows may have no label or no edit box; their texts then stay as the snapshot was
    // created.
    if (const QLabel* label = filtro.Label(row)) out.Label = label->text().toStdString();
    if (const QLineEdit* edit = filtro.Edit(row)) out.Text = edit->text().trimmed().toStdString();
  }
  f.KeyAutorizado = filtro.KeyAutorizado;
  f.KeyDeposito = filtro.KeyDeposito;
  f.KeyUsuario = filtro.KeyUsuario;
  f.KeyTarjetas = filtro.KeyTarjetas;
  f.KeyCentro = filtro.KeyCentro;
  // The grouping counts only while its group shows (a consulting branch
  // hides it with the warehouse ticked, which still counts).
  f.Group = filtro.Agrupacion();
  // Needs f.Group, so the grouping has to be read first.
  f.GroupCaption = filtro.Model().GroupCaption(f.Group);
  f.SubtotalsChecked = filtro.CheckSubtotales->isChecked();
  f.SubtotalsEnabled = filtro.CheckSubtotales->isEnabled();
  f.Criterion = filtro.ComboCriterio->currentIndex();
  f.SeriesVisible = filtro.Model().RowVisible(TSalesFilterRow::Serie);
  f.SeriesEnabled = filtro.EditSerie->isEnabled();
  f.SeriesIndex = filtro.EditSerie->currentIndex();
  f.SeriesText = filtro.EditSerie->currentText().toStdString();
  f.ClasificacionActive = filtro.CheckClasificacion->isChecked();
  f.ClasificacionText = filtro.ComboOperacion->currentText().toStdString();
  // Gives 0 when nothing is chosen or the entry's data is not a number.
  f.ClasificacionCode = filtro.ComboOperacion->currentData().toInt();
  return f;
}

// Gathers all that the model must know about the company before it decides which kinds and options
// to offer. The settings table has to be open by now: closed, every counter would read 1 and
// freight would pass as untaxed.
TSalesLauncherContext ReadSalesLauncherContext(TKelvoDataModules& modules, int mode) {
  const TKelvoSettings& s = Settings();
  TSalesLauncherContext c;
  c.Mode = mode;
  nuxtor::TNUXTORTable& sistema = modules.SistemaFiles.F_CONFIGINIT;
  c.NoPresupuesto = SistemaCounter(sistema, "NO_PRESUPUESTO");
  c.NoFacturaLote = SistemaCounter(sistema, "NO_FACTURALOTE");
  c.NoNotaEntrega = SistemaCounter(sistema, "NO_NOTAENTREGA");
  c.NoPedido = SistemaCounter(sistema, "NO_PEDIDO");
  c.NoApartado = SistemaCounter(sistema, "NO_APARTADO");
  c.FreightTaxed = TaxOnSalesFreight(sistema);
  const std::string data = s.DATABASEPATH + s.DATAPATH;
  nuxtor::TNUXTORDatabase& db = modules.SistemaFiles.qzDataBaseI;
  // The "> 0" turns both a missing table (-1) and an empty one (0) into false, so an option that
  // depends on it is offered only when there are records behind it.
  c.HasSerials = CompanyTableRecords(modules, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, data, db) > 0;
  c.HasComposites = CompanyTableRecords(modules, "Scompuesto" + s.EXTDATOS, data, db) > 0;
  c.HasPaymentForms = CompanyTableRecords(modules, "SFormasPago" + s.EXTDATOS, data, db) > 0;
  // The mode is tested first, so the other modes do not open this table at all.
  c.CortesZ = (mode == 4 || mode == 7) && CompanyTableRecords(modules, "SCierresCaja" + s.EXTDATOS, data, db) > 0;
  c.NameExistencia = s.NameExistencia;
  c.NameFleteVenta = s.NameFleteVenta;
  c.Clientes = MenuOr("Menu_Clientes", "C&lientes");
  c.Departamentos = MenuOr("Menu_Categorias", "De&partamentos");
  return c;
}

// Collects the settings the filter dialog is built from. The launcher passes false for compras.
TSalesFilterContext ReadSalesFilterContext(TKelvoDataModules& modules, bool compras, int mode) {
  const TKelvoSettings& s = Settings();
  TSalesFilterContext c;
  c.Compras = compras;
  c.Mode = mode;
  c.UserRow = UserRowShown();
  c.ManageMonedas = s.ManageMonedas;
  c.NameAutorizados = s.NameAutorizados;
  nuxtor::TNUXTORTable& sistema = modules.SistemaFiles.F_CONFIGINIT;
  try {
    // The first settings row holds the general settings that SistemaCounter reads; the rows after
    // it are the series. A single row therefore means no series.
    if (sistema.Active() && sistema.RecordCount() > 1) {
      sistema.First();
      // Starts one row past the first, so three settings rows give two keys. An error on the way
      // ends the reading and keeps the keys gathered so far.
      for (sistema.Next(); !sistema.Eof(); sistema.Next())
        c.SeriesKeys.push_back(sistema.FieldByName("DUMMYKEY")->AsString());
    }
  } catch (const std::exception&) {
  }
  return c;
}

// The steps depend on each other: open the tables, build the model from them, build the lookups
// and the filter, then the widgets, and last their starting state, which asks both the model and
// the filter.
TKelvoSelectReportesVentasForm::TKelvoSelectReportesVentasForm(TKelvoDataModules& modules, int mode, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesVentasForm"));
  SourceReporte = mode;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // Both flags must be taken before the opening calls below, which would make the tables active.
  // They record whether the tables were closed on arrival, and FormClose closes only those; a
  // table that was already open stays open.
  opened_sistema_ = !sistema.F_CONFIGINIT.Active();
  opened_inventario_ = !modules_.InventarioFiles.FI_INVENTARIOS.Active();
  try {
    sistema.SistemaOpenFiles();
    modules_.InventarioFiles.InventarioOpenFiles();
  } catch (const std::exception&) {
    // A missing table was told by the data module; the run says 9.
  }
  model_ = std::make_unique<TSalesLauncherModel>(ReadSalesLauncherContext(modules_, mode));
  lookups_ = std::make_unique<TReportLookups>(modules_);
  TReportLookups* lookups = lookups_.get();
  // The lambda keeps a plain pointer to the lookups, so they must outlive the filter. It reads
  // filtro_ only when a lookup is asked for, because the member is still empty while the filter is
  // being constructed.
  filtro_ = std::make_unique<TKelvoFiltroVentasForm>(
      ReadSalesFilterContext(modules_, false, mode),
      [this, lookups](TLookupKind kind, const std::string& customer) {
        return lookups->Choose(kind, filtro_.get(), customer);
      },
      this);
  BuildBody();
  InicializarForma();
}

// Covers a launcher destroyed without passing through done(). The filter is also a Qt child of
// this form, and freeing it here removes it from the child list before the base class deletes the
// remaining children.
TKelvoSelectReportesVentasForm::~TKelvoSelectReportesVentasForm() { FormClose(); }

// Creates the widgets of every mode, whatever the current one, so other methods can read any of
// them without null tests; InicializarForma then hides those the mode does not use. The handlers
// connected here call model_, which must already exist.
void TKelvoSelectReportesVentasForm::BuildBody() {
  auto* layout = new QGridLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  // Left column: dates, kinds, conditions or statuses, pickers.
  auto* left = new QVBoxLayout;
  auto* dates = new QGridLayout;
  EditDesde = new QLineEdit(Body);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditHasta = new QLineEdit(Body);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  LHasta = new QLabel(QStringLiteral("Fecha Hasta :"), Body);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), Body), 0, 0);
  dates->addWidget(EditDesde, 0, 1);
  dates->addWidget(LHasta, 1, 0);
  dates->addWidget(EditHasta, 1, 1);
  left->addLayout(dates);

  GroupTipos = new QGroupBox(QStringLiteral("Tipo de Transacción"), Body);
  GroupTipos->setObjectName(QStringLiteral("GroupTipos"));
  GroupTipos->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* tipos = new QVBoxLayout(GroupTipos);
  tipos->setSpacing(4);
  for (const TKindSpec& spec : kKinds) {
    auto* box = new QCheckBox(Q(SinAmpersand(MenuOr(spec.Menu, spec.Caption), false)), GroupTipos);
    box->setObjectName(QStringLiteral("Tipo%1").arg(static_cast<int>(spec.Stored)));
    Tipo[static_cast<std::size_t>(spec.Kind)] = box;
    tipos->addWidget(box);
  }
  connect(GroupTipos, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    menu.addAction(QStringLiteral("Desmarcar Todas"));
    QAction* chosen = menu.exec(GroupTipos->mapToGlobal(at));
    // Closing the menu without a choice gives null and must leave the ticks alone; otherwise it
    // would count as "Desmarcar Todas" below.
    if (chosen == nullptr) return;
    // Touches only the kinds offered, so a hidden kind is not ticked by accident. These ticks live
    // in the boxes alone: the model is not told, and Snapshot reads them from here.
    for (QCheckBox* box : Tipo)
      if (box->isVisibleTo(GroupTipos)) box->setChecked(chosen == all);
  });
  left->addWidget(GroupTipos);

  GroupCondiciones = new QGroupBox(QStringLiteral("Condiciones"), Body);
  GroupCondiciones->setObjectName(QStringLiteral("GroupCondiciones"));
  // Left empty until InicializarForma knows whether "Cortes Z" is offered, which decides between a
  // square of four and a column of three.
  new QGridLayout(GroupCondiciones);
  const char* conditions[] = {"Contado", "Crédito", "Ambas", "Cortes Z"};
  for (int i = 0; i < 4; ++i) {
    Condicion[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromUtf8(conditions[i]), GroupCondiciones);
    Condicion[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("Condicion%1").arg(i));
    // Uses clicked, which Qt sends only for the user's own action. ShowModel's setChecked does not
    // raise it, so this handler needs no showing_ test, unlike the toggled ones.
    connect(Condicion[static_cast<std::size_t>(i)], &QRadioButton::clicked, this, [this, i] {
      model_->ChooseCondicion(i);
      ShowModel();
    });
  }
  left->addWidget(GroupCondiciones);

  GroupStatus = new QGroupBox(QStringLiteral("Status de las transacciones"), Body);
  GroupStatus->setObjectName(QStringLiteral("GroupStatus"));
  auto* status = new QVBoxLayout(GroupStatus);
  const char* statuses[] = {"Tránsito", "Procesadas", "Pendientes", "Anuladas"};
  for (int i = 0; i < 4; ++i) {
    Status[static_cast<std::size_t>(i)] = new QCheckBox(QString::fromUtf8(statuses[i]), GroupStatus);
    status->addWidget(Status[static_cast<std::size_t>(i)]);
  }
  left->addWidget(GroupStatus);

  GroupTipoCategoria = new QGroupBox(QStringLiteral("Tipo de Categoria"), Body);
  GroupTipoCategoria->setObjectName(QStringLiteral("GroupTipoCategoria"));
  auto* categoria = new QVBoxLayout(GroupTipoCategoria);
  const char* product_kinds[] = {"P&roductos", "Servici&os", "&Compuestos", "Ensam&blados"};
  for (int i = 0; i < 4; ++i) {
    TipoCategoria[static_cast<std::size_t>(i)] = new QCheckBox(QString::fromUtf8(product_kinds[i]), GroupTipoCategoria);
    // Snapshot copies these ticks in every mode, visible or not. Starting them ticked means that
    // where the group is hidden, all product kinds are included.
    TipoCategoria[static_cast<std::size_t>(i)]->setChecked(true);
    categoria->addWidget(TipoCategoria[static_cast<std::size_t>(i)]);
  }
  left->addWidget(GroupTipoCategoria);

  PanelDocumento = new QWidget(Body);
  auto* documento = new QHBoxLayout(PanelDocumento);
  documento->setContentsMargins(0, 0, 0, 0);
  EditDocumento = new QLineEdit(PanelDocumento);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  EditDocumento->setReadOnly(true);
  // The box is read-only, so typing cannot change it; the filter lets Backspace empty it, in
  // FormEventFilter.
  EditDocumento->installEventFilter(this);
  B_Documento = new QPushButton(QStringLiteral("..."), PanelDocumento);
  B_Documento->setObjectName(QStringLiteral("B_Documento"));
  B_Documento->setFocusPolicy(Qt::NoFocus);
  documento->addWidget(new QLabel(QStringLiteral("Documento :"), PanelDocumento));
  documento->addWidget(EditDocumento);
  documento->addWidget(B_Documento);
  connect(B_Documento, &QPushButton::clicked, this, &TKelvoSelectReportesVentasForm::DocumentoClick);
  left->addWidget(PanelDocumento);

  PanelUsuario = new QWidget(Body);
  auto* usuario = new QGridLayout(PanelUsuario);
  usuario->setContentsMargins(0, 0, 0, 0);
  EditUsuario = new QLineEdit(PanelUsuario);
  EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
  EditUsuario->setReadOnly(true);
  EditUsuario->installEventFilter(this);
  auto* b_usuario = new QPushButton(QStringLiteral("..."), PanelUsuario);
  b_usuario->setObjectName(QStringLiteral("B_Usuario"));
  b_usuario->setFocusPolicy(Qt::NoFocus);
  CheckGrupoUsuario = new QCheckBox(QStringLiteral("Activar Grupo del usuario :"), PanelUsuario);
  CheckGrupoUsuario->setEnabled(false);
  usuario->addWidget(new QLabel(QStringLiteral("Usuario : "), PanelUsuario), 0, 0);
  usuario->addWidget(EditUsuario, 0, 1);
  usuario->addWidget(b_usuario, 0, 2);
  usuario->addWidget(CheckGrupoUsuario, 1, 1);
  connect(b_usuario, &QPushButton::clicked, this, &TKelvoSelectReportesVentasForm::UsuarioClick);
  // Also runs when the text is changed by code, so choosing a user, clearing with Backspace and
  // reopening the chooser all keep the group box in step: enabled only with a user shown, and
  // unticked once the user goes.
  connect(EditUsuario, &QLineEdit::textChanged, this, [this](const QString& text) {
    CheckGrupoUsuario->setEnabled(!text.isEmpty());
    if (text.isEmpty()) CheckGrupoUsuario->setChecked(false);
  });
  left->addWidget(PanelUsuario);

  PanelEstacion = new QWidget(Body);
  auto* estacion = new QHBoxLayout(PanelEstacion);
  estacion->setContentsMargins(0, 0, 0, 0);
  ComboEstacion = new QComboBox(PanelEstacion);
  ComboEstacion->setObjectName(QStringLiteral("ComboEstacion"));
  // Disabled means that no station has been loaded; Snapshot then sends an empty station whatever
  // the combo holds.
  ComboEstacion->setEnabled(false);
  ComboEstacion->setContextMenuPolicy(Qt::CustomContextMenu);
  B_Estacion = new QPushButton(QStringLiteral("..."), PanelEstacion);
  B_Estacion->setObjectName(QStringLiteral("B_Estacion"));
  B_Estacion->setFocusPolicy(Qt::NoFocus);
  estacion->addWidget(new QLabel(QStringLiteral("Estación :"), PanelEstacion));
  estacion->addWidget(ComboEstacion, 1);
  estacion->addWidget(B_Estacion);
  connect(B_Estacion, &QPushButton::clicked, this, &TKelvoSelectReportesVentasForm::EstacionClick);
  connect(ComboEstacion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* again = menu.addAction(QStringLiteral("Inicializar Estaciones"));
    if (menu.exec(ComboEstacion->mapToGlobal(at)) == again) InicializarEstaciones();
  });
  left->addWidget(PanelEstacion);

  GroupHoras = new QGroupBox(QStringLiteral("Rango de Hora"), Body);
  GroupHoras->setObjectName(QStringLiteral("GroupHoras"));
  auto* horas = new QGridLayout(GroupHoras);
  const QChar separator = QChar::fromLatin1(FormatSettings().TimeSeparator);
  // Allows digits, the dot and the system's time separator. The separator is escaped so that a
  // special character stays literal, and is left out when it is the dot itself, already in the
  // set. As the pattern also matches unfinished and empty text, editingFinished still comes and
  // the text gets normalized.
  const QString allowed =
      QStringLiteral("[0-9.") + (separator == u'.' ? QString() : QRegularExpression::escape(QString(separator))) +
      QStringLiteral("]*");
  // Builds one row of the time range. The edit box is returned and the A.M./P.M. combo goes out
  // through half, so one call fills both members.
  const auto hora = [&](const QString& name, int row, const char* caption, QComboBox*& half) {
    auto* edit = new QLineEdit(QStringLiteral("00") + separator + QStringLiteral("00"), GroupHoras);
    edit->setObjectName(name);
    edit->setMaxLength(5);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), edit));
    connect(edit, &QLineEdit::editingFinished, this, [edit] {
      edit->setText(Q(NormalizeHora(edit->text().toStdString(), FormatSettings().TimeSeparator)));
    });
    half = new QComboBox(GroupHoras);
    half->addItems({QStringLiteral("A.M."), QStringLiteral("P.M.")});
    horas->addWidget(new QLabel(QString::fromUtf8(caption), GroupHoras), row, 0);
    horas->addWidget(edit, row, 1);
    horas->addWidget(half, row, 2);
    return edit;
  };
  EditHoraInicio = hora(QStringLiteral("EditHoraInicio"), 0, "Hora Inicio :", ComboHoraInicio);
  EditHoraFinal = hora(QStringLiteral("EditHoraFinal"), 1, "Hora Final :", ComboHoraFinal);
  left->addWidget(GroupHoras);

  PanelSerie = new QWidget(Body);
  auto* serie = new QHBoxLayout(PanelSerie);
  serie->setContentsMargins(0, 0, 0, 0);
  ComboSerie = new QComboBox(PanelSerie);
  ComboSerie->setObjectName(QStringLiteral("ComboSerie"));
  serie->addWidget(new QLabel(QStringLiteral("Serie :"), PanelSerie));
  serie->addWidget(ComboSerie, 1);
  connect(ComboSerie, &QComboBox::currentIndexChanged, this, [this] { SerieChanged(); });
  left->addWidget(PanelSerie);

  PanelIva = new QWidget(Body);
  PanelIva->setObjectName(QStringLiteral("PanelIva"));
  auto* iva = new QHBoxLayout(PanelIva);
  iva->setContentsMargins(0, 0, 0, 0);
  GroupFiscales = new QGroupBox(QStringLiteral("Identificacion Fiscal"), PanelIva);
  GroupFiscales->setObjectName(QStringLiteral("GroupFiscales"));
  auto* fiscales = new QVBoxLayout(GroupFiscales);
  GroupBoxImpuestos = new QGroupBox(QStringLiteral("Impuestos"), PanelIva);
  GroupBoxImpuestos->setObjectName(QStringLiteral("GroupBoxImpuestos"));
  auto* impuestos = new QVBoxLayout(GroupBoxImpuestos);
  // Qt makes radio buttons under one parent exclude each other. Giving each pair its own group box
  // keeps the two choices independent.
  for (std::size_t i = 0; i < 2; ++i) {
    Fiscal[i] = new QRadioButton(GroupFiscales);
    fiscales->addWidget(Fiscal[i]);
    Impuesto[i] = new QRadioButton(GroupBoxImpuestos);
    impuestos->addWidget(Impuesto[i]);
  }
  iva->addWidget(GroupFiscales);
  iva->addWidget(GroupBoxImpuestos);
  left->addWidget(PanelIva);

  PanelFormato = new QWidget(Body);
  auto* formato = new QVBoxLayout(PanelFormato);
  formato->setContentsMargins(0, 0, 0, 0);
  DbFormato = new QComboBox(PanelFormato);
  DbFormato->setObjectName(QStringLiteral("DbFormato"));
  CheckOrdenSerie = new QCheckBox(QStringLiteral("Ordenar el Libro x Serie "), PanelFormato);
  CheckAmpliar =
      new QCheckBox(QStringLiteral("Ampliar el ancho de la banda para imprimir los nombres completos"), PanelFormato);
  formato->addWidget(new QLabel(QStringLiteral("Formato de Impresión :"), PanelFormato));
  formato->addWidget(DbFormato);
  formato->addWidget(CheckOrdenSerie);
  formato->addWidget(CheckAmpliar);
  connect(DbFormato, &QComboBox::currentIndexChanged, this, &TKelvoSelectReportesVentasForm::FormatoChanged);
  left->addWidget(PanelFormato);
  left->addStretch();
  layout->addLayout(left, 0, 0);

  // Right column: the option boxes in stacking order, the currency group,
  // "&Filtrar".
  auto* right = new QVBoxLayout;
  right->setSpacing(1);
  // The position in Opcion is the option's enumerator value, which ties each box to the model; the
  // same order stacks them on screen.
  for (int i = 0; i < kSalesOptions; ++i) {
    const auto option = static_cast<O>(i);
    auto* box = new QCheckBox(Body);
    box->setObjectName(QStringLiteral("Opcion%1").arg(i));
    Opcion[static_cast<std::size_t>(i)] = box;
    connect(box, &QCheckBox::toggled, this, [this, option](bool on) { OptionToggled(option, on); });
    right->addWidget(box);
  }
  GroupMonedas = new QGroupBox(Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  auto* monedas = new QVBoxLayout(GroupMonedas);
  CheckMonedas = new QCheckBox(QStringLiteral("Activar Monedas"), GroupMonedas);
  CheckMonedas->setObjectName(QStringLiteral("CheckMonedas"));
  ComboMonedas = new QComboBox(GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  CheckMonedaLocal = new QCheckBox(QStringLiteral("Expresar todas las transacciones en moneda local"), GroupMonedas);
  CheckFactor = new QCheckBox(QStringLiteral("Expresar las transacciones en función del factor de Referencia"),
                              GroupMonedas);
  CheckDetallarFactor = new QCheckBox(QStringLiteral("Detallar Factor de cambio en el reporte"), GroupMonedas);
  for (QWidget* w : std::initializer_list<QWidget*>{CheckMonedas, ComboMonedas, CheckMonedaLocal, CheckFactor,
                                                    CheckDetallarFactor})
    monedas->addWidget(w);
  // toggled also fires when ShowModel sets the tick, so the handler must leave while showing_ is
  // on; otherwise each repaint would write back to the model and start another one. The two
  // handlers below follow the same rule.
  connect(CheckMonedas, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetActivarMonedas(on);
    ShowModel();
  });
  connect(CheckMonedaLocal, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetMonedaLocal(on);
    ShowModel();
  });
  connect(CheckFactor, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetFactorReferencia(on);
    ShowModel();
  });
  right->addWidget(GroupMonedas);
  B_Filtrar = new QPushButton(QStringLiteral("&Filtrar"), Body);
  B_Filtrar->setObjectName(QStringLiteral("B_Filtrar"));
  connect(B_Filtrar, &QPushButton::clicked, this, &TKelvoSelectReportesVentasForm::FiltrarClick);
  right->addWidget(B_Filtrar);
  right->addStretch();
  layout->addLayout(right, 0, 1);
}

// Sets the starting state once, from the constructor. What depends only on the mode and the
// settings is decided here; what the model can change later is left to ShowModel at the end.
void TKelvoSelectReportesVentasForm::InicializarForma() {
  const TKelvoSettings& s = Settings();
  const int mode = SourceReporte;
  const TModeSpec& spec = ModeSpec(mode);
  const std::string caption = SinAmpersand(MenuOr(spec.Menu, spec.Caption), false);
  setWindowTitle(Q(caption));
  setProperty("HelpContext", spec.Help);
  // The export name is the window caption without its blanks: "Ventas diarias" becomes
  // "Ventasdiarias".
  QString file = Q(caption);
  file.remove(u' ');
  SetExportName(file, 25);

  // Daily sales start at the system date; the other modes start at the beginning of the period.
  EditDesde->setText(Q(mode == 2 ? s.FechaSistema : s.FechaInitPeriodo));
  EditHasta->setText(Q(s.FechaFinPeriodo));

  // The kinds: hidden ones unticked, the group shrinks with them.
  for (const TKindSpec& kind : kKinds) {
    QCheckBox* box = Tipo[static_cast<std::size_t>(kind.Kind)];
    box->setVisible(model_->KindShown(kind.Kind));
    box->setChecked(model_->KindChecked(kind.Kind));
  }
  // Leaves the kinds to modes 0, 1 and 3.
  const bool kinds = mode != 2 && mode != 4 && mode != 7 && mode != 8;
  GroupTipos->setVisible(kinds);

  GroupCondiciones->setVisible(mode == 0 || mode == 4 || mode == 7);
  // With "Cortes Z" the four buttons fill two rows of two, button 3 landing in row 1, column 1.
  // Without it the first three form one column and the fourth is hidden, since it never enters the
  // layout.
  if (model_->CortesZOffered()) {
    auto* grid = static_cast<QGridLayout*>(GroupCondiciones->layout());
    for (int i = 0; i < 4; ++i) grid->addWidget(Condicion[static_cast<std::size_t>(i)], i / 2, i % 2);
  } else {
    auto* grid = static_cast<QGridLayout*>(GroupCondiciones->layout());
    for (int i = 0; i < 3; ++i) grid->addWidget(Condicion[static_cast<std::size_t>(i)], i, 0);
    Condicion[3]->hide();
  }
  GroupStatus->setVisible(mode == 3);
  // In transit only for the kinds that keep documents in transit.
  Status[0]->setEnabled(model_->KindShown(K::Quotes) || model_->KindShown(K::Layaways) ||
                        model_->KindShown(K::DeliveryNotes) || model_->KindShown(K::Orders));
  Status[1]->setChecked(true);
  GroupTipoCategoria->setVisible(mode == 1);
  // Hidden when the company has no composites, but the box keeps its tick.
  TipoCategoria[2]->setVisible(CompanyTableRecords(modules_, "Scompuesto" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                       modules_.SistemaFiles.qzDataBaseI) > 0);

  PanelDocumento->setVisible(mode == 0 || mode == 1 || mode == 3);
  PanelUsuario->setVisible(mode == 2 && UserRowShown());
  CheckGrupoUsuario->setVisible(!s.ActiveUserGroup.empty());
  PanelEstacion->setVisible(mode == 2);
  GroupHoras->setVisible(mode == 0 || mode == 2);
  B_Filtrar->setVisible(mode != 2 && mode != 7);

  // Series (modes 2, 4 and 7): "<Ninguna>", the other settings rows,
  // "Todas" chosen.
  std::vector<std::string> series;
  // Modes without a series panel leave the list empty, which hides the panel and sets the combo's
  // index to -1.
  if (mode == 2 || mode == 4 || mode == 7) series = filtro_->Model().SeriesItems();
  PanelSerie->setVisible(series.size() > 1);
  {
    // Without the blocker the first item added would run SerieChanged halfway through the setup.
    // The dependent boxes are brought up to date at the first showing instead.
    const QSignalBlocker block(ComboSerie);
    for (const std::string& item : series) ComboSerie->addItem(Q(item));
    ComboSerie->setCurrentIndex(static_cast<int>(series.size()) - 1);
  }

  PanelFormato->setVisible(mode == 4);
  {
    // Blocked for the same reason: FormatoChanged would already be passing a format to the model.
    const QSignalBlocker block(DbFormato);
    DbFormato->addItems({QStringLiteral("<Por Defecto>"), QStringLiteral("Isla de Margarita"),
                         QStringLiteral("Libro x Resumen diario")});
    DbFormato->setCurrentIndex(0);
  }
  // The dialog is not on screen yet, so isVisible() would be false here; isVisibleTo asks whether
  // the panel would show along with Body. It has to follow the setVisible call on PanelSerie.
  CheckOrdenSerie->setVisible(PanelSerie->isVisibleTo(Body));
  InicializarPanelIva();

  // The currency group: currencies managed, a local one set, a usable list.
  const bool currencies = FillCurrencyCombo(modules_, ComboMonedas);
  GroupMonedas->setVisible(currencies);
  CheckFactor->setVisible(mode == 0 || mode == 1 || mode == 2);
  CheckDetallarFactor->setVisible(mode == 0);

  B_Impresora004->setVisible(s.AllowPrinter);
  B_Exportar019->setVisible(s.AllowPrinter);
  // Forced preview leaves the printer button in sight but disabled, while a user without printer
  // rights does not see it at all.
  B_Impresora004->setEnabled(!s.ForcePreview);
  ShowModel();
  adjustSize();
}

// Repaints everything the model governs, not only what changed, because one choice can alter the
// state of others. Qt delivers the toggled signals during setChecked, so holding showing_ for the
// length of this method is enough to silence the handlers.
void TKelvoSelectReportesVentasForm::ShowModel() {
  showing_ = true;
  for (int i = 0; i < kSalesOptions; ++i) {
    const TSalesOptionState& state = model_->Option(static_cast<O>(i));
    QCheckBox* box = Opcion[static_cast<std::size_t>(i)];
    box->setText(Q(state.Caption));
    box->setVisible(state.Visible);
    box->setEnabled(state.Enabled);
    box->setChecked(state.Checked);
  }
  GroupMonedas->setEnabled(model_->CurrencyGroupEnabled());
  CheckMonedas->setEnabled(model_->ActivarMonedasEnabled());
  CheckMonedas->setChecked(model_->ActivarMonedas());
  // Item 0 carries data only when real currencies were loaded; the "Archivo sin información" entry
  // has none and keeps the combo disabled.
  ComboMonedas->setEnabled(CheckMonedas->isEnabled() && ComboMonedas->itemData(0).isValid());
  CheckMonedaLocal->setEnabled(model_->MonedaLocalEnabled());
  CheckMonedaLocal->setChecked(model_->MonedaLocal());
  CheckFactor->setEnabled(Settings().FactorAplicar > 0);
  CheckFactor->setChecked(model_->FactorReferencia());
  // Only mode 2 can lose its end date; the other modes keep it whatever the model says.
  const bool hasta = SourceReporte != 2 || model_->FechaHastaVisible();
  LHasta->setVisible(hasta);
  EditHasta->setVisible(hasta);
  GroupCondiciones->setEnabled(model_->CondicionesEnabled());
  const int condicion = model_->Condicion();
  // Ticking one button releases the others in the group. The condition is used as an index, so it
  // must stay between 0 and 3.
  Condicion[static_cast<std::size_t>(condicion)]->setChecked(true);
  showing_ = false;
}

// Sends the user's tick to the model and repaints, so any options the model adjusts in answer show
// at once.
void TKelvoSelectReportesVentasForm::OptionToggled(TSalesOption option, bool on) {
  if (showing_) return;
  model_->SetOption(option, on);
  ShowModel();
}

// Depends on two combos, so both of their handlers come here. "Todas" is the last entry: with
// three entries it is index 2. A list of one entry or none does not count.
void TKelvoSelectReportesVentasForm::SerieChanged() {
  // "Ordenar el Libro x Serie " only with "Todas" and a format other than
  // "<Por Defecto>".
  const bool todas = ComboSerie->count() > 1 && ComboSerie->currentIndex() == ComboSerie->count() - 1;
  const bool enabled = todas && DbFormato->currentIndex() != kLibroPorDefecto;
  CheckOrdenSerie->setEnabled(enabled);
  if (!enabled) CheckOrdenSerie->setChecked(false);
}

// The model learns the format first, so the repaint at the end already shows the options as that
// format leaves them.
void TKelvoSelectReportesVentasForm::FormatoChanged(int index) {
  model_->ChooseFormat(index);
  CheckAmpliar->setEnabled(index == kLibroResumenDiario);
  // Snapshot reads this tick without looking at the enabled state, so a disabled box must also be
  // cleared.
  if (!CheckAmpliar->isEnabled()) CheckAmpliar->setChecked(false);
  SerieChanged();
  ShowModel();
}

// Presets arrive as properties after construction, so the first showing is the earliest point to
// apply them. Later showings skip this and keep what the clerk has chosen. The second adjustSize
// accounts for what the presets hid.
void TKelvoSelectReportesVentasForm::showEvent(QShowEvent* event) {
  const bool first = !HasShow;
  if (first) {
    SerieChanged();
    FormatoChanged(DbFormato->currentIndex());
    ApplyPresets();
  }
  TKelvoReportLauncher::showEvent(event);
  if (first) adjustSize();
}

void TKelvoSelectReportesVentasForm::ApplyPresets() {
  TKelvoFiltroVentasForm& filtro = *filtro_;
  // Fills a filter box from a property and locks it along with its "Detallar" button, found by
  // tag: tag 3 gives "Detallar3". A property that was never set reads as empty text and leaves the
  // box free.
  const auto preset = [this, &filtro](const char* name, QLineEdit* edit, int tag) {
    const QString value = property(name).toString();
    if (value.isEmpty()) return;
    edit->setText(value);
    edit->setEnabled(false);
    if (auto* button = filtro.findChild<QPushButton*>(QStringLiteral("Detallar%1").arg(tag))) button->setEnabled(false);
  };
  preset("ActivarClientes", filtro.EditCliente, 0);
  preset("ActivarVendedores", filtro.EditVendedor, 3);
  preset("ActivarZonas", filtro.EditZonas, 4);
  preset("ActivarTarjetas", filtro.EditTarjetas, 9);
  if (const QString card = property("ActivarCodeTarjeta").toString(); !card.isEmpty())
    filtro.KeyTarjetas = card.toStdString();

  // A preset currency, found by its code, is chosen and locked.
  const QString currency = property("ActivarMonedas").toString();
  if (!currency.isEmpty() && GroupMonedas->isVisibleTo(this)) {
    const int at = ComboMonedas->findData(currency);
    // A code that is not in the list gives -1 and is ignored, leaving the currency open to choice.
    if (at >= 0) {
      ComboMonedas->setCurrentIndex(at);
      model_->LockActivarMonedas();
      ShowModel();
      // Must follow ShowModel, which sets the same enabled state from the model.
      ComboMonedas->setEnabled(false);
    }
  }

  // A branch that only consults: by warehouse, fixed order, no costs.
  if (property("IncludeSucursal").toBool() && ReadRegCasaMatriz().DatosDeConsulta) {
    filtro.GroupAgrupados->hide();
    if (QRadioButton* warehouse = filtro.Grupo(4)) warehouse->setChecked(true);
    // Picks the second order when there is one: with three entries index 1, with a single entry
    // index 0, with none -1.
    filtro.ComboCriterio->setCurrentIndex(std::min(1, filtro.ComboCriterio->count() - 1));
    filtro.ComboCriterio->hide();
    filtro.LComboCriterio->hide();
    // The grouping was changed by code, without passing through FiltrarClick, so the model has to
    // be told here before its options are set.
    model_->AlignWithFilter(filtro.Agrupacion() == 1);
    model_->SetOption(O::Costs, false);
    if (SourceReporte != 1 && SourceReporte != 2) model_->SetOption(O::Freight, false);
    ShowModel();
  }
}

// Runs the filter as a modal dialog. Its result is not looked at: however it closes, the model is
// aligned with the grouping it now holds, and the options are repainted.
void TKelvoSelectReportesVentasForm::FiltrarClick() {
  filtro_->ActivarOtros(GroupMonedas->isVisibleTo(this), ComboMonedas->count() > 0);
  filtro_->exec();
  model_->AlignWithFilter(filtro_->Agrupacion() == 1);
  ShowModel();
  // The clerk goes on from the launcher, not from the window under it.
  activateWindow();
  B_Filtrar->setFocus();
}

void TKelvoSelectReportesVentasForm::DocumentoClick() {
  // Text and key are dropped before the browser opens, so leaving without a choice means no
  // document at all, not the previous one.
  EditDocumento->clear();
  KeyDocumento = 0;
  TDocumentBrowserRequest request;
  request.SourceName = "Información de Ventas";
  request.EnabledAll = false;
  request.EnabledOpt = {};
  // Offers only the kinds this launcher shows. The first of them becomes the starting kind: if
  // quotes are hidden and invoices shown, the browser starts on _Ventas.
  for (const TKindSpec& kind : kKinds) {
    if (!model_->KindShown(kind.Kind)) continue;
    request.EnabledOpt.Include(kind.Stored);
    if (request.ActualOperacion == _None) request.ActualOperacion = kind.Stored;
  }
  request.CheckedOpt = {request.ActualOperacion};
  std::optional<RegUnicoOperacion> chosen;
  // A registered opener takes the place of the built-in browser, which lets the selection be
  // answered without opening that window.
  if (const TDocumentBrowserOpener& replaced = SalesDocumentBrowser()) {
    chosen = replaced(this, request).Chosen;
  } else {
    TKelvoInfoOperacionesVentasForm browser(modules_, this);
    browser.Apply(request);
    browser.ShowModule(nullptr, true, "", "");
    // Copies the row while the browser still exists; the pointer must not be used after this
    // block, where the browser is destroyed.
    if (const RegUnicoOperacion* row = browser.Chosen()) chosen = *row;
  }
  if (!chosen) return;
  EditDocumento->setText(Q(chosen->U_Code));
  KeyDocumento = chosen->NAutoInc;
}

void TKelvoSelectReportesVentasForm::UsuarioClick() {
  EditUsuario->clear();
  nuxtor::TNUXTORTable& users = modules_.SistemaFiles.F_USUARIOS;
  if (!users.Active()) return;
  // A second cursor on the same users table, so browsing does not move F_USUARIOS under other code
  // that is reading it.
  nuxtor::TNUXTORTable copy;
  copy.SetSessionName(users.SessionName());
  copy.SetDatabaseName(users.DatabaseName());
  copy.SetTableName(users.TableName());
  try {
    copy.Open();
    TRecordChoice choice;
    choice.Table = &copy;
    choice.SourceName = QStringLiteral("INFORMACION DE USUARIOS");
    choice.KeyField = "Code";
    const std::string code = ChooseRecord(this, choice);
    if (code.empty()) return;
    // The chooser returns only the code, so the copy is walked again to find the name. The box
    // shows the name, while ActualKeyUsuario keeps the code for the report.
    for (copy.First(); !copy.Eof(); copy.Next()) {
      if (copy.FieldByName("Code")->AsString() != code) continue;
      EditUsuario->setText(Q(copy.FieldByName("Nombre")->AsString()));
      ActualKeyUsuario = code;
      break;
    }
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

// Loads the stations for the start date, or for the system date when the box is blank. The old
// list stays until a new one has arrived, so a bad date or a read error changes nothing in the
// combo.
void TKelvoSelectReportesVentasForm::EstacionClick() {
  const TKelvoSettings& s = Settings();
  const std::string text = EditDesde->text().trimmed().toStdString();
  TDateTime day = 0;
  if (!TryStrToDate(text.empty() ? s.FechaSistema : text, day)) {
    MessageDlg("Fecha no válida: " + text, mtError, mbOK);
    return;
  }
  std::vector<std::string> stations;
  ShowWaitWindow(TWaitKind::Loading, QStringLiteral("Estaciones"));
  try {
    stations = SalesStations(modules_, day);
  } catch (const std::exception& error) {
    // The wait window must go on this path too, and before the message, or it would stay open
    // behind it.
    CloseWaitWindow();
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  CloseWaitWindow();
  if (stations.empty()) {
    MessageDlg("Archivo sin información.", mtConfirmation, mbOK);
    return;
  }
  ComboEstacion->clear();
  for (const std::string& station : stations) ComboEstacion->addItem(Q(station));
  ComboEstacion->setEnabled(true);
  // The list is loaded once; the combo's context menu brings the button back through
  // InicializarEstaciones.
  B_Estacion->hide();
}

// Resets before loading, so if no stations are found the button is there to try again, for
// instance with another date.
void TKelvoSelectReportesVentasForm::InicializarEstaciones() {
  B_Estacion->show();
  ComboEstacion->clear();
  ComboEstacion->setEnabled(false);
  EstacionClick();
}

// Clearing from code works on read-only boxes, and for the user box it also sets off the
// textChanged handler that unticks the group. Returning true ends the key press here.
bool TKelvoSelectReportesVentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
      (watched == EditDocumento || watched == EditUsuario)) {
    // The text goes; the kept key stays, as the clerk expects of these boxes.
    static_cast<QLineEdit*>(watched)->clear();
    return true;
  }
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

int32_t TKelvoSelectReportesVentasForm::ReportCode() const { return model_->ReportCode(); }

// Modes 2, 4 and 7 run without this test. The others need at least one product and one recorded
// operation; the two tables live in different folders and databases. Returning false stops the run
// after message 9.
bool TKelvoSelectReportesVentasForm::PreChecks() {
  const int mode = SourceReporte;
  if (mode == 2 || mode == 4 || mode == 7) return true;
  const TKelvoSettings& s = Settings();
  const int64_t products = CompanyTableRecords(modules_, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   modules_.SistemaFiles.qzDataBaseI);
  const int64_t documents = CompanyTableRecords(modules_, s.PREFIXHISTORICO + "SOperacionInv" + s.EXTDATOS,
                                    s.DATABASEPATH + s.HISTORIADATAPATH, modules_.SistemaFiles.qzDataBaseIII);
  if (products <= 0 || documents <= 0) {
    UsersMessage(9);
    return false;
  }
  return true;
}

// Copies the launcher into plain values for FillSalesBlock. Options and currency choices come from
// the model, the rest from the widgets. Visibility is asked relative to this form, so the answer
// does not depend on the window being on screen.
TSalesLauncherSnapshot TKelvoSelectReportesVentasForm::Snapshot() const {
  TSalesLauncherSnapshot l;
  l.Mode = SourceReporte;
  l.Desde = EditDesde->text().trimmed().toStdString();
  l.Hasta = EditHasta->text().trimmed().toStdString();
  for (int k = 0; k < kSalesKinds; ++k) {
    const QCheckBox* box = Tipo[static_cast<std::size_t>(k)];
    l.KindCaptions[static_cast<std::size_t>(k)] = box->text().trimmed().toStdString();
    l.KindChecked[static_cast<std::size_t>(k)] = box->isChecked();
  }
  for (int i = 0; i < kSalesOptions; ++i) {
    l.Options[static_cast<std::size_t>(i)] = model_->Option(static_cast<O>(i));
  }
  l.Condicion = model_->Condicion();
  for (std::size_t i = 0; i < Status.size(); ++i) {
    // Outside mode 3 the group is hidden and all statuses go out as unticked, even "Procesadas",
    // which starts ticked.
    l.StatusChecked[i] = GroupStatus->isVisibleTo(this) && Status[i]->isChecked();
    l.StatusEnabled[i] = Status[i]->isEnabled();
  }
  for (std::size_t i = 0; i < TipoCategoria.size(); ++i) l.ProductKinds[i] = TipoCategoria[i]->isChecked();
  l.CurrencyVisible = GroupMonedas->isVisibleTo(this);
  l.ActivarMonedas = model_->ActivarMonedas();
  l.MonedaLocal = model_->MonedaLocal();
  l.CurrencyCode = ComboMonedas->currentData().toInt();
  l.CurrencyText = ComboMonedas->currentText().toStdString();
  l.FactorReferencia = model_->FactorReferencia();
  // Hidden outside mode 0, and along with the whole currency group, so a tick counts only where
  // the box can be seen.
  l.DetallarFactor = CheckDetallarFactor->isVisibleTo(this) && CheckDetallarFactor->isChecked();
  l.Station = ComboEstacion->isEnabled() ? ComboEstacion->currentText().toStdString() : std::string();
  l.UserBoxVisible = PanelUsuario->isVisibleTo(this);
  if (l.UserBoxVisible) l.UserLabel = "Usuario : ";
  l.UserText = EditUsuario->text().toStdString();
  l.ActualKeyUsuario = ActualKeyUsuario;
  l.GrupoUsuario = CheckGrupoUsuario->isChecked();
  l.HoursVisible = GroupHoras->isVisibleTo(this);
  // Normalized again here, because the text may not have passed through editingFinished yet.
  l.HoraInicio = NormalizeHora(EditHoraInicio->text().toStdString(), FormatSettings().TimeSeparator);
  l.HalfInicio = ComboHoraInicio->currentText().toStdString();
  l.HoraFinal = NormalizeHora(EditHoraFinal->text().toStdString(), FormatSettings().TimeSeparator);
  l.HalfFinal = ComboHoraFinal->currentText().toStdString();
  l.SeriesVisible = PanelSerie->isVisibleTo(this);
  l.SeriesIndex = ComboSerie->currentIndex();
  l.SeriesText = ComboSerie->currentText().toStdString();
  l.IncludeSucursal = property("IncludeSucursal").toBool();
  l.Ampliar = CheckAmpliar->isChecked();
  l.IdentFiscalIndex = Fiscal[1]->isChecked() ? 1 : 0;
  l.IdentFiscalText = Fiscal[static_cast<std::size_t>(l.IdentFiscalIndex)]->text().toStdString();
  l.Impuesto = Impuesto[1]->isChecked() ? 1 : 0;
  l.IncluirBaseReducida = IncluirBaseReducida;
  l.DocumentoText = EditDocumento->text().toStdString();
  l.KeyDocumento = KeyDocumento;
  l.TotalIVAVentas = TotalIVAVentas;
  // FormClose frees the lookups; without them the two column titles stay empty.
  if (lookups_) {
    l.TitleCode = SinAmpersand(lookups_->Title(TLookupKind::Productos, "FI_CODIGO"), false, '&');
    l.TitleDescripcion = SinAmpersand(lookups_->Title(TLookupKind::Productos, "FI_DESCRIPCION"), false, '&');
    for (std::string* title : {&l.TitleCode, &l.TitleDescripcion}) {
      while (!title->empty() && title->back() == ' ') title->pop_back();
    }
  }
  return l;
}

TSalesFilterSnapshot TKelvoSelectReportesVentasForm::FilterSnapshot() const { return ReadFilterSnapshot(*filtro_); }

TCommonFields TKelvoSelectReportesVentasForm::CommonFields() const {
  return SalesCommonFields(windowTitle().toStdString());
}

// Both snapshots are taken before the block is written. The dates that come back may differ from
// those typed, and they replace the text in the boxes.
void TKelvoSelectReportesVentasForm::FillBlock(TReportBlock& block) {
  const auto [desde, hasta] = FillSalesBlock(block, Snapshot(), FilterSnapshot());
  // The daily close's dates as the report takes them.
  EditDesde->setText(Q(desde));
  EditHasta->setText(Q(hasta));
}

// Runs the report without waiting for the clerk and releases everything at once. The form cannot
// run again after this, as FilterSnapshot needs the filter that FormClose has freed.
void TKelvoSelectReportesVentasForm::ActivarPlanillaDeIVA() {
  RunButton(0);
  FormClose();
}

// Reached from done(), the destructor and ActivarPlanillaDeIVA, so closed_ makes a second call do
// nothing. The filter goes before the lookups, since its callback points to them.
void TKelvoSelectReportesVentasForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  filtro_.reset();
  lookups_.reset();
  // Only what this dialog opened is closed with it, so a screen that
  // opened the launcher keeps its tables.
  try {
    if (opened_inventario_) modules_.InventarioFiles.InventarioCloseFiles();
    if (opened_sistema_) modules_.SistemaFiles.SistemaCloseFiles();
  } catch (const std::exception&) {
    // Closing tables: nothing left to tell the user.
  }
}

// Qt sends accept() and reject() through here, so the tables are released however the dialog ends,
// without waiting for the object to be deleted.
void TKelvoSelectReportesVentasForm::done(int result) {
  FormClose();
  TKelvoReportLauncher::done(result);
}

// The factory keeps a reference to modules, which must live as long as launchers can be opened.
// Each call gives a new form with owner as its Qt parent.
void RegisterSelectReportesVentasForm(TKelvoDataModules& modules) {
  RegisterReportLauncher("TKelvoSelectReportesVentasForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesVentasForm(modules, mode, owner);
  });
}
