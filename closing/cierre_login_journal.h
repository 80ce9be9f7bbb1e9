// The period closing's journal as the login sees it (the seam of
// core/startup/login_journal.h): leftovers of a closing that changed
// nothing or that finished are cleared; a closing left half-done refuses
// every login but that of a user whose menu shows "Menu_CierrePeriodo",
// who is asked whether to put back the state before the closing.
#pragma once

#include <string>

#include "core/startup/login_journal.h"

inline constexpr const char* kCierreSinConcluirText =
    "Existe un cierre de período sin concluir. Consulte al administrador del sistema.";
inline constexpr const char* kRestaurarCierreText = "Restaurar el estado anterior al cierre";

class TCierreLoginJournal : public TLoginJournal {
 public:
  TState Inspect() override;
  std::string MenuRight() const override { return "Menu_CierrePeriodo"; }
  std::string RefusalText() const override { return kCierreSinConcluirText; }
  // Asks kRestaurarCierreText (Yes/No): Yes puts the snapshot back and the
  // login goes on; No ends it.
  bool Settle() override;
};

// The company's data folder as a file-system path (DATABASEPATH + DATAPATH).
std::string CierreDataFolder();
