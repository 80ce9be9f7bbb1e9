// TPage: the cache buffer of one index page. On disk a page is the 13-byte
// header and an entry area of IndexPageSize - 13 bytes; in memory every
// entry takes a fixed slot, so that searching and shifting work on fixed
// sizes and compression runs only when the page is written.
//
// Slot of entry c (c from 1), K = the index's KeySize, by page kind:
//   branch: key (K), child page (4), lower-key count (4; absent without
//     key statistics);
//   uncompressed leaf: key (K), record (4);
//   compressed leaf: key (K), record (4), D (1: leading bytes shared with
//     entry c - 1), T (1: trailing zero bytes dropped on disk).
// A branch or uncompressed leaf slot is its entry's disk form, so reading
// and writing such a page is one copy of its entries.
//
// Entry on disk, by page kind:
//   branch (types 0, 1): key, child, count (count absent without key
//     statistics); never compressed.
//   leaf (types 2, 3): compression 0 key, record; 1 D, key[D..K), record;
//     2 T, kept bytes, record; 3 D, T, kept bytes, record.
//   data (type 4): the whole area is raw bytes.
// T never reaches into the first D bytes; in a non-unique index the last 4
// key bytes (the record ID) are always kept and T counts the zeros before
// them.
//
// Invariants:
//  1. A branch or leaf page holds exactly NumberOfKeys slots of its kind
//     (Size() == NumberOfKeys * SlotSize()); a data page holds its raw
//     area. A change of page type that changes the slot lays the entries
//     out again.
//  2. For a compressed leaf, CompressedSize is the disk size of its entries
//     by their stored D and T, kept by CalculateCompressedSize.
//  3. A page whose disk image was damaged is remembered as damaged and
//     raises 8965 at every use until it is initialised again; it is never
//     decoded beyond its area.
#pragma once

#include <cstdint>
#include <span>

#include "engine/storage/buffered_file.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/index_header.h"

namespace nuxtor {

class TIndexFile;

class TPage : public TBuffer {
 public:
  explicit TPage(TIndexFile* index_file);

  // Zeroes the page and takes the key properties of the index at
  // `definition_pos` (none for positions outside 0 .. 31).
  void Initialize(int32_t definition_pos) override;
  // Takes the key properties as Initialize; the bytes are left to Read.
  void Recycle(int32_t definition_pos) override;
  // Size, contents, header and key properties of another page.
  void Copy(const TBuffer& other) override;
  // Deciphers the raw page in place when the table is encrypted and
  // unpacks it (skipped as for every buffer). Damage does not raise here:
  // it is raised at the page's first use.
  void Read(uint8_t* raw) override;
  // Packs the page into the raw block, enciphered when the table is.
  // Raises 8965 when the entries do not fit or their D/T bytes do not
  // describe the keys (rather than write a page that reads back wrong).
  void Write(uint8_t* raw) override;
  // Sizes a data page to the whole buffer size.
  void AllocateBuffer();
  // Empties the page for the index at `definition_pos` like Initialize,
  // but as a change of a held page: it keeps its place in the write list
  // and is marked dirty.
  void Reinitialize(int32_t definition_pos);

  // --- Header. Setters mark dirty only when the value changes. The
  // getters every search step asks are inline.
  uint8_t GetPageType() const {
    CheckIntact();
    return FHeader.PageType;
  }
  void SetPageType(uint8_t value);
  uint16_t GetNumberOfKeys() const {
    CheckIntact();
    return FHeader.NumberOfKeys;
  }
  // Also resizes the slots.
  void SetNumberOfKeys(uint16_t value);
  int32_t GetLeftNumber() const;
  void SetLeftNumber(int32_t value);
  int32_t GetRightNumber() const;
  void SetRightNumber(int32_t value);
  uint16_t GetCompressedSize() const;
  bool IsLeaf() const {
    const uint8_t type = GetPageType();
    return type == kLeafPage || type == kRootLeafPage;
  }
  bool IsBranch() const;
  bool IsDataPage() const;

