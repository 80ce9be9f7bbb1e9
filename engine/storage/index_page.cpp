/*
 * Holds one index page in memory as equal slots, each a full key followed by its number, or as raw
 * bytes for a data page, and converts it to and from the packed disk form. Read decrypts, unpacks
 * the header and fills the slots; Write goes the opposite way. Entries count from 1. In a
 * compressed leaf, CalculateCompressedSize keeps the D and T bytes and the running disk size in
 * step with edits: it runs after InsertKey but before DeleteKey. PageDataOverflowed then tells
 * whether the entries still fit. A page that failed to decode stays flagged, and Write refuses it.
 */
#include "engine/storage/index_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_file.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {
namespace {

// Offsets within a slot, after the K key bytes: the number in every slot,
// the count in a branch's, D and T in a compressed leaf's.
constexpr size_t kSlotNumberAt = 0;
constexpr size_t kSlotCountAt = 4;
// D is the number of leading bytes a key shares with the entry before it, T the number of zero
// bytes dropped from its tail. They use the same offset as a branch's count, so the page type
// decides how these bytes are read.
constexpr size_t kSlotDuplicateAt = 4;
constexpr size_t kSlotTrailingAt = 5;
// The non-key bytes of a slot that every kind keeps: the number.
constexpr size_t kPlainExtra = 4;

bool IsLeafType(uint8_t type) { return type == kLeafPage || type == kRootLeafPage; }

// D and T are counted up to this many bytes, so that each fits its byte.
constexpr int32_t kMaxRunCount = 254;
// The record ID that ends every key of a non-unique index.
constexpr int32_t kRecordIDBytes = 4;

bool AllZero(const uint8_t* p, size_t length) {
  return std::all_of(p, p + length, [](uint8_t b) { return b == 0; });
}

}  // namespace

// The slots are sized as entries arrive (SizeSlots).
TPage::TPage(TIndexFile* index_file) : TBuffer(index_file, 0), FIndexFile(index_file) {}

void TPage::Initialize(int32_t definition_pos) {
  TBuffer::Initialize(definition_pos);
  TakeKeyProperties(definition_pos);
}

void TPage::Recycle(int32_t definition_pos) {
  TBuffer::Recycle(definition_pos);
  TakeKeyProperties(definition_pos);
}

// The bytes are cleared before TakeKeyProperties, because that call sets the size to 0 and a later
// fill would reach nothing.
void TPage::Reinitialize(int32_t definition_pos) {
  std::fill(Data(), Data() + Size(), 0);
  TakeKeyProperties(definition_pos);
  SetDirty();
}

// Everything falls back to neutral values first. A position outside 0 .. 31 therefore leaves a
// page with key size 0 and no compression, and so does a key size that CheckKeySize rejects, since
// it raises before FKeySize is assigned.
void TPage::TakeKeyProperties(int32_t definition_pos) {
  FHeader = TPageHeader{};
  FDamaged = false;
  FKeySize = 0;
  FKeyUnique = false;
  FKeyCompressionType = icNone;
  FNoKeyStatistics = false;
  if (definition_pos >= 0 && definition_pos < kIndexSlotCount) {
    const TIndexDefinition& d = FIndexFile->GetIndexDefinition(definition_pos);
    FIndexFile->CheckKeySize(d.KeySize);  // slots are cut and copied by it
    FKeySize = d.KeySize;
    FKeyUnique = d.KeyUnique;
    FKeyCompressionType = d.KeyCompressionType;
    FNoKeyStatistics = d.NoKeyStatistics;
  }
  SetSize(0);
}

// The key properties travel with the bytes, because the slots can be located and decoded only with
// the key size, page type and compression they were laid out for. A buffer of another class gets
// just the base copy.
void TPage::Copy(const TBuffer& other) {
  const auto* page = dynamic_cast<const TPage*>(&other);
  if (page == nullptr) {
    TBuffer::Copy(other);
    return;
  }
  SetSize(page->Size());
  TBuffer::Copy(other);
  FHeader = page->FHeader;
  FKeySize = page->FKeySize;
  FKeyUnique = page->FKeyUnique;
  FKeyCompressionType = page->FKeyCompressionType;
  FNoKeyStatistics = page->FNoKeyStatistics;
  FDamaged = page->FDamaged;
}

