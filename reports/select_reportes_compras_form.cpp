/*
 * Runs the purchase report launcher: a dialog that gathers dates, transaction kinds, currency and
 * options, then fills a report block or, for a report code of -1, prints a VAT book itself. The
 * purchase model holds the choices; widget handlers write to it and ShowModel paints it back, with
 * showing_ stopping the repaint from being taken for user input. The supplier, user, warehouse and
 * similar filters live in a second dialog that stays alive between openings and is read when a
 * report runs. Construction opens the tables, then builds model, filter and widgets in that order;
 * FormClose undoes it once.
 */
#include "reports/select_reportes_compras_form.h"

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
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/record_chooser.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/filtro_ventas_form.h"
#include "reports/launcher_vat_book.h"
#include "reports/report_lookups.h"
#include "reports/runner/report_library_runner.h"
#include "reports/sales_filter_model.h"
#include "reports/select_reportes_ventas_form.h"

namespace {

using O = TPurchaseOption;
using K = TPurchaseKind;
using R = TSalesFilterRow;

// Indexed by the numeric value of TPurchaseKind, so the order here must follow that enum.
// BuildBody takes the check box object names from it and DocumentoClick turns shown kinds into
// browser operations with it; a swapped entry would offer the wrong documents.
constexpr TOpInventario kStored[kPurchaseKinds] = {_OrdenCompra, _Compras, _NEntregaCompras, _DevCompras,
                                                   _OrdenServicio};

// Strips spaces from the end only; leading spaces and tabs stay. "Código  " becomes "Código", and
// a text of nothing but spaces becomes empty.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Collects counters, table checks, tax settings and menu captions into one plain struct, so the
// model needs no table access for them. The tax identification titles and the format names are not
// set here: the constructor adds them, because they depend on its lookups and its loaded format
// list.
TPurchaseLauncherContext ReadPurchaseLauncherContext(TKelvoDataModules& modules, int mode) {
  const TKelvoSettings& s = Settings();
  TPurchaseLauncherContext c;
  c.Mode = mode;
  nuxtor::TNUXTORTable& sistema = modules.SistemaFiles.F_CONFIGINIT;
  c.NoOrdenCompra = SistemaCounter(sistema, "NO_ORDENCOMPRA");
  c.NoOrdenServicio = SistemaCounter(sistema, "NO_ORDENSERVICIO");
  const std::string data = s.DATABASEPATH + s.DATAPATH;
  nuxtor::TNUXTORDatabase& db = modules.SistemaFiles.qzDataBaseI;
  // The serials table name carries the inventory prefix while the payment forms table below does
  // not. A count of zero or less leaves the flag false.
  c.HasSerials = CompanyTableRecords(modules, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, data, db) > 0;
  c.HasPaymentForms = CompanyTableRecords(modules, "SFormasPago" + s.EXTDATOS, data, db) > 0;
  c.FactorAplicar = s.FactorAplicar > 0;
  // The user row needs both the purchase permission and a logged-in user name; with an empty
  // ActiveUser the flag is false whatever the permission says.
  c.UserRow = UserOptions().ComprasItem[22] && !s.ActiveUser.empty();
  c.Impuesto1 = s.Impuesto1;
  c.Impuesto2 = s.Impuesto2;
  c.FleteSCompras1 = s.FleteScompras1;
  c.FleteSCompras2 = s.FleteSCompras2;
  c.ContribuyenteEsp = s.ContribuyenteEsp;
  c.ModoRetencionCompra = LauncherSettingsFlag(sistema, "MODORETENCIONCOMPRA");
  c.ModoIva = LauncherSettingsText(sistema, "MODO_IVA");
  c.TituloImpuesto1 = s.TituloImpuesto1;
  c.TituloImpuesto2 = s.TituloImpuesto2;
  // Each caption is handed in as its own second argument, so the initial values in the context
  // struct matter here and must be set before these calls.
  c.MenuOrdenesCompra = LauncherMenuCaption("Menu_OrdenesCompra", c.MenuOrdenesCompra.c_str());
  c.MenuCompras = LauncherMenuCaption("Menu_Compras", c.MenuCompras.c_str());
  c.MenuNotasProveedor = LauncherMenuCaption("Menu_NotasProveedor", c.MenuNotasProveedor.c_str());
  c.MenuDevoluciones = LauncherMenuCaption("Menu_Devolucion_Compras", c.MenuDevoluciones.c_str());
  c.MenuOrdenServicio = LauncherMenuCaption("Menu_OrdenServicio", c.MenuOrdenServicio.c_str());
  c.MenuProveedores = LauncherMenuCaption("Menu_Proveedores", c.MenuProveedores.c_str());
  c.MenuCategorias = LauncherMenuCaption("Menu_Categorias", c.MenuCategorias.c_str());
  c.NameFleteCompra = s.NameFleteCompra;
  c.NameExistencia = s.NameExistencia;
  return c;
}

// The steps depend on each other: the lookups supply titles for the context, the context is moved
// into the model, and the widgets are then built and painted from that model. Do not use the local
// context after the move.
TKelvoSelectReportesComprasForm::TKelvoSelectReportesComprasForm(TKelvoDataModules& modules, int mode,
                                                                 QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectReportesComprasForm"));
  SourceReporte = mode;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // Noted before the open calls below, because afterwards both tables would read as active.
  // FormClose uses these flags to close just what this form opened and leave tables that were
  // already open to their users.
  opened_sistema_ = !sistema.F_CONFIGINIT.Active();
  opened_inventario_ = !modules_.InventarioFiles.FI_INVENTARIOS.Active();
  try {
    sistema.SistemaOpenFiles();
    modules_.InventarioFiles.InventarioOpenFiles();
  } catch (const std::exception&) {
    // A missing table was told by the data module; the run says 9.
  }
  lookups_ = std::make_unique<TReportLookups>(modules_);
  TPurchaseLauncherContext context = ReadPurchaseLauncherContext(modules_, mode);
  context.TitleNit = lookups_->Title(TLookupKind::Proveedores, "FP_NIT");
  context.TitleRif = lookups_->Title(TLookupKind::Proveedores, "FP_RIF");
  // Mode 4 prints from stored formats. Their names go to the model in the same order as
  // lista_impresion_, and ImprimirFormatosIVA later finds the format by position, so neither list
  // may be sorted or filtered alone.
  if (mode == 4) {
    try {
      LoadTransaccionesForPrint(false, 25, 0, lista_impresion_, false);
    } catch (const std::exception& error) {
      MessageDlg(error.what(), mtError, mbOK);
      // A load that fails halfway could leave some entries behind; clearing them keeps the list
      // and the names given to the model in step. The form still opens, with no stored formats.
      lista_impresion_.clear();
    }
    for (const std::unique_ptr<RegLoadFormatos>& format : lista_impresion_)
      context.Formats.push_back(format->DataFile.NameReport.str());
  }
  model_ = std::make_unique<TPurchaseLauncherModel>(std::move(context));
  TReportLookups* lookups = lookups_.get();
  // The callback keeps a raw pointer to the lookups, so the filter must be destroyed before them,
  // as FormClose does. It reads filtro_ when called, not when created, which is why it can name
  // the dialog still under construction.
  filtro_ = std::make_unique<TKelvoFiltroVentasForm>(
      ReadSalesFilterContext(modules_, true, mode),
      [this, lookups](TLookupKind kind, const std::string& code) { return lookups->Choose(kind, filtro_.get(), code); },
      this);
  BuildBody();
  InicializarForma();
}

// Covers a form deleted without passing through done(). After a normal close the closed_ flag
// makes this call do nothing.
TKelvoSelectReportesComprasForm::~TKelvoSelectReportesComprasForm() { FormClose(); }

// Creates the widgets and wires them to the model, without giving them their state;
// InicializarForma does that afterwards. Handlers that can change other controls end with
// ShowModel, while status, tax, fiscal and orientation choices just store their value.
void TKelvoSelectReportesComprasForm::BuildBody() {
  auto* layout = new QGridLayout(Body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  auto* dates = new QGridLayout;
  FechaDesde = new QLineEdit(Body);
  FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
  FechaHasta = new QLineEdit(Body);
  FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
  LHasta = new QLabel(QStringLiteral("Fecha Hasta :"), Body);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), Body), 0, 0);
  dates->addWidget(FechaDesde, 0, 1);
  dates->addWidget(LHasta, 1, 0);
  dates->addWidget(FechaHasta, 1, 1);
  left->addLayout(dates);

  GroupTipoTransaccion = new QGroupBox(QStringLiteral("Tipo de Transacción"), Body);
  GroupTipoTransaccion->setObjectName(QStringLiteral("GroupTipoTransaccion"));
  GroupTipoTransaccion->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* tipos = new QVBoxLayout(GroupTipoTransaccion);
  tipos->setSpacing(4);
  for (int k = 0; k < kPurchaseKinds; ++k) {
    auto* box = new QCheckBox(GroupTipoTransaccion);
    box->setObjectName(QStringLiteral("Tipo%1").arg(static_cast<int>(kStored[k])));
    Tipo[static_cast<std::size_t>(k)] = box;
    tipos->addWidget(box);
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
      // setChecked emits toggled, so without this test ShowModel would feed its own painting back
      // into the model and call itself again from inside the loop.
      if (showing_) return;
      model_->SetKind(static_cast<K>(k), on);
      ShowModel();
    });
  }
  // A dismissed menu returns null and changes nothing. Otherwise the choice is one of two actions,
  // so comparing with the first is enough: "Marcar Todas" passes true and "Desmarcar Todas" passes
  // false.
  connect(GroupTipoTransaccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    QAction* all = menu.addAction(QStringLiteral("Marcar Todas"));
    menu.addAction(QStringLiteral("Desmarcar Todas"));
    QAction* chosen = menu.exec(GroupTipoTransaccion->mapToGlobal(at));
    if (chosen == nullptr) return;
    model_->MarkAll(chosen == all);
    ShowModel();
  });
  left->addWidget(GroupTipoTransaccion);

  GroupCondiciones = new QGroupBox(QStringLiteral("Condiciones"), Body);
  GroupCondiciones->setObjectName(QStringLiteral("GroupCondiciones"));
  auto* condiciones = new QVBoxLayout(GroupCondiciones);
  const char* conditions[] = {"Contado", "Crédito", "Ambas"};
  for (int i = 0; i < 3; ++i) {
    Condicion[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromUtf8(conditions[i]), GroupCondiciones);
    condiciones->addWidget(Condicion[static_cast<std::size_t>(i)]);
    // Radio buttons listen to clicked rather than toggled. clicked comes from the user and not
    // from setChecked, so these handlers need no showing_ test.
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
    connect(Status[static_cast<std::size_t>(i)], &QCheckBox::toggled, this, [this, i](bool on) {
      if (!showing_) model_->SetStatus(i, on);
    });
  }
  left->addWidget(GroupStatus);

  PanelDocumento = new QWidget(Body);
  auto* documento = new QHBoxLayout(PanelDocumento);
  documento->setContentsMargins(0, 0, 0, 0);
  EditDocumento = new QLineEdit(PanelDocumento);
  EditDocumento->setObjectName(QStringLiteral("EditDocumento"));
  // The box is read-only so that its text and KeyDocumento change together, through the chooser
  // button or Backspace. Typed text would have no matching key. The user box further down follows
  // the same rule with ActualKeyUsuario.
  EditDocumento->setReadOnly(true);
  EditDocumento->setMaxLength(10);
  EditDocumento->installEventFilter(this);
  auto* b_documento = new QPushButton(QStringLiteral("..."), PanelDocumento);
  b_documento->setObjectName(QStringLiteral("B_Documento"));
  b_documento->setFocusPolicy(Qt::NoFocus);
  documento->addWidget(new QLabel(QStringLiteral("Documento :"), PanelDocumento));
  documento->addWidget(EditDocumento);
  documento->addWidget(b_documento);
  connect(b_documento, &QPushButton::clicked, this, &TKelvoSelectReportesComprasForm::DocumentoClick);
  left->addWidget(PanelDocumento);

  PanelUsuario = new QWidget(Body);
  auto* usuario = new QHBoxLayout(PanelUsuario);
  usuario->setContentsMargins(0, 0, 0, 0);
  ActualUser = new QLineEdit(PanelUsuario);
  ActualUser->setObjectName(QStringLiteral("ActualUser"));
  ActualUser->setReadOnly(true);
  ActualUser->setMaxLength(60);
  ActualUser->installEventFilter(this);
  auto* b_usuario = new QPushButton(QStringLiteral("..."), PanelUsuario);
  b_usuario->setObjectName(QStringLiteral("B_Usuario"));
  b_usuario->setFocusPolicy(Qt::NoFocus);
  usuario->addWidget(new QLabel(QStringLiteral("Usuario : "), PanelUsuario));
  usuario->addWidget(ActualUser);
  usuario->addWidget(b_usuario);
  connect(b_usuario, &QPushButton::clicked, this, &TKelvoSelectReportesComprasForm::UsuarioClick);
  left->addWidget(PanelUsuario);

  PanelIva = new QWidget(Body);
  PanelIva->setObjectName(QStringLiteral("PanelIva"));
  auto* iva = new QGridLayout(PanelIva);
  iva->setContentsMargins(0, 0, 0, 0);
  DbFormato = new QComboBox(PanelIva);
  DbFormato->setObjectName(QStringLiteral("DbFormato"));
  iva->addWidget(new QLabel(QStringLiteral("Formato de Impresión :"), PanelIva), 0, 0, 1, 2);
  iva->addWidget(DbFormato, 1, 0, 1, 2);
  GroupBoxImpuestos = new QGroupBox(QStringLiteral("Impuestos"), PanelIva);
  GroupBoxImpuestos->setObjectName(QStringLiteral("GroupBoxImpuestos"));
  GroupFiscales = new QGroupBox(QStringLiteral("Identificacion Fiscal"), PanelIva);
  GroupFiscales->setObjectName(QStringLiteral("GroupFiscales"));
  auto* impuestos = new QVBoxLayout(GroupBoxImpuestos);
  auto* fiscales = new QVBoxLayout(GroupFiscales);
  // Taxes and fiscal identifications get separate parent boxes because Qt makes radio buttons
  // exclusive among siblings; under one parent, choosing a tax would clear the fiscal choice.
  for (std::size_t i = 0; i < 2; ++i) {
    Impuesto[i] = new QRadioButton(GroupBoxImpuestos);
    impuestos->addWidget(Impuesto[i]);
    Fiscal[i] = new QRadioButton(GroupFiscales);
    fiscales->addWidget(Fiscal[i]);
    connect(Impuesto[i], &QRadioButton::clicked, this, [this, i] { model_->ChooseImpuesto(static_cast<int>(i)); });
    connect(Fiscal[i], &QRadioButton::clicked, this, [this, i] { model_->ChooseFiscal(static_cast<int>(i)); });
  }
  iva->addWidget(GroupBoxImpuestos, 2, 0);
  iva->addWidget(GroupFiscales, 2, 1);
  connect(DbFormato, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    model_->ChooseFormat(index);
    ShowModel();
  });
  left->addWidget(PanelIva);
  GroupOrientacion = new QGroupBox(QStringLiteral("Orientación"), Body);
  GroupOrientacion->setObjectName(QStringLiteral("GroupOrientacion"));
  auto* orientacion = new QHBoxLayout(GroupOrientacion);
  const char* orientations[] = {"Vertical", "Horizontal"};
  for (std::size_t i = 0; i < 2; ++i) {
    Orientacion[i] = new QRadioButton(QString::fromUtf8(orientations[i]), GroupOrientacion);
    orientacion->addWidget(Orientacion[i]);
    connect(Orientacion[i], &QRadioButton::clicked, this,
            [this, i] { model_->ChooseOrientacion(static_cast<int>(i)); });
  }
  left->addWidget(GroupOrientacion);
  left->addStretch();
  layout->addLayout(left, 0, 0);

  auto* right = new QVBoxLayout;
  right->setSpacing(3);
  // Object names are assigned by position, so this list must follow the order of TPurchaseOption
  // and hold kPurchaseOptions entries. A new option without a name here would read past the end of
  // the array.
  const char* names[] = {"CheckDetallarItems", "CheckCostos",     "CheckFletes",           "CheckSeriales",
                         "CheckExistencias",   "CheckNameProveedor", "CheckDescuentoParcial", "CheckOtrosPagos"};
  for (int i = 0; i < kPurchaseOptions; ++i) {
    auto* box = new QCheckBox(Body);
    box->setObjectName(QString::fromUtf8(names[i]));
    Opcion[static_cast<std::size_t>(i)] = box;
    connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
      if (showing_) return;
      model_->SetOption(static_cast<O>(i), on);
      ShowModel();
    });
    right->addWidget(box);
  }
  GroupMonedas = new QGroupBox(Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  auto* monedas = new QVBoxLayout(GroupMonedas);
  ComboMonedas = new QComboBox(GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  CheckMoneda = new QCheckBox(QStringLiteral("Activar Monedas"), GroupMonedas);
  CheckMoneda->setObjectName(QStringLiteral("CheckMoneda"));
  CheckExpresar = new QCheckBox(QStringLiteral("Expresar todas las transacciones en moneda local"), GroupMonedas);
  DetallarFactor = new QCheckBox(QStringLiteral("Detallar Factor de cambio en el reporte"), GroupMonedas);
  CheckReexpresar = new QCheckBox(QStringLiteral("Expresar las transacciones en función del factor de Referencia"),
                                  GroupMonedas);
  // DetallarFactor gets no handler, unlike the other three check boxes of this group: the model
  // does not hold it, and Snapshot reads it straight from the widget.
  for (QWidget* w : std::initializer_list<QWidget*>{ComboMonedas, CheckMoneda, CheckExpresar, DetallarFactor,
                                                    CheckReexpresar})
    monedas->addWidget(w);
  connect(CheckMoneda, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetActivarMonedas(on);
    ShowModel();
  });
  connect(CheckExpresar, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetMonedaLocal(on);
    ShowModel();
  });
  connect(CheckReexpresar, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_->SetReexpresar(on);
    ShowModel();
  });
  right->addWidget(GroupMonedas);
  B_Filtrar = new QPushButton(QStringLiteral("&Filtrar"), Body);
  B_Filtrar->setObjectName(QStringLiteral("B_Filtrar"));
  connect(B_Filtrar, &QPushButton::clicked, this, &TKelvoSelectReportesComprasForm::FiltrarClick);
  right->addWidget(B_Filtrar);
  right->addStretch();
  layout->addLayout(right, 0, 1);
}

