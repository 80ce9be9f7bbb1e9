// TBlobFile: a table's BLOB file, a buffered file made of the 512-byte
// header and blocks of the table's BLOB block size (TBlock) numbered from
// 1. One BLOB value is a chain of blocks: the first carries the value's
// BLOB signature and stored length, each block links to the next (and
// back to the previous), every block but the last is full.
//
// Blocks used = NextEndingBlock - 1. Free blocks form a chain from
// NextFreeBlock through each block's NextNumber; the next block to use is
// NextFreeBlock when not 0, else NextEndingBlock.
//
// Invariants while open:
//  1. The data file was opened first and stays open: it decides encryption
//     and gives the block size.
//  2. The header read from disk has version 6 and a known signature.
//  3. A block holds BlobBlockBufferSize(BlobBlockSize) data bytes; its
//     Length never exceeds that in a block taken as intact.
//  4. Chain walks visit each block at most once and never step outside
//     the blocks in use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/storage/blob_header.h"
#include "engine/storage/buffered_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/header_repair_log.h"

namespace nuxtor {

class TBlobFile;
class TDataFile;

class TBlock : public TBuffer {
 public:
  explicit TBlock(TBlobFile* blob_file);

  // Zeroes the block and its header.
  void Initialize(int32_t definition_pos) override;
  void Recycle(int32_t definition_pos) override;
  // The other block's contents and header.
  void Copy(const TBuffer& other) override;
  // Deciphers the raw block in place when the table is encrypted and takes
  // header and data (skipped as for every buffer). A Length beyond the
  // data area is remembered as damage and raised (8963) at first use.
  void Read(uint8_t* raw) override;
  // Header, then data, enciphered when the table is.
  void Write(uint8_t* raw) override;
  // Empties a held block (header and data zero) as a change: marked dirty,
  // its place in the write list kept.
  void Clear();

  // Header fields; setters mark dirty only on change. Getters raise 8963
  // for a damaged block.
  uint16_t GetLength() const;
  void SetLength(uint16_t value);
  int32_t GetTotalLength() const;
  void SetTotalLength(int32_t value);
  int32_t GetSignature() const;
  void SetSignature(int32_t value);
  int32_t GetPrevNumber() const;
  void SetPrevNumber(int32_t value);
  int32_t GetNextNumber() const;
  void SetNextNumber(int32_t value);
  bool IsDamaged() const { return FDamaged; }

  // Copies at most `count` bytes (no more than Length allows) from the data
  // area at `offset`; returns the number copied. 10029 when the count or
  // the range passes the data area.
  int32_t GetBlockData(int32_t offset, int32_t count, uint8_t* destination) const;
  // Copies `count` bytes to the data area at `offset`; Length becomes
  // offset + count; marks dirty. 10029 as above.
  int32_t PutBlockData(int32_t offset, int32_t count, const uint8_t* source);

 private:
  void CheckIntact() const;
  void CheckRange(int32_t offset, int32_t count) const;

  TBlobFile* FBlobFile;
  TBlockHeader FHeader;
  bool FDamaged = false;
};

// How reading a chain ended.
enum class TBlobChainRead {
  Read,              // the value was read whole
  SignatureChanged,  // the first block carries another signature
  TableChanged,      // the lazy read lock found the table changed
};

class TBlobFile final : public TBufferedFile {
 public:
  // `data_file` is the same table's data file; both outlive this file.
  TBlobFile(TTableFileOwner* owner, TDataFile* data_file);
  ~TBlobFile() override;

  std::string GetProperFileName() const override;

  // Opens and reads the header: 12035 for a known older version, 12036 for
  // an unknown version or foreign signature, 8961 for an unusable block
  // size. A failed open leaves the file closed.
  void OpenFile() override;
  // Creates the file with an empty version-6 header (not yet written).
  void CreateFile() override;

