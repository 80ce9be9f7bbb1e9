// TBufferedFile and TBuffer: the per-table block cache of a table file made
// of a fixed header and numbered blocks of one size (records, index pages,
// BLOB blocks). Each file kind supplies the block class, the sizes, the
// header and the cache policy through the abstract operations.
//
// Invariants:
//  1. FBuffers owns every cached buffer, keyed by its block number (so at
//     most one buffer per number); a lookup costs no walk of any list.
//  2. The MRU list (FFirstBuffer .. FLastBuffer) links exactly the buffers
//     of FBuffers, most recently used first.
//  3. Every buffer in FWriteBuffers is dirty and has FWriteFlag set, once,
//     and every buffer with FWriteFlag set is in it. A shared file writes
//     that list in release order; an exclusive file writes the buffers of
//     it not in use, sorted by block number, and keeps the others queued.
//  4. A buffer that is in use (use count > 0) or dirty is never recycled,
//     refilled from disk or freed by the cache's own trimming.
//  5. FReadSize / FReadFilePos describe the multi-block read in progress
//     (both 0 when none).
//  6. FOrphans holds the buffers FreeBuffers dropped while they were in
//     use: outside FBuffers, the MRU and the write list, never written,
//     freed by their last PutBuffer.
// 10. FSpares holds buffers FreeBuffers took unused out of the cache of a
//     temporary data file (a statement's result, emptied for its next run)
//     and those a data file's cache trimmed back to its capacity after a
//     change grew it: in no list, taken again for new blocks instead of
//     allocating, at most the cache's capacity of them (a data file keeps
//     up to what one commit interval of a statement grows it by).
//
// A buffer moves: free (clean, unused) -> in use (GetBuffer) -> dirty
// (changed by its holder) -> queued (PutBuffer of a dirty buffer) -> clean
// again when FlushBuffers wrote it. When a flush fails, the buffers it did
// not write stay dirty and queued (write flag set, back in FWriteBuffers),
// so that the next flush writes them.
//
//  7. While write regions are set (the open table's journaled flush), every
//     write of the file lies inside one of them: the journal holds the old
//     contents of those alone. FPlanned lists the buffers that flush writes.
//  8. FStoredSize (when >= 0) is the file's size and FStoredHeader (when
//     not empty) its header area, as this open last read or wrote them.
//     Both are forgotten with the buffers (FreeBuffers: change detection
//     found another writer's stamp, a cut, a failed write) and when the
//     journal puts old contents back; the header is re-learnt whenever it
//     is read. Another writer cannot change either unseen: every flush
//     writes the data header with a new stamp.
//  9. A dirty buffer is written only by FlushBuffers, which the open table
//     calls in its flush, or by an exclusive file's spill (a full cache
//     writing its own blocks to make room) when the owner allows one
//     (MaySpillChanges). A full cache that may not spill grows instead.
//
// Block n (n >= 1) starts at GetHeaderSize() + (n - 1) * GetIOBlockSize().
// The cache has no lock of its own: the owning open table serialises its
// callers; physical transfers hold the base file's file section.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/storage/block_table.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/file_section_lock.h"
#include "engine/storage/table_file_header.h"
#include "engine/storage/table_file_owner.h"

namespace nuxtor {

class TBuffer;
class TBufferedFile;

// An allocator whose value-less construction leaves bytes unset, so that a
// buffer refilled from disk is not zeroed first.
template <typename T>
struct TUnsetAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A buffer queued for writing with its block number, which cannot change
// while it is queued (a dirty buffer is never recycled): a flush orders
// and plans a long queue from the numbers alone, without visiting each
// buffer, scattered on the heap, once per pass.
struct TQueuedBuffer {
  TBuffer* Buffer = nullptr;
  int32_t Number = 0;
};

// One stretch of a file that a flush writes.
struct TFileRegion {
  int64_t Position = 0;
  int64_t Length = 0;
};

// One write a flush would have made (see SetCapture).
struct TCapturedWrite {
  int64_t Position = 0;
  std::vector<uint8_t> Bytes;
};

// The bytes of a buffer: an area handed in at construction (allocated
// with the buffer object itself, see TRecord::Create) until they outgrow
// it, else an area of their own on the heap. Growing leaves the new bytes
// unset and keeps the old ones; shrinking keeps the area.
class TBufferBytes {
 public:
  TBufferBytes() = default;
  TBufferBytes(uint8_t* area, size_t capacity) : FData(area), FCapacity(static_cast<uint32_t>(capacity)) {}
  TBufferBytes(const TBufferBytes&) = delete;
  TBufferBytes& operator=(const TBufferBytes&) = delete;

