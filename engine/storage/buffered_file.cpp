#include "engine/storage/buffered_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/number_helpers.h"

namespace nuxtor {
namespace {

// The raw areas of reads and writes stay allocated between transfers of a
// few blocks and the read-ahead of a walk (up to the 256 KB a read ahead
// of scattered blocks takes); a larger one is given back. Given back after
// every read, a walk's area was allocated, faulted in and zeroed by the
// system again for each read.
constexpr size_t kKeptArea = 256 * 1024;

void ReleaseArea(std::vector<uint8_t>& area) {
  if (area.capacity() <= kKeptArea) return;
  area.clear();
  area.shrink_to_fit();
}

// The buffers of a long queue (a flush of a large change) lie scattered
// on the heap and each is a miss: passing over entry i, the buffer a few
// places on is fetched, and the bytes of the one nearer still.
constexpr size_t kQueueAhead = 8;
inline void PrefetchQueued(const std::vector<TQueuedBuffer>& queue, size_t i) {
  if (i + 2 * kQueueAhead < queue.size()) __builtin_prefetch(queue[i + 2 * kQueueAhead].Buffer);
  if (i + kQueueAhead < queue.size()) __builtin_prefetch(queue[i + kQueueAhead].Buffer->Data());
}

}  // namespace

// ---------------------------------------------------------------------------
// TBuffer

TBuffer::TBuffer(TBufferedFile* buffered_file) : TBuffer(buffered_file, buffered_file->GetBufferSize()) {}

TBuffer::TBuffer(TBufferedFile* buffered_file, int32_t size) : FBufferedFile(buffered_file) { SetSize(size); }

TBuffer::TBuffer(TBufferedFile* buffered_file, uint8_t* area, size_t capacity)
    : FBufferedFile(buffered_file), FBuffer(area, capacity) {
  SetSize(buffered_file->GetBufferSize());
}

void TBuffer::SetSize(int32_t size) {
  if (size < 0) size = 0;
  if (size != FSize || static_cast<int32_t>(FBuffer.size()) < size) {
    // Grown unset, then the new bytes zeroed in one stroke: a resize with a
    // value fills byte by byte, and every new cache buffer passes here.
    const size_t had = FBuffer.size();
    FBuffer.resize(static_cast<size_t>(size));
    if (FBuffer.size() > had) std::memset(FBuffer.data() + had, 0, FBuffer.size() - had);
    FSize = size;
  }
}

void TBuffer::Copy(const TBuffer& other) {
  FIsDirty = other.FIsDirty;
  FNumber = other.FNumber;
  std::memcpy(FBuffer.data(), other.FBuffer.data(), static_cast<size_t>(std::min(FSize, other.FSize)));
}

void TBuffer::CopyBuffer(const uint8_t* source) {
  std::memcpy(FBuffer.data(), source, static_cast<size_t>(FSize));
  FIsDirty = true;
}

void TBuffer::CopyToBuffer(uint8_t* dest) const { std::memcpy(dest, FBuffer.data(), static_cast<size_t>(FSize)); }

void TBuffer::SetSizeForFill(int32_t size) {
  if (size < 0) size = 0;
  FBuffer.resize(static_cast<size_t>(size));
  FSize = size;
}

void TBuffer::Initialize(int32_t index_pos) {
  if (FBuffer.size() > 0) std::memset(FBuffer.data(), 0, FBuffer.size());
  TBuffer::Recycle(index_pos);
}

void TBuffer::Recycle(int32_t) {
  FWriteFlag = false;
  FReadFlag = false;
  FIsDirty = false;
}

bool TBuffer::TakeFill() {
  if (FUseCount > 0 || FIsDirty) return false;
  if (FReadFlag) {
    FReadFlag = false;
    return false;
  }
  return true;
}

void TBuffer::Read(uint8_t* raw) {
  if (!TakeFill()) return;
  std::memcpy(FBuffer.data(), raw, static_cast<size_t>(FBufferedFile->GetBufferSize()));
  FIsDirty = false;
}

void TBuffer::Write(uint8_t* raw) {
  std::memcpy(raw, FBuffer.data(), static_cast<size_t>(FSize));
  FWriteFlag = false;
  FIsDirty = false;
}

bool TBuffer::IsEqualTo(const TBuffer& other) const {
  return FSize == other.FSize && std::memcmp(FBuffer.data(), other.FBuffer.data(), static_cast<size_t>(FSize)) == 0;
}

bool TBuffer::IsEqualToBuffer(const uint8_t* area) const {
  return std::memcmp(FBuffer.data(), area, static_cast<size_t>(FSize)) == 0;
}

// ---------------------------------------------------------------------------
// TBufferedFile: life and the kind defaults

TBufferedFile::TBufferedFile(TTableFileOwner* owner) : FDataTable(owner) {}

TBufferedFile::~TBufferedFile() {
  // The kinds' overrides are gone by now; close through this class only.
  if (IsOpen()) TBufferedFile::CloseFile();
}

void TBufferedFile::OpenFile() {
  if (IsOpen()) return;
  ForgetStoredState();
  TEngineFile::OpenFile();
}

void TBufferedFile::CloseFile() {
  if (IsOpen()) FreeBuffers();
  FSpares.clear();
  FFlushedQueue = {};
  FReadRuns = {};
  ForgetStoredState();
  TEngineFile::CloseFile();
}

void TBufferedFile::CreateFile() {
  ForgetStoredState();
  TEngineFile::CreateFile();
}

int32_t TBufferedFile::GetReadAheadBuffers(TDataCursor*, int32_t) { return 1; }

void TBufferedFile::InitializeBuffers() {
  FCacheHits = 0;
  FCacheMisses = 0;
  FReads = 0;
  FWrites = 0;
  FBufferCapacity = std::max<int32_t>(1, CalculateCapacity());
  FReadAheadBuffers = CalculateReadAhead();
}

void TBufferedFile::ClearHeader() {
  FreeBuffers();
  // A temporary file keeps its length: only the header says which blocks
  // are in use, a block past its end is taken fresh and never read, and the
  // file goes when the table closes. A statement emptying its result for
  // every run then pays no truncation.
  if (!FDataTable->IsTemporary()) {
    {
      TFileSectionLock section(*this);
      Seek(GetHeaderSize(), SeekFromBeginning);
      Write(nullptr, 0);
    }
    if (FDataTable->ForceBufferFlush()) Flush();
  }
  ++FContentGeneration;
  FDataTable->SetWrittenTo();
}

void TBufferedFile::CheckTableFileHeader(const TTableFileHeader& header, uint8_t version) const {
  if (const uint16_t code = TableFileHeaderError(header, version)) RaiseTableError(code);
}

void TBufferedFile::ReadHeaderArea(uint8_t* area, int32_t size, bool enciphered) {
  {
    TFileSectionLock section(*this);
    Seek(0, SeekFromBeginning);
    TEngineFile::Read(area, size);
  }
  FStoredHeader.assign(area, area + size);
  if (enciphered && FDataTable->IsEncrypted()) FDataTable->Decrypt(area, size);
}

void TBufferedFile::WriteHeaderArea(uint8_t* area, int32_t size, bool enciphered) {
  if (enciphered && FDataTable->IsEncrypted()) FDataTable->Encrypt(area, size);
  // Unknown while the write is under way: a failure leaves it undecided.
  FStoredHeader.clear();
  WriteArea(0, area, size);
  FStoredHeader.assign(area, area + size);
  FDataTable->SetWrittenTo();
}

int64_t TBufferedFile::StoredSize() {
  if (FStoredSize < 0) FStoredSize = GetSize();
  return FStoredSize;
}

bool TBufferedFile::CopyStoredHeader(int64_t position, int64_t length, uint8_t* dest) const {
  if (position < 0 || length < 0 || position + length > static_cast<int64_t>(FStoredHeader.size())) return false;
  std::memcpy(dest, FStoredHeader.data() + position, static_cast<size_t>(length));
  return true;
}

void TBufferedFile::ForgetStoredState() {
  ++FContentGeneration;
  FStoredSize = -1;
  FStoredHeader.clear();
}

void TBufferedFile::WriteArea(int64_t position, const void* area, int64_t size) {
  ++FContentGeneration;
  if (FWriteRegions != nullptr) {
    // The last region starting at or before `position` must hold it all.
    auto after = std::upper_bound(FWriteRegions->begin(), FWriteRegions->end(), position,
                                  [](int64_t p, const TFileRegion& r) { return p < r.Position; });
    if (after == FWriteRegions->begin()) RaiseFileError(NUXTOR_WRITEERR);
    const TFileRegion& region = *(after - 1);
    if (position + size > region.Position + region.Length) RaiseFileError(NUXTOR_WRITEERR);
  }
  if (FCapture != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(area);
    FCapture->push_back({position, std::vector<uint8_t>(bytes, bytes + size)});
  } else {
    TFileSectionLock section(*this);
    Seek(position, SeekFromBeginning);
    TEngineFile::Write(area, size);
  }
  if (FStoredSize >= 0) FStoredSize = std::max(FStoredSize, position + size);
}

void TBufferedFile::PlanHeaderWrites(std::vector<TFileRegion>& regions) const {
  regions.push_back({0, GetHeaderSize()});
}

void TBufferedFile::PlanBlockWrites(std::vector<TFileRegion>& regions) {
  FPlanned.clear();
  if (Exclusive()) {
    // What FlushBuffers takes for an exclusive file.
    for (const TQueuedBuffer& queued : FWriteBuffers) {
      if (queued.Buffer->FUseCount == 0) FPlanned.push_back(queued);
    }
  } else {
    FPlanned = FWriteBuffers;
  }
  // Neighbouring blocks, queued in order by a change that walks the file
  // or from the top down by appends reusing the free chain, make one
  // region: a flush of many records plans a few regions, not one per
  // record (the journal merges neighbours all the same).
  const int64_t block_size = GetIOBlockSize();
  const int64_t header_size = GetHeaderSize();  // BlockPosition without its calls per block
  for (const TQueuedBuffer& planned : FPlanned) {
    const int64_t position = header_size + static_cast<int64_t>(planned.Number - 1) * block_size;
    if (!regions.empty() && regions.back().Position + regions.back().Length == position) {
      regions.back().Length += block_size;
    } else if (!regions.empty() && regions.back().Position == position + block_size) {
      regions.back().Position = position;
      regions.back().Length += block_size;
    } else {
      regions.push_back({position, block_size});
    }
  }
}

void TBufferedFile::RequeuePlanned() {
  for (const TQueuedBuffer& planned : FPlanned) {
    TBuffer* b = planned.Buffer;
    b->FIsDirty = true;
    b->FReadFlag = false;
    if (b->FWriteFlag) continue;  // not written: FlushBuffers kept it queued
    b->FWriteFlag = true;
    FWriteBuffers.push_back(planned);
  }
  FPlanned.clear();
}

void TBufferedFile::SetWriteRegions(const std::vector<TFileRegion>* regions) {
  FWriteRegions = regions;
  if (regions == nullptr) FPlanned.clear();
}

void TBufferedFile::StampHeader(TTableFileHeader& header) {
  header.UpdateStamp = WrapIncInteger(header.UpdateStamp);
  header.IsDirty = true;
  FDataTable->SetWrittenTo();
}

int32_t TBufferedFile::BlocksUsedBefore(int32_t next_ending_block) const {
  if (next_ending_block < 1) RaiseTableError(NUXTOR_HEADERCORRUPT);
  return next_ending_block - 1;
}

int64_t TBufferedFile::GetFileSize() const {
  return GetHeaderSize() + static_cast<int64_t>(GetIOBlocksUsed()) * GetIOBlockSize();
}

std::string TBufferedFile::GetTableName() const { return FDataTable->GetProperTableName(); }

std::string TBufferedFile::GetProperDataDirectoryName() const { return FDataTable->GetProperDataDirectoryName(); }

void TBufferedFile::RaiseTableError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", GetProperDataDirectoryName(), GetTableName(), "", "", "", "", "", 0, 0);
}

