/*
 * Runs TDataFile against real files in a temporary directory and compares what it writes with raw
 * bytes read back from disk. The layout under test is a 512-byte header, then 768 bytes per field
 * definition, then fixed-length records numbered from 1. Changes reach the disk in two steps,
 * FlushBuffers for the records and WriteHeader for the counters, so tests that reread the file
 * call both first. Damage is simulated by patching bytes of a good file before it is opened. The
 * lock and read-back tests add a second TDataFile in this process and child processes running the
 * scenarios defined here.
 */
#include "engine/storage/data_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::PutU16;
using storage_test::PutU32;
using storage_test::ReadWhole;
using storage_test::U16At;
using storage_test::U32At;
using storage_test::WriteWhole;
using storage_test::TableOwnerStub;

namespace {

// Members not listed here keep the defaults of TFieldDefinition. The data size leaves out the one
// extra byte that a stored field takes in the record, so an integer of size 4 occupies 5 bytes.
TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint16_t data_size,
                       uint16_t offset) {
  TFieldDefinition f;
  f.FieldNum = number;
  f.FieldName = name;
  f.DataType = type;
  f.DataSize = data_size;
  f.Offset = offset;
  return f;
}

// Two stored fields: an integer (4 + 1 bytes at 25) and a 10-character
// string (11 + 1 bytes at 30): 25 + 5 + 12 = 42, rounded up to 48.
std::vector<TFieldDefinition> TwoFields() {
  // Offset 30 is where the integer ends: 25 + 4 + 1. Length and DataSize differ on purpose, 10
  // characters against 11 stored bytes, so the layout test can tell their places in the definition
  // apart.
  TFieldDefinition name = Field(2, "Name", kFieldTypeString, 11, 30);
  name.Length = 10;
  name.Description = "customer name";
  name.Default = "none";
  name.Required = true;
  return {Field(1, "Code", kFieldTypeInteger, 4, 25), name};
}

// Must equal the length that AddFields derives from TwoFields. The offsets and file sizes expected
// below are built on it, so a change to the fields means a change here.
constexpr int32_t kRecordLength = 48;
// 512 + 2 * 768 = 2048, so record n of this table starts at byte 2048 + (n - 1) * 48, and record 2
// at 2096.
constexpr int64_t kHeaderSize = 512 + 2 * 768;

// Leaves an empty, closed table on disk. The fields are added before the header is written because
// the header carries the record length and the field count. The values given to UpdateHeader come
// back in the layout test: 1 and 2 at bytes 193 and 195, 4096 at 59 and 512 at 51.
void CreateDataFile(const std::string& path, TableOwnerStub& owner) {
  TDataFile file(&owner);
  file.SetFileName(path);
  file.CreateFile();
  file.UpdateHeader(0, 1, 2, false, TMD5Digest{}, "test table", 4096, 512, 0);
  file.AddFields(TwoFields());
  file.WriteHeader(true);
  file.WriteFields();
  file.InitializeBuffers();
  file.CloseFile();
}

// Appends a record whose ID is `id` and whose bytes after the header are
// `fill`.
void AppendFileRecord(TDataFile& file, int32_t id, char fill) {
  // The new record goes to whatever number the file hands out next: the head of the free chain, or
  // one past the last record if the chain is empty. A failed ASSERT only leaves this helper, and
  // the calling test runs on.
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, file.GetNextFreeRecordNumber(), false, 0, buffer));
  auto* record = static_cast<TRecord*>(buffer);
  // Fills bytes 25 to 47, 23 in all, and leaves the 25-byte record header alone, with the status
  // at byte 0 and the ID at byte 5.
  std::memset(record->Data() + 25, fill, kRecordLength - 25);
  record->SetStatus(kRecordActive);
  record->SetID(id);
  file.PutBuffer(record);
  // The next free number moves on without help and is 3 after two appends, but the record count
  // and the last ID are kept up to date here. They reach the disk only with the next WriteHeader.
  file.IncRecordCount();
  file.SetLastRecordID(id);
}

