// TDataCursor: checking a table's structure before anything is written,
// creating, deleting and renaming tables, and the guards that table
// maintenance shares.
//
// The checks run in a fixed order and the first broken rule raises its
// error; nothing is created then. They also complete the definitions with
// what the file formats store: trimmed names, physical sizes, record
// offsets, key field counts and key sizes.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/field_sizes.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

namespace {

// Both index page limits are multiples of 8, and so are both BLOB block limits below. The rounding
// in CreateTable can therefore never carry a value over the upper limit, while a value just under
// the lower one is lifted into range: 1020 becomes 1024 and is accepted.
constexpr int32_t kMinIndexPageSize = 1024;
constexpr int32_t kMaxIndexPageSize = 16384;
constexpr int32_t kMinBlobBlockSize = 64;
constexpr int32_t kMaxBlobBlockSize = 65536;
constexpr size_t kMaxPasswordLength = 128;
constexpr uint16_t kMaxStringLength = 512;
constexpr uint16_t kMaxWideStringLength = 256;
constexpr uint8_t kMaxCompression = 9;
constexpr int32_t kRecordAlignment = 8;
// Sizes are rounded up to this multiple before they are checked.
constexpr int32_t kSizeRounding = 8;
// The primary index is stored with an empty name, so an error about its key fields reports this
// text instead.
constexpr const char* kPrimaryIndexErrorName = "Primary";


// The byte lengths are compared first, so two texts of different length never count as equal,
// whatever the system comparison would say about them.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && OSCompareStrings(0, a, b, 0, true) == 0;
}

// For these types Length is input that must pass a range check; for the others
// VerifyFieldInformation resets it to 0.
bool HasLength(uint8_t data_type) {
  return data_type == kFieldTypeString || data_type == kFieldTypeBytes || data_type == kFieldTypeVarBytes;
}

// A type code missing here is refused by VerifyFieldInformation, both when a table is created and
// when a field mapping is set, so a new type has to be added to this list as well.
bool KnownFieldType(uint8_t data_type) {
  switch (data_type) {
    case kFieldTypeString:
    case kFieldTypeDate:
    case kFieldTypeBlob:
    case kFieldTypeBoolean:
    case kFieldTypeSmallInt:
    case kFieldTypeInteger:
    case kFieldTypeFloat:
    case kFieldTypeBCD:
    case kFieldTypeBytes:
    case kFieldTypeTime:
    case kFieldTypeTimeStamp:
    case kFieldTypeWord:
    case kFieldTypeVarBytes:
    case kFieldTypeLargeInt:
      return true;
    default:
      return false;
  }
}

// Names of fields and indexes begin with a letter, an underscore or a
// character 128-254.
bool ValidFirstCharacter(const std::string& name) { return !name.empty() && IsAlpha(name[0]); }

// Serves field and index names alike. The cut comes after the trimming, and the duplicate checks
// compare the cut names, so two long names that differ only behind kMaxTableNameLength collide.
std::string TrimmedName(std::string_view name) {
  std::string trimmed = TrimName(name);
  if (trimmed.size() > kMaxTableNameLength) trimmed.resize(kMaxTableNameLength);
  return trimmed;
}

// Rounds a page or block size up to a multiple of 8, leaving sizes far out
// of range as they are (they fail the range check).
int32_t RoundedSize(int32_t value) {
  // Examples: 4100 becomes 4104 and 4096 stays 4096. Zero, negative values and values above 65536
  // pass through unchanged, which also keeps the rounding from overflowing on values near the end
  // of the integer range.
  return value > 0 && value <= kMaxBlobBlockSize ? BlockOffset(value, kSizeRounding) : value;
}

// The result points into the given vector and holds only while that vector is not changed. The
// first match wins, which is why field numbers have to be unique.
const TFieldDefinition* FindFieldByNumber(const std::vector<TFieldDefinition>& fields, uint16_t number) {
  for (const TFieldDefinition& field : fields) {
    if (field.FieldNum == number) return &field;
  }
  return nullptr;
}

