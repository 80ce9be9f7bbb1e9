/*
 * Runs the purchase entry window on top of the transfer window it derives from: the target
 * warehouse combo becomes the supplier's, and cost, total, currency, freight and discount controls
 * join it. NoShowModule opens the tables, fills the combos and returns true to refuse the opening.
 * Choosing a supplier copies its data through TomarProveedor and its currency through
 * ActiveGroupMonedas, both of which read the current row of the combo's table. Moneda holds the
 * currency state, which ShowMoneda copies to the controls and members; UpdateStatusCosto then
 * renews the totals and decides whether supplier and currency may still change.
 */
#include "documents/purchases/kelvo_compras_form.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/prompt_service.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/supplier_browser.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/purchases/compras_controls.h"
#include "documents/purchases/purchase_cost_rules.h"
#include "documents/purchases/purchase_entry_row.h"
#include "documents/purchases/purchase_filters.h"
#include "inventory/pricing/windows/costos_form.h"

namespace {

QToolButton* AddToolButton(QToolBar* bar, const char* name, const char* caption) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(caption));
  bar->addWidget(button);
  return button;
}

// A shadow frame under a header control (shown with ShowShadow).
QFrame* Shadow(QWidget* parent, const char* name) {
  auto* shape = new QFrame(parent);
  shape->setObjectName(name);
  shape->setFrameShape(QFrame::HLine);
  shape->hide();
  return shape;
}

// The grid the item editor lays its header out on.
QGridLayout* HeaderGrid(QWidget* header) {
  // Looks through the direct items of the header's layout and returns the first grid, or null when
  // there is none. BuildHeader uses the result at once, so the base window has to keep a grid at
  // that level.
  QLayout* box = header->layout();
  for (int i = 0; box != nullptr && i < box->count(); ++i)
    if (auto* grid = qobject_cast<QGridLayout*>(box->itemAt(i)->layout())) return grid;
  return nullptr;
}

}  // namespace

// The builders come before ConnectControls because connect() needs the buttons and edits to exist.
// The base constructor has already made the panels, bars and menus that they extend.
TKelvoComprasForm::TKelvoComprasForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TKelvoTrasladosForm(modules, kind, parent), cost_tables_(modules) {
  setObjectName("KelvoComprasForm");
  BuildHeader();
  BuildToolBar();
  BuildEntryCost();
  BuildPanelFlete();
  BuildPanelDescuento();
  ConnectControls();
}

TKelvoComprasForm::~TKelvoComprasForm() = default;

void TKelvoComprasForm::BuildHeader() {
  QGridLayout* grid = HeaderGrid(PanelEncabezado);
  // The supplier takes the target warehouse's place, its browse button beside it.
  supplier_holder_ = new QWidget(PanelEncabezado);
  auto* supplier_row = new QHBoxLayout(supplier_holder_);
  supplier_row->setContentsMargins(0, 0, 0, 0);
  supplier_row->setSpacing(0);
  // replaceWidget() hands back the layout item that held the combo, and the caller then owns it.
  // Deleting it frees that item alone; the combo lives on and moves into the new holder.
  delete grid->replaceWidget(DepositoTarget, supplier_holder_);
  DepositoTarget->setParent(supplier_holder_);
  supplier_row->addWidget(DepositoTarget, 1);
  B_InfoProveedor006 = new QPushButton("...", supplier_holder_);
  B_InfoProveedor006->setObjectName("B_InfoProveedor006");
  B_InfoProveedor006->setFixedWidth(24);
  B_InfoProveedor006->setFocusPolicy(Qt::TabFocus);
  supplier_row->addWidget(B_InfoProveedor006);
  // setParent() hides a widget, so the combo has to be shown again once it sits in its new row.
  DepositoTarget->show();

  LabelMonedas = NamedLabel(PanelEncabezado, "LabelMonedas", "Moneda :");
  ComboMonedas = new QComboBox(PanelEncabezado);
  ComboMonedas->setObjectName("ComboMonedas");
  ComboMonedas->addItems({QString::fromUtf8("Moneda Local"), QString::fromUtf8("Moneda Transacción")});
  ComboMonedas->setToolTip(QString::fromUtf8("Seleccione Moneda de la Operación"));
  ShapeMonedas = Shadow(PanelEncabezado, "ShapeMonedas");
  EtiquetaFactorCambio = NamedLabel(PanelEncabezado, "EtiquetaFactorCambio", "Factor de Cambio :");
  Edit_FactorCambio = new TKelvoNumberEdit(PanelEncabezado);
  Edit_FactorCambio->setObjectName("Edit_FactorCambio");
  Edit_FactorCambio->KelvoNumberObject().NNegative = true;
  Edit_FactorCambio->KelvoNumberObject().SetDecimales(2);
  Edit_FactorCambio->KelvoNumberObject().SetMaxValor(Curr("9999999999999.99"));
  Shape_FactorCambio = Shadow(PanelEncabezado, "Shape_FactorCambio");
  grid->addWidget(LabelMonedas, 2, 0);
  grid->addWidget(ComboMonedas, 2, 1);
  grid->addWidget(EtiquetaFactorCambio, 3, 0);
  grid->addWidget(Edit_FactorCambio, 3, 1);
  // The currency rows start hidden; ShowMoneda later shows the ones that Moneda asks for.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelMonedas, ComboMonedas, EtiquetaFactorCambio, Edit_FactorCambio})
    w->hide();

  GroupDivisas = new QGroupBox(PanelEncabezado);
  GroupDivisas->setObjectName("GroupDivisas");
  auto* divisas = new QHBoxLayout(GroupDivisas);
  LabelDivisasRe = NamedLabel(GroupDivisas, "LabelDivisasRe", "");
  LabelMontoRe = NamedLabel(GroupDivisas, "LabelMontoRe", "0.00");
  LabelMontoRe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  divisas->addWidget(LabelDivisasRe);
  divisas->addWidget(LabelMontoRe, 1);
  grid->addWidget(GroupDivisas, 2, 2, 2, 4);
  GroupDivisas->hide();

  Label_FactordeCambio = NamedLabel(PanelTools, "Label_FactordeCambio", "");
  PanelTools->layout()->addWidget(Label_FactordeCambio);
  Label_FactordeCambio->hide();
}

