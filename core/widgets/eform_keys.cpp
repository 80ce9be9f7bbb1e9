// The base window's keyboard: every key of its controls passes here first.
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include "core/settings.h"
#include "core/widgets/control_codes.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/keyboard_entry.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/tool_windows.h"

namespace {

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

bool IsButton(const QWidget* widget) {
  return qobject_cast<const QPushButton*>(widget) != nullptr || qobject_cast<const QToolButton*>(widget) != nullptr;
}

template <typename T>
T* SelfOrAncestor(QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (auto* found = qobject_cast<T*>(widget)) return found;
    if (widget->isWindow()) break;
  }
  return nullptr;
}

// Controls whose own keys the window leaves alone (only Esc goes further).
bool IsListLike(QWidget* focus, bool look_up_dropped) {
  if (SelfOrAncestor<QCalendarWidget>(focus) != nullptr || qobject_cast<QListView*>(focus) != nullptr) return true;
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->view()->isVisible()) return true;
  return look_up_dropped && GetBooleanProperty(focus, QStringLiteral("LookupCombo"));
}

// Text controls that take Enter as a line break.
bool WantsEnter(QWidget* focus) {
  if (auto* memo = qobject_cast<QPlainTextEdit*>(focus)) return !memo->isReadOnly();
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return !text->isReadOnly();
  return SelfOrAncestor<QCalendarWidget>(focus) != nullptr;
}

// Up at the first line of a memo, Down before an empty (or no) next line.
bool MemoAtEdge(const QPlainTextEdit& memo, bool up) {
  const QTextBlock block = memo.textCursor().block();
  if (up) return block.blockNumber() == 0;
  const QTextBlock next = block.next();
  return !next.isValid() || next.text().isEmpty();
}

}  // namespace

bool TEForm::eventFilter(QObject* watched, QEvent* event) {
  // Listening, the window saw this event before the object's own filters.
  if (Listening()) return false;
  return PressAltButton(*this, watched, event) || FormEventFilter(watched, event);
}


bool TEForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->objectName() == QLatin1String("Image1")) {
    // A click on the window's picture closes it.
    if (auto* picture = qobject_cast<QWidget*>(watched); picture != nullptr && picture->window() == this) {
      CloseWindow();
      return true;
    }
    return false;
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    if (auto* control = qobject_cast<QWidget*>(watched); control != nullptr && control->window() == this)
      SelectProposedText(watched, event);
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return false;
  // Only the first delivery counts: an ignored key travels on to the parents.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus->window() == this && focus != this) {
    if (widget != focus) return false;
  } else {
    if (widget != this) return false;
    focus = nullptr;
  }
  return HandleKey(focus, static_cast<QKeyEvent*>(event));
}

