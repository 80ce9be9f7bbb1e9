// A query of the report launchers on the company's tables: in local mode
// through the local query session (private folder TMPPATH) on a stored
// folder, in client/server mode through the system session on one of its
// databases. The local session is left inactive again when the guard goes.
#pragma once

#include <string>

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORQuery;
}  // namespace nuxtor

class TReportQuerySession {
 public:
  // `stored_folder`: the local mode's folder (DATABASEPATH + …); `server`:
  // the client/server mode's database.
  TReportQuerySession(TKelvoDataModules& modules, nuxtor::TNUXTORQuery& query, const std::string& stored_folder,
                      nuxtor::TNUXTORDatabase& server);
  ~TReportQuerySession();
  TReportQuerySession(const TReportQuerySession&) = delete;
  TReportQuerySession& operator=(const TReportQuerySession&) = delete;

 private:
  TKelvoDataModules& modules_;
  bool local_;
};
