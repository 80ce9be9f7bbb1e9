// TDataCursor::UpgradeTable: a table of format version 0 to 5 becomes one
// of the current version.
//
// The three new files are built completely in a work table beside the
// table, the data file with every record, the index file with its
// definitions and the BLOB file; the repair then fills the indexes on that
// work table, and one safe replacement puts all three files in place, the
// old ones kept under the upgrade extensions. At every moment the table is
// the old one or the upgraded one, never a mix.
//
// Everything read from the old files is checked before use; damage raises
// 8961 (8963 in the BLOB file) before the table is touched.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/field_sizes.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/cursor/table_upgrade_layouts.h"
#include "engine/cursor/table_work.h"
#include "engine/storage/bcd.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_header.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/remote_request.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_header.h"
#include "engine/storage/locale_settings.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/table_replacement.h"
#include "engine/storage/text_forms.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestUpgradeTable = 500;
constexpr uint8_t kFixedMemoSubType = 26;
constexpr int32_t kFirstFieldOffset = kRecordHeaderSize;
constexpr int32_t kOldBlobReferenceSize = 5;   // null flag and reference
constexpr int32_t kOldBlobWithSignature = 9;   // and the signature
constexpr int32_t kOldBCDSize = 9;             // null flag and Comp
constexpr int32_t kCurrentIndexPageSize = 4096;

// The lengths must match before std::equal runs, because it reads as many characters from b as a
// has. The cast to unsigned char is needed since toupper is undefined for negative values.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Examples: 13 becomes 16 and 16 stays 16. Meant for values that are not negative.
int32_t RoundUp8(int32_t value) { return (value + 7) / 8 * 8; }

// How one old field becomes its new form.
enum class TFieldMove { Copy, AutoInc, OldBCD, BlobWithoutSignature, BlobWithSignature };

// Pairs a field's new definition with the place and form of its old bytes. ConvertFields builds
// and checks one plan per field, and ConvertRecord then follows the plans for each record without
// checking the offsets again.
struct TFieldPlan {
  TFieldDefinition Field;  // the new definition
  TFieldMove Move = TFieldMove::Copy;
  int32_t OldOffset = 0;
  int32_t OldSize = 0;     // bytes the old record holds for it
  // Stays 0 for fields that are not BLOBs. It enters the signatures made up for versions up to 3.
  int32_t BlobPlace = 0;   // among the record's BLOB fields, from 1
  uint8_t OldDecimals = 0;
};

// Stepped progress through the percentage stepper of the rebuilds.
struct TStepTarget {
  TSteppedProgressCallback Callback;
  void* ClientData;
  std::string Text;
};

void StepTo(void* data, uint16_t percent) {
  // The progress object carries a plain pointer, which must be the TStepTarget set up by Stepper.
  // Without a callback the step is dropped.
  auto* target = static_cast<TStepTarget*>(data);
  if (target->Callback != nullptr) target->Callback(target->ClientData, target->Text, percent);
}

}  // namespace

// One upgrade of one closed table.
class TTableUpgrade {
 public:
  // Keeps a reference to the cursor, which has to outlive the upgrade. FName is used in messages,
  // while file names are built from the cursor's FTableName.
  explicit TTableUpgrade(TDataCursor& cursor) : C(cursor), FName(cursor.GetProperTableName()) {}
  uint8_t Run();

 private:
  void Log(const std::string& line) {
    if (C.FLogCallback != nullptr) C.FLogCallback(C.FLogClientData, line);
  }
  std::string File(const std::string& extension) const {
    return C.FDataDirectory->GetDirectory() + C.FTableName + extension;
  }
  void OpenOld(TEngineFile& file, const std::string& name) const {
    file.SetFileName(name);
    file.SetInMemory(C.FDataDirectory->GetInMemory());
    // The old files are opened exclusively, so nothing can change them between the checks and the
    // copying.
    file.SetExclusive(true);
    file.OpenFile();
  }
  void CreateNew(TEngineFile& file, const std::string& name) const {
    file.SetFileName(name);
    file.SetInMemory(C.FDataDirectory->GetInMemory());
    file.CreateFile();
  }
  TRebuildProgress Stepper(TStepTarget& target, const std::string& text, int64_t total) {
    // The target belongs to the caller and its address goes into the returned progress object. It
    // must live at least as long, which is why callers declare it first.
    target = {C.FSteppedProgressCallback, C.FSteppedProgressClientData, text};
    return TRebuildProgress(StepTo, &target, C.FDataDirectory->GetProgressPercent(), total);
  }
  static void ReadAt(TEngineFile& file, int64_t position, uint8_t* buffer, int64_t count, uint16_t damage) {
    // A read beyond the end of the file becomes the caller's damage code: one code for the data
    // and index files, another for the BLOB file.
    if (position < 0 || position + count > file.GetSize()) NUXTORError(damage);
    file.Seek(position, 0);
    file.Read(buffer, count);
  }
  static void WriteAt(TEngineFile& file, int64_t position, const uint8_t* buffer, int64_t count) {
    file.Seek(position, 0);
    file.Write(buffer, count);
  }
  std::string Upgraded() const {
    return " upgraded to latest table version " + TDataEngine::VersionToStr(kDataFileVersion);
  }

  void CheckOldData();
  void ConvertFields();
  void OpenOldBlobs();
  void WriteData();
  void ConvertRecord(int32_t n, const std::vector<uint8_t>& old_record, std::vector<uint8_t>& record);
  std::vector<uint8_t> ReadOldChain(int32_t first);
  int32_t WriteNewChain(const std::vector<uint8_t>& value, int32_t signature);
  void WriteIndex();
  void CopyBlobBlocks();
  void WriteBlobHeader();

  TDataCursor& C;
  const std::string FName;
  uint8_t FVersion = 0;
  TOldDataHeader FOld;
  TEngineFile FOldData;
  TEngineFile FOldBlobs;
  std::vector<TFieldPlan> FPlans;
  TDataHeader FNew;
  int32_t FOldDefinitionsSize = 0;
  // BLOB file.
  bool FHasBlobs = false;
  // Filled by OpenOldBlobs only when the table has BLOB fields; the methods that use it run under
  // that same condition.
  std::optional<TOldBlockNumbering> FNumbering;
  TOldBlobHeader FOldBlobHeader;
  int32_t FOldBlockSize = 0;
  bool FRewriteChains = false;  // the block size changes: every value gets a new chain
  std::vector<bool> FBlocksSeen;  // old blocks already read into a new chain
  // Blocks count from 1, because a link of 0 stands for no block.
  int32_t FNextNewBlock = 1;
  int32_t FBlocksWritten = 0;
  // Created once the header, the field definitions and the BLOB header have passed their checks,
  // so damage found there leaves no work table behind.
  std::optional<TTableWork> FWork;
  TEngineFile FNewBlobs;
};

