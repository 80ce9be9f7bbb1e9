/*
 * Builds and runs the window that moves stock from one warehouse to another, on top of the shared
 * transaction window TKelvoMainTransacciones. The constructor creates the controls and connects
 * them; FormCreate then loads settings, user options, grid titles and helper dialogs once; the
 * first show event runs FormShow, which decides what is visible and where the focus starts.
 * SourceOperacion, DepSource and DepTarget steer the later checks: a transfer is refused while
 * both warehouses are the same. Tool-bar buttons go through ShowToolButton and ToolButtonShown,
 * and menu entries copy their state from those buttons, so buttons must be set first.
 */
#include "documents/framework/kelvo_traslados_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/tcolor.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/product_info.h"
#include "documents/framework/trans_seriales_form.h"

// Holds the serial-number dialog of the window whose FormCreate ran last. The window owns the
// dialog; this is only a borrowed pointer, and the destructor clears it.
TKelvoTransSerialesForm* KelvoTransSerialesForm = nullptr;

namespace {

// The parent widget owns the button, while the layout only places it. Captions go through fromUtf8
// because some hold accented letters, and an ampersand in them marks the keyboard shortcut.
QPushButton* Button(QWidget* parent, QBoxLayout* layout, const char* name, const char* caption, int tag) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  SetComponentTag(button, tag);
  layout->addWidget(button);
  return button;
}

// Adding a widget to a QToolBar wraps it in a QAction made by the bar. That action, not the
// button, decides whether the bar gives it room, which is why visibility is changed through
// ShowToolButton.
QToolButton* ToolButton(QToolBar* bar, const char* name, const char* caption, int tag = 0) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(caption));
  SetComponentTag(button, tag);
  bar->addWidget(button);
  return button;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  return label;
}

QAction* MenuAction(QMenu* menu, const char* name, const char* caption, int tag) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  SetComponentTag(action, tag);
  return action;
}

}  // namespace

// Finds the action that wraps the button by asking the bar for each action's widget. A button
// whose parent is not a tool bar gets an empty action list, so only the widget's own flag is set.
void ShowToolButton(QToolButton* button, bool visible) {
  auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
  for (QAction* action : bar != nullptr ? bar->actions() : QList<QAction*>()) {
    if (bar->widgetForAction(action) == button) {
      // The bar lays out by the action; the widget itself is set too, so a
      // window shown before the bar's next layout pass shows it right.
      action->setVisible(visible);
      break;
    }
  }
  button->setVisible(visible);
}

// Reads the wrapping action's flag instead of the widget's isVisible, which is false as long as
// the window itself is not on screen. FormShow and ActiveBotones can therefore ask before the
// window is painted. Without a bar, the button's explicit hidden flag answers.
bool ToolButtonShown(const QToolButton* button) {
  auto* bar = qobject_cast<QToolBar*>(button->parentWidget());
  for (QAction* action : bar != nullptr ? bar->actions() : QList<QAction*>())
    if (bar->widgetForAction(action) == button) return action->isVisible();
  return !button->isHidden();
}

// Gives the widths for the columns after the first, so PrepareGrid reads entry i - 1 for column i.
// With 5 columns, column 4 gets the last entry, 50. Any count other than 3 or 5 takes the final
// list.
std::vector<int> AnchosPorColumnas(int columns) {
  if (columns == 3) return {140, 40, 60};
  if (columns == 5) return {110, 30, 50, 50};
  return {180, 60, 60};
}

std::string SoloProductosText(const std::set<uint8_t>& allowed) {
  std::string list;
  // The word order comes from this list and not from the set, which would sort by number. Allowed
  // kinds 1 and 3 give "Solo Ensamblaje y Servicios pueden ser incluidos en la transacción.",
  // since 3 stands before 1 here.
  for (auto [element, word] : {std::pair{0, "productos"}, {3, "Ensamblaje"}, {1, "Servicios"}, {2, "Compuestos"}}) {
    if (!allowed.contains(static_cast<uint8_t>(element))) continue;
    if (!list.empty()) list += " y ";
    list += word;
  }
  return "Solo " + list + " pueden ser incluidos en la transacción.";
}

// Use this form for buttons and tooltips, where a trailing blank would show. One blank at most is
// removed, and an empty caption is returned as it is.
std::string MenuEntryCaption(const std::string& object_name) {
  std::string caption = MenuCaption(object_name);
  if (!caption.empty() && caption.back() == ' ') caption.pop_back();  // the blank SinAmpersand adds
  return caption;
}

// The first action with this object name in any top-level window decides, as the inner loop
// returns on its first pass. When no window has such an action the entry counts as visible, so a
// missing menu hides nothing.
bool MenuEntryVisible(const std::string& object_name) {
  const QString name = QString::fromStdString(object_name);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (QAction* action : window->findChildren<QAction*>(name)) return action->isVisible();
  }
  return true;
}

