/*
 * Shows a partial discount over its parent window and lets the user change the discount, the final
 * price or the rounding. The widgets calculate nothing: each edit goes to the model, and
 * ShowValues then copies the figures back, so a change in one field can move the others. Typed
 * text waits behind a flag until its field loses focus; Aceptar also applies a waiting discount.
 * The outcome reaches the owner through OnAceptar and OnCancelar.
 */
#include "documents/sales/panel_descuento.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/price_rounding.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/sales/partial_discount.h"
#include "documents/sales/sales_currency.h"
#include "core/qt_text.h"

namespace {

constexpr int kLeft = 12, kCaptionWidth = 130, kEditWidth = 110, kRowHeight = 23;

// Qt reports the main key as Key_Return and the keypad one as Key_Enter.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// The tax, rounding and final price rows and the buttons get no position here, because Relayout
// places them from the model's layout.
TPanelDescuento::TPanelDescuento(TPartialDiscount& model, QWidget* parent) : QFrame(parent), model_(model) {
  setObjectName("PanelDescuento");
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setAutoFillBackground(true);
  auto* title = new QLabel(QString::fromUtf8("Descuentos parciales del Item"), this);
  title->setObjectName("Label_TituloDescuento");
  title->setGeometry(kLeft, 8, 330, kRowHeight);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto caption = [this](const char* name, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(name);
    return label;
  };
  // Calculated amounts take no focus, so Enter and Tab pass over them.
  auto amount = [this](const char* name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
    return edit;
  };
  auto place = [](QWidget* label, QWidget* edit, int top) {
    label->setGeometry(kLeft, top, kCaptionWidth, kRowHeight);
    edit->setGeometry(kLeft + kCaptionWidth, top, kEditWidth, kRowHeight);
  };
  place(caption("Etiqueta_Precio", "Precio :"), Edit_Precio = amount("Edit_Precio"), 40);
  EditDescuento = new QLineEdit(this);
  EditDescuento->setObjectName("EditDescuento");
  EditDescuento->setAlignment(Qt::AlignRight);
  place(caption("Etiqueta_Descuento", "Descuento :"), EditDescuento, 69);
  Label_Descuento = caption("Label_Descuento", "0.00 %");
  Label_Descuento->setGeometry(kLeft + kCaptionWidth + kEditWidth + 6, 69, 90, kRowHeight);
  place(caption("Etiqueta_PrecioDescuento", "Precio - descuento:"), Edit_PrecioDescuento = amount("Edit_PrecioDescuento"),
        98);
  Etiqueta_IVA1 = caption("Etiqueta_IVA1", "I.V.A. :");
  Edit_IVA1 = amount("Edit_IVA1");
  Label_IVA1 = caption("Label_IVA1", "");
  Etiqueta_IVA2 = caption("Etiqueta_IVA2", "I.U.P.S.");
  Edit_IVA2 = amount("Edit_IVA2");
  Label_IVA2 = caption("Label_IVA2", "");
  Etiqueta_TipoRound = caption("Etiqueta_TipoRound", "Tipo de Redondeo :");
  TipoRound = new QComboBox(this);
  TipoRound->setObjectName("TipoRound");
  // The combo index is the rounding kind itself, so the captions must stay in the model's order.
  for (int kind = 0; kind < TPartialDiscount::kTiposPanel; ++kind) TipoRound->addItem(QString::fromUtf8(kRoundingCaptions[kind]));
  Etiqueta_PrecioFinal = caption("Etiqueta_PrecioFinal", "Precio Final :");
  Edit_PrecioFinal = new TKelvoNumberEdit(this);
  Edit_PrecioFinal->setObjectName("Edit_PrecioFinal");
  B_AceptarDescuento001 = new QPushButton("&Aceptar", this);
  B_AceptarDescuento001->setObjectName("B_AceptarDescuento001");
  B_CancelarDescuento002 = new QPushButton("&Cancelar", this);
  B_CancelarDescuento002->setObjectName("B_CancelarDescuento002");
  B_CancelarDescuento002->setProperty("Tag", 1);
  for (QWidget* w : std::initializer_list<QWidget*>{EditDescuento, Edit_PrecioFinal, TipoRound}) w->installEventFilter(this);

  connect(EditDescuento, &QLineEdit::textEdited, this, [this] {
    // Typing or pasting: the values no longer stand, no rounding.
    descuento_typed_ = true;
    model_.RecalcDescuento(false);
    QSignalBlocker block(TipoRound);
    TipoRound->setCurrentIndex(0);
  });
  // Only marks the price as changed; the model gets the value when the field is left.
  connect(Edit_PrecioFinal, &QLineEdit::textEdited, this, [this] { final_typed_ = true; });
  // Only the user's choice rounds; the program sets the combo silently.
  connect(TipoRound, &QComboBox::activated, this, [this](int index) { TipoRoundChange(index); });
  // A discount still waiting because its field kept the focus is applied before the callback runs;
  // otherwise the commit does nothing.
  connect(B_AceptarDescuento001, &QPushButton::clicked, this, [this] {
    CommitDescuento();
    if (OnAceptar) OnAceptar();
  });
  // The panel stays open here; closing it is left to the callback.
  connect(B_CancelarDescuento002, &QPushButton::clicked, this, [this] {
    if (OnCancelar) OnCancelar();
  });
  resize(370, TPanelDescuentoLayout().Height);
  // An explicit hide keeps the panel from appearing together with its parent before Open is
  // called.
  hide();
}

void TPanelDescuento::Open(bool final_read_only) {
  Edit_PrecioFinal->setReadOnly(final_read_only);
  Edit_PrecioFinal->setFocusPolicy(final_read_only ? Qt::NoFocus : Qt::StrongFocus);
  // Must come before the centring, since it ends in Relayout, which sets the height used there. In
  // a window 800 wide the panel, 370 wide, lands at x = 215.
  ShowValues();
  if (QWidget* window = parentWidget())
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
  B_AceptarDescuento001->setEnabled(true);
  B_CancelarDescuento002->setEnabled(true);
  show();
  raise();
  EditDescuento->setFocus();
  EditDescuento->selectAll();
}

// Open enables both buttons again, so a new way of showing the panel has to do the same.
void TPanelDescuento::Close() {
  hide();
  B_AceptarDescuento001->setEnabled(false);
  B_CancelarDescuento002->setEnabled(false);
}

void TPanelDescuento::ShowValues() {
  // While this is set, TipoRoundChange ignores the combo, so filling the panel can't start another
  // calculation.
  loading_ = true;
  Edit_Precio->setText(Q(MontoText(model_.Precio)));
  EditDescuento->setText(Q(model_.DescuentoText()));
  Label_Descuento->setText(Q(model_.LabelDescuentoText()));
  Edit_PrecioDescuento->setText(Q(MontoText(model_.PrecioDescuento)));
  Label_IVA1->setText(Q(model_.TaxLabelText(1)));
  Edit_IVA1->setText(Q(MontoText(model_.Taxes[0].Amount)));
  Label_IVA2->setText(Q(model_.TaxLabelText(2)));
  Edit_IVA2->setText(Q(MontoText(model_.Taxes[1].Amount)));
  {
    QSignalBlocker block(TipoRound);
    TipoRound->setCurrentIndex(model_.TipoRoundIndex());
  }
  Edit_PrecioFinal->SetInitText(model_.PrecioFinal);
  // The fields now match the model, so nothing is waiting; a flag left set would send the
  // formatted text back as if typed.
  descuento_typed_ = final_typed_ = false;
  loading_ = false;
  Relayout();
}

// A negative top in the layout hides that row and leaves its old geometry alone; the panel's
// height follows the rows that remain.
void TPanelDescuento::Relayout() {
  const TPanelDescuentoLayout layout = model_.Layout();
  auto row = [](QWidget* caption, QWidget* edit, QWidget* label, int top) {
    for (QWidget* w : {caption, edit, label})
      if (w != nullptr) w->setVisible(top >= 0);
    if (top < 0) return;
    caption->setGeometry(kLeft, top, kCaptionWidth, kRowHeight);
    edit->setGeometry(kLeft + kCaptionWidth, top, kEditWidth, kRowHeight);
    if (label != nullptr) label->setGeometry(kLeft + kCaptionWidth + kEditWidth + 6, top, 90, kRowHeight);
  };
  row(Etiqueta_IVA1, Edit_IVA1, Label_IVA1, layout.Tax1Top);
  row(Etiqueta_IVA2, Edit_IVA2, Label_IVA2, layout.Tax2Top);
  row(Etiqueta_TipoRound, TipoRound, nullptr, layout.RoundTop);
  // Runs after the row call, which gave the combo the plain edit width. The extra 96 covers the
  // gap of 6 and the label column of 90, which this row doesn't use.
  TipoRound->setGeometry(kLeft + kCaptionWidth, layout.RoundTop, kEditWidth + 96, kRowHeight);
  row(Etiqueta_PrecioFinal, Edit_PrecioFinal, nullptr, layout.FinalTop);
  B_AceptarDescuento001->setGeometry(kLeft + 90, layout.ButtonsTop, 90, 25);
  B_CancelarDescuento002->setGeometry(kLeft + 190, layout.ButtonsTop, 90, 25);
  resize(width(), layout.Height);
}

void TPanelDescuento::CommitDescuento() {
  if (descuento_typed_) EditDescuentoExit();
}

// If the model refuses the text, RecalcDescuento(true) runs instead. Either way the model's own
// exit step follows and ShowValues replaces what was typed.
void TPanelDescuento::EditDescuentoExit() {
  if (!model_.SetDescuentoText(EditDescuento->text().toStdString())) {
    model_.RecalcDescuento(true);
  }
  descuento_typed_ = false;
  model_.EditDescuentoExit();
  ShowValues();
}

// Leaving an untouched field must not recalculate from its displayed price, hence the typed flag.
void TPanelDescuento::Edit_PrecioFinalExit() {
  if (Edit_PrecioFinal->isReadOnly() || !final_typed_) return;
  final_typed_ = false;
  model_.Edit_PrecioFinalExit(Edit_PrecioFinal->Value());
  ShowValues();
}

// Qt uses index -1 for a combo with no selection, which is no rounding kind.
void TPanelDescuento::TipoRoundChange(int index) {
  if (loading_ || index < 0) return;
  model_.TipoRoundChange(index);
  ShowValues();
}

bool TPanelDescuento::eventFilter(QObject* watched, QEvent* event) {
  // Qt also sends FocusOut when the window is deactivated, so switching to another window commits
  // a typed value too. The event still goes on to the widget.
  if (event->type() == QEvent::FocusOut) {
    if (watched == EditDescuento && descuento_typed_) EditDescuentoExit();
    if (watched == Edit_PrecioFinal) Edit_PrecioFinalExit();
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The combo keeps Enter for its own use. For the edits, moving the focus is what commits the
    // typed value, through FocusOut.
    if (IsEnter(key->key()) && watched != TipoRound) {
      // Enter goes on to the next control, as in the rest of the program.
      focusNextChild();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      if (OnCancelar) OnCancelar();
      return true;
    }
    // The key is not consumed, so the edit still deletes the text afterwards. Unlike textEdited,
    // this also runs when Delete removes nothing, for example with the caret at the end.
    if (watched == EditDescuento && key->key() == Qt::Key_Delete) {
      // Delete resets the rounding like typing does.
      descuento_typed_ = true;
      model_.RecalcDescuento(false);
      QSignalBlocker block(TipoRound);
      TipoRound->setCurrentIndex(0);
    }
  }
  return QFrame::eventFilter(watched, event);
}
