// The login's look at the journals of runs that stop everyone else's work
// until they are finished or undone (a period closing, a reconversion).
// The program registers one TLoginJournal per kind of run; the login asks
// each of them once it holds the system tables (so no run is live: a live
// run holds them exclusively), before it loads anything of the company.
//
// What a journal's lines decide, never timing:
//  - no journal, or leftovers of a run that never changed anything or that
//    finished: Inspect clears them and answers Clear; the login goes on;
//  - a run left unfinished: Inspect answers Unfinished. A user whose menu
//    shows MenuRight() is handed to Settle (which asks, restores or resumes
//    and says whether the login goes on); everyone else is refused with
//    RefusalText().
#pragma once

#include <string>

class TLoginJournal {
 public:
  enum class TState { Clear, Unfinished };
  virtual ~TLoginJournal() = default;
  // Reads the journal (clearing the leftovers of a run that needs nothing).
  virtual TState Inspect() = 0;
  // The menu entry of the users who may settle an unfinished run.
  virtual std::string MenuRight() const = 0;
  // The refusal shown to everyone else.
  virtual std::string RefusalText() const = 0;
  // For a user with MenuRight(): settles the run; true when the login goes
  // on. The system tables are closed around the call.
  virtual bool Settle() = 0;
  // Whether Settle runs work that needs the company's settings, currencies
  // and station loaded, as a run started from the menu has them (a resumed
  // run); the login loads them first.
  virtual bool NeedsCompanySettings() const { return false; }
};