// Sets what stays fixed while the form is open: captions, starting dates and which groups are
// visible. It ends with ShowModel for the state that changes, so the combos must already be filled
// by then.
void TKelvoSelectReportesComprasForm::InicializarForma() {
  const TKelvoSettings& s = Settings();
  const int mode = SourceReporte;
  const std::string caption = model_->Caption();
  setWindowTitle(Q(caption));
  setProperty("HelpContext", model_->HelpContext());
  QString file = Q(caption);
  file.remove(u' ');
  SetExportName(file, 15);
  // Mode 2 starts at the system date; the other modes start at the beginning of the period.
  FechaDesde->setText(Q(mode == 2 ? s.FechaSistema : s.FechaInitPeriodo));
  FechaHasta->setText(Q(s.FechaFinPeriodo));
  for (int k = 0; k < kPurchaseKinds; ++k) {
    Tipo[static_cast<std::size_t>(k)]->setText(Q(model_->KindCaption(static_cast<K>(k))));
    Tipo[static_cast<std::size_t>(k)]->setVisible(model_->KindShown(static_cast<K>(k)));
  }
  GroupTipoTransaccion->setVisible(model_->KindsVisible());
  GroupCondiciones->setVisible(model_->CondicionesVisible());
  GroupStatus->setVisible(model_->StatusVisible());
  PanelDocumento->setVisible(model_->DocumentVisible());
  PanelUsuario->setVisible(model_->UserVisible());
  B_Filtrar->setVisible(model_->FiltrarVisible());
  LHasta->setVisible(model_->FechaHastaVisible());
  FechaHasta->setVisible(model_->FechaHastaVisible());

  {
    // Adding the first item to an empty combo selects it and emits currentIndexChanged. Blocked,
    // the fill does not reach ChooseFormat, so the model keeps its own starting format.
    const QSignalBlocker block(DbFormato);
    for (const std::string& item : model_->FormatItems()) DbFormato->addItem(Q(item));
  }
  DbFormato->setEnabled(DbFormato->count() > 1);
  PanelIva->setVisible(model_->VatPanelVisible());
  GroupBoxImpuestos->setVisible(model_->ImpuestosVisible());
  GroupFiscales->setVisible(model_->FiscalesOffered());
  GroupOrientacion->setVisible(model_->OrientacionVisible());
  const auto taxes = model_->ImpuestoItems();
  const auto fiscal = model_->FiscalItems();
  for (std::size_t i = 0; i < 2; ++i) {
    Impuesto[i]->setText(Q(taxes[i]));
    Fiscal[i]->setText(Q(fiscal[i]));
  }
  // This sets the button without telling the model, since setChecked emits no clicked. ShowModel
  // does not repaint this pair, so the mark set here stays until the user picks another.
  Orientacion[0]->setChecked(true);

  // The call fills the combo as well as reporting whether there are currencies, so it must run
  // even where the group ends up hidden, and before ShowModel, which looks at the first item.
  const bool currencies = FillCurrencyCombo(modules_, ComboMonedas);
  GroupMonedas->setVisible(currencies && model_->CurrencyVisible());
  DetallarFactor->setVisible(model_->DetallarFactorVisible());
  CheckReexpresar->setVisible(model_->ReexpresarVisible());
  CheckExpresar->setVisible(mode != 4);

  // Without printer permission both buttons disappear; a forced preview keeps the printer button
  // in view but disabled.
  B_Impresora004->setVisible(s.AllowPrinter);
  B_Exportar019->setVisible(s.AllowPrinter);
  B_Impresora004->setEnabled(!s.ForcePreview);
  ShowModel();
  adjustSize();
}

