// The upgrade of tables of the old format versions: tables written byte by
// byte by the old-table writer are upgraded (through nxtool, as a user
// would), then checked value by value; tables that must not change stay
// byte for byte as they were; a killed upgrade leaves the old table or the
// upgraded one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/full_text_words.h"
#include "engine/storage/bcd.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_header.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/locale_settings.h"
#include "engine/storage/table_replacement.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/engine/cursor/old_table_writer.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"

namespace upgrade_test {
namespace {

using namespace nuxtor;
using namespace cursor_test;
using namespace maintenance_test;
using kelvo_test::RunNxtool;
using kelvo_test::ShellQuote;

// A row as read back through a cursor.
struct NewRow {
  int32_t code = 0;
  std::string name;
  int64_t currency = 0;
  std::string notes;
  int32_t record_id_field = 0;
  double alta = 0;
  int32_t dia = 0;
  bool operator==(const NewRow&) const = default;
};

// GoogleTest finds this overload through argument-dependent lookup when a comparison of rows
// fails. Notes are shown by their length, so two rows whose notes differ in text but not in length
// print alike.
void PrintTo(const NewRow& row, std::ostream* out) {
  *out << "{" << row.code << "," << row.name << "," << row.currency << "," << row.notes.size() << ","
       << row.record_id_field << "," << row.alta << "," << row.dia << "}";
}

// Rows marked deleted are left out because the upgraded table must not hold them; the rest keep
// the writer's order. The initializer below follows the order of NewRow's members, so the two must
// change together.
std::vector<NewRow> Expected(const std::vector<OldRow>& rows) {
  std::vector<NewRow> expected;
  for (const OldRow& row : rows) {
    if (row.deleted) continue;
    std::string name = row.name;
    expected.push_back({row.code, name, row.currency, row.notes, row.record_id_field, row.alta, row.dia});
  }
  return expected;
}

// Public members: the table-driven tests run several in one test.
class UpgradeTest : public MaintenanceTest {
 public:
  std::string Dir() const { return dir_.path() + "/"; }
  std::string Path(const std::string& extension) const { return dir_.File("Viejos" + extension); }
  // The files are joined in the order .dat, .idx, .blb. KeptFiles uses the same order and
  // separator, so its result can be compared directly with a string taken here before the upgrade.
  std::string OldFiles() const {
    return ReadWhole(Path(".dat")) + "|" + ReadWhole(Path(".idx")) + "|" + ReadWhole(Path(".blb"));
  }
  std::string KeptFiles() const {
    return ReadWhole(Path(".dup")) + "|" + ReadWhole(Path(".iup")) + "|" + ReadWhole(Path(".bup"));
  }
  // Names in the directory other than the table's own files.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      // nuxtor.lck is left out as well, so an empty list means that neither a temporary file nor a
      // kept old file (.dup, .iup, .bup) is in the directory.
      if (name != "Viejos.dat" && name != "Viejos.idx" && name != "Viejos.blb" && name != "nuxtor.lck") {
        names.push_back(name);
      }
    }
    return names;
  }

  // Passes on the result of UpgradeTable, which the tests compare with the version the table had
  // before: 3 for a table of version 3, 6 for a current one. The callbacks get the address of log,
  // so it must outlive the call.
  uint8_t Upgrade(RunLog& log) {
    TDataCursor& cursor = NewCursor("Viejos");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(&log, RunLog::Line);
    cursor.SetSteppedProgressCallback(&log, RunLog::Step);
    return cursor.UpgradeTable(true, true);
  }

