/*
 * Stores each BLOB value as a chain of numbered, fixed-size blocks that are read and changed
 * through the inherited buffer cache. The first block of a chain carries the value's signature and
 * total length; the blocks after it carry zeros there and a link back. New blocks come from the
 * free chain in the file header or, when that is empty, from the end of the file. Chain operations
 * report a block they could not get through their return value and raise on damage. Each block
 * obtained from the cache has to be put back, which THeldBlock does on normal exits and raises
 * alike.
 */
#include "engine/storage/blob_file.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/number_helpers.h"

namespace nuxtor {
namespace {

// The largest block a table can be given: its data length must fit the
// 16-bit Length of the block header.
constexpr int32_t kMaxBlobBlockSize = 65536;

// Releases a held block when it goes out of scope.
class THeldBlock {
 public:
  explicit THeldBlock(TBlobFile& file) : FFile(file) {}
  ~THeldBlock() { Release(); }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;

  TBlock* get() const { return FBlock; }
  TBlock* operator->() const { return FBlock; }
  // Lets a function store a block straight into the holder. The holder must be empty at that
  // point, because nothing releases the pointer being overwritten; setting the slot to nullptr
  // gives the block away without releasing it.
  TBlock*& slot() { return FBlock; }
  void Release() {
    if (FBlock != nullptr) FFile.PutBuffer(FBlock);
    FBlock = nullptr;
  }
  void Reset(TBlock* block) {
    Release();
    FBlock = block;
  }