// Copies the model's state to the widgets. One model change can alter the caption, visibility or
// state of several controls, so everything is repainted instead of just the control that was
// clicked. Model values index the radio arrays directly: Condicion must be 0 to 2, Impuesto and
// Fiscal 0 or 1.
void TKelvoSelectReportesComprasForm::ShowModel() {
  showing_ = true;
  for (int k = 0; k < kPurchaseKinds; ++k)
    Tipo[static_cast<std::size_t>(k)]->setChecked(model_->KindChecked(static_cast<K>(k)));
  for (int i = 0; i < kPurchaseOptions; ++i) {
    const TSalesOptionState& state = model_->Option(static_cast<O>(i));
    QCheckBox* box = Opcion[static_cast<std::size_t>(i)];
    box->setText(Q(state.Caption));
    box->setVisible(state.Visible);
    box->setEnabled(state.Enabled);
    box->setChecked(state.Checked);
  }
  for (int i = 0; i < 4; ++i) {
    Status[static_cast<std::size_t>(i)]->setEnabled(model_->StatusEnabled(i));
    Status[static_cast<std::size_t>(i)]->setChecked(model_->StatusChecked(i));
  }
  CheckMoneda->setEnabled(model_->ActivarMonedasEnabled());
  CheckMoneda->setChecked(model_->ActivarMonedas());
  // An empty combo gives an invalid QVariant for item 0, so the list stays disabled when there is
  // nothing to choose. It also follows CheckMoneda, which is why that box is set first.
  ComboMonedas->setEnabled(CheckMoneda->isEnabled() && ComboMonedas->itemData(0).isValid());
  CheckExpresar->setEnabled(model_->MonedaLocalEnabled());
  CheckExpresar->setChecked(model_->MonedaLocal());
  CheckReexpresar->setChecked(model_->Reexpresar());
  GroupCondiciones->setEnabled(model_->CondicionesEnabled());
  Condicion[static_cast<std::size_t>(model_->Condicion())]->setChecked(true);
  Impuesto[static_cast<std::size_t>(model_->Impuesto())]->setChecked(true);
  Fiscal[static_cast<std::size_t>(model_->Fiscal())]->setChecked(true);
  showing_ = false;
}