  NewRow RowOf(TDataCursor& cursor, uint8_t* record) {
    NewRow row;
    bool blank = true;
    std::vector<uint8_t> value(600, 0);
    cursor.GetFieldByName("Codigo", record, blank, value.data());
    std::memcpy(&row.code, value.data(), 4);
    // Codigo left its four bytes at the start of the buffer. They are cleared so that the name,
    // read as a C string, cannot pick up stale bytes.
    std::fill(value.begin(), value.end(), 0);
    cursor.GetFieldByName("Nombre", record, blank, value.data());
    row.name = reinterpret_cast<const char*>(value.data());
    cursor.GetFieldByName("Importe", record, blank, value.data());
    row.currency = TBCDToCurr(ReadTBCD(value, 0));
    cursor.GetFieldByName("_RecordID", record, blank, value.data());
    std::memcpy(&row.record_id_field, value.data(), 4);
    cursor.GetFieldByName("Alta", record, blank, value.data());
    std::memcpy(&row.alta, value.data(), 8);
    cursor.GetFieldByName("Dia", record, blank, value.data());
    std::memcpy(&row.dia, value.data(), 4);
    row.notes = BlobText(cursor, "Notas", record);
    return row;
  }
  // The index is chosen before SetToBegin, since it decides which record comes first; with an
  // empty name the cursor keeps its default order. The loop ends at the first non-zero result, be
  // it end of table or error, so a read error shows up as missing rows.
  std::vector<NewRow> Rows(const std::string& index = "") {
    TDataCursor& cursor = NewCursor("Viejos");
    cursor.OpenCursor();
    if (!index.empty()) cursor.SetIndexName(index);
    std::vector<NewRow> rows;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) rows.push_back(RowOf(cursor, record.data()));
    cursor.CloseCursor(false);
    return rows;
  }
  bool VerifyTable() {
    TDataCursor& cursor = NewCursor("Viejos");
    cursor.SetExclusive(true);
    return cursor.RepairTable(true, false, false, false, false, false);
  }
  TDataHeader Header() {
    TDataCursor& cursor = NewCursor("Viejos");
    TDataHeader header;
    std::string password;
    cursor.GetDataHeader(header, password);
    return header;
  }
};

// ---- Versions 0, 3, 4 and 5 through nxtool --------------------------------------------

TEST_F(UpgradeTest, OldTablesOfEachVersionReadBackValueForValue) {
  struct Case {
    uint8_t version;
    int32_t block_size;
    int32_t new_block_size;
  };
  for (const Case c : {Case{0, 512, 512}, Case{3, 100, 104}, Case{4, 100, 104}, Case{5, 512, 512}}) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    UpgradeTest t;
    OldTableWriter writer(c.version, c.block_size);
    writer.Write(t.Dir());
    const std::string old_files = t.OldFiles();

    int exit_code = -1;
    const std::string out = RunNxtool("upgrade " + ShellQuote(t.dir_.path()) + " Viejos", exit_code);
    ASSERT_EQ(exit_code, 0) << out;
    EXPECT_NE(out.find("Upgrade of table Viejos to version 4.00 started at "), std::string::npos) << out;
    // The message counts 4 records, yet RecordCount below is 3, so this figure is not the number
    // of rows left in the upgraded table.
    EXPECT_NE(out.find("4 records of Viejos upgraded to latest table version 4.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Field name 'RecordID' is a reserved field name and has been changed to '_RecordID'"),
              std::string::npos);
    EXPECT_NE(out.find("Upgrading records for Viejos 100%"), std::string::npos) << out;
    const std::string verify = RunNxtool("verify " + ShellQuote(t.dir_.path()) + " Viejos", exit_code);
    EXPECT_EQ(exit_code, 0) << verify;
    EXPECT_TRUE(t.KeptFiles() == old_files) << "the old files are not kept byte for byte";

    const std::vector<NewRow> expected = Expected(writer.rows);
    EXPECT_EQ(t.Rows(), expected);
    const std::vector<NewRow> by_name = t.Rows("PorNombre");
    ASSERT_EQ(by_name.size(), 3u);
    EXPECT_EQ(by_name[0].name, "Ana");
    EXPECT_EQ(by_name[2].name, "Carmen");
    const TDataHeader header = t.Header();
    EXPECT_EQ(header.VersionNum, 6);
    EXPECT_EQ(header.BlobBlockSize, c.new_block_size);
    EXPECT_EQ(header.RecordCount, 3);
    EXPECT_EQ(header.LastAutoIncID, 4);
    EXPECT_EQ(header.Description, "Tabla vieja");
    EXPECT_EQ(header.UserMajorVersion, 2);
    EXPECT_EQ(header.UserMinorVersion, 5);

    TDataCursor& cursor = t.NewCursor("Viejos");
    cursor.OpenCursor();
    EXPECT_EQ(cursor.GetFieldDefinitionByName("Alta").Default, "CURRENT_TIMESTAMP");
    EXPECT_EQ(cursor.GetFieldDefinitionByName("Dia").Default, "CURRENT_DATE");
    // Versions 4 and 5 carry a character case for Nombre, which must come through as 2; for
    // versions 0 and 3 the upgraded field has 0.
    EXPECT_EQ(cursor.GetFieldDefinitionByName("Nombre").CharCase, c.version >= 4 ? 2 : 0);
    EXPECT_EQ(cursor.GetFieldDefinitionByName("Importe").DataSize, 34);
    if (c.version == 0) {
      // Record 2's value started at byte 512 + 3 x 512: block 4 now.
      const TFieldDefinition notes = cursor.GetFieldDefinitionByName("Notas");
      const std::string data = ReadWhole(t.Path(".dat"));
      int32_t first = 0;
      // The records of the new .dat begin at 512 + 768 x 7 = 5888, after the header and seven
      // field definitions. One RecordLength more reaches the second record, and the block number
      // lies one byte past the field's offset. New references count blocks from 1, so the old byte
      // position 2048 gives (2048 - 512) / 512 + 1 = 4.
      std::memcpy(&first, &data[512 + 768 * 7 + static_cast<size_t>(header.RecordLength) + notes.Offset + 1], 4);
      EXPECT_EQ(first, 4);
    }
    if (c.version == 5) {
      const TTextIndexParams& params = cursor.GetTextIndexParams();
      // palabra1000 to palabra1399 are 1399 - 1000 + 1 = 400 words. The count and both ends
      // together show that the list was not cut short.
      EXPECT_EQ(params.StopWords.Count(), 400);
      EXPECT_GE(params.StopWords.IndexOf("palabra1000"), 0);
      EXPECT_GE(params.StopWords.IndexOf("palabra1399"), 0);
    }
    cursor.CloseCursor(false);
    // An upgraded table is upgraded once only.
    const std::string again = RunNxtool("upgrade " + ShellQuote(t.dir_.path()) + " Viejos", exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_NE(again.find("Viejos is already at the highest table version of 4.00, upgrade aborted"),
              std::string::npos)
        << again;
  }
}

