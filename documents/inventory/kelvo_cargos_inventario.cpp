/*
 * Runs the charge window, where each line takes a typed quantity and a typed cost. ProcessReturn
 * leads from the quantity to the cost field, and CapturarYAceptar then reads both into _Cant and
 * _Price and passes the line to the editor. OkNewCost judges the typed cost against the reference
 * from InitCostoProducto, under the limits CostRules takes from the user's options, which
 * FormCreate must have loaded by then. UpdateStatusCosto derives the document's totals from the
 * lines.
 */
#include "documents/inventory/kelvo_cargos_inventario.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QSpinBox>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/cost_key_filter.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/inventory/cargo_rules.h"
#include "documents/posting/posting_run.h"

void RegisterCargosInventario(TKelvoDataModules& modules) {
  // The lambda captures nothing: it gets the modules and the request as arguments, and the
  // request's owner becomes the new window's parent.
  RegisterWindowClass("TKelvoCargosInventario",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoCargosInventario(data, request.Owner);
                      }));
}

TKelvoCargosInventario::TKelvoCargosInventario(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInventarioDocumento(modules, _Cargos, parent) {
  setObjectName("KelvoCargosInventario");
  // One warehouse: the target's place stays empty.
  Label2->hide();
  DepositoTarget->hide();
  SelectCostoPrecio = AddCampoValor(Separator3);
  SelectCostoPrecio->setToolTip("Indique el costo del item");
  SelectCostoPrecio->lineEdit()->setMaxLength(15);
  SelectCostoPrecio->setEditText("0.00");
  InstallCostKeyFilter(SelectCostoPrecio->lineEdit());
}

CostEntryRules TKelvoCargosInventario::CostRules() const {
  // The flags are read at each call, so rules asked for before FormCreate has run would not carry
  // the user's options.
  CostEntryRules rules;
  rules.ModifyCosto = ModifyCosto;
  rules.CostoMenorPromedio = CostoMenorPromedio;
  rules.AllowPassWord = AllowPassWord;
  rules.CorteDecimales = false;  // the charge compares the costs uncut
  return rules;
}

void TKelvoCargosInventario::FormCreate() {
  TKelvoInventarioDocumento::FormCreate();
  SourceOperacion = _Cargos;
  // SourceOperacion is set again on every call; what follows is done once.
  if (cargo_created_) return;
  cargo_created_ = true;
  PrxDocumento = "NO_CARGOS";
  setWindowTitle(QString::fromStdString(MenuEntryCaption("CargosOption")));
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialCargosItem, *this);
  ApplyEntryFlags(o.CargosItem, *this);
  // Each position belongs to one flag; changing the order here would give a user's permission to
  // another function.
  const TOptionFlags& g = o.CargosItemSpecial;
  ChangeDepositos = g[0];
  ModifyCosto = g[1];
  CostoMenorPromedio = g[2];
  // The user's option is not enough by itself: ExisteContabInstalada must agree too.
  AllowCentrosCosto = g[3] && ExisteContabInstalada();
  ObligarCentrosCosto = g[4];
  AllowPreliminarDoc = g[5];
  AllowEntradaAcelerada = g[6];
  AllowDetallados = g[7];
  AllowCambioPreciosCompuesto = g[8];
  TitElementos = 4;
  PrepareGrid();
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoSource));
  ShowToolButton(B_Consolidar, AllowEntradaAcelerada);
  // Has to come after g[1] is read. Without ModifyCosto the field still shows the cost but takes
  // no typing.
  SelectCostoPrecio->lineEdit()->setReadOnly(!ModifyCosto);
}

bool TKelvoCargosInventario::NoShowModule(bool argument) {
  const bool hidden = TKelvoInventarioDocumento::NoShowModule(argument);
  DepTarget = DepParticularDestino = 0;  // nothing leaves another warehouse
  return hidden;
}

void TKelvoCargosInventario::ActiveBotones() {
  TKelvoInventarioDocumento::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption("CargosOption")));
}

void TKelvoCargosInventario::FormShowInventario() {
  TKelvoInventarioDocumento::FormShowInventario();
  nuxtor::TNUXTORTable* warehouses = DepositoSource->LookupTable();
  const bool any = warehouses != nullptr && warehouses->Active() && !warehouses->IsEmpty();
  Label_Deposito->setVisible(any);
  DepositoSource->setVisible(any);
  // FormCreate pointed ExitControl at the warehouse field, which is hidden in this case and must
  // not stay its target.
  if (!any) setProperty("ExitControl", QVariant::fromValue<QObject*>(nullptr));
  // The document's cost shows only with a titled cost column.
  const bool cost_column = Sections.size() > 3 && Sections[3].Width > 2 && !Sections[3].Text.empty();
  EtiquetaCosto->setVisible(cost_column);
  Label_Costo->setVisible(cost_column);
  UpdateStatusCosto();
}

QString TKelvoCargosInventario::CostoTexto(Currency cost) {
  return QString::fromStdString(TrimI(Format("%16.*F", {Settings().DecimalAllowMto, cost}), false, '\0'));
}

Currency TKelvoCargosInventario::ComboPrecioFunction(double) {
  Currency typed;
  // Text that does not parse counts as a cost of 0 instead of raising an error. The double
  // argument is ignored, as the field's text is the only source, and the result is also kept in
  // _Price.
  if (!Currency::TryParse(Convert_Mask(SelectCostoPrecio->currentText().toStdString(), 2), typed)) typed = Currency();
  _Price = typed;
  return typed;
}