// Key fields of an index definition in list order, up to the first 0.
// `gap` is set when a non-zero entry follows that 0.
int32_t CountKeyFields(const TIndexDefinition& index, bool& gap) {
  // For key fields 3, 5, 0, 7 the count is 2 and gap is set; for 3, 5, 0, 0 the count is 2 without
  // a gap. The limit is tested before the element is read, so a completely filled list ends the
  // loop without reading past the array.
  int32_t count = 0;
  while (count < kMaxKeyFields && index.KeyFields[static_cast<size_t>(count)] != 0) ++count;
  gap = false;
  for (int32_t i = count; i < kMaxKeyFields; ++i) {
    if (index.KeyFields[static_cast<size_t>(i)] != 0) gap = true;
  }
  return count;
}

}  // namespace

// ---- Guards ------------------------------------------------------------------

void TDataCursor::CheckExclusive() const {
  if (!FExclusive) RaiseError(NUXTOR_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() const {
  if (!FReadOnly) return;
  // A table the engine cannot write says why (a read-only database names
  // its lock file's fault).
  if (FDataTable != nullptr && FDataTable->GetReadOnly()) FDataTable->CheckWritable();
  // Reached when no table is attached, when the attached table is not read-only itself, or when
  // CheckWritable returned without raising.
  RaiseError(NUXTOR_OSEACCES);
}

void TDataCursor::CheckNotOpen() const {
  if (FIsOpen) RaiseError(NUXTOR_TABLEOPEN);
}

void TDataCursor::CheckTransaction() {
  // A result set without a source table returns before the data directory is asked, so maintenance
  // on it leaves a running transaction alone.
  if (FResultSet && !FSourceTable) return;
  // Table maintenance never runs inside a transaction: it commits first.
  FDataDirectory->CheckTransaction();
}

// ---- Verification ------------------------------------------------------------

void TDataCursor::VerifyStructureInformation(TTableCreateParams& Params, bool AllowExpressionFields) {
  if (Params.NewEncrypted) {
    // The trimmed copy serves the check alone and Params.NewPassword is not changed by it. A
    // password made of blanks counts as empty and is refused.
    const std::string password = TrimName(Params.NewPassword);
    if (password.empty() || password.size() > kMaxPasswordLength) RaiseError(NUXTOR_INVALIDPASSWORD);
  }
  // Locale 0 is accepted without asking the operating system; any other value must be one it
  // knows.
  if (Params.NewLocaleID != 0 && !OSValidLocale(static_cast<uint32_t>(Params.NewLocaleID))) {
    RaiseError(NUXTOR_CANNOTLOADLDDRV);
  }
  if (Params.FieldDefinitions.empty() || Params.FieldDefinitions.size() > static_cast<size_t>(kMaxFieldCount)) {
    RaiseError(NUXTOR_FLDLIMIT);
  }
  if (Params.NewIndexPageSize < kMinIndexPageSize || Params.NewIndexPageSize > kMaxIndexPageSize) {
    RaiseError(NUXTOR_INDEXLIMIT);
  }
  // VerifyIndexInformation uses this number as the upper bound for positions in the index array,
  // so it has to be in range before that call. A negative number would also skip the primary index
  // there.
  if (Params.NumberOfIndexes < 0 || Params.NumberOfIndexes > kMaxSecondaryIndexes) RaiseError(NUXTOR_INDEXLIMIT);
  if (Params.NewBlobBlockSize < kMinBlobBlockSize || Params.NewBlobBlockSize > kMaxBlobBlockSize) {
    RaiseError(NUXTOR_BLOBLIMIT);
  }
  // The fields go first: the index check looks key fields up in these definitions and measures
  // keys from them, which needs the sizes that this call fills in.
  VerifyFieldInformation(true, Params.FieldDefinitions, AllowExpressionFields);
  VerifyIndexInformation(Params.NewLocaleID, Params.NewIndexPageSize, Params.FieldDefinitions,
                         Params.NumberOfIndexes, Params.IndexDefinitions);
}

// Works on the definitions in place, so fields before a failing one are already changed when the
// error is raised. With UpdateOffsets false, as SetFieldMapping calls it, each field keeps the
// offset it came with, but the record length is still summed and checked.
void TDataCursor::VerifyFieldInformation(bool UpdateOffsets, std::vector<TFieldDefinition>& FieldDefinitions,
                                         bool AllowExpressionFields) {
  // Counted in 32 bits: many large fields must not wrap back into range.
  int32_t offset = kRecordHeaderSize;
  for (size_t i = 0; i < FieldDefinitions.size(); ++i) {
    TFieldDefinition& field = FieldDefinitions[i];
    field.FieldName = TrimmedName(field.FieldName);
    const std::string& name = field.FieldName;
    // Fields behind position i have not been trimmed yet, so their names are trimmed for the
    // comparison. The field is told apart from the others by its address, not by its name.
    const bool duplicate = std::any_of(FieldDefinitions.begin(), FieldDefinitions.end(), [&](const auto& other) {
      return &other != &field && SameText(TrimmedName(other.FieldName), name);
    });
    if (!ValidFirstCharacter(name) || SameText(name, "RecordID") || SameText(name, "RecordHash") || duplicate) {
      RaiseError(NUXTOR_INVALIDFIELDNAME, name);
    }
    // Index definitions refer to fields by number, so a number may occur once only. Fields
    // numbered kRecordIDFieldNum or kRecordHashFieldNum are exempt from this check.
    if (field.FieldNum != kRecordIDFieldNum && field.FieldNum != kRecordHashFieldNum) {
      for (size_t j = 0; j < FieldDefinitions.size(); ++j) {
        if (j != i && FieldDefinitions[j].FieldNum == field.FieldNum) RaiseError(NUXTOR_INVALIDFLDTYPE, name);
      }
    }
    // An unknown type code would be stored with a size nothing can read.
    if (field.DataType == 0 || !KnownFieldType(field.DataType)) RaiseError(NUXTOR_INVALIDFLDTYPE, name);
    // The shorter limit holds for strings of the wide subtype alone: a wide string of length 300
    // is refused, while a plain string or a bytes field of 300 passes.
    if (HasLength(field.DataType)) {
      const uint16_t longest = field.SubType == kWideStringSubType && field.DataType == kFieldTypeString
                                   ? kMaxWideStringLength
                                   : kMaxStringLength;
      if (field.Length < 1 || field.Length > longest) RaiseError(NUXTOR_INVALIDFLDTYPE, name);
    } else {
      field.Length = 0;
    }
    // All three texts are judged against the field's data type, so this has to follow the type
    // check above.
    for (const std::string* text : {&field.Default, &field.Minimum, &field.Maximum}) {
      if (!VerifyBasicExpression(*text, field.DataType)) RaiseError(NUXTOR_INVALIDVCHKSTRUCT, name);
    }
    // Compression 0 is accepted for every type; levels 1 to 9 are accepted for BLOB fields alone.
    if (field.Compression > 0 && (field.DataType != kFieldTypeBlob || field.Compression > kMaxCompression)) {
      RaiseError(NUXTOR_INVALIDFLDTYPE, name);
    }
    // CreateTable passes false, so a table is never created with calculated fields;
    // SetFieldMapping passes true.
    if (field.ExpressionField && !AllowExpressionFields) RaiseError(NUXTOR_INVALIDFLDTYPE, name);
    if (field.DataType != kFieldTypeBCD) field.Decimals = 0;
    // Size and decimals are derived after Length and Decimals were cleared where the type does not
    // use them, so stray input cannot enter the derived values.
    UpdateFieldSize(field);
    UpdateFieldDecimals(field);
    // A calculated field takes no room in the stored record: it gets no offset here and does not
    // count towards the length. PlaceExpressionFields puts it behind the physical record later.
    if (field.ExpressionField) continue;
    // The clamp keeps a sum above 65535 from wrapping to a small, plausible offset in the 16-bit
    // field.
    if (UpdateOffsets) field.Offset = static_cast<uint16_t>(std::min(offset, int32_t{UINT16_MAX}));
    offset += GetFieldRecordSize(field);
    // The padded length is what counts: a sum of 101 is tested as 104. Testing after each field
    // makes the error name the first field that no longer fits.
    if (BlockOffset(offset, kRecordAlignment) > kMaxRecordLength) RaiseError(NUXTOR_RECTOOBIG, name);
  }
}

void TDataCursor::VerifyIndexInformation(int32_t /*NewLocaleID*/, int32_t NewIndexPageSize,
                                         const std::vector<TFieldDefinition>& FieldDefinitions,
                                         int32_t NumberOfIndexes,
                                         std::array<TIndexDefinition, kIndexSlotCount>& IndexDefinitions) {
  const std::string table_name = GetProperTableName();
  const std::string database_name = GetProperDataDirectoryName();
  // Sums the key fields of an ordinary index, checking each one.
  auto key_fields_size = [&](const TIndexDefinition& index, const std::string& index_name, int32_t& count) {
    // The count is handed back even though the size is the result, because the caller stores both.
    // A gap is reported as key field number 0.
    bool gap = false;
    count = CountKeyFields(index, gap);
    if (gap) RaiseError(NUXTOR_INVALIDIDXDESC, "0", index_name);
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t number = index.KeyFields[static_cast<size_t>(i)];
      // The record ID and the record hash have no definition in the list, so for them the pointer
      // stays null and GetKeyFieldSize works from the number.
      const TFieldDefinition* field = nullptr;
      if (number != kRecordIDKeyField && number != kRecordHashKeyField) {
        field = FindFieldByNumber(FieldDefinitions, number);
        if (field == nullptr) RaiseError(NUXTOR_INVALIDIDXDESC, std::to_string(number), index_name);
        if (field->DataType == kFieldTypeBlob) RaiseError(NUXTOR_SEARCHCOLREQD, field->FieldName, index_name);
      }
      size += GetKeyFieldSize(number, field);
    }
    return size;
  };

  // The upper bound is included because position 0 is the primary index and secondary indexes
  // start at 1: with two secondary indexes the loop visits 0, 1 and 2.
  for (int32_t position = 0; position <= NumberOfIndexes; ++position) {
    TIndexDefinition& index = IndexDefinitions[static_cast<size_t>(position)];
    std::string error_name;
    if (position == kPrimaryIndexPos) {
      index.IndexName.clear();
      index.KeyUnique = true;
      // A primary index without a first key field is replaced as a whole by the automatic one. The
      // loop then moves on, since the count and size below are computed for key fields the caller
      // listed.
      if (index.KeyFields[0] == 0) {
        index = AutoPrimaryIndexDefinition();
        continue;
      }
      error_name = kPrimaryIndexErrorName;
    } else {
      index.IndexName = TrimmedName(index.IndexName);
      if (!ValidFirstCharacter(index.IndexName)) RaiseError(NUXTOR_INVALIDINDEXNAME, "", index.IndexName);
      // Later definitions still hold untrimmed names, so both sides are trimmed before comparing.
      // Position 0 is left out because the primary index has no name.
      for (int32_t other = 1; other <= NumberOfIndexes; ++other) {
        if (other != position &&
            SameText(TrimmedName(IndexDefinitions[static_cast<size_t>(other)].IndexName), index.IndexName)) {
          RaiseError(NUXTOR_INDEXEXISTS, "", index.IndexName);
        }
      }
      error_name = index.IndexName;
    }
    int32_t count = 0;
    const int32_t size = key_fields_size(index, error_name, count);
    // The size is checked against the page while it still has 32 bits; only then are count and
    // size narrowed into the definition.
    CheckKeyFieldsSize(size, NewIndexPageSize, error_name, table_name, database_name);
    index.KeyFieldCount = static_cast<uint8_t>(count);
    index.KeySize = static_cast<uint16_t>(nuxtor::GetKeySize(size, index.KeyUnique));
  }

  // Only the key field list of the full-text slot comes from the caller; name, key size,
  // compression and statistics setting are overwritten. An empty list is accepted and leaves a
  // definition with no key fields.
  TIndexDefinition& text = IndexDefinitions[kFullTextIndexPos];
  text.IndexName = kFullTextIndexName;
  text.KeySize = kFullTextKeySize;
  text.KeyCompressionType = icFull;
  text.NoKeyStatistics = true;
  bool gap = false;
  const int32_t count = CountKeyFields(text, gap);
  if (gap) RaiseError(NUXTOR_INVALIDIDXDESC, "0", text.IndexName);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t number = text.KeyFields[static_cast<size_t>(i)];
    // The record ID and record hash numbers get no exemption here: each number must belong to a
    // field in the list.
    const TFieldDefinition* field = FindFieldByNumber(FieldDefinitions, number);
    if (field == nullptr) RaiseError(NUXTOR_INVALIDIDXDESC, std::to_string(number), text.IndexName);
    // A BLOB field is accepted only with the memo subtype; otherwise the field has to be a string.
    const bool memo = field->DataType == kFieldTypeBlob && field->SubType == kMemoSubType;
    if (field->DataType != kFieldTypeString && !memo) {
      RaiseError(NUXTOR_SEARCHCOLREQD, field->FieldName, text.IndexName);
    }
  }
  text.KeyFieldCount = static_cast<uint8_t>(count);
}