// Gives each test its own directory and one closed TDataFile. Tests create the table first and
// then call Open, often several times on the same object, so a reopened file must take its state
// from the disk again.
class DataFileTest : public ::testing::Test {
 protected:
  void Open() {
    file_.SetFileName(path_);
    file_.OpenFile();
  }

  // The order of these members matters. The path is built from the directory and the file keeps a
  // pointer to the owner, so both must exist first. Destruction runs backwards, and the file goes
  // before its owner and its directory.
  kelvo_test::TempDir dir_;
  std::string path_ = dir_.File("customers.dat");
  TableOwnerStub owner_;
  TDataFile file_{&owner_};
};

// Pins the on-disk format. A moved offset fails here even if TDataFile could still read back its
// own files.
TEST_F(DataFileTest, CreatedTableHasTheHeaderAndDefinitionsLaidOutByteForByte) {
  CreateDataFile(path_, owner_);
  const std::string bytes = ReadWhole(path_);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kHeaderSize));
  EXPECT_EQ(U32At(bytes, 0), 1u);  // one header write
  EXPECT_EQ(bytes[8], 6);          // format version
  const TMD5Digest signature = MD5String("NUXTOR2026");
  // The signature is stored as the 16 raw digest bytes 9 to 24, which is why the next number
  // starts at byte 25.
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(U32At(bytes, 25), 0u);   // free chain empty
  EXPECT_EQ(U32At(bytes, 29), 1u);   // next record appended gets number 1
  EXPECT_EQ(U32At(bytes, 41), 0u);   // no records
  EXPECT_EQ(U16At(bytes, 45), 48);   // record length
  EXPECT_EQ(U16At(bytes, 47), 2);    // fields
  EXPECT_EQ(U16At(bytes, 49), 0);    // BLOB fields
  EXPECT_EQ(U32At(bytes, 51), 512u);   // BLOB block size
  EXPECT_EQ(U32At(bytes, 59), 4096u);  // index page size
  // Strings are stored as a length byte followed by the text, here 10 for "test table". Field
  // names follow the same form at bytes 2 and 3 of a definition.
  EXPECT_EQ(bytes[71], 10);
  EXPECT_EQ(bytes.substr(72, 10), "test table");
  // Last updated: the local date-time of the write minus 693,594 days.
  const double stored = std::bit_cast<double>(uint64_t{U32At(bytes, 67)} << 32 | U32At(bytes, 63));
  // The stored time is local while std::time counts in UTC. A tolerance of one day covers the time
  // zone, since an offset of 14 hours is about 0.58 days.
  const double days_now = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
  EXPECT_NEAR(stored + 693594.0, days_now, 1.0);
  EXPECT_EQ(U16At(bytes, 193), 1);
  EXPECT_EQ(U16At(bytes, 195), 2);
  // 198 + 314 = 512, so this check runs exactly to the end of the header.
  EXPECT_EQ(bytes.substr(198, 314), std::string(314, '\0'));  // reserved
  // The second definition, at 512 + 768.
  const size_t d = 512 + 768;
  // The numbers checked from here on are those TwoFields gives its second field: length 10, data
  // size 11, offset 30 and the required flag as 1.
  EXPECT_EQ(U16At(bytes, d), 2);
  EXPECT_EQ(bytes[d + 2], 4);
  EXPECT_EQ(bytes.substr(d + 3, 4), "Name");
  EXPECT_EQ(bytes.substr(d + 64, 13), "customer name");
  EXPECT_EQ(bytes[d + 164], kFieldTypeString);
  EXPECT_EQ(U16At(bytes, d + 166), 10);
  EXPECT_EQ(U16At(bytes, d + 169), 11);
  EXPECT_EQ(U16At(bytes, d + 172), 30);
  EXPECT_EQ(bytes[d + 174], 1);
  EXPECT_EQ(bytes.substr(d + 379, 4), "none");
}