// Returns the version the table had before the upgrade, also when there was nothing to do. The
// order matters: header checks, field plans and BLOB numbering come first, then the data file with
// any rewritten BLOB chains, then index and BLOB header, and at the end the repair and the
// replacement.
uint8_t TTableUpgrade::Run() {
  const TDataEngine& engine = *DataEngine();
  const TReplacementTarget target{C.FDataDirectory->GetDirectory(), C.FTableName, C.FDataDirectory->GetInMemory(),
                                  C.FDataDirectory->GetProperDataDirectoryName()};
  // A replacement a killed process left behind decides which table this is.
  CompleteTableReplacement(target);

  OpenOld(FOldData, File(engine.DataExtension()));
  std::vector<uint8_t> area(static_cast<size_t>(kOldDataHeaderSize), 0);
  // Tested ahead of ReadAt, so that a file too short to hold a header is reported as a bad
  // signature instead of a damaged header.
  if (FOldData.GetSize() < kOldDataHeaderSize) C.RaiseError(NUXTOR_BADSIGNATURE);
  ReadAt(FOldData, 0, area.data(), kOldDataHeaderSize, NUXTOR_HEADERCORRUPT);
  // The version byte is taken from the raw bytes, because ReadOldDataHeader is called only after
  // the version is known to be lower than the current one.
  FVersion = area[8];
  if (FVersion == kDataFileVersion) {
    FOldData.CloseFile();
    Log(FName + " is already at the highest table version of " + TDataEngine::VersionToStr(FVersion) +
        ", upgrade aborted");
    return FVersion;
  }
  if (FVersion > kDataFileVersion) {
    FOldData.CloseFile();
    Log(FName + " is already at a higher table version then the current engine version, upgrade aborted");
    return FVersion;
  }
  const std::string current = TDataEngine::VersionToStr(kDataFileVersion);
  Log("Upgrade of table " + FName + " to version " + current + " started at " + TableWorkNowText());
  FOld = ReadOldDataHeader(area);
  if (FOld.Encrypted) {
    // Its scrambling keys are not known to this engine: nothing of it can
    // be read.
    Log(FName + " is an encrypted table of version " + TDataEngine::VersionToStr(FVersion) +
        ", which cannot be upgraded, upgrade aborted");
    C.RaiseError(NUXTOR_OLDVERSION);
  }
  // The language goes into the low 16 bits and the sort order above it: language 0x0409 with sort
  // 1 gives 0x00010409.
  const int32_t locale = static_cast<int32_t>(uint32_t{FOld.LanguageID} | (uint32_t{FOld.SortID} << 16));
  if (locale != 0 && !OSValidLocale(static_cast<uint32_t>(locale))) C.RaiseError(NUXTOR_CANNOTLOADLDDRV);

  CheckOldData();

  // The new data header.
  StartTableFileHeader(FNew, kDataFileVersion);
  FNew.UpdateStamp = FOld.UpdateStamp;
  FNew.NextFreeRecord = FOld.NextFreeRecord;
  FNew.NextEndingRecord = FOld.NextEndingRecord;
  FNew.LastRecordID = FOld.LastRecordID;
  FNew.LastAutoIncID = FOld.LastRecordID;
  FNew.RecordCount = 0;
  FNew.FieldCount = FOld.FieldCount;
  FNew.BlobFieldCount = FOld.BlobFieldCount;
  // Rounding may change the block size, for example from 500 to 504. The old blocks can then not
  // be copied one to one, and OpenOldBlobs switches to rewriting every chain.
  FNew.BlobBlockSize = RoundUp8(FOld.BlobBlockSize);
  // Versions up to 3 have no stored signatures, so ConvertRecord numbers them by record and BLOB
  // field. This is the highest number it can give: with 2 BLOB fields and 10 records, the last one
  // is 9 * 2 + 2 = 20, equal to 2 * 10.
  FNew.LastBlobSignature =
      FVersion <= 3 ? FOld.BlobFieldCount * (FOld.NextEndingRecord - 1) : FOld.LastBlobSignature;
  FNew.IndexPageSize = kCurrentIndexPageSize;
  FNew.LastUpdated = FOld.LastUpdated;
  FNew.Description = FOld.Description.substr(0, 100);
  FNew.LocaleID = locale;
  FNew.UserMajorVersion = FOld.UserMajorVersion;
  FNew.UserMinorVersion = FOld.UserMinorVersion;

  {
    // Default, minimum and maximum texts of older versions are written in the table's locale. The
    // scope makes that locale's formats current while ConvertFields translates them, and ends
    // before anything else runs.
    TLocaleFormatScope locale_scope(locale);
    ConvertFields();
  }
  // Needs the new block size in FNew, and has to come before WriteData, which resolves the BLOB
  // references of each record.
  OpenOldBlobs();

  FWork.emplace(*C.FDataDirectory, C.FTableName);
  WriteData();
  WriteIndex();
  if (FHasBlobs) {
    // Rewritten chains were already written record by record in WriteData; only blocks that keep
    // their size are left to copy.
    if (!FRewriteChains) CopyBlobBlocks();
    // Comes after all blocks, because the header stores FNextNewBlock, which is final only then.
    WriteBlobHeader();
    FNewBlobs.CloseFile();
    Log(std::to_string(FBlocksWritten) + " BLOB blocks of " + FName + Upgraded());
  }
  // The old files must be closed before the replacement can move them to their kept names.
  FOldData.CloseFile();
  if (FOldBlobs.IsOpen()) FOldBlobs.CloseFile();

  // The indexes are filled on the work table; then all three files at once.
  TDataCursor& repair = FWork->Cursor(FName);
  // The repair runs on its own cursor, so the caller's callbacks are handed on to keep progress
  // and log lines coming.
  repair.SetSteppedProgressCallback(C.FSteppedProgressClientData, C.FSteppedProgressCallback);
  repair.SetLogCallback(C.FLogClientData, C.FLogCallback);
  TTableRebuild::RepairClosed(repair, true, false, false);
  FWork->ReplaceTable(false, TKeptNames::Upgrade);
  Log("Upgrade of table " + FName + " to version " + current + " completed at " + TableWorkNowText());
  return FVersion;
}