int32_t TBufferedFile::CapacityFor(int32_t budget, int32_t count, int32_t object_size) const {
  int64_t size = GetBufferSize();
  int64_t capacity = size > 0 ? budget / (size + object_size) : count;
  return static_cast<int32_t>(std::clamp<int64_t>(capacity, 1, std::max(count, 1)));
}

// ---------------------------------------------------------------------------
// Lists

TBuffer* TBufferedFile::FindBuffer(int32_t number) const {
  return FBuffers.find(number);
}

bool TBufferedFile::FindFirstBuffer(int32_t number, TBuffer*& buffer) const {
  TBuffer* b = FFirstBuffer;
  const int32_t mru = GetMRUBuffers();
  for (int32_t i = 0; b != nullptr && i < mru; ++i, b = b->FNextBuffer) {
    if (b->FNumber == number) {
      buffer = b;
      return true;
    }
  }
  return false;
}

void TBufferedFile::InsertAsFirstBuffer(TBuffer* buffer) {
  buffer->FPlacedAt = FCacheMisses;
  buffer->FPrevBuffer = nullptr;
  buffer->FNextBuffer = FFirstBuffer;
  if (FFirstBuffer != nullptr) FFirstBuffer->FPrevBuffer = buffer;
  FFirstBuffer = buffer;
  if (FLastBuffer == nullptr) FLastBuffer = buffer;
}

