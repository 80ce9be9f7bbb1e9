// What the main window takes from its surroundings, each a replaceable
// function so that tests and the start-up can supply it: the screen size
// (tests fix it; offscreen screens are 800 × 600), the wait window shown
// around every menu action, and the help viewer. ResetShellServices brings
// back the defaults: the primary screen, no wait window, no help.
#pragma once

#include <functional>

#include <QSize>
#include <QString>

// What the wait window announces: a menu item's action, a tool button's
// action, or a module library being loaded.
enum class TWaitKind { MenuItem, ToolButton, Loading };

struct TShellServices {
  std::function<QSize()> ScreenSize;
  // The wait window: shown with the caption of what starts, closed after.
  std::function<void(TWaitKind kind, const QString& caption)> ShowWait;
  std::function<void()> CloseWait;
  // Opens the help at a context number.
  std::function<void(int context)> ShowHelp;
  // Ends the program unasked (the inactivity guard): the main window's Tag
  // becomes 2,147,483,647 and it closes.
  std::function<void()> CloseProgram;
};

TShellServices& ShellServices();
void ResetShellServices();

// Shorthands through ShellServices(); the wait and help calls do nothing
// when no function is installed.
QSize ScreenSize();
// The wait window's text: "Espere ejecutando, " + the menu item's caption
// without its mark (and with the blank SinAmpersand appends) or the tool
// button's caption, + " ..."; "Espere cargando, " + caption + " ..." while a
// library loads.
QString WaitText(TWaitKind kind, const QString& caption);
void ShowWaitWindow(TWaitKind kind, const QString& caption);
void CloseWaitWindow();
void ShowHelpContext(int context);
void CloseProgram();