  uint8_t* data() { return FData; }
  const uint8_t* data() const { return FData; }
  size_t size() const { return FSize; }
  void resize(size_t size) {
    if (size > FCapacity) {
      // Doubling at least: an index page grows a key at a time.
      const size_t capacity = std::max(size, 2 * size_t{FCapacity});
      std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
      if (FSize > 0) std::memcpy(grown.get(), FData, FSize);
      FHeap = std::move(grown);
      FData = FHeap.get();
      FCapacity = static_cast<uint32_t>(capacity);
    }
    FSize = static_cast<uint32_t>(size);
  }

 private:
  // Sizes in 32 bits (a buffer's size is an int32_t): the object is no
  // larger than the vector it replaces, which the caches' capacity counts.
  uint8_t* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;
  std::unique_ptr<uint8_t[]> FHeap;  // the area once grown past the one handed in
};
static_assert(sizeof(TBufferBytes) == sizeof(std::vector<uint8_t>));

class TBuffer {
 public:
  // Sizes the contents to the file's GetBufferSize().
  explicit TBuffer(TBufferedFile* buffered_file);
  // Sizes the contents to `size` (a kind that sizes its own contents as
  // they fill starts empty rather than zeroing a whole block for nothing).
  TBuffer(TBufferedFile* buffered_file, int32_t size);
  // Sizes the contents to the file's GetBufferSize() within `area` of
  // `capacity` bytes while they fit (the area outlives the buffer).
  TBuffer(TBufferedFile* buffered_file, uint8_t* area, size_t capacity);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Takes the other's dirty flag, number and contents (the smaller size).
  virtual void Copy(const TBuffer& other);
  // Copies Size() bytes in from `source` and marks the buffer dirty.
  virtual void CopyBuffer(const uint8_t* source);
  // Copies Size() bytes out to `dest`.
  virtual void CopyToBuffer(uint8_t* dest) const;
  // Zeroes the whole contents and clears the write, read and dirty flags.
  virtual void Initialize(int32_t index_pos);
  // Readies the buffer for a block whose contents a Read overwrites right
  // after: the flags and the kind's own state as Initialize leaves them,
  // the bytes left as they are (zeroing them would be wasted on every miss).
  virtual void Recycle(int32_t index_pos);
  // Fills the buffer from one raw block of GetIOBlockSize() bytes (which
  // may be deciphered in place). Skipped when in use, dirty, or flagged by
  // a flush during this read (the flag is then cleared).
  virtual void Read(uint8_t* raw);
  // Puts the buffer into one raw block (enciphered when the table is) and
  // clears the write and dirty flags.
  virtual void Write(uint8_t* raw);
  // Byte comparison over Size() bytes.
  virtual bool IsEqualTo(const TBuffer& other) const;
  virtual bool IsEqualToBuffer(const uint8_t* area) const;

  void SetNumber(int32_t number) { FNumber = number; }
  int32_t Number() const { return FNumber; }
  // Resizes the contents when the size changes (new bytes zero).
  void SetSize(int32_t size);
  int32_t Size() const { return FSize; }
  uint8_t* Data() { return FBuffer.data(); }
  const uint8_t* Data() const { return FBuffer.data(); }

  bool IsDirty() const { return FIsDirty; }
  void SetDirty() { FIsDirty = true; }
  bool WriteFlag() const { return FWriteFlag; }
  bool ReadFlag() const { return FReadFlag; }
  uint16_t UseCount() const { return FUseCount; }
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  void ClearUseCount() { FUseCount = 0; }
  TBufferedFile* BufferedFile() const { return FBufferedFile; }

 protected:
  // The shared test of Read: false when the fill must be skipped (clears
  // the read flag when that was the reason).
  bool TakeFill();
  // Sizes the contents like SetSize, but leaves every byte unset: the
  // caller writes each one.
  void SetSizeForFill(int32_t size);
  void ClearDirty() { FIsDirty = false; }
  void ClearWriteAndDirty() {
    FWriteFlag = false;
    FIsDirty = false;
  }

 private:
  friend class TBufferedFile;