// The header must be unpacked before the entries, as UnCompressPageData takes the page type and
// entry count from it. Decryption covers the whole page, header included, matching Write. When
// TakeFill answers false, nothing here is touched.
void TPage::Read(uint8_t* raw) {
  if (!TakeFill()) return;
  const int32_t page_size = FIndexFile->GetIOBlockSize();
  if (FIndexFile->Owner()->IsEncrypted()) FIndexFile->Owner()->Decrypt(raw, page_size);
  FHeader = UnpackPageHeader(raw);
  FDamaged = false;
  std::span<const uint8_t> area(raw + kPageHeaderSize, static_cast<size_t>(page_size - kPageHeaderSize));
  if (FHeader.PageType == kDataPage) {
    SetSize(static_cast<int32_t>(area.size()));
    std::memcpy(Data(), area.data(), area.size());
  } else if (FHeader.PageType > kDataPage || !UnCompressPageData(area)) {
    // Remembered rather than raised: a read-ahead must not fail for a page
    // nobody asked for, and a cached page must not look empty later.
    FDamaged = true;
    SetSize(0);
  }
  ClearDirty();
}

// Zeroing first gives the unused tail of the page a defined content. The dirty state is cleared
// last, so a page whose entries cannot be packed raises while it still counts as unwritten.
void TPage::Write(uint8_t* raw) {
  const int32_t page_size = FIndexFile->GetIOBlockSize();
  std::memset(raw, 0, static_cast<size_t>(page_size));
  if (FDamaged) FIndexFile->CorruptError();
  CompressPageData(std::span<uint8_t>(raw + kPageHeaderSize, static_cast<size_t>(page_size - kPageHeaderSize)));
  PackPageHeader(FHeader, raw);
  if (FIndexFile->Owner()->IsEncrypted()) FIndexFile->Owner()->Encrypt(raw, page_size);
  ClearWriteAndDirty();
}

void TPage::AllocateBuffer() { SetSize(FIndexFile->GetBufferSize()); }

// ---------------------------------------------------------------------------
// Header

void TPage::RaiseCorrupt() const { FIndexFile->CorruptError(); }

// Entries survive a change of type. Their slots are laid out anew only when the two kinds have
// different slot sizes, and a data page is left out because its bytes are not slots.
void TPage::SetPageType(uint8_t value) {
  CheckIntact();
  if (FHeader.PageType == value) return;
  const uint8_t old_type = FHeader.PageType;
  FHeader.PageType = value;
  if (FHeader.NumberOfKeys > 0 && old_type != kDataPage && value != kDataPage &&
      SlotSizeOf(old_type) != SlotSizeOf(value)) {
    RelayOutSlots(old_type);
  }
  SetDirty();
}

void TPage::RelayOutSlots(uint8_t old_type) {
  // Two kinds whose slots differ share key and number alone: a branch's
  // count means nothing in a leaf, nor a leaf's D and T in a branch.
  const size_t count = FHeader.NumberOfKeys;
  const size_t old_slot = SlotSizeOf(old_type);
  // FHeader.PageType already holds the new type here, so SlotSize() gives the new width while
  // old_slot comes from the type passed in.
  const size_t new_slot = SlotSize();
  std::vector<uint8_t> old(count * old_slot, 0);
  // If the buffer is shorter than the entry count implies, the missing slots stay zero instead of
  // being read past its end.
  std::memcpy(old.data(), Data(), std::min(old.size(), static_cast<size_t>(Size())));
  SizeSlots(static_cast<int32_t>(count));
  // Clearing leaves zero in whatever follows the number. Counts, or D and T, have to be set again
  // by the caller after the type change.
  std::fill(Data(), Data() + Size(), 0);
  const size_t kept = size_t{FKeySize} + kPlainExtra;
  for (size_t c = 0; c < count; ++c) std::memcpy(Data() + c * new_slot, old.data() + c * old_slot, kept);
}

// Cuts or extends the slot area to the new count; a data page keeps its bytes. CompressedSize is
// not adjusted here, but RecalculateTotalCompressedSize can rebuild it from the stored D and T.
void TPage::SetNumberOfKeys(uint16_t value) {
  CheckIntact();
  if (FHeader.NumberOfKeys == value) return;
  FHeader.NumberOfKeys = value;
  if (FHeader.PageType != kDataPage) SizeSlots(value);
  SetDirty();
}

int32_t TPage::GetLeftNumber() const {
  CheckIntact();
  return FHeader.LeftNumber;
}