// The presets are dynamic properties that a caller can set after construction, so they are applied
// at the first show and not in the constructor. HasShow is read before the base call so that call
// cannot affect the test.
void TKelvoSelectReportesComprasForm::showEvent(QShowEvent* event) {
  const bool first = !HasShow;
  if (first) ApplyPresets();
  TKelvoReportLauncher::showEvent(event);
  if (first) adjustSize();
}

void TKelvoSelectReportesComprasForm::ApplyPresets() {
  // A supplier fixed by the caller: the filter's box and its chooser locked.
  const QString supplier = property("ActivarProveedores").toString();
  if (!supplier.isEmpty()) {
    filtro_->EditProveedor->setText(supplier);
    filtro_->EditProveedor->setEnabled(false);
    if (auto* button = filtro_->findChild<QPushButton*>(QStringLiteral("Detallar8"))) button->setEnabled(false);
  }
  const QString currency = property("ActivarMonedas").toString();
  // isVisibleTo asks whether the group would show once the form does. isVisible would still be
  // false at this point, because the form is not on screen yet, and the preset would be dropped.
  if (!currency.isEmpty() && GroupMonedas->isVisibleTo(this)) {
    const int at = ComboMonedas->findData(currency);
    // A currency missing from the list gives -1 and the preset is ignored, leaving the choice open
    // to the user.
    if (at >= 0) {
      ComboMonedas->setCurrentIndex(at);
      model_->LockActivarMonedas();
      ShowModel();
      // Must come after ShowModel, which works out the combo's enabled state again and could undo
      // this line.
      ComboMonedas->setEnabled(false);
    }
  }
}

