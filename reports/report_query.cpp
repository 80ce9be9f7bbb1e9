/*
 * Points a launcher's query at the right session and database for the guard's lifetime. The mode
 * is read once into local_, so the destructor undoes what the constructor did even if the setting
 * changes in between.
 */
#include "reports/report_query.h"

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"

TReportQuerySession::TReportQuerySession(TKelvoDataModules& modules, nuxtor::TNUXTORQuery& query,
                                         const std::string& stored_folder, nuxtor::TNUXTORDatabase& server)
    : modules_(modules), local_(!Settings().DB_TIPOSERVIDOR) {
  TSistemaFiles& files = modules_.SistemaFiles;
  if (local_) {
    // The private folder is set before the session is activated, and the query is bound
    // afterwards.
    files.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(Settings().TMPPATH)));
    files.LocalQuerySession.SetActive(true);
    query.SetSessionName(files.LocalQuerySession.SessionName());
    query.SetDatabaseName(ResolvePath(stored_folder));
  } else {
    query.SetSessionName(files.qzSessionComponent.SessionName());
    query.SetDatabaseName(server.DatabaseName());
  }
}

TReportQuerySession::~TReportQuerySession() {
  if (local_) modules_.SistemaFiles.LocalQuerySession.SetActive(false);
}
