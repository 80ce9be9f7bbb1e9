// The supplier document window's two line panels: the freight split
// (PanelFlete) and the partial discounts (PanelDescuento). Each disables the
// window while it is open and gives the focus back where it was; their
// values are FreightSplit's and PurchasePartialDiscount's.
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/kelvo_library.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/purchases/compras_controls.h"
#include "documents/purchases/kelvo_compras_form.h"

namespace {

// The panel starts hidden and belongs to the parent, which deletes it. Its background is filled
// because a child widget without one would let the window's controls show through.
QFrame* RaisedPanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setAutoFillBackground(true);
  panel->hide();
  return panel;
}

// The panel's "&Aceptar" (tag 0) and "&Cancelar" (tag 1) on row `row`.
void AddPanelButtons(QFrame* panel, QGridLayout* layout, int row, const char* accept, const char* cancel,
                     QPushButton*& accept_button, QPushButton*& cancel_button) {
  auto* buttons = new QHBoxLayout;
  accept_button = PanelButton(panel, buttons, accept, "&Aceptar", 0);
  cancel_button = PanelButton(panel, buttons, cancel, "&Cancelar", 1);
  layout->addLayout(buttons, row, 0, 1, 3);
}

// Both panels build their figures here. A read_only edit only displays what FreightSplit or
// PurchasePartialDiscount worked out, while the writable one takes typing and still needs its
// bounds set by the caller.
TKelvoNumberEdit* AmountEdit(QWidget* parent, const char* name, bool read_only) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->KelvoNumberObject().SetDecimales(2);
  edit->setReadOnly(read_only);
  // A figure the panel computes is shown, never visited by Tab.
  if (read_only) edit->setFocusPolicy(Qt::NoFocus);
  return edit;
}

}  // namespace

void TKelvoComprasForm::BuildPanelFlete() {
  PanelFlete = RaisedPanel(this, "PanelFlete");
  auto* layout = new QGridLayout(PanelFlete);
  FleteTitulo = NamedLabel(PanelFlete, "FleteTitulo", "");
  layout->addWidget(FleteTitulo, 0, 0, 1, 3);
  FleteEtiqueta = NamedLabel(PanelFlete, "FleteEtiqueta", "");
  layout->addWidget(FleteEtiqueta, 1, 0);
  Edit_FleteGeneral = AmountEdit(PanelFlete, "Edit_FleteGeneral", false);
  Edit_FleteGeneral->KelvoNumberObject().NNegative = true;
  // Only a starting bound: each opening in B_FleteClick replaces it with what the other lines
  // leave free.
  Edit_FleteGeneral->KelvoNumberObject().SetMaxValor(kCien);
  layout->addWidget(Edit_FleteGeneral, 1, 1);
  LabelPorcentAcumulado = NamedLabel(PanelFlete, "LabelPorcentAcumulado", "0.00%");
  layout->addWidget(LabelPorcentAcumulado, 1, 2);
  AddPanelButtons(PanelFlete, layout, 2, "B_AceptarFlete001", "B_CancelarFlete002", B_AceptarFlete001,
                  B_CancelarFlete002);
}

void TKelvoComprasForm::BuildPanelDescuento() {
  PanelDescuento = RaisedPanel(this, "PanelDescuento");
  auto* layout = new QGridLayout(PanelDescuento);
  layout->addWidget(NamedLabel(PanelDescuento, "EtiquetaPrecio", "Precio :"), 0, 0);
  Edit_Precio = AmountEdit(PanelDescuento, "Edit_Precio", true);
  layout->addWidget(Edit_Precio, 0, 1);
  // The two discounts, each an edit ("10%" or an amount) and the amount label.
  struct Row {
    const char *caption_name, *caption, *edit_name, *label_name;
    // References to the form's own pointer members, so the assignments in the loop below fill
    // EditDescuento1, LabelDescuento1 and their second pair directly.
    QLineEdit*& edit;
    QLabel*& label;
  };
  const Row rows[] = {{"EtiquetaDescuento1", "Descuento 1 :", "EditDescuento1", "LabelDescuento1", EditDescuento1,
                       LabelDescuento1},
                      {"EtiquetaDescuento2", "Descuento 2 :", "EditDescuento2", "LabelDescuento2", EditDescuento2,
                       LabelDescuento2}};
  // Row 0 holds the price, so the loop takes rows 1 and 2; the net price and the buttons are
  // placed on the fixed rows 3 and 4. A third discount would have to move both.
  int line = 1;
  for (const Row& row : rows) {
    layout->addWidget(NamedLabel(PanelDescuento, row.caption_name, row.caption), line, 0);
    row.edit = new QLineEdit(PanelDescuento);
    row.edit->setObjectName(row.edit_name);
    layout->addWidget(row.edit, line, 1);
    row.label = NamedLabel(PanelDescuento, row.label_name, "");
    layout->addWidget(row.label, line++, 2);
  }
  layout->addWidget(NamedLabel(PanelDescuento, "EtiquetaPrecioDescuento", "Precio - descuento :"), 3, 0);
  Edit_PrecioDescuento = AmountEdit(PanelDescuento, "Edit_PrecioDescuento", true);
  layout->addWidget(Edit_PrecioDescuento, 3, 1);
  Label_Descuento = NamedLabel(PanelDescuento, "Label_Descuento", "0.00 %");
  layout->addWidget(Label_Descuento, 3, 2);
  AddPanelButtons(PanelDescuento, layout, 4, "B_AceptarDescuento001", "B_CancelarDescuento002", B_AceptarDescuento001,
                  B_CancelarDescuento002);
}