  // --- Cache policy.
  std::unique_ptr<TBuffer> CreateBuffer() override;
  [[noreturn]] void CorruptError() override;  // 8963
  void CheckMaxBuffers() override;            // 9479
  void IncNextBuffer() override;
  int32_t CalculateCapacity() override;
  // Half the cache: a sequential pass's read ahead leaves room for the
  // blocks in use and those just read.
  int32_t CalculateReadAhead() override { return std::max(1, BufferCapacity() / 2); }
  int32_t GetIOBlockSize() const override;
  int32_t GetBufferSize() const override { return BlobBlockBufferSize(GetIOBlockSize()); }
  int64_t GetHeaderSize() const override { return kBlobHeaderSize; }
  int32_t GetIOBlocksUsed() const override { return BlocksUsedBefore(FHeader.NextEndingBlock); }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 4; }
  int32_t GetBufferExpand() const override { return 32; }
  int32_t GetReadAheadBuffers(TDataCursor* cursor, int32_t direction) override;

  // --- Header.
  void ReadHeader() override;
  bool WriteHeader(bool force_header) override;
  void UpdateHeaderStamp() override;
  // Drops the cached blocks and cuts the file after the header.
  void ClearHeader() override;
  bool CheckForChanges() override;
  const TBlobHeader& GetHeader() const { return FHeader; }
  // A remote table holds no file: the header is the server's.
  void AssignRemoteHeader(const TBlobHeader& header) {
    FHeader = header;
    FHeader.IsDirty = false;
  }
  // Raises 10029, a BLOB length the block data area cannot hold.
  [[noreturn]] void InvalidLengthError() const { RaiseTableError(NUXTOR_INVALIDBLOBLEN); }
  // Raises 8961 when the free-block head is not a valid block number (the
  // strict check of an ordinary open).
  void CheckHeader();
  // The thorough check of verify and repair: the file's size against the
  // block size and the counters. Fixes them in memory unless `verify_only`
  // (a partial block at the end is cut off the file at once) and answers
  // true when nothing was found.
  bool RepairHeader(const THeaderRepairLog& log, bool verify_only);

  // True for 0; else only when the file has blocks and 1 <= n <= used.
  bool CheckBlockNumber(int32_t number) const;
  // NextFreeBlock when not 0, else NextEndingBlock.
  int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t value);

  // --- Blocks and chains. Every block taken here is released on every
  // path; the lazy read lock finding the table changed answers false or
  // TableChanged with nothing changed in the file's blocks.
  // Takes the next free block, held and emptied: the free chain's head
  // (8963 unless it really is a free block: no predecessor, no signature,
  // a valid next link) or a new block at the end.
  bool GetNextFreeBlock(TDataCursor* cursor, TBlock*& block);
  // Reads the value whose chain starts at `first` (0: empty) into `data`
  // when its first block carries `signature`. 8963 for a bad link, a loop,
  // a stored length the file cannot hold or a damaged block; 8711 for a
  // chain that ends early.
  TBlobChainRead ReadBlobChain(TDataCursor* cursor, int32_t first, int32_t signature, std::vector<uint8_t>& data);
  // Writes `size` bytes (size > 0) as the value with `signature`, reusing
  // the chain at `first` and taking free blocks beyond it; `first` gets
  // the chain's first block. Blocks of a longer old chain stay linked.
  bool WriteBlobChain(TDataCursor* cursor, int32_t& first, int32_t signature, const uint8_t* data, int32_t size);
  // Empties the value at `first` in place: stored length 0, the signature
  // kept on its first block; the chain stays.
  bool RemoveBlobChain(TDataCursor* cursor, int32_t first, int32_t signature);

 private:
  [[noreturn]] void RaiseHeaderError(uint16_t code) const { RaiseTableError(code); }
  // The intact block `number` of a chain walk, held; 8963 for a number
  // outside the blocks in use or already met on this walk.
  bool GetChainBlock(TDataCursor* cursor, int32_t number, std::unordered_set<int32_t>& visited, TBlock*& block);

  TDataFile* FDataFile;
  TBlobHeader FHeader;
};

}  // namespace nuxtor