void TBufferedFile::MoveToLastBuffer(TBuffer* buffer) {
  if (FLastBuffer == buffer) return;
  DeleteBuffer(buffer);
  buffer->FPrevBuffer = FLastBuffer;
  buffer->FNextBuffer = nullptr;
  if (FLastBuffer != nullptr) FLastBuffer->FNextBuffer = buffer;
  FLastBuffer = buffer;
  if (FFirstBuffer == nullptr) FFirstBuffer = buffer;
}

void TBufferedFile::DeleteBuffer(TBuffer* buffer) {
  if (buffer->FPrevBuffer != nullptr) buffer->FPrevBuffer->FNextBuffer = buffer->FNextBuffer;
  else FFirstBuffer = buffer->FNextBuffer;
  if (buffer->FNextBuffer != nullptr) buffer->FNextBuffer->FPrevBuffer = buffer->FPrevBuffer;
  else FLastBuffer = buffer->FPrevBuffer;
  buffer->FNextBuffer = nullptr;
  buffer->FPrevBuffer = nullptr;
}

void TBufferedFile::MoveToFirstBuffer(TBuffer* buffer) {
  if (FFirstBuffer == buffer) return;
  DeleteBuffer(buffer);
  InsertAsFirstBuffer(buffer);
}

TBuffer* TBufferedFile::FindBufferToDelete() const {
  for (TBuffer* b = FLastBuffer; b != nullptr; b = b->FPrevBuffer) {
    if (!b->FIsDirty && b->FUseCount == 0) return b;
  }
  return nullptr;
}

void TBufferedFile::InsertBuffer(std::unique_ptr<TBuffer> buffer) {
  // The callers looked the number up first; a second buffer for it would
  // be freed here while the MRU list still points to it.
  if (!FBuffers.try_emplace(buffer->FNumber, std::move(buffer))) {
    DeleteBuffer(buffer.get());
    CorruptError();
  }
}

std::unique_ptr<TBuffer> TBufferedFile::RemoveFromBuffers(TBuffer* buffer) {
  FLastHanded = nullptr;
  std::unique_ptr<TBuffer> owned = FBuffers.erase(buffer->FNumber);
  if (owned.get() != buffer) {
    // Another buffer under that number stays where it was.
    if (owned != nullptr) FBuffers.try_emplace(owned->FNumber, std::move(owned));
    CorruptError();
  }
  return owned;
}

void TBufferedFile::PrepareForBlock(TBuffer& buffer, int32_t index_pos, bool fill) {
  if (fill) {
    buffer.Recycle(index_pos);
  } else {
    buffer.Initialize(index_pos);
  }
}