int32_t TDataCursor::GetMaxPageSize(std::vector<TFieldDefinition> FieldDefinitions, int32_t NumberOfIndexes,
                                    std::array<TIndexDefinition, kIndexSlotCount> IndexDefinitions) {
  // The parameters are copies, so sizes and the automatic primary index can be filled in without
  // changing the caller's definitions.
  for (TFieldDefinition& field : FieldDefinitions) UpdateFieldSize(field);
  if (IndexDefinitions[kPrimaryIndexPos].KeyFields[0] == 0) {
    IndexDefinitions[kPrimaryIndexPos] = AutoPrimaryIndexDefinition();
  }
  int32_t largest = 0;
  // This method can be asked about definitions that were not verified, so the count is clamped to
  // keep the positions inside the array.
  const int32_t last = std::clamp(NumberOfIndexes, 0, kMaxSecondaryIndexes);
  for (int32_t position = 0; position <= last; ++position) {
    const TIndexDefinition& index = IndexDefinitions[static_cast<size_t>(position)];
    int32_t size = 0;
    for (int32_t i = 0; i < kMaxKeyFields && index.KeyFields[static_cast<size_t>(i)] != 0; ++i) {
      const uint16_t number = index.KeyFields[static_cast<size_t>(i)];
      const TFieldDefinition* field = nullptr;
      if (number != kRecordIDKeyField && number != kRecordHashKeyField) {
        field = FindFieldByNumber(FieldDefinitions, number);
        if (field == nullptr) continue;  // the verification reports it
      }
      size += GetKeyFieldSize(number, field);
    }
    // The primary index is measured as unique whatever its flag says, because the verification
    // sets that flag when the table is created.
    largest = std::max(largest, nuxtor::GetKeySize(size, position == kPrimaryIndexPos || index.KeyUnique));
  }
  // The two lower steps leave room for 16 times the largest key: 256 bytes give 4096 and 512 give
  // 8192. A largest key of 300 bytes gets 8192, and above 512 the answer is 16384.
  if (largest <= 256) return 4096;
  if (largest <= 512) return 8192;
  return 16384;
}