// ---- The old data file -----------------------------------------------------------

void TTableUpgrade::CheckOldData() {
  const int64_t size = FOldData.GetSize();
  // The size of one field definition depends on the version. It is set here for ConvertFields and
  // WriteData, which use it to find the definitions and the first record.
  FOldDefinitionsSize = OldFieldDefinitionSize(FVersion);
  // NextEndingRecord is one more than the number of record places, so 1 means an empty table. The
  // free list starts at 0 for none or at an existing place, hence below NextEndingRecord.
  if (FOld.FieldCount < 1 || FOld.FieldCount > kMaxFieldCount || FOld.BlobFieldCount > FOld.FieldCount ||
      FOld.BlobFieldCount > kMaxBlobFieldCount || FOld.RecordLength <= kOldRecordHeaderSize ||
      FOld.NextEndingRecord < 1 || FOld.NextFreeRecord < 0 || FOld.NextFreeRecord >= FOld.NextEndingRecord ||
      FOld.LastRecordID < 0) {
    C.RaiseError(NUXTOR_HEADERCORRUPT);
  }
  // Summed in 64 bits, because record count times record length can exceed 32 bits and would
  // otherwise pass as a small number.
  const int64_t needed = int64_t{kOldDataHeaderSize} + int64_t{FOld.FieldCount} * FOldDefinitionsSize +
                         int64_t{FOld.NextEndingRecord - 1} * FOld.RecordLength;
  // The file may be longer than its header demands, but not shorter.
  if (needed > size) C.RaiseError(NUXTOR_HEADERCORRUPT);
  // A block must have room for more than its own header. The size matters only for tables with
  // BLOB fields, so others are not refused over it.
  if (FOld.BlobFieldCount > 0 && (FOld.BlobBlockSize <= kBlockHeaderSize || FOld.BlobBlockSize > 65536)) {
    C.RaiseError(NUXTOR_HEADERCORRUPT);
  }
}

void TTableUpgrade::ConvertFields() {
  const int32_t count = FOld.FieldCount;
  std::vector<uint8_t> definitions(static_cast<size_t>(count) * static_cast<size_t>(FOldDefinitionsSize));
  ReadAt(FOldData, kOldDataHeaderSize, definitions.data(), static_cast<int64_t>(definitions.size()),
         NUXTOR_HEADERCORRUPT);
  TStepTarget target;
  TRebuildProgress progress = Stepper(target, "Upgrading field definitions for " + FName, count);
  int32_t offset = kFirstFieldOffset;
  int32_t blobs = 0;
  std::vector<uint16_t> numbers;
  for (int32_t i = 0; i < count; ++i) {
    const TOldFieldDefinition old = ReadOldFieldDefinition(
        std::span<const uint8_t>(definitions).subspan(static_cast<size_t>(i) * FOldDefinitionsSize,
                                                      static_cast<size_t>(FOldDefinitionsSize)),
        FVersion);
    TFieldPlan plan;
    TFieldDefinition& f = plan.Field;
    f.FieldNum = old.FieldNum;
    f.FieldName = old.FieldName;
    f.Description = old.Description;
    f.DataType = old.DataType;
    f.SubType = old.SubType;
    f.Length = old.Length;
    f.Decimals = old.Decimals;
    f.Required = old.Required;
    // The character case setting is taken over from version 4 on; older tables get 0.
    f.CharCase = FVersion >= 4 ? old.CharCase : 0;
    f.Minimum = old.Minimum;
    f.Maximum = old.Maximum;
    f.Default = old.Default;
    // BLOB subtypes other than 0, memo and kFixedMemoSubType are reduced to 0.
    if (f.DataType == kFieldTypeBlob && f.SubType != 0 && f.SubType != kMemoSubType && f.SubType != kFixedMemoSubType) {
      f.SubType = 0;
    }
    // Up to version 4 these texts follow the table's locale. The conversion relies on the locale
    // scope that Run has opened around this method.
    if (FVersion <= 4) {
      f.Minimum = TDataCursor::ConvertExpressionToAnsi(f.Minimum, f.DataType);
      f.Maximum = TDataCursor::ConvertExpressionToAnsi(f.Maximum, f.DataType);
      f.Default = TDataCursor::ConvertExpressionToAnsi(f.Default, f.DataType);
    }
    if (SameWord(f.FieldName, "RecordID") || SameWord(f.FieldName, "RecordHash")) {
      // The old table could use a name that is now reserved: RecordID becomes _RecordID. The
      // prefix can lengthen the name, so it is cut to 60 characters, and the change is logged for
      // the user.
      const std::string renamed = ("_" + f.FieldName).substr(0, 60);
      Log("Field name '" + f.FieldName + "' is a reserved field name and has been changed to '" + renamed + "'");
      f.FieldName = renamed;
    }
    // A data size of zero or less means an unusable type or length. Field numbers must be unique
    // and not 0, because index definitions find their fields by number and 0 ends a key field
    // list.
    if (CalculateFieldDataSize(f) <= 0 || f.FieldNum == 0 ||
        std::find(numbers.begin(), numbers.end(), f.FieldNum) != numbers.end()) {
      C.RaiseError(NUXTOR_HEADERCORRUPT, f.FieldName);
    }
    numbers.push_back(f.FieldNum);
    UpdateFieldSize(f);
    UpdateFieldDecimals(f);
    f.Offset = static_cast<uint16_t>(offset);
    // The extra byte is the null flag in front of each field's data, so a field with 4 data bytes
    // takes 5.
    offset += f.DataSize + 1;
    if (offset > kMaxRecordLength) C.RaiseError(NUXTOR_HEADERCORRUPT, f.FieldName);

    // Where the old record holds it, and how much of it.
    plan.OldOffset = old.Offset;
    plan.OldDecimals = old.Decimals;
    // The common case: the old record holds the field just as the new one does, flag and data. The
    // branches below correct this for the other forms.
    plan.OldSize = f.DataSize + 1;
    // Old auto-increment fields have no null flag, so the old record holds the data bytes alone.
    // ConvertRecord adds the flag.
    if (f.DataType == kFieldTypeInteger && f.SubType == kAutoIncSubType) {
      plan.Move = TFieldMove::AutoInc;
      plan.OldSize = f.DataSize;
    } else if (f.DataType == kFieldTypeBCD && FVersion <= 4) {
      plan.Move = TFieldMove::OldBCD;
      plan.OldSize = kOldBCDSize;
    } else if (f.DataType == kFieldTypeBlob) {
      // Counts BLOB fields in definition order, starting at 1.
      plan.BlobPlace = ++blobs;
      // Up to version 3 the old field has the null flag and the reference, 5 bytes; from version 4
      // on a 4-byte signature follows, making 9.
      if (FVersion <= 3) {
        plan.Move = TFieldMove::BlobWithoutSignature;
        plan.OldSize = kOldBlobReferenceSize;
      } else {
        plan.Move = TFieldMove::BlobWithSignature;
        plan.OldSize = kOldBlobWithSignature;
      }
    }
    // ConvertRecord reads the old bytes without any further check, so each field must lie entirely
    // behind the record header and inside the record.
    if (plan.OldOffset < kOldRecordHeaderSize || plan.OldOffset + plan.OldSize > FOld.RecordLength) {
      C.RaiseError(NUXTOR_HEADERCORRUPT, f.FieldName);
    }
    FPlans.push_back(std::move(plan));
    progress.Step(i + 1);
  }
  progress.Finish();
  // The header's count must be the true one: it decides whether a BLOB file is opened at all, and
  // the signatures for versions up to 3 are computed from it.
  if (blobs != FOld.BlobFieldCount) C.RaiseError(NUXTOR_HEADERCORRUPT);
  FNew.RecordLength = static_cast<uint16_t>(RoundUp8(offset));
  // Tested again because the rounding can add up to 7 bytes to a length that just passed.
  if (FNew.RecordLength > kMaxRecordLength) C.RaiseError(NUXTOR_HEADERCORRUPT);
}