void TBufferedFile::CreateNewBuffer(int32_t index_pos, int32_t number, bool fill, TBuffer*& buffer) {
  std::unique_ptr<TBuffer> created;
  if (FSpares.empty()) {
    created = CreateBuffer();
  } else {
    created = std::move(FSpares.back());
    FSpares.pop_back();
    // Spares lie scattered on the heap: a run of new blocks (a result
    // table's appends) would wait on a cache miss for each. The next one's
    // bytes and the one after it are fetched while this block is filled.
    if (!FSpares.empty()) {
      TBuffer* next = FSpares.back().get();
      __builtin_prefetch(next->Data(), 1);
      if (FSpares.size() > 1) __builtin_prefetch(FSpares[FSpares.size() - 2].get(), 1);
    }
    created->FPlacedAt = 0;
    created->SetSize(GetBufferSize());
  }
  PrepareForBlock(*created, index_pos, fill);
  created->FNumber = number;
  buffer = created.release();
  InsertAsFirstBuffer(buffer);
}

void TBufferedFile::GetNewBuffer(int32_t index_pos, int32_t number, bool fill, std::unique_ptr<TBuffer>& pending) {
  if (static_cast<int32_t>(FBuffers.size()) < FBufferCapacity) {
    TBuffer* created = nullptr;
    CreateNewBuffer(index_pos, number, fill, created);
    pending.reset(created);
  } else {
    ClearLastBuffer(index_pos, number, fill, pending);
  }
}

void TBufferedFile::ClearLastBuffer(int32_t index_pos, int32_t number, bool fill,
                                    std::unique_ptr<TBuffer>& pending) {
  TBuffer* victim = nullptr;
  if (Exclusive()) {
    if (!FBufferAll) {
      victim = FindBufferToDelete();
      if (victim == nullptr && SpillChanges()) victim = FindBufferToDelete();
    }
  } else if (static_cast<int32_t>(FWriteBuffers.size()) + FReadAheadBuffers < static_cast<int32_t>(FBuffers.size())) {
    victim = FindBufferToDelete();
  }
  if (victim != nullptr) {
    pending = RemoveFromBuffers(victim);
    // Out of every list before Initialize, which may raise: `pending` then
    // frees a buffer nothing points to.
    DeleteBuffer(victim);
    PrepareForBlock(*victim, index_pos, fill);
    victim->FNumber = number;
    InsertAsFirstBuffer(victim);
    return;
  }
  // Every buffer is dirty or in use: grow rather than fail. A cache that
  // may not spill grows by an eighth at least, so that a long run of
  // changes does not walk its whole list again for every few new blocks.
  int32_t expand = GetBufferExpand();
  if (Exclusive() && !FDataTable->MaySpillChanges()) expand = std::max(expand, FBufferCapacity / 8);
  FBufferCapacity += expand;
  TBuffer* created = nullptr;
  CreateNewBuffer(index_pos, number, fill, created);
  pending.reset(created);
}

bool TBufferedFile::DeleteLastBuffer(int32_t spares) {
  TBuffer* victim = FindBufferToDelete();
  if (victim == nullptr && Exclusive() && SpillChanges()) victim = FindBufferToDelete();
  if (victim == nullptr) return false;
  DeleteBuffer(victim);
  std::unique_ptr<TBuffer> removed = RemoveFromBuffers(victim);
  // A kind that reuses freed buffers keeps what the cache trims, up to its
  // capacity, for the blocks the next large change adds: a change of more
  // records than the cache holds grows it past its capacity every time.
  if (ReusesFreedBuffers() && static_cast<int32_t>(FSpares.size()) < spares) {
    FSpares.push_back(std::move(removed));
  }
  return true;
}

bool TBufferedFile::SpillChanges() {
  // Written alone, this file's blocks would leave the table's three files
  // disagreeing on disk until the next flush (invariant 9).
  return FDataTable->MaySpillChanges() && FlushBuffers();
}

void TBufferedFile::FreeBuffers() {
  ++FContentGeneration;
  FLastHanded = nullptr;
  FWriteBuffers.clear();
  FPlanned.clear();
  FStoredSize = -1;
  FFirstBuffer = nullptr;
  FLastBuffer = nullptr;
  // A holder may still be working on a buffer (change detection runs in
  // the middle of a get): it leaves the cache but lives until its last
  // PutBuffer, which discards it.
  const bool keep_spares = ReusesFreedBuffers() && FDataTable->IsTemporary();
  if (!keep_spares) FSpares.clear();
  // Each spare's block number, read while its buffer is touched anyway:
  // ordering by them later reads no buffer again.
  std::vector<int32_t> numbers;
  if (keep_spares) {
    numbers.reserve(FSpares.size() + FBuffers.size());
    for (const auto& spare : FSpares) numbers.push_back(spare->FNumber);
  }
  FBuffers.for_each_owned([&](std::unique_ptr<TBuffer>& b) {
    b->FNextBuffer = nullptr;
    b->FPrevBuffer = nullptr;
    if (b->FUseCount == 0) {
      if (keep_spares && static_cast<int32_t>(FSpares.size()) < FBufferCapacity) {
        numbers.push_back(b->FNumber);
        FSpares.push_back(std::move(b));
      }
      return;
    }
    b->FOrphaned = true;
    b->FWriteFlag = false;
    FOrphans.push_back(std::move(b));
  });
  FBuffers.clear();
  if (keep_spares) OrderSparesByBlock(numbers);
}