TEST_F(UpgradeTest, VersionThreeRecordsGetBlobSignaturesInRecordOrder) {
  OldTableWriter writer(3, 512);
  writer.rows = OldRows(2);
  writer.Write(Dir());
  RunLog log;
  EXPECT_EQ(Upgrade(log), 3);
  const TDataHeader header = Header();
  EXPECT_EQ(header.LastBlobSignature, 2);
  TDataCursor& cursor = NewCursor("Viejos");
  cursor.OpenCursor();
  const uint16_t offset = cursor.GetFieldDefinitionByName("Notas").Offset;
  cursor.CloseCursor(false);
  const std::string data = ReadWhole(Path(".dat"));
  for (int32_t n = 1; n <= 2; ++n) {
    int32_t signature = 0;
    // The four bytes of the block number start at offset + 1 in the new record, and the signature
    // follows at offset + 5. Record n starts at 5888 + (n - 1) x RecordLength, so the first record
    // must carry signature 1 and the second 2, which is also the header's LastBlobSignature.
    std::memcpy(&signature,
                &data[512 + 768 * 7 + static_cast<size_t>(n - 1) * header.RecordLength + offset + 5], 4);
    EXPECT_EQ(signature, n);
  }
  EXPECT_EQ(Rows(), Expected(writer.rows));
  EXPECT_TRUE(VerifyTable());
}

TEST_F(UpgradeTest, AnOldTableWithoutIndexFileGetsTheAutomaticPrimaryIndex) {
  OldTableWriter writer(4, 512);
  writer.Write(Dir());
  // A missing .idx does not stop the upgrade: it still returns the old version, and as there is no
  // index file to set aside, no .iup appears.
  std::filesystem::remove(Path(".idx"));
  RunLog log;
  EXPECT_EQ(Upgrade(log), 4);
  EXPECT_FALSE(std::filesystem::exists(Path(".iup")));
  EXPECT_EQ(Rows(), Expected(writer.rows));
  EXPECT_TRUE(VerifyTable());
}