  TBufferedFile* FBufferedFile;    // owning file
  bool FIsDirty = false;           // changed, not yet written
  bool FWriteFlag = false;         // stands in the write list
  bool FReadFlag = false;          // written during a read covering it
  bool FOrphaned = false;          // dropped from the cache while in use
  uint32_t FPlacedAt = 0;          // the file's miss count when last placed
  uint16_t FUseCount = 0;          // holders
  int32_t FNumber = 0;             // block number, 1 = first block
  // Contents. Growing leaves the new bytes unset (SetSizeForFill); SetSize
  // zeroes them.
  TBufferBytes FBuffer;
  int32_t FSize = 0;               // logical size of the contents
  TBuffer* FNextBuffer = nullptr;  // towards the least recently used
  TBuffer* FPrevBuffer = nullptr;  // towards the most recently used
};

class TBufferedFile : public TEngineFile {
 public:
  // `owner` is the open table; it outlives the file.
  explicit TBufferedFile(TTableFileOwner* owner);
  ~TBufferedFile() override;

  // Opens unless already open.
  void OpenFile() override;
  // Frees every buffer (unwritten), then closes.
  void CloseFile() override;
  void CreateFile() override;

  // --- What each file kind supplies.
  virtual std::unique_ptr<TBuffer> CreateBuffer() = 0;
  // Whether a buffer of this kind, freed unused, may stand in for a new one
  // (sized anew and prepared as CreateBuffer's are); see invariant 10.
  virtual bool ReusesFreedBuffers() const { return false; }
  // How many such buffers a trim back to `capacity` keeps as spares (see
  // invariant 10): the capacity by default.
  virtual int32_t SparesKept(int32_t capacity) const { return capacity; }
  // Raises the kind's corrupt-buffers error (8962, 8965, 8963).
  [[noreturn]] virtual void CorruptError() = 0;
  // Raises 9479 when one more block would pass the engine's limits.
  virtual void CheckMaxBuffers() = 0;
  // Raises the header's next-block counter by 1 and marks the header dirty.
  virtual void IncNextBuffer() = 0;
  virtual int32_t CalculateCapacity() = 0;
  virtual int32_t CalculateReadAhead() = 0;
  virtual int32_t GetIOBlockSize() const = 0;
  virtual int32_t GetBufferSize() const = 0;
  virtual int64_t GetHeaderSize() const = 0;
  virtual int32_t GetIOBlocksUsed() const = 0;
  virtual int32_t GetLastUpdateStamp() const = 0;
  virtual int32_t GetMRUBuffers() const = 0;
  // True when a block read on a miss into a full cache joins the recency
  // list at its tail (all but one read in 32), and moves to the head only
  // when used again after another miss: a sweep over more blocks than the
  // cache holds then keeps most of those it holds, where a plain recency
  // list pushes each out before its next turn.
  virtual bool ReadsJoinCold() const { return false; }
  virtual int32_t GetBufferExpand() const = 0;
  // Blocks worth reading ahead for the cursor (at most FReadAheadBuffers);
  // 1 by default.
  virtual int32_t GetReadAheadBuffers(TDataCursor* cursor, int32_t direction);
  // Clears the statistics and sizes the cache from CalculateCapacity.
  virtual void InitializeBuffers();
  virtual void ReadHeader() = 0;
  // Writes the header when forced or dirty; true when it wrote.
  virtual bool WriteHeader(bool force_header) = 0;
  virtual void UpdateHeaderStamp() = 0;
  // Drops every cached buffer (they describe blocks being cut, and none may
  // be served again), then cuts the file after the header (an empty table).
  virtual void ClearHeader();
  // Re-reads the header; true when another writer changed it.
  virtual bool CheckForChanges() = 0;

  // The read-ahead that `cursor`'s misses in `direction` have earned, for
  // the miss GetBuffer is serving (1 outside one): 1 for a miss that does
  // not closely follow the cursor's previous miss in that direction, and
  // twice the previous read's block count for one that does, so a walk
  // soon reads many blocks at once while random reads stay single. The
  // caller caps it (GetReadAheadBuffers, the blocks left).
  int32_t SequentialReadAhead(const TDataCursor* cursor, int32_t direction) const;