// Opens the filter dialog and then aligns the model with its grouping. The result of exec is not
// looked at, so the grouping is read however the dialog was closed. The dialog's values stay in
// place for the next opening and for the report run.
void TKelvoSelectReportesComprasForm::FiltrarClick() {
  filtro_->ActivarOtros(GroupMonedas->isVisibleTo(this), ComboMonedas->count() > 0);
  filtro_->exec();
  model_->AlignWithFilter(filtro_->Agrupacion() == 1);
  ShowModel();
  activateWindow();
  B_Filtrar->setFocus();
}

// Lets the user pick one purchase document. Text and key are cleared first, so cancelling the
// browser leaves the report without a document filter instead of keeping the old one.
void TKelvoSelectReportesComprasForm::DocumentoClick() {
  EditDocumento->clear();
  KeyDocumento.clear();
  TPurchaseBrowserRequest request;
  request.SourceName = "Información de Compras";
  request.HidePendientes = true;
  const bool transit =
      model_->KindShown(K::Orders) || model_->KindShown(K::DeliveryNotes) || model_->KindShown(K::ServiceOrders);
  request.ForceActiveTransito = transit;
  request.AllowShareDocument = UserOptions().ComprasItem[22];
  request.PrivateDocument = !request.AllowShareDocument;
  request.AllowDelete = false;
  request.ActualOperacion = _Compras;
  request.EnabledAll = false;
  request.EnabledOpt = {_Compras};
  // Purchases are always enabled; other kinds follow the model. If it shows just Returns,
  // EnabledOpt is {_Compras, _DevCompras}, the three remaining kinds are hidden, transit is false
  // and status 2 alone is enabled. Returns that are not shown are left out of EnabledOpt but not
  // hidden.
  for (const K k : {K::Returns, K::Orders, K::DeliveryNotes, K::ServiceOrders}) {
    if (model_->KindShown(k)) request.EnabledOpt.Include(kStored[static_cast<std::size_t>(k)]);
    else if (k != K::Returns) request.HiddenKinds.Include(kStored[static_cast<std::size_t>(k)]);
  }
  request.CheckedOpt = {_Compras};
  request.EnabledStatus = transit ? CheckedType{2, 4} : CheckedType{2};
  request.CheckedStatus = {2};
  const TDocumentBrowserResult result = ChoosePurchaseDocument(this, request);
  if (!result.Chosen) return;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  KeyDocumento = std::to_string(result.Chosen->NAutoInc);
}