// Follows two records from the cache to the disk and back, first as raw bytes and then through a
// reopened file.
TEST_F(DataFileTest, RecordsAreWrittenAtTheirNumberAndReadBack) {
  CreateDataFile(path_, owner_);
  Open();
  AppendFileRecord(file_, 1, 'a');
  AppendFileRecord(file_, 2, 'b');
  EXPECT_TRUE(file_.FlushBuffers());
  EXPECT_TRUE(file_.WriteHeader(false));
  file_.CloseFile();

  const std::string bytes = ReadWhole(path_);
  // 2048 + 2 * 48 = 2144 bytes. Records lie back to back with nothing between them or after the
  // last.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kHeaderSize + 2 * kRecordLength));
  EXPECT_EQ(U32At(bytes, 29), 3u);
  EXPECT_EQ(U32At(bytes, 33), 2u);  // last record ID
  EXPECT_EQ(U32At(bytes, 41), 2u);
  const size_t second = kHeaderSize + kRecordLength;
  EXPECT_EQ(bytes[second], 0);               // active
  EXPECT_EQ(U32At(bytes, second + 5), 2u);   // ID
  EXPECT_EQ(bytes.substr(second + 25, 23), std::string(23, 'b'));

  Open();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 1, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->GetID(), 1);
  // Byte 30 is the first byte of the second field and lies inside the filled range, which starts
  // at 25.
  EXPECT_EQ(buffer->Data()[30], 'a');
  file_.PutBuffer(buffer);
  // The stored name is "Name", so the lookup ignores case. The default value shows that the
  // definitions were read from disk as well.
  EXPECT_EQ(file_.GetFieldDefinitionByName("name")->Default, "none");
}

// Needs no file on disk, because AddFields works out the record length in memory.
TEST_F(DataFileTest, RecordLengthCountsStoredFieldsRoundedToEightBytes) {
  struct Case {
    std::vector<uint16_t> data_sizes;  // each field takes its size + 1
    std::vector<bool> expression;
    int32_t record_length;
  };
  // The sum starts at the 25 bytes of the record header. Size 39 gives 25 + 40 = 65, rounded up to
  // 72, while size 38 gives exactly 64 and stays there. Sizes 4, 4 and 7 give 25 + 5 + 5 + 8 = 43,
  // rounded up to 48.
  const Case cases[] = {
      {{39}, {false}, 72},              // 25 + 40
      {{38}, {false}, 64},              // 25 + 39
      {{}, {}, 32},                     // the record header alone
      {{38, 100}, {false, true}, 64},   // an expression field takes no space
      {{4, 4, 7}, {false, false, false}, 48},
  };
  for (const Case& c : cases) {
    std::vector<TFieldDefinition> fields;
    for (size_t i = 0; i < c.data_sizes.size(); ++i) {
      fields.push_back(Field(static_cast<uint16_t>(i + 1), "F" + std::to_string(i), kFieldTypeBytes,
                             c.data_sizes[i], 0));
      fields.back().ExpressionField = c.expression[i];
    }
    // The same object takes one case after another, so AddFields must replace the earlier
    // definitions. If it added to them, the second case would already come out longer than 64.
    file_.AddFields(fields);
    EXPECT_EQ(file_.GetIOBlockSize(), c.record_length);
  }
  // 25 + 2 * 32761 = 65547, more than the 16-bit record length at byte 45 of the header can hold.
  std::vector<TFieldDefinition> big(2, Field(1, "Big", kFieldTypeBytes, 32760, 0));
  EXPECT_EQ(ErrorOf([&] { file_.AddFields(big); }), NUXTOR_RECTOOBIG);
  // 129 BLOB fields need only 25 + 129 * 9 = 1186 bytes, so it is their number that is refused and
  // not the record length. With one fewer, the same object accepts the list.
  std::vector<TFieldDefinition> blobs(129, Field(1, "B", kFieldTypeBlob, 8, 0));
  EXPECT_EQ(ErrorOf([&] { file_.AddFields(blobs); }), NUXTOR_BLOBLIMIT);
  blobs.pop_back();
  file_.AddFields(blobs);
  EXPECT_EQ(file_.GetBlobFieldCount(), 128);
}