// The registered class name is the key that window requests use, and it differs from the object
// name set in the constructor. The request's owner becomes the Qt parent.
void RegisterTrasladosForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoTrasladoInventarioForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoTrasladosForm(data, _Traslados, request.Owner);
                      }));
}

// The order of the build steps matters: BuildPanels connects B_Consolidar from BuildTools and
// MenuReimpresion from BuildMenus, so both must exist by then. The Connect steps come last because
// they work on controls made above them.
TKelvoTrasladosForm::TKelvoTrasladosForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TKelvoMainTransacciones(modules, kind, parent) {
  setObjectName("KelvoTrasladosForm");
  BuildMenus();
  BuildHeader();
  BuildTools();
  BuildEntryRow();
  BuildPanels();
  ConnectEntryRow();
  ConnectPanelDeposito();
  ConnectLotList();
  connect(B_Detallado, &QToolButton::clicked, this, [this] { B_DetalladoClick(); });
}

TKelvoTrasladosForm::~TKelvoTrasladosForm() {
  // The entry row's event hook calls into this window: it goes first, before
  // the dialog's own teardown moves the focus.
  delete lot_list_hook_;
  // A window created later may already have put its own dialog in the global pointer; clearing it
  // without this test would take that dialog away from the newer window.
  if (KelvoTransSerialesForm == seriales_form_) KelvoTransSerialesForm = nullptr;
  // Mode 1 releases the stock list kept for the entry row. If none was created, the call does
  // nothing.
  EnabledDisablesEx("EDITCODE", 1);
  CloseLocalFile();
}

// Tags tie a menu entry to the push button with the same job: detail 0, insert 1, delete 2, load
// 3, save 4 and exit 6 match BuildTools. Tag 5 does not: here it is the inventory entry, there it
// is B_Totalizar013. A handler shared by both kinds of control must not treat 5 as one action.
void TKelvoTrasladosForm::BuildMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName("MainMenu");
  QMenu* archivos = MenuArchivos = MainMenu->addMenu("&Archivos");
  Menu_Cargar = MenuAction(archivos, "Menu_Cargar", "&Cargar", 3);
  Menu_Guardar = MenuAction(archivos, "Menu_Guardar", "&Guardar", 4);
  InventarioMenu = MenuAction(archivos, "InventarioMenu", "&Inventario", 5);
  MenuReimpresion = MenuAction(archivos, "MenuReimpresion", "&Reimpresión", 8);
  MenuTotalizar = MenuAction(archivos, "MenuTotalizar", "&Totalizar", 0);
  Salir1 = MenuAction(archivos, "Salir1", "&Salir", 6);
  QMenu* editar = MenuEditar = MainMenu->addMenu("&Editar");
  MenuDetalle = MenuAction(editar, "MenuDetalle", "&Detalle", 0);
  MenuInsertar = MenuAction(editar, "MenuInsertar", "&Insertar", 1);
  MenuBorrar = MenuAction(editar, "MenuBorrar", "&Borrar", 2);
  MenuOtros = MainMenu->addMenu("It&ems");
  MenuOtros->setObjectName("MenuOtros");
  MenuSeriales = MenuAction(MenuOtros, "MenuSeriales", "&Seriales", 0);
  MenuDepositos = MenuAction(MenuOtros, "MenuDepositos", "&Depósitos", 0);
  // The cast relies on the base window having installed a QVBoxLayout. setMenuBar keeps the bar
  // above the layout's items, so it takes no row among them.
  static_cast<QVBoxLayout*>(layout())->setMenuBar(MainMenu);
}