void TKelvoComprasForm::BuildToolBar() {
  B_Incluir = AddToolButton(ToolBar1, "B_Incluir", "Nuevo");
  B_DetalleItem = AddToolButton(ToolBar1, "B_DetalleItem", "Detalle Item");
  B_Flete = AddToolButton(ToolBar1, "B_Flete", "Flete");
  B_Descuento = AddToolButton(ToolBar1, "B_Descuento", "Descuento");
  B_Plan = AddToolButton(ToolBar1, "B_Plan", "Planifica");
  B_Compras = AddToolButton(ToolBar1, "B_Compras", "Compras");
  ShowToolButton(B_Flete, false);
  MenuProveedores = MenuArchivos->addAction(QString::fromUtf8("&Proveedores"));
  MenuProveedores->setObjectName("MenuProveedores");
  // addAction() has put the entry at the end of the menu. Inserting the same action again moves it
  // above InventarioMenu; it does not make a second entry.
  MenuArchivos->insertAction(InventarioMenu, MenuProveedores);
  MenuDetalleItem = MenuOtros->addAction(QString::fromUtf8("&Detalle Item"));
  MenuDetalleItem->setObjectName("MenuDetalleItem");
  MenuFlete = MenuOtros->addAction(QString::fromUtf8("Flete"));
  MenuFlete->setObjectName("MenuFlete");
  MenuFlete->setVisible(false);
}

void TKelvoComprasForm::BuildEntryCost() {
  // The cast is unchecked, so the base window has to lay ItemsPanel out in a horizontal box. The
  // new controls go to its right end in the order of the list below.
  auto* row = static_cast<QHBoxLayout*>(ItemsPanel->layout());
  Separator3 = new QFrame(ItemsPanel);
  Separator3->setObjectName("Separator3");
  static_cast<QFrame*>(Separator3)->setFrameShape(QFrame::VLine);
  SelectCostoPrecio = new QComboBox(ItemsPanel);
  SelectCostoPrecio->setObjectName("SelectCostoPrecio");
  SelectCostoPrecio->setEditable(true);
  SelectCostoPrecio->lineEdit()->setMaxLength(15);
  SetComponentTag(SelectCostoPrecio, 6);
  Separator4 = new QFrame(ItemsPanel);
  Separator4->setObjectName("Separator4");
  static_cast<QFrame*>(Separator4)->setFrameShape(QFrame::VLine);
  EditTotal = new TKelvoNumberEdit(ItemsPanel);
  EditTotal->setObjectName("EditTotal");
  EditTotal->KelvoNumberObject().NNegative = true;
  EditTotal->KelvoNumberObject().SetDecimales(2);
  SetComponentTag(EditTotal, 7);
  for (QWidget* w : std::initializer_list<QWidget*>{Separator3, SelectCostoPrecio, Separator4, EditTotal})
    row->addWidget(w);
}

