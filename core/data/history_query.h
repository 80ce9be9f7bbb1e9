// A query on the documents of the active period (DATABASEPATH +
// HISTORIADATAPATH): with local tables through the local query session,
// its private folder TMPPATH; on a database server through the system
// session and the history database. The local session is left inactive
// again when the guard goes (the query must be closed by then).
#pragma once

class TSistemaFiles;
namespace nuxtor {
class TNUXTORQuery;
}

class THistoryQuerySession {
 public:
  THistoryQuerySession(TSistemaFiles& files, nuxtor::TNUXTORQuery& query);
  ~THistoryQuerySession();
  THistoryQuerySession(const THistoryQuerySession&) = delete;
  THistoryQuerySession& operator=(const THistoryQuerySession&) = delete;

 private:
  TSistemaFiles& files_;
  bool local_;
};
