/*
 * Points a query at the session and database that hold the active period's documents, and releases
 * the local session when the guard ends.
 */
#include "core/data/history_query.h"

#include "core/company_folder.h"
#include "core/data/sistema_files.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"

// `local_` is fixed here, so the destructor undoes the route that was taken even if the setting
// changes meanwhile.
THistoryQuerySession::THistoryQuerySession(TSistemaFiles& files, nuxtor::TNUXTORQuery& query)
    : files_(files), local_(!Settings().DB_TIPOSERVIDOR) {
  const TKelvoSettings& s = Settings();
  if (local_) {
    // The private folder is set before the session is activated.
    files_.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
    files_.LocalQuerySession.SetActive(true);
    query.SetSessionName(files_.LocalQuerySession.SessionName());
    query.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.HISTORIADATAPATH));
  } else {
    query.SetSessionName(files_.qzSessionComponent.SessionName());
    query.SetDatabaseName(files_.qzDataBaseIII.DatabaseName());
  }
}

THistoryQuerySession::~THistoryQuerySession() {
  if (local_) files_.LocalQuerySession.SetActive(false);
}
