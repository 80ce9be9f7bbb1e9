/*
 * Both focus handlers let QLineEdit react first and then adjust the caret, the hint or the text.
 */
#include "core/widgets/kelvo_edit.h"

#include <QFocusEvent>

#include "core/widgets/eform.h"

namespace {

constexpr int kQtUnlimitedLength = 32767;

}  // namespace

int32_t EditMaxLength(const QLineEdit& edit) {
  return edit.maxLength() >= kQtUnlimitedLength ? 0 : edit.maxLength();
}

TKelvoEdit::TKelvoEdit(QWidget* parent) : QLineEdit(parent) {}

void TKelvoEdit::focusInEvent(QFocusEvent* event) {
  const int caret = cursorPosition();
  QLineEdit::focusInEvent(event);
  // The caret was read before the base call because selecting moves it; setCursorPosition also
  // drops the selection.
  if (!AutoSelect && hasSelectedText()) setCursorPosition(caret);
  if (event->reason() != Qt::PopupFocusReason) ShowControlHint(this);
}

void TKelvoEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (event->reason() == Qt::PopupFocusReason) return;
  setCursorPosition(0);
  const int32_t length = EditMaxLength(*this);
  // A length of 0 means no limit, so there is no width to pad to.
  if (FillCero && length > 0 && !text().isEmpty() && text().size() < length) {
    setText(QString(length - text().size(), QLatin1Char('0')) + text());
    setCursorPosition(0);
  }
}