 private:
  TBlobFile& FFile;
  TBlock* FBlock = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// TBlock

TBlock::TBlock(TBlobFile* blob_file) : TBuffer(blob_file), FBlobFile(blob_file) {}

void TBlock::Initialize(int32_t definition_pos) {
  TBuffer::Initialize(definition_pos);
  SetSize(FBlobFile->GetBufferSize());
  FHeader = TBlockHeader{};
  FDamaged = false;
}

void TBlock::Recycle(int32_t definition_pos) {
  TBuffer::Recycle(definition_pos);
  // Without these resets a reused buffer would carry the links or the damage mark of the block it
  // held before.
  FHeader = TBlockHeader{};
  FDamaged = false;
}

void TBlock::Copy(const TBuffer& other) {
  TBuffer::Copy(other);
  // A source of another buffer type supplies just the base part, leaving this header and damage
  // mark as they were.
  if (const auto* block = dynamic_cast<const TBlock*>(&other)) {
    FHeader = block->FHeader;
    FDamaged = block->FDamaged;
  }
}

void TBlock::Read(uint8_t* raw) {
  if (!TakeFill()) return;
  const int32_t block_size = FBlobFile->GetIOBlockSize();
  // Encryption covers the block header as well, so raw must be decrypted in place before the
  // header is unpacked.
  if (FBlobFile->Owner()->IsEncrypted()) FBlobFile->Owner()->Decrypt(raw, block_size);
  FHeader = UnpackBlockHeader(raw);
  SetSize(FBlobFile->GetBufferSize());
  std::memcpy(Data(), raw + kBlockHeaderSize, static_cast<size_t>(Size()));
  // Remembered rather than raised: a read-ahead must not fail for a block
  // nobody asked for, and a cached block must not look sound later.
  FDamaged = FHeader.Length > Size();
  ClearDirty();
}

void TBlock::Write(uint8_t* raw) {
  const int32_t block_size = FBlobFile->GetIOBlockSize();
  // Zeroing first keeps leftovers of an earlier use of raw out of whatever the header and data do
  // not fill.
  std::memset(raw, 0, static_cast<size_t>(block_size));
  PackBlockHeader(FHeader, raw);
  std::memcpy(raw + kBlockHeaderSize, Data(), static_cast<size_t>(std::min(Size(), block_size - kBlockHeaderSize)));
  // Encryption comes last and spans the whole block, mirroring the decryption in Read.
  if (FBlobFile->Owner()->IsEncrypted()) FBlobFile->Owner()->Encrypt(raw, block_size);
  ClearWriteAndDirty();
}

void TBlock::Clear() {
  SetSize(FBlobFile->GetBufferSize());
  std::fill(Data(), Data() + Size(), 0);
  FHeader = TBlockHeader{};
  FDamaged = false;
  SetDirty();
}

void TBlock::CheckIntact() const {
  // Damage noted by Read is raised here, when an accessor first needs the block. Callers that must
  // clean up first ask IsDamaged instead.
  if (FDamaged) FBlobFile->CorruptError();
}

uint16_t TBlock::GetLength() const {
  CheckIntact();
  return FHeader.Length;
}

void TBlock::SetLength(uint16_t value) {
  CheckIntact();
  // A longer length would be stored as one that the next Read marks as damaged.
  if (value > Size()) FBlobFile->CorruptError();
  // Like the other header setters, an unchanged value leaves the block clean and so causes no
  // write.
  if (FHeader.Length == value) return;
  FHeader.Length = value;
  SetDirty();
}

int32_t TBlock::GetTotalLength() const {
  CheckIntact();
  return FHeader.TotalLength;
}

void TBlock::SetTotalLength(int32_t value) {
  CheckIntact();
  if (FHeader.TotalLength == value) return;
  FHeader.TotalLength = value;
  SetDirty();
}

int32_t TBlock::GetSignature() const {
  CheckIntact();
  return FHeader.Signature;
}

void TBlock::SetSignature(int32_t value) {
  CheckIntact();
  if (FHeader.Signature == value) return;
  FHeader.Signature = value;
  SetDirty();
}

int32_t TBlock::GetPrevNumber() const {
  CheckIntact();
  return FHeader.PrevNumber;
}

void TBlock::SetPrevNumber(int32_t value) {
  CheckIntact();
  if (FHeader.PrevNumber == value) return;
  FHeader.PrevNumber = value;
  SetDirty();
}

int32_t TBlock::GetNextNumber() const {
  CheckIntact();
  return FHeader.NextNumber;
}

void TBlock::SetNextNumber(int32_t value) {
  CheckIntact();
  if (FHeader.NextNumber == value) return;
  FHeader.NextNumber = value;
  SetDirty();
}

void TBlock::CheckRange(int32_t offset, int32_t count) const {
  const int64_t size = Size();
  // The sum is taken in 64 bits, because an offset near 2,147,483,647 plus a count would overflow
  // 32 bits and slip past the test.
  if (count < 0 || offset < 0 || count > size || int64_t{offset} + count > size) {
    FBlobFile->InvalidLengthError();
  }
}

int32_t TBlock::GetBlockData(int32_t offset, int32_t count, uint8_t* destination) const {
  CheckIntact();
  CheckRange(offset, count);
  // Bytes beyond Length are not delivered: with Length 100, offset 80 and count 50 this copies 20,
  // and from offset 120 it copies none.
  const int32_t copied = std::clamp<int32_t>(FHeader.Length - offset, 0, count);
  std::memcpy(destination, Data() + offset, static_cast<size_t>(copied));
  return copied;
}

int32_t TBlock::PutBlockData(int32_t offset, int32_t count, const uint8_t* source) {
  CheckIntact();
  CheckRange(offset, count);
  // The block ends where this write ends, so putting 10 bytes at offset 0 of a block with Length
  // 500 leaves Length 10.
  FHeader.Length = static_cast<uint16_t>(offset + count);
  std::memcpy(Data() + offset, source, static_cast<size_t>(count));
  SetDirty();
  return count;
}

// ---------------------------------------------------------------------------
// TBlobFile: life

TBlobFile::TBlobFile(TTableFileOwner* owner, TDataFile* data_file) : TBufferedFile(owner), FDataFile(data_file) {}

TBlobFile::~TBlobFile() {
  if (IsOpen()) TBlobFile::CloseFile();
}

std::string TBlobFile::GetProperFileName() const { return GetTableName(); }

void TBlobFile::OpenFile() {
  TBufferedFile::OpenFile();
  try {
    FHeader = TBlobHeader{};
    const int32_t block_size = FDataFile->GetBlobBlockSize();
    // Tested before any block is touched: a block no larger than its header could hold no data,
    // and RepairHeader divides by this size.
    if (block_size <= kBlockHeaderSize || block_size > kMaxBlobBlockSize) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
    ReadHeader();
    CheckTableFileHeader(FHeader, kBlobFileVersion);
    InitializeBuffers();
  } catch (...) {
    // A failed open must not leave the file open, so it is closed before the error goes on to the
    // caller.
    TBlobFile::CloseFile();
    throw;
  }
}

void TBlobFile::CreateFile() {
  TBufferedFile::CreateFile();
  FHeader = TBlobHeader{};
  StartTableFileHeader(FHeader, kBlobFileVersion);
  // Blocks are numbered from 1, so an empty file's next block to append is number 1.
  FHeader.NextEndingBlock = 1;
}

// ---------------------------------------------------------------------------
// Cache policy

std::unique_ptr<TBuffer> TBlobFile::CreateBuffer() { return std::make_unique<TBlock>(this); }

void TBlobFile::CorruptError() { RaiseTableError(NUXTOR_MEMOCORRUPT); }

void TBlobFile::CheckMaxBuffers() {
  // The check comes before the block exists, so it counts the block to come.
  if (GetIOBlocksUsed() >= INT32_MAX - 1 || GetFileSize() + GetIOBlockSize() > DataEngine()->MaximumFileSize()) {
    RaiseTableError(NUXTOR_TABLEFULL);
  }
}

void TBlobFile::IncNextBuffer() {
  // CheckBlockNumber accepts numbers below this counter, so advancing it is what makes the
  // appended block's number valid.
  ++FHeader.NextEndingBlock;
  FHeader.IsDirty = true;
}

int32_t TBlobFile::CalculateCapacity() {
  const TDataEngine& engine = *DataEngine();
  return CapacityFor(engine.MaxBlobBufferSize(), engine.MaxBlobBufferCount(), static_cast<int32_t>(sizeof(TBlock)));
}

int32_t TBlobFile::GetIOBlockSize() const { return FDataFile->GetBlobBlockSize(); }

int32_t TBlobFile::GetReadAheadBuffers(TDataCursor* cursor, int32_t direction) {
  return std::min(Owner()->ReadAheadCount(cursor, TTableFileKind::Blob, direction), ReadAheadBuffers());
}

// ---------------------------------------------------------------------------
// Header

void TBlobFile::ReadHeader() {
  uint8_t area[kBlobHeaderSize];
  ReadHeaderArea(area, kBlobHeaderSize, true);
  FHeader = UnpackBlobHeader(area);
}

bool TBlobFile::WriteHeader(bool force_header) {
  if (!force_header && !FHeader.IsDirty) return false;
  // The stamp moves before packing, so every header written differs from the one before it; that
  // difference is what CheckForChanges looks for.
  FHeader.UpdateStamp = WrapIncInteger(FHeader.UpdateStamp);
  uint8_t area[kBlobHeaderSize];
  PackBlobHeader(FHeader, area);
  WriteHeaderArea(area, kBlobHeaderSize, true);
  // Cleared after the write, so a raise in WriteHeaderArea leaves the header still due to be
  // written.
  FHeader.IsDirty = false;
  return true;
}

void TBlobFile::UpdateHeaderStamp() {
  StampHeader(FHeader);
}

void TBlobFile::ClearHeader() {
  TBufferedFile::ClearHeader();
  FHeader.VersionNum = kBlobFileVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = true;
}

bool TBlobFile::CheckForChanges() {
  // Saved first because ReadHeader replaces the whole header in memory, including counter changes
  // not yet written.
  const int32_t old_stamp = FHeader.UpdateStamp;
  ReadHeader();
  return FHeader.UpdateStamp != old_stamp;
}

void TBlobFile::CheckHeader() {
  // With a counter of 5, free pointers 0 to 4 pass, 0 meaning that there is no free chain.
  if (FHeader.NextEndingBlock < 1 || !CheckBlockNumber(FHeader.NextFreeBlock)) RaiseHeaderError(NUXTOR_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(const THeaderRepairLog& log, bool verify_only) {
  THeaderFindings findings(log, verify_only);
  const bool repairing = findings.Repairing();
  const std::string fixed = findings.Fixed();
  const int64_t block_size = GetIOBlockSize();
  int64_t file_size = GetSize();
  // The steps build on each other: the file is cut to whole blocks, the counter is derived from
  // the cut size, and the free pointer is then judged against that counter. With 512-byte blocks
  // and 1,300 bytes after the header, 276 bytes are cut and the counter becomes 3. When only
  // verifying, the same findings are reported and nothing is changed.
  if (file_size > kBlobHeaderSize && (file_size - kBlobHeaderSize) % block_size != 0) {
    findings.Report("BLOB blocks not aligned on even block size boundaries" + fixed);
    if (repairing) {
      // No cached block may be written back over the cut.
      FreeBuffers();
      {
        // The section spans both calls so that the position cannot move between the seek and the
        // zero-byte write, which ends the file there.
        TFileSectionLock section(*this);
        Seek(file_size - (file_size - kBlobHeaderSize) % block_size, SeekFromBeginning);
        TEngineFile::Write(nullptr, 0);
      }
      if (Owner()->ForceBufferFlush()) Flush();
    }
  }
  // Read again because the cut above may have changed it.
  file_size = GetSize();
  const int64_t blocks = (file_size - kBlobHeaderSize) / block_size;
  if (FHeader.NextEndingBlock != blocks + 1) {
    findings.Report("Physical BLOB block count not correct" + fixed);
    if (repairing) FHeader.NextEndingBlock = static_cast<int32_t>(blocks + 1);
  }
  if (!CheckBlockNumber(FHeader.NextFreeBlock)) {
    findings.Report("Invalid free BLOB block pointer in header" + fixed);
    // Later allocations then extend the file; blocks on the old free chain are no longer reached
    // from the header.
    if (repairing) FHeader.NextFreeBlock = 0;
  }
  if (repairing) {
    FHeader.VersionNum = kBlobFileVersion;
    FHeader.IsDirty = true;
  }
  return findings.Clean();
}

bool TBlobFile::CheckBlockNumber(int32_t number) const {
  if (number == 0) return true;
  // Compared with the counter itself: a damaged counter makes the number
  // invalid, never an overflow.
  return number >= 1 && number < FHeader.NextEndingBlock;
}

int32_t TBlobFile::GetNextFreeBlockNumber() const {
  // With no free chain this is the number of the block to append.
  return FHeader.NextFreeBlock != 0 ? FHeader.NextFreeBlock : FHeader.NextEndingBlock;
}

void TBlobFile::SetNextFreeBlockNumber(int32_t value) {
  if (FHeader.NextFreeBlock == value) return;
  FHeader.NextFreeBlock = value;
  FHeader.IsDirty = true;
}

// ---------------------------------------------------------------------------
// Blocks and chains

bool TBlobFile::GetNextFreeBlock(TDataCursor* cursor, TBlock*& block) {
  block = nullptr;
  const int32_t number = GetNextFreeBlockNumber();
  // Decides the checks below: a block from the free chain must prove it is unused, while an
  // appended one has no earlier content to judge.
  const bool from_chain = FHeader.NextFreeBlock != 0;
  if (from_chain && !CheckBlockNumber(number)) CorruptError();
  THeldBlock held(*this);
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, 0, number, false, 0, buffer)) return false;
  held.Reset(static_cast<TBlock*>(buffer));
  if (from_chain) {
    // A block that starts a value or follows another belongs to a live
    // chain; handing it out would overwrite that value.
    const bool free = !held->IsDamaged() && held->GetPrevNumber() == 0 && held->GetSignature() == 0 &&
                      held->GetTotalLength() == 0;
    // IsDamaged is tested before the getters, which would raise themselves. A free block linking
    // to itself is refused too, since the free pointer would never move past it.
    const int32_t next = free ? held->GetNextNumber() : 0;
    if (!free || next == number || !CheckBlockNumber(next)) CorruptError();
    // The header takes the successor before Clear wipes the link: if block 7 is handed out and
    // linked to 4, the free pointer becomes 4.
    SetNextFreeBlockNumber(next);
  }
  held->Clear();
  block = held.get();
  held.slot() = nullptr;  // handed to the caller
  return true;
}

bool TBlobFile::GetChainBlock(TDataCursor* cursor, int32_t number, std::unordered_set<int32_t>& visited,
                              TBlock*& block) {
  block = nullptr;
  // A number seen before means the chain loops; the visited set turns that into an error instead
  // of an endless walk. Callers must pass the same set for the whole chain.
  if (number < 1 || number > GetIOBlocksUsed() || !visited.insert(number).second) CorruptError();
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, 0, number, true, 1, buffer)) return false;
  block = static_cast<TBlock*>(buffer);
  if (block->IsDamaged()) {
    // The block is put back and the slot emptied before raising, otherwise the caller's holder
    // would release it a second time.
    PutBuffer(block);
    block = nullptr;
    CorruptError();
  }
  return true;
}

TBlobChainRead TBlobFile::ReadBlobChain(TDataCursor* cursor, int32_t first, int32_t signature,
                                        std::vector<uint8_t>& data) {
  // Filled again just before a successful return, so a caller never sees part of a value.
  data.clear();
  if (first == 0) return TBlobChainRead::Read;
  std::unordered_set<int32_t> visited;
  THeldBlock block(*this);
  if (!GetChainBlock(cursor, first, visited, block.slot())) return TBlobChainRead::TableChanged;
  // Checked before the length, because a different signature means the chain now holds another
  // value than the one asked for.
  if (block->GetSignature() != signature) return TBlobChainRead::SignatureChanged;
  const int32_t total = block->GetTotalLength();
  const int32_t buffer_size = GetBufferSize();
  // No value is longer than every block in use could carry.
  if (total < 0 || int64_t{total} > int64_t{GetIOBlocksUsed()} * buffer_size) CorruptError();
  // Allocated after the bound above, so a damaged length cannot ask for memory beyond what the
  // file could carry. A total of 0 skips the loop and reads as an empty value.
  std::vector<uint8_t> value(static_cast<size_t>(total));
  int32_t read = 0;
  while (read < total) {
    const int32_t chunk = std::min(buffer_size, total - read);
    // Every block but the last must be full. With 500 data bytes per block, a value of 1,200 needs
    // 500, 500 and 200; a shorter block means bytes are missing.
    if (block->GetLength() < chunk) RaiseTableError(NUXTOR_ENDOFBLOB);
    read += block->GetBlockData(0, chunk, value.data() + read);
    if (read >= total) break;
    const int32_t next = block->GetNextNumber();
    if (next == 0) RaiseTableError(NUXTOR_ENDOFBLOB);
    // Released before the next block is fetched, so a long value occupies one cache block at a
    // time. It also empties the slot that GetChainBlock fills.
    block.Release();
    if (!GetChainBlock(cursor, next, visited, block.slot())) return TBlobChainRead::TableChanged;
  }
  data = std::move(value);
  return TBlobChainRead::Read;
}

bool TBlobFile::WriteBlobChain(TDataCursor* cursor, int32_t& first, int32_t signature, const uint8_t* data,
                               int32_t size) {
  // An empty value keeps its chain, and first stays as it is.
  if (size <= 0) return RemoveBlobChain(cursor, first, signature);
  std::unordered_set<int32_t> visited;
  THeldBlock block(*this);
  if (first == 0) {
    if (!GetNextFreeBlock(cursor, block.slot())) return false;
    visited.insert(block->Number());
  } else if (!GetChainBlock(cursor, first, visited, block.slot())) {
    return false;
  }
  // For a new chain this gives the caller the block number to keep; for an existing one it is
  // unchanged, as the blocks are rewritten in place.
  first = block->Number();
  block->SetPrevNumber(0);
  block->SetSignature(signature);
  block->SetTotalLength(size);
  const int32_t buffer_size = GetBufferSize();
  int32_t written = 0;
  while (true) {
    const int32_t chunk = std::min(buffer_size, size - written);
    written += block->PutBlockData(0, chunk, data + written);
    // The link is left alone, so a shorter value keeps the tail of a longer earlier one behind it.
    // ReadBlobChain stops at the total length, and a later, longer value writes into that tail
    // again.
    if (written >= size) break;
    const int32_t next = block->GetNextNumber();
    // Both blocks are held here because each needs the other's number for its link.
    THeldBlock following(*this);
    if (next != 0) {
      if (!GetChainBlock(cursor, next, visited, following.slot())) return false;
    } else {
      if (!GetNextFreeBlock(cursor, following.slot())) return false;
      // A free block that already belongs to this chain means the free chain runs into live data,
      // and using it would overwrite what was just written.
      if (!visited.insert(following->Number()).second) CorruptError();
      block->SetNextNumber(following->Number());
    }
    // The back link marks the block as part of a value, which GetNextFreeBlock checks before
    // reusing one. Signature and total length belong to the first block and are cleared here.
    following->SetPrevNumber(block->Number());
    following->SetSignature(0);
    following->SetTotalLength(0);
    block.Reset(following.get());
    // Ownership has moved to block, so the slot is emptied to avoid a second release at the end of
    // this pass.
    following.slot() = nullptr;
  }
  return true;
}

bool TBlobFile::RemoveBlobChain(TDataCursor* cursor, int32_t first, int32_t signature) {
  if (first == 0) return true;
  std::unordered_set<int32_t> visited;
  THeldBlock block(*this);
  if (!GetChainBlock(cursor, first, visited, block.slot())) return false;
  // Only the first block changes: the others stay linked for a later value and none go to the free
  // chain. A read with the new signature then yields an empty value, and one with a different
  // signature gets SignatureChanged.
  block->SetTotalLength(0);
  block->SetSignature(signature);
  return true;
}

}  // namespace nuxtor