// The next run appends block 1, 2, ... again, each taken from the back:
// block n gets the buffer it had, whose bytes the processor may still
// hold, rather than whichever the table's hash order left there. The
// numbers of a temporary file's blocks lie close together, so the spares
// are placed by counting them per number (two passes over the numbers),
// not by a sort that compares through every buffer again and again.
void TBufferedFile::OrderSparesByBlock(const std::vector<int32_t>& numbers) {
  const size_t count = FSpares.size();
  if (count < 2) return;
  const auto [low_at, high_at] = std::minmax_element(numbers.begin(), numbers.end());
  const int32_t high = *high_at;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - *low_at) + 1;
  if (span > 4 * static_cast<uint64_t>(count) + 64) {
    // Numbers far apart (never for a file emptied and appended again).
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] > numbers[b]; });
    std::vector<std::unique_ptr<TBuffer>> sorted(count);
    for (size_t i = 0; i < count; ++i) sorted[i] = std::move(FSpares[order[i]]);
    FSpares.swap(sorted);
    return;
  }
  // Highest number first: slot high - n, then the running starts.
  std::vector<uint32_t> starts(static_cast<size_t>(span) + 1, 0);
  for (const int32_t number : numbers) ++starts[static_cast<size_t>(static_cast<int64_t>(high) - number) + 1];
  for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<std::unique_ptr<TBuffer>> sorted(count);
  for (size_t i = 0; i < count; ++i)
    sorted[starts[static_cast<size_t>(static_cast<int64_t>(high) - numbers[i])]++] = std::move(FSpares[i]);
  FSpares.swap(sorted);
}

void TBufferedFile::ReleaseOrphan(TBuffer* buffer) {
  if (buffer->FUseCount > 0) return;
  auto found = std::find_if(FOrphans.begin(), FOrphans.end(),
                            [buffer](const std::unique_ptr<TBuffer>& b) { return b.get() == buffer; });
  if (found != FOrphans.end()) FOrphans.erase(found);
}