void TPage::SetLeftNumber(int32_t value) {
  CheckIntact();
  if (FHeader.LeftNumber == value) return;
  FHeader.LeftNumber = value;
  SetDirty();
}

int32_t TPage::GetRightNumber() const {
  CheckIntact();
  return FHeader.RightNumber;
}

void TPage::SetRightNumber(int32_t value) {
  CheckIntact();
  if (FHeader.RightNumber == value) return;
  FHeader.RightNumber = value;
  SetDirty();
}

uint16_t TPage::GetCompressedSize() const {
  CheckIntact();
  return FHeader.CompressedSize;
}

bool TPage::IsBranch() const {
  const uint8_t type = GetPageType();
  return type == kRootBranchPage || type == kBranchPage;
}

bool TPage::IsDataPage() const { return GetPageType() == kDataPage; }

// The product is formed in size_t and checked before the cast, so a large count cannot turn into a
// negative or short size.
void TPage::SizeSlots(int32_t count) {
  const size_t size = static_cast<size_t>(count) * SlotSize();
  if (size > static_cast<size_t>(INT32_MAX)) FIndexFile->CorruptError();
  SetSize(static_cast<int32_t>(size));
}

bool TPage::IsCompressedLeaf() const { return IsLeaf() && FKeyCompressionType != icNone; }

bool TPage::KeepsCounts() const { return IsBranch() && !FNoKeyStatistics; }

// Reads without any check: callers first make sure that KeepsCounts() holds and that c is an
// existing entry, otherwise these bytes are not a count.
int32_t TPage::CountOf(int32_t c) const { return LoadI32(Slot(c) + FKeySize + kSlotCountAt); }

// Writing through the returned span does not mark the page dirty; that is left to the caller.
std::span<uint8_t> TPage::GetPageData() {
  if (!IsDataPage()) FIndexFile->CorruptError();
  return {Data(), static_cast<size_t>(Size())};
}

// ---------------------------------------------------------------------------
// Entries

int32_t TPage::SlotInt(int32_t c, size_t at) const {
  return ReadI32(std::span<const uint8_t>(Slot(c), SlotSize()), FKeySize + at, NUXTOR_INDEXCORRUPT);
}

void TPage::SetSlotInt(int32_t c, size_t at, int32_t value) {
  WriteI32(std::span<uint8_t>(Slot(c), SlotSize()), FKeySize + at, value, NUXTOR_INDEXCORRUPT);
}

void TPage::SetRecordNumber(int32_t c, int32_t value) {
  if (GetNumberOfKeys() == 0) return;
  CheckEntry(c);
  // Every slot holds its number right after the key.
  StoreI32(Slot(c) + FKeySize + kSlotNumberAt, value);
  SetDirty();
}

// On entry c is the entry to insert after, on return the new entry's own position. With 3 entries
// and c = 1, the last two slots move up, the key lands in the second slot and c becomes 2; c = 0
// inserts in front. The page may now hold more than fits on disk, which PageDataOverflowed
// reports. The key must not point into this page's slots, as they move before it is copied.
void TPage::InsertKey(const uint8_t* key, int32_t& c) {
  CheckIntact();
  const int32_t count = FHeader.NumberOfKeys;
  if (c < 0 || c > count || count >= UINT16_MAX || FHeader.PageType == kDataPage) FIndexFile->CorruptError();
  const size_t slot = SlotSize();
  SizeSlots(count + 1);
  uint8_t* at = Data() + static_cast<size_t>(c) * slot;
  std::memmove(at + slot, at, static_cast<size_t>(count - c) * slot);
  // Number, count, D and T start at zero; the caller fills them with the setters.
  std::memset(at, 0, slot);
  std::memcpy(at, key, FKeySize);
  FHeader.NumberOfKeys = static_cast<uint16_t>(count + 1);
  ++c;
  SetDirty();
}