void TKelvoComprasForm::ConnectControls() {
  connect(B_InfoProveedor006, &QPushButton::clicked, this, [this] { B_InfoProveedor006Click(); });
  connect(B_Proveedores, &QToolButton::clicked, this, [this] { B_ProveedoresClick(); });
  connect(MenuProveedores, &QAction::triggered, this, [this] { B_ProveedoresClick(); });
  connect(B_Compras, &QToolButton::clicked, this, [this] { B_ComprasClick(); });
  connect(B_Incluir, &QToolButton::clicked, this, [this] { B_IncluirClick(); });
  connect(B_DetalleItem, &QToolButton::clicked, this, [this] { B_DetalleItemClick(); });
  connect(MenuDetalleItem, &QAction::triggered, this, [this] { B_DetalleItemClick(); });
  // Opening a product list leaves the supplier as it is until the row is done.
  for (TKelvoLookupCombo* combo : {EditCode, EditDescripcion})
    connect(combo, &TKelvoLookupCombo::DropDown, this, [this] {
      DepositoTarget->setEnabled(false);
      B_InfoProveedor006->setEnabled(false);
    });
  ConnectEntryCost();
  connect(B_IncluirUnico009, &QPushButton::clicked, this, [this] { B_IncluirUnico009Click(); });
  connect(B_Plan, &QToolButton::clicked, this, [this] { ActiveEstimacionCompras(); });
  // activated() comes from the user's choice and not from setCurrentIndex(), so ShowMoneda can set
  // the combo without coming back here. The index goes into Moneda first because both handlers end
  // up in ShowMoneda, which sets the combo from Moneda.ItemIndex and would otherwise undo the
  // choice.
  connect(ComboMonedas, &QComboBox::activated, this, [this](int index) {
    Moneda.ItemIndex = index;
    ComboMonedasCloseUp();
    GroupMonedaClick();
  });
  // editingFinished() comes on Enter as well as on loss of focus, so the exit step has to bear
  // being run again with the same factor.
  connect(Edit_FactorCambio, &QLineEdit::editingFinished, this, [this] { Edit_FactorCambioExit(); });
  connect(B_Flete, &QToolButton::clicked, this, [this] { B_FleteClick(); });
  connect(MenuFlete, &QAction::triggered, this, [this] { B_FleteClick(); });
  // Accept and cancel share one handler and are told apart by its argument: 0 from the accept
  // button, 1 from the cancel button. The discount panel below works the same way.
  connect(B_AceptarFlete001, &QPushButton::clicked, this, [this] { B_AceptarFlete001Click(0); });
  connect(B_CancelarFlete002, &QPushButton::clicked, this, [this] { B_AceptarFlete001Click(1); });
  connect(B_Descuento, &QToolButton::clicked, this, [this] { B_DescuentoClick(); });
  connect(B_AceptarDescuento001, &QPushButton::clicked, this, [this] { B_AceptarDescuento001Click(0); });
  connect(B_CancelarDescuento002, &QPushButton::clicked, this, [this] { B_AceptarDescuento001Click(1); });
  for (QLineEdit* edit : {EditDescuento1, EditDescuento2})
    connect(edit, &QLineEdit::editingFinished, this, [this] { EditDescuento1Exit(); });
  // textEdited() reports typing and not text set by code. That is why EnabledOtros stores _Price
  // itself after filling this combo.
  connect(SelectCostoPrecio->lineEdit(), &QLineEdit::textEdited, this,
          [this] { _Price = ComboPrecioFunction(0); });
}

// ---- Creation and showing.

void TKelvoComprasForm::FormCreate() {
  TKelvoTrasladosForm::FormCreate();
  // The root's creation puts back its own kinds each time: composites are
  // never bought.
  SetProductosAllow = {0, 1, 3};
  // NoShowModule calls FormCreate too, so it may run more than once. The base part and the allowed
  // kinds are renewed on each call; what follows is done once, since a repeat would disable the
  // buttons again and measure the header anew.
  if (compras_created_) return;
  compras_created_ = true;
  // The header's own layout grows with the currency rows it shows.
  StandardHeight = PanelEncabezado->sizeHint().height();
  for (QToolButton* b : {B_Seriales, B_DetalleItem, B_Descuento, B_Flete}) b->setEnabled(false);
  for (QAction* a : {MenuDetalleItem, MenuFlete}) a->setEnabled(false);
  UtilizaCostosImportados = true;
  // The name of the freight charge is a setting, so the button, the menu entry and both panel
  // texts are built from it here and not where the controls are made.
  const std::string flete = SinPuntos(Settings().NameFleteCompra);
  B_Flete->setText(QString::fromStdString(flete));
  MenuFlete->setText(B_Flete->text());
  FleteEtiqueta->setText(QString::fromStdString("Porcentaje de " + flete + " y otros costos :"));
  FleteTitulo->setText(QString::fromStdString("Distribución porcentual del " + flete + " y otros costos"));
  AllowEntradaAcelerada = false;
  Moneda.CodigoMonedaLocal = Settings().CodigoMonedaLocal;
  Moneda.ManageMonedas = Settings().ManageMonedas;
  Moneda.ShowShadow = Settings().ShowShadow;
}

void TKelvoComprasForm::FormShow() {
  ShowToolButton(B_Incluir, NewProductos);
  // The source warehouse shows only while its combo is enabled and holds a text. Both are settled
  // when NoShowModule fills the combo, so the opening has to come before the first showing.
  const bool warehouses = DepositoSource->isEnabled() && !DepositoSource->Text().empty();
  Label_Deposito->setVisible(warehouses);
  DepositoSource->setVisible(warehouses);
  MenuOtros->menuAction()->setVisible(true);
  ShowToolButton(B_Descuento, AllowDescuentosParcial);
  ShowToolButton(B_Detallado, AllowDetallados);
  B_Detallado->setEnabled(false);
  ShowToolButton(B_Plan, AllowPlanificaCompras);
  ShowToolButton(B_Compras, ShowEstadisticasdeCompra);
  ShowMoneda();
  UpdateStatusCosto();
  // Called with 0 here and with 1 on an accepted close, over the same list; the two calls belong
  // together.
  Modules().SistemaFiles.LoadListaReduccionIVA(1, 0, Modules().SistemaFiles.ListaReduccionIVA);
  if (NoExistenProveedores) SetFocusHInt(MasterItems);
  // The supplier browser's button shows its picture and its "..." whole.
  const int icon = B_InfoProveedor006->icon().isNull() ? 0 : B_InfoProveedor006->iconSize().width() + 4;
  // The button never gets narrower than the 24 pixels of BuildHeader. With a 16 pixel icon and a
  // text 12 pixels wide it takes 16 + 4 + 12 + 14 = 46; without an icon it takes 26.
  B_InfoProveedor006->setFixedWidth(
      std::max(24, icon + B_InfoProveedor006->fontMetrics().horizontalAdvance(B_InfoProveedor006->text()) + 14));
}