// ---- Creation, deletion and renaming -------------------------------------------

void TDataCursor::CreateTable(TTableCreateParams& Params, bool OverwriteExisting, bool LeaveOpen) {
  CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  CheckNotOpen();
  // Rounding has to come before the verification, which tests the rounded values and sizes index
  // keys by the rounded page.
  Params.NewIndexPageSize = RoundedSize(Params.NewIndexPageSize);
  Params.NewBlobBlockSize = RoundedSize(Params.NewBlobBlockSize);
  VerifyStructureInformation(Params, false);
  if (GetIsRemote()) {
    RemoteCreateTable(Params, OverwriteExisting);
    if (LeaveOpen) OpenCursor();
    return;
  }
  // Asked after the verification, so a broken structure is reported even when the table exists.
  // For a remote table the overwrite flag is passed along instead.
  if (!OverwriteExisting && FDataDirectory->DataTableExists(FTableName, false, FTemporary)) {
    RaiseError(NUXTOR_TABLEEXISTS);
  }
  FDataTable = FDataDirectory->CreateDataTable(FTableName, Params, FTemporary, FTemporary, FResultSet);
  // The new table is attached: opening only initialises the cursor on it,
  // and a failed initialisation hands the table back.
  OpenCursor(false, true);
  // The table is already attached at this point, so a caller that does not want it open still goes
  // through the opening, and this close lets go of it again.
  if (!LeaveOpen) CloseCursor(false);
}

