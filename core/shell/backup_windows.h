// Registers the backup and restore dialogs with the window factory under
// "TRespaldoDatos" and "TRecupera_Datos" (the items Menu_Respaldo and
// Menu_Recupera open them). `access` (not owned, may be null) must outlive
// the registration.
#pragma once

class TRestoreDataAccess;

void RegisterBackupWindows(TRestoreDataAccess* access);
void UnregisterBackupWindows();
