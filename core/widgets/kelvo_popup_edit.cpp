/*
 * Opens the popup by three routes, the button, Alt+Down and a posted control code, each of which
 * first checks PopupShown so that an open popup is not opened again. The subclass supplies the
 * popup itself and may act in Entered.
 */
#include "core/widgets/kelvo_popup_edit.h"

#include <algorithm>

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>

#include "core/widgets/control_codes.h"
#include "core/widgets/eform.h"

TKelvoPopupEdit::TKelvoPopupEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  button_->setObjectName(QStringLiteral("DropDownButton"));
  connect(button_, &QAction::triggered, this, [this] {
    if (!PopupShown()) PopupOpen();
  });
}

// The action's own flag, not whether the edit is on screen, so it also answers before the window
// is shown.
bool TKelvoPopupEdit::ShowButton() const { return button_->isVisible(); }

void TKelvoPopupEdit::SetShowButton(bool show) { button_->setVisible(show); }

void TKelvoPopupEdit::focusInEvent(QFocusEvent* event) {
  // Read first, because the base handler may select the whole text and move the caret.
  const int caret = cursorPosition();
  QLineEdit::focusInEvent(event);
  // Coming back from the edit's own popup is not entering the edit.
  if (event->reason() == Qt::PopupFocusReason) return;
  ShowControlHint(this);
  Entered();
  // Entered may have shortened the text, hence the limit: caret 8 in a text now 5 long becomes 5.
  // Setting the caret also drops the selection.
  if (!AutoSelect && hasSelectedText()) setCursorPosition(std::min(caret, static_cast<int>(text().size())));
}

void TKelvoPopupEdit::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier) {
    if (!ShowButton()) {
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Down) {
      if (!PopupShown()) PopupOpen();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

bool TKelvoPopupEdit::event(QEvent* event) {
  if (event->type() == TControlCodeEvent::EventType()) {
    // Without its button the edit has no popup to open.
    if (static_cast<TControlCodeEvent*>(event)->Code() == kCodeOpenPopup && ShowButton() && !PopupShown()) {
      PopupOpen();
    }
    // Consumed even when nothing was opened.
    return true;
  }
  return QLineEdit::event(event);
}
