/*
 * Treats an existing reconversion journal as an unfinished run: Inspect looks for the file, and
 * Settle hands over to the registered window and returns its answer.
 */
#include "closing/reconversion_login_journal.h"

#include <cstdio>

#include "closing/reconversion_journal.h"
#include "closing/reconversion_run.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"

namespace {

// A static inside the function is built on first use, so a window may be registered even during
// static initialisation, whatever the order of the source files.
std::function<bool()>& ResumeWindow() {
  static std::function<bool()> show;
  return show;
}

}  // namespace

void SetReconversionResumeWindow(std::function<bool()> show) { ResumeWindow() = std::move(show); }

TLoginJournal::TState TReconversionLoginJournal::Inspect() {
  const TKelvoSettings& s = Settings();
  const TReconversionJournal journal(s.DATABASEPATH + s.DATAPATH);
  // A header never renamed into place belonged to a run that changed nothing.
  std::remove((ResolvePath(journal.Path()) + ".tmp").c_str());
  return journal.Exists() ? TState::Unfinished : TState::Clear;
}

std::string TReconversionLoginJournal::RefusalText() const { return kReconversionPendiente; }

bool TReconversionLoginJournal::Settle() {
  if (!ResumeWindow()) {
    MessageDlg(kReconversionPendiente, mtError, mbOK);
    return false;
  }
  return ResumeWindow()();
}