  // --- The cache.
  // Hands out block `number` with its use count raised. Direction 0 = no
  // read-ahead, 1 forward, 2 backward. Block GetIOBlocksUsed() + 1 is a new
  // block appended without reading. False (no buffer) when the lazy read
  // lock taken before a disk read found the table changed.
  bool GetBuffer(TDataCursor* cursor, int32_t index_pos, int32_t number, bool read_ahead, int32_t direction,
                 TBuffer*& buffer);
  // Reads into the cache those of blocks `numbers` (in any order) that it
  // lacks and the file holds, at most the read-ahead buffers of them, one
  // read per stretch of blocks a few kilobytes apart or closer (at most
  // 256 KB; only the listed blocks are cached); the lazy read lock first,
  // as for a miss (a change found ends it, the cache already dropped). For
  // a walk that knows the blocks it reads next: one lock and change check
  // for all of them. `numbers` is used up. The longest run read (of two
  // blocks or more) counts as the cursor's read in `direction` (1 forward,
  // 2 backward, 0 none) for SequentialReadAhead.
  void ReadBlocksAhead(TDataCursor* cursor, int32_t index_pos, int32_t direction, std::vector<int32_t>& numbers);
  // Readies the look-ups of blocks about to be asked for (no read, no
  // change to the cache).
  void PrefetchBlocks(const std::vector<int32_t>& numbers) const;
  // Reads blocks `first` .. `first` + `count` - 1 as the file holds them
  // into `area` (past a short read they read as zeros), raw, without
  // placing them in the cache; the lazy read lock first, as for a miss.
  // False, nothing read, when that lock found the table changed (the cache
  // already dropped). The caller serves a block from `area` only while the
  // cache lacks it and ContentGeneration() is unchanged.
  bool ReadBlocksUncached(TDataCursor* cursor, int32_t first, int32_t count, std::vector<uint8_t>& area);
  // Changes whenever the file may hold other contents than a read of it
  // before saw: a write of this open, a dropped cache (another writer's
  // change found, a rollback), contents put back or cut.
  uint32_t ContentGeneration() const { return FContentGeneration; }
  bool HasBuffer(int32_t number) const { return FindBuffer(number) != nullptr; }
  // Releases one use; a dirty buffer is queued for writing once.
  void PutBuffer(TBuffer* buffer);
  // Writes the queued buffers in runs of adjacent blocks, one write per
  // run; true when anything was written. Raises on failure (see above).
  bool FlushBuffers();
  // --- Flushing under the open table's journal (see table_journal.h).
  // Appends the regions the next FlushBuffers will write (one per run of
  // neighbouring queued blocks) and remembers their buffers for
  // RequeuePlanned.
  void PlanBlockWrites(std::vector<TFileRegion>& regions);
  // Appends the header and definition areas a flush would write now: the
  // header area by default.
  virtual void PlanHeaderWrites(std::vector<TFileRegion>& regions) const;
  // The flush of the planned buffers was undone on disk: they are dirty and
  // queued again, so that the next flush writes them.
  void RequeuePlanned();
  // The file's size (invariant 8), asked of the system when not known.
  int64_t StoredSize();
  // Copies `length` bytes at `position` of the header area as last read or
  // written; false when not known or not inside it (invariant 8).
  bool CopyStoredHeader(int64_t position, int64_t length, uint8_t* dest) const;
  // Something other than this open's own writes changed the file.
  void ForgetStoredState();
  // Until cleared (null), a write that does not lie inside one of
  // `regions` (sorted by position, not overlapping) raises 9218 and writes
  // nothing (invariant 7). Clearing also forgets the planned buffers.
  void SetWriteRegions(const std::vector<TFileRegion>* regions);
  // Until cleared (null), the file's writes are appended to `sink` instead
  // of reaching the file (a commit of several tables journals the new
  // contents first); the file's state moves on as if they had been made.
  void SetCapture(std::vector<TCapturedWrite>* sink) { FCapture = sink; }
  // Writes `bytes` at `position` (a captured write, now made for real).
  void WriteCaptured(int64_t position, const std::vector<uint8_t>& bytes) {
    WriteArea(position, bytes.data(), static_cast<int64_t>(bytes.size()));
  }

  // Drops every buffer unwritten. A buffer still in use stays valid for its
  // holder until its last PutBuffer, but is no longer part of the cache.
  void FreeBuffers();
  // Shrinks the cache towards CalculateCapacity (after a settings change).
  void AdjustBuffers();
  // Logical size: header plus the blocks in use.
  int64_t GetFileSize() const;