void TKelvoComprasForm::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  // Qt sends a show event each time the window is shown again. FormShow belongs to the first one,
  // as a repeat would reset B_Detallado and load the list again.
  if (!compras_shown_) {
    compras_shown_ = true;
    FormShow();
  }
}

void TKelvoComprasForm::closeEvent(QCloseEvent* event) {
  TKelvoTrasladosForm::closeEvent(event);
  // The base class decides first and may refuse the close. The window then stays in use, so the
  // call that pairs with FormShow's waits for an accepted event.
  if (event->isAccepted()) Modules().SistemaFiles.LoadListaReduccionIVA(1, 1, Modules().SistemaFiles.ListaReduccionIVA);
}

void TKelvoComprasForm::resizeEvent(QResizeEvent* event) {
  TKelvoTrasladosForm::resizeEvent(event);
  FormResize();
}

void TKelvoComprasForm::FormResize() {
  TKelvoTrasladosForm::FormResize();
  // The warehouse takes four tenths of the header; the supplier with its
  // button the same width below it. At most: a fixed width would hold the
  // window at its widest and push the header's other labels aside.
  const int width = static_cast<int>(0.4 * PanelEncabezado->width());
  for (QWidget* w : {static_cast<QWidget*>(DepositoSource), supplier_holder_}) {
    w->setMinimumWidth(std::min(width, 160));
    w->setMaximumWidth(width);
  }
}

void TKelvoComprasForm::ActiveBotones() {
  TKelvoTrasladosForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption("CargosOption")));
  const std::string suppliers = MenuEntryCaption("Menu_Proveedores");
  Label2->setText(QString::fromStdString(suppliers + " :"));
  B_Proveedores->setText(QString::fromStdString(suppliers));
  // The supplier entry of the main menu governs this window as well: its caption names the label,
  // the button and the menu entry, and its visibility decides whether the button shows. The menu
  // entry then follows the button.
  ShowToolButton(B_Proveedores, MenuEntryVisible("Menu_Proveedores"));
  MenuProveedores->setText(QString::fromStdString(suppliers));
  MenuProveedores->setVisible(ToolButtonShown(B_Proveedores));
}

void TKelvoComprasForm::LoadIconosFromResource() {
  IConosPos = {};
  // These positions run parallel to the buttons array below, fifteen in each: the seventh, 40,
  // goes to B_Incluir. A button added or moved in one list needs the same change in the other, or
  // the icons after it shift.
  const int positions[] = {11, 35, 23, 22, 19, 48, 40, 37, 49, 5, 20, 10, 27, 32, 18};
  std::copy(std::begin(positions), std::end(positions), IConosPos.begin());
  // The tool bar exists before the class's own buttons: the item editor's
  // creation asks first, this class's once its buttons are made.
  QToolButton* buttons[] = {B_Inventario, B_Reimpresion, B_CodeUnico, B_Proveedores, B_Seriales,
                            B_Depositos,  B_Incluir,     B_DetalleItem, B_Consolidar, B_Flete,
                            B_CentroCosto, B_Descuento,  B_Detallado, B_Plan,       B_Compras};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    if (buttons[i] == nullptr) continue;
    const QIcon icon = ButtonGlyph(IConosPos[i]);
    if (!icon.isNull()) buttons[i]->setIcon(icon);
  }
}

// ---- Opening.

bool TKelvoComprasForm::MonedaLocalActiva() {
  // The currencies table is held open by this object until the method returns, so the search below
  // has to stay within its scope.
  TMonedasAbiertas open(Modules().BancosFiles);
  const std::optional<TMonedaCompra> local = BuscarMoneda(Modules().BancosFiles.FM_MONEDAS, Settings().CodigoMonedaLocal);
  // Only a local currency that is found and inactive stops the opening. One that is missing from
  // the table gives no value and counts as active.
  if (local && !local->Status) {
    UsersMessage(54);
    return false;
  }
  return true;
}

void TKelvoComprasForm::SetFilterString(std::string& filter) { filter = FiltroProductosCompras(StatusP); }

bool TKelvoComprasForm::AbrirSinProveedores(TKelvoLookupCombo* sender) {
  // Without the right to create suppliers nothing changes and the answer is false. With it, the
  // window may open with the supplier controls disabled and NoExistenProveedores set, which lasts
  // until B_ProveedoresClick finds a first supplier.
  if (!NewProveedor) return false;
  NoExistenProveedores = true;
  sender->setEnabled(false);
  B_InfoProveedor006->setEnabled(false);
  return true;
}

