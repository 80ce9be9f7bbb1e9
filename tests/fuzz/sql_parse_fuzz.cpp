// SQL statements come from users and from remote clients: any bytes given
// as statement text must give a query object or engine error 11949 at a
// line and column of at least 1, never a crash, hang or leak. Seeds: the
// statements of tests/fuzz/sql_parse_seeds/.
//
// With KELVO_FUZZ_PREPARE=1 each statement that parses is also prepared
// against two small in-memory tables, t (a, b, c) and u (a, d), with its
// filters placed and its planned rows read: any engine error is fine; a
// crash, hang, leak or a result file left in the private directory is not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/query_dump.h"
#include "engine/sql/query_plan_dump.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace {

namespace fs = std::filesystem;

const fs::path& PrivateDirectory() {
  static const fs::path directory = [] {
    fs::path path = fs::temp_directory_path() / ("sql_fuzz_private_" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return directory;
}

void CreateTable(nuxtor::TDataDirectory* database, const char* name, bool with_text_index) {
  nuxtor::TTableCreateParams params;
  const auto add = [&](const char* field_name, uint8_t type, uint16_t length) {
    nuxtor::TFieldDefinition field;
    field.FieldNum = static_cast<uint16_t>(params.FieldDefinitions.size() + 1);
    field.FieldName = field_name;
    field.DataType = type;
    field.Length = length;
    params.FieldDefinitions.push_back(field);
  };
  add("a", nuxtor::kFieldTypeInteger, 0);
  add(with_text_index ? "b" : "d", nuxtor::kFieldTypeString, 10);
  if (with_text_index) add("c", nuxtor::kFieldTypeInteger, 0);
  params.IndexDefinitions[0].KeyUnique = true;
  params.IndexDefinitions[0].KeyFieldCount = 1;
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.NumberOfIndexes = 1;
  params.IndexDefinitions[1].IndexName = "ByText";
  params.IndexDefinitions[1].KeyFieldCount = 1;
  params.IndexDefinitions[1].KeyFields[0] = 2;
  nuxtor::TDataCursor cursor(database);
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  cursor.CreateTable(params, false, true);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  for (int32_t n = 1; n <= 4; ++n) {
    cursor.InitRecord(record.data());
    cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&n));
    const std::string text = "v" + std::to_string(n % 3);
    cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
    cursor.AppendRecord(record.data());
  }
}

nuxtor::TDataDirectory* MemoryDatabase() {
  static nuxtor::TDataDirectory* database = [] {
    nuxtor::TDataEngine* engine = nuxtor::DataEngine();
    if (!engine->Initialized()) engine->Initialize(engine->LockFileName());
    static nuxtor::TDataSession session(engine);
    session.SetPrivateDirectory(PrivateDirectory().string());
    nuxtor::TDataDirectory* memory = session.OpenDataDirectory("Memory", "", false, false, false);
    CreateTable(memory, "t", true);
    CreateTable(memory, "u", false);
    return memory;
  }();
  return database;
}

bool PrepareMode() {
  static const bool prepare = [] {
    const char* value = std::getenv("KELVO_FUZZ_PREPARE");
    return value != nullptr && std::string(value) == "1";
  }();
  return prepare;
}

// Result tables of the private directory: none may outlive its statement.
bool ResultFilesLeft() {
  for (const auto& entry : fs::directory_iterator(PrivateDirectory()))
    if (entry.path().extension() != ".lck") return true;
  return false;
}

void PrepareAndRead(nuxtor::TDataDirectory* database, const std::string& text) {
  {
    struct Owner {
      nuxtor::TQueryStatement* statement;
      ~Owner() { delete statement; }
    } owner{new nuxtor::TQueryStatement(database)};
    // Many tables joined without conditions multiply their rows: the reading
    // stops after a bounded number of them.
    struct Enough {};
    try {
      owner.statement->PrepareStatement(text, 1, 1);
      int32_t rows = 0;
      nuxtor::ReadPlannedRows(*owner.statement->GetDataQuery(), [&] {
        if (++rows > 10000) throw Enough{};
      });
    } catch (const nuxtor::ENUXTOREngineError&) {
      // Any engine error is an acceptable answer to a prepared statement.
    } catch (const Enough&) {
    }
  }
  if (ResultFilesLeft()) std::abort();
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
    owner.statement->ParseStatement(text, 1, 1);
  } catch (const nuxtor::ENUXTOREngineError& error) {
    if (error.ErrorCode != nuxtor::NUXTOR_SQLPARSE || error.ErrorLine < 1 || error.ErrorColumn < 1) std::abort();
    return 0;
  }
  (void)nuxtor::DumpQueryStatement(*owner.statement);
  if (PrepareMode()) {
    delete owner.statement;
    owner.statement = nullptr;
    PrepareAndRead(database, text);
  }
  return 0;
}