// ---- BLOB values -------------------------------------------------------------------

void TTableUpgrade::OpenOldBlobs() {
  FHasBlobs = FOld.BlobFieldCount > 0;
  // Without BLOB fields no BLOB file is opened or written, and FNumbering stays empty.
  if (!FHasBlobs) return;
  const TDataEngine& engine = *DataEngine();
  OpenOld(FOldBlobs, File(engine.BlobExtension()));
  std::vector<uint8_t> area(static_cast<size_t>(kOldBlobHeaderSize), 0);
  ReadAt(FOldBlobs, 0, area.data(), kOldBlobHeaderSize, NUXTOR_MEMOCORRUPT);
  FOldBlobHeader = ReadOldBlobHeader(area);
  FOldBlockSize = FOld.BlobBlockSize;
  // Versions before 5 count the blocks by byte offsets: the next ending
  // block is where the next block would start.
  int64_t ending = FOldBlobHeader.NextEndingBlock;
  if (FVersion <= 4) {
    // An ending of 0 is read as a file without blocks, in this branch as the first byte behind the
    // header.
    if (ending == 0) ending = kOldBlobHeaderSize;
    if (ending < kOldBlobHeaderSize || (ending - kOldBlobHeaderSize) % FOldBlockSize != 0) {
      C.RaiseError(NUXTOR_MEMOCORRUPT);
    }
    // Turns the byte offset into a block number. With blocks of 512 bytes, an ending 1024 bytes
    // behind the header gives 3, so blocks 1 and 2 are in use.
    ending = (ending - kOldBlobHeaderSize) / FOldBlockSize + 1;
  } else if (ending == 0) {
    ending = 1;
  }
  const int64_t blocks_used = ending - 1;
  // Each counted block must lie inside the file. The upper limit keeps the next block number, one
  // more than the blocks used, within 32 bits.
  if (blocks_used < 0 || kOldBlobHeaderSize + blocks_used * FOldBlockSize > FOldBlobs.GetSize() ||
      blocks_used > 2147483646) {
    C.RaiseError(NUXTOR_MEMOCORRUPT);
  }
  FNumbering.emplace(FVersion, FOldBlockSize, static_cast<int32_t>(blocks_used));
  FRewriteChains = FNew.BlobBlockSize != FOldBlockSize;
  // One extra entry, because blocks count from 1 and are used directly as the index.
  if (FRewriteChains) FBlocksSeen.assign(static_cast<size_t>(blocks_used) + 1, false);
}

std::vector<uint8_t> TTableUpgrade::ReadOldChain(int32_t first) {
  // The value bytes that fit into one block, without the block header.
  const int32_t buffer = BlobBlockBufferSize(FOldBlockSize);
  std::vector<uint8_t> block(static_cast<size_t>(FOldBlockSize));
  std::vector<uint8_t> value;
  int64_t total = 0;
  int32_t number = first;
  // The value's bytes fill its blocks in order up to the first block's
  // total; a chain may go on behind them (a value that was shortened).
  for (int32_t walked = 0;; ++walked) {
    // A block met twice, in this chain or another, is a circle or a
    // cross-link.
    if (number == 0 || walked >= FNumbering->BlocksUsed() || FBlocksSeen[static_cast<size_t>(number)]) {
      C.RaiseError(NUXTOR_MEMOCORRUPT);
    }
    FBlocksSeen[static_cast<size_t>(number)] = true;
    ReadAt(FOldBlobs, kOldBlobHeaderSize + int64_t{number - 1} * FOldBlockSize, block.data(), FOldBlockSize,
           NUXTOR_MEMOCORRUPT);
    const TBlockHeader header = UnpackBlockHeader(block.data());
    // The total length is read from the first block alone. Its limit is what all used blocks could
    // hold together, so a damaged length cannot make the reservation below ask for an absurd
    // amount of memory.
    if (walked == 0) {
      total = header.TotalLength;
      if (total < 0 || total > int64_t{FNumbering->BlocksUsed()} * buffer) C.RaiseError(NUXTOR_MEMOCORRUPT);
      value.reserve(static_cast<size_t>(total));
    }
    if (header.Length > buffer) C.RaiseError(NUXTOR_MEMOCORRUPT);
    // Takes no more than is still missing: for a total of 600 with blocks holding up to 500, the
    // second block gives 100 bytes, even if its header claims more.
    const int64_t take = std::min<int64_t>(header.Length, total - static_cast<int64_t>(value.size()));
    value.insert(value.end(), block.begin() + kBlockHeaderSize, block.begin() + kBlockHeaderSize + take);
    // An empty value returns here after its first block. When the bytes are still incomplete, the
    // chain has to go on, and a next block of 0 then raises at the head of the loop.
    if (static_cast<int64_t>(value.size()) >= total) return value;
    number = FNumbering->BlockOf(header.NextNumber);
  }
}