// Adds an entry at the end and answers false, with the entry taken back, when it does not fit, so
// the caller can go on with another page. Keys have to arrive in index order, since nothing here
// compares them. `lower` is used only in a branch that keeps counts.
bool TPage::AppendEntry(const uint8_t* key, int32_t number, int32_t lower) {
  CheckIntact();
  const int32_t count = FHeader.NumberOfKeys;
  const uint8_t type = FHeader.PageType;
  if (count >= UINT16_MAX || type == kDataPage) FIndexFile->CorruptError();
  // Kept both as the base of the new running size and as the value to restore if the entry is
  // taken back.
  const uint16_t had_size = FHeader.CompressedSize;
  const size_t key_size = FKeySize;
  const size_t slot = SlotSizeOf(type);
  SizeSlots(count + 1);
  // An index built from its keys appends every one of them here: the
  // slot is laid out directly, with the D and T it gets in one pass.
  uint8_t* at = Data() + static_cast<size_t>(count) * slot;
  std::memcpy(at, key, key_size);
  std::memset(at + key_size, 0, slot - key_size);
  FHeader.NumberOfKeys = static_cast<uint16_t>(count + 1);
  StoreI32(at + key_size + kSlotNumberAt, number);
  const bool leaf = IsLeafType(type);
  const bool branch = type == kRootBranchPage || type == kBranchPage;
  if (branch && !FNoKeyStatistics) StoreI32(at + key_size + kSlotCountAt, lower);
  if (leaf && FKeyCompressionType != icNone) {
    // D against the entry before (none kept by trailing-byte compression),
    // T where the compression drops trailing zeros.
    const uint8_t duplicate =
        FKeyCompressionType == icTrailingByte || count == 0 ? 0 : GetDuplicateCount(at - slot, at, key_size);
    at[key_size + kSlotDuplicateAt] = duplicate;
    uint8_t trailing = 0;
    if (FKeyCompressionType != icDuplicateByte) {
      // D has to be known first: bytes already covered by it must not be counted as trailing zeros
      // too.
      trailing = TrailingZeroBytes(at, duplicate);
      at[key_size + kSlotTrailingAt] = trailing;
    }
    // Clamping keeps a sum beyond 16 bits from wrapping to a small value that would pass the test
    // below.
    FHeader.CompressedSize =
        static_cast<uint16_t>(std::clamp<int32_t>(int32_t{had_size} + DiskSizeOf(duplicate, trailing), 0, UINT16_MAX));
    SetDirty();
    if (FHeader.CompressedSize <= FIndexFile->GetBufferSize()) return true;
  } else {
    FHeader.CompressedSize = 0;
    SetDirty();
    if (FHeader.NumberOfKeys <= GetMaximumKeys()) return true;
  }
  // Undoes the append by count, slot area and size. The page stays marked dirty.
  FHeader.NumberOfKeys = static_cast<uint16_t>(count);
  SizeSlots(count);
  FHeader.CompressedSize = IsCompressedLeaf() ? had_size : 0;
  return false;
}

// Copies entries first .. last of another page behind this page's own; an empty range does
// nothing. Compressed leaves are refused because the first copied entry's D would refer to a
// neighbour it no longer has. Whether the result fits the page is not tested here.
void TPage::AppendEntriesOf(const TPage& from, int32_t first, int32_t last) {
  CheckIntact();
  from.CheckIntact();
  if (first > last) return;
  from.CheckEntry(first);
  from.CheckEntry(last);
  const int32_t count = FHeader.NumberOfKeys;
  const int32_t added = last - first + 1;
  if (IsCompressedLeaf() || from.IsCompressedLeaf() || IsLeaf() != from.IsLeaf() || FKeySize != from.FKeySize ||
      FNoKeyStatistics != from.FNoKeyStatistics || SlotSize() != from.SlotSize() || count + added >= UINT16_MAX ||
      FHeader.PageType == kDataPage) {
    FIndexFile->CorruptError();
  }
  // A slot of these kinds is its key, number and count alone: the copy is
  // what the three setters would leave.
  SizeSlots(count + added);
  std::memcpy(Slot(count + 1), from.Slot(first), static_cast<size_t>(added) * SlotSize());
  FHeader.NumberOfKeys = static_cast<uint16_t>(count + added);
  SetCompressedSize(0);
  SetDirty();
}

// Replaces the key bytes alone. In a compressed leaf, the D and T of this entry and the D of the
// next still describe the old key, and CompressPageData raises when they do not match.
void TPage::UpdateKey(const uint8_t* key, int32_t c) {
  CheckEntry(c);
  std::memcpy(Slot(c), key, FKeySize);
  SetDirty();
}

