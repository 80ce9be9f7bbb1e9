/*
 * Verifies that CheckDataFileHeader accepts a consistent table and reports the expected error code
 * for a damaged one. SetUp creates one table through the fixture, closes it and keeps its bytes as
 * a model. A case then either damages a copy of those bytes before the file is opened or changes a
 * field definition in memory after the open, and both ways pass through Check. Check opens and
 * closes the table itself, so the table has to be closed whenever a case starts.
 */
#include "engine/storage/data_file_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/storage/error_codes.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::PutU16;
using storage_test::PutU32;
using storage_test::ReadWhole;
using storage_test::WriteWhole;

namespace {

// SampleFields: 25 + 5 + 12 + 9 + 9 + 35 = 95 bytes, 96 rounded.
constexpr int32_t kRecordLength = 96;
// One fixed block of 512 bytes, then 768 bytes for each of the five fields: 512 + 3840 = 4352.
// Records start right after it, so bytes appended to the model file land in the record area.
constexpr int64_t kHeaderSize = 512 + 5 * 768;

class DataFileCheckTest : public storage_test::TableFilesTest {
 protected:
  // The table is closed before its bytes are read, and it stays closed, because Check rewrites the
  // file and opens it anew.
  void SetUp() override {
    CreateData(storage_test::SampleFields());
    data_.CloseFile();
    good_ = ReadWhole(data_path_);
  }

  // Opens the file after `damage` to its bytes and runs the check, after
  // `spoil` changed the definitions in memory.
  uint16_t Check(const std::function<void(std::string&)>& damage,
                 const std::function<void(TDataFile&)>& spoil = [](TDataFile&) {}) {
    // Working on a copy keeps good_ intact, so damage from one case can't reach the next.
    std::string bytes = good_;
    damage(bytes);
    WriteWhole(data_path_, bytes);
    data_.OpenFile();
    spoil(data_);
    // Only the check runs inside ErrorOf. An exception from OpenFile would escape and fail the
    // test, so the damage has to be of a kind that the open itself lets through.
    const uint16_t code = ErrorOf([&] { CheckDataFileHeader(data_); });
    data_.CloseFile();
    return code;
  }

  // Leaves the file bytes as they were, so the changed definition is the sole difference the check
  // can object to. Positions count from 1.
  uint16_t CheckField(int32_t position, const std::function<void(TFieldDefinition&)>& spoil) {
    return Check([](std::string&) {}, [&](TDataFile& f) { spoil(*f.GetFieldDefinitionByPos(position)); });
  }

