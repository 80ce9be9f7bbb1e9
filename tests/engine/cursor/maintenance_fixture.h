// A small table for the maintenance tests (verify, repair, optimize, copy,
// alter): "Clientes" with Code INTEGER (primary, unique), Name VARCHAR(20)
// (secondary index ByName) and Notes MEMO, and the helpers that write,
// read and damage it on disk.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "engine/storage/table_replacement.h"
#include "tests/engine/cursor/cursor_fixture.h"
#include "tests/engine/storage/storage_test_helpers.h"

namespace maintenance_test {

using namespace nuxtor;
using namespace cursor_test;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

// One row as the tests see it.
struct Row {
  int32_t id = 0;
  int32_t code = 0;
  std::string name;
  std::string notes;
  bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& row, std::ostream* out) {
  *out << "{" << row.id << "," << row.code << "," << row.name << "," << row.notes.size() << "}";
}

// The fields and indexes of "Clientes".
inline TTableCreateParams ClientesTable() {
  TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 20),
                                     Field(3, "Notes", kFieldTypeBlob, kMemoSubType)});
  params.IndexDefinitions[0].KeyFields[0] = 1;
  params.IndexDefinitions[0].KeyUnique = true;
  params.NumberOfIndexes = 1;
  params.IndexDefinitions[1].IndexName = "ByName";
  params.IndexDefinitions[1].KeyFields[0] = 2;
  return params;
}

// Appends a row through the cursor (every index and BLOB as a user's).
inline void AddRow(TDataCursor& cursor, int32_t code, const std::string& name, const std::string& notes) {
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  cursor.PutField(1, record.data(), reinterpret_cast<const uint8_t*>(&code));
  std::vector<uint8_t> text(static_cast<size_t>(cursor.GetFieldDefinitionByPos(2).DataSize), 0);
  std::memcpy(text.data(), name.data(), std::min(name.size(), text.size() - 1));
  cursor.PutField(2, record.data(), text.data());
  int32_t size = 0;
  if (!notes.empty()) {
    cursor.OpenBlob(3, record.data(), TDataCursor::kBlobWrite, false, false, size);
    cursor.PutBlob(3, record.data(), 0, reinterpret_cast<const uint8_t*>(notes.data()),
                   static_cast<int32_t>(notes.size()));
  }
  cursor.AppendRecord(record.data());
  if (!notes.empty()) cursor.FreeBlob(3, record.data());
}