int32_t TTableUpgrade::WriteNewChain(const std::vector<uint8_t>& value, int32_t signature) {
  const int32_t size = FNew.BlobBlockSize;
  const int32_t buffer = BlobBlockBufferSize(size);
  const int32_t count = BlobBlockCount(static_cast<int64_t>(value.size()), 0, size);
  // The chain takes consecutive blocks from the next unused one. With 480 value bytes per block, a
  // value of 1000 bytes starting at block 5 fills blocks 5, 6 and 7 with 480, 480 and 40 bytes.
  const int32_t first = FNextNewBlock;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  for (int32_t i = 0; i < count; ++i) {
    // The block buffer is reused, so it is cleared first; otherwise bytes of the previous block
    // would stay behind a short last one.
    std::fill(block.begin(), block.end(), 0);
    const int32_t number = first + i;
    const size_t from = static_cast<size_t>(i) * static_cast<size_t>(buffer);
    // The inner minimum keeps the unsigned subtraction from wrapping if a block starts beyond the
    // end of the value; that block then gets length 0.
    const size_t length = std::min(value.size() - std::min(from, value.size()), static_cast<size_t>(buffer));
    TBlockHeader header;
    header.PrevNumber = i == 0 ? 0 : number - 1;
    header.NextNumber = i + 1 == count ? 0 : number + 1;
    header.Length = static_cast<uint16_t>(length);
    // Signature and total length belong in the first block of a chain, where ReadOldChain also
    // expects the total.
    if (i == 0) {
      header.Signature = signature;
      header.TotalLength = static_cast<int32_t>(value.size());
    }
    PackBlockHeader(header, block.data());
    if (length > 0) std::memcpy(block.data() + kBlockHeaderSize, value.data() + from, length);
    // Block 1 starts right behind the header, hence the subtraction of 1.
    WriteAt(FNewBlobs, kBlobHeaderSize + int64_t{number - 1} * size, block.data(), size);
  }
  FNextNewBlock += count;
  FBlocksWritten += count;
  return first;
}

// Used when the block size stays the same. Each block keeps its number and its value bytes, so
// references in the records stay valid, and only the links are translated.
void TTableUpgrade::CopyBlobBlocks() {
  const int32_t used = FNumbering->BlocksUsed();
  std::vector<uint8_t> block(static_cast<size_t>(FOldBlockSize));
  TStepTarget target;
  TRebuildProgress progress = Stepper(target, "Upgrading BLOB blocks for " + FName, used);
  for (int32_t n = 1; n <= used; ++n) {
    ReadAt(FOldBlobs, kOldBlobHeaderSize + int64_t{n - 1} * FOldBlockSize, block.data(), FOldBlockSize,
           NUXTOR_MEMOCORRUPT);
    TBlockHeader header = UnpackBlockHeader(block.data());
    // Before version 5 the links are byte offsets too, so both directions go through the same
    // numbering as the references.
    header.PrevNumber = FNumbering->BlockOf(header.PrevNumber);
    header.NextNumber = FNumbering->BlockOf(header.NextNumber);
    PackBlockHeader(header, block.data());
    WriteAt(FNewBlobs, kBlobHeaderSize + int64_t{n - 1} * FNew.BlobBlockSize, block.data(), FOldBlockSize);
    progress.Step(n);
  }
  progress.Finish();
  FBlocksWritten = used;
  // Leaves the counter as WriteNewChain would, so WriteBlobHeader need not know which way the
  // blocks were written.
  FNextNewBlock = used + 1;
}

void TTableUpgrade::WriteBlobHeader() {
  TBlobHeader header;
  StartTableFileHeader(header, kBlobFileVersion);
  header.UpdateStamp = FOldBlobHeader.UpdateStamp;
  header.NextEndingBlock = FNextNewBlock;
  // Rewritten chains leave no free block behind.
  header.NextFreeBlock = FRewriteChains ? 0 : FNumbering->BlockOf(FOldBlobHeader.NextFreeBlock);
  std::vector<uint8_t> area(static_cast<size_t>(kBlobHeaderSize), 0);
  PackBlobHeader(header, area.data());
  WriteAt(FNewBlobs, 0, area.data(), kBlobHeaderSize);
  Log("BLOB header of " + FName + Upgraded());
}

// ---- Records -----------------------------------------------------------------------

