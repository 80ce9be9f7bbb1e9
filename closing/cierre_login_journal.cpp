/*
 * Looks in the data folder for the snapshot of a period closing, clears it or reports the closing
 * as unfinished, and restores from it once the user agrees.
 */
#include "closing/cierre_login_journal.h"

#include "closing/cierre_snapshot.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"

std::string CierreDataFolder() {
  const TKelvoSettings& s = Settings();
  return ResolvePath(s.DATABASEPATH + s.DATAPATH);
}

TLoginJournal::TState TCierreLoginJournal::Inspect() {
  TCierreSnapshot snapshot(CierreDataFolder());
  if (snapshot.State() == TCierreSnapshot::TState::Unfinished) return TState::Unfinished;
  snapshot.ClearLeftovers();
  return TState::Clear;
}

bool TCierreLoginJournal::Settle() {
  // Any answer but Yes leaves the snapshot untouched.
  if (MessageDlg(kRestaurarCierreText, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  TCierreSnapshot(CierreDataFolder()).Restore();
  return true;
}