// Afterwards c names the entry that moved into the gap, or the new last one: deleting entry 3 of 3
// gives 2, deleting the sole entry gives 0. CalculateCompressedSize must run before this call,
// because it still needs the entry and its neighbours.
void TPage::DeleteKey(int32_t& c) {
  CheckEntry(c);
  const int32_t count = FHeader.NumberOfKeys;
  const size_t slot = SlotSize();
  uint8_t* at = Slot(c);
  std::memmove(at, at + slot, static_cast<size_t>(count - c) * slot);
  FHeader.NumberOfKeys = static_cast<uint16_t>(count - 1);
  SizeSlots(count - 1);
  c = std::min(c, count - 1);
  SetDirty();
}

// A leaf entry stands for one key. A branch without key statistics answers 0, which means unknown
// rather than empty.
int32_t TPage::GetLowerKeyCount(int32_t c) const {
  if (GetNumberOfKeys() == 0) return 0;
  if (IsLeaf()) return 1;
  CheckEntry(c);
  return KeepsCounts() ? CountOf(c) : 0;
}

void TPage::SetLowerKeyCount(int32_t c, int32_t value) {
  if (!IsBranch() || FNoKeyStatistics || GetNumberOfKeys() == 0) return;
  CheckEntry(c);
  SetSlotInt(c, kSlotCountAt, value);
  SetDirty();
}

void TPage::IncLowerKeyCount(int32_t c) {
  if (!IsBranch() || FNoKeyStatistics || GetNumberOfKeys() == 0) return;
  CheckEntry(c);
  // A branch slot that keeps counts has the count after the child number
  // (every insertion adds one on each level it passes).
  uint8_t* count = Slot(c) + FKeySize + kSlotCountAt;
  // The addition is done unsigned, so a damaged count at the upper limit wraps instead of
  // overflowing a signed integer.
  StoreI32(count, static_cast<int32_t>(static_cast<uint32_t>(LoadI32(count)) + 1u));
  SetDirty();
}

void TPage::DecLowerKeyCount(int32_t c) {
  if (!IsBranch() || FNoKeyStatistics || GetNumberOfKeys() == 0) return;
  CheckEntry(c);
  SetSlotInt(c, kSlotCountAt, SlotInt(c, kSlotCountAt) - 1);
  SetDirty();
}

int64_t TPage::GetTotalLowerKeyCount() const {
  const int32_t count = GetNumberOfKeys();
  if (IsLeaf()) return count;
  int64_t total = 0;
  if (KeepsCounts()) {
    for (int32_t c = 1; c <= count; ++c) total += CountOf(c);
  }
  return total;
}

// Counts the keys that lie before entry c within this page's subtree. For a branch with counts 40,
// 35 and 50, c = 3 gives 75, and c = 4 or more gives 125.
int64_t TPage::GetPageKeyCount(int32_t c) const {
  if (IsLeaf()) return c - 1;
  if (!KeepsCounts()) return 0;
  const int32_t last = std::min<int32_t>(c - 1, GetNumberOfKeys());
  // Every descent sums these: one stride, no per-entry checks.
  const size_t slot = SlotSize();
  const uint8_t* count = Data() + FKeySize + kSlotCountAt;
  int64_t total = 0;
  for (int32_t e = 1; e <= last; ++e, count += slot) total += LoadI32(count);
  return total;
}

// For entries of fixed disk size: a 20-byte key in a 4,083-byte buffer allows 4083 / 24 = 170 leaf
// entries, or 4083 / 28 = 145 in a branch with counts.
int32_t TPage::GetMaximumKeys() const {
  const int32_t buffer_size = FIndexFile->GetBufferSize();
  const int32_t entry = FKeySize + (IsBranch() && !FNoKeyStatistics ? 8 : 4);
  return buffer_size / entry;
}

// Compressed leaves are measured in bytes, because their entries differ in size; other slot pages
// are measured by entry count. A data page has no entries to overflow.
bool TPage::PageDataOverflowed() const {
  if (IsCompressedLeaf()) return FHeader.CompressedSize > FIndexFile->GetBufferSize();
  if (IsDataPage()) return false;
  return FHeader.NumberOfKeys > GetMaximumKeys();
}

// ---------------------------------------------------------------------------
// Compression

uint8_t TPage::CalculateDuplicateByteCount(int32_t a, int32_t b) const {
  // Position 0 means there is no entry before, so nothing is shared.
  if (a == 0) return 0;
  CheckEntry(a);
  CheckEntry(b);
  return GetDuplicateCount(Slot(a), Slot(b), FKeySize);
}