// Picks a user through a record chooser. As with the document, the old choice is cleared first, so
// cancelling or an unknown code leaves both name and key empty.
void TKelvoSelectReportesComprasForm::UsuarioClick() {
  ActualUser->clear();
  ActualKeyUsuario.clear();
  nuxtor::TNUXTORTable& users = modules_.SistemaFiles.F_USUARIOS;
  if (!users.Active()) return;
  // A second table object on the same session, database and name has its own cursor, so browsing
  // and scanning do not move the record of the shared users table.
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
    // The chooser returns just the code, so the copy is scanned from the start to find the name to
    // display. The key is stored after the name has been read; if that read throws, no key is left
    // without a text.
    for (copy.First(); !copy.Eof(); copy.Next()) {
      if (copy.FieldByName("Code")->AsString() != code) continue;
      ActualUser->setText(Q(copy.FieldByName("Nombre")->AsString()));
      ActualKeyUsuario = code;
      break;
    }
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

// Backspace is how the user empties the two read-only boxes. The hidden key goes with the text,
// otherwise the report would still filter by a document or user no longer displayed. Returning
// true consumes the key press.
bool TKelvoSelectReportesComprasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace &&
      (watched == EditDocumento || watched == ActualUser)) {
    static_cast<QLineEdit*>(watched)->clear();
    if (watched == EditDocumento) KeyDocumento.clear();
    else ActualKeyUsuario.clear();
    return true;
  }
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