void TTableUpgrade::ConvertRecord(int32_t n, const std::vector<uint8_t>& old_record, std::vector<uint8_t>& record) {
  // The buffer is reused for every record. Clearing it makes nulls and padding zero, which matters
  // because the hash covers those bytes too.
  std::fill(record.begin(), record.end(), 0);
  const bool deleted = old_record[0] != 0;
  // Status, next free number and record ID stay where they were.
  std::memcpy(record.data(), old_record.data(), kOldRecordHeaderSize);
  const std::span<uint8_t> out(record);
  for (const TFieldPlan& plan : FPlans) {
    const TFieldDefinition& f = plan.Field;
    const uint8_t* from = old_record.data() + plan.OldOffset;
    uint8_t* to = record.data() + f.Offset;
    switch (plan.Move) {
      case TFieldMove::Copy:
        std::memcpy(to, from, static_cast<size_t>(plan.OldSize));
        break;
      case TFieldMove::AutoInc:
        // The old form has no null flag and so no way to say null; each value is marked as
        // present.
        to[0] = 1;
        std::memcpy(to + 1, from, static_cast<size_t>(plan.OldSize));
        break;
      case TFieldMove::OldBCD:
        // For a null value only the flag is written, and the data bytes keep the zeros from the
        // clearing.
        to[0] = from[0];
        if (from[0] != 0) {
          const int64_t comp = ReadI64({from, 9}, 1);
          // The old value is scaled by the decimals of the old definition, because
          // UpdateFieldDecimals may have changed those of the new one.
          WriteTBCD(out, static_cast<size_t>(f.Offset) + 1,
                    CurrToTBCD(CompToCurr(comp, NUXTOR_HEADERCORRUPT), plan.OldDecimals), NUXTOR_HEADERCORRUPT);
        }
        break;
      case TFieldMove::BlobWithoutSignature:
      case TFieldMove::BlobWithSignature: {
        const int32_t reference = ReadI32({from, 5}, 1);
        // For versions up to 3 the signature is made up from the position: in record 3 of a table
        // with 2 BLOB fields, the second one gets (3 - 1) * 2 + 2 = 6. No two fields of the table
        // share a number, whether they hold a value or not.
        const int32_t signature = plan.Move == TFieldMove::BlobWithoutSignature
                                      ? (n - 1) * FOld.BlobFieldCount + plan.BlobPlace
                                      : ReadI32({from, 9}, 5);
        int32_t first = 0;
        if (deleted) {
          // A deleted record's value is gone; its stale reference is kept
          // only where it still names a block that is copied.
          if (!FRewriteChains) {
            // BlockOf refuses a reference outside the used blocks. In a deleted record that is no
            // damage worth ending the upgrade for, so the reference becomes 0.
            try {
              first = FNumbering->BlockOf(reference);
            } catch (const ENUXTOREngineError&) {
              first = 0;
            }
          }
        } else if (from[0] != 0 && reference != 0) {
          // In a live record a bad reference is damage, so the error is not caught here.
          first = FNumbering->BlockOf(reference);
          // The value is read whole from its old blocks and written at once into new ones, and
          // first changes from the old block number to the new one.
          if (FRewriteChains) first = WriteNewChain(ReadOldChain(first), signature);
        }
        // A live field that is marked present but has no block becomes null. A deleted record
        // keeps its old flag.
        to[0] = deleted ? from[0] : static_cast<uint8_t>(from[0] != 0 && first != 0 ? 1 : 0);
        WriteI32(out, static_cast<size_t>(f.Offset) + 1, first);
        WriteI32(out, static_cast<size_t>(f.Offset) + 5, signature);
        break;
      }
    }
  }
  // The record hash: the field area with BLOB field bytes zeroed.
  std::vector<uint8_t> hashed(record.begin() + kRecordHeaderSize, record.end());
  for (const TFieldPlan& plan : FPlans) {
    if (plan.Field.DataType != kFieldTypeBlob) continue;
    // Field offsets count from the start of the record, while this copy starts behind the record
    // header, so the header size is taken off.
    std::fill_n(hashed.begin() + (plan.Field.Offset - kRecordHeaderSize), plan.Field.DataSize + 1, 0);
  }
  // Computed after every field has its final bytes; any later change to a field other than a BLOB
  // would make the stored hash wrong.
  const TMD5Digest hash = MD5Buffer(hashed.data(), hashed.size());
  std::memcpy(record.data() + kRecordHashOffset, hash.data(), hash.size());
}

void TTableUpgrade::WriteData() {
  const TDataEngine& engine = *DataEngine();
  TEngineFile data;
  CreateNew(data, FWork->FileName(engine.DataExtension()));
  // The BLOB file has to exist before the first record is converted, since ConvertRecord may write
  // chains into it.
  if (FHasBlobs) {
    CreateNew(FNewBlobs, FWork->FileName(engine.BlobExtension()));
    // Space for the header, written at the end.
    std::vector<uint8_t> empty(static_cast<size_t>(kBlobHeaderSize), 0);
    WriteAt(FNewBlobs, 0, empty.data(), kBlobHeaderSize);
  }
  std::vector<uint8_t> area(static_cast<size_t>(kDataHeaderSize), 0);
  // The header goes out before the records and is not written again here, so everything in FNew
  // must be final by now.
  PackDataHeader(FNew, area.data());
  WriteAt(data, 0, area.data(), kDataHeaderSize);
  std::vector<uint8_t> definition(static_cast<size_t>(kFieldDefinitionSize));
  for (size_t i = 0; i < FPlans.size(); ++i) {
    std::fill(definition.begin(), definition.end(), 0);
    PackFieldDefinition(FPlans[i].Field, definition.data(), TFieldPacking::Stored);
    WriteAt(data, kDataHeaderSize + static_cast<int64_t>(i) * kFieldDefinitionSize, definition.data(),
            kFieldDefinitionSize);
  }
  Log("Field definitions of " + FName + Upgraded());

  const int64_t old_start = kOldDataHeaderSize + int64_t{FOld.FieldCount} * FOldDefinitionsSize;
  const int64_t new_start = kDataHeaderSize + int64_t{FNew.FieldCount} * kFieldDefinitionSize;
  std::vector<uint8_t> old_record(static_cast<size_t>(FOld.RecordLength));
  std::vector<uint8_t> record(static_cast<size_t>(FNew.RecordLength));
  // Deleted records are converted too. Each record keeps its number, so the free list and the
  // signatures computed from record numbers stay valid.
  const int32_t records = FOld.NextEndingRecord - 1;
  TStepTarget target;
  TRebuildProgress progress = Stepper(target, "Upgrading records for " + FName, records);
  for (int32_t n = 1; n <= records; ++n) {
    ReadAt(FOldData, old_start + int64_t{n - 1} * FOld.RecordLength, old_record.data(), FOld.RecordLength,
           NUXTOR_HEADERCORRUPT);
    const int32_t next_free = ReadI32(old_record, 1);
    // The link to the next free record is copied unchanged into the new table, so it is checked
    // here: 0 or a number that exists.
    if (next_free < 0 || next_free >= FOld.NextEndingRecord) C.RaiseError(NUXTOR_HEADERCORRUPT);
    ConvertRecord(n, old_record, record);
    WriteAt(data, new_start + int64_t{n - 1} * FNew.RecordLength, record.data(), FNew.RecordLength);
    progress.Step(n);
  }
  progress.Finish();
  data.CloseFile();
  Log(std::to_string(records) + " records of " + FName + Upgraded());
}

// ---- The index file ---------------------------------------------------------------

