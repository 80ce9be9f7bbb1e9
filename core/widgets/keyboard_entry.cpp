#include "core/widgets/keyboard_entry.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_popup_edit.h"

#ifdef KELVO_KEY_ROUTING
#include <xcb/xcb.h>

#include "core/widgets/type_ahead_queue.h"
#endif

namespace {

// Set on a field that lost the keyboard to another window or to its own
// popup: coming back, its caret stays.
const char* const kKeepsCaret = "kelvo_keeps_caret";
const char* const kHoldsNoKeys = "kelvo_holds_no_keys";

// Buttons pressed by their letter whose press has not run yet: the keys
// typed after the letter are for what the press shows (the window it
// opens, the field it gives the keyboard), not for the button.
int pending_presses = 0;

// The single-line text a field edits, when it may propose one.
QLineEdit* ProposedTextOf(QObject* watched) {
  if (auto* combo = qobject_cast<QComboBox*>(watched)) return combo->isEditable() ? combo->lineEdit() : nullptr;
  auto* edit = qobject_cast<QLineEdit*>(watched);
  // An editable combo box's own edit takes the focus through the box.
  if (edit == nullptr || qobject_cast<QComboBox*>(edit->parentWidget()) != nullptr) return nullptr;
  return edit;
}

// A figure the field proposes (a cost, a quantity, a price): digits with
// their separators and sign. Other texts (a prefix such as "?" that the
// clerk completes) keep the caret at their end.
bool IsFigure(const QString& text) {
  bool digit = false;
  for (const QChar c : text) {
    if (c.isDigit()) {
      digit = true;
    } else if (c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char(' ') &&
               c != QLatin1Char('%')) {
      return false;
    }
  }
  return digit;
}

bool AutoSelects(const QLineEdit& edit) {
  if (auto* kelvo = qobject_cast<const TKelvoEdit*>(&edit)) return kelvo->AutoSelect;
  if (auto* popup = qobject_cast<const TKelvoPopupEdit*>(&edit)) return popup->AutoSelect;
  return true;
}

}  // namespace

void SelectProposedText(QObject* watched, const QEvent* event) {
  if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return;
  QLineEdit* edit = ProposedTextOf(watched);
  if (edit == nullptr) return;
  const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
  if (event->type() == QEvent::FocusOut) {
    watched->setProperty(kKeepsCaret, reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason);
    return;
  }
  const bool keeps_caret = watched->property(kKeepsCaret).toBool();
  watched->setProperty(kKeepsCaret, QVariant());
  if (keeps_caret || reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason) return;
  if (edit->isReadOnly() || !AutoSelects(*edit) || !IsFigure(edit->text())) return;
  edit->selectAll();
}

bool PressAltButton(QWidget& window, QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  const int code = key->key();
  const bool letter = (code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9);
  if (modifiers != Qt::AltModifier || !letter) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != &window) return false;
  // The window's own focus, also while the platform has not activated it.
  QWidget* focus = window.focusWidget();
  if (widget != (focus != nullptr ? focus : &window)) return false;
  const QKeySequence wanted(Qt::ALT | code);
  bool off = false;
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->window() != &window || QKeySequence::mnemonic(button->text()) != wanted) continue;
    if (!button->isVisible() || !button->isEnabled()) {
      off = true;
      continue;
    }
    event->accept();
    if (event->type() != QEvent::KeyPress) return true;
    if (button->isCheckable()) {
      // A choice takes the keyboard and is chosen at once, as its letter
      // does without this rule: the next key (a space, a typed address)
      // belongs to it.
      if (button->focusPolicy() != Qt::NoFocus) button->setFocus(Qt::ShortcutFocusReason);
      button->click();
      return true;
    }
    // Pressed once the key has been delivered: the button may open a modal
    // window, which must not run inside the key's delivery.
    ++pending_presses;
    QMetaObject::invokeMethod(
        qApp,
        [pressed = QPointer<QAbstractButton>(button)] {
          --pending_presses;
          if (pressed != nullptr) pressed->click();
        },
        Qt::QueuedConnection);
    return true;
  }
  // A button that is off takes its letter all the same: it types nothing.
  if (off && event->type() == QEvent::KeyPress) return true;
  return false;
}

void SetHoldsNoKeys(QWidget* window, bool holds_no_keys) {
  window->setProperty(kHoldsNoKeys, holds_no_keys ? QVariant(true) : QVariant());
}

