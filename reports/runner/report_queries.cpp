/*
 * Points report queries and tables at the history data, either in a local folder or on the server
 * connection, as DB_TIPOSERVIDOR decides. An installed factory chooses which implementation
 * CreateReportQueries returns.
 */
#include "reports/runner/report_queries.h"

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

TReportQueriesFactory& Installed() {
  static TReportQueriesFactory factory;
  return factory;
}

class TModuleReportQueries : public TReportQueries {
 public:
  explicit TModuleReportQueries(TKelvoDataModules& modules) : modules_(modules) {}
  // Closes the local session only if this object opened it. Exceptions are swallowed because one
  // leaving a destructor would end the program.
  ~TModuleReportQueries() override {
    try {
      if (session_) modules_.SistemaFiles.LocalQuerySession.SetActive(false);
    } catch (const std::exception&) {
    }
  }

  void BindHistory(nuxtor::TNUXTORQuery& query) override {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& files = modules_.SistemaFiles;
    if (!s.DB_TIPOSERVIDOR) {
      // A session that is already active is used as it is and left open afterwards. Otherwise its
      // private folder is set before activation.
      if (!files.LocalQuerySession.Active()) {
        files.LocalQuerySession.SetPrivateDir(ResolvePath(CompanyFolder(s.TMPPATH)));
        files.LocalQuerySession.SetActive(true);
        session_ = true;
      }
      query.SetSessionName(files.LocalQuerySession.SessionName());
      query.SetDatabaseName(ResolvePath(s.DATABASEPATH + s.HISTORIADATAPATH));
    } else {
      query.SetSessionName(files.qzSessionComponent.SessionName());
      query.SetDatabaseName(files.qzDataBaseIII.DatabaseName());
    }
  }

  void OpenHistory(nuxtor::TNUXTORTable& table, const std::string& file) override {
    const TKelvoSettings& s = Settings();
    modules_.SistemaFiles.Openfiles(table, file + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseIII, true);
  }

 private:
  TKelvoDataModules& modules_;
  bool session_ = false;
};

}  // namespace

void InstallReportQueries(TReportQueriesFactory factory) { Installed() = std::move(factory); }

// Gives nullptr when no factory is installed, so callers must check the result.
std::unique_ptr<TReportQueries> CreateReportQueries() { return Installed() ? Installed()() : nullptr; }

// The returned object keeps a reference to modules, which must outlive it because the destructor
// still uses it.
std::unique_ptr<TReportQueries> ModuleReportQueries(TKelvoDataModules& modules) {
  return std::make_unique<TModuleReportQueries>(modules);
}
