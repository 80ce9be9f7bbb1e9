/*
 * Keeps the header, the 32 index definitions and the free page chain of a table's index file, and
 * checks or repairs them. Opening needs the data file first, because the page size comes from it;
 * then the header is read, and its IndexCount decides which definition slots are kept. Changes are
 * made in memory and marked dirty, the header and the definitions each with a flag of their own,
 * until WriteHeader and WriteIndexes store them. A definition, its root page and its data root
 * page share one position, so whatever moves one must move all three. CheckHeader raises at the
 * first broken rule, while RepairHeader logs every finding and can correct the definitions.
 */
#include "engine/storage/index_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"
#include "engine/storage/number_helpers.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/text_helpers.h"
#include "engine/storage/type_names.h"

namespace nuxtor {
namespace {

// The largest page a table can be given; a data header with another size
// cannot describe pages of this file.
constexpr int32_t kMaxIndexPageSize = 65536;
// Used in error messages only, since slot 0 stores no name.
constexpr const char* kPrimaryIndexName = "Primary";
// A key of a non-unique index ends with the record ID that tells equal
// keys apart.
constexpr int32_t kNonUniqueKeyExtra = 4;

bool SameName(const std::string& a, const std::string& b) { return OSCompareStrings(0, a, b, 0, true) == 0; }

std::string Trimmed(const std::string& text) { return TrimString(text, ' '); }

// A name as the repair compares it: trimmed and upper-cased.
std::string RepairName(const std::string& name) {
  std::string text = Trimmed(name);
  OSUpperString(0, text);
  return text;
}

std::string CutName(const std::string& name) { return name.substr(0, kIndexNameCapacity); }

// Moves the key fields after `entry` down one place, the last becoming 0.
void RemoveKeyField(TIndexDefinition& d, size_t entry) {
  // The direction flags move in step with the field numbers. Removing entry 1 from 5, 7, 9 leaves
  // 5, 9, 0. KeyFieldCount is not adjusted here; RepairHeader compares it with the fields found
  // afterwards.
  for (size_t i = entry; i + 1 < kMaxKeyFields; ++i) {
    d.KeyFields[i] = d.KeyFields[i + 1];
    d.KeyDescendingFields[i] = d.KeyDescendingFields[i + 1];
  }
  d.KeyFields[kMaxKeyFields - 1] = 0;
  d.KeyDescendingFields[kMaxKeyFields - 1] = false;
}

// The key fields in list order up to the first 0.
std::vector<uint16_t> ListedKeyFields(const TIndexDefinition& d) {
  std::vector<uint16_t> fields;
  // Goes by the list and not by KeyFieldCount. A list with all 128 entries in use has no closing 0
  // and ends with the array.
  for (uint16_t field : d.KeyFields) {
    if (field == 0) break;
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

TIndexFile::TIndexFile(TTableFileOwner* owner, TDataFile* data_file) : TBufferedFile(owner), FDataFile(data_file) {}

TIndexFile::~TIndexFile() {
  // The class is named because a destructor does not dispatch to derived overrides, and the slots
  // reset by this CloseFile are gone once the base destructor runs.
  if (IsOpen()) TIndexFile::CloseFile();
}

std::string TIndexFile::GetProperFileName() const { return GetTableName(); }

// The order matters: the page size must be usable before anything relies on pages, the version and
// IndexCount are checked before ReadIndexes uses the count, and the buffers come last. If any step
// throws, the file is closed again and the error passed on, so a failed open leaves no half-loaded
// definitions.
void TIndexFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    FHeader = TIndexHeader{};
    for (int32_t i = 0; i < kIndexSlotCount; ++i) ResetSlot(i);
    const int32_t page_size = FDataFile->GetIndexPageSize();
    // A page must have room for more than its own header, hence the lower bound excludes
    // kPageHeaderSize itself.
    if (page_size <= kPageHeaderSize || page_size > kMaxIndexPageSize) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
    ReadHeader();
    CheckTableFileHeader(FHeader, kIndexFileVersion);
    // Loops over the secondary indexes run from 1 to IndexCount without a check of their own. A
    // count of 31 would take the full-text slot for a secondary index, and a larger one would
    // leave the array.
    if (FHeader.IndexCount > kMaxSecondaryIndexes) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
    ReadIndexes();
    InitializeBuffers();
  } catch (...) {
    TIndexFile::CloseFile();
    throw;
  }
}

void TIndexFile::CloseFile() {
  // Definitions that were changed but not yet stored by WriteIndexes are dropped here together
  // with their dirty flag.
  for (int32_t i = 0; i < kIndexSlotCount; ++i) ResetSlot(i);
  FIndexesAreDirty = false;
  TBufferedFile::CloseFile();
}

void TIndexFile::CreateFile() {
  TBufferedFile::CreateFile();
  FHeader = TIndexHeader{};
  for (int32_t i = 0; i < kIndexSlotCount; ++i) ResetSlot(i);
  StartTableFileHeader(FHeader, kIndexFileVersion);
  // Page numbers start at 1 because 0 stands for no page in roots and links. An empty file
  // therefore has 1 as its next page.
  FHeader.NextEndingPage = 1;
  FIndexesAreDirty = true;
}

void TIndexFile::ResetSlot(int32_t position) { FIndexDefinitions[static_cast<size_t>(position)] = TIndexDefinition{}; }

// ---------------------------------------------------------------------------
// Cache policy

std::unique_ptr<TBuffer> TIndexFile::CreateBuffer() { return std::make_unique<TPage>(this); }

void TIndexFile::CorruptError() { RaiseTableError(NUXTOR_INDEXCORRUPT); }

void TIndexFile::CheckMaxBuffers() {
  // The check comes before the page exists, so it counts the page to come.
  if (GetIOBlocksUsed() >= INT32_MAX - 1 || GetFileSize() + GetIOBlockSize() > DataEngine()->MaximumFileSize()) {
    RaiseTableError(NUXTOR_TABLEFULL);
  }
}

void TIndexFile::IncNextBuffer() {
  ++FHeader.NextEndingPage;
  FHeader.IsDirty = true;
}

int32_t TIndexFile::CalculateCapacity() {
  const TDataEngine& engine = *DataEngine();
  return CapacityFor(engine.MaxIndexBufferSize(), engine.MaxIndexBufferCount(), static_cast<int32_t>(sizeof(TPage)));
}

int32_t TIndexFile::GetIOBlockSize() const { return FDataFile->GetIndexPageSize(); }

// ---------------------------------------------------------------------------
// Header

void TIndexFile::ReadHeader() {
  uint8_t area[kIndexHeaderSize];
  ReadHeaderArea(area, kIndexHeaderSize, true);
  FHeader = UnpackIndexHeader(area);
}

void TIndexFile::AssignRemoteHeader(const TIndexHeader& header) {
  // Tested before the copy, so a refused header leaves the current one in place.
  if (header.IndexCount > kMaxSecondaryIndexes) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  FHeader = header;
  // The header was just received and holds no local change, so WriteHeader has nothing to store
  // unless it is forced.
  FHeader.IsDirty = false;
}

bool TIndexFile::WriteHeader(bool force_header) {
  if (!force_header && !FHeader.IsDirty) return false;
  // Every write changes the stamp, which is how CheckForChanges in another user of the file
  // notices it. IsDirty is cleared only after the write, so a write that throws leaves the header
  // due.
  FHeader.UpdateStamp = WrapIncInteger(FHeader.UpdateStamp);
  uint8_t area[kIndexHeaderSize];
  PackIndexHeader(FHeader, area);
  WriteHeaderArea(area, kIndexHeaderSize, true);
  FHeader.IsDirty = false;
  return true;
}

// Names the areas a header update will touch. The header is listed even when clean, the
// definitions only when WriteIndexes would store them without being forced.
void TIndexFile::PlanHeaderWrites(std::vector<TFileRegion>& regions) const {
  regions.push_back({0, kIndexHeaderSize});
  if (FIndexesAreDirty) regions.push_back({kIndexDefinitionsAt, kIndexDefinitionsSize});
}

void TIndexFile::UpdateHeaderStamp() {
  StampHeader(FHeader);
}

// Forgets every tree, data chain and free page and restarts page numbering at 1. IndexCount and
// the definitions are not touched here, so the indexes stay defined but have no pages.
void TIndexFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kIndexFileVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  FHeader.RootPages.fill(0);
  FHeader.DataRootPages.fill(0);
  FHeader.IsDirty = true;
}

bool TIndexFile::CheckForChanges() {
  // The old stamp must be saved first, because ReadHeader replaces the whole header in memory,
  // including changes not yet written. Any difference counts, not just a larger stamp, since the
  // stamp can wrap around. The definitions are not reread here.
  const int32_t old_stamp = FHeader.UpdateStamp;
  ReadHeader();
  // The definitions in memory cover IndexCount secondary indexes; more
  // than the file can hold means the header is damaged.
  if (FHeader.IndexCount > kMaxSecondaryIndexes) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
  return FHeader.UpdateStamp != old_stamp;
}

// ---------------------------------------------------------------------------
// Definitions

void TIndexFile::ReadIndexes() {
  std::vector<uint8_t> area(kIndexDefinitionsSize);
  {
    TFileSectionLock section(*this);
    Seek(kIndexDefinitionsAt, SeekFromBeginning);
    TEngineFile::Read(area.data(), kIndexDefinitionsSize);
  }
  // The definitions are decrypted as one block, the same unit WriteIndexes encrypts. This works on
  // the local copy, so the file section is already released.
  if (Owner()->IsEncrypted()) Owner()->Decrypt(area.data(), kIndexDefinitionsSize);
  for (int32_t i = 0; i < kIndexSlotCount; ++i) {
    // With an IndexCount of 2, slots 0, 1, 2 and 31 are loaded; whatever the file holds in slots 3
    // to 30 is ignored and those become empty definitions.
    const bool kept = i <= FHeader.IndexCount || i == kFullTextIndexPos;
    FIndexDefinitions[static_cast<size_t>(i)] =
        kept ? UnpackIndexDefinition(area.data() + static_cast<size_t>(i) * kIndexDefinitionSize) : TIndexDefinition{};
  }
  FIndexesAreDirty = false;
}

bool TIndexFile::WriteIndexes(bool force_indexes) {
  if (!force_indexes && !FIndexesAreDirty) return false;
  // Slots not in use are written as zeros, so a deleted index leaves no old definition behind in
  // the file.
  std::vector<uint8_t> area(kIndexDefinitionsSize, 0);
  for (int32_t i = 0; i < kIndexSlotCount; ++i) {
    if (i <= FHeader.IndexCount || i == kFullTextIndexPos) {
      PackIndexDefinition(FIndexDefinitions[static_cast<size_t>(i)],
                          area.data() + static_cast<size_t>(i) * kIndexDefinitionSize);
    }
  }
  if (Owner()->IsEncrypted()) Owner()->Encrypt(area.data(), kIndexDefinitionsSize);
  WriteArea(kIndexDefinitionsAt, area.data(), kIndexDefinitionsSize);
  if (Owner()->ForceBufferFlush()) Flush();
  // Cleared last: if the write or the flush throws, the definitions still count as unsaved.
  FIndexesAreDirty = false;
  return true;
}

const TIndexDefinition& TIndexFile::GetIndexDefinition(int32_t position) const {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  return FIndexDefinitions[static_cast<size_t>(position)];
}

// Gives the slot a new definition whose tree is yet to be built, so the root is set to 0. The data
// root is left to the caller, and the three foreign key members keep the slot's values. The change
// flags are reset because they describe the previous definition.
void TIndexFile::SetIndexDefinition(int32_t position, const TIndexDefinition& definition) {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  TIndexDefinition& slot = FIndexDefinitions[static_cast<size_t>(position)];
  slot.IndexName = definition.IndexName.substr(0, kIndexNameCapacity);
  slot.KeySize = definition.KeySize;
  slot.KeyDescending = definition.KeyDescending;
  slot.KeyCaseInsensitive = definition.KeyCaseInsensitive;
  slot.KeyUnique = definition.KeyUnique;
  slot.KeyCompressionType = definition.KeyCompressionType;
  slot.NoKeyStatistics = definition.NoKeyStatistics;
  slot.KeyFieldCount = definition.KeyFieldCount;
  slot.KeyFields = definition.KeyFields;
  slot.KeyDescendingFields = definition.KeyDescendingFields;
  slot.IndexChanged = false;
  slot.RemoveIndex = false;
  FHeader.RootPages[static_cast<size_t>(position)] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

// Replaces only the name and the key field list. The roots, KeySize and KeyFieldCount stay, so the
// existing tree remains in use and the new list must describe the same keys, for instance after
// fields were renumbered.
void TIndexFile::UpdateIndexDefinition(int32_t position, const TIndexDefinition& definition) {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  TIndexDefinition& slot = FIndexDefinitions[static_cast<size_t>(position)];
  slot.IndexName = definition.IndexName.substr(0, kIndexNameCapacity);
  slot.KeyFields = definition.KeyFields;
  slot.KeyDescendingFields = definition.KeyDescendingFields;
  FIndexesAreDirty = true;
}

void TIndexFile::RaiseIndexError(uint16_t code, const std::string& index_name, const std::string& field_name) const {
  DataEngine()->RaiseError(code, "", "", GetProperDataDirectoryName(), GetTableName(), field_name, index_name, "", "",
                           "", 0, 0);
}

void TIndexFile::CheckKeyFields(const TIndexDefinition& definition, const std::string& index_name) {
  // The pseudo-fields get no exemption and go through the same lookup as the table's own fields.
  // An unknown field is reported by number because it has no name to show.
  for (uint16_t number : ListedKeyFields(definition)) {
    const TFieldDefinition* field = FDataFile->GetFieldDefinitionByNumber(number);
    // RaiseIndexError must not return, as the next line uses the field pointer.
    if (field == nullptr) RaiseIndexError(NUXTOR_SEARCHCOLREQD, index_name, IntToString(int32_t{number}));
    if (field->DataType == kFieldTypeBlob) RaiseIndexError(NUXTOR_SEARCHCOLREQD, index_name, field->FieldName);
  }
}

void TIndexFile::AddPrimaryIndex(const TIndexDefinition& definition) {
  const TIndexDefinition& current = FIndexDefinitions[kPrimaryIndexPos];
  // A primary index can be added when the slot is empty (KeySize 0) or holds the automatic index.
  // A user-defined one must be deleted first.
  if (current.KeySize != 0 && !GetAutoPrimaryIndex()) RaiseIndexError(NUXTOR_PRIMARYKEYREDEFINE, kPrimaryIndexName);
  if (definition.KeyFieldCount > kMaxKeyFields) RaiseIndexError(NUXTOR_INDEXLIMIT, kPrimaryIndexName);
  CheckKeyFields(definition, kPrimaryIndexName);
  TIndexDefinition primary = definition;
  // Slot 0 has no name and is always unique; CheckHeader refuses anything else, so both are forced
  // whatever the caller passed.
  primary.IndexName.clear();
  primary.KeyUnique = true;
  SetIndexDefinition(kPrimaryIndexPos, primary);
  // SetIndexDefinition clears only the root page, so the data root is cleared here.
  FHeader.DataRootPages[kPrimaryIndexPos] = 0;
}

// All checks come before the first change, so a refused index leaves header and slots as they
// were. The empty test must precede the look at the first character. KeySize is stored as given,
// so the caller has to supply it.
void TIndexFile::AddSecondaryIndex(const TIndexDefinition& definition) {
  const std::string& name = definition.IndexName;
  if (FHeader.IndexCount >= kMaxSecondaryIndexes || definition.KeyFieldCount > kMaxKeyFields) {
    RaiseIndexError(NUXTOR_INDEXLIMIT, name);
  }
  if (name.empty()) RaiseIndexError(NUXTOR_INDEXNAMEREQUIRED, name);
  if (!IsAlpha(name[0])) RaiseIndexError(NUXTOR_INVALIDINDEXNAME, name);
  for (int32_t i = 1; i <= FHeader.IndexCount; ++i) {
    if (SameName(Trimmed(FIndexDefinitions[static_cast<size_t>(i)].IndexName), Trimmed(name))) {
      RaiseIndexError(NUXTOR_INDEXEXISTS, name);
    }
  }
  CheckKeyFields(definition, name);
  // Secondary indexes fill slots 1 to IndexCount without gaps: with two present, the new one goes
  // to slot 3 and the count becomes 3.
  const int32_t position = FHeader.IndexCount + 1;
  FHeader.IndexCount = static_cast<uint8_t>(position);
  SetIndexDefinition(position, definition);
  FHeader.DataRootPages[static_cast<size_t>(position)] = 0;
}

// Has three outcomes. With adjustment, a secondary index disappears and the ones above it move
// down a place, so positions held elsewhere change. Without it, or for the full-text slot, only
// the root is forgotten and the definition stays. A user-defined primary index is replaced by the
// automatic one, while an automatic one is kept with its root. The tree's pages are not put on the
// free chain here.
void TIndexFile::DeleteIndex(int32_t index_pos, bool adjust_index_definitions) {
  if (index_pos < 0 || index_pos >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  if (adjust_index_definitions && index_pos >= 1 && index_pos <= kMaxSecondaryIndexes) {
    // Definition, root and data root move together, or an index would end up with another's tree.
    // Deleting slot 1 of three moves 2 to 1 and 3 to 2; the empty slots above move along, and slot
    // 30 is then cleared.
    for (int32_t i = index_pos; i < kMaxSecondaryIndexes; ++i) {
      const auto to = static_cast<size_t>(i);
      FIndexDefinitions[to] = FIndexDefinitions[to + 1];
      FHeader.RootPages[to] = FHeader.RootPages[to + 1];
      FHeader.DataRootPages[to] = FHeader.DataRootPages[to + 1];
    }
    ResetSlot(kMaxSecondaryIndexes);
    FHeader.RootPages[kMaxSecondaryIndexes] = 0;
    FHeader.DataRootPages[kMaxSecondaryIndexes] = 0;
    if (FHeader.IndexCount > 0) --FHeader.IndexCount;
  } else if (index_pos != kPrimaryIndexPos) {
    FHeader.RootPages[static_cast<size_t>(index_pos)] = 0;
  } else if (!GetAutoPrimaryIndex()) {
    FHeader.RootPages[kPrimaryIndexPos] = 0;
    FIndexDefinitions[kPrimaryIndexPos] = AutoPrimaryIndexDefinition();
  }
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

bool TIndexFile::IndexExists(const std::string& name) const {
  // Starts at slot 0, whose name is empty, so an empty name finds the primary index. The full-text
  // slot is not searched.
  for (int32_t i = 0; i <= FHeader.IndexCount; ++i) {
    if (SameName(FIndexDefinitions[static_cast<size_t>(i)].IndexName, name)) return true;
  }
  return false;
}

bool TIndexFile::GetAutoPrimaryIndex() const {
  // Decided by the first key field alone; other fields, flags and the key size play no part.
  return FIndexDefinitions[kPrimaryIndexPos].KeyFields[0] == kRecordIDKeyField;
}

// ---------------------------------------------------------------------------
// Counters

bool TIndexFile::CheckPageNumber(int32_t number) const {
  // 0 is valid as "no page", so a caller that needs a real page must rule it out itself, as
  // FreePage does.
  if (number == 0) return true;
  // Compared with the counter itself: a damaged counter makes the number
  // invalid, never an overflow.
  return number >= 1 && number < FHeader.NextEndingPage;
}

int32_t TIndexFile::GetRootPageNumber(int32_t position) const {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  return FHeader.RootPages[static_cast<size_t>(position)];
}

void TIndexFile::SetRootPageNumber(int32_t position, int32_t value) {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  int32_t& root = FHeader.RootPages[static_cast<size_t>(position)];
  // An unchanged root leaves the header clean, which spares a header write and the new stamp that
  // would make other users see a change.
  if (root == value) return;
  root = value;
  FHeader.IsDirty = true;
}

int32_t TIndexFile::GetDataRootPageNumber(int32_t position) const {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  return FHeader.DataRootPages[static_cast<size_t>(position)];
}

void TIndexFile::SetDataRootPageNumber(int32_t position, int32_t value) {
  if (position < 0 || position >= kIndexSlotCount) RaiseTableError(NUXTOR_INDEXCORRUPT);
  int32_t& root = FHeader.DataRootPages[static_cast<size_t>(position)];
  if (root == value) return;
  root = value;
  FHeader.IsDirty = true;
}

int32_t TIndexFile::GetNextFreePageNumber() const {
  // Gives the head of the free chain or, when the chain is empty, the page just past the end. The
  // number alone does not tell which, so TakeFreePage looks at NextFreePage separately.
  return FHeader.NextFreePage != 0 ? FHeader.NextFreePage : FHeader.NextEndingPage;
}

void TIndexFile::SetNextFreePageNumber(int32_t value) {
  if (FHeader.NextFreePage == value) return;
  FHeader.NextFreePage = value;
  FHeader.IsDirty = true;
}

void TIndexFile::SetIndexCount(int32_t value) {
  if (value < 0 || value > kMaxSecondaryIndexes) RaiseTableError(NUXTOR_INDEXLIMIT);
  if (FHeader.IndexCount == value) return;
  FHeader.IndexCount = static_cast<uint8_t>(value);
  FHeader.IsDirty = true;
}

// ---------------------------------------------------------------------------
// Free pages

bool TIndexFile::TakeFreePage(TDataCursor* cursor, int32_t index_pos, TPage*& page) {
  // Cleared first so that a caller sees no page when the result is false. In that case the free
  // chain is unchanged as well.
  page = nullptr;
  const int32_t number = GetNextFreePageNumber();
  const bool from_chain = FHeader.NextFreePage != 0;
  if (from_chain) {
    // A root names a live tree or data chain: it cannot be free.
    const bool is_root = std::find(FHeader.RootPages.begin(), FHeader.RootPages.end(), number) !=
                             FHeader.RootPages.end() ||
                         std::find(FHeader.DataRootPages.begin(), FHeader.DataRootPages.end(), number) !=
                             FHeader.DataRootPages.end();
    if (!CheckPageNumber(number) || is_root) CorruptError();
  }
  TBuffer* buffer = nullptr;
  // With an empty chain this asks for the page numbered NextEndingPage, so the buffer layer has to
  // extend the file.
  if (!GetBuffer(cursor, index_pos, number, false, 0, buffer)) return false;
  auto* taken = static_cast<TPage*>(buffer);
  if (from_chain) {
    // A free page has no entries and holds no raw data; the next link must
    // stay inside the file. Anything else is a live page.
    const bool free = !taken->IsDamaged() && taken->GetNumberOfKeys() == 0 && taken->GetPageType() != kDataPage;
    // Free pages are linked through their right page number, and 0 ends the chain. The link is
    // read only from a page that proved to be free, since in a live page it names a neighbor.
    const int32_t next = free ? taken->GetRightNumber() : 0;
    if (!free || next == number || !CheckPageNumber(next)) {
      // The page is given back before the error is raised, so it does not stay held.
      PutBuffer(taken);
      CorruptError();
    }
    // The chain advances only after all checks passed. The link must be read before Reinitialize
    // prepares the page for its new index.
    SetNextFreePageNumber(next);
  }
  taken->Reinitialize(index_pos);
  page = taken;
  return true;
}

// Puts the page at the front of the free chain, so the page freed last is taken first: with 7 as
// head, freeing 4 makes 4 the head and links it to 7. The call gives up the page on success and on
// error alike, so the caller must not use it afterwards.
void TIndexFile::FreePage(TPage* page) {
  const int32_t number = page->Number();
  const int32_t head = FHeader.NextFreePage;
  // Freeing the current head again would link the page to itself. 0 needs its own test because
  // CheckPageNumber accepts it.
  if (number == head || !CheckPageNumber(number) || number == 0) {
    PutBuffer(page);
    CorruptError();
  }
  // Type and link are set after the page was emptied. The result is what TakeFreePage expects of a
  // free page: no entries, not a data page, and the next free page on its right.
  page->Reinitialize(kNoIndexPos);
  page->SetPageType(kLeafPage);
  page->SetRightNumber(head);
  SetNextFreePageNumber(number);
  PutBuffer(page);
}

int32_t TIndexFile::MaxKeySize() const {
  // The key fields may take a third of the page buffer but no more than 4106 bytes; the 4 are for
  // the record ID of a non-unique key. A buffer of 3000 bytes allows 1000 + 4 = 1004, and from
  // 12318 bytes on the limit stays at 4110.
  return std::min(kMaxKeyFieldBytes, IndexPageBufferSize(GetIOBlockSize()) / 3) + 4;
}

void TIndexFile::CheckKeySize(int32_t key_size) const {
  if (key_size > MaxKeySize()) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
}

// ---------------------------------------------------------------------------
// Header check

void TIndexFile::CheckHeader() {
  auto fail = [this] { RaiseHeaderError(NUXTOR_HEADERCORRUPT); };
  if (FHeader.NextEndingPage < 1 || !CheckPageNumber(FHeader.NextFreePage)) fail();
  // Without the extra 4 of MaxKeySize, because the totals below add up key fields only.
  const int32_t max_key = std::min(kMaxKeyFieldBytes, IndexPageBufferSize(GetIOBlockSize()) / 3);
  // Walks the key fields: a 0 before a later non-zero entry is a gap; the
  // first 0 (or the 128th entry) ends the list. `accept` judges each field.
  auto walk = [&](const TIndexDefinition& d, auto accept) {
    for (size_t i = 0; i < kMaxKeyFields; ++i) {
      const uint16_t number = d.KeyFields[i];
      if (number == 0) {
        if (i + 1 < kMaxKeyFields && d.KeyFields[i + 1] != 0) fail();
        return;
      }
      accept(number);
    }
  };
  for (int32_t j = 0; j <= FHeader.IndexCount; ++j) {
    const TIndexDefinition& d = FIndexDefinitions[static_cast<size_t>(j)];
    if (j >= 1) {
      // A name longer than 60 can get here because UnpackIndexDefinition keeps a damaged length as
      // it is.
      if (d.IndexName.empty() || !IsAlpha(d.IndexName[0]) || d.IndexName.size() > kIndexNameCapacity) fail();
      for (int32_t other = 1; other <= FHeader.IndexCount; ++other) {
        if (other != j && SameName(Trimmed(FIndexDefinitions[static_cast<size_t>(other)].IndexName), d.IndexName)) {
          fail();
        }
      }
    } else if (!d.IndexName.empty() || !d.KeyUnique || d.KeyFields[0] == 0) {
      fail();
    }
    if (d.KeyFieldCount < 1 || d.KeyFieldCount > kMaxKeyFields) fail();
    int32_t total = 0;
    walk(d, [&](uint16_t number) {
      if (number == kRecordIDKeyField) {
        total += kRecordIDKeyBytes;
      } else if (number == kRecordHashKeyField) {
        total += kRecordHashKeyBytes;
      } else {
        const TFieldDefinition* field = FDataFile->GetFieldDefinitionByNumber(number);
        if (field == nullptr || field->DataType == kFieldTypeBlob) fail();
        // The 1 is the not-null byte in front of each field, which the two pseudo-field constants
        // already include. RecordID and a field with an indexed size of 20 give 5 + 21 = 26.
        total += GetIndexedSize(*field) + 1;
      }
    });
    if (total < 1 || total > max_key) fail();
    if (!CheckPageNumber(FHeader.RootPages[static_cast<size_t>(j)]) ||
        !CheckPageNumber(FHeader.DataRootPages[static_cast<size_t>(j)])) {
      fail();
    }
  }
  const TIndexDefinition& text = FIndexDefinitions[kFullTextIndexPos];
  // KeyFieldCount has no lower bound here: unlike the other indexes, the full-text index may have
  // no fields at all.
  if (text.KeyFieldCount > kMaxKeyFields || !SameName(text.IndexName, kFullTextIndexName) ||
      text.KeySize != kFullTextKeySize || text.KeyCompressionType != icFull || !text.NoKeyStatistics) {
    fail();
  }
  walk(text, [&](uint16_t number) {
    // Full-text words come from strings and memos, so the pseudo-fields that other indexes accept
    // are refused.
    if (number == kRecordIDKeyField || number == kRecordHashKeyField) fail();
    const TFieldDefinition* field = FDataFile->GetFieldDefinitionByNumber(number);
    const bool text_field = field != nullptr && (field->DataType == kFieldTypeString ||
                                                 (field->DataType == kFieldTypeBlob && field->SubType == kMemoSubType));
    if (!text_field) fail();
  });
  if (!CheckPageNumber(FHeader.RootPages[kFullTextIndexPos]) ||
      !CheckPageNumber(FHeader.DataRootPages[kFullTextIndexPos])) {
    fail();
  }
}

// ---------------------------------------------------------------------------
// Header repair

void TIndexFile::RepairIndexName(int32_t position, THeaderFindings& findings) {
  TIndexDefinition& d = FIndexDefinitions[static_cast<size_t>(position)];
  const bool repairing = findings.Repairing();
  const std::string fixed = findings.Fixed();
  std::string name = RepairName(d.IndexName);
  if (name.empty() || !IsAlpha(name[0])) {
    findings.Report("Invalid index name for index " + d.IndexName + fixed);
    // A name such as 1st becomes _1st. Cutting afterwards keeps the result within 60 characters,
    // at the cost of the last one if the name was already full.
    if (repairing) d.IndexName = CutName("_" + d.IndexName);
  }
  // Measured on the trimmed name, so spaces around it do not count as excess length.
  if (RepairName(d.IndexName).size() > kIndexNameCapacity) {
    findings.Report("Invalid index name (too long) for index " + d.IndexName + fixed);
    if (repairing) d.IndexName = CutName(d.IndexName);
  }
  for (int32_t other = 1; other <= FHeader.IndexCount; ++other) {
    if (other == position) continue;
    // Taken anew for each slot, because a fix changes the name within this loop. If slots 1 and 2
    // are both Zip, slot 1 becomes _Zip and slot 2 then passes; when only verifying, the pair is
    // reported from both slots.
    name = RepairName(d.IndexName);
    if (!SameName(Trimmed(FIndexDefinitions[static_cast<size_t>(other)].IndexName), name)) continue;
    findings.Report("Duplicate index name for index " + d.IndexName + fixed);
    if (repairing) d.IndexName = CutName("_" + d.IndexName);
  }
}

// Returns the number of valid key fields and sets `total` to their key bytes. Bad entries are
// removed when repairing and skipped when verifying, so both modes count the same fields and the
// caller's later checks agree.
int32_t TIndexFile::RepairKeyFields(TIndexDefinition& d, bool full_text, THeaderFindings& findings, int32_t& total) {
  const bool repairing = findings.Repairing();
  const std::string removed = repairing ? ", error fixed and field removed from index" : "";
  int32_t found = 0;
  total = 0;
  size_t entry = 0;
  // A removal leaves `entry` where it is, yet the loop ends, because each removal brings a 0 in at
  // the end of the list.
  while (entry < kMaxKeyFields) {
    const uint16_t number = d.KeyFields[entry];
    // A 0 followed by another 0 ends the list; a 0 before a used entry is a gap and treated as a
    // bad field. The list 5, 0, 7 is reported for field number 0 and becomes 5, 7 when repaired.
    if (number == 0 && (entry + 1 == kMaxKeyFields || d.KeyFields[entry + 1] == 0)) break;
    const TFieldDefinition* field = number == 0 ? nullptr : FDataFile->GetFieldDefinitionByNumber(number);
    std::string line;
    if (field == nullptr) {
      line = "Invalid field number " + IntToString(int32_t{number}) + " in index " + d.IndexName;
    } else {
      // A full-text index holds words of texts and memos; no index holds
      // a BLOB's bytes, and the strict check refuses one that claims to.
      const bool text = field->DataType == kFieldTypeString ||
                        (field->DataType == kFieldTypeBlob && field->SubType == kMemoSubType);
      if (full_text ? !text : field->DataType == kFieldTypeBlob) {
        line = "Invalid field type " +
               NativeDataTypeToSQLString(field->DataType, field->SubType, field->DataSize, field->Decimals) +
               " in index " + d.IndexName;
      }
    }
    // An empty line means no fault was found in this entry. `field` cannot be null here, as a null
    // one has produced a line.
    if (line.empty()) {
      total += GetIndexedSize(*field) + 1;
      ++found;
      ++entry;
      continue;
    }
    findings.Report(line + removed);
    // A removed entry brings the next one to this place.
    if (repairing) {
      RemoveKeyField(d, entry);
    } else {
      ++entry;
    }
  }
  return found;
}

// Applies the rules of CheckHeader but goes on after a finding and logs each one. The result is
// false as soon as anything was found, even if it was corrected, so the caller knows that the
// indexes need rebuilding. Corrections stay in memory until the header and the definitions are
// written. IndexCount must already be within its limit, as OpenFile ensures.
bool TIndexFile::RepairHeader(const THeaderRepairLog& log, bool verify_only) {
  THeaderFindings findings(log, verify_only);
  const bool repairing = findings.Repairing();
  const std::string fixed = findings.Fixed();
  if (!CheckPageNumber(FHeader.NextFreePage)) findings.Report("Invalid free index page pointer" + fixed);
  const int32_t max_key = std::min(kMaxKeyFieldBytes, IndexPageBufferSize(GetIOBlockSize()) / 3);
  // The lines every slot ends with: its key field count and its roots,
  // which the index rebuild that follows a false result replaces.
  auto count_and_roots = [&](TIndexDefinition& d, int32_t position, int32_t found) {
    if (d.KeyFieldCount != found) {
      findings.Report("Invalid key field count of " + IntToString(int32_t{d.KeyFieldCount}) + " for index " +
                      d.IndexName + fixed);
      if (repairing) d.KeyFieldCount = static_cast<uint8_t>(found);
    }
    if (!CheckPageNumber(FHeader.RootPages[static_cast<size_t>(position)])) {
      findings.Report("Invalid root page pointer for index " + d.IndexName + fixed);
    }
    if (!CheckPageNumber(FHeader.DataRootPages[static_cast<size_t>(position)])) {
      findings.Report("Invalid data root page pointer for index " + d.IndexName + fixed);
    }
  };

  for (int32_t s = 0; s <= FHeader.IndexCount; ++s) {
    TIndexDefinition& d = FIndexDefinitions[static_cast<size_t>(s)];
    // The flag is stored in the file, so it may hold an old value; only marks set in this run may
    // lead to a deletion below.
    d.RemoveIndex = false;
    if (s >= 1) {
      RepairIndexName(s, findings);
    } else if (!d.IndexName.empty() || !d.KeyUnique || d.KeyFields[0] == 0) {
      findings.Report("Invalid primary index definition" + fixed);
      if (repairing) {
        d.IndexName.clear();
        d.KeyUnique = true;
        // The definition is replaced only when it has no first key field. One that merely has a
        // name or is not unique keeps its fields.
        if (d.KeyFields[0] == 0) d = AutoPrimaryIndexDefinition();
      }
    }
    int32_t total = 0;
    // Runs before the size and count checks, which must judge the fields that remain after bad
    // ones are dropped.
    const int32_t found = RepairKeyFields(d, false, findings, total);
    // A total of 0 means no valid key field is left, so there is nothing to build the index on.
    const bool key_too_large = total == 0 || total > max_key;
    if (key_too_large) {
      findings.Report("Invalid key size of " + IntToString(total) + " for index " + d.IndexName +
                      (repairing ? ", error fixed and index removed" : ""));
      // Only marked here: deleting at once would move later slots under this loop.
      if (repairing) d.RemoveIndex = true;
    } else {
      // Key fields of 26 bytes give a KeySize of 26 in a unique index and 30 in a non-unique one.
      const int32_t expected = total + (d.KeyUnique ? 0 : kNonUniqueKeyExtra);
      if (d.KeySize != expected) {
        findings.Report("Invalid key size of " + IntToString(int32_t{d.KeySize}) + " for index " + d.IndexName +
                        fixed);
        if (repairing) d.KeySize = static_cast<uint16_t>(expected);
      }
    }
    count_and_roots(d, s, found);
  }

  TIndexDefinition& text = FIndexDefinitions[kFullTextIndexPos];
  if (!SameName(text.IndexName, kFullTextIndexName) || text.KeySize != kFullTextKeySize ||
      text.KeyCompressionType != icFull || !text.NoKeyStatistics) {
    findings.Report("Invalid index definition for index " + text.IndexName + fixed);
    if (repairing) {
      text.IndexName = kFullTextIndexName;
      text.KeySize = kFullTextKeySize;
      text.KeyCompressionType = icFull;
      text.NoKeyStatistics = true;
    }
  }
  int32_t text_total = 0;
  // The fields are repaired before count_and_roots starts, so the count is compared with the
  // cleaned list. The total is not used, because this index has a fixed key size.
  count_and_roots(text, kFullTextIndexPos, RepairKeyFields(text, true, findings, text_total));

  if (repairing) {
    // Runs from the last slot down, because DeleteIndex moves the higher slots one place lower.
    // With 2 and 3 marked, deleting 3 and then 2 moves only slots already visited; going up, the
    // old slot 3 would land in 2 and be missed.
    for (int32_t s = FHeader.IndexCount; s >= 0; --s) {
      if (!FIndexDefinitions[static_cast<size_t>(s)].RemoveIndex) continue;
      DeleteIndex(s, true);
      // An automatic primary index keeps its slot in DeleteIndex; one
      // whose key cannot be used is replaced all the same.
      if (s == kPrimaryIndexPos && FIndexDefinitions[kPrimaryIndexPos].RemoveIndex) {
        FIndexDefinitions[kPrimaryIndexPos] = AutoPrimaryIndexDefinition();
        FHeader.RootPages[kPrimaryIndexPos] = 0;
      }
    }
    FHeader.VersionNum = kIndexFileVersion;
    // Marked dirty even when nothing was found, so a repair run always has the header and the
    // definitions written again.
    FHeader.IsDirty = true;
    FIndexesAreDirty = true;
  }
  return findings.Clean();
}

}  // namespace nuxtor