void TDataCursor::DeleteTable() {
  CheckTransaction();
  CheckNotOpen();
  if (GetIsRemote()) return RemoteDeleteTable();
  // Opening with header checks refuses files that are not a table (12036)
  // and an encrypted table without its password (10498).
  TDataTable* table =
      FDataDirectory->OpenDataTable(FTableName, FErrorTableName, false, FTemporary, false, false, true, true);
  // The table was opened only to be checked, and it is closed again before its files are deleted.
  FDataDirectory->CloseDataTable(table, false, false, false, true);
  FDataDirectory->DeleteDataTable(FTableName);
}

void TDataCursor::RenameTable(std::string_view NewTableName) {
  CheckTransaction();
  CheckNotOpen();
  if (GetIsRemote()) return RemoteRenameTable(NewTableName);
  // The new name is a table of the same database, never a path.
  std::string new_name = StripFilePathAndExtension(NewTableName, DataEngine()->DataExtension());
  // Cut before the existence test, so that the test and the renaming see the same final name.
  if (new_name.size() > kMaxTableNameLength) new_name.resize(kMaxTableNameLength);
  // The directory test looks at the name as passed in, because the path has already been stripped
  // from new_name.
  if (TrimName(new_name).empty() || ContainsDirectory(NewTableName)) RaiseError(NUXTOR_OSEACCES);
  if (FDataDirectory->DataTableExists(new_name, false, FTemporary)) {
    DataEngine()->RaiseError(NUXTOR_TABLEEXISTS, GetDataSession()->GetRemoteLocation(), "",
                             GetProperDataDirectoryName(), new_name, "", "", "", "", "", 0, 0);
  }
  TDataTable* table =
      FDataDirectory->OpenDataTable(FTableName, FErrorTableName, false, FTemporary, false, false, true, true);
  FDataDirectory->CloseDataTable(table, false, false, false, true);
  FDataDirectory->RenameDataTable(FTableName, FDataDirectory, new_name, false);
}

