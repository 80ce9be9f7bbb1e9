/*
 * Switches the system tables between shared and single-user opening, with held_ as the record of
 * who must undo it. Acquire closes and reopens them exclusively; Release, also run by the
 * destructor, goes back through ReopenShared.
 */
#include "closing/exclusive_access.h"

#include <exception>

#include "core/data/sistema_files.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

void ReopenShared(TSistemaFiles& sistema) {
  // The mode counts when a table is opened, so it changes before the reopening.
  Settings()._MONOUSUARIOS = false;
  sistema.SistemaCloseFiles();
  sistema.SistemaOpenFiles();
}

}  // namespace

TExclusiveAccess::~TExclusiveAccess() {
  try {
    Release();
  } catch (const std::exception&) {
    // The tables reopen with their next user; single-user mode is off.
    Settings()._MONOUSUARIOS = false;
  }
}

std::string TExclusiveAccess::Refusal() {
  const TKelvoSettings& s = Settings();
  if (s.DB_TIPOSERVIDOR) return kProcesoServidorText;
  if (AnsiUpperCase(s.HISTORIADATAPATH) != AnsiUpperCase(s.DATAPATH)) return kProcesoPeriodoAnteriorText;
  if (FileExists(s.DATABASEPATH + s.DATAPATH + kCierreEstadisticasJournal)) return kCierreEstadisticasPendienteText;
  return {};
}

bool TExclusiveAccess::Acquire(const std::string& busy_text) {
  // Acquisitions do not nest: one Release ends them all.
  if (held_) return true;
  const std::string refusal = Refusal();
  if (!refusal.empty()) {
    MessageDlg(refusal, mtError, mbOK);
    return false;
  }
  sistema_.SistemaCloseFiles();
  Settings()._MONOUSUARIOS = true;
  bool opened = false;
  try {
    sistema_.SistemaOpenFiles();
    // Success needs both tables active, not just the absence of an exception.
    opened = sistema_.F_CONFIGINIT.Active() && sistema_.F_USUARIOS.Active();
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) {
    MessageDlg(busy_text, mtError, mbOK);
    ReopenShared(sistema_);
    return false;
  }
  held_ = true;
  return true;
}

void TExclusiveAccess::Release() {
  if (!held_) return;
  // Cleared first, so a failed reopening is not repeated by the destructor.
  held_ = false;
  ReopenShared(sistema_);
}