bool TKelvoComprasForm::NoShowModule(bool) {
  FormCreate();
  // This test comes before any combo is filled, so it can leave at once. The later refusal has to
  // call CloseLocalFile first.
  if (!MonedaLocalActiva()) return true;
  const TKelvoSettings& s = Settings();
  FilterString = FiltroDepositosCompras(StatusD);
  InitLookUpS(DepositoSource, false, false, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION", FilterString,
              {"FDP_DESCRIPCION"}, true, false, true);
  InitLookUpGrid(TNDepositoOrigen, DepositoParticularOrigen, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION",
                 FilterString, {"FDP_DESCRIPCION", "FDP_PUESTO", "FDP_EXISTENCIA"}, false, true, "", 1);
  // Gives the combo's table only when it is open, has rows and the combo holds a value, that is,
  // when its current row can be read as the choice. Otherwise it gives null, and DepSource becomes
  // 0 or the supplier's data stays as it was.
  auto current = [](TKelvoLookupCombo* combo) -> nuxtor::TNUXTORTable* {
    nuxtor::TNUXTORTable* table = combo->LookupTable();
    return table != nullptr && table->Active() && !table->IsEmpty() && !combo->Value().empty() ? table : nullptr;
  };
  DepSource = current(DepositoSource) != nullptr ? current(DepositoSource)->FieldByName("FDP_CODIGO")->AsInteger() : 0;
  InitLookUpS(DepositoTarget, false, false, "Sproveedor", "FP_DESCRIPCION", "FP_KEYDESCRIPCION", "",
              {"FP_DESCRIPCION", "FP_CODIGO"}, true, false, false);
  if (nuxtor::TNUXTORTable* suppliers = current(DepositoTarget)) TomarProveedor(*suppliers);
  int warehouses = 0;
  if (nuxtor::TNUXTORTable* table = DepositoSource->LookupTable(); table != nullptr && table->Active()) {
    // Counting walks the very table the combo looks up in, so the guard is there to keep its
    // position from being lost. The count covers the warehouses that pass the combo's filter.
    TTableStateGuard guard(*table);
    for (table->First(); !table->Eof(); table->Next()) ++warehouses;
  }
  SubFilter = SubFiltroDepositos(warehouses > 0, ProductosSinDeposito);
  // SetFilterString replaces the whole text, which until now held the warehouse filter. SubFilter
  // is therefore appended after it; the other way round it would be lost.
  SetFilterString(FilterString);
  FilterString += SubFilter;
  const std::string inventario = "Sinventario" + s.PREFIJOINV;
  InitLookUpGrid(TNCode, EditCode, inventario, PrimaryKey, GetIndicePrimario(PrimaryKey), FilterString,
                 ColumnasProducto(true), !ShowEmpty, LookUpFill, ShowExistencia ? "0123400" : "0123000", 0);
  InitLookUpGrid(TNDescripcion, EditDescripcion, inventario, "FI_DESCRIPCION", "FI_KEYDESCRIPCION", FilterString,
                 ColumnasProducto(false), !ShowEmpty, LookUpFill, ShowExistencia ? "1023400" : "1023000", 0);
  InstallStockColumns();
  const bool products = ExistenProductos();
  nuxtor::TNUXTORTable* suppliers = DepositoTarget->LookupTable();
  const bool any_supplier = suppliers != nullptr && suppliers->Active() && !suppliers->IsEmpty();
  // Missing products or suppliers refuse the opening only when they may not be created either, but
  // a missing warehouse refuses it in any case. The creation questions are asked just for what is
  // missing, and a refusal on products skips the one on suppliers.
  if ((!products && !AllowCreateProductos()) || (!any_supplier && !AllowCreateProveedores(DepositoTarget)) ||
      warehouses == 0) {
    UsersMessage(9);
    CloseLocalFile();
    return true;
  }
  // The result of the period check is kept until the end, so currency, warehouse and tooltip are
  // set up whichever way it goes.
  const bool refused = FechaPeriodoNoOk(false, "", true);
  ActiveGroupMonedas();
  DepParticularOrigen = DepSource;
  DepositoTarget->setToolTip(QString::fromStdString("Seleccione " + SinPuntos(Label2->text().toStdString())));
  return refused;
}

// ---- The supplier.

void TKelvoComprasForm::TomarProveedor(nuxtor::TDataSet& supplier) {
  // Reads the row the table stands on, so the caller has to place it first. KeyProveedor then
  // serves to notice a change of supplier and to find the supplier again when totalling.
  const TSupplierChoice choice = SupplierFromRow(supplier);
  KeyProveedor = choice.KeyProveedor;
  NDiasVctoProv = choice.NDiasVctoProv;
  PorcentRetencionIVA = choice.PorcentRetencionIVA;
  NCodigoPersona = choice.NCodigoPersona;
}

std::string TKelvoComprasForm::MonedaProveedor() {
  nuxtor::TNUXTORTable* suppliers = DepositoTarget->LookupTable();
  // Without an open table, a row or a chosen value the currency is empty, and ActiveGroupMonedas
  // passes that on to Moneda as it is.
  if (suppliers == nullptr || !suppliers->Active() || suppliers->IsEmpty() || DepositoTarget->Value().empty())
    return {};
  return suppliers->FieldByName("FP_MONEDA")->AsString();
}

void TKelvoComprasForm::DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) {
  _DropDown = false;
  nuxtor::TNUXTORTable* table = combo->LookupTable();
  if (selected && table != nullptr && table->Active() && !table->IsEmpty()) {
    // Both header combos end here: tag 0 is the source warehouse, the other one the supplier.
    // Picking the same warehouse or supplier again changes nothing, so a currency chosen by hand
    // is not reset by merely opening and closing the list.
    if (ComponentTag(combo) == 0) {
      const int32_t code = table->FieldByName("FDP_CODIGO")->AsInteger();
      if (code != DepSource) {
        DepSource = DepParticularOrigen = code;
        if (SourceOperacion != _Traslados) UpdateDepositosDestinos(0);
      }
    } else if (table->FieldByName("FP_CODIGO")->AsString() != KeyProveedor) {
      ActiveGroupMonedas();
      TomarProveedor(*table);
    }
  }
  // Runs whichever combo was closed and even when nothing was selected, so that no filter stays on
  // the suppliers after a search in the list.
  if (nuxtor::TNUXTORTable* suppliers = DepositoTarget->LookupTable(); suppliers != nullptr && suppliers->Active())
    suppliers->SetFiltered(false);
}

