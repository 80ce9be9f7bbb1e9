// Optimize, copy and empty a table, and the data header of a closed table.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/cursor/full_text_words.h"
#include "engine/cursor/table_work.h"
#include "engine/storage/data_header.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_replacement.h"
#include "tests/engine/cursor/maintenance_fixture.h"
#include "tests/support/scenario.h"

namespace maintenance_test {
namespace {

using storage_test::PutU16;
using storage_test::PutU32;

constexpr int32_t kRebuildRows = 30;

// Physical record order: record IDs and stored hashes, read from the file.
std::vector<std::pair<uint32_t, std::string>> PhysicalOrder(MaintenanceTest& t, const std::string& data) {
  std::vector<std::pair<uint32_t, std::string>> records;
  // Records count from 1, and one is read when the file holds it whole, so a partial record at the
  // end is left out. The order of the result is the order on disk, which is what an optimisation
  // changes.
  for (int32_t n = 1; t.RecordAt(n) + static_cast<size_t>(t.record_length_) <= data.size(); ++n) {
    const size_t at = t.RecordAt(n);
    // The first byte of a record marks it deleted when it is not zero. Skipping these lets the
    // lists before and after the optimisation be compared by live records alone.
    if (data[at] != 0) continue;  // deleted
    records.emplace_back(storage_test::U32At(data, at + kRecordIDOffset), data.substr(at + kRecordHashOffset, 16));
  }
  return records;
}

TEST_F(MaintenanceTest, OptimizeBySecondaryIndexReordersRecordsKeepingIDsHashesAndValues) {
  MakeClientes(kRebuildRows);
  {
    // Holes: deleted records whose slots the optimisation reclaims.
    TDataCursor& cursor = NewCursor("Clientes");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    for (int32_t code : {4, 11, 20}) {
      // The search buffer carries just the key in field 1. The find copies the whole record into
      // `record`, and that buffer is what the delete is given.
      int32_t key = code;
      std::vector<uint8_t> search(static_cast<size_t>(cursor.GetRecordSize()));
      cursor.PutField(1, search.data(), reinterpret_cast<const uint8_t*>(&key));
      ASSERT_TRUE(cursor.ExactFind(search.data(), record.data()));
      cursor.DeleteRecord(record.data());
    }
    cursor.CloseCursor(false);
  }
  // Rows, physical order and file bytes are taken after the deletions, so they describe the table
  // exactly as the optimisation finds it.
  const std::vector<Row> before = TableRows();
  const auto old_order = PhysicalOrder(*this, ReadWhole(Path(".dat")));
  const std::string old_files = Files();

  TDataCursor& cursor = NewCursor("Clientes");
  cursor.SetExclusive(true);
  // The result is the number of records carried over: 30 made, 3 deleted, 27 left.
  EXPECT_EQ(cursor.OptimizeTable("ByName", false, false), kRebuildRows - 3);
  EXPECT_TRUE(Verify());
  EXPECT_EQ(TableRows(), before);

  // The data file now holds the records in name order, no hole left.
  const auto new_order = PhysicalOrder(*this, ReadWhole(Path(".dat")));
  ASSERT_EQ(new_order.size(), before.size());
  // RecordAt(28) is where a 28th record would begin, so this size means exactly 27 record slots
  // with nothing after them.
  EXPECT_EQ(ReadWhole(Path(".dat")).size(), RecordAt(kRebuildRows - 3 + 1));
  std::vector<Row> by_name = before;
  std::sort(by_name.begin(), by_name.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
  // An ID not found gives an empty string, which cannot equal a 16-byte hash, so a record with an
  // ID the old file did not hold fails the comparison below.
  auto old_hash = [&](uint32_t id) {
    for (const auto& [old_id, hash] : old_order) {
      if (old_id == id) return hash;
    }
    return std::string();
  };
  for (size_t i = 0; i < new_order.size(); ++i) {
    // Both lists are walked in step: position i on disk must hold the ID of the i-th name. The
    // hash must be the one stored under that ID before, which shows that the records were moved
    // and not written anew with other contents.
    EXPECT_EQ(new_order[i].first, static_cast<uint32_t>(by_name[i].id));
    EXPECT_EQ(new_order[i].second, old_hash(new_order[i].first));
  }
  EXPECT_TRUE(Backups() == old_files) << "files differ";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // New records continue the old counters.
  {
    TDataCursor& writer = NewCursor("Clientes");
    writer.OpenCursor();
    AddRow(writer, 100, "nuevo", "");
    writer.CloseCursor(false);
  }
  // The ID is 31 although only 27 records are left: the counter goes on from the last ID given
  // out, and the three freed IDs are not used again.
  EXPECT_EQ(TableRows().back().id, kRebuildRows + 1);
}

TEST_F(MaintenanceTest, OptimizeCountsAndSuppressedBackupsAndAnIndexMissingRecords) {
  // Three records give 3, an empty table 0, both without backups.
  MakeClientes(3);
  TDataCursor& three = NewCursor("Clientes");
  three.SetExclusive(true);
  EXPECT_EQ(three.OptimizeTable("", true, false), 3);
  EXPECT_FALSE(std::filesystem::exists(Path(".dbk")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  TDataCursor& empty = CreateOpen("Vacia", ClientesTable());
  empty.CloseCursor(false);
  EXPECT_EQ(empty.OptimizeTable("", true, false), 0);

  // An index that lost records would lose them in the optimisation: 8965,
  // the table unchanged.
  const std::string old_index = ReadWhole(Path(".idx"));
  {
    TDataCursor& writer = NewCursor("Clientes");
    writer.OpenCursor();
    AddRow(writer, 4, NameOf(4), NotesOf(4));
    writer.CloseCursor(false);
  }
  // Putting the earlier index file back leaves four records in the data file and an index made
  // when there were three.
  WriteWhole(Path(".idx"), old_index);
  // Taken after the index was swapped, so the comparison below is with the mismatched table and
  // not with the sound one.
  const std::string stale = Files();
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.SetExclusive(true);
  EXPECT_EQ(ErrorOf([&] { cursor.OptimizeTable("", false, false); }), NUXTOR_INDEXCORRUPT);
  EXPECT_TRUE(Files() == stale) << "files differ";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Optimises the table in a process meant to end with code 9 at the spot the test names. Only
// "build" is handled in the callback; the other spots are left to the DyingScenario set up from
// the arguments. Reaching the return gives 0, which tells the test that the process got past its
// spot.
KELVO_SCENARIO(optimize_and_die) {
  DyingScenario scenario(args, "Clientes");
  scenario.cursor.SetProgressCallback(nullptr, [](void*, uint16_t percent) {
    // _exit ends the process without running destructors or flushing streams, so no cleanup code
    // can tidy the half-built files. At 50 percent the new table is still incomplete.
    if (DieWhere() == "build" && percent >= 50) _exit(9);
  });
  scenario.cursor.OptimizeTable("ByName", false, false);
  return 0;
}

TEST_F(MaintenanceTest, AnOptimizeKilledAnywhereLeavesAWholeValidTable) {
  for (const std::string where : {"build", "aside", "in place"}) {
    SCOPED_TRACE(where);
    // A fixture object for each spot gives each one its own directory, so what one killed process
    // leaves cannot influence the next.
    MaintenanceTest t;
    t.MakeClientes(kRebuildRows);
    const std::vector<Row> before = t.TableRows();
    EXPECT_EQ(kelvo_test::RunScenario("optimize_and_die", {t.dir_.path(), where}), 9);
    EXPECT_TRUE(t.Verify());
    // Rows are compared by value, so the old table and the optimised one both pass. The marker
    // file is looked for after the table has been opened again, because that open is what settles
    // an interrupted replacement.
    EXPECT_EQ(t.TableRows(), before);
    EXPECT_FALSE(std::filesystem::exists(t.Path(".replace")));
  }
}

TEST_F(MaintenanceTest, CopyTakesTheVisibleRecordsAndReplacesAnExistingTableOnlyWhenComplete) {
  MakeClientes(kRebuildRows);
  kelvo_test::TempDir other;
  // An existing table of the copy's name in the destination.
  {
    TDataDirectory* destination = session_->OpenDataDirectory("Destino", other.path(), false, false, false);
    {
      // A cursor goes before its database.
      TDataCursor existing(destination);
      existing.SetTableName("Copia");
      existing.SetExclusive(true);
      // The existing table has a single integer field X. If the copy failed to replace it, the
      // rows read back at the end could not match those of the source.
      TTableCreateParams params = Table({Field(1, "X", kFieldTypeInteger)});
      existing.CreateTable(params, false, false);
    }
    session_->CloseDataDirectory(destination, false);
  }
  TDataCursor& source = NewCursor("Clientes");
  source.OpenCursor();
  // Only codes 10 .. 15 through a range on the primary index.
  std::vector<uint8_t> low(static_cast<size_t>(source.GetRecordSize()));
  std::vector<uint8_t> high(static_cast<size_t>(source.GetRecordSize()));
  int32_t from = 10;
  int32_t to = 15;
  source.PutField(1, low.data(), reinterpret_cast<const uint8_t*>(&from));
  source.PutField(1, high.data(), reinterpret_cast<const uint8_t*>(&to));
  source.SetRange(false, low.data(), 1, high.data(), 1);
  const std::vector<Row> seen = Rows(source);
  // Both ends of the range belong to it: codes 10, 11, 12, 13, 14 and 15 make 6 rows. The check
  // also makes sure that the range is in force before the copy relies on it.
  ASSERT_EQ(seen.size(), 6u);
  // Writers wait for the whole copy: the read lock stays held between its
  // reads, and goes with the copy.
  static std::vector<bool> locked_at_step;
  static TDataTableLocks* locks;
  locked_at_step.clear();
  locks = source.GetDataTable()->GetDataTableLocks();
  ASSERT_NE(locks, nullptr);
  source.SetProgressCallback(nullptr, [](void*, uint16_t) { locked_at_step.push_back(locks->HasState(lsReadLocked)); });
  source.CopyTable(other.path(), "Copia", true, false);
  // With fewer than two progress steps the next check would say little about the time between
  // reads. With two or more, each recorded step must have seen the read lock held.
  EXPECT_GE(locked_at_step.size(), 2u);
  EXPECT_EQ(locked_at_step, std::vector<bool>(locked_at_step.size(), true));
  // Asked before the source is closed, so it is the end of the copy that must have released the
  // lock and not the closing of the cursor.
  EXPECT_FALSE(locks->HasState(lsReadLocked));
  source.CloseCursor(false);

  TDataDirectory* destination = session_->OpenDataDirectory("Destino", other.path(), false, false, false);
  {
    TDataCursor copy(destination);
    copy.SetTableName("Copia");
    copy.OpenCursor();
    // The copy was made through a cursor with a range set, so it must hold those 6 rows and not
    // the 30 of the table.
    EXPECT_EQ(Rows(copy), seen);
    EXPECT_EQ(copy.GetDataTable()->GetIndexCount(), 1);
    copy.CloseCursor(false);
    copy.SetExclusive(true);
    EXPECT_TRUE(copy.RepairTable(true, false, false, false, false, false));
  }
  session_->CloseDataDirectory(destination, false);
  // Replacing the old Copia keeps no backup of it here, and no file with '~' in its name may stay
  // in the destination.
  EXPECT_FALSE(std::filesystem::exists(other.File("Copia.dbk")));
  for (const auto& entry : std::filesystem::directory_iterator(other.path())) {
    EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << entry.path();
  }
}

TEST_F(MaintenanceTest, EmptyTableLeavesAnEmptyValidTableThatTakesNewRecords) {
  MakeClientes(kRebuildRows);
  TDataCursor& cursor = NewCursor("Clientes");
  cursor.SetExclusive(true);
  cursor.OpenCursor();
  // Called on an open, exclusive cursor, which stays usable: the count, the new record and the
  // read below all go through it without opening it again.
  cursor.EmptyTable();
  EXPECT_EQ(cursor.GetRecordCount(), 0);
  AddRow(cursor, 7, "siete", NotesOf(3));
  // The new record has ID 1 although 30 IDs were given out before, so emptying the table starts
  // the record IDs afresh, unlike the optimisation, which carries them on.
  EXPECT_EQ(Rows(cursor), (std::vector<Row>{{1, 7, "siete", NotesOf(3)}}));
  cursor.CloseCursor(false);
  EXPECT_TRUE(Verify());
}

TEST_F(MaintenanceTest, DataHeaderOfClosedTablesOfEachVersion) {
  MakeClientes(4);
  TDataCursor& cursor = NewCursor("Clientes");
  TDataHeader header;
  // Starts as "x" so that the empty password expected below shows that the call wrote to it.
  std::string password = "x";
  cursor.GetDataHeader(header, password);
  EXPECT_EQ(header.RecordCount, 4);
  EXPECT_EQ(header.IndexPageSize, 4096);
  EXPECT_EQ(header.FieldCount, 3);
  EXPECT_EQ(password, "");

  // A version the engine does not know, and a foreign signature.
  std::string bytes = ReadWhole(Path(".dat"));
  std::string future = bytes;
  // Byte 8 holds the version and byte 9 belongs to the signature. Each is changed in its own copy
  // of a sound file, so each refusal has a single cause, though both give the same error code.
  future[8] = 7;
  WriteWhole(dir_.File("Futura.dat"), future);
  EXPECT_EQ(ErrorOf([&] { NewCursor("Futura").GetDataHeader(header, password); }), NUXTOR_BADSIGNATURE);
  std::string foreign = bytes;
  foreign[9] ^= 0xFF;
  WriteWhole(dir_.File("Ajena.dat"), foreign);
  EXPECT_EQ(ErrorOf([&] { NewCursor("Ajena").GetDataHeader(header, password); }), NUXTOR_BADSIGNATURE);

  // A version-3 file: the 127-byte header of the old format.
  std::string old(127 + 768, '\0');
  PutU32(old, 4, 1024);  // BLOB block size
  old[8] = 3;
  PutU32(old, 13, 1);   // no records
  PutU32(old, 17, 41);  // last record ID
  PutU16(old, 21, 60);  // record length
  PutU16(old, 23, 1);   // fields
  // The description is a length byte followed by its text: 6 at offset 35, then the six letters
  // from offset 36. The two have to agree for the text to read back whole.
  old[35] = 6;
  old.replace(36, 6, "Viejos");
  PutU16(old, 103, 0x0C0A);
  PutU16(old, 107, 2);
  WriteWhole(dir_.File("Viejos.dat"), old);
  NewCursor("Viejos").GetDataHeader(header, password);
  EXPECT_EQ(header.VersionNum, 3);
  // No 4096 was written to the old file, so the page size has to be supplied when the old header
  // is turned into the current structure.
  EXPECT_EQ(header.IndexPageSize, 4096);
  EXPECT_EQ(header.RecordCount, 0);
  EXPECT_EQ(header.LastRecordID, 41);
  // The file was given one last ID, 41 at offset 17, and both counters are expected to take it.
  EXPECT_EQ(header.LastAutoIncID, 41);
  EXPECT_EQ(header.BlobBlockSize, 1024);
  EXPECT_EQ(header.RecordLength, 60);
  EXPECT_EQ(header.Description, "Viejos");
  EXPECT_EQ(header.LocaleID, 0x0C0A);
  EXPECT_EQ(header.UserMajorVersion, 2);
  // Encrypted in the old format: its texts cannot be read.
  old[86] = 1;
  WriteWhole(dir_.File("Cifrada.dat"), old);
  EXPECT_EQ(ErrorOf([&] { NewCursor("Cifrada").GetDataHeader(header, password); }), NUXTOR_OLDVERSION);
}

}  // namespace
}  // namespace maintenance_test

namespace maintenance_test {
namespace {

// "Notas": a full-text index over a title and a memo, with parameters of
// its own.
class FullTextMaintenanceTest : public MaintenanceTest {
 protected:
  // The rows are chosen so that the word "casa" proves the parameters. Record 3 holds "gatoxcasa",
  // which gives the word "casa" only if 'x' counts as a space. In record 2 it stands behind 700
  // other letters, so the whole memo has to be indexed.
  void MakeNotas() {
    TTableCreateParams params = Table({Field(1, "Code", kFieldTypeInteger), Field(2, "Name", kFieldTypeString, 0, 40),
                                       Field(3, "Notes", kFieldTypeBlob, kMemoSubType)});
    params.IndexDefinitions[0].KeyFields[0] = 1;
    params.IndexDefinitions[kFullTextIndexPos].KeyFields[0] = 2;
    params.IndexDefinitions[kFullTextIndexPos].KeyFields[1] = 3;
    TDataCursor& cursor = CreateOpen("Notas", params);
    const std::vector<std::string> words = {"hola"};
    TCharSet space = DefaultTextSpaceChars();
    space.set('x');
    // Set before the first row is added, so that the keys of all three rows are made with these
    // parameters and not with the defaults.
    cursor.SetTextIndexParams(&words, space, DefaultTextIncludeChars());
    AddRow(cursor, 1, "casa roja", "hola mundo");
    AddRow(cursor, 2, "perro", std::string(700, 'z') + " casa");
    AddRow(cursor, 3, "gatoxcasa", "");
    cursor.CloseCursor(false);
  }

  // The codes of the records whose Notes or Name hold `word`, through the
  // index, and whether the parameters are still the table's own.
  std::vector<int32_t> Found(const std::string& word, bool& own_params) {
    TDataCursor& cursor = NewCursor("Notas");
    cursor.OpenCursor();
    std::vector<int32_t> codes;
    // Each field is searched by itself and the codes are gathered together, so a record with the
    // word in both fields would be listed twice. For "casa" the name gives 1 and 3 and the memo
    // gives 2; the sort at the end makes that 1, 2, 3.
    for (int32_t field : {2, 3}) {
      TDataBitmap bitmap;
      EXPECT_TRUE(cursor.TextSearchIndexedRecords(field, word, bitmap));
      std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0) {
        // The bitmap is indexed by physical record number, so the walk asks for the number of the
        // record just read and not for its ID or its code.
        if (bitmap.BitSet(cursor.GetPhysicalRecordNumber())) codes.push_back(RowOf(cursor, record.data()).code);
      }
    }
    const TTextIndexParams& params = cursor.GetTextIndexParams();
    own_params = params.IsStopWord("hola") && params.SpaceChars.test('x');
    cursor.CloseCursor(false);
    std::sort(codes.begin(), codes.end());
    return codes;
  }
};

TEST_F(FullTextMaintenanceTest, TextKeysAndParametersSurviveOptimizeRepairAndEmpty) {
  MakeNotas();
  bool own = false;
  const std::vector<int32_t> casa = {1, 2, 3};
  EXPECT_EQ(Found("casa", own), casa);
  EXPECT_TRUE(own);

  TDataCursor& optimizer = NewCursor("Notas");
  optimizer.SetExclusive(true);
  EXPECT_EQ(optimizer.OptimizeTable("", true, false), 3);
  EXPECT_EQ(Found("casa", own), casa);
  EXPECT_TRUE(own);
  // "hola" stands in the memo of record 1 but is a stop word, so finding it here would mean that
  // the optimisation rebuilt the keys with other parameters.
  EXPECT_EQ(Found("hola", own), std::vector<int32_t>{});

  TDataCursor& repairer = NewCursor("Notas");
  repairer.SetExclusive(true);
  EXPECT_TRUE(repairer.RepairTable(false, false, false, true, false, false));
  EXPECT_EQ(Found("casa", own), casa);
  EXPECT_TRUE(own);
  repairer.SetExclusive(true);
  EXPECT_TRUE(repairer.RepairTable(true, false, false, false, false, false));

  TDataCursor& emptier = NewCursor("Notas");
  emptier.SetExclusive(true);
  emptier.OpenCursor();
  emptier.EmptyTable();
  emptier.CloseCursor(false);
  EXPECT_EQ(Found("casa", own), std::vector<int32_t>{});
  // The parameters have to outlive the records: with no text keys left, they must still be kept
  // with the table itself.
  EXPECT_TRUE(own);
}

// A work table reaches the disk only when its cache is full and at the
// end: a write that fails on it takes the unwritten records with it, so
// later writes fail and the table is never put in place.
TEST_F(MaintenanceTest, AWorkTableThatLostUnwrittenRecordsIsNeverPutInPlace) {
  MakeClientes(kRebuildRows);
  const std::vector<Row> before = TableRows();
  {
    // The block ends the work object before the last checks, so those see the directory after it
    // has gone, and the old table must read as it did at the start.
    TTableWork work(*db_, "Clientes");
    TDataCursor& target = work.Cursor("Clientes");
    TTableCreateParams params = ClientesTable();
    target.CreateTable(params, true, false);
    target.OpenCursor();
    // The first write to disk (the cache making room) fails.
    OSFailNext(TOSFault::Write);
    int32_t failed_at = 0;
    // 5000 is just an upper limit; the loop stops at the first row that fails. If none failed,
    // failed_at would stay 0 and the check below would report it.
    for (int32_t code = 1; code <= 5000 && failed_at == 0; ++code) {
      if (ErrorOf([&] { AddRow(target, code, NameOf(code), NotesOf(code)); }) != 0) failed_at = code;
    }
    // With the faults cleared, a disk write would succeed again. The errors expected from the next
    // row and from the replacement can therefore only come from the table remembering its loss.
    OSClearFaults();
    // More than 1 because the first rows stay in the cache: the failure appears when a later row
    // makes the cache write, not on the row that was lost.
    EXPECT_GT(failed_at, 1);
    EXPECT_EQ(ErrorOf([&] { AddRow(target, 9999, NameOf(1), NotesOf(1)); }), NUXTOR_WRITEERR);
    target.CloseCursor(false);
    EXPECT_EQ(ErrorOf([&] { work.ReplaceTable(true); }), NUXTOR_WRITEERR);
  }
  EXPECT_EQ(TableRows(), before);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace maintenance_test