// Stops a run that has no data behind it. Modes 2 and 4 skip the test; the others need at least
// one product and one historic document. With 120 products and 0 documents the user gets message 9
// and the run is refused.
bool TKelvoSelectReportesComprasForm::PreChecks() {
  const int mode = SourceReporte;
  if (mode == 2 || mode == 4) return true;
  const TKelvoSettings& s = Settings();
  const int64_t products = CompanyTableRecords(modules_, "Sinventario" + s.PREFIJOINV + s.EXTDATOS,
                                           s.DATABASEPATH + s.DATAPATH, modules_.SistemaFiles.qzDataBaseI);
  const int64_t documents = CompanyTableRecords(modules_, s.PREFIXHISTORICO + "SOperacionInv" + s.EXTDATOS,
                                            s.DATABASEPATH + s.HISTORIADATAPATH, modules_.SistemaFiles.qzDataBaseIII);
  if (products <= 0 || documents <= 0) {
    UsersMessage(9);
    return false;
  }
  return true;
}

// Joins the model's choices with what the widgets alone know: dates, currency, user, document and
// the factor check box. The model fills the struct first so that the form's values are written
// over it. An empty currency combo gives code 0.
TPurchaseLauncherSnapshot TKelvoSelectReportesComprasForm::Snapshot() const {
  TPurchaseLauncherSnapshot l;
  model_->Fill(l);
  l.Desde = FechaDesde->text().trimmed().toStdString();
  l.Hasta = FechaHasta->text().trimmed().toStdString();
  l.CurrencyVisible = GroupMonedas->isVisibleTo(this);
  l.CurrencyCode = ComboMonedas->currentData().toInt();
  l.CurrencyText = ComboMonedas->currentText().toStdString();
  l.DetallarFactor = DetallarFactor->isVisibleTo(this) && DetallarFactor->isChecked();
  l.User.Visible = PanelUsuario->isVisibleTo(this);
  if (l.User.Visible) l.User.Label = "Usuario : ";
  l.User.Text = ActualUser->text().toStdString();
  l.User.ActualKeyUsuario = ActualKeyUsuario;
  l.DocumentoText = EditDocumento->text().toStdString();
  l.KeyDocumento = KeyDocumento;
  l.TotalIVACompras = TotalIVACompras;
  // FormClose releases the lookups; a snapshot taken after that simply has no column titles.
  // Product titles lose their ampersands and trailing spaces here, while supplier titles are
  // passed on as the lookups give them.
  if (lookups_) {
    const auto title = [this](TLookupKind kind, const char* field) {
      return Trimmed(SinAmpersand(lookups_->Title(kind, field), false));
    };
    l.TitleCode = title(TLookupKind::Productos, "FI_CODIGO");
    l.TitleDescripcion = title(TLookupKind::Productos, "FI_DESCRIPCION");
    const char* fields[] = {"FP_CODIGO", "FP_DESCRIPCION", "FP_TELEFONO", "FP_EMAIL", "FI_CODIGO", "FI_DESCRIPCION"};
    for (std::size_t i = 0; i < 6; ++i) l.SupplierTitles[i] = lookups_->Title(TLookupKind::Proveedores, fields[i]);
  }
  return l;
}

TCommonFields TKelvoSelectReportesComprasForm::CommonFields() const {
  TCommonFields fields = PurchaseCommonFields(windowTitle().toStdString());
  return fields;
}

// The filling step returns the dates it settled on, and they go back into the boxes so that the
// user sees the range the report used. It dereferences the filter dialog, so it must run before
// FormClose.
void TKelvoSelectReportesComprasForm::FillBlock(TReportBlock& block) {
  const auto [desde, hasta] = FillPurchaseBlock(block, Snapshot(), ReadFilterSnapshot(*filtro_));
  FechaDesde->setText(Q(desde));
  FechaHasta->setText(Q(hasta));
}