bool TKelvoComprasForm::SeleccionarProveedor(const std::string& code) {
  nuxtor::TNUXTORTable* suppliers = DepositoTarget->LookupTable();
  if (suppliers == nullptr || !suppliers->Active()) return false;
  // The search needs another index, so the current one is kept and put back on both outcomes. The
  // filter is taken off and the table refreshed first, so that a supplier hidden by the filter or
  // just added can be found.
  const std::string index = suppliers->IndexName();
  suppliers->SetIndexName("");
  suppliers->SetFiltered(false);
  suppliers->Refresh();
  const bool found = suppliers->FindKey({nuxtor::Variant(code)});
  std::string description;
  if (found) {
    description = suppliers->FieldByName("FP_DESCRIPCION")->AsString();
    // The currency follows the supplier's row: asked while it is current.
    DepositoTarget->RefreshLookup();
    DepositoTarget->SetValue(description);
    ActiveGroupMonedas();
    TomarProveedor(*suppliers);
  }
  suppliers->SetIndexName(index);
  // The description was copied while the found row was current. It can therefore be set again once
  // the index is back and the lookup has been refreshed.
  if (found) {
    DepositoTarget->RefreshLookup();
    DepositoTarget->SetValue(description);
  }
  return found;
}

void TKelvoComprasForm::B_InfoProveedor006Click() {
  const std::string code = ChooseSupplierCode(this, Modules(), SinPuntos(Label2->text().toStdString()));
  // An empty code means that no supplier was chosen, and the present one stays. The focus moves on
  // in both cases.
  if (!code.empty()) SeleccionarProveedor(code);
  focusNextChild();
}

TWindowRequest TKelvoComprasForm::Solicitud(const char* class_name, int subsystem) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Subsystem = subsystem;
  request.Owner = this;
  return request;
}

void TKelvoComprasForm::B_ProveedoresClick() {
  TWindowRequest request = NewProveedor ? Solicitud("TProveedorFile", 13) : Solicitud("TKelvoInfoProveedoresForm", 16);
  // With the right to create suppliers the button opens their master window, told that it was
  // called from a purchase; without it, the information window.
  if (NewProveedor) {
    request.Kind = TWindowKind::Master;
    request.Properties.insert("InsideComprasVenta", true);
  }
  ShowRegisteredWindow(request);
  nuxtor::TNUXTORTable* suppliers = DepositoTarget->LookupTable();
  if (suppliers == nullptr || !suppliers->Active()) return;
  suppliers->Refresh();
  // Handles a window opened with no suppliers at all. If the table now has one, the first by
  // description is taken, the combo is enabled and the flag cleared; if it is still empty,
  // everything stays locked. The combo gets its value before the currency is asked, because
  // MonedaProveedor answers empty without one.
  if (NewProveedor && NoExistenProveedores) {
    suppliers->SetIndexName("FP_KEYDESCRIPCION");
    suppliers->First();
    if (suppliers->Eof()) return;
    NoExistenProveedores = false;
    DepositoTarget->setEnabled(true);
    DepositoTarget->RefreshLookup();
    DepositoTarget->SetValue(suppliers->FieldByName("FP_DESCRIPCION")->AsString());
    ActiveGroupMonedas();
    TomarProveedor(*suppliers);
    SetFocusHInt(DepositoTarget);
    B_InfoProveedor006->setEnabled(DepositoTarget->isEnabled());
  }
  DepositoTarget->RefreshLookup();
}

void TKelvoComprasForm::B_ComprasClick() {
  TWindowRequest request = Solicitud("TqzEstadVentasForm", 16);
  request.Properties.insert("ActivarCompras", true);
  ShowRegisteredWindow(request);
}

bool TKelvoComprasForm::EnabledGuardar_Cargar() {
  if (!NoExistenProveedores) return true;
  MessageDlg("No existen " + AnsiLowerCase(MenuCaption("Menu_Proveedores") + " registrados."), mtWarning, mbOK);
  return false;
}

// The supplier's status is read from the table again at this moment, since it may have changed
// after the supplier was chosen. The check is skipped when there are no suppliers or when
// InactiveProveedor is set.
void TKelvoComprasForm::B_Totalizar013Click() {
  if (NoExistenProveedores || InactiveProveedor) {
    TotalizaLaTransaccion();
    return;
  }
  nuxtor::TNUXTORTable& suppliers = Modules().ProveedoresFiles.FP_PROVEEDOR;
  if (!suppliers.Active()) Modules().ProveedoresFiles.ProveedoresOpenFiles(false);
  bool found = false, active = false;
  {
    // The block ends the guard before totalling starts, so the search does not leave its index and
    // position behind. The two flags carry the result out, as the row may no longer be current.
    TTableStateGuard guard(suppliers);
    suppliers.SetIndexName("");
    suppliers.Refresh();
    found = suppliers.FindKey({nuxtor::Variant(KeyProveedor)});
    if (found) active = suppliers.FieldByName("FP_STATUS")->AsBoolean();
  }
  if (!found) return;  // a supplier gone from the table totals nothing
  if (active) {
    TotalizaLaTransaccion();
    return;
  }
  MessageDlg(MenuCaption("Menu_Proveedores") + " inactivos, no pueden ser incluidos en esta transacción.", mtWarning,
             mbOK);
}

