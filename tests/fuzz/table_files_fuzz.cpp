// A table's index file, its BLOB file and the journals a flush or a commit
// of several tables leaves (".jnl", ".cjn") come from disk, written by
// whoever had the folder or cut short by a crash: opening the table over
// any damage to them must either work (the journals recovered) or raise an
// engine error, never read or write outside a buffer. The damage is done to
// sound files of a small table of two indexes and a memo, built once: a
// flush stopped after its journal was written and a commit of two tables
// stopped at its commit point leave real journals (in child processes that
// end there, as a crash would).
// Input: a byte choosing the file (0 index, 1 BLOB, 2 table journal, 3
// commit journal; with bit 7 the file is cut at the offset instead), a
// four-byte offset (little-endian, taken modulo the file's size), then the
// bytes written there.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/commit_journal.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_types.h"
#include "engine/storage/table_journal.h"

namespace {

namespace fs = std::filesystem;
using namespace nuxtor;

constexpr size_t kMaxInput = 1 << 16;
constexpr int32_t kRecords = 40;

TDataEngine& Engine() {
  TDataEngine* engine = DataEngine();
  if (!engine->Initialized()) {
    InstallExpressionServices(*engine);
    engine->Initialize("");
  }
  return *engine;
}

TTableCreateParams Ledger() {
  TTableCreateParams params;
  params.NewIndexPageSize = 4096;
  params.NewBlobBlockSize = 512;
  auto field = [](uint16_t number, const char* name, uint8_t type, uint8_t sub_type, uint16_t length) {
    TFieldDefinition f;
    f.FieldNum = number;
    f.FieldName = name;
    f.DataType = type;
    f.SubType = sub_type;
    f.Length = length;
    return f;
  };
  params.FieldDefinitions = {field(1, "Code", kFieldTypeInteger, 0, 0), field(2, "Name", kFieldTypeString, 0, 20),
                             field(3, "Notes", kFieldTypeBlob, kMemoSubType, 0)};
  TIndexDefinition& primary = params.IndexDefinitions[0];
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 1;
  TIndexDefinition& by_name = params.IndexDefinitions[1];
  by_name.IndexName = "ByName";
  by_name.KeyFieldCount = 1;
  by_name.KeyFields[0] = 2;
  params.NumberOfIndexes = 1;
  return params;
}

void Append(TDataCursor& cursor, int32_t code) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  uint8_t value[4];
  WriteI32(value, 0, code);
  cursor.PutField(1, record.data(), value);
  const std::string name = "registro " + std::to_string((code * 7919) % 1000);
  cursor.PutField(2, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
  const std::string notes(static_cast<size_t>(code % 3 == 0 ? 100 + code * 37 : 0), 'n');
  if (!notes.empty()) {
    int32_t size = 0;
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                   static_cast<int32_t>(notes.size()));
  }
  cursor.AppendRecord(record.data());
  if (!notes.empty()) cursor.FreeBlob(3, record.data());
}

// A folder of sound tables "uno" and "dos"; `stop` set, a child process
// appends once more and ends at that step of its flush (stop 1) or of a
// commit of both tables (stop 2), leaving the journals.
void Build(const std::string& folder, int stop) {
  fs::create_directories(folder);
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    TDataSession session(&Engine());
    TDataDirectory* db = session.OpenDataDirectory("Plantilla", folder, false, false, false);
    std::vector<std::unique_ptr<TDataCursor>> cursors;
    for (const char* name : {"uno", "dos"}) {
      auto cursor = std::make_unique<TDataCursor>(db);
      cursor->SetTableName(name);
      cursor->SetExclusive(true);
      TTableCreateParams params = Ledger();
      cursor->CreateTable(params, true, false);
      cursor->SetExclusive(false);
      cursor->OpenCursor();
      for (int32_t code = 1; code <= kRecords; ++code) Append(*cursor, code);
      cursors.push_back(std::move(cursor));
    }
    if (stop == 1) {
      SetFlushStepHook([](TFlushStep step) {
        if (step == TFlushStep::JournalWritten) _exit(0);
      });
      db->StartTransaction(false, {"uno"});
      Append(*cursors[0], 1000);
      db->CommitTransaction(true, true, false);
    } else if (stop == 2) {
      SetCommitStepHook([](TCommitStep step, int32_t) {
        if (step == TCommitStep::CommitJournalWritten) _exit(0);
      });
      db->StartTransaction(false, {});
      Append(*cursors[0], 1000);
      Append(*cursors[1], 1000);
      db->CommitTransaction(true, true, false);
    }
    for (auto& cursor : cursors) cursor->CloseCursor();
    _exit(stop == 0 ? 0 : 3);  // the hook did not end it: no journal
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

std::string Temporary() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

// The first file of `folder` whose name ends in `suffix` (any case).
std::string FileEndingIn(const std::string& folder, const std::string& suffix) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() < suffix.size()) continue;
    std::string tail = name.substr(name.size() - suffix.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string want = suffix;
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == want) return entry.path().string();
  }
  return {};
}

