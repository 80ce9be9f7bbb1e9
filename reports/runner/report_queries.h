// Where a built-in report runs SQL selections on the active period's
// tables. The runner has no data modules of its own: the program installs
// a factory at start-up (beside RegisterReportLibraries) that binds a
// query to the local query session in local mode, or to the server's
// session and history database in client/server mode. Without one, a code
// that needs a selection fails with a clear message.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORQuery;
class TNUXTORTable;
}  // namespace nuxtor

class TReportQueries {
 public:
  virtual ~TReportQueries() = default;
  // Points `query` at the active period's history folder on the session of
  // the program's mode.
  virtual void BindHistory(nuxtor::TNUXTORQuery& query) = 0;
  // Opens `file` (PREFIXHISTORICO + name, without the extension) of the
  // history folder read-only, on the program's history database.
  virtual void OpenHistory(nuxtor::TNUXTORTable& table, const std::string& file) = 0;
};

using TReportQueriesFactory = std::function<std::unique_ptr<TReportQueries>()>;

// Installs (or, with an empty factory, removes) the program's queries.
void InstallReportQueries(TReportQueriesFactory factory);
// A fresh TReportQueries, or nullptr when none is installed.
std::unique_ptr<TReportQueries> CreateReportQueries();

// The queries over the program's data modules; a local session activated
// here is left inactive again when the object goes.
std::unique_ptr<TReportQueries> ModuleReportQueries(TKelvoDataModules& modules);