  // --- Entries (c from 1 to NumberOfKeys; other values raise 8965).
  const uint8_t* GetKey(int32_t c) const {
    CheckEntry(c);
    return Slot(c);
  }
  // 0 when the page has no entries.
  int32_t GetRecordNumber(int32_t c) const {
    if (GetNumberOfKeys() == 0) return 0;
    CheckEntry(c);
    // Every slot holds its number right after the key.
    return LoadI32(Slot(c) + FKeySize);
  }
  // No change when the page has no entries; marks dirty.
  void SetRecordNumber(int32_t c, int32_t value);
  // Inserts an entry after c (0 .. NumberOfKeys) holding the KeySize bytes
  // of `key`; c becomes its position. Number, count, D and T start at 0.
  void InsertKey(const uint8_t* key, int32_t& c);
  void UpdateKey(const uint8_t* key, int32_t c);
  // Adds an entry after the last one with its number, count (branches that
  // keep them) and compression counts, as InsertKey, SetRecordNumber,
  // SetLowerKeyCount and CalculateCompressedSize would in one call: an
  // index built in key order fills its pages this way. Returns false and
  // leaves the entries as they were when the page would overflow.
  bool AppendEntry(const uint8_t* key, int32_t number, int32_t lower);
  // Adds entries first .. last of `from` after the last entry, as
  // InsertKey, SetRecordNumber and SetLowerKeyCount (from the entry's own
  // count) would one by one. REQUIRES: neither page a compressed leaf, and
  // both of the same kind (leaf or branch), so that their slots match.
  void AppendEntriesOf(const TPage& from, int32_t first, int32_t last);
  // Removes entry c; c becomes at most the new number of entries.
  void DeleteKey(int32_t& c);
  // 1 in a leaf, 0 without entries or key statistics, else the count of
  // entry c.
  int32_t GetLowerKeyCount(int32_t c) const;
  // Only on branch pages with key statistics and entries.
  void SetLowerKeyCount(int32_t c, int32_t value);
  void IncLowerKeyCount(int32_t c);
  void DecLowerKeyCount(int32_t c);
  // A leaf: NumberOfKeys; a branch: the sum of its counts.
  int64_t GetTotalLowerKeyCount() const;
  // Keys before entry c.
  int64_t GetPageKeyCount(int32_t c) const;
  // Entries that fit an uncompressed page.
  int32_t GetMaximumKeys() const;
  // A branch or uncompressed leaf with more than GetMaximumKeys entries, or
  // a compressed leaf whose CompressedSize passes the buffer size.
  bool PageDataOverflowed() const;
  // The raw area of a data page (raises 8965 for other pages).
  std::span<uint8_t> GetPageData();

  // --- Compression.
  // D and T are kept by compressed leaves alone: other pages read 0 and
  // ignore a change.
  // D of key b against key a (0 when a is 0).
  uint8_t CalculateDuplicateByteCount(int32_t a, int32_t b) const;
  // T of key c for a given D.
  uint8_t CalculateTrailingByteCount(int32_t c, uint8_t duplicate) const;
  uint8_t GetDuplicateByteCount(int32_t c) const;
  void SetDuplicateByteCount(int32_t c, uint8_t value);
  uint8_t GetTrailingByteCount(int32_t c) const;
  void SetTrailingByteCount(int32_t c, uint8_t value);
  // Keeps CompressedSize and the D/T bytes right after entry c was inserted
  // (inserted true) or before entry c is deleted (inserted false); with
  // `resetting` only the D/T bytes are updated.
  void CalculateCompressedSize(int32_t c, bool inserted, bool resetting);
  // CompressedSize from every entry's stored D and T.
  void RecalculateTotalCompressedSize();

  uint16_t KeySize() const { return FKeySize; }
  bool KeyUnique() const { return FKeyUnique; }
  uint8_t KeyCompressionType() const { return FKeyCompressionType; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  bool IsDamaged() const { return FDamaged; }

 private:
  void TakeKeyProperties(int32_t definition_pos);
  // Inline: every search step asks them.
  void CheckIntact() const {
    if (FDamaged) RaiseCorrupt();
  }
  void CheckEntry(int32_t c) const {
    if (FDamaged || c < 1 || c > FHeader.NumberOfKeys || FHeader.PageType == kDataPage) RaiseCorrupt();
  }
  void RaiseCorrupt() const;  // 8965
  // The slot of this page's kind (see above).
  size_t SlotSize() const { return SlotSizeOf(FHeader.PageType); }
  size_t SlotSizeOf(uint8_t page_type) const {
    if (page_type == kLeafPage || page_type == kRootLeafPage) {
      return size_t{FKeySize} + (FKeyCompressionType == icNone ? 4 : 6);  // number; D and T
    }
    return size_t{FKeySize} + (FNoKeyStatistics ? 4 : 8);  // child; its count
  }
  // Lays the entries, laid out for a page of `old_type`, out again for the
  // page's type now: key and number kept, count, D and T 0.
  void RelayOutSlots(uint8_t old_type);
  // The count of a branch entry; REQUIRES: c valid, key statistics kept.
  int32_t CountOf(int32_t c) const;
  uint8_t* Slot(int32_t c) { return Data() + static_cast<size_t>(c - 1) * SlotSize(); }
  const uint8_t* Slot(int32_t c) const { return Data() + static_cast<size_t>(c - 1) * SlotSize(); }
  // Sizes the contents for `count` slots.
  void SizeSlots(int32_t count);
  int32_t SlotInt(int32_t c, size_t at) const;
  void SetSlotInt(int32_t c, size_t at, int32_t value);
  bool IsCompressedLeaf() const;
  bool KeepsCounts() const;
  // Disk bytes of entry c by its stored D and T.
  int32_t EntryDiskSize(int32_t c) const;
  // Disk bytes of an entry with these D and T.
  int32_t DiskSizeOf(uint8_t duplicate, uint8_t trailing) const;
  // T of the entry whose slot starts at `slot`, after D `duplicate` bytes.
  uint8_t TrailingZeroBytes(const uint8_t* slot, uint8_t duplicate) const;
  void SetCompressedSize(int32_t value);
  void CompressPageData(std::span<uint8_t> area);
  // False when the area does not hold NumberOfKeys valid entries.
  bool UnCompressPageData(std::span<const uint8_t> area);

  TIndexFile* FIndexFile;
  TPageHeader FHeader;
  uint16_t FKeySize = 0;
  bool FKeyUnique = false;
  uint8_t FKeyCompressionType = icNone;
  bool FNoKeyStatistics = false;
  bool FDamaged = false;
};

}  // namespace nuxtor