bool TEForm::HandleKey(QWidget* focus, QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const bool alt = modifiers & Qt::AltModifier;

  if (IsEnter(event) && !(modifiers & (Qt::AltModifier | Qt::ControlModifier)) &&
      !(focus != nullptr && WantsEnter(focus))) {
    return DialogKey(focus, event);
  }

  // 1. Ctrl shortcuts.
  if (modifiers == Qt::ControlModifier && !(event->modifiers() & Qt::KeypadModifier)) {
    switch (key) {
      case Qt::Key_A: OpenGaveta(true); return true;
      case Qt::Key_D: WMSysCommand(kCmdCalendario); return true;
      case Qt::Key_E: ActiveSeriales(); return true;
      case Qt::Key_H: ActiveCapacity(); return true;
      case Qt::Key_M: ActiveMonedas(); return true;
      case Qt::Key_P: PrintForm(); return true;
      case Qt::Key_R: ConsultaRIF(); return true;
      case Qt::Key_S:
        if (!Settings().ShowSystemModule) break;
        WMSysCommand(kCmdSistema);
        return true;
      case Qt::Key_T:
        SourceControl = focus;
        WMSysCommand(kCmdCalculadora);
        return true;
      default: break;
    }
  } else if (key == Qt::Key_F1) {
    ActivarPage();
  }

  // 2. Without a focused control Esc only closes.
  if (focus == nullptr) {
    if (key == Qt::Key_Escape && !NullEscExit) CloseWindow();
    return key == Qt::Key_Escape;
  }

  // 3. Alt on the popup edits.
  if (alt) {
    if (auto* number = qobject_cast<TKelvoNumberEdit*>(focus); number != nullptr && !number->PopupShown()) {
      if (key == Qt::Key_Down) {
        TControlCodeEvent open(kCodeOpenPopup);
        QCoreApplication::sendEvent(number, &open);
      }
      return true;
    }
    if (auto* date = qobject_cast<TKelvoDateEdit*>(focus); date != nullptr && !date->PopupShown()) return true;
    // An Alt letter or digit that pressed no button (its button disabled,
    // such as "Totalizar" while a line is open) is no text for the field.
    const bool letter = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    auto* editable = qobject_cast<QComboBox*>(focus);
    if (letter && !(modifiers & Qt::ControlModifier) &&
        (qobject_cast<QLineEdit*>(focus) != nullptr || (editable != nullptr && editable->isEditable())))
      return true;
  }

  // 4. List-like controls keep their keys.
  if (IsListLike(focus, _DropDown) && key != Qt::Key_Escape) return false;

  // 5. Special combo codes.
  const bool up_down = key == Qt::Key_Up || key == Qt::Key_Down;
  auto* combo = qobject_cast<QComboBox*>(focus);
  if (FSpecialKey && combo != nullptr && !combo->view()->isVisible() && up_down) {
    TControlCodeEvent code(key == Qt::Key_Up ? kCodeComboUp : kCodeComboDown);
    QCoreApplication::sendEvent(combo, &code);
    return true;
  }
  if (FNoAllowKey) return false;

  // 6. Up and Down withheld from controls they would change.
  bool moves = true;
  if (up_down) {
    auto* memo = qobject_cast<TMemoKelvo*>(focus);
    const bool withheld = combo != nullptr || qobject_cast<QAbstractSpinBox*>(focus) != nullptr ||
                          qobject_cast<QAbstractSlider*>(focus) != nullptr ||
                          (memo != nullptr && MemoAtEdge(*memo, key == Qt::Key_Up));
    if (withheld && alt) return true;
    // Multi-line text and item views move their own caret or row.
    if (!withheld && (qobject_cast<QPlainTextEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr ||
                      SelfOrAncestor<QAbstractItemView>(focus) != nullptr)) {
      moves = false;
    }
  }

  // 7. Esc closes; Up and Down move between fields.
  if (key == Qt::Key_Escape) {
    if (_DropDown || NullEscExit) return false;
    CloseWindow();
    return true;
  }
  if (up_down && moves && !alt) {
    MoveFocus(key == Qt::Key_Down);
    return true;
  }
  return false;
}

bool TEForm::DialogKey(QWidget* focus, QKeyEvent* event) {
  ForceHint(QString());
  if (FStandardKeyHandling || !FDOSEmulation) return false;  // the control and keyPressEvent decide
  if (focus != nullptr && IsButton(focus)) {
    static_cast<QAbstractButton*>(focus)->click();
  } else {
    MoveFocus(!(event->modifiers() & Qt::ShiftModifier));
  }
  return true;
}

void TEForm::MoveFocus(bool next) {
  focusNextPrevChild(next);
  if (QWidget* focus = QApplication::focusWidget()) ShowControlHint(focus);
}

void TEForm::keyPressEvent(QKeyEvent* event) {
  // Keys the controls left unused arrive here. QDialog's Esc (reject with
  // result 0) never runs. At the focused control HandleKey consumed every
  // Esc it closed on; one that still arrives was either refused there
  // (dropped down, Esc off, or a window that moves by itself) or sent to the
  // window itself while a control has the focus, which HandleKey never
  // sees: that one closes on the same terms.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (!_DropDown && !NullEscExit && !FNoAllowKey) CloseWindow();
    return;
  }
  const bool plain_enter = IsEnter(event) && !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier));
  if (!plain_enter || FStandardKeyHandling) {
    QDialog::keyPressEvent(event);
    return;
  }
  // Plain mode: a focused button or the default button takes Enter, else it
  // moves to the next field.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus->window() == this && IsButton(focus)) {
    static_cast<QAbstractButton*>(focus)->click();
  } else if (auto* default_button = [this]() -> QPushButton* {
               for (QPushButton* button : findChildren<QPushButton*>()) {
                 if (button->isDefault() && button->isVisible() && button->isEnabled()) return button;
               }
               return nullptr;
             }()) {
    default_button->click();
  } else {
    MoveFocus(!(event->modifiers() & Qt::ShiftModifier));
  }
  event->accept();
}