uint8_t TPage::CalculateTrailingByteCount(int32_t c, uint8_t duplicate) const {
  CheckEntry(c);
  return TrailingZeroBytes(Slot(c), duplicate);
}

uint8_t TPage::TrailingZeroBytes(const uint8_t* slot, uint8_t duplicate) const {
  // Only the bytes after the shared ones are examined, which keeps D + T within the key size.
  const int32_t rest = FKeySize - duplicate;
  if (FKeyUnique) return rest <= 0 ? 0 : GetTrailingCount(slot + FKeySize, static_cast<size_t>(rest));
  // The record ID at the end is always kept.
  if (rest < kRecordIDBytes + 1) return 0;
  // The count runs back from just before the record ID. With a 24-byte key and D = 10, rest is 14
  // and at most the 10 bytes at offsets 10 .. 19 can be dropped.
  return GetTrailingCount(slot + FKeySize - kRecordIDBytes, static_cast<size_t>(rest - kRecordIDBytes));
}

uint8_t TPage::GetDuplicateByteCount(int32_t c) const {
  CheckEntry(c);
  return IsCompressedLeaf() ? Slot(c)[FKeySize + kSlotDuplicateAt] : 0;
}

void TPage::SetDuplicateByteCount(int32_t c, uint8_t value) {
  CheckEntry(c);
  // Other kinds have no D here; in a branch the write would change the count.
  if (!IsCompressedLeaf()) return;
  Slot(c)[FKeySize + kSlotDuplicateAt] = value;
  SetDirty();
}

uint8_t TPage::GetTrailingByteCount(int32_t c) const {
  CheckEntry(c);
  return IsCompressedLeaf() ? Slot(c)[FKeySize + kSlotTrailingAt] : 0;
}

void TPage::SetTrailingByteCount(int32_t c, uint8_t value) {
  CheckEntry(c);
  if (!IsCompressedLeaf()) return;
  Slot(c)[FKeySize + kSlotTrailingAt] = value;
  SetDirty();
}

int32_t TPage::EntryDiskSize(int32_t c) const {
  return DiskSizeOf(GetDuplicateByteCount(c), GetTrailingByteCount(c));
}

// Must agree byte for byte with what CompressPageData writes: the kept key bytes, one or two count
// bytes and the 4-byte number. For a 20-byte key with D = 8 and T = 5 this gives 17 with
// duplicate, 20 with trailing and 13 with full compression, against 24 without.
int32_t TPage::DiskSizeOf(uint8_t duplicate, uint8_t trailing) const {
  const int32_t k = FKeySize;
  switch (FKeyCompressionType) {
    case icDuplicateByte:
      return k - duplicate + 5;
    case icTrailingByte:
      return k - trailing + 5;
    case icFull:
      return k - duplicate - trailing + 6;
    default:
      return k + 4;
  }
}

void TPage::SetCompressedSize(int32_t value) {
  const auto size = static_cast<uint16_t>(std::clamp<int32_t>(value, 0, UINT16_MAX));
  if (FHeader.CompressedSize == size) return;
  FHeader.CompressedSize = size;
  SetDirty();
}

// Updates D, T and the running size around entry c, which must be present: just inserted, or about
// to be deleted. With `resetting`, D and T are set but the size is left for
// RecalculateTotalCompressedSize.
void TPage::CalculateCompressedSize(int32_t c, bool inserted, bool resetting) {
  if (!IsCompressedLeaf()) {
    SetCompressedSize(0);
    return;
  }
  const int32_t count = FHeader.NumberOfKeys;
  int32_t size = FHeader.CompressedSize;
  auto add = [&](int32_t e) {
    if (!resetting) size += EntryDiskSize(e);
  };
  auto subtract = [&](int32_t e) {
    if (!resetting) size -= EntryDiskSize(e);
  };
  const bool full = FKeyCompressionType == icFull;
  // Sets D (and, fully compressed, T) of entry e against entry `previous`.
  auto relink = [&](int32_t e, int32_t previous) {
    const uint8_t duplicate = CalculateDuplicateByteCount(previous, e);
    SetDuplicateByteCount(e, duplicate);
    if (full) SetTrailingByteCount(e, CalculateTrailingByteCount(e, duplicate));
  };
  // T depends on the entry's own key alone, so the neighbours need no change.
  if (FKeyCompressionType == icTrailingByte) {
    if (inserted) {
      SetDuplicateByteCount(c, 0);
      SetTrailingByteCount(c, CalculateTrailingByteCount(c, 0));
      add(c);
    } else {
      subtract(c);
    }
  } else if (inserted) {
    // The new entry also becomes the predecessor of the next one. With 8-byte keys and duplicate
    // compression, a new D of 2 while the next entry's D grows from 2 to 4 changes the size by 11
    // - 11 + 9 = 9.
    relink(c, c - 1);
    add(c);
    if (c < count) {
      // The old size is taken off before relinking, because EntryDiskSize reads the stored D and T
      // that relink overwrites.
      subtract(c + 1);
      relink(c + 1, c);
      add(c + 1);
    }
  } else {
    subtract(c);
    if (c < count) {
      subtract(c + 1);
      // The next entry will follow c - 1 once c is gone. When c is 1 that is position 0, and its D
      // becomes 0.
      relink(c + 1, c - 1);
      add(c + 1);
    }
  }
  if (!resetting) SetCompressedSize(size);
}

