// Header repair of the three table files: damaged copies of a sound table,
// made by writing bytes at their offsets, are verified (lines logged,
// nothing written) and repaired (lines logged, values fixed), after which
// a second verify finds nothing but what cannot be fixed.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/storage/data_file_check.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::PutU16;
using storage_test::PutU32;
using storage_test::ReadWhole;
using storage_test::U32At;
using storage_test::WriteWhole;

namespace {

// Code INTEGER, Name VARCHAR(10), Notes MEMO, Photo BLOB, Amount DECIMAL,
// Qty SMALLINT, City VARCHAR(20). The record: 25 + 5 + 12 + 9 + 9 + 35 +
// 3 + 22 = 120 bytes.
constexpr int32_t kRepairRecordLength = 120;
// A 512-byte header and seven field definitions of 768 bytes: 5,888 bytes before the first record.
constexpr int64_t kDataHeaderBytes = 512 + 7 * 768;
constexpr int32_t kPageSize = 4096;
constexpr int32_t kBlockSize = 512;
// Positions count from 1 in the order of the fields. They also serve as the field numbers in index
// keys; Photo, without a constant here, is 4.
constexpr uint16_t kCode = 1, kName = 2, kNotes = 3, kAmount = 5, kQty = 6, kCity = 7;

// Offsets in the files, from the layouts of the three files.
constexpr size_t kNextFreeAt = 25;
// In the data file this is the number after the last record, so three records give 4. The free
// pointer at 25 sits at the same offset in the data, index and BLOB files.
constexpr size_t kNextEndingAt = 29;
constexpr size_t kRecordLengthAt = 45;
constexpr size_t kBlobFieldCountAt = 49;
// Field positions start at 1: FieldAt(1) is 512, right after the header, and FieldAt(7) is 512 + 6
// x 768 = 5,120.
size_t FieldAt(uint16_t position) { return 512 + (position - 1) * size_t{768}; }
// Relative to the start of one field definition; add FieldAt to get the place in the file.
constexpr size_t kFieldNumAt = 0, kFieldNameAt = 2, kDataTypeAt = 164, kLengthAt = 166, kDecimalsAt = 168,
                 kFieldSizeAt = 169, kOffsetAt = 172, kMinimumAt = 176, kDefaultAt = 378;
// Start of a table with one 4-byte root page pointer per index slot, so slot 1 has its pointer at
// 34 + 4 = 38.
constexpr size_t kRootPagesAt = 34;
// Slots count from 0, unlike field positions. Slot 0 is the primary index and the secondary ones
// start at 1, so ByAmount in slot 2 begins at 512 + 2 x 768 = 2,048.
size_t SlotAt(int32_t slot) { return 512 + static_cast<size_t>(slot) * 768; }
constexpr size_t kIndexNameAt = 0, kKeySizeAt = 61, kKeyFieldCountAt = 130, kKeyFieldsAt = 259;

// Writes a length byte and the characters. The replaced range is as long as the text, so nothing
// behind it moves and the other offsets stay valid. Remains of a longer old text stay behind the
// new length.
void PutText(std::string& bytes, size_t at, const std::string& text) {
  bytes.at(at) = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

// Overwrites as many 16-bit entries as are given and leaves later entries and the stored field
// count as they were. A case that needs another count must write it separately.
void PutKeyFields(std::string& bytes, int32_t slot, std::initializer_list<uint16_t> fields) {
  size_t i = 0;
  for (uint16_t field : fields) PutU16(bytes, SlotAt(slot) + kKeyFieldsAt + 2 * i++, field);
}

// The key size is taken from the caller and must include the 4-byte record ID; the field count
// follows from the list.
TIndexDefinition Secondary(const std::string& name, std::initializer_list<uint16_t> fields, uint16_t key_size) {
  TIndexDefinition d;
  d.IndexName = name;
  d.KeySize = key_size;
  d.KeyFieldCount = static_cast<uint8_t>(fields.size());
  size_t i = 0;
  for (uint16_t field : fields) d.KeyFields[i++] = field;
  return d;
}

// The complete bytes of the three files of one table.
struct Images {
  std::string data, index, blob;
};

// One row of the test: a change to the sound bytes, the lines a verify and a repair must log for
// it, and a check of the values after the repair. By default nothing is checked and nothing
// remains to be found.
struct Damage {
  const char* what;
  std::function<void(Images&)> damage;
  // An empty list also says that the run must return true, so the lines and the return value
  // cannot drift apart.
  std::vector<std::string> verify_lines;
  std::vector<std::string> repair_lines;
  std::function<void(TDataFile&, TIndexFile&, TBlobFile&)> repaired = [](TDataFile&, TIndexFile&, TBlobFile&) {};
  // What a verify still finds after the repair (nothing unless stated).
  std::vector<std::string> remaining = {};
};

// Builds one sound table per test and keeps its bytes, so each damage starts from a known state.
// The helpers open, repair, write and close the three files in the order that a table repair
// needs.
class HeaderRepairTest : public storage_test::TableFilesTest {
 protected:
  // The steps build on each other: the indexes refer to the fields by number, so the data file
  // comes first, and the files are closed before their bytes are read.
  void SetUp() override {
    CreateData(storage_test::Fields({{"Code", kFieldTypeInteger},
                                     {"Name", kFieldTypeString, 10},
                                     {"Notes", kFieldTypeBlob, 0, kMemoSubType},
                                     {"Photo", kFieldTypeBlob},
                                     {"Amount", kFieldTypeBCD},
                                     {"Qty", kFieldTypeSmallInt},
                                     {"City", kFieldTypeString, 20}}),
               kPageSize, kBlockSize);
    CreateIndex();
    // Non-unique keys end with a 4-byte record ID: Name 12 + Code 5 + 4,
    // Amount 8 + 1 + 4.
    index_.AddSecondaryIndex(Secondary("ByName", {kName, kCode}, 21));
    index_.AddSecondaryIndex(Secondary("ByAmount", {kAmount}, 13));
    // Starts from the standard full-text definition and adds the two text fields, Name and Notes.
    // It goes to a reserved position, not among the secondary indexes.
    TIndexDefinition text = FullTextIndexDefinition();
    text.KeyFieldCount = 2;
    text.KeyFields[0] = kName;
    text.KeyFields[1] = kNotes;
    index_.SetIndexDefinition(kFullTextIndexPos, text);
    index_.WriteHeader(true);
    index_.WriteIndexes(true);
    CreateBlob();
    CloseAll();
    // Read back after the close, so that the images contain what reached the disk.
    sound_ = {ReadWhole(data_path_), ReadWhole(index_path_), ReadWhole(blob_path_)};
  }

  void OpenAll() {
    data_.OpenFile();
    index_.OpenFile();
    blob_.OpenFile();
  }

  // Closes in the reverse order of OpenAll.
  void CloseAll() {
    blob_.CloseFile();
    index_.CloseFile();
    data_.CloseFile();
  }

  Images Files() const { return {ReadWhole(data_path_), ReadWhole(index_path_), ReadWhole(blob_path_)}; }

  // Runs the three repairs in the table repair's order; true when all
  // found nothing.
  bool RepairHeaders(bool verify_only, std::vector<std::string>& lines) {
    // The log appends to the caller's list by reference, in the order of the findings across the
    // three files.
    const THeaderRepairLog log = [&lines](const std::string& line) { lines.push_back(line); };
    // The results are kept in variables and joined at the end. Calling the repairs inside the &&
    // expression would skip the index and BLOB files as soon as the data file had a finding.
    const bool data = data_.RepairHeader(log, verify_only);
    // Comes after the data file because key sizes and the fields allowed in a key are judged by
    // the field definitions.
    const bool index = index_.RepairHeader(log, verify_only);
    const bool blob = blob_.RepairHeader(log, verify_only);
    return data && index && blob;
  }

  // What the open table does at close after a repair.
  void WriteRepairedHeaders() {
    // A repair changes header values and definitions in memory. Without these calls the corrected
    // values would be lost at the close; only the cutting of a file happens during the repair
    // itself.
    data_.WriteHeader(false);
    data_.WriteFields();
    index_.WriteHeader(false);
    index_.WriteIndexes(false);
    blob_.WriteHeader(false);
  }

  // Set once in SetUp; tests change copies of it.
  Images sound_;
};

// A record of zero bytes. Header repair looks at the size of the file, so the contents do not
// matter here.
std::string Record() { return std::string(kRepairRecordLength, '\0'); }

TEST_F(HeaderRepairTest, FindingsAreLoggedByVerifyAndFixedByRepair) {
  // A verify repeats a finding for each item it concerns, while a repair may need fewer lines,
  // since its first fix can remove the cause of the second.
  const std::vector<Damage> cases = {
      {"sound table", [](Images&) {}, {}, {}},
      {"half a last record",
       [](Images& f) {
         // Three whole records and 40 bytes of a fourth, with a header that claims four records.
         // The partial record is cut, leaving 5,888 + 3 x 120 = 6,248 bytes, and the next record
         // number becomes 4.
         f.data += Record() + Record() + Record() + Record().substr(0, 40);
         PutU32(f.data, kNextEndingAt, 5);
       },
       {"Physical records not aligned on even record size boundaries", "Physical record count not correct"},
       {"Physical records not aligned on even record size boundaries, error fixed",
        "Physical record count not correct, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         EXPECT_EQ(d.GetSize(), kDataHeaderBytes + 3 * kRepairRecordLength);
         EXPECT_EQ(d.GetHeader().NextEndingRecord, 4);
       }},
      {"free record beyond the last record",
       [](Images& f) {
         // Three records with the matching count of 4, so the free pointer to record 9 is the one
         // thing wrong. The repair sets it to 0.
         f.data += Record() + Record() + Record();
         PutU32(f.data, kNextEndingAt, 4);
         PutU32(f.data, kNextFreeAt, 9);
       },
       {"Invalid next free record pointer"},
       {"Invalid next free record pointer, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetHeader().NextFreeRecord, 0); }},
      {"record length of another layout", [](Images& f) { PutU16(f.data, kRecordLengthAt, 128); },
       {"Invalid physical record length in table header"},
       {"Invalid physical record length in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetHeader().RecordLength, kRepairRecordLength); }},
      {"BLOB field count", [](Images& f) { PutU16(f.data, kBlobFieldCountAt, 1); },
       {"Invalid BLOB field count in table header"},
       {"Invalid BLOB field count in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetBlobFieldCount(), 2); }},
      {"field named 1abc", [](Images& f) { PutText(f.data, FieldAt(kName) + kFieldNameAt, "1abc"); },
       {"Invalid field name (first character) for field 1abc in table header"},
       {"Invalid field name (first character) for field 1abc in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetFieldDefinitionByPos(2)->FieldName, "_1abc"); }},
      // The number alone in front would start the name with a digit.
      {"Amount twice", [](Images& f) { PutText(f.data, FieldAt(kNotes) + kFieldNameAt, "Amount"); },
       {"Invalid field name (duplicate) for field Amount in table header",
        "Invalid field name (duplicate) for field Amount in table header"},
       {"Invalid field name (duplicate) for field Amount in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         // The first of the two fields is renamed, from its position and its old name with an
         // underscore in front. After that the real Amount is no longer a duplicate, which is why
         // the repair logs one line where the verify logs two.
         EXPECT_EQ(d.GetFieldDefinitionByPos(3)->FieldName, "_3Amount");
         EXPECT_EQ(d.GetFieldDefinitionByPos(5)->FieldName, "Amount");
       }},
      {"blank name", [](Images& f) { PutText(f.data, FieldAt(kCity) + kFieldNameAt, ""); },
       {"Invalid field name (blank) for field # 7 in table header"},
       {"Invalid field name (blank) for field # 7 in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         // With no old name to build on, the new one is made from the field position.
         EXPECT_EQ(d.GetFieldDefinitionByPos(7)->FieldName, "Repaired_Fld7");
       }},
      // 98 + 601 + 1 bytes; repaired to 512 characters: 98 + 514 = 612,
      // 616 rounded.
      {"string length 600", [](Images& f) { PutU16(f.data, FieldAt(kCity) + kLengthAt, 600); },
       {"Invalid field length for field City in table header (600)", "Invalid physical record length in table header"},
       {"Invalid field length for field City in table header (600), error fixed",
        "Invalid physical record length in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         // The length is lowered to 512 and the size follows with its one extra byte. City is the
         // last field, so no other offset moves, but the record length does.
         EXPECT_EQ(d.GetFieldDefinitionByPos(7)->Length, 512);
         EXPECT_EQ(d.GetFieldDefinitionByPos(7)->DataSize, 513);
         EXPECT_EQ(d.GetHeader().RecordLength, 616);
       }},
      // 98 + 1 + 1 bytes, 104 rounded; the length itself stays.
      {"string length 0", [](Images& f) { PutU16(f.data, FieldAt(kCity) + kLengthAt, 0); },
       {"Invalid field length for field City in table header (0)", "Invalid physical record length in table header"},
       {"Invalid field length for field City in table header (0), error cannot be fixed",
        "Invalid physical record length in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetHeader().RecordLength, 104); },
       {"Invalid field length for field City in table header (0)"}},
      // Qty takes no bytes then: City moves from 98 to 96.
      {"unknown field type", [](Images& f) { f.data.at(FieldAt(kQty) + kDataTypeAt) = 0; },
       {"Invalid field data type (Unknown) for field Qty in table header",
        "Invalid field offset for field City in table header"},
       {"Invalid field data type (Unknown) for field Qty in table header, error cannot be fixed",
        "Invalid field offset for field City in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) { EXPECT_EQ(d.GetFieldDefinitionByPos(7)->Offset, 96); },
       {"Invalid field data type (Unknown) for field Qty in table header"}},
      // Sizes other than the width, the layout around them untouched: the
      // width comes back.
      {"sizes 100, 513 and 0",
       [](Images& f) {
         PutU16(f.data, FieldAt(kCode) + kFieldSizeAt, 100);
         // Field 4 is Photo. The three sizes belong to different types, whose widths are 4, 8 and
         // 2 bytes.
         PutU16(f.data, FieldAt(4) + kFieldSizeAt, 513);
         PutU16(f.data, FieldAt(kQty) + kFieldSizeAt, 0);
       },
       {"Invalid field size for field Code in table header (100)",
        "Invalid field size for field Photo in table header (513)",
        "Invalid field size for field Qty in table header (0)"},
       {"Invalid field size for field Code in table header (100), error fixed",
        "Invalid field size for field Photo in table header (513), error fixed",
        "Invalid field size for field Qty in table header (0), error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         EXPECT_EQ(d.GetFieldDefinitionByPos(1)->DataSize, 4);
         EXPECT_EQ(d.GetFieldDefinitionByPos(4)->DataSize, 8);
         EXPECT_EQ(d.GetFieldDefinitionByPos(6)->DataSize, 2);
       }},
      // Qty takes 6 bytes and City sits after them: the width would read
      // City from bytes of Qty, so the size stays and so does City.
      {"a layout made by a wrong size",
       [](Images& f) {
         // The three writes agree with each other. Qty starts at 95 and takes 6 bytes plus one, so
         // City starts at 102; its 22 bytes end at 124, which rounds up to 128. The size itself is
         // the one value that does not suit a SMALLINT.
         PutU16(f.data, FieldAt(kQty) + kFieldSizeAt, 6);
         PutU16(f.data, FieldAt(kCity) + kOffsetAt, 102);
         PutU16(f.data, kRecordLengthAt, 128);
       },
       {"Invalid field size for field Qty in table header (6)"},
       {"Invalid field size for field Qty in table header (6), error cannot be fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         // Size, offset and record length must all stay as found, since the records were laid out
         // that way. The finding is therefore reported again by the last verify.
         EXPECT_EQ(d.GetFieldDefinitionByPos(6)->DataSize, 6);
         EXPECT_EQ(d.GetFieldDefinitionByPos(7)->Offset, 102);
         EXPECT_EQ(d.GetHeader().RecordLength, 128);
       },
       {"Invalid field size for field Qty in table header (6)"}},
      {"constants, decimals, offset and number",
       [](Images& f) {
         PutText(f.data, FieldAt(kCode) + kMinimumAt, "xyz");
         // The first field starts at 25, so 26 is off by one while its neighbours are still right.
         PutU16(f.data, FieldAt(kCode) + kOffsetAt, 26);
         PutText(f.data, FieldAt(kQty) + kDefaultAt, "abc");
         f.data.at(FieldAt(kQty) + kDecimalsAt) = 2;
         PutU16(f.data, FieldAt(kQty) + kFieldNumAt, 9);
       },
       {"Invalid minimum value for field Code in table header", "Invalid field offset for field Code in table header",
        "Invalid default value for field Qty in table header", "Invalid field decimals for field Qty in table header",
        "Invalid field number for field Qty in table header"},
       {"Invalid minimum value for field Code in table header, error fixed",
        "Invalid field offset for field Code in table header, error fixed",
        "Invalid default value for field Qty in table header, error fixed",
        "Invalid field decimals for field Qty in table header, error fixed",
        "Invalid field number for field Qty in table header, error fixed"},
       [](TDataFile& d, TIndexFile&, TBlobFile&) {
         const TFieldDefinition& code = *d.GetFieldDefinitionByPos(1);
         const TFieldDefinition& qty = *d.GetFieldDefinitionByPos(6);
         // A constant that does not suit the type is cleared, not replaced by some other value.
         EXPECT_EQ(code.Minimum, "");
         EXPECT_EQ(code.Offset, 25);
         EXPECT_EQ(qty.Default, "");
         EXPECT_EQ(qty.Decimals, 0);
         // The field number must equal the position in the table, 6 for Qty.
         EXPECT_EQ(qty.FieldNum, 6);
       }},
      // Amount 9 + Qty 3 bytes: 12, plus the record ID.
      {"key fields 5, 0, 6",
       [](Images& f) {
         // A gap in the middle of the key: 0 is no field. The count is raised to 3 so that it
         // covers the entry behind the gap.
         PutKeyFields(f.index, 2, {kAmount, 0, kQty});
         f.index.at(SlotAt(2) + kKeyFieldCountAt) = 3;
       },
       {"Invalid field number 0 in index ByAmount", "Invalid key size of 13 for index ByAmount",
        "Invalid key field count of 3 for index ByAmount"},
       {"Invalid field number 0 in index ByAmount, error fixed and field removed from index",
        "Invalid key size of 13 for index ByAmount, error fixed",
        "Invalid key field count of 3 for index ByAmount, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) {
         // The later field moves up into the gap, giving 5, 6, 0, and the count and the size are
         // worked out again: 9 + 3 + 4 = 16.
         const TIndexDefinition& d = i.GetIndexDefinition(2);
         EXPECT_EQ(d.KeyFields[0], kAmount);
         EXPECT_EQ(d.KeyFields[1], kQty);
         EXPECT_EQ(d.KeyFields[2], 0);
         EXPECT_EQ(d.KeyFieldCount, 2);
         EXPECT_EQ(d.KeySize, 16);
       }},
      // 128 x City (22 bytes) = 2,816, beyond (4,096 - 13) / 3 = 1,361.
      {"key of 2,816 bytes",
       [](Images& f) {
         // Fills the whole key field array but leaves the stored count at 2, hence the second
         // finding. The size in the message is the one worked out from the fields, not the stored
         // 21.
         for (size_t i = 0; i < 128; ++i) PutU16(f.index, SlotAt(1) + kKeyFieldsAt + 2 * i, kCity);
       },
       {"Invalid key size of 2816 for index ByName", "Invalid key field count of 2 for index ByName"},
       {"Invalid key size of 2816 for index ByName, error fixed and index removed",
        "Invalid key field count of 2 for index ByName, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) {
         // Removing ByName closes up the list, so ByAmount is found at position 1 instead of 2.
         EXPECT_EQ(i.GetIndexCount(), 1);
         EXPECT_EQ(i.GetIndexDefinition(1).IndexName, "ByAmount");
       }},
      {"renamed full-text definition",
       [](Images& f) {
         // Two changes, the name and the key size, but one finding: the full-text definition is
         // compared as a whole and restored as a whole.
         PutText(f.index, SlotAt(kFullTextIndexPos) + kIndexNameAt, "Texto");
         PutU16(f.index, SlotAt(kFullTextIndexPos) + kKeySizeAt, 60);
       },
       {"Invalid index definition for index Texto"},
       {"Invalid index definition for index Texto, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) {
         const TIndexDefinition& d = i.GetIndexDefinition(kFullTextIndexPos);
         EXPECT_EQ(d.IndexName, "Sys Text");
         EXPECT_EQ(d.KeySize, 68);
         EXPECT_EQ(d.KeyCompressionType, icFull);
       }},
      {"index named 1abc", [](Images& f) { PutText(f.index, SlotAt(2) + kIndexNameAt, "1abc"); },
       {"Invalid index name for index 1abc"},
       {"Invalid index name for index 1abc, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) { EXPECT_EQ(i.GetIndexDefinition(2).IndexName, "_1abc"); }},
      {"duplicate index names", [](Images& f) { PutText(f.index, SlotAt(2) + kIndexNameAt, "byname"); },
       {"Duplicate index name for index ByName", "Duplicate index name for index byname"},
       {"Duplicate index name for index ByName, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) { EXPECT_EQ(i.GetIndexDefinition(1).IndexName, "_ByName"); }},
      {"unknown key field; full-text index on an integer",
       [](Images& f) {
         // Field 99 does not exist, so ByName keeps Name alone: 12 bytes and the record ID make
         // 16. The full-text index loses Code, because an INTEGER has no text to index.
         PutKeyFields(f.index, 1, {kName, 99});
         PutKeyFields(f.index, kFullTextIndexPos, {kName, kCode});
       },
       {"Invalid field number 99 in index ByName", "Invalid key size of 21 for index ByName",
        "Invalid key field count of 2 for index ByName", "Invalid field type INTEGER in index Sys Text",
        "Invalid key field count of 2 for index Sys Text"},
       {"Invalid field number 99 in index ByName, error fixed and field removed from index",
        "Invalid key size of 21 for index ByName, error fixed",
        "Invalid key field count of 2 for index ByName, error fixed",
        "Invalid field type INTEGER in index Sys Text, error fixed and field removed from index",
        "Invalid key field count of 2 for index Sys Text, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) {
         EXPECT_EQ(i.GetIndexDefinition(1).KeyFieldCount, 1);
         EXPECT_EQ(i.GetIndexDefinition(1).KeySize, 16);
         EXPECT_EQ(i.GetIndexDefinition(kFullTextIndexPos).KeyFields[0], kName);
         EXPECT_EQ(i.GetIndexDefinition(kFullTextIndexPos).KeyFields[1], 0);
       }},
      {"a BLOB in a key", [](Images& f) { PutKeyFields(f.index, 2, {4}); },
       {"Invalid field type BLOB in index ByAmount", "Invalid key size of 0 for index ByAmount",
        "Invalid key field count of 1 for index ByAmount"},
       {"Invalid field type BLOB in index ByAmount, error fixed and field removed from index",
        "Invalid key size of 0 for index ByAmount, error fixed and index removed",
        "Invalid key field count of 1 for index ByAmount, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) { EXPECT_EQ(i.GetIndexCount(), 1); }},
      // Page pointers are left to the index rebuild.
      {"free page and root page pointers",
       [](Images& f) {
         // Both pointers name pages that the index file does not have. The repair logs them as
         // fixed, yet the last verify still finds them.
         PutU32(f.index, kNextFreeAt, 5);
         // The entry for slot 1, which is ByName; entry 0 belongs to the primary index.
         PutU32(f.index, kRootPagesAt + 4 * 1, 9);
       },
       {"Invalid free index page pointer", "Invalid root page pointer for index ByName"},
       {"Invalid free index page pointer, error fixed", "Invalid root page pointer for index ByName, error fixed"},
       [](TDataFile&, TIndexFile&, TBlobFile&) {},
       {"Invalid free index page pointer", "Invalid root page pointer for index ByName"}},
      {"named primary index", [](Images& f) { PutText(f.index, SlotAt(0) + kIndexNameAt, "Prim"); },
       {"Invalid primary index definition"},
       {"Invalid primary index definition, error fixed"},
       [](TDataFile&, TIndexFile& i, TBlobFile&) { EXPECT_EQ(i.GetIndexDefinition(0).IndexName, ""); }},
      {"BLOB file of 512 + 2.5 blocks", [](Images& f) { f.blob += std::string(kBlockSize * 5 / 2, '\0'); },
       {"BLOB blocks not aligned on even block size boundaries", "Physical BLOB block count not correct"},
       {"BLOB blocks not aligned on even block size boundaries, error fixed",
        "Physical BLOB block count not correct, error fixed"},
       [](TDataFile&, TIndexFile&, TBlobFile& b) {
         // The file was just its 512-byte header before 1,280 bytes were added. The half block is
         // cut, which leaves 1,536 bytes, and two blocks make 3 the next block number.
         EXPECT_EQ(b.GetSize(), 512 + 2 * kBlockSize);
         EXPECT_EQ(b.GetHeader().NextEndingBlock, 3);
       }},
      {"free block pointer past the end", [](Images& f) { PutU32(f.blob, kNextFreeAt, 7); },
       {"Invalid free BLOB block pointer in header"},
       {"Invalid free BLOB block pointer in header, error fixed"},
       [](TDataFile&, TIndexFile&, TBlobFile& b) { EXPECT_EQ(b.GetHeader().NextFreeBlock, 0); }},
  };
  // Each case passes through three rounds, with the files closed and reopened between them: a
  // verify of the damage, the repair, and a verify of the result.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so the cases neither add up nor depend on their order.
    Images damaged = sound_;
    c.damage(damaged);
    WriteWhole(data_path_, damaged.data);
    WriteWhole(index_path_, damaged.index);
    WriteWhole(blob_path_, damaged.blob);

    std::vector<std::string> lines;
    OpenAll();
    // The return value must say the same as the lines: true exactly when nothing was found.
    EXPECT_EQ(RepairHeaders(true, lines), c.verify_lines.empty());
    CloseAll();
    EXPECT_EQ(lines, c.verify_lines);
    // Read after the close, so that a write delayed until then would be noticed as well.
    const Images after_verify = Files();
    EXPECT_TRUE(after_verify.data == damaged.data && after_verify.index == damaged.index &&
                after_verify.blob == damaged.blob)
        << "verify changed a file";

    lines.clear();
    OpenAll();
    EXPECT_EQ(RepairHeaders(false, lines), c.repair_lines.empty());
    // Must come before the close: it brings the corrected headers and definitions to the disk for
    // the next round to read.
    WriteRepairedHeaders();
    CloseAll();
    EXPECT_EQ(lines, c.repair_lines);

    lines.clear();
    OpenAll();
    // Runs on the reopened files, so it sees what was stored and not what the repair merely held
    // in memory.
    c.repaired(data_, index_, blob_);
    // Rewriting the header must keep the table version.
    EXPECT_EQ(data_.GetHeader().VersionNum, 6);
    EXPECT_EQ(RepairHeaders(true, lines), c.remaining.empty());
    EXPECT_EQ(lines, c.remaining);
    // Cases with lasting findings are left out here, as they are not expected to pass the strict
    // check.
    if (c.remaining.empty()) {
      // A repaired table passes the strict check of an ordinary open.
      EXPECT_EQ(storage_test::ErrorOf([&] {
                  CheckDataFileHeader(data_);
                  index_.CheckHeader();
                  blob_.CheckHeader();
                }),
                0);
    }
    CloseAll();
  }
}

TEST_F(HeaderRepairTest, ARepairCutsAtOnceAndWithoutALogStillAnswers) {
  // Half a record beyond two whole ones, and half a block: cut as soon as
  // found, before anything is written at close.
  Images damaged = sound_;
  // Two whole records and 60 bytes. The next record number written below, 3, is right for two
  // records, so the uneven size is the only damage in the data file.
  damaged.data += Record() + Record() + Record().substr(0, 60);
  PutU32(damaged.data, kNextEndingAt, 3);
  // One and a half blocks, 768 bytes, behind the 512-byte header.
  damaged.blob += std::string(kBlockSize + kBlockSize / 2, '\0');
  WriteWhole(data_path_, damaged.data);
  WriteWhole(blob_path_, damaged.blob);
  OpenAll();
  // An empty log function: the findings have nowhere to go, but the repair must still run and
  // report by its return value that there were some.
  EXPECT_FALSE(data_.RepairHeader(THeaderRepairLog(), false));
  EXPECT_FALSE(blob_.RepairHeader(THeaderRepairLog(), false));
  // Read while the files are still open, which shows that the cut does not wait for the close. The
  // expected sizes are 5,888 + 240 = 6,128 and 512 + 512 = 1,024 bytes.
  EXPECT_EQ(ReadWhole(data_path_).size(), static_cast<size_t>(kDataHeaderBytes + 2 * kRepairRecordLength));
  EXPECT_EQ(ReadWhole(blob_path_).size(), static_cast<size_t>(512 + kBlockSize));
  // Only the cut reached the disk so far: the header still says 3.
  EXPECT_EQ(U32At(ReadWhole(data_path_), kNextEndingAt), 3u);
  // The value in memory is 3 as well, since the count already matched the two whole records.
  EXPECT_EQ(data_.GetHeader().NextEndingRecord, 3);
  CloseAll();
}

}  // namespace
