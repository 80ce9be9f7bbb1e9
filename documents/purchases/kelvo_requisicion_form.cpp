/*
 * Runs the entry window for internal goods requests as a set of overrides on the transfer item
 * editor. NoShowModule prepares everything before display: it calls FormCreate for the user's
 * options, settles the warehouse in DepSource, builds the product filter from what it found and
 * opens the look-ups; a true result refuses the window. The first show event then runs FormShow,
 * which relies on that preparation. As lines are entered, OkEditandoPrecios completes each one
 * from the product chosen in a look-up, and InsideTheList answers from the shared Lines.
 */
#include "documents/purchases/kelvo_requisicion_form.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>

#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/purchases/purchase_filters.h"

void RegisterRequisicionForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoRequisicionForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoRequisicionForm(data, request.Owner);
                      }));
}

namespace {

// Takes `widget` out of `layout` or of the layout nested in it that holds it.
bool RemoveFromLayout(QLayout* layout, QWidget* widget) {
  // Ends the recursion too: itemAt(i)->layout() is null for an item that holds a widget or a
  // spacer.
  if (layout == nullptr) return false;
  if (layout->indexOf(widget) >= 0) {
    layout->removeWidget(widget);
    return true;
  }
  // Depth first, stopping at the first layout that holds the widget, so the item list is not
  // walked again after the removal.
  for (int i = 0; i < layout->count(); ++i)
    if (RemoveFromLayout(layout->itemAt(i)->layout(), widget)) return true;
  return false;
}

}  // namespace

// With status_p true both halves of the first test ask for True, so only active products pass;
// with false it reads "False OR True" and lets both through. sub_filter is appended as it is, so
// it must be empty or begin with its own connector, such as AND.
std::string FiltroProductosRequisicion(bool status_p, const std::string& sub_filter) {
  return "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" + ")) AND " +
         "((FI_CLASIFICACION = " + "0" + ") OR " + " (FI_CLASIFICACION = " + "3" + ")) " + sub_filter;
}

TKelvoRequisicionForm::TKelvoRequisicionForm(TKelvoDataModules& modules, QWidget* parent, TOpInventario kind)
    : TKelvoTrasladosForm(modules, kind, parent) {
  setObjectName("KelvoRequisicionForm");
  // No target warehouse.
  Label2->hide();
  DepositoTarget->hide();
  B_DetalleItem = new QToolButton(ToolBar1);
  B_DetalleItem->setObjectName("B_DetalleItem");
  B_DetalleItem->setText("Detalle Item");
  ToolBar1->addWidget(B_DetalleItem);
  connect(B_DetalleItem, &QToolButton::clicked, this, [this] { B_DetalleItemClick(); });
}

// NoShowModule calls this on each run, so it must bear repetition. What stands before the
// requisicion_created_ test is set again every time; a derived window that needs another
// SourceOperacion has to set it after this call. The rest is done once.
void TKelvoRequisicionForm::FormCreate() {
  TKelvoTrasladosForm::FormCreate();
  SourceOperacion = _Requisiciones;
  // The root's creation puts back its own kinds each time.
  SetProductosAllow = {0, 1, 3};
  if (requisicion_created_) return;
  requisicion_created_ = true;
  PrxDocumento = "NO_REQUISICION";
  SetComponentTag(this, 223);
  TitElementos = 3;
  setWindowTitle(QString::fromStdString(MenuCaption(MenuEntry())));
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialRequisicionItem, *this);
  ApplyEntryFlags(o.RequisicionItem, *this);
  // Must follow the two Apply calls, so that it overrides whatever the user's flags left here.
  ManageSeriales = false;  // a requisition takes no serials
  const TOptionFlags& g = o.RequisicionItemSpecial;
  ChangeDepositos = g[0];
  // The user's flag is not enough: cost centres also need the accounting module installed.
  AllowCentrosCosto = g[1] && ExisteContabInstalada();
  ObligarCentrosCosto = g[2];
  AllowPreliminarDoc = g[3];
  AllowEntradaAcelerada = g[4];
  AllowDetallados = g[5];
  setProperty("ExitControl", QVariant::fromValue<QObject*>(EditCode));
  ShowToolButton(B_Consolidar, AllowEntradaAcelerada);
  B_DetalleItem->setEnabled(false);
  MemoDetalle->ActivarCheckBoxes();
}