// ---- Field mapping ---------------------------------------------------------------

void TDataCursor::PlaceExpressionFields() {
  // Counted in 32 bits, so that many calculated fields cannot wrap the
  // record size back into range.
  int32_t record_size = GetPhysicalRecordSize();
  FHasExpressionFields = false;
  for (const auto& field : FFieldDefinitions) {
    // Calculated fields follow each other behind the physical record. With a physical size of 104
    // and two fields taking 5 and 9 bytes, they get offsets 104 and 109, and the work record size
    // becomes 118.
    if (!field->ExpressionField) continue;
    if (record_size + GetFieldRecordSize(*field) > kMaxRecordLength) RaiseError(NUXTOR_RECTOOBIG, field->FieldName);
    field->Offset = static_cast<uint16_t>(record_size);
    record_size += GetFieldRecordSize(*field);
    FHasExpressionFields = true;
  }
  SetWorkRecordSize(record_size);
}

void TDataCursor::SetWorkRecordSize(int32_t size) {
  FRecordSize = size;
  // The record buffers have to agree on one size; those not created yet are skipped.
  for (TRecord* record : {FCurrentRecord.get(), FLastRecord.get(), FScratchRecord.get(), FHashRecord.get()}) {
    if (record != nullptr) record->SetSize(FRecordSize);
  }
}

void TDataCursor::SetFieldMapping(std::vector<TFieldDefinition> NewFieldDefinitions) {
  // The definitions were passed by value, so the trimming and clearing done here do not reach the
  // caller. Their offsets stay as given.
  VerifyFieldInformation(false, NewFieldDefinitions, true);
  std::vector<std::unique_ptr<TFieldDefinition>> copies;
  for (const TFieldDefinition& field : NewFieldDefinitions) copies.push_back(std::make_unique<TFieldDefinition>(field));
  // Nothing changes when the calculated fields do not fit.
  std::swap(FFieldDefinitions, copies);
  const uint16_t old_count = FFieldCount;
  FFieldCount = static_cast<uint16_t>(FFieldDefinitions.size());
  try {
    PlaceExpressionFields();
  } catch (...) {
    // The first swap left the former definitions in copies, so this one brings them back.
    // PlaceExpressionFields has to run again because the failed pass had already cleared
    // FHasExpressionFields and may have moved offsets.
    std::swap(FFieldDefinitions, copies);
    FFieldCount = old_count;
    PlaceExpressionFields();
    throw;
  }
}