TEST_F(DataFileTest, DamagedOrForeignHeadersAreRefusedAtOpen) {
  CreateDataFile(path_, owner_);
  const std::string good = ReadWhole(path_);
  struct Case {
    const char* what;
    size_t at;
    int width;
    uint32_t value;
    uint16_t error;
  };
  // Each case changes one value in an otherwise good header. A record length of 24 is one byte
  // less than the record header, and 0xFFFFFFF0 reads as -16 when taken as signed. An older
  // version has an error of its own, while a newer one is reported like a foreign signature.
  const Case cases[] = {
      {"older version", 8, 1, 5, NUXTOR_OLDVERSION},
      {"unknown version", 8, 1, 7, NUXTOR_BADSIGNATURE},
      {"foreign signature", 9, 1, 0x55, NUXTOR_BADSIGNATURE},
      {"too many fields", 47, 2, 1025, NUXTOR_HEADERCORRUPT},
      {"record length 0", 45, 2, 0, NUXTOR_HEADERCORRUPT},
      {"record length shorter than the record header", 45, 2, 24, NUXTOR_HEADERCORRUPT},
      {"index page size 0", 59, 4, 0, NUXTOR_HEADERCORRUPT},
      {"BLOB block size 0", 51, 4, 0, NUXTOR_HEADERCORRUPT},
      {"BLOB block size negative", 51, 4, 0xFFFFFFF0u, NUXTOR_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.width == 1) bytes[c.at] = static_cast<char>(c.value);
    else if (c.width == 2) PutU16(bytes, c.at, static_cast<uint16_t>(c.value));
    else PutU32(bytes, c.at, c.value);
    WriteWhole(path_, bytes);
    // A refused open must leave the object closed, because the next round opens the same object
    // again.
    EXPECT_EQ(ErrorOf([&] { Open(); }), c.error);
    EXPECT_FALSE(file_.IsOpen());
  }
  // 300 bytes end inside the 512-byte header, which is reported as a failed read and not as a
  // damaged header.
  WriteWhole(path_, good.substr(0, 300));
  EXPECT_EQ(ErrorOf([&] { Open(); }), NUXTOR_READERR);
}