bool TKelvoRequisicionForm::NoShowModule(bool) {
  FormCreate();
  SubFilter.clear();
  // FilterString serves twice: here for the warehouse look-ups, further down for the products.
  // Each value must be in place before the look-ups that take it.
  FilterString = FiltroDepositos(StatusD);
  InitLookUpS(DepositoSource, false, false, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION", FilterString,
              {"FDP_DESCRIPCION"}, true, false, true);
  InitLookUpGrid(TNDepositoOrigen, DepositoParticularOrigen, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION",
                 FilterString, {"FDP_DESCRIPCION", "FDP_PUESTO", "FDP_EXISTENCIA"}, false, true, "", 1);
  bool warehouses = false;
  // Stays 0 when the table is missing, closed or empty.
  DepSource = 0;
  if (nuxtor::TNUXTORTable* table = DepositoSource->LookupTable(); table != nullptr && table->Active()) {
    TTableStateGuard guard(*table);
    table->First();
    warehouses = !table->Eof();
    // The first warehouse in description order is the requisition's.
    if (warehouses) DepSource = table->FieldByName("FDP_CODIGO")->AsInteger();
  }
  // Needs the result of the warehouse search above, so it cannot move before it.
  SubFilter = SubFiltroDepositos(warehouses, ProductosSinDeposito);
  FilterString = FiltroProductosRequisicion(StatusP, SubFilter);
  const std::string inventario = "Sinventario" + Settings().PREFIJOINV;
  const bool root_filter = !ShowEmpty;
  InitLookUpGrid(TNCode, EditCode, inventario, PrimaryKey, GetIndicePrimario(PrimaryKey), FilterString,
                 ColumnasProducto(true), root_filter, LookUpFill, ShowExistencia ? "0123400" : "0123000", 0);
  // Same table and filter as the code look-up, but searched by description; the column string
  // swaps its first two positions to match.
  InitLookUpGrid(TNDescripcion, EditDescripcion, inventario, "FI_DESCRIPCION", "FI_KEYDESCRIPCION", FilterString,
                 ColumnasProducto(false), root_filter, LookUpFill, ShowExistencia ? "1023400" : "1023000", 0);
  // Having no warehouse is accepted when ProductosSinDeposito is set; the window then works with
  // DepSource 0. Having no products always refuses.
  if (!ExistenProductos() || (!warehouses && !ProductosSinDeposito)) {
    UsersMessage(9);
    CloseLocalFile();
    return true;
  }
  InstallStockColumns();
  // The period check decides the result, but it is kept until the end so that the warehouse and
  // cost centre fields are reset in either case.
  const bool refused = FechaPeriodoNoOk(false, "", true);
  DepParticularOrigen = DepSource;
  DepTarget = DepParticularDestino = 0;
  CtoCostoOrigen.clear();
  return refused;
}

void TKelvoRequisicionForm::FormShow() {
  Label_Deposito->setVisible(false);
  // The warehouse never shows: out of the layout, without size, above the
  // client area, where the item editor still finds it in use (a hidden one
  // would refuse the products kept in warehouses when lines are loaded).
  RemoveFromLayout(PanelEncabezado->layout(), DepositoSource);
  // The combo still counts as visible, so it is disabled to keep the Tab key from landing on a
  // control nobody can see.
  DepositoSource->setEnabled(false);
  DepositoSource->setFixedSize(0, 0);
  DepositoSource->move(DepositoSource->x(), -100);
  // Reads the tag that FormCreate stored, so FormCreate must have run by now.
  LoadBotonesSource(false, true, ComponentTag(this));
  ShowToolButton(B_Detallado, AllowDetallados);
  B_Detallado->setEnabled(false);
  SetFocusHInt(MasterItems);
}

// Qt sends a show event every time the window reappears, for instance after being minimised. The
// flag limits FormShow to the first one and is raised before the call, so a nested show event
// cannot enter it again.
void TKelvoRequisicionForm::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  if (!requisicion_shown_) {
    requisicion_shown_ = true;
    FormShow();
  }
}

Currency TKelvoRequisicionForm::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) {
  return InsideTheListDetallado(Lines, code, detail, warehouse, flag);
}

// Replaces the base behaviour without calling it. The caption comes through the virtual MenuEntry,
// so a derived window shows its own.
void TKelvoRequisicionForm::ActiveBotones() {
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption(MenuEntry())));
}

// FromCodeSelected tells which of the two look-ups the product was picked in, and only that one's
// table is read for the capacity. If it is closed or empty, capacity keeps its initial value. The
// checked state of B_Detallado decides the unit mode.
int TKelvoRequisicionForm::OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t) {
  Currency capacity;
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  if (nuxtor::TNUXTORTable* products = chosen->LookupTable();
      products != nullptr && products->Active() && !products->IsEmpty())
    capacity = products->FieldByName("FI_CAPACIDAD")->AsCurrency();
  CompletarLineaDetallada(line, B_Detallado->isChecked(), capacity, price);
  return 0;
}

void TKelvoRequisicionForm::ActiveBotonesProductos() {
  TKelvoTrasladosForm::ActiveBotonesProductos();
  // Available only while the quantity is being typed; focus in any other field turns it off. Runs
  // after the base version, so this state is the one that remains.
  B_DetalleItem->setEnabled(ItemsPanel->isVisible() && QApplication::focusWidget() == EditCantidad);
}

// With all_kinds true, both kinds are offered, with requisitions and status 4 ticked; with false,
// only the window's own SourceOperacion is offered, with status 2 ticked.
void TKelvoRequisicionForm::OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) {
  request.EnabledOpt = all_kinds ? CheckedType{_Requisiciones, _Solicitudes} : CheckedType{SourceOperacion};
  // Both wait in transit (status 4) until they are processed.
  request.CheckedOpt = {all_kinds ? _Requisiciones : SourceOperacion};
  request.EnabledStatus = {1, 2, 4};
  request.CheckedStatus = {all_kinds ? 4 : 2};
}

void TKelvoRequisicionForm::LoadIconosFromResource() {
  IConosPos = {};
  // Paired by index with the buttons below: the first, 11, goes to B_Inventario and the last, 40,
  // to B_DetalleItem. Adding or moving a button means changing both lists alike.
  const int positions[] = {11, 35, 23, 22, 19, 48, 20, 49, 27, 40};
  std::copy(std::begin(positions), std::end(positions), IConosPos.begin());
  QToolButton* buttons[] = {B_Inventario, B_Reimpresion, B_CodeUnico,  B_Proveedores, B_Seriales,
                            B_Depositos,  B_CentroCosto, B_Consolidar, B_Detallado,   B_DetalleItem};
  for (std::size_t i = 0; i < std::size(buttons); ++i) {
    if (buttons[i] == nullptr) continue;
    const QIcon icon = ButtonGlyph(IConosPos[i]);
    // A position without a glyph leaves the button's present icon in place.
    if (!icon.isNull()) buttons[i]->setIcon(icon);
  }
}