  std::string GetTableName() const;
  std::string GetProperDataDirectoryName() const;
  TTableFileOwner* Owner() const { return FDataTable; }

  // Counts that wrap: compare them for equality only.
  uint32_t CacheHits() const { return FCacheHits; }
  uint32_t CacheMisses() const { return FCacheMisses; }
  int32_t Reads() const { return FReads; }
  int64_t TotalReads() const { return FTotalReads; }
  int32_t Writes() const { return FWrites; }
  int32_t ReadAheadBuffers() const { return FReadAheadBuffers; }
  int32_t BufferCount() const { return static_cast<int32_t>(FBuffers.size()); }
  int32_t BufferCapacity() const { return FBufferCapacity; }
  int32_t WriteBufferCount() const { return static_cast<int32_t>(FWriteBuffers.size()); }
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool value) { FBufferAll = value; }

 protected:
  // Raises `code` with the table and database names.
  [[noreturn]] void RaiseTableError(uint16_t code) const;
  // The capacity rule shared by the kinds: budget div (buffer size + one
  // buffer object), or `count` when the buffer size is 0; then within
  // 1 .. count.
  int32_t CapacityFor(int32_t budget, int32_t count, int32_t object_size) const;
  // Raises 12035 / 12036 (see TableFileHeaderError) for a header an open
  // must refuse.
  void CheckTableFileHeader(const TTableFileHeader& header, uint8_t version) const;
  // Reads the `size`-byte header at position 0 under the file section,
  // deciphered when `enciphered` and the table is encrypted.
  void ReadHeaderArea(uint8_t* area, int32_t size, bool enciphered);
  // Writes the `size`-byte header at position 0 under the file section
  // (enciphered in place when `enciphered` and the table is encrypted) and
  // tells the owner the table was written to.
  void WriteHeaderArea(uint8_t* area, int32_t size, bool enciphered);
  // Writes `size` bytes at `position` under the file section (subject to
  // the write regions, invariant 7).
  void WriteArea(int64_t position, const void* area, int64_t size);
  // Raises the update stamp so that other users see a change, marks the
  // header dirty and tells the owner the table was written to.
  void StampHeader(TTableFileHeader& header);
  // Blocks in use by a header's next-block counter (the counter - 1). The
  // counter comes from disk: below 1 it is damage, raised as 8961 before
  // any arithmetic on it.
  int32_t BlocksUsedBefore(int32_t next_ending_block) const;
  // File position of block `number`.
  int64_t BlockPosition(int32_t number) const {
    return GetHeaderSize() + static_cast<int64_t>(number - 1) * GetIOBlockSize();
  }

 private:
  // The cached buffer of block `number`, or null.
  TBuffer* FindBuffer(int32_t number) const;
  bool FindFirstBuffer(int32_t number, TBuffer*& buffer) const;
  // Readies a new or recycled buffer for its block: Recycle when the caller
  // reads the block into it at once (`fill`), else Initialize.
  static void PrepareForBlock(TBuffer& buffer, int32_t index_pos, bool fill);
  void CreateNewBuffer(int32_t index_pos, int32_t number, bool fill, TBuffer*& buffer);
  void InsertAsFirstBuffer(TBuffer* buffer);
  void MoveToFirstBuffer(TBuffer* buffer);
  void MoveToLastBuffer(TBuffer* buffer);
  void DeleteBuffer(TBuffer* buffer);
  TBuffer* FindBufferToDelete() const;
  // Takes `buffer` out of FBuffers and hands back its ownership;
  // CorruptError when it is missing.
  std::unique_ptr<TBuffer> RemoveFromBuffers(TBuffer* buffer);
  // A buffer for block `number`: a new one while below capacity, else a
  // recycled one. The result heads the MRU list and is not yet in FBuffers
  // (see `pending`).
  // With `fill` the caller reads the block into it at once (see Recycle).
  void GetNewBuffer(int32_t index_pos, int32_t number, bool fill, std::unique_ptr<TBuffer>& pending);
  void ClearLastBuffer(int32_t index_pos, int32_t number, bool fill, std::unique_ptr<TBuffer>& pending);
  // Drops the least recently used free buffer, kept as a spare while
  // fewer than `spares` are (see invariant 10).
  bool DeleteLastBuffer(int32_t spares);
  // What repeated DeleteLastBuffer calls would drop towards `capacity`
  // (free buffers from the tail, spares kept likewise), taken out of the
  // table in one pass when there are many; no spill.
  void TrimFreeBuffers(int32_t capacity, int32_t spares);
  // Puts FSpares in descending block order; `numbers` holds their block
  // numbers, index for index.
  void OrderSparesByBlock(const std::vector<int32_t>& numbers);
  // An exclusive file's spill when its owner allows one (invariant 9):
  // true when it wrote.
  bool SpillChanges();
  void ReadBuffers(int32_t index_pos, int32_t number, int32_t count, int32_t direction, TBuffer*& buffer);
  // One read of `count` blocks from `first` (a miss), the raw area handed
  // to `place(area, block_size)`.
  template <typename Place>
  void ReadArea(int32_t first, int32_t count, Place&& place);
  // `count` blocks from `first` as the file holds them into `area`, past a
  // short read zeros; counted as a read, placed nowhere.
  void ReadRawBlocks(int32_t first, int32_t count, uint8_t* area);
  // Block `block` from `raw` into its cached buffer, or a new one.
  TBuffer* PlaceBlock(int32_t index_pos, int32_t block, uint8_t* raw);
  void InsertBuffer(std::unique_ptr<TBuffer> buffer);
  // Remembers the read just made for `cursor` (see SequentialReadAhead).
  void NoteRead(const TDataCursor* cursor, int32_t direction, int32_t number, int32_t count);
  // Frees an orphan whose last holder released it.
  void ReleaseOrphan(TBuffer* buffer);