// Works in both directions: false blocks the window behind a panel and true releases it. With all
// false the line list MasterItems is left in whatever state it has.
void TKelvoComprasForm::DesactiveControles(bool enable, bool all) {
  for (QMenu* menu : {MenuArchivos, MenuEditar, MenuOtros}) menu->menuAction()->setEnabled(enable);
  ToolBar1->setEnabled(enable);
  PanelTools->setEnabled(enable);
  PanelEncabezado->setEnabled(enable);
  if (all) MasterItems->setEnabled(enable);
}

// The panel is sized before it is centred, since its width and height enter the sum: 300 wide in a
// window of 800 it lands at x = 250. In a window of 200 the sum gives -50, which is held at 0 so
// the left edge stays reachable.
void TKelvoComprasForm::OpenPanel(QFrame* panel) {
  DesactiveControles(false, true);
  panel->adjustSize();
  panel->move(std::max(0, (width() - panel->width()) / 2), std::max(0, (height() - panel->height()) / 2));
  panel->show();
  panel->raise();
  // ClosePanel leaves the buttons disabled, so each opening has to enable them again.
  for (QPushButton* button : panel->findChildren<QPushButton*>()) button->setEnabled(true);
}

// The controls are enabled before the focus is returned, because a widget inside a disabled parent
// fails the isEnabled test and would never get it back. A null, hidden or still disabled widget is
// passed over.
void TKelvoComprasForm::ClosePanel(QFrame* panel, QWidget* focus) {
  DesactiveControles(true, true);
  panel->hide();
  for (QPushButton* button : panel->findChildren<QPushButton*>()) button->setEnabled(false);
  if (focus != nullptr && focus->isEnabled() && focus->isVisible()) focus->setFocus();
}

// ---- Freight.

void TKelvoComprasForm::B_FleteClick() {
  // Read before OpenPanel, which disables the window's controls and so takes the focus away from
  // the one that had it.
  FleteFocus = focusWidget();
  OpenPanel(PanelFlete);
  Edit_FleteGeneral->setFocus();
  // The edit still holds the value of the last opening. Abrir keeps it when it is not zero, cut to
  // the new maximum, and otherwise looks for a share to propose, so bound and text are both set
  // from its result.
  Flete.Abrir(Lines.Entries, Edit_FleteGeneral->Value());
  LabelPorcentAcumulado->setText(QString::fromStdString(Flete.AcumuladoText()));
  Edit_FleteGeneral->KelvoNumberObject().SetMaxValor(Flete.Maximo);
  Edit_FleteGeneral->SetInitText(Flete.Edit);
  Edit_FleteGeneral->selectAll();
}

// Tag 0 accepts and another tag only closes, leaving PorcentFlete as it was; Esc comes here with
// 1. SetEdit holds the typed value between 0 and Maximo before PorcentFlete takes it.
void TKelvoComprasForm::B_AceptarFlete001Click(int tag) {
  if (tag == 0) {
    Flete.SetEdit(Edit_FleteGeneral->Value());
    PorcentFlete = Flete.Edit;
  }
  ClosePanel(PanelFlete, FleteFocus);
}

// ---- Partial discounts.

void TKelvoComprasForm::ShowDescuento() {
  Edit_Precio->SetInitText(Descuento.Precio);
  QLineEdit* edits[] = {EditDescuento1, EditDescuento2};
  QLabel* labels[] = {LabelDescuento1, LabelDescuento2};
  for (int i = 0; i < 2; ++i) {
    edits[i]->setText(QString::fromStdString(Descuento.DescuentoText(i)));
    labels[i]->setVisible(Descuento.Descuentos[i].LabelVisible);
    labels[i]->setText(QString::fromStdString(Descuento.MontoText(i)));
  }
  Edit_PrecioDescuento->SetInitText(Descuento.PrecioDescuento);
  Label_Descuento->setText(QString::fromStdString(Descuento.LabelDescuentoText()));
}