void TTableUpgrade::WriteIndex() {
  const TDataEngine& engine = *DataEngine();
  std::array<TIndexDefinition, kIndexSlotCount> definitions{};
  TIndexHeader header;
  StartTableFileHeader(header, kIndexFileVersion);
  header.NextFreePage = 0;
  // No pages are in use yet: the indexes are written as definitions without keys, and the repair
  // in Run fills them.
  header.NextEndingPage = 1;
  // These two defaults remain when the table has no index file. The first also remains when the
  // old file has no primary index.
  definitions[kPrimaryIndexPos] = AutoPrimaryIndexDefinition();
  definitions[kFullTextIndexPos] = FullTextIndexDefinition();

  // An index that names an unknown field is damage. The returned reference points into FPlans,
  // which no longer changes at this stage.
  auto field_of = [&](uint16_t number) -> const TFieldDefinition& {
    for (const TFieldPlan& plan : FPlans) {
      if (plan.Field.FieldNum == number) return plan.Field;
    }
    C.RaiseError(NUXTOR_HEADERCORRUPT);
  };
  std::vector<std::vector<uint8_t>> text_pages;
  TEngineFile old_index;
  old_index.SetFileName(File(engine.IndexExtension()));
  old_index.SetInMemory(C.FDataDirectory->GetInMemory());
  if (old_index.Exists()) {
    OpenOld(old_index, File(engine.IndexExtension()));
    // The header size depends on the version, so the file can be read only after Run has
    // determined it.
    const int32_t size = OldIndexHeaderSize(FVersion);
    std::vector<uint8_t> area(static_cast<size_t>(size));
    ReadAt(old_index, 0, area.data(), size, NUXTOR_HEADERCORRUPT);
    const TOldIndexHeader old = ReadOldIndexHeader(area, FVersion);
    // Checked before the loop below, which uses the count to step through the definitions.
    if (old.IndexCount > kMaxSecondaryIndexes) C.RaiseError(NUXTOR_HEADERCORRUPT);
    header.UpdateStamp = old.UpdateStamp;
    header.IndexCount = old.IndexCount;
    TStepTarget target;
    TRebuildProgress progress = Stepper(target, "Upgrading index definitions for " + FName, old.IndexCount + 1);
    for (int32_t i = 0; i <= old.IndexCount; ++i) {
      const TOldIndexDefinition& o = old.Indexes[static_cast<size_t>(i)];
      // The automatic primary index set above stays in place.
      if (i == kPrimaryIndexPos && (old.NoPrimaryIndex || o.KeyFieldCount == 0)) continue;
      // The count limits the walk over the old key field array, so one beyond the array's size is
      // refused. A secondary index needs at least one key field.
      if (o.KeyFieldCount < 1 || o.KeyFieldCount > kOldKeyFields) C.RaiseError(NUXTOR_HEADERCORRUPT);
      TIndexDefinition d;
      d.IndexName = i == kPrimaryIndexPos ? "" : o.IndexName.substr(0, kIndexNameCapacity);
      d.KeyDescending = o.KeyDescending;
      d.KeyCaseInsensitive = o.KeyCaseInsensitive;
      d.KeyUnique = i == kPrimaryIndexPos || o.KeyUnique;
      // The compression setting is taken over from version 3 on, and only when its value is one of
      // the known kinds; otherwise the index gets none.
      d.KeyCompressionType = FVersion >= 3 && o.KeyCompressionType <= icFull ? o.KeyCompressionType : uint8_t{icNone};
      d.KeyFieldCount = o.KeyFieldCount;
      // The old definition has one direction for the whole key, while the new one has one per key
      // field, so the old setting is spread over all of them.
      d.KeyDescendingFields.fill(o.KeyDescending);
      int32_t key_bytes = 0;
      for (int32_t k = 0; k < o.KeyFieldCount; ++k) {
        const TFieldDefinition& field = field_of(o.KeyFields[static_cast<size_t>(k)]);
        if (field.DataType == kFieldTypeBlob) C.RaiseError(NUXTOR_HEADERCORRUPT);
        d.KeyFields[static_cast<size_t>(k)] = field.FieldNum;
        key_bytes += GetKeyFieldSize(field.FieldNum, &field);
      }
      // The size the keys of these fields take now, not the old one: an
      // auto-increment field, for one, gained its null byte.
      d.KeySize = static_cast<uint16_t>(GetKeySize(key_bytes, d.KeyUnique));
      definitions[static_cast<size_t>(i)] = d;
      if (i > 0) progress.Step(i + 1);
    }
    progress.Finish();
    // The full-text index is carried over from version 5 alone; tables of lower versions keep the
    // default definition.
    if (FVersion == 5) {
      const TOldIndexDefinition& text = old.Indexes[kOldFullTextEntry];
      if (text.KeyFieldCount > kOldKeyFields) C.RaiseError(NUXTOR_HEADERCORRUPT);
      TIndexDefinition& d = definitions[kFullTextIndexPos];
      d.KeyFieldCount = text.KeyFieldCount;
      for (int32_t k = 0; k < text.KeyFieldCount; ++k) {
        d.KeyFields[static_cast<size_t>(k)] = field_of(text.KeyFields[static_cast<size_t>(k)]).FieldNum;
      }
      // The full-text parameter pages, linked anew in their new order.
      const int64_t pages_used = old.NextEndingPage - 1;
      // Page 0 of the old file is the header, so page p starts at p times the page size, and the
      // file must hold one page more than are in use.
      if (pages_used < 0 || (pages_used + 1) * kOldIndexPageSize > old_index.GetSize()) {
        C.RaiseError(NUXTOR_HEADERCORRUPT);
      }
      int32_t page = text.DataRootPage;
      while (page != 0) {
        // No more pages can be collected than are in use, so a chain that runs in a circle ends
        // here instead of filling memory.
        if (page < 1 || page > pages_used || static_cast<int64_t>(text_pages.size()) >= pages_used) {
          C.RaiseError(NUXTOR_HEADERCORRUPT);
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(kOldIndexPageSize));
        ReadAt(old_index, int64_t{page} * kOldIndexPageSize, bytes.data(), kOldIndexPageSize, NUXTOR_HEADERCORRUPT);
        page = ReadI32(bytes, kOldPageNextAt);
        text_pages.push_back(std::move(bytes));
      }
      for (size_t p = 0; p < text_pages.size(); ++p) {
        // The collected pages are numbered 1 to n in chain order. The page at index p has number p
        // + 1 and links to p + 2: with three pages the links are 2, 3 and 0.
        WriteI32(text_pages[p], kOldPageNextAt, p + 1 == text_pages.size() ? 0 : static_cast<int32_t>(p + 2));
      }
      if (!text_pages.empty()) {
        // The chain now starts at page 1, and the next page to be added comes right behind the
        // last one.
        header.DataRootPages[kFullTextIndexPos] = 1;
        header.NextEndingPage = static_cast<int32_t>(text_pages.size()) + 1;
      }
    }
    old_index.CloseFile();
  }

  TEngineFile index;
  CreateNew(index, FWork->FileName(engine.IndexExtension()));
  std::vector<uint8_t> area(static_cast<size_t>(kIndexFileHeaderSize), 0);
  PackIndexHeader(header, area.data());
  // Every slot is written, unused ones with an empty definition, so each index stays at the
  // position its number stands for.
  for (size_t i = 0; i < definitions.size(); ++i) {
    PackIndexDefinition(definitions[i], area.data() + kIndexDefinitionsAt + i * kIndexDefinitionSize);
  }
  WriteAt(index, 0, area.data(), kIndexFileHeaderSize);
  for (size_t p = 0; p < text_pages.size(); ++p) {
    // Page 1 lies directly behind the header, which agrees with the links set above.
    WriteAt(index, kIndexFileHeaderSize + static_cast<int64_t>(p) * kCurrentIndexPageSize, text_pages[p].data(),
            kCurrentIndexPageSize);
  }
  index.CloseFile();
  Log("Index definitions of " + FName + Upgraded());
}

