// The shared tool windows of the inquiry and tools subsystem as the base
// window reaches them: calculator, calendar, system information, key
// assignment and taxpayer lookup. That subsystem registers each one when it
// is built; until then the command that would open it shows the temporary
// "Opción en construcción" message.
#pragma once

#include <functional>

#include <QString>

class TEForm;

struct TToolWindows {
  // Shows the window modally for `owner` (commands 100/Ctrl+T, 120/Ctrl+D,
  // 140/Ctrl+S).
  std::function<void(TEForm& owner)> Calculator;
  std::function<void(TEForm& owner)> Calendar;
  std::function<void(TEForm& owner)> SystemInformation;
  // Command 240: offers the owner's assignable buttons and writes
  // "TECLAS.qz".
  std::function<void(TEForm& owner)> KeyAssignment;
  // Ctrl+R: looks a taxpayer up starting from `initial_text`, with the
  // owner's AllowPasar; answers the taxpayer information text the window
  // returns (rifInformation).
  std::function<QString(TEForm& owner, const QString& initial_text, bool allow_pasar)> TaxpayerLookup;
};

// The program's registrations (one per process).
TToolWindows& ToolWindows();
// Forgets every registration.
void ResetToolWindows();