// The discounts are rebuilt only when the entry row's price is not the net price they last gave,
// so reopening the panel on an unchanged price keeps them. A line being modified then sets them up
// from its own data through SelectedLine.
void TKelvoComprasForm::B_DescuentoClick() {
  DescuentoFocus = focusWidget();
  OpenPanel(PanelDescuento);
  const Currency typed = ComboPrecioFunction(0);
  if (typed != Descuento.PrecioDescuento) Descuento.FillDescuentosParciales(typed);
  if (IsInModify()) {
    Descuento.InitMontoDescuentoParcial(*SelectedLine(), typed);
    NoChangeExist = true;
  }
  ShowDescuento();
  EditDescuento1->setFocus();
  EditDescuento1->selectAll();
}

// Reads both discount texts whichever edit was left, and works on a copy: Descuento changes only
// when the two texts are valid, so a bad second one cannot leave the first half applied.
void TKelvoComprasForm::EditDescuento1Exit() {
  // An exit that arrives once the panel is hidden must not recalculate values that were already
  // accepted or cancelled.
  if (!PanelDescuento->isVisible()) return;
  PurchasePartialDiscount typed = Descuento;
  // A text that is no number leaves the panel as it was.
  if (!typed.SetDescuentoText(0, EditDescuento1->text().toStdString()) ||
      !typed.SetDescuentoText(1, EditDescuento2->text().toStdString()))
    return;
  typed.CalcularDescuentoParcial();
  Descuento = typed;
  ShowDescuento();
}

void TKelvoComprasForm::B_AceptarDescuento001Click(int tag) {
  if (tag == 0) {
    // A text still being edited counts even if its edit has not lost the focus. If it is no
    // number, the last valid discounts stay and are the ones accepted.
    EditDescuento1Exit();
    std::string cost;
    if (!Descuento.Aceptar(cost)) return;  // a negative price keeps the panel open
    SelectCostoPrecio->setEditText(QString::fromStdString(cost));
    _Price = Descuento.PrecioDescuento;
  }
  ClosePanel(PanelDescuento, DescuentoFocus);
}

// ---- Closing and keys.

bool TKelvoComprasForm::FormCloseQuery() {
  // An open panel has the window's controls disabled and a value pending, so it must be accepted
  // or cancelled before the window can close.
  if (PanelFlete->isVisible() || PanelDescuento->isVisible()) return false;
  return TKelvoTrasladosForm::FormCloseQuery();
}

bool TKelvoComprasForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Esc in an open panel is its "Cancelar", never the window's.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (PanelFlete->isVisible() && (widget == PanelFlete || PanelFlete->isAncestorOf(widget))) {
      B_AceptarFlete001Click(1);
      return true;
    }
    if (PanelDescuento->isVisible() && (widget == PanelDescuento || PanelDescuento->isAncestorOf(widget))) {
      B_AceptarDescuento001Click(1);
      return true;
    }
  }
  // The inherited handling runs first and its answer is kept, so the steps below add to it without
  // changing whether the event goes on; only the double click on the total decides for itself.
  const bool handled = TKelvoTrasladosForm::FormEventFilter(watched, event);
  // The cost and total of the entry row, after the item editor's own handling.
  const QEvent::Type type = event->type();
  if (SelectCostoPrecio == nullptr || EditTotal == nullptr) return handled;  // still being built
  // In an editable combo the typing happens in its inner line edit, which receives its own events,
  // so both objects are matched.
  if (watched == SelectCostoPrecio->lineEdit() || watched == SelectCostoPrecio) {
    if (type == QEvent::FocusIn) ActiveBotonesProductos(true);
    // Dropping down the combo's list also takes the focus, with the popup reason. The user has not
    // left the field then, so the exit step is skipped.
    if (type == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
      SelectCostoPrecioExit();
  } else if (watched == EditTotal) {
    if (type == QEvent::FocusIn) EditTotalEnter();
    if (type == QEvent::FocusOut) EditTotalExit();
    // A double click on the total enters the line. Returning true keeps the edit from handling the
    // click as well, which would select its text.
    if (type == QEvent::MouseButtonDblClick) {
      AceptarLinea();
      if (ItemsPanel->isHidden()) MasterItems->viewport()->update();
      return true;
    }
  } else if (watched == EditCantidad && type == QEvent::FocusOut) {
    UpdateTotalItem();
  }
  return handled;
}