TEST_F(UpgradeTest, OldTextsAreReadInTheTablesLocaleAndTheProcessSettingsStay) {
  OldTableWriter writer(4, 512);
  writer.language_id = 8202;  // Spanish (Venezuela): dd/MM/yyyy
  // 31 cannot be a month, so this text gives 2020-12-31 if it is read day first, as the table's
  // own locale has it, whatever the process settings say.
  writer.dia_default = "31/12/2020";
  writer.Write(Dir());
  const std::string date_format = FormatSettings()->ShortDateFormat;
  RunLog log;
  EXPECT_EQ(Upgrade(log), 4);
  EXPECT_EQ(FormatSettings()->ShortDateFormat, date_format);
  EXPECT_EQ(Header().LocaleID, 8202);
  TDataCursor& cursor = NewCursor("Viejos");
  cursor.OpenCursor();
  EXPECT_EQ(cursor.GetFieldDefinitionByName("Dia").Default, "2020-12-31");
  cursor.CloseCursor(false);
}

// ---- Tables that stay as they are -------------------------------------------------------

TEST_F(UpgradeTest, CurrentNewerAndEncryptedTablesStayByteForByte) {
  // The current version: logged, untouched.
  {
    UpgradeTest t;
    TDataCursor& cursor = t.CreateOpen("Viejos", ClientesTable());
    AddRow(cursor, 1, "Uno", "nota");
    cursor.CloseCursor(false);
    const std::string before = t.OldFiles();
    RunLog log;
    EXPECT_EQ(t.Upgrade(log), 6);
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"Viejos is already at the highest table version of 4.00, upgrade aborted"});
    EXPECT_TRUE(t.OldFiles() == before);
  }
  // A newer version than this engine knows: exit 3, untouched.
  {
    UpgradeTest t;
    OldTableWriter(5, 512).Write(t.Dir());
    std::string data = ReadWhole(t.Path(".dat"));
    // Byte 8 of the .dat holds the table version. 7 is one above the 6 that an upgrade writes,
    // while the rest of the file keeps the layout of version 5.
    data[8] = 7;
    WriteWhole(t.Path(".dat"), data);
    const std::string before = t.OldFiles();
    int exit_code = -1;
    const std::string out = RunNxtool("upgrade " + ShellQuote(t.dir_.path()) + " Viejos", exit_code);
    EXPECT_EQ(exit_code, 3) << out;
    EXPECT_NE(out.find("already at a higher table version then the current engine version, upgrade aborted"),
              std::string::npos);
    EXPECT_TRUE(t.OldFiles() == before);
  }
  // An encrypted old table: refused before anything is written.
  {
    UpgradeTest t;
    OldTableWriter writer(3, 512);
    writer.encrypted = true;
    writer.Write(t.Dir());
    const std::string before = t.OldFiles();
    RunLog log;
    // The refusal logs a second line and also raises NUXTOR_OLDVERSION. Version byte 3 appears as
    // 1.08 in that line, and the empty list from Others shows that no half-built file was left
    // behind.
    EXPECT_EQ(ErrorOf([&] { t.Upgrade(log); }), NUXTOR_OLDVERSION);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "Viejos is an encrypted table of version 1.08, which cannot be upgraded, upgrade aborted");
    EXPECT_TRUE(t.OldFiles() == before);
    EXPECT_EQ(t.Others(), std::vector<std::string>{});
    int exit_code = -1;
    const std::string out = RunNxtool("upgrade " + ShellQuote(t.dir_.path()) + " Viejos", exit_code);
    EXPECT_EQ(exit_code, 1);
    EXPECT_NE(out.find("must first be decrypted with the program that wrote it"), std::string::npos) << out;
  }
}