void TBufferedFile::TrimFreeBuffers(int32_t capacity, int32_t spares) {
  // A few go one by one; below this a pass over every slot costs more.
  constexpr size_t kFewBuffers = 1024;
  const size_t count = FBuffers.size();
  if (count <= static_cast<size_t>(capacity) + kFewBuffers) return;
  const size_t excess = count - static_cast<size_t>(capacity);
  // The free buffers from the tail, as DeleteLastBuffer takes them; those
  // passed over stay, behind the first buffer the walk did not reach.
  std::vector<TBuffer*> victims;
  std::vector<TBuffer*> passed;
  victims.reserve(excess);
  int32_t low = INT32_MAX;
  int32_t high = INT32_MIN;
  TBuffer* reached = FLastBuffer;
  for (; reached != nullptr && victims.size() < excess; reached = reached->FPrevBuffer) {
    if (reached->FIsDirty || reached->FUseCount != 0) {
      passed.push_back(reached);
      continue;
    }
    victims.push_back(reached);
    low = std::min(low, reached->FNumber);
    high = std::max(high, reached->FNumber);
  }
  if (victims.empty()) return;
  // Their numbers marked in a bitmap over their span; numbers too far
  // apart for one are left to DeleteLastBuffer.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
  if (span > 64 * static_cast<uint64_t>(count)) return;
  std::vector<uint64_t> marked(static_cast<size_t>((span + 63) / 64), 0);
  for (const TBuffer* b : victims) {
    const uint64_t bit = static_cast<uint64_t>(static_cast<int64_t>(b->FNumber) - low);
    marked[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  const auto is_victim = [&](int32_t number) {
    if (number < low || number > high) return false;
    const uint64_t bit = static_cast<uint64_t>(static_cast<int64_t>(number) - low);
    return (marked[bit / 64] >> (bit % 64) & 1) != 0;
  };
  FLastHanded = nullptr;
  // Owned again below, in the order of the tail walk.
  FBuffers.erase_where(is_victim, [](std::unique_ptr<TBuffer>&& owned) { static_cast<void>(owned.release()); });
  // The list ends at `reached`, then the buffers passed over in their
  // order: no victim is touched again to unlink it.
  TBuffer* previous = reached;
  for (auto it = passed.rbegin(); it != passed.rend(); ++it) {
    TBuffer* b = *it;
    b->FPrevBuffer = previous;
    if (previous != nullptr) previous->FNextBuffer = b;
    else FFirstBuffer = b;
    previous = b;
  }
  if (previous != nullptr) previous->FNextBuffer = nullptr;
  else FFirstBuffer = nullptr;
  FLastBuffer = previous;
  const bool keep = ReusesFreedBuffers();
  for (TBuffer* b : victims) {
    std::unique_ptr<TBuffer> removed(b);
    if (keep && static_cast<int32_t>(FSpares.size()) < spares) {
      // Linked again when taken (InsertAsFirstBuffer).
      FSpares.push_back(std::move(removed));
    }
  }
}

void TBufferedFile::AdjustBuffers() {
  int32_t capacity = std::max<int32_t>(1, CalculateCapacity());
  const int32_t spares = SparesKept(capacity);
  TrimFreeBuffers(capacity, spares);
  while (static_cast<int32_t>(FBuffers.size()) > capacity && DeleteLastBuffer(spares)) {
  }
  FBufferCapacity = std::max(static_cast<int32_t>(FBuffers.size()), capacity);
}

// ---------------------------------------------------------------------------
// Getting and releasing blocks

bool TBufferedFile::GetBuffer(TDataCursor* cursor, int32_t index_pos, int32_t number, bool read_ahead,
                              int32_t direction, TBuffer*& buffer) {
  buffer = nullptr;
  if (number <= 0) CorruptError();
  int32_t used = GetIOBlocksUsed();
  if (number == used + 1) {
    CheckMaxBuffers();
    if (FindBuffer(number) != nullptr) CorruptError();  // a block past the end cannot be cached
    std::unique_ptr<TBuffer> pending;
    GetNewBuffer(index_pos, number, false, pending);
    TBuffer* added = pending.get();
    InsertBuffer(std::move(pending));
    added->IncUseCount();
    ++FCacheHits;
    IncNextBuffer();
    buffer = added;
    FLastHanded = added;
    return true;
  }
  TBuffer* found = nullptr;
  // A record read and then written is asked for twice in a row.
  if (FLastHanded != nullptr && FLastHanded->FNumber == number) found = FLastHanded;
  if (found != nullptr || FindFirstBuffer(number, found) || (found = FindBuffer(number)) != nullptr) {
    // The list's order matters only when a miss picks a buffer to recycle.
    // A buffer placed since the last miss is ahead of every buffer placed
    // before it, so moving it again changes no choice (and touching its
    // neighbours costs a walk of random records dearly). A block read cold
    // and used again before any other miss is still in the use that read
    // it: it stays at the tail for the same reason.
    if (found->FPlacedAt != FCacheMisses) {
      found->FPlacedAt = FCacheMisses;
      MoveToFirstBuffer(found);
    }
    ++FCacheHits;
  } else {
    if (!FDataTable->StrictChangeDetection() && !FDataTable->LazyReadLock(cursor)) return false;
    int32_t count = 1;
    if (read_ahead && direction != 0) {
      struct MissNumberRelease {
        int32_t& number;
        ~MissNumberRelease() { number = 0; }
      } release{FMissNumber};
      FMissNumber = number;
      count = std::min(GetReadAheadBuffers(cursor, direction), used - number + 1);
      if (direction == 2) count = std::min(count, number);
      count = std::max(count, 1);
    }
    const bool full = static_cast<int32_t>(FBuffers.size()) >= FBufferCapacity;
    ReadBuffers(index_pos, number, count, direction, found);
    if (read_ahead && direction != 0) NoteRead(cursor, direction, number, count);
    constexpr uint32_t kReadsToHead = 32;
    if (found != nullptr && full && count == 1 && ReadsJoinCold() && ++FColdReads % kReadsToHead != 0) {
      MoveToLastBuffer(found);
    }
  }
  if (found == nullptr || found->FNumber != number) CorruptError();
  found->IncUseCount();
  buffer = found;
  FLastHanded = found;
  return true;
}

template <typename Place>
void TBufferedFile::ReadArea(int32_t first, int32_t count, Place&& place) {
  ++FCacheMisses;
  const int32_t block_size = GetIOBlockSize();
  FReadSize = static_cast<int64_t>(block_size) * count;
  FReadFilePos = BlockPosition(first);
  struct ReadAreaRelease {
    TBufferedFile* file;
    ~ReadAreaRelease() {
      ReleaseArea(file->FReadBuffer);
      file->FReadSize = 0;
      file->FReadFilePos = 0;
    }
  } release{this};

  if (static_cast<int64_t>(FReadBuffer.size()) < FReadSize) FReadBuffer.resize(static_cast<size_t>(FReadSize));
  ReadRawBlocks(first, count, FReadBuffer.data());
  place(FReadBuffer.data(), block_size);
}

void TBufferedFile::ReadRawBlocks(int32_t first, int32_t count, uint8_t* area) {
  const int64_t size = static_cast<int64_t>(GetIOBlockSize()) * count;
  int64_t got = 0;
  {
    TFileSectionLock section(*this);
    Seek(BlockPosition(first), SeekFromBeginning);
    // Blocks may exist only in the cache of an exclusive or transacted
    // table that has written; elsewhere a short read is damage.
    const bool allow_short = (Exclusive() || FDataTable->InTransaction()) && FDataTable->GetWrittenTo();
    got = TEngineFile::Read(area, size, allow_short);
  }
  // Past a short read the blocks read as zeros, not as an earlier read.
  std::fill(area + got, area + size, 0);
  ++FReads;
  FTotalReads += got;
}

TBuffer* TBufferedFile::PlaceBlock(int32_t index_pos, int32_t block, uint8_t* raw) {
  TBuffer* target = FindBuffer(block);
  if (target != nullptr) {
    target->Read(raw);
    return target;
  }
  std::unique_ptr<TBuffer> pending;
  GetNewBuffer(index_pos, block, true, pending);
  target = pending.get();
  InsertBuffer(std::move(pending));
  try {
    target->Read(raw);
  } catch (...) {
    // A recycled buffer still holds another block's bytes: it must not
    // stay cached under this number.
    DeleteBuffer(target);
    RemoveFromBuffers(target);
    throw;
  }
  return target;
}

void TBufferedFile::ReadBuffers(int32_t index_pos, int32_t number, int32_t count, int32_t direction,
                                TBuffer*& buffer) {
  const int32_t first = direction == 2 ? number - count + 1 : number;
  ReadArea(first, count, [&](uint8_t* area, int32_t block_size) {
    // Walk from the far end towards `number`, so that it is handled last
    // and ends at the head of the MRU list.
    const int32_t step = direction == 2 ? 1 : -1;
    // Each block's look-up misses the processor cache once per page of the
    // table's slots: the page a few blocks on is fetched meanwhile.
    constexpr int32_t kSlotsAhead = 16;
    for (int32_t block = direction == 2 ? first : first + count - 1;; block += step) {
      FBuffers.prefetch(block + step * kSlotsAhead);
      TBuffer* target = PlaceBlock(index_pos, block, area + static_cast<int64_t>(block - first) * block_size);
      if (block == number) {
        buffer = target;
        break;
      }
    }
  });
}

bool TBufferedFile::ReadBlocksUncached(TDataCursor* cursor, int32_t first, int32_t count,
                                       std::vector<uint8_t>& area) {
  if (!FDataTable->StrictChangeDetection() && !FDataTable->LazyReadLock(cursor)) return false;
  area.resize(static_cast<size_t>(static_cast<int64_t>(GetIOBlockSize()) * count));
  ReadRawBlocks(first, count, area.data());
  return true;
}

void TBufferedFile::PrefetchBlocks(const std::vector<int32_t>& numbers) const {
  // In passes, so that the misses of each pass overlap: the table slots,
  // then the buffers they name, then the bytes those hold.
  for (int32_t number : numbers) FBuffers.prefetch(number);
  for (int32_t number : numbers) {
    if (const TBuffer* buffer = FBuffers.find(number)) {
      __builtin_prefetch(buffer);
      __builtin_prefetch(reinterpret_cast<const char*>(buffer) + 64);
    }
  }
  for (int32_t number : numbers) {
    if (const TBuffer* buffer = FBuffers.find(number)) __builtin_prefetch(buffer->Data());
  }
}

void TBufferedFile::ReadBlocksAhead(TDataCursor* cursor, int32_t index_pos, int32_t direction,
                                    std::vector<int32_t>& numbers) {
  const int32_t used = GetIOBlocksUsed();
  std::erase_if(numbers, [&](int32_t n) { return n < 1 || n > used || FindBuffer(n) != nullptr; });
  // More would push out of the cache what the walk reads next.
  if (static_cast<int32_t>(numbers.size()) > FReadAheadBuffers) numbers.resize(static_cast<size_t>(FReadAheadBuffers));
  if (numbers.empty()) return;
  if (!FDataTable->StrictChangeDetection() && !FDataTable->LazyReadLock(cursor)) return;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // A read costs about as much as copying a few kilobytes, so blocks this
  // close share one read, the gaps between them read and passed over; a
  // walk's read ahead over thousands of scattered records then needs a
  // fraction of a read each. Only the listed blocks enter the cache.
  constexpr int64_t kGapBytes = 4096;
  constexpr int64_t kMostReadBytes = 256 * 1024;
  const int64_t block_size = GetIOBlockSize();
  const int64_t gap = std::max<int64_t>(1, kGapBytes / block_size);
  const int64_t most = std::max<int64_t>(1, kMostReadBytes / block_size);
  for (size_t first = 0; first < numbers.size();) {
    size_t end = first + 1;
    while (end < numbers.size() && numbers[end] - numbers[end - 1] <= gap &&
           numbers[end] - numbers[first] < most) {
      ++end;
    }
    const int32_t start = numbers[first];
    ReadArea(start, numbers[end - 1] - start + 1, [&](uint8_t* area, int32_t size) {
      for (size_t i = first; i < end; ++i) {
        PlaceBlock(index_pos, numbers[i], area + static_cast<int64_t>(numbers[i] - start) * size);
      }
    });
    first = end;
  }
  int32_t longest_first = 0;
  int32_t longest = 1;
  for (size_t first = 0; first < numbers.size();) {
    size_t end = first + 1;
    while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
    const int32_t count = static_cast<int32_t>(end - first);
    if (count > longest) {
      longest_first = numbers[first];
      longest = count;
    }
    first = end;
  }
  numbers.clear();
  // Where the index's order follows the file's (a table rewritten in key
  // order), the walk's next miss lies just past this run: noted as the
  // cursor's own read, it lets that miss read on in file order, twice as
  // far, where it would otherwise start again at one block.
  // A run that carries on the cursor's earlier one keeps what that one
  // earned.
  if (longest_first == 0 || direction == 0) return;
  const int32_t number = direction == 2 ? longest_first + longest - 1 : longest_first;
  for (const TReadRun& run : FReadRuns) {
    if (run.Direction == direction && run.Cursor == cursor && Follows(run, number)) {
      longest = std::max(longest, run.Count);
    }
  }
  NoteRead(cursor, direction, number, longest);
}

// A miss "follows" the previous read when it lies beyond the block that read
// was for, in the same direction, by no more than the blocks it brought in
// plus a gap as long again (at least kReadRunGap): a walk that skips
// records a filter leaves out still counts as sequential.
bool TBufferedFile::Follows(const TReadRun& run, int32_t number) {
  constexpr int64_t kReadRunGap = 16;
  const int64_t distance =
      run.Direction == 2 ? static_cast<int64_t>(run.Number) - number : static_cast<int64_t>(number) - run.Number;
  return distance >= 1 && distance <= run.Count + std::max<int64_t>(run.Count, kReadRunGap);
}

int32_t TBufferedFile::SequentialReadAhead(const TDataCursor* cursor, int32_t direction) const {
  if (FMissNumber <= 0 || direction == 0) return 1;
  for (const TReadRun& run : FReadRuns) {
    if (run.Direction != direction || run.Cursor != cursor) continue;
    if (!Follows(run, FMissNumber)) return 1;
    return static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(run.Count), INT32_MAX));
  }
  return 1;
}

