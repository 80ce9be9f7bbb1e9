// nxtool sql-prepare <dir> "<statement>": prepares one SQL statement on the
// database in <dir> and prints the prepared query: the join forest in join
// order with record counts, each join's condition and index level, what is
// left of WHERE, the scan and HAVING conditions, live or canned, the result
// table's fields and indexes, the number of rows the planned reads deliver
// and the plan lines; or the error with its line and column.
// Exit codes: 0 prepared, 1 an engine error, 2 a usage error.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/query_plan_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

int SqlPrepareCommand(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << "usage: nxtool sql-prepare <dir> \"<statement>\"\n";
    return 2;
  }
  nuxtor::TDataEngine* engine = nuxtor::DataEngine();
  if (!engine->Initialized()) engine->Initialize(engine->LockFileName());
  nuxtor::TDataSession session(engine);
  nuxtor::TDataDirectory* database = session.OpenDataDirectory("Tool", args[0], false, false, false);
  // The database owns its registered statements; this one goes before it.
  struct StatementOwner {
    nuxtor::TQueryStatement* statement;
    ~StatementOwner() { delete statement; }
  } owner{new nuxtor::TQueryStatement(database)};
  std::string dump;
  try {
    owner.statement->PrepareStatement(args[1], 1, 1);
    dump = nuxtor::DumpPreparedStatement(*owner.statement);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    PrintPositionedError(error);
    return 1;
  }
  std::cout << dump;
  return 0;
}

}  // namespace

NXTOOL_COMMAND("sql-prepare", "<dir> \"<statement>\"  (the prepared query: joins, conditions, result table, plan)",
               SqlPrepareCommand);

}  // namespace nxtool