// The header check and the repair report these; the open must let them
// through, and nothing may place a record by them.
TEST_F(DataFileTest, DamagedCountersOpenButPlaceNoRecord) {
  CreateDataFile(path_, owner_);
  const std::string good = ReadWhole(path_);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // The table is empty and its next record is number 1, so no record exists that a free chain
  // could name. Even a chain value of 1 is wrong, as it points at the record still to be appended.
  // The two large values are -2 and -1 when read as signed.
  const Case cases[] = {
      {"next record 0", 29, 0},
      {"next record negative", 29, 0xFFFFFFFEu},
      {"free chain past the end", 25, 7},
      {"free chain negative", 25, 0xFFFFFFFFu},
      {"free chain at the next record", 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    PutU32(bytes, c.at, c.value);
    WriteWhole(path_, bytes);
    // ErrorOf gives 0 when nothing is thrown. The damage must show up only when a record number is
    // asked for.
    ASSERT_EQ(ErrorOf([&] { Open(); }), 0);
    EXPECT_EQ(ErrorOf([&] { file_.GetNextFreeRecordNumber(); }), NUXTOR_HEADERCORRUPT);
    file_.CloseFile();
  }
  std::string bytes = good;
  PutU16(bytes, 45, 50);  // a record length the fields do not explain
  WriteWhole(path_, bytes);
  Open();
  // The fields add up to 48, yet the header's 50 is what counts after an open, and the record
  // appended below takes 50 bytes in the file.
  EXPECT_EQ(file_.GetIOBlockSize(), 50);
  AppendFileRecord(file_, 1, 'a');
  file_.FlushBuffers();
  EXPECT_EQ(ReadWhole(path_).size(), static_cast<size_t>(kHeaderSize + 50));
}

TEST_F(DataFileTest, TableWrittenUnderTheDefaultSignatureOpensUnderAnother) {
  CreateDataFile(path_, owner_);
  // The engine is shared with the other tests of this process, so the default signature is put
  // back at the end.
  DataEngine()->SetSignature("OTHERSIGN1");
  Open();
  EXPECT_EQ(file_.GetFieldCount(), 2);
  file_.CloseFile();
  DataEngine()->SetSignature(kDefaultEngineSignature);
}

TEST_F(DataFileTest, BlockZeroAndGrowthPastTheLimitAreRefused) {
  CreateDataFile(path_, owner_);
  std::string bytes = ReadWhole(path_);
  // Patches the next record number to one past the engine's limit. The open accepts it, because
  // the limit only matters once a record is to be placed.
  PutU32(bytes, 29, static_cast<uint32_t>(DataEngine()->MaximumNumRecords()) + 1);
  WriteWhole(path_, bytes);
  Open();
  TBuffer* buffer = nullptr;
  // Record numbers start at 1, so a request for block 0 counts as damage, while a number above the
  // limit means that the table is full.
  EXPECT_EQ(ErrorOf([&] { file_.GetBuffer(nullptr, 0, 0, false, 0, buffer); }), NUXTOR_FILECORRUPT);
  EXPECT_EQ(ErrorOf([&] { file_.GetBuffer(nullptr, 0, file_.GetNextFreeRecordNumber(), false, 0, buffer); }),
            NUXTOR_TABLEFULL);
}

TEST_F(DataFileTest, CountersAndFreeChainFollowTheHeader) {
  CreateDataFile(path_, owner_);
  Open();
  // 2147483647 is the largest 32-bit signed value. The next ID starts again at 1 instead of
  // overflowing, and the BLOB signature does the same.
  file_.SetLastRecordID(2147483647);
  EXPECT_EQ(file_.GetNextRecordID(), 1);
  file_.SetLastBlobSignature(2147483647);
  EXPECT_EQ(file_.GetNextBlobSignature(), 1);
  AppendFileRecord(file_, 1, 'a');
  AppendFileRecord(file_, 2, 'b');
  EXPECT_EQ(file_.GetNextFreeRecordNumber(), 3);

  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 1, false, 0, buffer));
  auto* record = static_cast<TRecord*>(buffer);
  // The original number must not be mistaken for a link in the free chain: with 77 stored, the
  // active record still reports 0 as its next free number.
  record->SetOriginalNumber(77);
  EXPECT_EQ(record->GetNextFreeNumber(), 0);  // an active record is in no chain
  EXPECT_EQ(record->GetOriginalNumber(), 77);
  // The status is changed before the link is set, since only a deleted record belongs to the free
  // chain. The link 0 ends the chain.
  record->SetStatus(kRecordDeleted);
  record->SetNextFreeNumber(0);
  file_.PutBuffer(record);
  // Makes record 1 the head of the chain, so it is handed out again before the file grows to
  // record 3.
  file_.SetNextFreeRecordNumber(1);
  EXPECT_EQ(file_.GetNextFreeRecordNumber(), 1);
  EXPECT_TRUE(file_.FlushBuffers());
  file_.WriteHeader(false);
  file_.CloseFile();

  Open();
  EXPECT_EQ(file_.GetNextFreeRecordNumber(), 1);
  // The deleted record still takes up its block, so both blocks count as used.
  EXPECT_EQ(file_.GetIOBlocksUsed(), 2);
}

TEST_F(DataFileTest, ClearHeaderEmptiesTheTable) {
  CreateDataFile(path_, owner_);
  Open();
  AppendFileRecord(file_, 1, 'a');
  file_.FlushBuffers();
  file_.WriteHeader(false);
  // Here the buffers are dropped before the header is cleared. The next test clears the header
  // with records still in the cache.
  file_.FreeBuffers();
  file_.ClearHeader();
  file_.WriteHeader(false);
  EXPECT_EQ(file_.GetNextFreeRecordNumber(), 1);
  EXPECT_EQ(file_.GetRecordCount(), 0);
  file_.CloseFile();
  // The file shrinks from 2096 bytes back to 2048, so the old record is cut off and not merely
  // uncounted.
  EXPECT_EQ(ReadWhole(path_).size(), static_cast<size_t>(kHeaderSize));
}