#ifdef KELVO_KEY_ROUTING

namespace {

// Marks a key event the router sent back to the X server itself (a byte
// of the event that the server passes on unchanged).
constexpr uint8_t kReplayMark = 0x4b;

bool HoldsNoKeys(const QWindow* window) {
  if (window == nullptr) return false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget->property(kHoldsNoKeys).toBool();
  }
  return false;
}

QWindow* WindowOfId(xcb_window_t id) {
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->handle() != nullptr && window->winId() == id) return window;
  }
  return nullptr;
}

// A window hidden or destroyed since the X server gave it the key (a
// popup the key before closed, a window closing): the key is for the
// window that has the keyboard now. Qt gives it to the hidden window,
// which drops it.
bool Gone(const QWindow* window) { return window == nullptr || !window->isVisible(); }

// Whether the modal window blocks the keys of that window (one unknown to
// the program, a window just destroyed, is blocked).
bool Blocked(QWindow* window, QWindow* modal) {
  if (modal == nullptr) return false;
  if (window == nullptr) return true;
  if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return false;
  for (QWindow* w = window; w != nullptr; w = w->transientParent()) {
    if (w == modal) return false;
  }
  if (modal->modality() == Qt::ApplicationModal) return true;
  for (QWindow* w = modal->transientParent(); w != nullptr; w = w->transientParent()) {
    if (w == window) return true;
  }
  return false;
}

// On X the keys go to the window that had the keyboard when they were
// typed; Qt drops those of a window that a modal one blocks. Such keys,
// and all keys while a window that holds none is the modal one, are kept,
// and sent back to the X server once the window that takes them has the
// keyboard, where they queue after any typed meanwhile (which follow them
// the same way).
class TKeyRouter : public QAbstractNativeEventFilter {
 public:
  explicit TKeyRouter(xcb_connection_t* connection) : connection_(connection) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* key = static_cast<xcb_key_press_event_t*>(message);
    const uint8_t kind = key->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const bool replayed = (key->response_type & 0x80) != 0 && key->pad0 == kReplayMark;
    const bool was_empty = queue_.Empty();
    if (replayed) {
      key->response_type = kind;
      key->pad0 = 0;
      // Sent back after an Alt letter not yet delivered, or whose press has
      // not run, or to a window gone meanwhile: kept again, before the keys
      // typed after it.
      if (queue_.Replayed(*key, after_alt_ || pending_presses > 0 || Gone(WindowOfId(key->event)))) {
        Kept(was_empty);
        return true;
      }
      PassAlt(*key);
      return false;
    }
    ForgetLost();
    QWindow* modal = QGuiApplication::modalWindow();
    QWindow* window = WindowOfId(key->event);
    const bool must_hold =
        after_alt_ || pending_presses > 0 || HoldsNoKeys(modal) || Gone(window) || Blocked(window, modal);
    if (queue_.Typed(*key, must_hold)) {
      Kept(was_empty);
      return true;
    }
    PassAlt(*key);
    return false;
  }

 private:
  // Qt delivers a key after the filter has seen those that follow it: the
  // keys after an Alt letter wait until it has been delivered (and the
  // button it presses has been pressed), so that they reach what the press
  // shows rather than the button.
  void PassAlt(const xcb_key_press_event_t& key) {
    if ((key.response_type & 0x7f) != XCB_KEY_PRESS || (key.state & XCB_MOD_MASK_1) == 0) return;
    if (!after_alt_) {
      QTimer::singleShot(0, qApp, [this] {
        after_alt_ = false;
        Release();
      });
    }
    after_alt_ = true;
  }

  // The first key kept starts the look for the window that takes them.
  void Kept(bool first) {
    if (!first) return;
    held_since_.start();
    QTimer::singleShot(0, qApp, [this] { Release(); });
  }
  // A key sent back to a window destroyed before it arrived never comes.
  void ForgetLost() {
    if (queue_.Travelling() > 0 && sent_.elapsed() > 1000) queue_.ForgetTravelling();
  }

  // Gives the kept keys back, in order, once the window that takes them has
  // the keyboard; until then looks again from each turn of whichever event
  // loop runs. A window that never gets the keyboard (refused by the window
  // manager) has them after two seconds, rather than a keyboard that types
  // nothing.
  void Release() {
    if (queue_.Empty()) return;
    ForgetLost();
    QWindow* modal = QGuiApplication::modalWindow();
    QWindow* focus = QGuiApplication::focusWindow();
    // Keys sent back earlier and not yet in go before these.
    const bool busy = HoldsNoKeys(modal) || after_alt_ || pending_presses > 0 || !queue_.MaySend();
    auto usable = [](QWindow* window) { return window != nullptr && window->handle() != nullptr && !Gone(window); };
    const bool focus_takes = usable(focus) && !Blocked(focus, modal);
    const bool ready = !busy && focus_takes;
    if (!ready && (busy || held_since_.elapsed() < 2000)) {
      if (!busy && modal != nullptr && focus != modal) modal->requestActivate();
      if (busy) held_since_.start();
      QTimer::singleShot(10, qApp, [this] { Release(); });
      return;
    }
    QWindow* target = focus_takes ? focus : modal;
    if (!usable(target)) {
      queue_.Clear();
      return;
    }
    for (xcb_key_press_event_t key : queue_.TakeForSending()) {
      key.event = static_cast<xcb_window_t>(target->winId());
      key.child = XCB_NONE;
      key.pad0 = kReplayMark;
      xcb_send_event(connection_, 0, key.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
    }
    xcb_flush(connection_);
    sent_.start();
  }

  xcb_connection_t* connection_;
  TTypeAheadQueue<xcb_key_press_event_t> queue_;
  bool after_alt_ = false;  // an Alt letter passed on, not yet delivered
  QElapsedTimer held_since_;
  QElapsedTimer sent_;
};