// ---- The public operations ---------------------------------------------------------

uint8_t TDataCursor::UpgradeTable(bool SendProgress, bool SendLog) {
  // The guards come before the remote branch, so they hold for both kinds of table.
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  if (GetIsRemote()) {
    // The server upgrades its file; the reply carries nothing, so the caller
    // learns only that the table is now at the current version.
    RemoteExchange(
        kRequestUpgradeTable,
        [&](TRemoteCodec& codec) {
          codec.PackString(FTableName);
          codec.PackBool(SendProgress);
          codec.PackBool(SendLog);
        },
        {});
    return kDataFileVersion;
  }
  uint8_t version = 0;
  try {
    TTableUpgrade upgrade(*this);
    // The upgrade object lives inside the try block, so its open files and its work table are
    // destroyed before a handler below runs.
    version = upgrade.Run();
  } catch (const ENUXTOREngineError& error) {
    // The callbacks serve one upgrade only. They are cleared on failure as well, so that a later
    // operation does not report to a caller that is gone.
    FLogCallback = nullptr;
    FSteppedProgressCallback = nullptr;
    // Damage found by a reader of the old layouts names the table too.
    if ((error.ErrorCode == NUXTOR_HEADERCORRUPT || error.ErrorCode == NUXTOR_MEMOCORRUPT) &&
        error.ErrorTableName.empty()) {
      RaiseError(error.ErrorCode);
    }
    throw;
  } catch (...) {
    FLogCallback = nullptr;
    FSteppedProgressCallback = nullptr;
    throw;
  }
  FLogCallback = nullptr;
  FLogClientData = nullptr;
  FSteppedProgressCallback = nullptr;
  FSteppedProgressClientData = nullptr;
  return version;
}

// Turns a default, minimum or maximum text written in the current locale into its ANSI form. The
// data type decides how the text is read; for types not listed in the switch it is returned
// unchanged.
std::string TDataCursor::ConvertExpressionToAnsi(std::string_view ExprStr, uint8_t FieldType) {
  const std::string result(ExprStr);
  if (ExprStr.empty()) return result;
  const std::shared_ptr<const TLocaleSettings> settings = FormatSettings();
  // A text that reads as nothing of its kind stays as it was.
  auto attempt = [](auto convert) -> std::optional<std::string> {
    // Only a conversion error means the text is of another kind; any other error passes through to
    // the caller.
    try {
      return convert();
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  };
  auto as_date = [&] { return AnsiDateToStr(FormatStrToDate(ExprStr, settings->ShortDateFormat)); };
  // The long time format is tried first and the short one only when that fails. An error from the
  // second attempt goes to the caller of this lambda, attempt.
  auto as_time = [&] {
    try {
      return AnsiTimeToStr(FormatStrToTime(ExprStr, settings->LongTimeFormat), true);
    } catch (const EConvertError&) {
      return AnsiTimeToStr(FormatStrToTime(ExprStr, settings->ShortTimeFormat), true);
    }
  };
  switch (FieldType) {
    case kFieldTypeDate:
      // The keywords are tested before parsing: they are no dates or times themselves and would
      // otherwise be kept in their old spelling.
      if (SameWord(ExprStr, "DATE")) return "CURRENT_DATE";
      return attempt(as_date).value_or(result);
    case kFieldTypeTime:
      if (SameWord(ExprStr, "TIME")) return "CURRENT_TIME";
      return attempt(as_time).value_or(result);
    case kFieldTypeTimeStamp: {
      if (SameWord(ExprStr, "NOW")) return "CURRENT_TIMESTAMP";
      if (SameWord(ExprStr, "DATE")) return "CURRENT_DATE";
      if (SameWord(ExprStr, "TIME")) return "CURRENT_TIME";
      // A timestamp text may hold both parts or just one. The full form is tried first, then a
      // date alone, then a time alone, and if none fits the text is kept.
      if (auto text = attempt([&] {
            return AnsiDateTimeToStr(
                FormatStrToDateTime(ExprStr, settings->ShortDateFormat, settings->LongTimeFormat), true);
          })) {
        return *text;
      }
      if (auto text = attempt(as_date)) return *text;
      return attempt(as_time).value_or(result);
    }
    case kFieldTypeFloat:
      // Reads with the locale's decimal separator: where that is a comma, 3,5 is taken as three
      // and a half before it is written in ANSI form.
      return AnsiFloatToStr(FormatStrToFloat(ExprStr, settings->DecimalSeparator));
    case kFieldTypeBCD:
      return AnsiCurrToStr(FormatStrToCurr(ExprStr, settings->DecimalSeparator));
    default:
      return result;
  }
}

}  // namespace nuxtor