TEST_F(DataFileTest, AppendAfterClearHeaderGetsAFreshRecord) {
  CreateDataFile(path_, owner_);
  Open();
  AppendFileRecord(file_, 1, 'a');
  AppendFileRecord(file_, 2, 'b');
  ASSERT_TRUE(file_.FlushBuffers());
  file_.WriteHeader(false);
  // Records 1 and 2 are still cached; emptying the table must not serve
  // them again for the records appended next.
  file_.ClearHeader();
  AppendFileRecord(file_, 7, 'z');
  ASSERT_TRUE(file_.FlushBuffers());
  file_.WriteHeader(false);
  file_.CloseFile();

  const std::string bytes = ReadWhole(path_);
  // One record makes 2096 bytes. A leftover of the old record 2 would make it 2144.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kHeaderSize + kRecordLength));
  EXPECT_EQ(U32At(bytes, kHeaderSize + 5), 7u);
  EXPECT_EQ(bytes.substr(kHeaderSize + 25, 23), std::string(23, 'z'));
}

TEST_F(DataFileTest, FieldLookupsIncludeThePseudoFields) {
  CreateDataFile(path_, owner_);
  Open();
  // Pseudo fields have negative numbers and real ones start at 1, which leaves 0 free to mean that
  // no field has the name.
  EXPECT_EQ(file_.GetFieldNumber("recordid"), -1);
  EXPECT_EQ(file_.GetFieldNumber("RecordHash"), -2);
  EXPECT_EQ(file_.GetFieldNumber("NAME"), 2);
  EXPECT_EQ(file_.GetFieldNumber("missing"), 0);
  // Offset 5 is the place of the record ID, which the raw byte checks above read there too.
  EXPECT_EQ(file_.GetFieldDefinitionByPos(-1)->Offset, 5);
  EXPECT_EQ(file_.GetFieldDefinitionByPos(-2)->DataSize, 16);
  EXPECT_EQ(file_.GetFieldDefinitionByPos(3), nullptr);
  TFieldDefinition* name = file_.GetFieldDefinitionByNumber(2);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->FieldPos, 2);
  EXPECT_EQ(file_.GetFieldDefinitionByNumber(9), nullptr);
}

// Damaged definitions still open (the repair needs them), but none of
// them may reach past the record.
TEST_F(DataFileTest, DefinitionsOutsideTheRecordOpenButAreRefusedForUse) {
  CreateDataFile(path_, owner_);
  const std::string good = ReadWhole(path_);
  const size_t second = 512 + 768;
  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
    bool fits;
  };
  // A field fits if offset + size + 1 is at most 48. Offset 37 gives 37 + 12 = 49, one too many.
  // Size 65535 gives 30 + 65536 = 65566, which would wrap to 30 in 16 bits and seem to fit, so the
  // sum needs a wider type.
  const Case cases[] = {
      {"as created", second + 172, 30, true},
      {"last byte at the record's end", second + 172, 36, true},  // 36 + 11 + 1 = 48
      {"one byte past", second + 172, 37, false},
      {"offset far out", second + 172, 60000, false},
      {"size far out", second + 169, 65535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    PutU16(bytes, c.at, c.value);
    WriteWhole(path_, bytes);
    ASSERT_EQ(ErrorOf([&] { Open(); }), 0);
    const TFieldDefinition& name = *file_.GetFieldDefinitionByPos(2);
    EXPECT_EQ(file_.FieldInRecord(name), c.fits);
    // FieldInRecord answers and CheckFieldInRecord throws, and both must judge alike. The intact
    // first field and a pseudo field stay usable beside the damaged one.
    EXPECT_EQ(ErrorOf([&] { file_.CheckFieldInRecord(name); }), c.fits ? 0 : NUXTOR_HEADERCORRUPT);
    EXPECT_TRUE(file_.FieldInRecord(*file_.GetFieldDefinitionByPos(1)));
    EXPECT_TRUE(file_.FieldInRecord(*file_.GetFieldDefinitionByPos(-2)));
    file_.CloseFile();
  }
}

