// What a clerk types reaches the field that shows it, however the platform
// activates windows.
//
// Proposed text: a single-line field that takes the keyboard by the
// window's keys or by the program (Enter, Tab, the window shown or the
// field chosen by the program) shows its text selected, so that what the
// clerk types replaces it. A click places the caret, coming back from the
// field's own popup or from another window keeps it where it was.
//
// Typing ahead: on an X server the keys typed just after a window was asked
// for reach the window that had the keyboard, which the new modal window
// blocks, and Qt drops them. They are given to the modal window instead,
// in the order typed. While a window that holds no keys of its own is the
// modal one (the posting's progress window, closing as soon as its work is
// done), the keys are kept and given, in order, to the window that shows
// after it.
#pragma once

class QEvent;
class QObject;
class QWidget;

// The proposed-text rule for one focus event of the program (FocusIn and
// FocusOut; other events are ignored). Every window calls it for the focus
// events of its controls.
void SelectProposedText(QObject* watched, const QEvent* event);

// Installs the typing-ahead routing for the program (once; nothing on
// platforms other than X).
void InstallKeyRouting();

// Marks a window as one that holds no keys: while it is the modal window,
// keys are kept for the window that shows after it.
void SetHoldsNoKeys(QWidget* window, bool holds_no_keys);