// A report code of -1 marks the books printed from stored formats. True means the output was dealt
// with here, even if nothing was printed, for example when no stored format is selected.
bool TKelvoSelectReportesComprasForm::RunsItself(int output) {
  if (model_->ReportCode() != -1) return false;
  ImprimirFormatosIVA(output);
  return true;
}

// Prints the VAT book with the chosen stored format, translating the launcher and filter choices
// into the book's own options. The total is reset first, so an early return leaves zero and not
// the tax of the previous run.
void TKelvoSelectReportesComprasForm::ImprimirFormatosIVA(int output) {
  const TKelvoSettings& s = Settings();
  TotalIVACompras = Currency();
  // The model counts stored formats from 1: format 1 is element 0 of the list, and format 0 gives
  // -1 and returns. The upper test covers a list left empty by a failed load.
  const int chosen = model_->Format() - 1;
  if (chosen < 0 || chosen >= static_cast<int>(lista_impresion_.size())) return;

  TLauncherVatBook book;
  // A borrowed pointer: lista_impresion_ keeps ownership and must not change until printing has
  // returned.
  book.Format = lista_impresion_[static_cast<std::size_t>(chosen)].get();
  book.DesdeText = FechaDesde->text().trimmed().toStdString();
  book.HastaText = FechaHasta->text().trimmed().toStdString();
  TVatBookSelectionOptions& options = book.Options;
  options.Side = TVatBookSide::Compras;
  TVatBookFilters& f = options.Filters;
  const TSalesFilterSnapshot filter = ReadFilterSnapshot(*filtro_);
  f.Cliente = filter.Row(R::Proveedor).Text;
  // The visible text decides whether a filter applies, and the key is what gets passed. A key
  // whose box is empty is therefore ignored and the book is not limited by it.
  if (!filter.Row(R::Usuario).Text.empty()) f.Usuario = filter.KeyUsuario;
  if (!filter.Row(R::Deposito).Text.empty()) f.Deposito = filter.KeyDeposito;
  if (!filter.Row(R::CentroCosto).Text.empty()) f.Centro = filter.KeyCentro;
  if (filter.Row(R::Clasificacion).Visible && filter.ClasificacionActive) f.Clasificacion = filter.ClasificacionCode;
  if (GroupMonedas->isVisibleTo(this) && model_->ActivarMonedas()) f.Moneda = ComboMonedas->currentData().toInt();
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  options.BaseReducida = model_->IncluirBaseReducida();
  options.ModoRetencionVenta = LauncherSettingsFlag(sistema, "MODORETENCIONCOMPRA");
  book.LoadRetenciones = model_->IncludeRetOutRange();
  book.Settings.ModoIva = LauncherSettingsText(sistema, "MODO_IVA");
  book.Settings.AbreNC = QString::fromStdString(s.AbreNCProveedores);
  book.Settings.AbreND = QString::fromStdString(s.AbreNDProveedores);
  book.Output = output;
  book.Title = windowTitle().toStdString();
  book.FileName = ExportName().toStdString();
  book.Prepare = PrepareBookJob;
  const TVatBookResult printed = PrintLauncherVatBook(modules_, std::move(book));
  // The book's result type is shared with sales, so the purchase tax arrives in a field named for
  // sales. Snapshot passes this total on to later reports.
  TotalIVACompras = printed.TotIVAVentas;
  // If nothing was printed, LastResult keeps its earlier value and no export is announced.
  if (printed.Printed) {
    LastResult = kReportDone;
    ExportedBy(printed.File);
  }
}

// Releases the dialog's resources once, whether reached from done() or from the destructor. The
// filter goes before the lookups its callback points to. With the InsideModule property set, the
// tables stay open for the surrounding module; otherwise just those this form opened are closed,
// inventory first, the reverse of opening.
void TKelvoSelectReportesComprasForm::FormClose() {
  if (closed_) return;
  closed_ = true;
  filtro_.reset();
  lookups_.reset();
  try {
    if (property("InsideModule").toBool()) return;
    if (opened_inventario_) modules_.InventarioFiles.InventarioCloseFiles();
    if (opened_sistema_) modules_.SistemaFiles.SistemaCloseFiles();
  } catch (const std::exception&) {
    // Closing tables: nothing left to tell the user.
  }
}

// Cleans up as soon as the dialog ends, without waiting for its deletion. Filter and lookups are
// gone afterwards, so a closed form cannot be shown again for another report; a new one has to be
// created.
void TKelvoSelectReportesComprasForm::done(int result) {
  FormClose();
  TKelvoReportLauncher::done(result);
}

// The factory keeps a reference to the modules, not a copy, so they must outlive the registration.
// Each request creates a new form, with the given owner as its Qt parent.
void RegisterSelectReportesComprasForm(TKelvoDataModules& modules) {
  RegisterReportLauncher("TKelvoSelectReportesComprasForm", [&modules](QWidget* owner, int mode) {
    return new TKelvoSelectReportesComprasForm(modules, mode, owner);
  });
}
