/*
 * Hands the window factory a creator for each of the two dialogs, so that a dialog is built when
 * it is requested and not at registration.
 */
#include "core/shell/backup_windows.h"

#include "core/shell/recupera_datos.h"
#include "core/shell/respaldo_datos.h"
#include "core/shell/window_factory.h"

void RegisterBackupWindows(TRestoreDataAccess* access) {
  TWindowClass respaldo;
  respaldo.Subsystem = 4;
  respaldo.Create = [](const TWindowRequest& request) { return new TRespaldoDatos(request.Owner); };
  RegisterWindowClass("TRespaldoDatos", respaldo);

  TWindowClass recupera;
  recupera.Subsystem = 4;
  // The pointer is captured by value and passed, null included, to the restore dialog.
  recupera.Create = [access](const TWindowRequest& request) { return new TRecupera_Datos(access, request.Owner); };
  RegisterWindowClass("TRecupera_Datos", recupera);
}

void UnregisterBackupWindows() {
  UnregisterWindowClass("TRespaldoDatos");
  UnregisterWindowClass("TRecupera_Datos");
}