void TBufferedFile::NoteRead(const TDataCursor* cursor, int32_t direction, int32_t number, int32_t count) {
  TReadRun* slot = &FReadRuns[0];
  for (TReadRun& run : FReadRuns) {
    if (run.Direction == direction && run.Cursor == cursor) {
      slot = &run;
      break;
    }
    if (run.Used < slot->Used) slot = &run;  // free entries have 0
  }
  *slot = {cursor, direction, number, count, ++FReadRunClock};
}

void TBufferedFile::PutBuffer(TBuffer* buffer) {
  if (buffer == nullptr) return;
  buffer->DecUseCount();
  if (buffer->FOrphaned) {
    ReleaseOrphan(buffer);  // dropped unwritten, like the rest of its cache
    return;
  }
  if (buffer->FIsDirty && !buffer->FWriteFlag) {
    FWriteBuffers.push_back({buffer, buffer->FNumber});
    buffer->FWriteFlag = true;
  }
}

// ---------------------------------------------------------------------------
// Writing

bool TBufferedFile::FlushBuffers() {
  // The queue is taken whole; the emptied area of the last flush queues
  // the changes from here on, so that a change of many blocks does not
  // grow a new queue, copying it again and again, for every commit.
  std::vector<TQueuedBuffer> queued;
  queued.swap(FWriteBuffers);
  FWriteBuffers.swap(FFlushedQueue);
  struct QueueKeep {
    std::vector<TQueuedBuffer>& queued;
    std::vector<TQueuedBuffer>& kept;
    ~QueueKeep() {
      queued.clear();
      if (queued.capacity() > kept.capacity()) kept.swap(queued);
    }
  } keep{queued, FFlushedQueue};
  if (Exclusive()) {
    // Buffers still in use stay queued for the next flush; the rest go in
    // block order, so that neighbours are written together. The queue, not
    // the whole cache, is walked: a large cache costs nothing per flush.
    const auto busy = std::stable_partition(queued.begin(), queued.end(),
                                            [](const TQueuedBuffer& q) { return q.Buffer->FUseCount == 0; });
    FWriteBuffers.assign(busy, queued.end());
    queued.erase(busy, queued.end());
  }
  // Block order, so that neighbours go in one write: a transaction's
  // records reused from the free chain come queued from the top down.
  // Queued in order already when a change walked the file in order: only
  // an unsorted tail is sorted and merged in, and a tail queued from the
  // top down is only turned round. The queue's own numbers say it all.
  const auto by_number = [](const TQueuedBuffer& a, const TQueuedBuffer& b) { return a.Number < b.Number; };
  auto tail = queued.end();
  for (size_t i = 1; i < queued.size(); ++i) {
    if (by_number(queued[i], queued[i - 1])) {
      tail = queued.begin() + static_cast<std::ptrdiff_t>(i);
      break;
    }
  }
  if (tail != queued.end()) {
    const auto descending = [](const TQueuedBuffer& a, const TQueuedBuffer& b) { return a.Number > b.Number; };
    if (std::is_sorted(tail, queued.end(), descending)) {
      std::reverse(tail, queued.end());
    } else {
      std::sort(tail, queued.end(), by_number);
    }
    std::inplace_merge(queued.begin(), tail, queued.end(), by_number);
  }
  struct WriteAreaRelease {
    TBufferedFile* file;
    ~WriteAreaRelease() { ReleaseArea(file->FWriteBuffer); }
  } release{this};

  const int32_t block_size = GetIOBlockSize();
  const int64_t read_end = FReadFilePos + FReadSize;
  size_t written = 0;  // entries of `queued` written to disk
  bool wrote = false;
  try {
    // A run is written in pieces that fit the kept area: a flush of
    // thousands of neighbouring blocks then neither allocates nor clears
    // megabytes.
    const size_t most_blocks = std::max<size_t>(1, kKeptArea / static_cast<size_t>(block_size));
    while (written < queued.size()) {
      size_t end = written + 1;
      while (end < queued.size() && end - written < most_blocks && queued[end].Number == queued[end - 1].Number + 1) {
        ++end;
      }
      const size_t run = end - written;
      FWriteBuffer.resize(run * static_cast<size_t>(block_size));
      // The run's blocks lie one after the other from its first.
      const int64_t start = BlockPosition(queued[written].Number);
      for (size_t i = written; i < end; ++i) {
        PrefetchQueued(queued, i);
        TBuffer* b = queued[i].Buffer;
        // A buffer in use is damage: nothing of the run is written (the
        // buffers put into the area so far are queued again below).
        if (b->FUseCount > 0) CorruptError();
        uint8_t* raw = FWriteBuffer.data() + (i - written) * static_cast<size_t>(block_size);
        // A buffer shorter than its block leaves the rest of it zero.
        if (b->Size() < block_size) std::memset(raw, 0, static_cast<size_t>(block_size));
        b->Write(raw);
        if (FReadSize > 0) {
          const int64_t position = start + static_cast<int64_t>(i - written) * block_size;
          if (position >= FReadFilePos && position < read_end) b->FReadFlag = true;
        }
      }
      WriteArea(start, FWriteBuffer.data(), static_cast<int64_t>(FWriteBuffer.size()));
      FDataTable->SetWrittenTo();
      ++FWrites;
      wrote = true;
      written = end;
    }
  } catch (...) {
    // The unwritten buffers keep their changes and stay queued, so that the
    // next flush (the one at close too) writes them. Clearing the flag
    // would leave them dirty forever and never written.
    for (size_t i = written; i < queued.size(); ++i) {
      TBuffer* b = queued[i].Buffer;
      b->FIsDirty = true;
      b->FWriteFlag = true;
      b->FReadFlag = false;
    }
    FWriteBuffers.insert(FWriteBuffers.end(), queued.begin() + static_cast<std::ptrdiff_t>(written), queued.end());
    throw;
  }
  return wrote;
}

}  // namespace nuxtor