// The program's X connection once the routing is installed.
xcb_connection_t* routing_connection = nullptr;

// A window that closes gives the keyboard back to the modal window left,
// or to the window it was opened from, where the platform does not (an X
// server without a window manager gives it to none, and the keys typed
// next are lost).
class TKeyboardReturn : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close && event->type() != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
      return false;
    if (event->type() == QEvent::Close) {
      HandKeyboardBack(window);
      return false;
    }
    // Once the closing is over; a window that took the keyboard meanwhile
    // keeps it.
    QWidget* opener = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    QTimer::singleShot(0, this, [opener = QPointer<QWidget>(opener)] {
      if (QApplication::activeWindow() != nullptr) return;
      QWidget* next = QApplication::activeModalWidget();
      if (next == nullptr) next = opener;
      if (next != nullptr && next->isVisible()) next->activateWindow();
    });
    return false;
  }
};

}  // namespace

void HandKeyboardBack(QWidget* window) {
  if (routing_connection == nullptr || window == nullptr || !window->isWindow() || !window->isVisible()) return;
  QWindow* own = window->windowHandle();
  if (own == nullptr || own->handle() == nullptr) return;
  // A window without a parent was shown over the one active then.
  QWindow* opener = window->parentWidget() != nullptr ? window->parentWidget()->window()->windowHandle()
                                                      : own->transientParent();
  if (opener == nullptr || !opener->isVisible() || opener->handle() == nullptr) return;
  // Asked of the X server: a window shown for a moment (a print job's) may
  // have had the keyboard from the window manager before the program heard
  // of it, and one that never had it takes it from nobody.
  const xcb_window_t id = static_cast<xcb_window_t>(own->winId());
  xcb_get_input_focus_reply_t* focus =
      xcb_get_input_focus_reply(routing_connection, xcb_get_input_focus(routing_connection), nullptr);
  const bool has_keyboard = focus != nullptr && focus->focus == id;
  free(focus);
  if (!has_keyboard) return;
  // Set by the program itself, which has the keyboard, rather than asked of
  // the window manager: a manager's late answer would take the keyboard
  // from the window shown meanwhile.
  xcb_set_input_focus(routing_connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(opener->winId()),
                      XCB_CURRENT_TIME);
  xcb_flush(routing_connection);
  // A closing refused (the window still shown once the event is over)
  // takes the keyboard back.
  QTimer::singleShot(0, qApp, [kept = QPointer<QWidget>(window)] {
    if (kept != nullptr && kept->isVisible()) kept->activateWindow();
  });
}

void InstallKeyRouting() {
  static TKeyRouter* router = nullptr;
  if (router != nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  router = new TKeyRouter(x11->connection());
  routing_connection = x11->connection();
  QCoreApplication::instance()->installNativeEventFilter(router);
  QCoreApplication::instance()->installEventFilter(new TKeyboardReturn(QCoreApplication::instance()));
}

#else

void InstallKeyRouting() {}
void HandKeyboardBack(QWidget*) {}

#endif
