// nxtool sql-parse "<statement>": parses one SQL statement on the in-memory
// database (no table is opened) and prints the query object it gives, or
// the error with its line and column as parse-expression prints it.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/query_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

int SqlParseCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: nxtool sql-parse \"<statement>\"\n";
    return 2;
  }
  nuxtor::TDataEngine* engine = nuxtor::DataEngine();
  // Locale names (LOCALE clauses) are checked against the engine's list.
  if (!engine->Initialized()) engine->Initialize(engine->LockFileName());
  nuxtor::TDataSession session(engine);
  nuxtor::TDataDirectory* database = session.OpenDataDirectory("Memory", "", false, false, false);
  // The database owns its registered statements; this one goes before it.
  struct StatementOwner {
    nuxtor::TQueryStatement* statement;
    ~StatementOwner() { delete statement; }
  } owner{new nuxtor::TQueryStatement(database)};
  try {
    owner.statement->ParseStatement(args[0], 1, 1);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    PrintPositionedError(error);
    return 1;
  }
  std::cout << nuxtor::DumpQueryStatement(*owner.statement);
  return 0;
}

}  // namespace

NXTOOL_COMMAND("sql-parse", "\"<statement>\"", SqlParseCommand);

}  // namespace nxtool