void TDataCursor::SetDefaultFieldMapping() {
  PlaceExpressionFields();
  // On a server the origin is the database name, otherwise its directory; both origin texts are
  // cut to 100 characters.
  const std::string database_origin =
      DataEngine()->IsServer() ? FDataDirectory->GetName() : FDataDirectory->GetDirectory();
  for (const auto& field : FFieldDefinitions) {
    field->FieldOrigin = (FTableName + "." + field->FieldName).substr(0, 100);
    field->OriginFieldNum = field->FieldNum;
    field->FieldDatabaseOrigin = database_origin.substr(0, 100);
  }
}

// ---- Renumbering and index lookups ---------------------------------------------

void TDataCursor::ResetIndexFieldNumbers(TIndexDefinition& Definition) {
  TDataFile& file = FDataTable->DataFile();
  for (uint16_t& key_field : Definition.KeyFields) {
    if (key_field == 0) break;
    for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
      if (file.GetFieldDefinitionByPos(position)->FieldNum == key_field) {
        // Leaving the loop after the first match is essential, since the new value could match
        // again. With field numbers 2 and 1 at positions 1 and 2, key field 2 becomes 1, and going
        // on would turn it back into 2. A number found in no field stays as it is.
        key_field = static_cast<uint16_t>(position);
        break;
      }
    }
  }
}

void TDataCursor::ResetFieldNumbers() {
  TIndexFile& index_file = FDataTable->IndexFile();
  std::vector<int32_t> positions;
  // Covers the primary index and the secondary ones; the full-text slot lies outside this count
  // and is added separately.
  for (int32_t position = 0; position <= index_file.GetIndexCount(); ++position) positions.push_back(position);
  positions.push_back(kFullTextIndexPos);
  // The indexes have to be translated before the fields: the translation looks up the old field
  // numbers, which the next loop overwrites.
  for (int32_t position : positions) {
    TIndexDefinition definition = index_file.GetIndexDefinition(position);
    ResetIndexFieldNumbers(definition);
    index_file.UpdateIndexDefinition(position, definition);
  }
  TDataFile& file = FDataTable->DataFile();
  for (int32_t position = 1; position <= file.GetFieldCount(); ++position) {
    TFieldDefinition definition = *file.GetFieldDefinitionByPos(position);
    definition.FieldNum = static_cast<uint16_t>(position);
    file.UpdateFieldDefinitionByPos(position, definition);
  }
  GetPhysicalFields();
  // The active index is selected again because its definition now names other field numbers. While
  // the cursor is opening or a repair runs, this is left out.
  if (FIndexPos != kIndexPosOpening && !FRepairing) InternalSetIndexPos(FIndexPos);
}

void TDataCursor::SetIndexDefinition(int32_t CurIndexPos, const TIndexDefinition& Definition) {
  if (CurIndexPos < 0 || CurIndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  FDataTable->IndexFile().SetIndexDefinition(CurIndexPos, Definition);
  // When the changed definition belongs to the active index, it is selected again so that the
  // cursor does not go on with the former one.
  if (CurIndexPos == FIndexPos) InternalSetIndexPos(FIndexPos);
}

void TDataCursor::UpdateIndexDefinition(int32_t CurIndexPos, const TIndexDefinition& Definition) {
  if (CurIndexPos < 0 || CurIndexPos >= kIndexSlotCount) RaiseError(NUXTOR_INDEXCORRUPT);
  FDataTable->IndexFile().UpdateIndexDefinition(CurIndexPos, Definition);
  if (CurIndexPos == FIndexPos) InternalSetIndexPos(FIndexPos);
}

bool TDataCursor::IndexExists(std::string_view NewName) const {
  return FDataTable->IndexFile().IndexExists(std::string(NewName));
}

}  // namespace nuxtor