TEST_F(DataFileTest, EncryptedTableKeepsRecordsAndDefinitionsEnciphered) {
  // The file gets its key material from the owner, so the owner is set up before any file uses it,
  // and UpdateHeader is given the same digest.
  owner_.encrypted = true;
  owner_.password_digest[0] = 42;
  {
    TDataFile file(&owner_);
    file.SetFileName(path_);
    file.CreateFile();
    file.UpdateHeader(0, 1, 0, true, owner_.password_digest, "", 4096, 512, 0);
    file.AddFields(TwoFields());
    file.WriteHeader(true);
    file.WriteFields();
    file.InitializeBuffers();
    // This file is destroyed without a CloseFile, so the flush and the header write are what put
    // the record on disk.
    AppendFileRecord(file, 5, 'z');
    file.FlushBuffers();
    file.WriteHeader(false);
  }
  const std::string bytes = ReadWhole(path_);
  EXPECT_EQ(bytes.find("Name"), std::string::npos);
  // Unenciphered, the 23 fill bytes would contain a run of eight z's, so its absence shows that
  // the record was changed on its way to the disk.
  EXPECT_EQ(bytes.find(std::string(8, 'z')), std::string::npos);
  EXPECT_EQ(bytes[172], 1);

  Open();
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 1, false, 0, buffer));
  EXPECT_EQ(static_cast<TRecord*>(buffer)->GetID(), 5);
  EXPECT_EQ(buffer->Data()[40], 'z');
  file_.PutBuffer(buffer);
  EXPECT_EQ(file_.GetFieldDefinitionByPos(2)->FieldName, "Name");
  file_.CloseFile();

  // One changed digest byte is enough for the open to fail.
  owner_.password_digest[0] = 43;  // no matching password
  EXPECT_EQ(ErrorOf([&] { Open(); }), 10498);
}

TEST_F(DataFileTest, ChangeDetectionSeesAnotherWritersStamp) {
  CreateDataFile(path_, owner_);
  Open();
  TableOwnerStub other_owner;
  // The second file has an owner of its own, so it acts as a different user of the same table.
  TDataFile other(&other_owner);
  other.SetFileName(path_);
  other.OpenFile();
  EXPECT_FALSE(file_.CheckForChanges());
  AppendFileRecord(other, 1, 'q');
  other.FlushBuffers();
  other.WriteHeader(false);
  EXPECT_TRUE(file_.CheckForChanges());
  // Once the change has been noticed, the first file also counts the block that the other one
  // appended.
  EXPECT_EQ(file_.GetIOBlocksUsed(), 1);
}

TEST_F(DataFileTest, RemoteTableTakesItsHeaderAndDefinitionsFromTheReply) {
  std::string header(512, '\0');
  // Only the version, the record length and the field count are filled in. The index page size
  // stays 0, which OpenFile refuses but a header taken from a reply may have.
  header[8] = 6;
  PutU16(header, 45, 32);
  PutU16(header, 47, 1);
  TFieldDefinition origin = Field(1, "Total", kFieldTypeFloat, 8, 25);
  origin.FieldOrigin = "invoices.Total";
  std::vector<uint8_t> area(768);
  PackFieldDefinition(origin, area.data(), TFieldPacking::Complete);
  const auto* header_area = reinterpret_cast<const uint8_t*>(header.data());

  // The header announces one field, so an empty list of definitions contradicts it.
  EXPECT_EQ(ErrorOf([&] { file_.LoadStaticTableInfo(header_area, {}); }), NUXTOR_HEADERCORRUPT);
  file_.LoadStaticTableInfo(header_area, {area.data()});
  EXPECT_EQ(file_.GetFieldDefinitionByPos(1)->FieldOrigin, "invoices.Total");
  file_.LoadVariableTableInfo(41, 7, 46000.5, 40);
  EXPECT_EQ(file_.GetIOBlocksUsed(), 41);
  // 41 used blocks make the next record number 42. The record count is given separately and may be
  // lower, as with 40 here.
  EXPECT_EQ(file_.GetNextFreeRecordNumber(), 42);
  EXPECT_EQ(file_.GetLastAutoIncID(), 7);
  EXPECT_EQ(file_.GetLastUpdated(), 46000.5);
  EXPECT_EQ(file_.GetRecordCount(), 40);
}

// --- Locks in the data file, between users of one process and processes.