// Sums the D and T bytes as stored without deriving them again, so they have to be right
// beforehand.
void TPage::RecalculateTotalCompressedSize() {
  int32_t size = 0;
  if (IsCompressedLeaf()) {
    for (int32_t c = 1; c <= FHeader.NumberOfKeys; ++c) size += EntryDiskSize(c);
  }
  SetCompressedSize(size);
}

// Packs the entries into an area the caller has zeroed. Each D and T is checked against the actual
// keys first, and a mismatch or a lack of room raises instead of producing a page that decodes
// differently.
void TPage::CompressPageData(std::span<uint8_t> area) {
  const int32_t count = FHeader.NumberOfKeys;
  if (FHeader.PageType == kDataPage) {
    std::memcpy(area.data(), Data(), std::min(area.size(), static_cast<size_t>(Size())));
    return;
  }
  if (count == 0) return;
  const size_t k = FKeySize;
  size_t pos = 0;
  auto put = [&](const void* source, size_t length) {
    // pos never exceeds the area's size, so the subtraction cannot wrap.
    if (length > area.size() - pos) FIndexFile->CorruptError();  // entries do not fit the page
    std::memcpy(area.data() + pos, source, length);
    pos += length;
  };
  if (!IsCompressedLeaf()) {
    put(Data(), static_cast<size_t>(count) * SlotSize());  // the slots are the disk entries
    return;
  }
  auto put_byte = [&](uint8_t value) { put(&value, 1); };
  for (int32_t c = 1; c <= count; ++c) {
    const uint8_t* slot = Slot(c);
    const uint8_t* number = slot + k + kSlotNumberAt;
    // The first entry always stands whole: a reader has nothing to take
    // its leading bytes from.
    uint32_t d = (c == 1 || FKeyCompressionType == icTrailingByte) ? 0 : slot[k + kSlotDuplicateAt];
    uint32_t t = FKeyCompressionType == icDuplicateByte ? 0 : slot[k + kSlotTrailingAt];
    const bool d_ok = d <= std::min<size_t>(k, kMaxRunCount) && (c == 1 || std::memcmp(slot, Slot(c - 1), d) == 0);
    bool t_ok = t <= kMaxRunCount;
    if (t_ok && t > 0) {
      if (FKeyUnique) {
        t_ok = d + t <= k && AllZero(slot + k - t, t);
      } else {
        t_ok = d + t + kRecordIDBytes <= k && AllZero(slot + k - kRecordIDBytes - t, t);
      }
    }
    // D/T bytes that do not describe the key would read back as another key.
    if (!d_ok || !t_ok) FIndexFile->CorruptError();
    if (FKeyCompressionType != icTrailingByte) put_byte(static_cast<uint8_t>(d));
    if (FKeyCompressionType != icDuplicateByte) put_byte(static_cast<uint8_t>(t));
    if (FKeyUnique || t == 0) {
      put(slot + d, k - d - t);
    } else {
      // The dropped zeros lie between the kept bytes and the record ID, so the key goes out in two
      // pieces. With a 24-byte key, D = 8 and T = 6, these are the 6 bytes at offset 8 and the 4
      // at offset 20.
      put(slot + d, k - d - t - kRecordIDBytes);
      put(slot + k - kRecordIDBytes, kRecordIDBytes);
    }
    put(number, 4);
  }
}

