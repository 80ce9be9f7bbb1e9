// The reconversion's journal as the login sees it (core/startup/login_journal.h):
// an unfinished real run refuses every login but that of a user whose menu
// shows "Menu_Reconversion", who gets the reconversion window in resume
// mode; its "&Salir" ends the program.
#pragma once

#include <functional>
#include <string>

#include "core/startup/login_journal.h"

class TReconversionLoginJournal : public TLoginJournal {
 public:
  TState Inspect() override;
  std::string MenuRight() const override { return "Menu_Reconversion"; }
  std::string RefusalText() const override;
  // Shows the window in resume mode (SetReconversionResumeWindow); true
  // when the run was finished there.
  bool Settle() override;
  // The resumed run names the former currency and converts as the company
  // has it set.
  bool NeedsCompanySettings() const override { return true; }
};

// The window the login shows for a resume; the window's registration sets
// it. Unset, Settle refuses.
void SetReconversionResumeWindow(std::function<bool()> show);