KELVO_SCENARIO(data_file_locks) {
  // Runs in a child process with the table's path as its first argument. It tries four locks,
  // reports the outcome on one line and keeps what it got until the parent sends a line.
  TableOwnerStub owner;
  TDataFile file(&owner);
  file.SetFileName(args.at(0));
  file.OpenFile();
  std::string report;
  report += file.LockRecord(1) ? "record1:yes " : "record1:no ";
  report += file.LockRecord(2) ? "record2:yes " : "record2:no ";
  report += file.LockSemaphore(3) ? "semaphore3:yes " : "semaphore3:no ";
  report += file.LockTable() ? "table:yes" : "table:no";
  kelvo_test::ScenarioSay(report);
  kelvo_test::ScenarioWait();
  return 0;
}

// file_, second_user and the child contend for the same table. The order of the unlocks decides
// what each later attempt may get.
TEST_F(DataFileTest, RecordLockIsRefusedToAnotherProcessAndAnotherUser) {
  CreateDataFile(path_, owner_);
  Open();
  ASSERT_TRUE(file_.LockRecord(1));
  ASSERT_TRUE(file_.LockSemaphore(3));

  TableOwnerStub second_owner;
  TDataFile second_user(&second_owner);
  second_user.SetFileName(path_);
  second_user.OpenFile();
  // Both files belong to this process, so a lock must hold between users and not only between
  // processes.
  EXPECT_FALSE(second_user.LockRecord(1));
  EXPECT_TRUE(second_user.LockRecord(2));
  EXPECT_FALSE(second_user.LockTable());  // the table lock covers every record
  // Record 2 has to be free again before the child starts, or its second answer would be no.
  EXPECT_TRUE(second_user.UnlockRecord(2));

  {
    kelvo_test::ScenarioProcess child("data_file_locks", {path_});
    EXPECT_EQ(child.ReadLine(), "record1:no record2:yes semaphore3:no table:no");
    child.SendLine("done");
    // The child still holds record 2 while it waits. It must have ended before second_user asks
    // for the whole table below.
    EXPECT_EQ(child.Wait(), 0);
  }

  EXPECT_TRUE(file_.UnlockRecord(1));
  EXPECT_TRUE(second_user.LockTable());  // semaphore 3, still held, lies outside it
  // The table is empty, so a record number can be locked without a record behind it. The table
  // lock covers such numbers too.
  EXPECT_FALSE(file_.LockRecord(5));
  EXPECT_TRUE(second_user.UnlockTable());
  EXPECT_TRUE(file_.LockRecord(200000000));  // the last record byte
  EXPECT_FALSE(file_.LockRecord(200000001));
  // Semaphores are numbered from 1 to 1024, and numbers on either side are refused without an
  // error.
  EXPECT_FALSE(file_.LockSemaphore(0));
  EXPECT_FALSE(file_.LockSemaphore(1025));
}

KELVO_SCENARIO(data_file_read_records) {
  TableOwnerStub owner;
  TDataFile file(&owner);
  file.SetFileName(args.at(0));
  file.OpenFile();
  std::string report = std::to_string(file.GetRecordCount());
  // Walks the blocks by number, from 1 to the last one used, and gives each buffer back before
  // taking the next. A block that cannot be had ends the child with exit code 1.
  for (int32_t n = 1; n <= file.GetIOBlocksUsed(); ++n) {
    TBuffer* buffer = nullptr;
    if (!file.GetBuffer(nullptr, 0, n, true, 1, buffer)) return 1;
    report += " " + std::to_string(static_cast<TRecord*>(buffer)->GetID()) + ":" +
              std::string(1, static_cast<char>(buffer->Data()[25]));
    file.PutBuffer(buffer);
  }
  kelvo_test::ScenarioSay(report);
  return 0;
}

TEST_F(DataFileTest, AnotherProcessReadsBackTheRecords) {
  CreateDataFile(path_, owner_);
  Open();
  AppendFileRecord(file_, 10, 'x');
  AppendFileRecord(file_, 11, 'y');
  AppendFileRecord(file_, 12, 'z');
  // The child sees only what is on disk, so both the records and the header with their count must
  // be written before it starts. The parent keeps the file open meanwhile.
  file_.FlushBuffers();
  file_.WriteHeader(false);
  kelvo_test::ScenarioProcess child("data_file_read_records", {path_});
  // The record count comes first, then for each block its ID and the first byte after the record
  // header.
  EXPECT_EQ(child.ReadLine(), "3 10:x 11:y 12:z");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