// Answers false for any content that does not decode within the area, and Read then flags the page
// as damaged. Page type and entry count come from FHeader, the key properties from the index
// definition.
bool TPage::UnCompressPageData(std::span<const uint8_t> area) {
  const size_t count = FHeader.NumberOfKeys;
  const size_t k = FKeySize;
  const bool leaf = IsLeafType(FHeader.PageType);
  const uint8_t compression = leaf ? FKeyCompressionType : uint8_t{icNone};
  if (compression > icFull) return false;
  if (compression == icNone) {
    // The disk entries are the slots.
    const size_t bytes = count * SlotSize();
    if (bytes > area.size()) return false;
    SetSizeForFill(static_cast<int32_t>(bytes));
    if (bytes > 0) std::memcpy(Data(), area.data(), bytes);
    FHeader.CompressedSize = 0;
    return true;
  }
  // The smallest disk entry bounds the count before anything is sized.
  const size_t dropped = compression == icFull ? 2 * kMaxRunCount : kMaxRunCount;
  const size_t counts = compression == icFull ? 2 : 1;
  // With a 20-byte key and duplicate compression an entry takes at least 0 + 1 + 4 = 5 bytes, so a
  // 4,083-byte area admits at most 816 entries and a wild count is refused here.
  const size_t smallest = (k > dropped ? k - dropped : 0) + counts + 4;
  if (count * smallest > area.size()) return false;
  SetSizeForFill(static_cast<int32_t>(count * SlotSize()));
  // The zeros dropped by T are never written below; they exist only because of this fill.
  std::fill(Data(), Data() + Size(), 0);
  if (count == 0) {
    FHeader.CompressedSize = 0;
    return true;
  }
  size_t pos = 0;
  auto take = [&](void* target, size_t length) {
    if (length > area.size() - pos) return false;
    std::memcpy(target, area.data() + pos, length);
    pos += length;
    return true;
  };
  const size_t slot_size = SlotSize();
  const bool has_d = compression != icTrailingByte;
  const bool has_t = compression != icDuplicateByte;
  const size_t counts_size = (has_d ? 1 : 0) + (has_t ? 1 : 0);
  uint8_t* slot = Data();
  for (size_t c = 1; c <= count; ++c, slot += slot_size) {
    // The count bytes, read in place: a page holds hundreds of entries.
    if (counts_size > area.size() - pos) return false;
    uint8_t d = has_d ? area[pos] : 0;
    // With both count bytes present T is the second one; when it is alone, counts_size - 1 is 0
    // and T is read at pos itself.
    const uint8_t t = has_t ? area[pos + counts_size - 1] : 0;
    pos += counts_size;
    // The first entry has no slot before it to copy from, so a D claimed on disk is ignored.
    if (c == 1) d = 0;
    if (d > std::min<size_t>(k, kMaxRunCount) || t > kMaxRunCount) return false;
    if (FKeyUnique || t == 0) {
      if (size_t{d} + t > k) return false;
    } else if (size_t{d} + t + kRecordIDBytes > k) {
      return false;  // would drop part of the record ID
    }
    // The shared bytes come from the entry just written: eight at a time,
    // as a string copy's start-up costs more than these few bytes.
    const uint8_t* previous = slot - slot_size;
    size_t i = 0;
    for (; i + 8 <= d; i += 8) std::memcpy(slot + i, previous + i, 8);
    for (; i < d; ++i) slot[i] = previous[i];
    // The same split as when packing: kept bytes go right after the shared ones, and in a
    // non-unique index with T above 0 the record ID goes to the key's end.
    const size_t kept = k - d - t;
    if (FKeyUnique || t == 0) {
      if (!take(slot + d, kept)) return false;
    } else {
      if (!take(slot + d, kept - kRecordIDBytes) || !take(slot + k - kRecordIDBytes, kRecordIDBytes)) return false;
    }
    if (4 > area.size() - pos) return false;
    std::memcpy(slot + k + kSlotNumberAt, area.data() + pos, 4);
    pos += 4;
    // D and T stay with the slot, because later edits subtract the entry's old disk size from
    // them.
    slot[k + kSlotDuplicateAt] = d;
    slot[k + kSlotTrailingAt] = t;
  }
  // The size the entries really take, whatever the header claims.
  FHeader.CompressedSize = static_cast<uint16_t>(pos);
  return true;
}

}  // namespace nuxtor
