// What a clerk types reaches the field that shows it, however the platform
// activates windows.
//
// Proposed figures: a single-line field holding a figure (a cost, a
// quantity, a price) that takes the keyboard by the window's keys or by the
// program (Enter, Tab, the window shown or the field chosen by the program)
// shows it selected, so that what the clerk types replaces it. A click
// places the caret, coming back from the field's own popup or from another
// window keeps it where it was; other texts keep the caret at their end.
//
// Typing ahead: on an X server the keys typed just after a window was asked
// for reach the window that had the keyboard, which the new modal window
// blocks, and Qt drops them. They are given to the modal window instead,
// in the order typed. While a window that holds no keys of its own is the
// modal one (the posting's progress window, closing as soon as its work is
// done), the keys are kept and given, in order, to the window that shows
// after it. The keys typed after an Alt letter wait until the button it
// presses has been pressed, and go to what the press shows (the window it
// opens, the field it gives the keyboard), not to the button. Keys the X
// server gave a window hidden since (a list closed by the Enter before
// them) go to the window that has the keyboard now. A window
// that closes gives the keyboard back to the modal window left, or to the
// window it was opened from, where the platform gives it to none (an X
// server without a window manager).
#pragma once

class QEvent;
class QObject;
class QWidget;

// The proposed-figure rule for one focus event of the program (FocusIn and
// FocusOut; other events are ignored). Every window calls it for the focus
// events of its controls.
void SelectProposedText(QObject* watched, const QEvent* event);

// Alt letters and digits of a window: one whose button is enabled and
// shown presses it from any field, before the window's own key handling;
// one whose button is off types nothing. For the window's key events
// (shortcut overrides and key presses); true: the event is taken.
bool PressAltButton(QWidget& window, QObject* watched, QEvent* event);

// Installs the typing-ahead routing for the program (once; nothing on
// platforms other than X).
void InstallKeyRouting();

// A window about to hide that has the keyboard hands it to the window it
// was opened from first: once the window is unmapped the X server gives it
// to no window of the program (under a window manager, to the manager's
// own), and the keys typed until the next window takes it are lost. The
// windows call it before they hide (a dialog that ends hides without a
// close event). Nothing where the routing is not installed.
void HandKeyboardBack(QWidget* window);

// Property of a page of a window's stacked pages that carries buttons of
// its own: while it shows, the window's common buttons are hidden, so its
// letters are given apart from theirs.
inline constexpr const char* kPageWithOwnButtons = "kelvo_page_own_buttons";

// Marks a window as one that holds no keys: while it is the modal window,
// keys are kept for the window that shows after it.
void SetHoldsNoKeys(QWidget* window, bool holds_no_keys);