Currency TKelvoCargosInventario::InitCostoProducto() {
  const int chosen = SelectDescripcion->currentIndex();
  const RegItemCombo* entry = nullptr;
  // entry stays null unless the combo is not hidden and the chosen position exists and has a node.
  // The bounds are tested before the node because currentIndex is -1 when nothing is chosen.
  if (!SelectDescripcion->isHidden() && chosen >= 0 && chosen < SelectItems.Count() &&
      SelectItems.Entries()[chosen].Node)
    entry = &*SelectItems.Entries()[chosen].Node;
  return CostEntryRules::InitCostoProducto(entry, CostoPromedio.RoundTo(4));
}

bool TKelvoCargosInventario::OkNewCost() {
  const Currency reference = InitCostoProducto();
  // An accepted cost passes at once, and Supervisor leaves the answer to the password prompt.
  // Restablecer refuses and writes the reference back into the field, so the user goes on from a
  // valid cost.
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

void TKelvoCargosInventario::BuildCostoNodo(Currency& cost, Currency& price) { CostRules().BuildCostoNodo(cost, price); }

void TKelvoCargosInventario::EnabledOtros(bool flag, Currency price, bool) {
  // The enabled and read-only states are brought up to date on every call; only with flag set is
  // the typed cost replaced, in the field and in _Price together.
  SelectCostoPrecio->setEnabled(EditCantidad->isEnabled());
  SelectCostoPrecio->lineEdit()->setReadOnly(!ModifyCosto);
  if (!flag) return;
  SelectCostoPrecio->setEditText(CostoTexto(price));
  _Price = price;
}

void TKelvoCargosInventario::DetalladoCambiado(bool down) {
  const Currency cost = InitCostoProducto();
  Currency capacity;
  NoManejaDetallados(capacity);
  // Starts again from the reference cost, so a cost typed before the switch is replaced. _Price is
  // not touched here; it takes the new text when the line is accepted.
  SelectCostoPrecio->setEditText(CostoTexto(down ? CostoDetallado(cost, capacity) : cost));
}

void TKelvoCargosInventario::ActiveOtros() { AjustarCampoValor(SelectCostoPrecio); }

void TKelvoCargosInventario::CapturarYAceptar() {
  _Cant = EditCantidad->Value().ToDouble();
  _Price = ComboPrecioFunction(0);
  // A quantity of 0 is not passed on, though _Cant and _Price have already been set.
  if (_Cant != 0) ActiveItems(EditCantidad);
}

void TKelvoCargosInventario::ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) {
  switch (tag) {
    case 3:
      // The quantity leads to the cost; the line is accepted there.
      EditCantidad->SetInitText(EditCantidad->Value());
      SelectCostoPrecio->setEnabled(EditCantidad->isEnabled());  // it follows the quantity
      // With a quantity of 0 the focus does not move on to the cost.
      if (EditCantidad->Value() != Currency()) SetFocusHInt(SelectCostoPrecio);
      return;
    case 6:
      CapturarYAceptar();
      return;
    default:
      TKelvoInventarioDocumento::ProcessReturn(tag, key, shift);
  }
}

void TKelvoCargosInventario::SelectCostoPrecioDblClick() {
  CapturarYAceptar();
  // A hidden panel means no row is open for entry any more, so the list is painted again.
  if (ItemsPanel->isHidden()) MasterItems->viewport()->update();
}

bool TKelvoCargosInventario::FormEventFilter(QObject* watched, QEvent* event) {
  // The double click reaches the combo's inner line edit, not the combo itself. The null test
  // covers events that arrive before the constructor has made the field, and answering true keeps
  // the edit from handling the click as well.
  if (SelectCostoPrecio != nullptr && watched == SelectCostoPrecio->lineEdit() &&
      event->type() == QEvent::MouseButtonDblClick) {
    SelectCostoPrecioDblClick();
    return true;
  }
  return TKelvoInventarioDocumento::FormEventFilter(watched, event);
}

void TKelvoCargosInventario::resizeEvent(QResizeEvent* event) {
  // The base goes first, so that the header width read below follows its layout. A header 300 wide
  // would give 90, so the minimum of 120 applies; one 1000 wide gives 300.
  TKelvoInventarioDocumento::resizeEvent(event);
  // The warehouse takes 30 % of the header.
  DepositoSource->setFixedWidth(std::max(120, PanelEncabezado->width() * 30 / 100));
}

void TKelvoCargosInventario::UpdateStatusCosto() {
  // Computed from all lines each time, so no running total can drift: 2 at 1.50 and 3 at 2.00 give
  // a cost of 9.00 and a count of 5.
  const TCostoStatus status = CargoCostoStatus(Lines.Entries, Settings().DecimalAllowMto);
  CostoOperacion = status.Costo;
  Label_Costo->setText(QString::fromStdString(status.LabelCosto));
  LabelItems->setText(QString::fromStdString(status.LabelItems));
}

void TKelvoCargosInventario::PrintCantidadPrecio(QPainter& canvas, int, QRect rect, const RegItemsProducto& line) {
  // The column argument is not used; quantity and cost are drawn together within the given
  // rectangle.
  PrintCantidadYCosto(canvas, rect, line);
}

void TKelvoCargosInventario::InitVariablesParticulares(PostingRun& run) {
  TKelvoInventarioDocumento::InitVariablesParticulares(run);
  // Set after the base has filled the run, so that nothing there overwrites the user's option.
  run.UpdatePrecCompuesto = AllowCambioPreciosCompuesto;
}
