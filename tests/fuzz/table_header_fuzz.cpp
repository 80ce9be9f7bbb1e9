// A table's data file comes from disk, written by whoever had the folder:
// opening it from any bytes must either work or raise an engine error,
// never read or write outside the record buffers. The header and the field
// definitions decide every size the engine works with, so they are what
// this target feeds.
// Input: a mode byte, then the bytes of the data file (header, definitions,
// records). The table lives in the in-memory database; its index file is
// made by the open. Modes: open and read every field of every record,
// open and append a blank record, verify, repair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"

namespace {

constexpr const char* kTable = "Fuzz";
// Larger inputs only take longer to walk.
constexpr size_t kMaxInput = 1 << 16;

// The files a run may leave: the table's three, their backups (a repair)
// and the files the table's open makes.
void RemoveTable(nuxtor::TDataDirectory& database) {
  const nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  for (const std::string* extension :
       {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension(), &engine.DataBackupExtension(),
        &engine.IndexBackupExtension(), &engine.BlobBackupExtension()}) {
    nuxtor::TEngineFile file;
    file.SetFileName(database.GetDirectory() + kTable + *extension);
    file.SetInMemory(true);
    if (file.Exists()) file.DeleteFile();
  }
}

void ReadEveryField(nuxtor::TDataCursor& cursor) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> value(static_cast<size_t>(cursor.GetRecordSize()) + 8);
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    for (int32_t field = 1; field <= cursor.GetFieldCount(); ++field) {
      bool blank = false;
      cursor.GetField(field, record.data(), blank, value.data());
    }
  }
}

void Run(nuxtor::TDataDirectory& database, uint8_t mode) {
  nuxtor::TDataCursor cursor(&database);
  cursor.SetTableName(kTable);
  switch (mode % 4) {
    case 0:
      cursor.OpenCursor();
      ReadEveryField(cursor);
      break;
    case 1: {
      cursor.OpenCursor();
      std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
      cursor.InitRecord(record.data());
      cursor.AppendRecord(record.data());
      break;
    }
    default:
      cursor.SetExclusive(true);
      cursor.RepairTable(mode % 4 == 2, false, false, false, false, false);
      // A repaired table opens for ordinary use, or refuses to.
      cursor.SetExclusive(false);
      cursor.OpenCursor();
      ReadEveryField(cursor);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  nuxtor::TDataEngine* engine = nuxtor::DataEngine();
  static const bool installed = [engine] {
    // As every program that opens tables: the services first, while the
    // engine is not yet active.
    if (!engine->Initialized()) {
      nuxtor::InstallExpressionServices(*engine);
      engine->Initialize("");
    }
    return true;
  }();
  (void)installed;
  static nuxtor::TDataSession session(engine);
  static nuxtor::TDataDirectory* database = session.OpenDataDirectory("Memory", "", false, true, false);
  RemoveTable(*database);
  {
    nuxtor::TEngineFile file;
    file.SetFileName(database->GetDirectory() + kTable + engine->DataExtension());
    file.SetInMemory(true);
    file.CreateFile();
    file.Write(data + 1, static_cast<int64_t>(size - 1));
    file.CloseFile();
  }
  try {
    Run(*database, data[0]);
  } catch (const nuxtor::ENUXTOREngineError&) {
    // Damage is reported as an engine error: that is the contract.
  }
  RemoveTable(*database);
  return 0;
}
