/*
 * Runs the report dialog shared by customers and suppliers, with model_ deciding which groups,
 * options and buttons each mode shows. The constructor opens the tables, builds the model and lays
 * out the controls; InicializarForma then fills them and creates the filter dialog. Option clicks
 * go to the model first and come back to the boxes through SyncOptions. PreChecks prints
 * withholding vouchers and labels itself and returns false, or returns true for an ordinary
 * report, whose block FillBlock fills. State() and LabelOptions() are the snapshots these paths
 * take of the controls and the filter.
 */
#include "reports/select_reportes_clientes_form.h"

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
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "reports/drop_down_combo.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/under_construction.h"
#include "printing/report/printer_catalogue.h"
#include "reports/filtro_clientes_form.h"
#include "reports/launcher_groups.h"
#include "reports/withholding_voucher_header.h"
#include "reports/withholding_voucher_run.h"
#include "printing/labels.h"
#include "printing/print_job.h"
#include "printing/windows/report_designer_form.h"
#include "reports/report_lookups.h"

using nuxtor::TNUXTORTable;

namespace {

// The vouchers print one by one under the engine's own stop button.
class TVoucherProgress : public TReportProgress {
 public:
  // Both answers are fixed, so a run is not stopped through this object. What the user decides in
  // a voucher's window comes back as the result of the print callback in ImprimirRetenciones.
  bool Step(int64_t, int64_t) override { return true; }
  bool Cancelled() const override { return false; }
};

std::string Menu(const char* object, const char* fallback) {
  const std::string caption = MenuCaption(object);
  return caption.empty() ? fallback : caption;
}

// A caption with exactly one trailing blank, as menu captions come.
std::string WithBlank(std::string caption) {
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  // "Clientes" and "Clientes   " both come out as "Clientes "; an empty caption comes out as a
  // single blank.
  return caption + " ";
}

// A closed table, or one that fails while being asked, counts as empty. Callers can therefore use
// the answer as a plain yes or no for optional rows without a try of their own.
bool HasRecords(TNUXTORTable& table) {
  try {
    return table.Active() && !table.IsEmpty();
  } catch (const std::exception&) {
    return false;
  }
}

// Only the existence of the file is tested; the table is not opened. No separator is added between
// the path settings or before "DATA", so the settings must bring their own.
bool ChartOfAccounts() {
  const TKelvoSettings& s = Settings();
  return FileExists(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" + std::string(FC_CUENTASCONTABLES) +
                    s.EXTDATOS);
}


}  // namespace

// Gathers what the model needs to know from the menu, the settings and the tables. The tables must
// already be open, since HasRecords answers false for a closed one and the matching option would
// look as if it had no data.
TCustomerLauncherContext CustomerLauncherContext(TKelvoDataModules& modules, int mode, bool clientes) {
  const TKelvoSettings& s = Settings();
  TCustomerLauncherContext c;
  c.Mode = mode;
  c.Clientes = clientes;
  const std::string object = CustomerMenuObject(mode, clientes);
  if (!object.empty()) {
    // The menu's caption comes without "&" and with one blank added.
    std::string entry = Menu(object.c_str(), CustomerMenuEntry(mode, clientes).c_str());
    // A caption equal to the built-in entry is left alone; one that came from the menu loses a
    // single trailing blank, so two blanks would leave one.
    if (entry != CustomerMenuEntry(mode, clientes) && !entry.empty() && entry.back() == ' ') entry.pop_back();
    c.MenuEntry = entry;
  }
  c.MenuClientes = WithBlank(Menu("Menu_Clientes", "C&lientes"));
  c.MenuProveedores = WithBlank(Menu("Menu_Proveedores", "&Proveedores"));
  c.NameAutorizados = s.NameAutorizados;
  TClientesFiles& files = modules.ClientesFiles;
  c.HasAuthorised = HasRecords(files.FCA_AUTORIZADO);
  c.HasCharges = HasRecords(files.FCF_CARGOSFIJO);
  c.HasAgreements = HasRecords(files.FCV_CONVENIO);
  // The customer browser's detail menu carries entries 11-13.
  c.AuthorisedDetail = c.ChargesDetail = c.AgreementsDetail = true;
  c.ManageMonedas = s.ManageMonedas;
  c.ContribuyenteEsp = s.ContribuyenteEsp;
  c.TituloImpuesto1 = s.TituloImpuesto1.empty() ? "I.V.A." : s.TituloImpuesto1;
  c.AllowPrinter = s.AllowPrinter;
  c.ForcePreview = s.ForcePreview;
  return c;
}