  std::string good_;
};

TEST_F(DataFileCheckTest, RecordLayoutAndCountersMustMatchTheFile) {
  EXPECT_EQ(data_.GetHeader().RecordLength, kRecordLength);
  const std::string record(kRecordLength, '\0');
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  // The file must hold exactly next - 1 records: with next at 3 that is 4352 + 2 * 96 = 4544
  // bytes. A free record number has to be below next, so 2 passes with next 3 and fails with next
  // 2. Length 104 is a multiple of 8 and fails only because the fields add up to 96.
  const Case cases[] = {
      {"empty table", [](std::string&) {}, 0},
      {"two records counted", [&](std::string& b) { b += record + record; PutU32(b, 29, 3); }, 0},
      {"free record within the file", [&](std::string& b) { b += record + record; PutU32(b, 29, 3); PutU32(b, 25, 2); },
       0},
      {"half a record at the end",
       [&](std::string& b) { b += record + record.substr(0, 40); PutU32(b, 29, 2); }, NUXTOR_HEADERCORRUPT},
      {"a record not counted", [&](std::string& b) { b += record; }, NUXTOR_HEADERCORRUPT},
      {"a record counted but missing", [&](std::string& b) { PutU32(b, 29, 2); }, NUXTOR_HEADERCORRUPT},
      {"record length of another layout", [](std::string& b) { PutU16(b, 45, 104); }, NUXTOR_HEADERCORRUPT},
      {"record length not a multiple of 8", [](std::string& b) { PutU16(b, 45, 92); }, NUXTOR_HEADERCORRUPT},
      {"no next record", [](std::string& b) { PutU32(b, 29, 0); }, NUXTOR_HEADERCORRUPT},
      {"free record past the end",
       [&](std::string& b) { b += record; PutU32(b, 29, 2); PutU32(b, 25, 2); }, NUXTOR_HEADERCORRUPT},
      {"locale not installed", [](std::string& b) { PutU32(b, 189, 0x7F7F); }, NUXTOR_CANNOTLOADLDDRV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Check(c.damage), c.code);
  }
  // Ties the constant to the engine's own figure, which can still be asked for after the file is
  // closed.
  EXPECT_EQ(kHeaderSize, data_.GetHeaderSize());
}

TEST_F(DataFileCheckTest, EveryFieldDefinitionMustBeValid) {
  struct Case {
    const char* what;
    int32_t position;
    std::function<void(TFieldDefinition&)> spoil;
    uint16_t code;
  };
  // Most rows break one rule and leave the rest valid. Number 6 at position 5, for example,
  // duplicates no other field and fails only for not being the position. Field 2 is a text of
  // length 10 with 11 data bytes, so length 11 would need 12 and no longer agrees with the stored
  // size.
  const Case cases[] = {
      {"valid", 1, [](TFieldDefinition&) {}, 0},
      {"valid constants", 1, [](TFieldDefinition& f) { f.Default = "12"; f.Minimum = "-3"; }, 0},
      {"blank name", 2, [](TFieldDefinition& f) { f.FieldName.clear(); }, NUXTOR_HEADERCORRUPT},
      {"digit first", 2, [](TFieldDefinition& f) { f.FieldName = "1abc"; }, NUXTOR_HEADERCORRUPT},
      {"duplicate name", 2, [](TFieldDefinition& f) { f.FieldName = "CODE"; }, NUXTOR_HEADERCORRUPT},
      {"duplicate name in other letters", 2, [](TFieldDefinition& f) { f.FieldName = "Code"; }, NUXTOR_HEADERCORRUPT},
      {"duplicate name but for blanks after it", 2, [](TFieldDefinition& f) { f.FieldName = "CODE  "; },
       NUXTOR_HEADERCORRUPT},
      {"a name that only starts another", 2, [](TFieldDefinition& f) { f.FieldName = "COD"; }, 0},
      {"duplicate number", 2, [](TFieldDefinition& f) { f.FieldNum = 1; }, NUXTOR_HEADERCORRUPT},
      {"number not the position", 5, [](TFieldDefinition& f) { f.FieldNum = 6; }, NUXTOR_HEADERCORRUPT},
      {"no type", 1, [](TFieldDefinition& f) { f.DataType = 0; }, NUXTOR_HEADERCORRUPT},
      {"text longer than 512", 2, [](TFieldDefinition& f) { f.Length = 513; }, NUXTOR_HEADERCORRUPT},
      {"wide text longer than 256", 2, [](TFieldDefinition& f) { f.SubType = 32; f.Length = 257; },
       NUXTOR_HEADERCORRUPT},
      {"integer with a length", 1, [](TFieldDefinition& f) { f.Length = 4; }, NUXTOR_HEADERCORRUPT},
      {"integer default not a number", 1, [](TFieldDefinition& f) { f.Default = "abc"; }, NUXTOR_HEADERCORRUPT},
      {"BLOB with a maximum", 4, [](TFieldDefinition& f) { f.Maximum = "x"; }, NUXTOR_HEADERCORRUPT},
      {"decimals on an integer", 1, [](TFieldDefinition& f) { f.Decimals = 2; }, NUXTOR_HEADERCORRUPT},
      {"offset out of place", 3, [](TFieldDefinition& f) { ++f.Offset; }, NUXTOR_HEADERCORRUPT},
      // A size is the width its type and length give, never taken as stored.
      {"text grown in place", 2, [](TFieldDefinition& f) { f.Length = 11; }, NUXTOR_HEADERCORRUPT},
      {"integer size 100", 1, [](TFieldDefinition& f) { f.DataSize = 100; }, NUXTOR_HEADERCORRUPT},
      {"text size one short", 2, [](TFieldDefinition& f) { f.DataSize = 10; }, NUXTOR_HEADERCORRUPT},
      {"memo size 0", 3, [](TFieldDefinition& f) { f.DataSize = 0; }, NUXTOR_HEADERCORRUPT},
      {"decimal size 65535", 5, [](TFieldDefinition& f) { f.DataSize = 65535; }, NUXTOR_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckField(c.position, c.spoil), c.code);
  }
}

}  // namespace