  TTableFileOwner* FDataTable;          // owning open table
  std::vector<uint8_t> FReadBuffer;     // raw area of the read in progress
  int64_t FReadSize = 0;                // bytes of the read in progress
  int64_t FReadFilePos = 0;             // its file position
  std::vector<uint8_t> FWriteBuffer;    // raw area of the run being written
  TBuffer* FFirstBuffer = nullptr;      // MRU head
  TBuffer* FLastBuffer = nullptr;       // MRU tail
  TBlockTable<TBuffer> FBuffers;        // by block number
  std::vector<std::unique_ptr<TBuffer>> FOrphans;  // see invariant 6
  std::vector<std::unique_ptr<TBuffer>> FSpares;   // see invariant 10
  int32_t FBufferCapacity = 1;          // current limit on buffers
  std::vector<TQueuedBuffer> FWriteBuffers;  // queued dirty buffers
  std::vector<TQueuedBuffer> FFlushedQueue;  // empty: the area of the last flush's queue
  uint32_t FCacheHits = 0;
  uint32_t FCacheMisses = 0;
  uint32_t FColdReads = 0;              // reads placed by ReadsJoinCold
  int32_t FReads = 0;
  int64_t FTotalReads = 0;
  int32_t FWrites = 0;
  int32_t FReadAheadBuffers = 1;        // buffers kept back for read-ahead
  bool FBufferAll = false;              // exclusive file: never recycle
  const std::vector<TFileRegion>* FWriteRegions = nullptr;  // see invariant 7
  std::vector<TQueuedBuffer> FPlanned;  // buffers the journaled flush writes
  std::vector<TCapturedWrite>* FCapture = nullptr;  // see SetCapture
  int64_t FStoredSize = -1;             // see invariant 8
  uint32_t FContentGeneration = 0;      // see ContentGeneration
  std::vector<uint8_t> FStoredHeader;   // see invariant 8

  // The last read-ahead read of the few cursors that read this file most
  // recently. The cursor is only compared, never followed: it may be gone.
  struct TReadRun {
    const TDataCursor* Cursor = nullptr;
    int32_t Direction = 0;  // 0 = free entry
    int32_t Number = 0;     // block the read was for
    int32_t Count = 0;      // blocks it read
    uint32_t Used = 0;      // FReadRunClock when last touched
  };
  // True when a miss of `number` follows `run` (see SequentialReadAhead).
  static bool Follows(const TReadRun& run, int32_t number);
  std::array<TReadRun, 4> FReadRuns{};
  uint32_t FReadRunClock = 0;
  int32_t FMissNumber = 0;  // block of the miss being served, 0 outside one
  // The buffer GetBuffer handed out last, while it stays in FBuffers (every
  // removal forgets it): asked for again, it needs no look-up.
  TBuffer* FLastHanded = nullptr;
};

}  // namespace nuxtor