void Damage(const std::string& path, bool cut, uint32_t offset, const uint8_t* bytes, size_t size) {
  std::error_code error;
  const uintmax_t length = fs::file_size(path, error);
  if (error) return;
  const uintmax_t at = length == 0 ? 0 : offset % length;
  if (cut) {
    fs::resize_file(path, at, error);
    return;
  }
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void ReadEverything(TDataCursor& cursor) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  std::vector<uint8_t> value(static_cast<size_t>(cursor.GetRecordSize()) + 8);
  std::vector<uint8_t> notes(1 << 16);
  for (const char* index : {"", "ByName"}) {
    cursor.SetIndexName(index);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
      bool blank = false;
      cursor.GetField(1, record.data(), blank, value.data());
      cursor.GetField(2, record.data(), blank, value.data());
      int32_t size = 0;
      cursor.OpenBlob(3, record.data(), TDataCursor::kBlobRead, false, false, size);
      int32_t count = 0;
      cursor.GetBlob(3, record.data(), 0, notes.data(), static_cast<int32_t>(notes.size()), count);
      if (count < 0 || count > static_cast<int32_t>(notes.size())) std::abort();
      cursor.FreeBlob(3, record.data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > kMaxInput) return 0;
  static const std::string templates = [] {
    Engine();
    std::string folder = Temporary() + "/kelvo_tablas_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    Build(folder + "/sanas/", 0);
    Build(folder + "/tabla/", 1);
    Build(folder + "/commit/", 2);
    return folder;
  }();
  const int kind = data[0] & 3;
  const bool cut = (data[0] & 0x80) != 0;
  const uint32_t offset = ReadU32(std::span<const uint8_t>(data, size), 1);
  const char* source = kind <= 1 ? "/sanas/" : kind == 2 ? "/tabla/" : "/commit/";
  std::string work = Temporary() + "/kelvo_tablas_XXXXXX";
  if (mkdtemp(work.data()) == nullptr) return 0;
  work += "/";
  std::error_code error;
  fs::copy(templates + source, work, fs::copy_options::recursive, error);
  const TDataEngine& engine = Engine();
  const std::string target = kind == 0   ? FileEndingIn(work, "uno" + engine.IndexExtension())
                             : kind == 1 ? FileEndingIn(work, "uno" + engine.BlobExtension())
                             : kind == 2 ? FileEndingIn(work, kJournalExtension)
                                         : FileEndingIn(work, kCommitJournalExtension);
  if (!target.empty()) Damage(target, cut, offset, data + 5, size - 5);
  {
    TDataSession session(&Engine());
    try {
      TDataDirectory* db = session.OpenDataDirectory("Fuzz", work, false, false, false);
      for (const char* name : {"uno", "dos"}) {
        TDataCursor cursor(db);
        cursor.SetTableName(name);
        try {
          cursor.OpenCursor();
          ReadEverything(cursor);
          Append(cursor, 5000);
          cursor.CloseCursor();
        } catch (const ENUXTOREngineError&) {
          // Damage is reported as an engine error: that is the contract.
        }
      }
    } catch (const ENUXTOREngineError&) {
    }
  }
  fs::remove_all(work, error);
  return 0;
}