// Damage anywhere in the old files stops the upgrade before the table changes.
TEST_F(UpgradeTest, DamagedOldFilesAreRefusedWithTheTableUnchanged) {
  struct Case {
    const char* what;
    uint8_t version;
    int32_t block_size;
    uint16_t error;
    void (*damage)(UpgradeTest& t, const OldTableWriter& w);
  };
  // Overwrites as many bytes as it is given, so an edit inside the file keeps its length, and
  // everything behind the edit stays at its position.
  auto edit = [](UpgradeTest& t, const std::string& extension, size_t at, const std::string& bytes) {
    std::string file = ReadWhole(t.Path(extension));
    file.replace(at, bytes.size(), bytes);
    WriteWhole(t.Path(extension), file);
  };
  // Static copies can be used inside the lambdas of the table without a capture; a lambda with a
  // capture would not convert to the plain function pointer in Case.
  static auto edit_fn = edit;
  auto i32 = [](int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
  static auto i32_fn = i32;
  // An old .dat has a 127-byte header and seven definitions of 768 bytes, so its records start at
  // 127 + 7 x 768 = 5503. Two-byte strings are given with their length, because a zero byte would
  // otherwise end them, and hold the low byte first: "\x34\x12" is 0x1234. Index field 9 does not
  // exist among seven fields, and 3 written into the third 4096-byte page of the .idx makes that
  // page its own successor.
  const Case cases[] = {
      {"a BLOB reference off the block boundaries", 4, 100, NUXTOR_MEMOCORRUPT,
       [](UpgradeTest& t, const OldTableWriter& w) {
         // References of version 4 are byte positions in the .blb. With blocks of 100 bytes from
         // 512 on, a block starts at 512 + 100 x k, so 519 lies inside the first one.
         edit_fn(t, ".dat", 127 + 7 * 768 + static_cast<size_t>(w.offsets[3]) + 1, i32_fn(512 + 7));
       }},
      {"a BLOB chain that runs in a circle", 3, 100, NUXTOR_MEMOCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) {
         // Block 2 (the first of record 1's value) points at itself.
         edit_fn(t, ".blb", 512 + 100 + 4, i32_fn(512 + 100));
       }},
      {"a BLOB reference beyond the blocks in use", 5, 512, NUXTOR_MEMOCORRUPT,
       [](UpgradeTest& t, const OldTableWriter& w) {
         // Version 5 refers to a block by its number and not by a byte position, so 40 means the
         // fortieth block.
         edit_fn(t, ".dat", 127 + 7 * 768 + static_cast<size_t>(w.offsets[3]) + 1, i32_fn(40));
       }},
      {"a field beyond the old record", 3, 512, NUXTOR_HEADERCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) {
         // The seventh definition, 6 x 768 bytes past the header, gets 0x00F0 = 240 at its byte
         // 90, which puts the field past the end of the record.
         edit_fn(t, ".dat", 127 + 6 * 768 + 90, std::string("\xF0\x00", 2));
       }},
      {"more records than the file holds", 0, 512, NUXTOR_HEADERCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) { edit_fn(t, ".dat", 13, i32_fn(90000)); }},
      {"a field count of nought", 4, 512, NUXTOR_HEADERCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) { edit_fn(t, ".dat", 23, std::string("\0\0", 2)); }},
      {"an index on a field that does not exist", 4, 512, NUXTOR_HEADERCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) { edit_fn(t, ".idx", 14 + 120 + 54, std::string("\x09\x00", 2)); }},
      {"a full-text chain that runs in a circle", 5, 512, NUXTOR_HEADERCORRUPT,
       [](UpgradeTest& t, const OldTableWriter&) { edit_fn(t, ".idx", 2 * 4096 + 7, i32_fn(3)); }},
      {"a locale the engine does not ship", 4, 512, NUXTOR_CANNOTLOADLDDRV,
       [](UpgradeTest& t, const OldTableWriter&) { edit_fn(t, ".dat", 103, std::string("\x34\x12", 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpgradeTest t;
    OldTableWriter writer(c.version, c.block_size);
    writer.Write(t.Dir());
    c.damage(t, writer);
    const std::string before = t.OldFiles();
    RunLog log;
    EXPECT_EQ(ErrorOf([&] { t.Upgrade(log); }), c.error);
    EXPECT_TRUE(t.OldFiles() == before);
    EXPECT_EQ(t.Others(), std::vector<std::string>{});
  }
}

// ---- Old texts of defaults and limits -------------------------------------------------------

TEST(ConvertExpressionToAnsi, TurnsOldWordsAndLocaleFormsIntoTheCurrentForms) {
  struct Case {
    uint8_t type;
    const char* text;
    const char* expected;
  };
  TLocaleFormatScope venezuela(8202);  // dd/MM/yyyy, decimal comma
  // 31/12/2020 fits one order of day and month, but 01/02/2021 fits both, and day first makes it 1
  // February. A word converts by its own meaning and not by the field's type, so DATE on a
  // timestamp gives CURRENT_DATE. Integer and string fields keep their text, even when it looks
  // like a keyword or a date.
  for (const Case& c : {Case{kFieldTypeDate, "date", "CURRENT_DATE"},
                        Case{kFieldTypeTimeStamp, "Now", "CURRENT_TIMESTAMP"},
                        Case{kFieldTypeTimeStamp, "DATE", "CURRENT_DATE"},
                        Case{kFieldTypeTime, "TIME", "CURRENT_TIME"},
                        Case{kFieldTypeDate, "31/12/2020", "2020-12-31"},
                        Case{kFieldTypeTimeStamp, "01/02/2021", "2021-02-01"},
                        Case{kFieldTypeTime, "14:30:05", "14:30:05"},
                        Case{kFieldTypeFloat, "1234,5", "1234.5"},
                        Case{kFieldTypeBCD, "12,34", "12.34"},
                        Case{kFieldTypeDate, "mañana", "mañana"},
                        Case{kFieldTypeInteger, "NOW", "NOW"},
                        Case{kFieldTypeString, "31/12/2020", "31/12/2020"},
                        Case{kFieldTypeFloat, "", ""}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TDataCursor::ConvertExpressionToAnsi(c.text, c.type), c.expected);
  }
  // A number that cannot be read raises an error, while an unreadable date such as "mañana" above
  // passes through unchanged.
  EXPECT_THROW(TDataCursor::ConvertExpressionToAnsi("doce", kFieldTypeFloat), EConvertError);
  EXPECT_THROW(TDataCursor::ConvertExpressionToAnsi("1.2.3", kFieldTypeBCD), EConvertError);
}

// ---- An upgrade killed on the way ---------------------------------------------------------

KELVO_SCENARIO(upgrade_and_die) {
  DyingScenario scenario(args, "Viejos");
  scenario.cursor.SetSteppedProgressCallback(nullptr, [](void*, const std::string& text, uint16_t percent) {
    // _exit ends the process at once without running destructors, so no clean-up hides what a kill
    // leaves on disk. This callback handles "records" alone; the other two places are not decided
    // here.
    if (DieWhere() == "records" && text == "Upgrading records for Viejos" && percent >= 50) _exit(9);
  });
  scenario.cursor.UpgradeTable(false, false);
  // Reached if nothing stopped the process on the way; the parent expects 9, so a scenario that
  // does not die fails the test.
  return 0;
}

TEST_F(UpgradeTest, AnUpgradeKilledAnywhereLeavesTheOldTableOrTheUpgradedOne) {
  for (const std::string where : {"records", "aside", "in place"}) {
    SCOPED_TRACE(where);
    UpgradeTest t;
    OldTableWriter writer(3, 100);
    writer.Write(t.Dir());
    const std::string old_files = t.OldFiles();
    EXPECT_EQ(kelvo_test::RunScenario("upgrade_and_die", {t.dir_.path(), where}), 9);
    if (where == "records") {
      // Nothing is in place before the new files are complete.
      EXPECT_TRUE(t.OldFiles() == old_files);
      RunLog log;
      // Whatever the dead process left in the directory must not hinder a second upgrade, which
      // still finds version 3.
      EXPECT_EQ(t.Upgrade(log), 3);
    } else {
      // The next open finishes what the killed process began.
      EXPECT_TRUE(t.VerifyTable());
      EXPECT_TRUE(t.KeptFiles() == old_files);
    }
    EXPECT_EQ(t.Rows(), Expected(writer.rows));
    EXPECT_FALSE(std::filesystem::exists(t.Path(".replace")));
  }
}

}  // namespace
}  // namespace upgrade_test