// Column 1, with the two warehouse combos, gets twice the stretch of the empty column 6. On a wide
// window the spare width is shared 2 to 1 between them, and the labels keep their natural size.
void TKelvoTrasladosForm::BuildHeader() {
  auto* grid = new QGridLayout;
  Label_Deposito = Label(PanelEncabezado, "Label_Deposito", "Origen :");
  DepositoSource = new TKelvoLookupCombo(PanelEncabezado);
  DepositoSource->setObjectName("DepositoSource");
  DepositoSource->Style = TKelvoLookupCombo::csDropDownList;
  DepositoSource->setToolTip("Indique origen");
  // Tag 0 marks the source combo and tag 1 the target, the same numbering UpdateDepositosDestinos
  // uses for its argument.
  SetComponentTag(DepositoSource, 0);
  Label2 = Label(PanelEncabezado, "Label2", "Destino :");
  DepositoTarget = new TKelvoLookupCombo(PanelEncabezado);
  DepositoTarget->setObjectName("DepositoTarget");
  DepositoTarget->Style = TKelvoLookupCombo::csDropDownList;
  DepositoTarget->setToolTip("Indique destino");
  SetComponentTag(DepositoTarget, 1);
  EtiquetaDocumento = Label(PanelEncabezado, "EtiquetaDocumento", "Documento #");
  Label_Documento = Label(PanelEncabezado, "Label_Documento", "");
  EtiquetaFecha = Label(PanelEncabezado, "EtiquetaFecha", "Fecha :");
  Label_Fecha = Label(PanelEncabezado, "Label_Fecha", "");
  // Both labels start empty and are filled in FormShow. Reserving the width of a sample text, plus
  // 4 pixels, keeps the grid from shifting when the real date and number arrive.
  Label_Fecha->setMinimumWidth(Label_Fecha->fontMetrics().horizontalAdvance("00/00/0000") + 4);
  Label_Documento->setMinimumWidth(Label_Documento->fontMetrics().horizontalAdvance("0000000000") + 4);
  EtiquetaCosto = Label(PanelEncabezado, "EtiquetaCosto", "Costo :");
  Label_Costo = Label(PanelEncabezado, "Label_Costo", "0.00");
  grid->addWidget(Label_Deposito, 0, 0);
  grid->addWidget(DepositoSource, 0, 1);
  grid->addWidget(EtiquetaDocumento, 0, 2);
  grid->addWidget(Label_Documento, 0, 3);
  grid->addWidget(EtiquetaFecha, 0, 4);
  grid->addWidget(Label_Fecha, 0, 5);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(DepositoTarget, 1, 1);
  grid->addWidget(EtiquetaCosto, 1, 2);
  grid->addWidget(Label_Costo, 1, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(6, 1);
  // The cast needs PanelEncabezado to carry a box layout already, made by the base window before
  // this constructor's body runs.
  static_cast<QBoxLayout*>(PanelEncabezado->layout())->addLayout(grid, 1);
}

void TKelvoTrasladosForm::BuildTools() {
  auto* tools = static_cast<QBoxLayout*>(PanelTools->layout());
  auto* row = new QHBoxLayout;
  B_Detalle008 = Button(PanelTools, row, "B_Detalle008", "&Detalle", 0);
  B_Insertar009 = Button(PanelTools, row, "B_Insertar009", "&Insertar", 1);
  B_Borrar010 = Button(PanelTools, row, "B_Borrar010", "&Borrar", 2);
  B_Cargar011 = Button(PanelTools, row, "B_Cargar011", "&Cargar", 3);
  B_Guardar012 = Button(PanelTools, row, "B_Guardar012", "&Guardar", 4);
  B_Totalizar013 = Button(PanelTools, row, "B_Totalizar013", "&Totalizar", 5);
  B_CancelOp002 = Button(PanelTools, row, "B_CancelOp002", "Ca&ncelar", 9);
  B_Salir016 = Button(PanelTools, row, "B_Salir016", "&Salir", 6);
  // Position 0 puts the row of push buttons ahead of whatever the base window has already placed
  // in the panel.
  tools->insertLayout(0, row);
  B_Proveedores = ToolButton(ToolBar1, "B_Proveedores", "Proveedores");
  ShowToolButton(B_Proveedores, false);
  B_Seriales = ToolButton(ToolBar1, "B_Seriales", "Seriales");
  B_Depositos = ToolButton(ToolBar1, "B_Depositos", "Depósitos", 1);
  B_CentroCosto = ToolButton(ToolBar1, "B_CentroCosto", "Cto.Costo", 2);
  // Hidden until FormShow applies AllowCentrosCosto, which CopyOptions fills in later.
  ShowToolButton(B_CentroCosto, false);
  B_Consolidar = ToolButton(ToolBar1, "B_Consolidar", "Consolidar");
  B_Detallado = ToolButton(ToolBar1, "B_Detallado", "Detallado");
  B_Detallado->setCheckable(true);
  // The reprint button belongs to the base window; it is given the same tag as MenuReimpresion.
  SetComponentTag(B_Reimpresion, 8);
}

// Lays the entry fields side by side without margins or gaps, so they read as one line of the item
// list. Only EditDescripcion stretches; the other fields keep their own width.
void TKelvoTrasladosForm::BuildEntryRow() {
  auto* row = new QHBoxLayout(ItemsPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  EditCode = new TKelvoLookupCombo(ItemsPanel);
  EditCode->setObjectName("EditCode");
  Separator1 = new QFrame(ItemsPanel);
  Separator1->setObjectName("Separator1");
  static_cast<QFrame*>(Separator1)->setFrameShape(QFrame::VLine);
  EditDescripcion = new TKelvoLookupCombo(ItemsPanel);
  EditDescripcion->setObjectName("EditDescripcion");
  SetComponentTag(EditDescripcion, 1);
  SelectDescripcion = new QComboBox(ItemsPanel);
  SelectDescripcion->setObjectName("SelectDescripcion");
  SetComponentTag(SelectDescripcion, 2);
  // Sits right beside EditDescripcion and starts hidden, so only one of the two description fields
  // takes up room.
  SelectDescripcion->hide();
  Separator2 = new QFrame(ItemsPanel);
  Separator2->setObjectName("Separator2");
  static_cast<QFrame*>(Separator2)->setFrameShape(QFrame::VLine);
  EditCantidad = new TKelvoNumberEdit(ItemsPanel);
  EditCantidad->setObjectName("EditCantidad");
  SetComponentTag(EditCantidad, 3);
  LIncrement = new QSpinBox(ItemsPanel);
  LIncrement->setObjectName("LIncrement");
  LIncrement->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // At 18 pixels the spin box shows little more than its arrows; the quantity itself is shown in
  // EditCantidad next to it.
  LIncrement->setFixedWidth(18);
  for (QWidget* w : std::initializer_list<QWidget*>{EditCode, Separator1, EditDescripcion, SelectDescripcion,
                                                   Separator2, EditCantidad, LIncrement})
    row->addWidget(w);
  row->setStretchFactor(EditDescripcion, 1);
}

// PanelDeposito and PanelTipo are direct children of the window and are put in no layout here, so
// they lie over the other controls. Both start hidden. The tables behind the lookups are also
// named here.
void TKelvoTrasladosForm::BuildPanels() {
  PanelDeposito = new QFrame(this);
  PanelDeposito->setObjectName("PanelDeposito");
  static_cast<QFrame*>(PanelDeposito)->setFrameShape(QFrame::Panel);
  static_cast<QFrame*>(PanelDeposito)->setFrameShadow(QFrame::Raised);
  // Without its own background the controls underneath would show through the panel.
  PanelDeposito->setAutoFillBackground(true);
  auto* deposito = new QGridLayout(PanelDeposito);
  Title_Particular = Label(PanelDeposito, "Title_Particular", "");
  deposito->addWidget(Title_Particular, 0, 0, 1, 3);
  Label_Origen = Label(PanelDeposito, "Label_Origen", "Origen :");
  Label_Destino = Label(PanelDeposito, "Label_Destino", "Destino :");
  DepositoParticularOrigen = new TKelvoLookupCombo(PanelDeposito);
  DepositoParticularOrigen->setObjectName("DepositoParticularOrigen");
  DepositoParticularDestino = new TKelvoLookupCombo(PanelDeposito);
  DepositoParticularDestino->setObjectName("DepositoParticularDestino");
  for (TKelvoLookupCombo* combo : {DepositoParticularOrigen, DepositoParticularDestino}) {
    combo->setToolTip("Haga su nueva selección para el item");
    combo->Style = TKelvoLookupCombo::csDropDownList;
    combo->setMinimumWidth(240);
  }
  deposito->addWidget(Label_Origen, 1, 0);
  deposito->addWidget(DepositoParticularOrigen, 1, 1, 1, 2);
  deposito->addWidget(Label_Destino, 2, 0);
  deposito->addWidget(DepositoParticularDestino, 2, 1, 1, 2);
  Label_CentroCosto = Label(PanelDeposito, "Label_CentroCosto", "Centro de Costo :");
  deposito->addWidget(Label_CentroCosto, 3, 0);
  Edit_CentroDeCosto = new TKelvoEdit(PanelDeposito);
  Edit_CentroDeCosto->setObjectName("Edit_CentroDeCosto");
  Edit_CentroDeCosto->setReadOnly(true);
  Edit_CentroDeCosto->setMaxLength(60);
  Edit_CentroDeCosto->setMinimumWidth(240);
  deposito->addWidget(Edit_CentroDeCosto, 3, 1);
  BInfoCentro_006 = new QPushButton("...", PanelDeposito);
  BInfoCentro_006->setObjectName("BInfoCentro_006");
  BInfoCentro_006->setFixedWidth(24);
  deposito->addWidget(BInfoCentro_006, 3, 2);
  Label_DescAsociado = Label(PanelDeposito, "Label_DescAsociado", "");
  deposito->addWidget(Label_DescAsociado, 4, 0, 1, 3);
  auto* deposito_buttons = new QHBoxLayout;
  B_IncluirUnico009 = Button(PanelDeposito, deposito_buttons, "B_IncluirUnico009", "&Incluir", 0);
  B_Aceptar001 = Button(PanelDeposito, deposito_buttons, "B_Aceptar001", "&Aceptar", 0);
  B_Cancelar002 = Button(PanelDeposito, deposito_buttons, "B_Cancelar002", "&Cancelar", 1);
  deposito->addLayout(deposito_buttons, 5, 0, 1, 3);
  PanelDeposito->hide();

  PanelTipo = new QWidget(this);
  PanelTipo->setObjectName("PanelTipo");
  auto* tipo = new QVBoxLayout(PanelTipo);
  tipo->addWidget(Label(PanelTipo, "LabelTipo", "Tipo de Operación a cargar"));
  RadioCompras = new QRadioButton("Transacciones de Inventario", PanelTipo);
  RadioCompras->setObjectName("RadioCompras");
  // The tags 1, 2 and 3 number the kinds of operation in the order the radio buttons appear.
  SetComponentTag(RadioCompras, 1);
  RadioVentas = new QRadioButton("Transacciones de Ventas", PanelTipo);
  RadioVentas->setObjectName("RadioVentas");
  SetComponentTag(RadioVentas, 2);
  RadioCompraReal = new QRadioButton("Transacciones de  Compras", PanelTipo);
  RadioCompraReal->setObjectName("RadioCompraReal");
  SetComponentTag(RadioCompraReal, 3);
  for (QRadioButton* radio : {RadioCompras, RadioVentas, RadioCompraReal}) tipo->addWidget(radio);
  auto* tipo_buttons = new QHBoxLayout;
  B_AceptarV001 = Button(PanelTipo, tipo_buttons, "B_AceptarV001", "&Aceptar", 0);
  B_CancelarV002 = Button(PanelTipo, tipo_buttons, "B_CancelarV002", "&Cancelar", 0);
  tipo->addLayout(tipo_buttons);
  PanelTipo->hide();
  // Radio buttons with the same parent exclude each other, so checking one here means a choice
  // exists from the start and accepting without a click still has an answer.
  RadioCompras->setChecked(true);
  connect(B_Consolidar, &QToolButton::clicked, this, [this] { B_ConsolidarClick(); });
  connect(B_Reimpresion, &QToolButton::clicked, this, [this] { B_ReimpresionClick(); });
  connect(MenuReimpresion, &QAction::triggered, this, [this] { B_ReimpresionClick(); });
  // Both buttons share one handler and pass themselves along, since their tags are both 0 and
  // could not tell accept from cancel.
  for (QPushButton* button : {B_AceptarV001, B_CancelarV002})
    connect(button, &QPushButton::clicked, this, [this, button] { B_AceptarV001Click(button); });

  // Two table objects are opened on the same file so that the code and description lookups can
  // each stand on their own record. The origin and destination warehouses are paired the same way
  // on the next line.
  for (nuxtor::TNUXTORTable* table : {&TNDescripcion, &TNCode}) table->SetTableName("Sinventario");
  for (nuxtor::TNUXTORTable* table : {&TNDepositoOrigen, &TNDepositoDestino}) table->SetTableName("Sdepositos");
}

// Turns the logged options into the window's switches. FormShow reads ChangeDepositos,
// AllowCentrosCosto and AllowEntradaAcelerada, so this must run before it. The indexes into g are
// fixed positions: moving one changes which permission a user gets.
void TKelvoTrasladosForm::CopyOptions() {
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialTrasladoItem, *this);
  ApplyEntryFlags(o.TrasladosItem, *this);
  const TOptionFlags& g = o.TrasladosItemSpecial;
  ChangeDepositos = g[0];
  // Cost centres need both the user's permission and the accounting module; either one missing
  // turns them off.
  AllowCentrosCosto = g[1] && ExisteContabInstalada();
  ObligarCentrosCosto = g[2];
  AllowPreliminarDoc = g[3];
  AllowEntradaAcelerada = g[4];
}

void TKelvoTrasladosForm::LoadIconosFromResource() {
  IConosPos = {};
  // The two arrays run in parallel: position 11 goes to B_Inventario, 35 to B_Reimpresion, and so
  // on to 27 for B_Detallado. A new button needs an entry at the same index in both, and the loop
  // bound of 9 raised. A null icon leaves the button as it was.
  const int positions[] = {11, 35, 23, 22, 19, 48, 20, 49, 27};
  std::copy(std::begin(positions), std::end(positions), IConosPos.begin());
  QToolButton* buttons[] = {B_Inventario, B_Reimpresion, B_CodeUnico, B_Proveedores, B_Seriales,
                            B_Depositos,  B_CentroCosto, B_Consolidar, B_Detallado};
  for (int i = 0; i < 9; ++i) {
    const QIcon icon = ButtonGlyph(IConosPos[i]);
    if (!icon.isNull()) buttons[i]->setIcon(icon);
  }
}

void TKelvoTrasladosForm::FormCreate() {
  TKelvoMainTransacciones::FormCreate();
  // The base step above runs on every call, but the rest only once. A second pass would create the
  // two dialogs again and repeat the connections.
  if (editor_created_) return;
  editor_created_ = true;
  const TKelvoSettings& s = Settings();
  LoadIconosFromResource();
  ShowToolButton(B_Consolidar, false);
  // The setting has the opposite sense of the property, hence the negation here and on the next
  // line.
  EditCode->AutoDropDown = !s.AllowAutoDropSel;
  EditDescripcion->AutoDropDown = !s.AllowAutoDropSel;
  PanelEncabezado->setAutoFillBackground(true);
  QPalette palette = PanelEncabezado->palette();
  palette.setColor(QPalette::Window, TColorToQColor(s.ColorPanel));
  PanelEncabezado->setPalette(palette);
  PrxDocumento = s.ActiveTrasladoDoc;
  SourceOperacion = _Traslados;
  setWindowTitle(QString::fromStdString(MenuCaption("TransferenciasOption")));
  // The lower limit of 1 keeps the division below from ever dividing by zero.
  const int item_height = std::max(1, MasterItems->fontMetrics().height() + 2);
  // The drop-down shows as many rows as fit in the item list plus three. A list 200 pixels high
  // with 16-pixel rows gives 12 + 3 = 15.
  EditCode->DropDownCount = MasterItems->height() / item_height + 3;
  CopyOptions();
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  PrepareGrid();
  seriales_form_ = new TKelvoTransSerialesForm(Modules().InventarioFiles.FS_SERIALES, this);
  seriales_form_->LoadSeriales = true;
  // The dialog receives the address of this window's own serial list, not a copy, so both work on
  // the same entries.
  seriales_form_->SourceList = &ItemsSeriales;
  seriales_form_->InsideEditSeriales = true;
  KelvoTransSerialesForm = seriales_form_;
  MemoDetalle = new TKelvoMemoDetalle(Modules().InventarioFiles.FI_INVENTARIOS, this);
  ConnectTotalizar();
}

// Runs once, on the first show, after FormCreate has loaded the options. Each button is set before
// the menu entry that mirrors it, because the menu lines ask ToolButtonShown for the result.
void TKelvoTrasladosForm::FormShow() {
  const TKelvoSettings& s = Settings();
  InitBotonesMenu();
  // Takes the last entry without a check, so Lines.Entries must hold at least its placeholder by
  // now.
  Lines.Entries.back().Text.clear();  // the entry-row placeholder of the item list
  RefreshLines();
  ItemsPanel->show();
  ItemsPanel->hide();
  SelectDescripcion->show();
  SelectDescripcion->hide();
  EditCantidad->KelvoNumberObject().SetDecimales(0);
  EditCantidad->SetInitText(CantidadPorDefecto.RoundTo(0));
  Label_Fecha->setText(QString::fromStdString(s.FechaSistema));
  RefreshNumeroDocumento();
  // isVisibleTo asks whether the combo would show together with this window, which gives a right
  // answer even before the window is mapped. The button also needs the user's permission to change
  // warehouses.
  ShowToolButton(B_Depositos, DepositoSource->isVisibleTo(this) && ChangeDepositos);
  ShowToolButton(B_CentroCosto, AllowCentrosCosto);
  ShowToolButton(B_Detallado, false);
  MenuDepositos->setVisible(ToolButtonShown(B_Depositos));
  // The first header title is replaced by the title of the key field in use. The test skips a
  // header that has no model or no columns yet.
  if (TitulosHeader->model() != nullptr && TitulosHeader->model()->columnCount() > 0)
    TitulosHeader->model()->setHeaderData(0, Qt::Horizontal,
                                          QString::fromStdString(ProductFieldTitle(Modules(), PrimaryKey, 0)));
  // Outside transfers, ManageSeriales alone is enough. A transfer also needs serials to be kept
  // per warehouse, so with AllowSerialesXDeposito off the button stays hidden there.
  ShowToolButton(B_Seriales, ManageSeriales && (SourceOperacion != _Traslados || s.AllowSerialesXDeposito));
  MenuSeriales->setVisible(ToolButtonShown(B_Seriales));
  // The whole menu goes when both of its entries are hidden, so no empty menu can be opened.
  MenuOtros->menuAction()->setVisible(ToolButtonShown(B_Seriales) || ToolButtonShown(B_Depositos));
  RadioCompraReal->setVisible(SourceOperacion == _Traslados || SourceOperacion == _Descargos);
  if (SourceOperacion == _Traslados) {
    ShowToolButton(B_Consolidar, AllowEntradaAcelerada);
    // Showing a tool-bar button through its action enables it: it follows
    // "Totalizar" again, as the button states set it.
    B_Consolidar->setEnabled(B_Totalizar013->isEnabled());
  }
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, TColorToQColor(s.ColorShape));
  setPalette(palette);
  // The window has its size: the entry row may open from now on.
  NoActivePanel = false;
  UpdateStatusCosto();
  // Tool-bar buttons are clicked, never focused: Enter belongs to the
  // fields. The clerk starts at the source warehouse.
  for (QToolButton* button : ToolBar1->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
  // A disabled combo cannot take the focus, so the item list gets it instead.
  SetFocusHInt(DepositoSource->isEnabled() ? static_cast<QWidget*>(DepositoSource) : MasterItems);
}

void TKelvoTrasladosForm::showEvent(QShowEvent* event) {
  TKelvoMainTransacciones::showEvent(event);
  // Qt sends this event each time the window is shown again. The flag keeps a later show from
  // resetting the quantity, the first list entry and the focus in the middle of a transaction.
  if (!editor_shown_) {
    editor_shown_ = true;
    FormShow();
  }
}

// Takes its words from the main menu's captions, so renaming an entry there renames the buttons
// here. The tooltip carries the full caption, while the button shows the form ControlCaption
// returns. InventarioMenu copies the text and visibility of B_Inventario and so has to come last.
void TKelvoTrasladosForm::ActiveBotones() {
  const std::string transfer = MenuEntryCaption("TransferenciasOption");
  Label_Descripcion->setText(QString::fromStdString(transfer));
  const std::string inventory = MenuEntryCaption("Menu_Inventario");
  B_Inventario->setText(QString::fromStdString(ControlCaption(inventory, 15)));
  B_Inventario->setToolTip(QString::fromStdString(inventory));
  ShowToolButton(B_Inventario, MenuEntryVisible("Menu_Inventario"));
  const std::string warehouses = MenuEntryCaption("Menu_Depositos");
  B_Depositos->setText(QString::fromStdString(ControlCaption(warehouses, 15)));
  B_Depositos->setToolTip(QString::fromStdString(warehouses));
  MenuDepositos->setText(QString::fromStdString(warehouses));
  MenuDepositos->setVisible(DepositoSource->isVisibleTo(this));
  ShowToolButton(B_Depositos, DepositoSource->isVisibleTo(this));
  InventarioMenu->setText(B_Inventario->text());
  InventarioMenu->setVisible(ToolButtonShown(B_Inventario));
}

// Prepares the titles the base class turns into header sections, so HeaderTitle must be complete
// before the base call. At most five columns get a title, however large TitElementos is. The stock
// column can only be switched off here, never on; without a product information window its flag
// stays as it was.
void TKelvoTrasladosForm::PrepareGrid() {
  // The root's LoadEtiquetasInventario is the header's section texts, made
  // below from HeaderTitle.
  const std::vector<int> widths = AnchosPorColumnas(TitElementos);
  const std::vector<std::string> titles = {ProductFieldTitle(Modules(), PrimaryKey, 2),
                                           ProductFieldTitle(Modules(), "FI_DESCRIPCION", 0), "Cantidad",
                                           TituloModuleCosto(), "Total"};
  HeaderTitle.clear();
  for (int i = 0; i < TitElementos && i < static_cast<int>(titles.size()); ++i) {
    if (i == 0) {
      HeaderTitle.push_back(titles[0]);
      continue;
    }
    const int width = i - 1 < static_cast<int>(widths.size()) ? widths[i - 1] : 0;
    // The width travels inside the title as five zero-padded digits. With four columns, column 2
    // reads widths[1] = 60 and becomes "00060Cantidad". The first title has no such prefix.
    HeaderTitle.push_back(Format("%5.5d", {width}) + titles[i]);
  }
  TKelvoMainTransacciones::PrepareGrid();
  // The stock column needs the detail entry 10 of the product information
  // window (asked once the window exists).
  ShowExistencia = ShowExistencia && (InfoWindow() == nullptr || InfoWindow()->SearchInDetalle(10));
}

void TKelvoTrasladosForm::InitParametrosInfo(IProductInfoWindow& window) {
  window.SetDepositoActivoInfo(std::to_string(DepSource));
}

void TKelvoTrasladosForm::LoadBotonesSource(bool clear, bool inherited, int32_t window_tag) {
  // Names TEForm directly instead of the immediate base class. With inherited false, the call does
  // nothing.
  if (inherited) TEForm::LoadBotonesSource(clear, inherited, window_tag);
}

// Copies the product chosen in a grid to the entry row, but only while that row is open. The
// description is cleared so that it cannot disagree with the new code. If the dataset lacks the
// key field, the code text stays unchanged.
void TKelvoTrasladosForm::ActivarProductoGrid(nuxtor::TNUXTORTable& dataset) {
  if (!ItemsPanel->isVisible()) return;
  try {
    EditCode->setFocus();
    EditDescripcion->Clear();
    if (nuxtor::TField* key = dataset.FindField(PrimaryKey)) EditCode->setText(QString::fromStdString(key->AsString()));
  } catch (const std::exception&) {
    // Filling the code from a grid look-up is a convenience: a failure leaves the row as it was.
  }
}

bool TKelvoTrasladosForm::LoadOperacionVentasFromTraslados() {
  // The range test depends on the order of the TOpInventario values: whatever is declared between
  // _Traslados and _Descargos also passes. Loading sales also requires their menu entry to be
  // visible.
  if (SourceOperacion < _Traslados || SourceOperacion > _Descargos || !MenuEntryVisible(kMenuVentas)) return false;
  ActivePanelCarga(0);
  return true;
}

bool TKelvoTrasladosForm::CompleteOperation() {
  return SourceOperacion == _Traslados ? EnabledGuardar_Cargar() : true;
}

void TKelvoTrasladosForm::WarnEqualWarehouses() {
  // The plain MenuCaption is used on purpose: the blank it leaves at the end separates the caption
  // from "deben". With MenuEntryCaption the two words would run together.
  MessageDlg("Las operaciones de " + MenuCaption("TransferenciasOption") + "deben realizarse entre " +
                 MenuCaption("Menu_Depositos") + " diferentes.",
             mtWarning, mbOK);
}

// Kinds other than transfers pass at once, because only a transfer needs two different warehouses.
// A refusal has already shown its message, so callers need not warn again.
bool TKelvoTrasladosForm::EnabledGuardar_Cargar() {
  if (SourceOperacion != _Traslados || DepSource != DepTarget) return true;
  WarnEqualWarehouses();
  return false;
}

// Uses the same rule as EnabledGuardar_Cargar but answers with a code: -1 refuses the item and 0
// accepts it. The arguments play no part.
int TKelvoTrasladosForm::OkEditandoPrecios(Currency&, RegItemsProducto&, int32_t) {
  if (SourceOperacion == _Traslados && DepSource == DepTarget) {
    WarnEqualWarehouses();
    return -1;
  }
  return 0;
}

// With keep set, the quantity passes unchanged. Otherwise, with 10 available and 7 already in the
// list, the cap is 3: a quantity of 5 becomes 3 and the result is true. With all 10 in the list,
// the cap is 0 and the result is false, meaning nothing is left to take.
bool TKelvoTrasladosForm::OkChequeo(nuxtor::TNUXTORTable&, bool keep, Currency& available, Currency& in_list,
                                    Currency&, Currency&, Currency) {
  if (keep) return true;
  // A taken-over quantity is cut to what is left of the stock.
  const Currency cap = available - in_list;
  NodosCombo.Existencia = cap;
  if (NodosProducto && NodosProducto->Cantidad > cap) NodosProducto->Cantidad = cap;
  return cap > Currency();
}

void TKelvoTrasladosForm::GetStringProximaFactura(const std::string& number, std::string& text) {
  text = EliminarCeros(false, SourceOperacion, number);
}

// The leading colons select the free function. Without them the method would call itself without
// end.
bool TKelvoTrasladosForm::ExisteContabInstalada() const { return ::ExisteContabInstalada(); }

// Looks at the product in whichever combo the clerk chose from. A capacity of 12 gives false,
// while 1 or less gives true. A missing, closed or empty table leaves the capacity at zero and so
// also gives true.
bool TKelvoTrasladosForm::NoManejaDetallados(Currency& capacity) {
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  capacity = Currency();
  if (nuxtor::TNUXTORTable* table = chosen->LookupTable(); table != nullptr && table->Active() && !table->IsEmpty())
    capacity = table->FieldByName("FI_CAPACIDAD")->AsCurrency();
  return capacity <= Currency::FromInteger(1);
}

// Starts from the header's source warehouse and replaces it with the item's own one when that can
// be found. If the button is hidden, the table is closed or the code is absent, the header's text
// stands.
void TKelvoTrasladosForm::DepositoOrigenTransaccion(std::string& text) {
  text = DepositoSource->Text();
  if (!ToolButtonShown(B_Depositos)) return;
  nuxtor::TNUXTORTable* table = DepositoParticularOrigen->LookupTable();
  if (table == nullptr || !table->Active()) return;
  // The walk below moves the combo's own lookup table, so the guard is set up before the first
  // move and covers the early return too.
  TTableStateGuard guard(*table);
  for (table->First(); !table->Eof(); table->Next()) {
    if (table->FieldByName("FDP_CODIGO")->AsInteger() == DepParticularOrigen) {
      text = table->FieldByName("FDP_DESCRIPCION")->AsString();
      return;
    }
  }
}

// Carries a changed header warehouse into the items already listed: 0 for the source, 1 for the
// target. Entries without an item, such as the placeholder row, are skipped, and other values
// change nothing.
void TKelvoTrasladosForm::UpdateDepositosDestinos(int which) {
  for (TDocumentEntry& entry : Lines.Entries) {
    if (!entry.Item) continue;
    if (which == 0) entry.Item->DepositoUpdateS = DepSource;
    if (which == 1 && entry.Item->DepositoUpdateD != DepTarget) entry.Item->DepositoUpdateD = DepTarget;
  }
}

void TKelvoTrasladosForm::DisplayMessageCompras() { MessageDlg(SoloProductosText(SetProductosAllow), mtWarning, mbOK); }

// Manages the stock list shared by the code and description fields, whose names match in any
// letter case. Mode 0 starts an empty list and mode 1 releases it; other names or modes are
// ignored.
void TKelvoTrasladosForm::EnabledDisablesEx(const std::string& name, int mode) {
  const std::string upper = AnsiUpperCase(name);
  if (upper != "EDITCODE" && upper != "EDITDESCRIPCION") return;
  if (mode == 0) {
    ListaExistencia = std::make_unique<std::vector<TNodoVExistencia>>();
  } else if (mode == 1 && ListaExistencia) {
    // Each node must go through DisposeCostoProducto before the reset, because afterwards the
    // nodes can no longer be reached.
    for (TNodoVExistencia& node : *ListaExistencia) DisposeCostoProducto(node);
    ListaExistencia.reset();
  }
}
