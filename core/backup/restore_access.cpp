#include "core/backup/restore_access.h"

#include <exception>

#include "core/backup/backup_texts.h"
#include "core/data/sistema_files.h"
#include "core/prompt_service.h"
#include "core/settings.h"

namespace {

void ReopenSystem(TSistemaFiles& sistema, bool connect) {
  TKelvoSettings& settings = Settings();
  settings._MONOUSUARIOS = false;
  sistema.F_CONFIGINIT.Close();
  if (connect) sistema.qzDataBaseI.SetConnected(true);
  sistema.SistemaOpenFiles();
}

}  // namespace

bool TSistemaRestoreAccess::Acquire() {
  TKelvoSettings& settings = Settings();
  connected_ = sistema_.qzDataBaseI.Connected();
  // Disconnecting closes every table opened through the data database.
  sistema_.qzDataBaseI.SetConnected(false);
  sistema_.F_CONFIGINIT.Close();
  settings._MONOUSUARIOS = true;
  try {
    // Opened on its directory, not through qzDataBaseI, so the data
    // database stays disconnected while its files are replaced.
    sistema_.Openfiles(sistema_.F_CONFIGINIT, "SSistema" + settings.EXTDATOS,
                       settings.DATABASEPATH + settings.DATAPATHB, nullptr, true);
  } catch (const std::exception&) {
    MessageDlg(kSistemaEnUso, mtInformation, mbOK);
    ReopenSystem(sistema_, connected_);
    return false;
  }
  if (!sistema_.F_CONFIGINIT.Active()) {
    ReopenSystem(sistema_, connected_);
    return false;
  }
  return true;
}

void TSistemaRestoreAccess::Release() { ReopenSystem(sistema_, connected_); }