// The model is built in the initialiser list by a lambda that opens the tables first, because the
// context asks them for records. It works on the constructor's parameters and not on members, so
// it does not lean on the order in which the members are declared.
TKelvoSelectReportesClientesForm::TKelvoSelectReportesClientesForm(TKelvoDataModules& modules, int mode,
                                                                   bool clientes, QWidget* parent)
    : TKelvoReportLauncher(parent), ModuleCliente(clientes), modules_(modules), model_([&] {
        // The tables are open before the model looks at them.
        try {
          // One try covers all five calls: a failure skips those after it, and the context is then
          // built from whatever did open.
          modules.SistemaFiles.SistemaOpenFiles();
          modules.ClientesFiles.ClientesOpenFiles(false);
          modules.BancosFiles.BancosOpenFiles();
          modules.ProveedoresFiles.ProveedoresOpenFiles(false);
          modules.InventarioFiles.InventarioOpenFiles();
        } catch (const std::exception&) {
          // A missing table was told by its data module; its lookups say 9.
        }
        return CustomerLauncherContext(modules, mode, clientes);
      }()) {
  SourceReporte = mode;
  setObjectName(QStringLiteral("KelvoSelectReportesClientesForm"));
  auto* layout = new QVBoxLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);

  GroupMonedas = new QGroupBox(QStringLiteral("Monedas"), Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  auto* monedas = new QGridLayout(GroupMonedas);
  ComboMonedas = new TFormDropDownCombo(*this, GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  CheckMoneda = new QCheckBox(QStringLiteral("Activar Monedas"), GroupMonedas);
  CheckMoneda->setObjectName(QStringLiteral("CheckMoneda"));
  CheckExpresar = new QCheckBox(QStringLiteral("Expresar todas las transacciones en moneda local"), GroupMonedas);
  CheckExpresar->setObjectName(QStringLiteral("CheckExpresar"));
  CheckFactorCambio =
      new QCheckBox(QStringLiteral("Reexpresar las transacciones al Factor de cambio actual"), GroupMonedas);
  CheckFactorCambio->setObjectName(QStringLiteral("CheckFactorCambio"));
  monedas->addWidget(new QLabel(QStringLiteral("Monedas :"), GroupMonedas), 0, 0);
  monedas->addWidget(ComboMonedas, 0, 1);
  monedas->addWidget(CheckMoneda, 0, 2);
  monedas->addWidget(CheckExpresar, 1, 0, 1, 3);
  monedas->addWidget(CheckFactorCambio, 2, 0, 1, 3);
  connect(CheckMoneda, &QCheckBox::toggled, this, [this](bool on) {
    // toggled fires for setChecked in code as well as for a click, so the model hears of every
    // change to this box. When the model disables "Expresar", its tick is put back, and State()
    // then reports it as set.
    model_.SetActivarMonedas(on);
    CheckExpresar->setEnabled(model_.ExpresarEnabled());
    if (!model_.ExpresarEnabled()) CheckExpresar->setChecked(true);
  });
  // Matches the unticked "Activar Monedas" by hand, since toggled has not fired yet and the
  // handler above has not run.
  CheckExpresar->setChecked(true);
  CheckExpresar->setEnabled(false);
  layout->addWidget(GroupMonedas);

  auto* top = new QHBoxLayout;
  PanelDesde = new QWidget(Body);
  PanelDesde->setObjectName(QStringLiteral("PanelDesde"));
  auto* range = new QGridLayout(PanelDesde);
  EditDesde = new QLineEdit(PanelDesde);
  EditDesde->setObjectName(QStringLiteral("EditDesde"));
  EditHasta = new QLineEdit(PanelDesde);
  EditHasta->setObjectName(QStringLiteral("EditHasta"));
  // The limit also cuts text set by code, so a chosen description longer than 50 characters goes
  // in as its first 50.
  for (QLineEdit* edit : {EditDesde, EditHasta}) edit->setMaxLength(50);
  DetalleCategoria006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  DetalleCategoria006->setObjectName(QStringLiteral("DetalleCategoria006"));
  DetalleCategoria006->setProperty("Tag", 0);
  DetalleAutorizados006 = new QPushButton(QStringLiteral("..."), PanelDesde);
  DetalleAutorizados006->setObjectName(QStringLiteral("DetalleAutorizados006"));
  DetalleAutorizados006->setProperty("Tag", 1);
  range->addWidget(new QLabel(QStringLiteral("Desde   :"), PanelDesde), 0, 0);
  range->addWidget(EditDesde, 0, 1);
  range->addWidget(DetalleCategoria006, 0, 2);
  range->addWidget(new QLabel(QStringLiteral("Hasta    :"), PanelDesde), 1, 0);
  range->addWidget(EditHasta, 1, 1);
  range->addWidget(DetalleAutorizados006, 1, 2);
  connect(DetalleCategoria006, &QPushButton::clicked, this, [this] { DetalleCategoria006Click(0); });
  connect(DetalleAutorizados006, &QPushButton::clicked, this, [this] { DetalleCategoria006Click(1); });

  PanelRetenciones = new QWidget(PanelDesde);
  PanelRetenciones->setObjectName(QStringLiteral("PanelRetenciones"));
  auto* ret = new QGridLayout(PanelRetenciones);
  ret->setContentsMargins(0, 0, 0, 0);
  LComboRetenciones = new QLabel(QStringLiteral("Tipo de Retención :"), PanelRetenciones);
  ComboRetenciones = new QComboBox(PanelRetenciones);
  ComboRetenciones->setObjectName(QStringLiteral("ComboRetenciones"));
  for (const std::string& item : model_.RetencionItems()) ComboRetenciones->addItem(Q(item));
  ComboRetenciones->setCurrentIndex(0);
  Edit_Tipo = new QComboBox(PanelRetenciones);
  Edit_Tipo->setObjectName(QStringLiteral("Edit_Tipo"));
  for (const std::string& item : model_.TipoItems()) Edit_Tipo->addItem(Q(item));
  if (Edit_Tipo->count() > 0) Edit_Tipo->setCurrentIndex(0);
  ret->addWidget(LComboRetenciones, 0, 0);
  ret->addWidget(ComboRetenciones, 0, 1);
  ret->addWidget(new QLabel(QStringLiteral("Tipo de Impresión :"), PanelRetenciones), 1, 0);
  ret->addWidget(Edit_Tipo, 1, 1);
  range->addWidget(PanelRetenciones, 2, 0, 1, 3);
  // Connected only after the list is filled. Adding the first item to an empty combo selects it
  // and emits this signal, which would call SyncOptions before the boxes in Options exist.
  connect(Edit_Tipo, &QComboBox::currentIndexChanged, this, [this](int index) {
    model_.ChooseTipo(index);
    SyncOptions();
  });

  // The position in this list is the numeric value of TCustomerOption, because the loop casts i to
  // it. A name moved here without moving the enum value would label the wrong box.
  const char* option_names[] = {"CheckAutorizados", "CheckCargosAutomaticos", "CheckConvenios",
                                "CheckPagos",       "CheckConsolida",         "CheckAutorizadosAlone",
                                "CheckSaldoAnterior", "CheckCargos",          "CheckHeader"};
  for (int i = 0; i < kCustomerOptions; ++i) {
    Options[i] = new QCheckBox(PanelDesde);
    Options[i]->setObjectName(QString::fromLatin1(option_names[i]));
    // Rows 0 and 1 hold the range and row 2 the withholding panel, so option 0 lands on row 3 and
    // option 4 on row 7.
    range->addWidget(Options[i], 3 + i, 0, 1, 3);
    // clicked answers to the user only, unlike toggled, so ticks set by SyncOptions do not come
    // back here. All boxes are redrawn because one choice may change the state of others in the
    // model.
    connect(Options[i], &QCheckBox::clicked, this, [this, i](bool on) {
      model_.SetOption(static_cast<TCustomerOption>(i), on);
      SyncOptions();
    });
  }
  top->addWidget(PanelDesde, 1);

  auto* side = new QVBoxLayout;
  const TOrderGroup order = MakeOrderGroup(Body);
  GroupBoxOrder = order.Box;
  Orden_Codigo = order.Codigo;
  Orden_Nombre = order.Nombre;
  side->addWidget(GroupBoxOrder);
  const TStatusGroup status = MakeStatusGroup(Body, QString());
  GroupBoxActivos = status.Box;
  R = status.R;
  side->addWidget(GroupBoxActivos);
  GroupVencidas = new QGroupBox(QStringLiteral("Tipo de Análisis"), Body);
  GroupVencidas->setObjectName(QStringLiteral("GroupVencidas"));
  auto* vencidas = new QVBoxLayout(GroupVencidas);
  Analisis[0] = new QRadioButton(QStringLiteral("Cuentas Vencidas"), GroupVencidas);
  Analisis[1] = new QRadioButton(QStringLiteral("Cuentas por Vencer"), GroupVencidas);
  Analisis[0]->setChecked(true);
  for (QRadioButton* b : Analisis) vencidas->addWidget(b);
  side->addWidget(GroupVencidas);
  side->addStretch();
  top->addLayout(side);
  layout->addLayout(top);

  PanelEtiquetas = new QWidget(Body);
  PanelEtiquetas->setObjectName(QStringLiteral("PanelEtiquetas"));
  auto* etiquetas = new QGridLayout(PanelEtiquetas);
  Edit_DiasCantidad = new QSpinBox(PanelEtiquetas);
  Edit_DiasCantidad->setObjectName(QStringLiteral("Edit_DiasCantidad"));
  // Five digits at most: the box takes digits only.
  Edit_DiasCantidad->setRange(1, 99999);
  Edit_DiasCantidad->setValue(1);
  EditFormatos = new QComboBox(PanelEtiquetas);
  EditFormatos->setObjectName(QStringLiteral("EditFormatos"));
  etiquetas->addWidget(new QLabel(QStringLiteral("Cantidad :"), PanelEtiquetas), 0, 0);
  etiquetas->addWidget(Edit_DiasCantidad, 0, 1);
  etiquetas->addWidget(new QLabel(QStringLiteral("Seleccione Formato :"), PanelEtiquetas), 1, 0);
  etiquetas->addWidget(EditFormatos, 1, 1);
  layout->addWidget(PanelEtiquetas);

  B_Filtros007 = new QPushButton(QStringLiteral("&Filtrar"), PanelBack);
  B_Filtros007->setObjectName(QStringLiteral("B_Filtros007"));
  // The button is placed only if the panel has a horizontal layout; otherwise it still exists as a
  // child of PanelBack, and the code that shows or hides it keeps working.
  if (auto* buttons = qobject_cast<QHBoxLayout*>(PanelBack->layout())) buttons->insertWidget(2, B_Filtros007);
  connect(B_Filtros007, &QPushButton::clicked, this, [this] { B_Filtros007Click(); });

  // Changing the range drops the authorised person of the old one.
  for (QLineEdit* edit : {EditDesde, EditHasta}) {
    connect(edit, &QLineEdit::textChanged, this, [this] {
      // filter_ is created in InicializarForma, after this connection, so a text change may arrive
      // while there is no filter to clear.
      if (filter_ == nullptr) return;
      filter_->KeyAutorizado.clear();
      filter_->EditAutorizado->clear();
    });
  }
  // Runs last because it sets captions, lists and visibility on the controls made above.
  InicializarForma();
}

TKelvoSelectReportesClientesForm::~TKelvoSelectReportesClientesForm() { FormClose(); }

// The order of the steps matters. The lookups come first because the captions and the filter
// context ask them for titles, the filter must exist before InitLookUp fills one of its combos,
// and SyncOptions closes the sequence by bringing the model's option states to the screen.
void TKelvoSelectReportesClientesForm::InicializarForma() {
  const TKelvoSettings& s = Settings();
  const int m = model_.Mode();
  lookups_ = std::make_unique<TReportLookups>(modules_);
  const TLookupKind side = ModuleCliente ? TLookupKind::Clientes : TLookupKind::Proveedores;
  // The two masters are asked for the same field names behind different prefixes: "CODIGO" becomes
  // "FC_CODIGO" for customers and "FP_CODIGO" for suppliers.
  const std::string p = ModuleCliente ? "FC_" : "FP_";
  const std::string code = lookups_->Title(side, p + "CODIGO");
  const std::string name = lookups_->Title(side, p + "DESCRIPCION");
  if (!code.empty()) Orden_Codigo->setText(Q(code));
  if (!name.empty()) Orden_Nombre->setText(Q(name));
  title_status_ = lookups_->Title(side, p + "STATUS");
  GroupBoxActivos->setTitle(Q(title_status_));
  // The status group needs both a titled field and a mode that offers it; the order group depends
  // on the mode alone.
  GroupBoxActivos->setVisible(!title_status_.empty() && model_.OrderAndStatusVisible());
  GroupBoxOrder->setVisible(model_.OrderAndStatusVisible());
  const char* fields[] = {"DIRECCION1", "TELEFONO", "RIF", "NIT", "EMAIL"};
  for (std::size_t i = 0; i < 5; ++i) title_fields_[i] = lookups_->Title(side, p + fields[i]);
  // On the supplier side these titles stay empty, and the filter context below receives the empty
  // birth title.
  if (ModuleCliente) {
    title_nacimiento_ = lookups_->Title(TLookupKind::Clientes, "FC_FECHANACIMIENTO");
    title_product_code_ = lookups_->Title(TLookupKind::Productos, "FI_CODIGO");
    title_product_name_ = lookups_->Title(TLookupKind::Productos, "FI_DESCRIPCION");
  }

  setWindowTitle(Q(model_.Caption()));
  RealHelpTopic = model_.HelpContext();
  GroupMonedas->setVisible(model_.CurrencyGroupVisible());
  GroupVencidas->setVisible(model_.AnalysisGroupVisible());
  PanelRetenciones->setVisible(m == 6);
  LComboRetenciones->setVisible(model_.RetencionRowVisible());
  ComboRetenciones->setVisible(model_.RetencionRowVisible());
  PanelEtiquetas->setVisible(model_.LabelsPanelVisible());
  if (m == 7) {
    // Only the last entry is removed, so the others keep their index, from which
    // PrepareEtiquetasForPrint works out the kind of disk output.
    AsciiSel->removeItem(AsciiSel->count() - 1);
    try {
      LoadTransaccionesForPrint(false, _EtiquetasClie, 0, label_formats_, false);
    } catch (const std::exception&) {
      label_formats_.clear();  // an unreadable format offers none
    }
    // The combo rows follow the order of label_formats_, because the selected row is later used as
    // the index into that list.
    for (const auto& format : label_formats_) EditFormatos->addItem(Q(format->DataFile.NameReport.str()));
    LabelLayouts = static_cast<int>(label_formats_.size());
    EditFormatos->setEnabled(LabelLayouts > 0);
    if (LabelLayouts > 0) EditFormatos->setCurrentIndex(0);
    // The work hangs on a replaceable callback: PreChecks calls it if it is set and otherwise
    // shows the under-construction notice. The vouchers of mode 6 are arranged the same way.
    PrintLabels = [this](int output) { PrepareEtiquetasForPrint(output); };
  }

  // The filter: its rows from the tables and settings.
  TCustomerFilterContext fc;
  fc.Proveedores = !ModuleCliente;
  fc.Mode = m;
  TClientesFiles& cf = modules_.ClientesFiles;
  fc.HasAuthorised = HasRecords(cf.FCA_AUTORIZADO);
  fc.HasSellers = HasRecords(cf.FV_VENDEDORE);
  fc.HasZones = HasRecords(cf.FZ_ZONA);
  fc.SellerTitled = !lookups_->Title(TLookupKind::Clientes, "FC_VENDEDOR").empty();
  fc.CollectorTitled = !lookups_->Title(TLookupKind::Clientes, "FC_COBRADOR").empty();
  fc.ZoneTitled = !lookups_->Title(TLookupKind::Clientes, "FC_ZONA").empty();
  fc.BirthTitle = title_nacimiento_;
  const TUserOptions& o = UserOptions();
  fc.UserRow = o.FacturaItem[22] && !s.ActiveUser.empty();
  fc.ChartOfAccounts = ChartOfAccounts();
  // Cost centres need the user option of this side and the chart of accounts, so ChartOfAccounts
  // has to be filled in first.
  fc.CostCentres = (ModuleCliente ? o.CuentasPorCobrarItem[30] : o.CuentasPorPagarItem[30]) && fc.ChartOfAccounts;
  fc.CuentasDetail = o.CuentasCxPSpecial[2];
  fc.Clientes = model_.Context().MenuClientes;
  fc.ProveedoresCaption = model_.Context().MenuProveedores;
  fc.Vendedores = WithBlank(Menu("Menu_Vendedores", "&Vendedores"));
  fc.Zonas = WithBlank(Menu("Menu_Zonas", "&Zonas"));
  fc.NameAutorizados = s.NameAutorizados;
  fc.NameClasificacion = s.NameClasificacion;
  fc.NameGiros = s.NameGiros;
  // lookups_ and filter_ are read when the chooser is called, not when it is created, which is why
  // it can name filter_ as the window's parent before the filter exists.
  auto chooser = [this](TLookupKind kind, const std::string& customer) {
    return lookups_->Choose(kind, filter_, customer);
  };
  auto kinds = [this] {
    std::vector<std::pair<std::string, std::string>> list;
    TNUXTORTable& table = modules_.ProveedoresFiles.FP_RETENCIONESTIPO;
    if (!table.Active()) return list;
    // Taken before the index change and the walk, since the table belongs to the shared data
    // modules and both would otherwise disturb its other users.
    TTableStateGuard guard(table);
    table.SetIndexName("FRET_KEYDESCRIPCION");
    for (table.First(); !table.Eof(); table.Next())
      list.emplace_back(table.FieldByName("FRET_CODIGO")->AsString(), table.FieldByName("FRET_DESCRIPCION")->AsString());
    return list;
  };
  // fc is given away here, so the changes below go through the filter's model instead. The dialog
  // is passed as parent and the filter is deleted with it.
  filter_ = new TKelvoFiltroClientesForm(std::move(fc), chooser, kinds, this);
  TCustomerFilterModel& fm = filter_->Model();
  // The configured document names; the supplier's credit note takes the
  // first slot, as the abbreviations do.
  fm.Kind(TCustomerKind::NotasDebito).Caption = ModuleCliente ? s.NameNDClientes : s.NameNCProveedores;
  fm.Kind(TCustomerKind::NotasCredito).Caption = ModuleCliente ? s.NameNCClientes : s.NameNDProveedores;
  // The pending kind is the credit note on both sides. For suppliers the NotasDebito slot carries
  // NameNCProveedores, so that slot gets the suffix. The captions must be assigned before the
  // suffix is added, or it would be overwritten.
  const TCustomerKind pending = ModuleCliente ? TCustomerKind::NotasCredito : TCustomerKind::NotasDebito;
  if (m == 2 || m == 3) fm.Kind(pending).Caption += " (Pendientes)";
  if (m == 2) {
    // In mode 2 payments stay on view but unticked and locked, whereas mode 3 below hides its
    // kinds altogether.
    fm.Kind(TCustomerKind::Pagos).Checked = false;
    fm.Kind(TCustomerKind::Pagos).Enabled = false;
  }
  if (m == 3) {
    for (const TCustomerKind kind : {TCustomerKind::Pagos, TCustomerKind::Adelantos, TCustomerKind::AbonoApartados}) {
      fm.Kind(kind).Visible = false;
      // Hiding alone would leave the tick in the model, so a hidden kind is cleared as well.
      fm.Kind(kind).Checked = false;
    }
    filter_->SaveValoresEscala(false);
  }
  if (m == 6) fm.SetHideCriterio(true);
  if (m == 5 || m == 6 || m == 8) {
    filter_->HideFacturas();
  } else {
    filter_->ShowKinds();
  }
  InitLookUp();
  if (m == 6) {
    const int kind = ModuleCliente ? _CtasClientes : _CtasProveedores;
    try {
      // A failure in either load empties both lists, so one list is not offered when the other
      // could not be read.
      LoadTransaccionesForPrint(false, kind, 6, voucher_formats_, false);
      // Only suppliers have the second list. For customers it stays empty and
      // SpecialVoucherLayouts is 0.
      if (!ModuleCliente) LoadTransaccionesForPrint(false, kind, 7, special_voucher_formats_, false);
    } catch (const std::exception&) {
      voucher_formats_.clear();  // an unreadable format offers none
      special_voucher_formats_.clear();
    }
    VoucherLayouts = static_cast<int>(voucher_formats_.size());
    SpecialVoucherLayouts = static_cast<int>(special_voucher_formats_.size());
    PrintVouchers = [this](int output) { ImprimirRetenciones(output); };
  }

  QString file = Q(model_.Caption());
  file.remove(u' ');
  SetExportName(file, 50);
  B_Impresora004->setVisible(model_.ImpresoraVisible());
  B_Exportar019->setVisible(model_.ExportarVisible());
  B_Filtros007->setVisible(model_.FiltrarVisible());
  SyncOptions();
  adjustSize();
}

void TKelvoSelectReportesClientesForm::InitLookUp() {
  ComboMonedas->setMaxCount(1 << 16);
  // Fills a combo from a table in the order of the given index and returns the codes in row order.
  // A closed table is treated like an empty one.
  const auto fill = [](QComboBox* combo, TNUXTORTable& table, const char* index, const char* code,
                       const char* name) -> std::vector<int> {
    std::vector<int> codes;
    combo->clear();
    if (table.Active()) {
      TTableStateGuard guard(table);
      table.SetIndexName(index);
      for (table.First(); !table.Eof(); table.Next()) {
        // The text is cut to 80 characters, but the full code goes along as item data, so State()
        // finds the currency without relying on the text.
        combo->addItem(Q(table.FieldByName(name)->AsString()).left(80), table.FieldByName(code)->AsInteger());
        codes.push_back(table.FieldByName(code)->AsInteger());
      }
    }
    if (combo->count() == 0) {
      // A combo without items can show this message only while it is editable. Disabling it also
      // keeps the message out of the report, because State() takes a currency only from an enabled
      // combo.
      combo->setEditable(true);
      combo->setEditText(QStringLiteral("Archivo sin información"));
      combo->setEnabled(false);
    } else {
      combo->setCurrentIndex(0);
    }
    return codes;
  };
  try {
    // Each list has its own try, so currencies that cannot be read do not keep the classifications
    // from loading.
    moneda_codes_ = fill(ComboMonedas, modules_.BancosFiles.FM_MONEDAS, "FM_KEYDESCRIPCION", "FM_CODE", "FM_DESCRIPCION");
  } catch (const std::exception&) {
    moneda_codes_.clear();
  }
  try {
    fill(filter_->ComboOperacion, modules_.ClientesFiles.FCL_CLASIFICA, "FCL_KEYNOMBRE", "FCL_CODIGO", "FCL_NOMBRE");
  } catch (const std::exception&) {
    filter_->ComboOperacion->setEnabled(false);
  }
}

// Copies one way, from the model to the boxes and the output buttons. It must follow each change
// to the model that can alter an option, or the screen would show an old state.
void TKelvoSelectReportesClientesForm::SyncOptions() {
  for (int i = 0; i < kCustomerOptions; ++i) {
    const TCustomerOptionState& state = model_.Option(static_cast<TCustomerOption>(i));
    // Keeps the new tick from being announced as a change made by the user; the block ends with
    // each turn of the loop.
    const QSignalBlocker block(Options[i]);
    Options[i]->setText(Q(state.Caption));
    Options[i]->setVisible(state.Visible);
    Options[i]->setEnabled(state.Enabled);
    Options[i]->setChecked(state.Checked);
  }
  B_Impresora004->setEnabled(model_.ImpresoraEnabled());
  B_Exportar019->setEnabled(model_.ExportarEnabled());
}

void TKelvoSelectReportesClientesForm::showEvent(QShowEvent* event) {
  // Read before the base handler runs, so that nothing the base does to HasShow can hide the first
  // showing. Later showings leave the range and captions as they are.
  const bool first = !HasShow;
  TKelvoReportLauncher::showEvent(event);
  if (!first) return;
  const std::string side = model_.SideCaption();
  Option(TCustomerOption::Consolida)->setText(Q("Consolidar todos los " + side));
  // A preset narrows the range to one party: "0001" fills both ends, and B_Filtros007Click then
  // sees equal texts and hands "0001" to the filter as KeyCliente.
  if (!ActivarClientes.isEmpty()) {
    EditDesde->setText(ActivarClientes);
    EditHasta->setText(ActivarClientes);
    for (QWidget* w : std::initializer_list<QWidget*>{EditDesde, EditHasta, DetalleCategoria006, DetalleAutorizados006,
                                                      Option(TCustomerOption::Consolida)})
      w->setEnabled(false);
  }
  adjustSize();
}

// The range takes the description or the code according to the chosen order. Setting the text
// fires textChanged, so a new choice also drops the authorised person held by the filter. A
// cancelled choice leaves both range and filter untouched.
void TKelvoSelectReportesClientesForm::DetalleCategoria006Click(int tag) {
  if (!lookups_) return;
  const TLookupChoice chosen =
      lookups_->Choose(ModuleCliente ? TLookupKind::Clientes : TLookupKind::Proveedores, this);
  if (!chosen.Chosen()) return;
  const QString text = Q(Orden_Nombre->isChecked() ? chosen.Description : chosen.Code);
  if (tag == 0) {
    EditDesde->setText(text);
    if (EditHasta->text().isEmpty()) EditHasta->setText(text);
  } else {
    EditHasta->setText(text);
  }
}

void TKelvoSelectReportesClientesForm::B_Filtros007Click() {
  // Decided at each opening because the print type can change between two visits to the filter.
  filter_->CheckOtrasRetenciones->setVisible(!ModuleCliente && (model_.Tipo() == 3 || model_.Tipo() == 4));
  filter_->KeyCliente.clear();
  const QString desde = EditDesde->text().trimmed();
  // Equal, non-empty ends mean one party. "C01 " and "C01" are the same after trimming and give
  // KeyCliente "C01"; "C01" and "C05" give no key, and the authorised person is dropped because it
  // belongs to a single party.
  if (!desde.isEmpty() && desde == EditHasta->text().trimmed()) {
    filter_->KeyCliente = desde.toStdString();
  } else {
    filter_->KeyAutorizado.clear();
    filter_->EditAutorizado->clear();
  }
  filter_->ActivarOtros(filter_->ComboOperacion->isEnabled());
  // The result of exec is not looked at: the choices stay in the filter, and filter_->State()
  // reads them when a report is run.
  filter_->exec();
}

// A false answer has two meanings: the run was refused after a message, or the vouchers or labels
// were already dealt with here and the ordinary report must not follow.
bool TKelvoSelectReportesClientesForm::PreChecks() {
  // BeforeRun may change the options, so the boxes are brought up to date before anything reads
  // them.
  model_.BeforeRun();
  SyncOptions();
  // Asked before the output is looked at, so without a printer a preview or an export is refused
  // as well.
  if (TPrinterCatalogue::Shared().Printers().isEmpty()) {
    UsersMessage(93);
    return false;
  }
  const int output = RunOutput();
  if (model_.FormatoRetencion()) {
    const int index = ComboRetenciones->currentIndex();
    int layouts = VoucherLayouts;
    // For suppliers the first entry takes both lists, the second the ordinary one and the rest the
    // special one. With 2 ordinary and 1 special layouts, indexes 0, 1 and 2 give 3, 2 and 1.
    // Customers always count the ordinary list.
    if (!ModuleCliente) layouts = index == 0 ? VoucherLayouts + SpecialVoucherLayouts
                                 : index == 1 ? VoucherLayouts
                                              : SpecialVoucherLayouts;
    if (layouts == 0) {
      MessageDlg("No existen formatos de Retenciones configurados.", mtError, mbOK);
    } else if (PrintVouchers) {
      PrintVouchers(output);
    } else {
      OpcionEnConstruccion(17);
    }
    return false;
  }
  if (model_.Mode() == 7) {
    if (LabelLayouts == 0) {
      MessageDlg("No existen formatos de Etiquetas configurados.", mtError, mbOK);
    } else if (PrintLabels) {
      PrintLabels(output);
    } else {
      OpcionEnConstruccion(17);
    }
    return false;
  }
  TNUXTORTable& master = ModuleCliente ? modules_.ClientesFiles.FC_CLIENTE : modules_.ProveedoresFiles.FP_PROVEEDOR;
  // Reached by ordinary reports only, since vouchers and labels have returned by now. An empty or
  // closed master table ends the run with message 9.
  if (!HasRecords(master)) {
    UsersMessage(9);
    return false;
  }
  // WithholdingFields is called for its exception alone and its result is dropped. The user thus
  // learns that the list is too long before a block is filled.
  try {
    // Nothing runs with a withholding list the block cannot carry.
    WithholdingFields(filter_->State());
  } catch (const TTooManyWithholdings& error) {
    MessageDlg(error.what(), mtWarning, mbOK);
    return false;
  }
  return true;
}

// ImprimirRetenciones uses these fields too, so a change here reaches the vouchers' block as well
// as the ordinary report.
TCommonFields TKelvoSelectReportesClientesForm::CommonFields() const {
  TCommonFields fields;
  fields.Title = CustomerReportTitle(State());
  fields.Accounting = true;
  fields.PriceNames = true;
  return fields;
}

TCustomerLauncherState TKelvoSelectReportesClientesForm::State() const {
  const TKelvoSettings& s = Settings();
  TCustomerLauncherState st;
  st.Clientes = ModuleCliente;
  st.Mode = model_.Mode();
  st.Caption = windowTitle().toStdString();
  // A mode without print types leaves the combo empty, and TipoImpresion then keeps its default.
  if (Edit_Tipo->count() > 0) st.TipoImpresion = Edit_Tipo->currentText().toStdString();
  st.OrdenCodigo = Orden_Codigo->text().toStdString();
  st.OrdenNombre = Orden_Nombre->text().toStdString();
  st.ByDescription = Orden_Nombre->isChecked();
  st.Desde = EditDesde->text().toStdString();
  st.Hasta = EditHasta->text().toStdString();
  for (std::size_t i = 0; i < 3; ++i) st.Status[i] = R[i]->isChecked();
  st.ExportName = EditName->text().trimmed().toStdString();
  st.ManageMonedas = model_.ManageMonedasInBlock();
  st.CurrencyGroupVisible = model_.CurrencyGroupVisible();
  // The tick alone is not enough: the combo is disabled when no currency could be listed.
  // MonedaCode and Moneda are set only for a real selection, so index -1 leaves them at their
  // defaults.
  st.ActivarMonedas = CheckMoneda->isChecked() && ComboMonedas->isEnabled();
  if (st.ActivarMonedas && ComboMonedas->currentIndex() >= 0) {
    st.MonedaCode = ComboMonedas->currentData().toInt();
    st.Moneda = ComboMonedas->currentText().toStdString();
  }
  st.Expresar = CheckExpresar->isChecked();
  st.FactorCambio = CheckFactorCambio->isChecked();
  const auto on = [this](TCustomerOption option) { return model_.Option(option).Checked; };
  st.Autorizados = on(TCustomerOption::Autorizados);
  st.CargosAutomaticos = on(TCustomerOption::CargosAutomaticos);
  st.Convenios = on(TCustomerOption::Convenios);
  st.Pagos = on(TCustomerOption::Pagos);
  st.Consolida = on(TCustomerOption::Consolida);
  st.SaldoAnterior = on(TCustomerOption::SaldoAnterior);
  st.Cargos = on(TCustomerOption::Cargos);
  st.Header = on(TCustomerOption::Header);
  // A combo without a selection reports -1, which is raised to 0, the first kind.
  st.Retencion = std::max(0, ComboRetenciones->currentIndex());
  st.Analisis = Analisis[1]->isChecked() ? 1 : 0;
  st.TitleStatus = title_status_;
  st.TitleFields = title_fields_;
  st.TitleNacimiento = title_nacimiento_;
  st.TitleProductCode = title_product_code_;
  st.TitleProductName = title_product_name_;
  st.NameAutorizados = s.NameAutorizados;
  st.MenuClientes = model_.Context().MenuClientes;
  // Crossed for suppliers in the same way as the captions in InicializarForma: the debit slot
  // carries the credit note's abbreviation and the credit slot the debit note's.
  st.AbreDebito = ModuleCliente ? s.AbreNDClientes : s.AbreNCProveedores;
  st.AbreCredito = ModuleCliente ? s.AbreNCClientes : s.AbreNDProveedores;
  return st;
}

void TKelvoSelectReportesClientesForm::FillBlock(TReportBlock& block) {
  // The filter exists from InicializarForma on, so its state can be read even if the user did not
  // open it.
  FillCustomerBlock(block, State(), filter_->State());
}

void TKelvoSelectReportesClientesForm::FormClose() {
  if (closed_) return;
  // Set first, so the destructor does nothing after done() has been through here.
  closed_ = true;
  lookups_.reset();
  if (InsideModule) return;
  try {
    // The reverse of the order in which the constructor opened them.
    modules_.InventarioFiles.InventarioCloseFiles();
    modules_.ProveedoresFiles.ProveedoresCloseFiles();
    modules_.BancosFiles.BancosCloseFiles();
    modules_.ClientesFiles.ClientesCloseFiles();
    modules_.SistemaFiles.SistemaCloseFiles();
  } catch (const std::exception&) {
    // Closing tables: nothing left to tell the user.
  }
}

void TKelvoSelectReportesClientesForm::done(int result) {
  // QDialog sends both accept and reject through done(), so the tables close on either way out;
  // the destructor covers a dialog deleted without it.
  FormClose();
  TKelvoReportLauncher::done(result);
}

// Takes the label choices out of the controls and the filter as plain values, so
// PrepareEtiquetasForPrint can work from one fixed set of choices while the print window is open.
CustomerLabelOptionsSnapshot TKelvoSelectReportesClientesForm::LabelOptions() const {
  CustomerLabelOptionsSnapshot o;
  o.ByCode = Orden_Codigo->isChecked();
  o.Desde = EditDesde->text().toStdString();
  o.Hasta = EditHasta->text().toStdString();
  for (std::size_t i = 0; i < 3; ++i) o.Status[i] = R[i]->isChecked();
  o.Cantidad = Edit_DiasCantidad->value();
  const TCustomerFilterState f = filter_->State();
  o.Zona = f.Zona;
  o.Vendedor = f.Vendedor;
  o.Fecha = f.FechaNacimiento;
  o.Meses = f.Meses;
  o.KeyAutorizado = filter_->KeyAutorizado;
  return o;
}

// Prints the chosen label format. Output 0 previews, 2 and above writes to disk, and 1 does
// neither and leaves the job's own output setting in place.
void TKelvoSelectReportesClientesForm::PrepareEtiquetasForPrint(int output) {
  const int chosen = EditFormatos->currentIndex();
  if (chosen < 0 || chosen >= static_cast<int>(label_formats_.size())) return;
  // A reference into label_formats_, not a copy, so a change to its flag would last beyond this
  // run. That is why the flag is saved here and put back at the end.
  RegLoadFormatos& entry = *label_formats_[static_cast<std::size_t>(chosen)];
  const bool disk = entry.DataFile.SalidaADisco;
  const bool exporting = output >= 2;
  // The disk-output flag is this run's only.
  if (exporting) entry.DataFile.SalidaADisco = true;
  const CustomerLabelOptionsSnapshot o = LabelOptions();
  CustomerLabelOptions options;
  options.Orden_Codigo = o.ByCode;
  options.EditDesde = Q(o.Desde);
  options.EditHasta = Q(o.Hasta);
  options.R1 = o.Status[0];
  options.R2 = o.Status[1];
  options.R3 = o.Status[2];
  options.Cantidad = o.Cantidad;
  options.Filter = CustomerFilterOptions{Q(o.Zona), Q(o.Vendedor), Q(o.Fecha), o.Meses};
  // Declared outside the inner block so that the print window is gone and the flag restored before
  // the message box opens.
  QString message;
  {
    TReportDesignerForm form(PrintJobOptions{&entry, output == 0, 0}, this, &modules_);
    TPrintJob& job = form.Job();
    // The first entry of the list is output 2, so the third, index 2, gives 4. The same sum is
    // used for the vouchers.
    job.NSalidaDisco = exporting ? AsciiSel->currentIndex() + 2 : job.NSalidaDisco;
    job.FileEtiquetasName = exporting ? EditName->text().trimmed() : QString();
    job.SourceOpePrint = _EtiquetasClie;
    job.FormatEnc = RegEncOperacion{};
    job.FormatEnc.Total_Autorizado = o.KeyAutorizado;
    job.FromFileName = QStringLiteral("Sclientes");
    job.FromFileUpdate = true;
    job.BeforePreview = output == 0;
    job.VisibleCancel = true;
    SetCustomerLabels(job, options);
    LabelRun(job).NumTotEtiquetas = o.Cantidad;
    // The shared pointer is valid only while exec runs. It is cleared before the form goes out of
    // scope, so it does not point to a destroyed window.
    TReportDesignerForm::ReportDesignerForm = &form;
    form.exec();
    TReportDesignerForm::ReportDesignerForm = nullptr;
    if (!job.OkImpresion)
      message = QStringLiteral("Se ha presentado un error durante la impresión del documento\n") + job.ErrorPrintMsg;
  }
  entry.DataFile.SalidaADisco = disk;
  if (!message.isEmpty()) MessageDlg(message.toStdString(), mtInformation, mbOK);
}

// Prints withholding vouchers from within the program. It fills a block with the same choices as
// an ordinary report, collects the layout named by each withholding kind, and hands both to
// TWithholdingVoucherRun with a callback that prints one ledger row.
void TKelvoSelectReportesClientesForm::ImprimirRetenciones(int output) {
  const TKelvoSettings& s = Settings();
  // The buffer starts zeroed and lives until the method returns, as long as the block built on it
  // is in use.
  std::vector<uint8_t> bytes(dll_block::kSize, 0);
  TReportBlock block(bytes);
  TCommonFields fields = CommonFields();
  FillCommonPart(block, s, fields);
  FillCustomerBlock(block, State(), filter_->State());
  // The layout each withholding kind names, and the classifications' names.
  std::map<std::string, std::string> kinds, classes;
  TNUXTORTable& tipos = modules_.ProveedoresFiles.FP_RETENCIONESTIPO;
  // A closed table leaves the map empty and the run goes on without layout names.
  if (tipos.Active()) {
    TTableStateGuard guard(tipos);
    tipos.SetIndexName("");
    // Each kind names one layout for customers and another for suppliers, in separate fields. If a
    // code appears twice, the later row replaces the earlier one in the map.
    const std::string field = ModuleCliente ? "FRET_FORMATOIMPRESION" : "FRET_FORMATOIMPRESIONCXP";
    for (tipos.First(); !tipos.Eof(); tipos.Next())
      kinds[tipos.FieldByName("FRET_CODIGO")->AsString()] = tipos.FieldByName(field)->AsString();
  }
  TNUXTORTable& clases = modules_.ClientesFiles.FCL_CLASIFICA;
  if (clases.Active()) {
    TTableStateGuard guard(clases);
    for (clases.First(); !clases.Eof(); clases.Next())
      classes[clases.FieldByName("FCL_CODIGO")->AsString()] = clases.FieldByName("FCL_NOMBRE")->AsString();
  }
  const int decimals = s.DecimalAllowMto;
  // Prints one voucher in its own window. Everything it captures by reference is local to this
  // method, so it must not be kept after Run returns.
  const auto print = [&](const TLedgerRow& row, const RegLoadFormatos& layout) {
    // The print job holds the address of this copy, so it is declared before the form and outlives
    // it. Being a copy, its flag needs no restoring, unlike the label format's.
    RegLoadFormatos entry = layout;
    if (output >= 2) entry.DataFile.SalidaADisco = true;  // this run's only: the list keeps its flag
    TVoucherRecord r;
    r.Clientes = ModuleCliente;
    r.MasterCode = row.Party;
    r.Autorizado = row.Authorised;
    r.Numero = row.Number;
    r.Numero2 = row.Number2;
    r.Control = row.Control;
    r.NroVendedor = row.Seller;
    r.TipoOperacion = row.Classification;
    r.Memo = row.Memo;
    r.Emision = row.EmissionTime;
    r.Recepcion = row.Reception;
    r.MontoDocumento = row.Amount;
    r.SaldoDocumento = row.Balance;
    r.MontoExt = row.AmountExt;
    r.SaldoExt = row.BalanceExt;
    // The row's Base1 goes to Base, while the row's Base, the one behind the withholding, goes to
    // BaseRetencion. Swapping the two would change the amounts printed.
    r.Base = row.Base1;
    r.Base2 = row.Base2;
    r.Imp1 = row.Imp1;
    r.Imp2 = row.Imp2;
    r.BaseRetencion = row.Base;
    r.MontoRetencion = row.Withheld;
    r.PagoOriginal = row.Rate;
    r.Sustraendo = row.Subtrahend;
    r.Comision = row.Comision;
    r.Factor = row.Factor;
    r.Moneda = row.Moneda;
    TReportDesignerForm form(PrintJobOptions{&entry, output == 0, 0}, this, &modules_);
    TPrintJob& job = form.Job();
    job.NSalidaDisco = output >= 2 ? AsciiSel->currentIndex() + 2 : job.NSalidaDisco;
    job.BeforePreview = output == 0;
    job.VisibleCancel = true;
    job.SourceOpePrint = ModuleCliente ? _CtasClientes : _CtasProveedores;
    job.FormatEnc = VoucherHeader(r, decimals, [&classes](const std::string& key) {
      // find, and not the [] operator, keeps an unknown code from adding an entry; such a code
      // gets an empty name.
      const auto found = classes.find(key);
      return found == classes.end() ? std::string() : found->second;
    });
    job.FromFileName.clear();
    job.FromFileUpdate = false;
    // The voucher's own rates are values of its job: the company's stay.
    job.TaxRate1 = row.Rate1;
    job.TaxRate2 = row.Rate2;
    TReportDesignerForm::ReportDesignerForm = &form;
    form.exec();
    TReportDesignerForm::ReportDesignerForm = nullptr;
    // Tells the run whether to go on. The value is taken before the form, and the job inside it,
    // are destroyed.
    return job.ContinuarImpresion;
  };
  TVoucherProgress progress;
  // A null pointer tells the run that customers have no special layouts; an empty list is what
  // suppliers pass when none are configured.
  TWithholdingVoucherRun(block, voucher_formats_, ModuleCliente ? nullptr : &special_voucher_formats_, kinds)
      .Run(print, progress);
}

void RegisterSelectReportesClientesForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 17;
  // The lambda keeps a reference to modules, which must outlive the window registration. The
  // request's owner becomes the parent of the new dialog.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    const int mode = LauncherMode(request);
    const QVariant side = request.Properties.value(QStringLiteral("ClientesProveedores"));
    // A request without the property opens the customer side. With it, 0 means suppliers and any
    // other number customers; a value that is not a number converts to 0 and so means suppliers.
    const bool clientes = !side.isValid() || side.toInt() != 0;
    return new TKelvoSelectReportesClientesForm(modules, mode, clientes, request.Owner);
  };
  RegisterWindowClass("TKelvoSelectReportesClientesForm", std::move(window_class));
}