bool TKelvoComprasForm::DetalleItemActivado() { return B_DetalleItem->isEnabled(); }

bool TKelvoComprasForm::IsInModify() {
  const RegItemsProducto* line = SelectedLine();
  // A lot line is never in modification.
  return ItemsPanel->isVisible() && line != nullptr && line->IsModify && line->_SourceItem != 1;
}

// ---- Costs.

CostEntryRules TKelvoComprasForm::CostRules() const {
  CostEntryRules rules;
  rules.ModifyCosto = ModifyCosto;
  rules.CostoMenorPromedio = CostoMenorPromedio;
  rules.AllowPassWord = AllowPassWord;
  return rules;
}

Currency TKelvoComprasForm::ComboPrecioFunction(double) {
  Currency typed;
  // Text that cannot be parsed counts as a cost of 0. The argument is not used, and _Price is set
  // here as well, so each call renews it.
  if (!Currency::TryParse(Convert_Mask(SelectCostoPrecio->currentText().toStdString(), 2), typed)) typed = Currency();
  _Price = typed;
  return typed;
}

Currency TKelvoComprasForm::InitCostoProducto() {
  const int chosen = SelectDescripcion->currentIndex();
  const RegItemCombo* entry = nullptr;
  // isHidden() tells whether the selector itself was hidden, even while its parent is not on
  // screen. A hidden selector, no choice, or an entry without a node leaves the pointer null, and
  // the reference cost is then worked out without a chosen entry.
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node)
    entry = &*SelectItems.Entries()[chosen].Node;
  return CostEntryRules::InitCostoProducto(entry, CostoPromedio);
}

bool TKelvoComprasForm::OkNewCost() {
  // The reference is taken before the typed cost is judged, because a refusal writes it back into
  // the entry. A cost that needs a supervisor is accepted or not by the password alone, and what
  // was typed stays in the entry.
  const Currency reference = InitCostoProducto();
  switch (CostRules().OkNewCost(ComboPrecioFunction(0), reference)) {
    case TCostoDecision::Aceptado: return true;
    case TCostoDecision::Supervisor:
      UsersMessage(52);
      return MasterPassWordTransaction("", false);
    case TCostoDecision::Restablecer:
      UsersMessage(52);
      EnabledOtros(true, reference, true);
      return false;
  }
  return false;
}

void TKelvoComprasForm::BuildCostoNodo(Currency& cost, Currency& price) { CostRules().BuildCostoNodo(cost, price); }

int TKelvoComprasForm::OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t) {
  TLineaAceptada accepted;
  accepted.Costo = price;
  accepted.DescuentoVisible = ToolButtonShown(B_Descuento);
  accepted.Detallado = B_Detallado->isChecked();
  // The product is read from the combo it was picked in, since only that one's table is sure to
  // stand on its row. Without a row, Capacity keeps its default. The price is only read and the
  // result is 0 in every case.
  nuxtor::TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (product != nullptr && product->Active() && !product->IsEmpty())
    accepted.Capacity = product->FieldByName("FI_CAPACIDAD")->AsCurrency();
  PurchaseCostRules::OkEditandoPrecios(line, accepted, Descuento);
  return 0;
}

// `enable` opens or closes both edits, while ModifyCosto decides whether they can be typed in, so
// a user without that right still sees the cost. With `fill` false only these states change and
// the amounts stay.
void TKelvoComprasForm::EnabledOtros(bool fill, Currency price, bool enable) {
  // The total follows the cost: both typed only by a user who may change costs.
  SelectCostoPrecio->setEnabled(enable);
  SelectCostoPrecio->lineEdit()->setReadOnly(!ModifyCosto);
  EditTotal->setEnabled(enable);
  EditTotal->setReadOnly(!ModifyCosto);
  if (!fill) return;
  SelectCostoPrecio->setEditText(
      QString::fromStdString(purchase_entry_row::FillText(price, Settings().DecimalAllowMto)));
  EditTotal->SetInitText(purchase_entry_row::LineTotal(price, CantidadEscrita()));
  _Price = price;
}

bool TKelvoComprasForm::OkPrecioDeVenta(RegItemsProducto& line, bool loading, bool) {
  nuxtor::TNUXTORTable& items = Modules().DataModuleTrans.FTI_ITEMSCOMP;
  // Acts only while a stored document is being loaded and an item row is there to read; that row
  // has to be the one of `line`. The answer is false either way, and the discounts come back
  // through `line`.
  if (!loading || !items.Active() || items.IsEmpty()) return false;
  // The second discount is not stored apart: it stays as the line has it.
  line.DescuentoParcial = items.FieldByName("FDI_PORCENTDESCPARCIAL")->AsCurrency();
  line.DescuentoParcialMonto = items.FieldByName("FDI_DESCUENTOPARCIAL")->AsCurrency();
  line.PrecioSinDescuento = items.FieldByName("FDI_PRECIOSINDESCUENTO")->AsCurrency();
  line.PrecioConDescuento = items.FieldByName("FDI_PRECIOCONDESCUENTO")->AsCurrency();
  return false;
}

