/*
 * Builds the launcher window for five bank reports, chosen by a mode from 0 to 4. The constructor
 * opens the tables, gathers titles and settings into a context and hands it to a model, which
 * decides captions, visibility and range tables; the widgets are then built from it. Radio buttons
 * and currency checks push their changes to the model at once, while text fields, dates and the
 * remaining checks reach it only through Store. ChooseRange, PreChecks and FillBlock therefore
 * call Store first, and ShowModel carries the model's texts back to the screen. FormClose releases
 * the lookups and the tables this window opened, once.
 */
#include "reports/select_reportes_bancos_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "reports/bank_choosers.h"
#include "reports/filtrar_transacciones_form.h"
#include "reports/report_lookups.h"

namespace {

// Asks the menu for its current text, so a renamed menu entry also renames the report; the
// fallback serves only when the menu returns an empty caption.
std::string Caption(const char* menu, const char* fallback) {
  const std::string caption = MenuCaption(menu);
  return caption.empty() ? fallback : caption;
}

// Mode 4 has no case of its own: it falls to the default, which is enough because the constructor
// admits only 0 to 4.
std::string ModeCaption(int mode) {
  switch (mode) {
    case 0: return Caption("MenuR_BancosGeneral", "&General de Bancos");
    case 1: return Caption("MenuR_BancosTransacciones", "&Transacciones");
    case 2: return Caption("MenuR_BancosResumen", "&Resumen de Movimientos");
    case 3: return Caption("MenuR_BancosConceptos", "Transacciones por Conceptos");
    default: return Caption("MenuR_BancosConciliaciones", "&Conciliaciones");
  }
}

// With no focus policy, the button is skipped by Tab and a click leaves the focus in the field
// being edited.
QPushButton* Chooser(QWidget* parent, const char* name, int tag) {
  auto* button = new QPushButton(QStringLiteral("..."), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setProperty("Tag", tag);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// The order matters here: tables are opened before the titles are looked up, the context is
// complete before the model takes it, and the model exists before Build and ShowModel read it.
TKelvoSelectReportesBancosForm::TKelvoSelectReportesBancosForm(TKelvoDataModules& modules, int mode, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesBancosForm"));
  // Any mode outside 0 to 4 becomes 0: both -1 and 5 give the general report, while 4 is kept.
  SourceReporte = mode < 0 || mode > 4 ? 0 : mode;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TBancosFiles& bancos = modules_.BancosFiles;
  // Noted before the open calls below, because afterwards both tables may be active and FormClose
  // could not tell which groups this window opened and which were already in use.
  opened_sistema_ = !sistema.F_USUARIOS.Active();
  opened_bancos_ = !bancos.FB_BANCO.Active();
  // A failed open does not stop the window from being built. The run is refused later, when
  // PreChecks finds the bank table inactive or empty.
  try {
    sistema.SistemaOpenFiles();
    bancos.BancosOpenFiles();
  } catch (const std::exception&) {
    // A missing table was told by the data module; the run says 9.
  }
  lookups_ = std::make_unique<TReportLookups>(modules_);

  const TKelvoSettings& s = Settings();
  const TUserOptions& options = UserOptions();
  TBankLauncherContext c;
  c.Mode = SourceReporte;
  c.MenuCaption = ModeCaption(c.Mode);
  c.MenuBancos = Caption("Menu_Bancos", "&Bancos");
  c.MenuBeneficiarios = Caption("Menu_Beneficiarios", "Bene&ficiarios");
  c.MenuProveedores = Caption("Menu_Proveedores", "&Proveedores");
  // Reads lookups_ through this, so the lookups must be created before the first title is
  // requested.
  const auto title = [this](TLookupKind kind, const char* field) { return lookups_->Title(kind, field); };
  c.KeyCodeBanco = title(TLookupKind::Bancos, "FB_NOCUENTA");
  c.KeyDescBanco = title(TLookupKind::Bancos, "FB_DESCRIPCION");
  c.KeyTelefono = title(TLookupKind::Bancos, "FB_TELEFONOS");
  c.TitleStatus = title(TLookupKind::Bancos, "FB_STATUS");
  // Only the titles a mode needs are fetched: mode 3 takes the concept titles, modes 1, 2 and 4
  // the beneficiary ones, and mode 0 neither.
  if (c.Mode == 3) {
    c.KeyCodeConcepto = title(TLookupKind::Conceptos, "FBC_CODIGO");
    c.KeyDescConcepto = title(TLookupKind::Conceptos, "FBC_DESCRIPCION");
    c.TitleCategoria = title(TLookupKind::Conceptos, "FBC_CATEGORIA");
    c.TitleTipo = title(TLookupKind::Conceptos, "FBC_TIPOCONCEPTO");
  } else if (c.Mode > 0) {
    c.KeyCodeBeneficiario = title(TLookupKind::Beneficiarios, "FBB_CODIGO");
    c.KeyDescBeneficiario = title(TLookupKind::Beneficiarios, "FBB_DESCRIPCION");
  }
  // Balances are allowed only if the window class that shows them is registered when this window
  // is constructed.
  c.AllowSaldos = FindWindowClass("TKelvoInfoBancosForm") != nullptr;
  c.ManageMonedas = s.ManageMonedas;
  c.AllowPrinter = s.AllowPrinter;
  c.ForcePreview = s.ForcePreview;
  c.ChartExists = AccountingChartExists();
  // These two options are combined with ChartExists in Build to choose the accounting route of the
  // filter window, one for concepts and one for beneficiaries.
  c.ConceptosDelBanco = options.CuentasBancoItem[28];
  c.BeneficiariosDelBanco = options.CuentasBancoItem[29];
  c.FilterClasificacion = options.CuentasBancoSpecial[4];
  c.FilterCentros = options.CuentasBancoSpecial[5];
  c.PeriodStart = s.FechaInitPeriodo;
  c.PeriodEnd = s.FechaFinPeriodo;
  // The context is moved into the model, so from here on it is read through model_->Context() and
  // the local c must not be used again.
  model_ = std::make_unique<TBankLauncherModel>(std::move(c));
  Build();
  ShowModel();
  adjustSize();
}

// Covers a window destroyed without passing through done(); after a normal close the closed_ flag
// turns this call into a no-op.
TKelvoSelectReportesBancosForm::~TKelvoSelectReportesBancosForm() { FormClose(); }

// Creates every widget, even those the mode does not use, and hides the latter. Store and
// ShowModel can then touch all fields without asking for the mode. Visibility is decided here once
// and ShowModel does not revise it.
void TKelvoSelectReportesBancosForm::Build() {
  const TBankLauncherModel& m = *model_;
  setWindowTitle(Q(m.Caption()));
  setProperty("HelpContext", m.HelpContext());
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* range = new QGridLayout;
  LabelDesde = new QLabel(Q(m.DesdeLabel()), Body);
  LabelHasta = new QLabel(Q(m.HastaLabel()), Body);
  EditDesde = new QLineEdit(Body);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditHasta = new QLineEdit(Body);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  for (QLineEdit* edit : {EditDesde, EditHasta}) {
    edit->setMaxLength(50);
    edit->setReadOnly(m.RangeReadOnly());
  }
  // The tags 0 and 1 match the argument each button passes to ChooseRange, which tells the model
  // which end of the range is being chosen.
  ChooserDesde = Chooser(Body, "ChooserDesde", 0);
  ChooserHasta = Chooser(Body, "ChooserHasta", 1);
  range->addWidget(LabelDesde, 0, 0);
  range->addWidget(EditDesde, 0, 1);
  range->addWidget(ChooserDesde, 0, 2);
  range->addWidget(LabelHasta, 1, 0);
  range->addWidget(EditHasta, 1, 1);
  range->addWidget(ChooserHasta, 1, 2);
  layout->addLayout(range);
  connect(ChooserDesde, &QPushButton::clicked, this, [this] { ChooseRange(0); });
  connect(ChooserHasta, &QPushButton::clicked, this, [this] { ChooseRange(1); });

  auto* groups = new QHBoxLayout;
  GroupBoxOrder = new QGroupBox(QStringLiteral("Orden del Reporte"), Body);
  GroupBoxOrder->setObjectName(QStringLiteral("GroupBoxOrder"));
  auto* order = new QVBoxLayout(GroupBoxOrder);
  Orden_Codigo = new QRadioButton(GroupBoxOrder);
  Orden_Codigo->setObjectName(QStringLiteral("Orden_Codigo"));
  Orden_Nombre = new QRadioButton(GroupBoxOrder);
  Orden_Nombre->setObjectName(QStringLiteral("Orden_Nombre"));
  Orden_Fecha = new QRadioButton(QStringLiteral("&Fecha (Libro de Bancos)"), GroupBoxOrder);
  Orden_Fecha->setObjectName(QStringLiteral("Orden_Fecha"));
  // Checked before the signals are connected, so this does not call ChooseOrder; the model keeps
  // the order it started with until the user changes it.
  Orden_Codigo->setChecked(true);
  int button = 0;
  for (QRadioButton* radio : {Orden_Codigo, Orden_Nombre, Orden_Fecha}) {
    order->addWidget(radio);
    // The position is captured by value, giving 0, 1 and 2 for code, name and date. Switching
    // buttons emits toggled twice, and the one going off is ignored.
    connect(radio, &QRadioButton::toggled, this, [this, button](bool on) {
      if (on) model_->ChooseOrder(button);
    });
    ++button;
  }
  Orden_Fecha->setVisible(m.FechaOrderVisible());
  GroupBoxOrder->setVisible(m.OrderVisible());
  groups->addWidget(GroupBoxOrder);

  GroupBoxActivos = new QGroupBox(Q(m.Context().TitleStatus), Body);
  GroupBoxActivos->setObjectName(QStringLiteral("GroupBoxActivos"));
  auto* activos = new QVBoxLayout(GroupBoxActivos);
  const char* status[] = {"Si", "No", "Todos"};
  for (int i = 0; i < 3; ++i) {
    R[i] = new QRadioButton(QString::fromUtf8(status[i]), GroupBoxActivos);
    R[i]->setObjectName(QStringLiteral("R%1").arg(i + 1));
    activos->addWidget(R[i]);
    connect(R[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) model_->ChooseActivo(i);
    });
  }
  R[2]->setChecked(true);
  GroupBoxActivos->setVisible(m.ActivosVisible());
  groups->addWidget(GroupBoxActivos);

  GroupVencidas = new QGroupBox(QStringLiteral("Agrupado por"), Body);
  GroupVencidas->setObjectName(QStringLiteral("GroupVencidas"));
  auto* grouping = new QVBoxLayout(GroupVencidas);
  for (int i = 0; i < 2; ++i) {
    Agrupado[i] = new QRadioButton(Q(m.GroupingItem(i)), GroupVencidas);
    Agrupado[i]->setObjectName(QStringLiteral("Agrupado%1").arg(i));
    grouping->addWidget(Agrupado[i]);
    // Ignores the button going off and a grouping the model already has. A real change may alter
    // the labels and range texts, hence the redraw.
    connect(Agrupado[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (!on || model_->Grouping() == i) return;
      model_->SetGrouping(i);
      ShowModel();
    });
  }
  // The handler is already connected: if the model starts with another grouping, this sets it to 0
  // and runs ShowModel. The range fields, order buttons and both grouping buttons must therefore
  // exist by this point.
  Agrupado[0]->setChecked(true);
  GroupVencidas->setVisible(m.GroupingVisible());
  groups->addWidget(GroupVencidas);
  layout->addLayout(groups);

  GroupBoxFechas = new QGroupBox(QStringLiteral("Rango de Fechas"), Body);
  GroupBoxFechas->setObjectName(QStringLiteral("GroupBoxFechas"));
  auto* fechas = new QGridLayout(GroupBoxFechas);
  Edit_FechaDesde = new QLineEdit(Q(m.FechaDesde), GroupBoxFechas);
  Edit_FechaDesde->setObjectName(QStringLiteral("Edit_FechaDesde"));
  Edit_FechaHasta = new QLineEdit(Q(m.FechaHasta), GroupBoxFechas);
  Edit_FechaHasta->setObjectName(QStringLiteral("Edit_FechaHasta"));
  fechas->addWidget(new QLabel(QStringLiteral("Fecha desde :"), GroupBoxFechas), 0, 0);
  fechas->addWidget(Edit_FechaDesde, 0, 1);
  fechas->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), GroupBoxFechas), 1, 0);
  fechas->addWidget(Edit_FechaHasta, 1, 1);
  GroupBoxFechas->setVisible(m.DatesVisible());
  layout->addWidget(GroupBoxFechas);

  CheckConceptos = new QCheckBox(Q(m.CheckConceptos().Caption), Body);
  CheckConceptos->setObjectName(QStringLiteral("CheckConceptos"));
  CheckConceptos->setChecked(m.CheckConceptos().Checked);
  CheckConceptos->setVisible(m.CheckConceptos().Visible);
  CheckDetalle = new QCheckBox(Q(m.CheckDetalle().Caption), Body);
  CheckDetalle->setObjectName(QStringLiteral("CheckDetalle"));
  CheckDetalle->setChecked(m.CheckDetalle().Checked);
  CheckDetalle->setVisible(m.CheckDetalle().Visible);
  layout->addWidget(CheckConceptos);
  layout->addWidget(CheckDetalle);

  auto* clasifica = new QGridLayout;
  LabelCategoria = new QLabel(Q(m.Context().TitleCategoria + " :"), Body);
  EditCategoria = new QLineEdit(Body);
  EditCategoria->setObjectName(QStringLiteral("EditCategoria"));
  EditCategoria->setMaxLength(150);
  LabelTipo = new QLabel(Q(m.Context().TitleTipo + " :"), Body);
  ComboTipo = new QComboBox(Body);
  ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
  for (const std::string& tipo : m.Tipos()) ComboTipo->addItem(Q(tipo));
  // Selects the last type. With four entries the index is 3; with an empty list it is -1, which Qt
  // takes as no selection.
  ComboTipo->setCurrentIndex(ComboTipo->count() - 1);
  // A disabled combo still has a current index, so Store looks at this state and reports -1
  // instead of the index.
  ComboTipo->setEnabled(m.TipoEnabled());
  clasifica->addWidget(LabelCategoria, 0, 0);
  clasifica->addWidget(EditCategoria, 0, 1);
  clasifica->addWidget(LabelTipo, 1, 0);
  clasifica->addWidget(ComboTipo, 1, 1);
  // The casts give the braced list a single element type; a QLabel pointer and a QLineEdit pointer
  // together would not let the compiler deduce one.
  for (QWidget* w : {static_cast<QWidget*>(LabelCategoria), static_cast<QWidget*>(EditCategoria)})
    w->setVisible(m.CategoriaVisible());
  for (QWidget* w : {static_cast<QWidget*>(LabelTipo), static_cast<QWidget*>(ComboTipo)})
    w->setVisible(m.TipoVisible());
  layout->addLayout(clasifica);

  GroupMonedas = new QGroupBox(QStringLiteral("Monedas"), Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  auto* monedas = new QGridLayout(GroupMonedas);
  ComboMonedas = new QComboBox(GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  CheckMoneda = new QCheckBox(QStringLiteral("Activar Monedas"), GroupMonedas);
  CheckMoneda->setObjectName(QStringLiteral("CheckMoneda"));
  CheckExpresar = new QCheckBox(Q(m.ExpresarCaption()), GroupMonedas);
  CheckExpresar->setObjectName(QStringLiteral("CheckExpresar"));
  // Starts ticked but locked until currencies are activated. It is set before its signal is
  // connected, so the model is not told.
  CheckExpresar->setChecked(true);
  CheckExpresar->setEnabled(false);
  monedas->addWidget(ComboMonedas, 0, 0);
  monedas->addWidget(CheckMoneda, 0, 1);
  monedas->addWidget(CheckExpresar, 1, 0, 1, 2);
  // The model must learn of the change first, because both answers read next may depend on it.
  // Setting the tick can fire the handler below, which only hands the model back its own value.
  connect(CheckMoneda, &QCheckBox::toggled, this, [this](bool on) {
    model_->SetActivarMonedas(on);
    CheckExpresar->setEnabled(model_->ExpresarEnabled());
    CheckExpresar->setChecked(model_->Expresar());
  });
  connect(CheckExpresar, &QCheckBox::toggled, this, [this](bool on) { model_->SetExpresar(on); });
  GroupMonedas->setVisible(m.MonedasVisible());
  layout->addWidget(GroupMonedas);
  // Each row shows the description and carries the currency code as item data, which is where
  // FillBlock reads it.
  try {
    nuxtor::TNUXTORTable& table = modules_.BancosFiles.FM_MONEDAS;
    if (table.Active()) {
      for (table.First(); !table.Eof(); table.Next())
        ComboMonedas->addItem(Q(table.FieldByName("FM_DESCRIPCION")->AsString()),
                              table.FieldByName("FM_CODE")->AsInteger());
    }
  } catch (const std::exception&) {
    // An unreadable currency table leaves the list empty.
  }
  // Reached when the table is inactive, empty or unreadable. The placeholder row has no code, and
  // the "Empty" property lets FillBlock distinguish it from a real currency without comparing its
  // text.
  if (ComboMonedas->count() == 0) {
    ComboMonedas->addItem(QString::fromUtf8("Archivo sin información"));
    ComboMonedas->setEnabled(false);
    ComboMonedas->setProperty("Empty", true);
  }

  B_Filtrar = new QPushButton(QStringLiteral("Fi&ltrar"), PanelBack);
  B_Filtrar->setObjectName(QStringLiteral("B_Filtrar"));
  PanelBack->layout()->addWidget(B_Filtrar);
  B_Filtrar->setVisible(m.FiltrarVisible());
  connect(B_Filtrar, &QPushButton::clicked, this, &TKelvoSelectReportesBancosForm::FiltrarClick);
  B_Impresora004->setVisible(m.ImpresoraVisible());
  B_Impresora004->setEnabled(m.ImpresoraEnabled());
  B_Exportar019->setVisible(m.ExportarVisible());
  SetExportName(Q(m.ExportName()), 15);

  // Modes whose model has no filter get no filter window, and FiltrarClick then does nothing.
  if (TBankFilterModel* filter = model_->Filter()) {
    TKelvoFiltrarTransaccionesForm::TChoosers choosers;
    // These lambdas read Filtro when a chooser is opened, not now, which is why they can name it
    // before the next statement creates it. They give the filter window as parent so that the
    // choosers open over it.
    choosers.Lookup = [this](TLookupKind kind) { return lookups_->Choose(kind, Filtro); };
    choosers.Accounting = [this](bool third) { return ChooseAccounting(modules_, Filtro, third); };
    choosers.Centro = [this] { return ChooseCentroCosto(modules_, Filtro); };
    // The window edits the model's own filter through a reference, so accepted values need no
    // copying back here.
    Filtro = new TKelvoFiltrarTransaccionesForm(*filter, std::move(choosers), this);
    Filtro->B_Cancelar002->hide();
    Filtro->B_Iniciar015->setText(QStringLiteral("&Aceptar"));
    const TBankLauncherContext& c = m.Context();
    // The first entry is the route for concepts, the second the one for beneficiaries; both depend
    // on whether an accounting chart exists.
    Filtro->AccountingRoute = {TBankFilterModel::AccountingRoute(c.ChartExists, c.ConceptosDelBanco),
                               TBankFilterModel::AccountingRoute(c.ChartExists, c.BeneficiariosDelBanco)};
    Filtro->LabelProveedores->setText(Q(m.ProveedoresLabel()));
    Filtro->LabelClasificacion->setText(Q(Settings().NameClasificacion + " :"));
    Filtro->AlinearComponentesDelFiltro(c.FilterClasificacion, c.FilterCentros);
    // The list is filled only if filtering by classification is on. The name is displayed and the
    // code kept as item data.
    if (c.FilterClasificacion) {
      try {
        nuxtor::TNUXTORTable& table = modules_.ClientesFiles.FCL_CLASIFICA;
        if (table.Active()) {
          for (table.First(); !table.Eof(); table.Next())
            Filtro->ComboOperacion->addItem(Q(table.FieldByName("FCL_NOMBRE")->AsString()),
                                            Q(table.FieldByName("FCL_CODIGO")->AsString()));
        }
      } catch (const std::exception&) {
        // No classifications: the list stays empty.
      }
    }
  }
}

// Rewrites the range fields from the model, so text typed since the last Store is replaced.
// Callers that must keep the user's typing call Store first, as ChooseRange does.
void TKelvoSelectReportesBancosForm::ShowModel() {
  EditDesde->setText(Q(model_->Desde()));
  EditHasta->setText(Q(model_->Hasta()));
  Orden_Codigo->setText(Q(model_->OrdenCodigo()));
  Orden_Nombre->setText(Q(model_->OrdenNombre()));
  if (model_->Grouping() >= 0 && model_->Grouping() < 2 && !Agrupado[model_->Grouping()]->isChecked()) {
    // Blocks the button's toggled signal so that showing the model's grouping is not taken for a
    // choice by the user, which would lead back into this method.
    const QSignalBlocker block(Agrupado[model_->Grouping()]);
    Agrupado[model_->Grouping()]->setChecked(true);
  }
}

// Copies to the model only what has no signal handler: texts, dates, the two checks and the type.
// Order, status, grouping and the currency checks are already there, and the selected currency is
// read directly by FillBlock.
void TKelvoSelectReportesBancosForm::Store() {
  model_->SetDesde(EditDesde->text().toStdString());
  model_->SetHasta(EditHasta->text().toStdString());
  model_->SetCheckConceptos(CheckConceptos->isChecked());
  model_->SetCheckDetalle(CheckDetalle->isChecked());
  model_->FechaDesde = Edit_FechaDesde->text().toStdString();
  model_->FechaHasta = Edit_FechaHasta->text().toStdString();
  model_->Categoria = EditCategoria->text().toStdString();
  // An enabled combo gives its position, for example 2 for the third type; a disabled one gives -1
  // whatever it displays.
  model_->Tipo = ComboTipo->isEnabled() ? ComboTipo->currentIndex() : -1;
}

// Stores first, because the ShowModel at the end would otherwise overwrite what was typed in the
// other range field. The table is asked for on each click, since the model decides it from its
// current state.
void TKelvoSelectReportesBancosForm::ChooseRange(int tag) {
  Store();
  const TBankRange table = model_->RangeTable(tag);
  // Reconciliations take their own path: the chooser needs the current start of the range and
  // returns a text with a number instead of a code with a description. If nothing is chosen, the
  // model stays as it was.
  if (table == TBankRange::Conciliaciones) {
    if (const auto chosen = ChooseConciliacion(modules_, this, model_->Desde()))
      model_->ConciliacionChosen(chosen->Text, chosen->Number);
    ShowModel();
    return;
  }
  TLookupChoice chosen;
  switch (table) {
    case TBankRange::Bancos: chosen = lookups_->Choose(TLookupKind::Bancos, this); break;
    case TBankRange::Beneficiarios: chosen = lookups_->Choose(TLookupKind::Beneficiarios, this); break;
    case TBankRange::Conceptos: chosen = lookups_->Choose(TLookupKind::Conceptos, this); break;
    case TBankRange::CuentasContables: chosen = ChooseAccounting(modules_, this, false); break;
    // Already handled above; the empty case only keeps the switch complete for the enumeration.
    case TBankRange::Conciliaciones: break;
  }
  // The result goes to the model untested, even when its code is empty.
  model_->RangeChosen(tag, chosen.Code, chosen.Description);
  ShowModel();
}

void TKelvoSelectReportesBancosForm::FiltrarClick() {
  if (!Filtro) return;
  bool debits = false;
  try {
    nuxtor::TNUXTORTable& settings = modules_.SistemaFiles.F_CONFIGINIT;
    // Debits count as active only when the setting is greater than a default Currency value; an
    // inactive table or a missing field leaves them off.
    if (settings.Active()) debits = settings.FieldByName("IMP_DEBITOBANCARIO")->AsCurrency() > Currency();
  } catch (const std::exception&) {
    // Settings without the field: bank debits not in use.
  }
  // Filtro is created only when the model has a filter, so the check at the top also covers this
  // pointer. The flag is refreshed on each opening because the settings may have changed since the
  // last one.
  model_->Filter()->ActiveDebitoBancario = debits;
  Filtro->exec();
}

// The model's own refusal comes first and brings its own message; only then is the bank table
// checked. Store must run before both, or the model would judge old values.
bool TKelvoSelectReportesBancosForm::PreChecks() {
  Store();
  if (const std::optional<std::string> refusal = model_->RunRefusal()) {
    MessageDlg(*refusal, mtInformation, mbOK);
    return false;
  }
  nuxtor::TNUXTORTable& banks = modules_.BancosFiles.FB_BANCO;
  // This is where a failed open in the constructor finally reaches the user, with the same message
  // as a table without banks.
  if (!banks.Active() || banks.IsEmpty()) {
    UsersMessage(9);
    return false;
  }
  return true;
}

// Being const, it does not call Store: it relies on the values the model got from the latest one,
// and only the export name is read from the screen.
TCommonFields TKelvoSelectReportesBancosForm::CommonFields() const {
  return BankCommonFields(*model_, EditName->text().trimmed().toStdString());
}

// Stores again, so the block matches the screen at this moment, and adds what the model does not
// hold: the selected currency, the history path, the classification name and the export name.
void TKelvoSelectReportesBancosForm::FillBlock(TReportBlock& block) {
  Store();
  TBankBlockExtras extras;
  // False for the placeholder row, whose missing data would otherwise read as currency code 0.
  extras.CurrencyRows = !ComboMonedas->property("Empty").toBool();
  extras.CurrencyCode = ComboMonedas->currentData().toInt();
  extras.CurrencyName = ComboMonedas->currentText().toStdString();
  extras.HistoricoPath = Settings().HISTORICOPATH;
  extras.NameClasificacion = Settings().NameClasificacion;
  extras.ExportName = EditName->text().trimmed().toStdString();
  FillBankBlock(block, *model_, extras);
}

void TKelvoSelectReportesBancosForm::showEvent(QShowEvent* event) {
  // Done on the first showing only, so a later one does not overwrite the user's range. The origin
  // keys are read here and not in the constructor, which lets the caller assign them between
  // creating and showing the window.
  if (!HasShow) {
    model_->Preset(KeyOrigen.toStdString(), KeyOrigenBenef.toStdString());
    ShowModel();
  }
  TKelvoReportLauncher::showEvent(event);
}

// Called from both done() and the destructor, and only the first call acts. The lookups go before
// the tables, and the range choosers cannot be used after that.
void TKelvoSelectReportesBancosForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  lookups_.reset();
  // Inside a module the tables stay open, even those this window opened.
  if (InsideModule) return;
  try {
    // Closes in the reverse order of opening, and only the groups that were not active when the
    // window was created.
    if (opened_bancos_) modules_.BancosFiles.BancosCloseFiles();
    if (opened_sistema_) modules_.SistemaFiles.SistemaCloseFiles();
  } catch (const std::exception&) {
    // Closing tables: nothing left to tell the user.
  }
}

// Tables are released before the base class ends the dialog, without waiting for the window object
// to be destroyed.
void TKelvoSelectReportesBancosForm::done(int result) {
  FormClose();
  TKelvoReportLauncher::done(result);
}

void RegisterSelectReportesBancosForm(TKelvoDataModules& modules) {
  // The factory keeps a reference to the data modules, so they must outlive the registration. Each
  // call makes a new window with the owner as its Qt parent.
  RegisterReportLauncher("TKelvoSelectReportesBancosForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesBancosForm(modules, mode, owner);
  });
}
