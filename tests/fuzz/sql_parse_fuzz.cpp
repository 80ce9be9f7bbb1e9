// SQL statements come from users and from remote clients: any bytes given
// as statement text must give a query object or engine error 11949 at a
// line and column of at least 1, never a crash, hang or leak. Seeds: the
// statements of tests/fuzz/sql_parse_seeds/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sql/query_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace {

nuxtor::TDataDirectory* MemoryDatabase() {
  static nuxtor::TDataDirectory* database = [] {
    nuxtor::TDataEngine* engine = nuxtor::DataEngine();
    if (!engine->Initialized()) engine->Initialize(engine->LockFileName());
    static nuxtor::TDataSession session(engine);
    return session.OpenDataDirectory("Memory", "", false, false, false);
  }();
  return database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nuxtor::TDataDirectory* database = MemoryDatabase();
  // The database owns registered statements; this one is freed right here.
  struct Owner {
    nuxtor::TQueryStatement* statement;
    ~Owner() { delete statement; }
  } owner{new nuxtor::TQueryStatement(database)};
  try {
    owner.statement->PrepareStatement(text, 1, 1);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    if (error.ErrorCode != nuxtor::NUXTOR_SQLPARSE || error.ErrorLine < 1 || error.ErrorColumn < 1) std::abort();
    return 0;
  }
  (void)nuxtor::DumpQueryStatement(*owner.statement);
  return 0;
}