void TKelvoComprasForm::CleanOtrosMontos() {
  TKelvoTrasladosForm::CleanOtrosMontos();
  Edit_FleteGeneral->SetInitText(Currency());
}

// ---- Totals and currency.

void TKelvoComprasForm::UpdateStatusCosto() {
  TPurchaseTotalsSwitches switches;
  switches.AfectaFleteCosto = AfectaFleteCosto;
  switches.ComboVisible = Moneda.ComboVisible;
  switches.ComboIndex = Moneda.ItemIndex;
  switches.SimboloMonedaCurso = Moneda.SimboloMonedaCurso;
  switches.MontoEnMonedaNacional = [this](int index, Currency amount) {
    return MontoEnMonedaNacionalCompras(index, amount);
  };
  // The flag goes into Totales and comes back after the calculation, which may change it. Leaving
  // out either copy would let the window and the totals disagree on it.
  Totales.FleteFree = FleteFree;
  Totales.UpdateStatusCosto(Lines.Entries, switches, *this);
  FleteFree = Totales.FleteFree;
  Label_Costo->setText(QString::fromStdString(Totales.LabelCostoText(*this)));
  LabelItems->setText(QString::fromStdString(Totales.LabelItemsText()));
  RefreshMonedaConsulta();
  // The currency may change only while the document has no lines.
  ComboMonedas->setEnabled(Lines.Count() <= 1);
  // A supplier brings its own currency, so with the currency combo in use it is locked together
  // with it: three lines and a visible combo close it, three lines and no combo leave it open.
  // Without any registered supplier it stays closed.
  const bool currency_open = Lines.Count() <= 1 || !Moneda.ComboVisible;
  DepositoTarget->setEnabled(!NoExistenProveedores && currency_open);
  B_InfoProveedor006->setEnabled(DepositoTarget->isEnabled());
}

void TKelvoComprasForm::RefreshMonedaConsulta() {
  GroupDivisas->setVisible(Totales.GroupDivisasVisible);
  GroupDivisas->setTitle(QString::fromStdString(Totales.LabelDivisasRe));
  LabelMontoRe->setText(QString::fromStdString(Totales.MontoReText()));
}

void TKelvoComprasForm::ActiveGroupMonedas() {
  Moneda.ChangeFactor = ChangeFactor;
  {
    TMonedasAbiertas open(Modules().BancosFiles);
    nuxtor::TNUXTORTable& monedas = Modules().BancosFiles.FM_MONEDAS;
    // The lookup function refers to the currencies table by reference, so Moneda has to use it
    // inside this block, while the table is held open. Controls and totals are renewed afterwards
    // from what Moneda has kept.
    Moneda.ActiveGroupMonedas(MonedaProveedor(),
                              [&monedas](const std::string& code) { return BuscarMoneda(monedas, code); });
  }
  ShowMoneda();
  UpdateStatusCosto();
}

void TKelvoComprasForm::ShowMoneda() {
  {
    // Setting the index emits the combo's change signals; blocking them keeps this refresh from
    // being taken for a choice of the user.
    const QSignalBlocker block(ComboMonedas);
    for (int i = 0; i < 2; ++i) ComboMonedas->setItemText(i, QString::fromStdString(Moneda.Items[i]));
    ComboMonedas->setCurrentIndex(Moneda.ItemIndex);
  }
  LabelMonedas->setVisible(Moneda.LabelVisible);
  ComboMonedas->setVisible(Moneda.ComboVisible);
  ShapeMonedas->setVisible(Moneda.ComboShadowVisible);
  for (QWidget* w : std::initializer_list<QWidget*>{EtiquetaFactorCambio, Edit_FactorCambio, Label_FactordeCambio})
    w->setVisible(Moneda.FactorVisible);
  Shape_FactorCambio->setVisible(Moneda.FactorShadowVisible);
  Edit_FactorCambio->setEnabled(Moneda.FactorEnabled);
  Edit_FactorCambio->SetInitText(Moneda.FactorEdit);
  Label_FactordeCambio->setText(QString::fromStdString(Moneda.LabelFactordeCambio));
  // These members are copies of Moneda's state, renewed on each call. A change has to be made in
  // Moneda, since a value written straight to them is lost at the next refresh.
  CodeMonedaCurso = Moneda.CodeMonedaCurso;
  SimboloMonedaCurso = Moneda.SimboloMonedaCurso;
  FactorMonedaCurso = Moneda.FactorMonedaCurso;
  MonedaOperacion = Moneda.MonedaOperacion;
}

void TKelvoComprasForm::GroupMonedaClick() {
  Moneda.GroupMonedaClick();
  ShowMoneda();
  UpdateStatusCosto();
}

void TKelvoComprasForm::ComboMonedasCloseUp() {
  Moneda.ComboMonedasCloseUp();
  ShowMoneda();
}

void TKelvoComprasForm::Edit_FactorCambioExit() {
  // Moneda takes the typed factor first, and ShowMoneda then puts back into the edit whatever it
  // kept. FactorMonedaCurso is renewed in that same step, so the general sheet has to be told last
  // or it would get the previous factor.
  Moneda.FactorCambioExit(Edit_FactorCambio->Value());
  ShowMoneda();
  FactorPlanillaGeneral(FactorMonedaCurso);
}
