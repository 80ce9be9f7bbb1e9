/*
 * A line edit for amounts that has its text judged by shared number rules at each stage: a key
 * before it is inserted, a text after any change, and the whole when the field is entered or left.
 * No amount is stored apart from the text; Value() parses it anew at each call. Pasted amounts and
 * results of the popup calculator enter through SetInitText(), which formats them for display.
 */
#include "core/widgets/kelvo_number_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "core/pascal_format.h"
#include "core/widgets/kelvo_popup_calculator.h"
#include "core/widgets/widget_access.h"

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// Qt counts positions in UTF-16 units, the number rules in UTF-8 bytes: in "€12" position 1 is
// byte 3.
int ByteOffset(const QString& text, int position) { return static_cast<int>(text.left(position).toUtf8().size()); }

}  // namespace

TKelvoNumberEdit::TKelvoNumberEdit(QWidget* parent) : TKelvoPopupEdit(parent) {
  connect(this, &QLineEdit::textChanged, this, &TKelvoNumberEdit::TextChanged);
  SetInitText(Currency());
}

TKelvoNumberEdit::~TKelvoNumberEdit() = default;

void TKelvoNumberEdit::SetInitText(Currency value) {
  const QString previous = text();
  init_text_ = value;
  SetEditText(this, QString::fromStdString(NumberDisplayText(value, range_, porcent_, hide_separator_,
                                                           Utf8(previous), FormatSettings())));
}

void TKelvoNumberEdit::SetPorcent(TPorcent porcent) {
  porcent_ = porcent;
  setText(QString::fromStdString(ApplyPorcent(Utf8(text()), porcent)));
}

// A text that cannot be read as a number gives a default Currency, so a caller cannot tell the two
// apart.
Currency TKelvoNumberEdit::Value() const {
  Currency value;
  if (!NumberTextValue(Utf8(text()), FormatSettings(), value)) return Currency();
  return value;
}

void TKelvoNumberEdit::TextChanged(const QString& text) {
  // The setText() below emits textChanged again; the flag stops that inner call.
  if (changing_) return;
  const std::string changed = NumberTextChange(Utf8(text), range_, FormatSettings());
  // An unchanged text must not be set again, since setText() moves the caret to the end and would
  // disturb typing in the middle.
  if (changed == Utf8(text)) return;
  changing_ = true;
  setText(QString::fromStdString(changed));
  changing_ = false;
}

void TKelvoNumberEdit::Entered() {
  setText(QString::fromStdString(NumberEnterText(Utf8(text()), FormatSettings())));
  // Selecting has to follow setText(), which drops any selection.
  if (AutoSelect) selectAll();
}

void TKelvoNumberEdit::focusOutEvent(QFocusEvent* event) {
  TKelvoPopupEdit::focusOutEvent(event);
  // Leaving for the edit's own calculator is not leaving the edit.
  if (event->reason() != Qt::PopupFocusReason && !PopupShown()) Leave();
}

void TKelvoNumberEdit::Leave() {
  const TNumberExit exit =
      NumberExitText(Utf8(text()), range_, porcent_, hide_separator_, FormatSettings());
  // A text the rules do not accept on leaving is replaced by the default amount.
  if (!exit.ok) {
    SetInitText(Currency());
    return;
  }
  setText(QString::fromStdString(exit.text));
  // setText() leaves the caret at the end; moving it to the start shows a long amount from its
  // first digit.
  setCursorPosition(0);
}

void TKelvoNumberEdit::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteClipboard();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    CutText();
    return;
  }
  const QString typed = event->text();
  // Backspace counts as a character so that the rules judge it too; keys without text, such as the
  // arrows, go straight to the base class.
  const bool character = typed.size() == 1 && (typed[0].isPrint() || typed[0] == QLatin1Char('\b')) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!character) {
    TKelvoPopupEdit::keyPressEvent(event);
    return;
  }
  TEditText edit;
  const QString current = text();
  edit.text = Utf8(current);
  // With "12" selected in "€123", the start is byte 3 and the length 5 - 3 = 2.
  const int start = hasSelectedText() ? selectionStart() : cursorPosition();
  edit.selection_start = ByteOffset(current, start);
  edit.selection_length = hasSelectedText() ? ByteOffset(current, start + static_cast<int>(selectedText().size())) -
                                                  edit.selection_start
                                            : 0;
  const TKeyOutcome outcome =
      NumberKeyPress(range_, porcent_, edit, typed[0].unicode(), FormatSettings());
  // A refused key is swallowed, and a replacement sets the whole text with the caret at the end.
  // An accepted key is inserted by the base class, after which TextChanged() checks the result.
  switch (outcome.verdict) {
    case TKeyVerdict::Refuse:
      event->accept();
      return;
    case TKeyVerdict::Replace:
      setText(QString::fromStdString(outcome.text));
      end(false);
      event->accept();
      return;
    case TKeyVerdict::Accept:
      TKelvoPopupEdit::keyPressEvent(event);
      return;
  }
}

void TKelvoNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The menu's own paste, cut and delete would bypass the edit's rules.
  const struct {
    const char* name;
    void (TKelvoNumberEdit::*handler)();
  } routes[] = {{"edit-paste", &TKelvoNumberEdit::PasteClipboard},
                {"edit-cut", &TKelvoNumberEdit::CutText},
                {"edit-delete", &TKelvoNumberEdit::ClearText}};
  for (QAction* action : menu->actions()) {
    for (const auto& route : routes) {
      if (action->objectName() == QLatin1String(route.name)) {
        // The standard handler has to go first, or both would run on one click.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, route.handler);
      }
    }
  }
  menu->popup(event->globalPos());
}

void TKelvoNumberEdit::PasteClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString pasted = clipboard->text();
  // Happens whether or not the text is then accepted, so a second paste finds nothing.
  clipboard->clear();
  PasteText(pasted);
}

bool TKelvoNumberEdit::PasteText(const QString& pasted) {
  Currency value;
  if (pasted.isEmpty() || isReadOnly() || !NumberPasteValue(Utf8(pasted), range_, FormatSettings(), value)) {
    return false;
  }
  SetInitText(value);
  if (OnPaste) OnPaste(this);
  return true;
}

void TKelvoNumberEdit::CutText() {
  // The handler runs before the cut and still sees the text; ClearText() keeps the same order.
  if (OnCut) OnCut(this);
  cut();
}

void TKelvoNumberEdit::ClearText() {
  if (OnClear) OnClear(this);
  if (!isReadOnly()) del();
}

void TKelvoNumberEdit::PopupOpen() {
  // The calculator is made at the first opening and reused; each opening starts it from the edit's
  // present value.
  if (calculator_ == nullptr) {
    calculator_ = new TKelvoPopupCalculator(this);
    calculator_->OnEquals = [this](Currency value) { CalculatorResult(value); };
  }
  calculator_->Start(Value());
  calculator_->adjustSize();
  calculator_->move(mapToGlobal(QPoint(0, height())));
  calculator_->show();
  calculator_->setFocus();
}

bool TKelvoNumberEdit::PopupShown() const { return calculator_ != nullptr && calculator_->isVisible(); }

void TKelvoNumberEdit::CalculatorResult(Currency value) {
  // With a range of 0 to 100, a result of 250 becomes 100. std::clamp needs the minimum not to
  // exceed the maximum.
  SetInitText(std::clamp(value, range_.MinValor(), range_.MaxValor()));
  // setText() resets the modified mark, so it is set after the text.
  setModified(true);
  calculator_->hide();
  setFocus();
  deselect();
  end(false);
  if (OnPaste) OnPaste(this);
}