// The whole value of BLOB field `field_name` of a record buffer.
inline std::string BlobText(TDataCursor& cursor, const std::string& field_name, uint8_t* record) {
  const int32_t field = cursor.GetPhysicalFieldNumber(field_name);
  int32_t size = 0;
  cursor.OpenBlob(field, record, TDataCursor::kBlobRead, false, false, size);
  std::string text(static_cast<size_t>(size), '\0');
  int32_t count = 0;
  if (size > 0) cursor.GetBlob(field, record, 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
  cursor.FreeBlob(field, record);
  return text;
}

// The row of a record buffer of `cursor` (fields by name, so that the
// tests read altered tables too).
inline Row RowOf(TDataCursor& cursor, uint8_t* record) {
  Row row;
  row.id = TDataCursor::GetRecordID(record);
  bool blank = true;
  std::vector<uint8_t> value(600, 0);
  if (cursor.FieldExists("Code")) {
    cursor.GetFieldByName("Code", record, blank, value.data());
    if (!blank) std::memcpy(&row.code, value.data(), 4);
  }
  if (cursor.FieldExists("Name")) {
    std::fill(value.begin(), value.end(), 0);
    cursor.GetFieldByName("Name", record, blank, value.data());
    if (!blank) row.name = reinterpret_cast<const char*>(value.data());
  }
  if (cursor.FieldExists("Notes")) row.notes = BlobText(cursor, "Notes", record);
  return row;
}

// Every row in the order of the cursor's index.
inline std::vector<Row> Rows(TDataCursor& cursor) {
  std::vector<Row> rows;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(RowOf(cursor, record.data()));
  return rows;
}

// The notes of row `code`: a value of two blocks or more on every third row.
inline std::string NotesOf(int32_t code) {
  if (code % 3 != 0) return "";
  return std::string(static_cast<size_t>(600 + code), static_cast<char>('a' + code % 26));
}

// Names run against the codes, so that the two indexes order differently.
inline std::string NameOf(int32_t code) { return "N" + std::to_string(1000 - code); }

// ---- Scenario processes that end themselves on the way -----------------------------

// Where a scenario process ends itself (exit code 9): a name of its own
// ("records", "build") or a replacement step: "marker" (the marker durable),
// "aside" (the first old file moved aside), "in place" (the first new file
// in place).
inline std::string& DieWhere() {
  static std::string where;
  return where;
}

// The scenario's exclusive cursor on `table` of the database at args[0];
// args[1] names where the process ends itself, at the replacement steps
// from here on.
struct DyingScenario {
  DyingScenario(const std::vector<std::string>& args, const std::string& table)
      : session(StartedEngine()), database(session.OpenDataDirectory("Empresa", args.at(0), false, false, false)),
        cursor(database) {
    DieWhere() = args.at(1);
    cursor.SetTableName(table);
    cursor.SetExclusive(true);
    SetReplacementStepHook([](TReplacementStep step, const std::string&) {
      const std::string& where = DieWhere();
      if ((where == "aside" && step == TReplacementStep::OldFileAside) ||
          (where == "in place" && step == TReplacementStep::NewFileInPlace) ||
          (where == "marker" && step == TReplacementStep::MarkerWritten)) {
        _exit(9);
      }
    });
  }
  static TDataEngine* StartedEngine() {
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    return DataEngine();
  }
  TDataSession session;
  TDataDirectory* database;
  TDataCursor cursor;
};

// Log lines and stepped progress of a run.
struct RunLog {
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, uint16_t>> progress;
  static void Line(void* data, const std::string& text) { static_cast<RunLog*>(data)->lines.push_back(text); }
  static void Step(void* data, const std::string& text, uint16_t percent) {
    static_cast<RunLog*>(data)->progress.emplace_back(text, percent);
  }
  // The lines between the start and end lines.
  std::vector<std::string> Findings() const {
    if (lines.size() < 2) return lines;
    return {lines.begin() + 1, lines.end() - 1};
  }
};

// Members are public: the table-driven tests run several fixtures in one
// test, each in a directory of its own.
class MaintenanceTest : public CursorTest {
 public:
  using CursorTest::dir_;
  using CursorTest::NewCursor;
  using CursorTest::CreateOpen;
  void TestBody() override {}

  // "Clientes" with `rows` rows, closed.
  void MakeClientes(int32_t rows) {
    TDataCursor& cursor = CreateOpen("Clientes", ClientesTable());
    for (int32_t code = 1; code <= rows; ++code) AddRow(cursor, code, NameOf(code), NotesOf(code));
    record_length_ = cursor.GetPhysicalRecordSize();
    field_count_ = cursor.GetPhysicalFieldCount();
    for (int32_t position = 1; position <= 3; ++position) {
      offsets_[position] = cursor.GetFieldDefinitionByPos(position).Offset;
    }
    cursor.CloseCursor(false);
  }

  std::string Path(const std::string& extension) const { return dir_.File("Clientes" + extension); }
  // The bytes of the table's three files.
  std::string Files() const {
    return ReadWhole(Path(".dat")) + "|" + ReadWhole(Path(".idx")) + "|" + ReadWhole(Path(".blb"));
  }
  // The same of the backup files that a rebuild keeps.
  std::string Backups() const {
    return ReadWhole(Path(".dbk")) + "|" + ReadWhole(Path(".ibk")) + "|" + ReadWhole(Path(".bbk"));
  }

  // Position of record `n` in the data file.
  size_t RecordAt(int32_t n) const {
    return 512 + 768 * static_cast<size_t>(field_count_) +
           static_cast<size_t>(n - 1) * static_cast<size_t>(record_length_);
  }
  // Changes the data file's bytes with `edit`.
  template <typename Edit>
  void EditData(Edit edit) {
    std::string bytes = ReadWhole(Path(".dat"));
    edit(bytes);
    WriteWhole(Path(".dat"), bytes);
  }

  // Runs RepairTable on a fresh exclusive cursor.
  bool Run(bool verify_only, RunLog& log, bool force_rebuild = false) {
    TDataCursor& cursor = NewCursor("Clientes");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(&log, RunLog::Line);
    cursor.SetSteppedProgressCallback(&log, RunLog::Step);
    return cursor.RepairTable(verify_only, false, false, force_rebuild, true, true);
  }
  bool Verify(RunLog& log) { return Run(true, log); }
  bool Verify() {
    RunLog log;
    return Verify(log);
  }

  // The rows of the table in primary-index order, read by a new cursor.
  std::vector<Row> TableRows(const std::string& name = "Clientes") {
    TDataCursor& cursor = NewCursor(name);
    cursor.OpenCursor();
    std::vector<Row> rows = Rows(cursor);
    cursor.CloseCursor(false);
    return rows;
  }

  // Names in the directory that belong to no table of the test (work
  // tables, markers, new files).
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find('~') != std::string::npos || name.ends_with(".replace") || name.ends_with(".new") ||
          name.ends_with(".old")) {
        names.push_back(name);
      }
    }
    return names;
  }

  int32_t record_length_ = 0;
  int32_t field_count_ = 0;
  int32_t offsets_[4] = {};
};

}  // namespace maintenance_test
