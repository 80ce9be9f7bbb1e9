#include "engine/storage/buffered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::TableOwnerStub;

namespace {

constexpr int32_t kHeader = 16;
constexpr int32_t kBlock = 8;

// A buffer whose preparation for a new block fails while `fail` is set,
// as a page does for a damaged index definition.
class FallibleBuffer : public TBuffer {
 public:
  using TBuffer::TBuffer;
  void Initialize(int32_t index_pos) override {
    if (fail) throw std::runtime_error("cannot lay out the block");
    TBuffer::Initialize(index_pos);
  }
  void Recycle(int32_t index_pos) override {
    if (fail) throw std::runtime_error("cannot lay out the block");
    TBuffer::Recycle(index_pos);
  }
  void Read(uint8_t* raw) override {
    if (fail_read) throw std::runtime_error("cannot take the block");
    TBuffer::Read(raw);
  }
  static inline bool fail = false;
  static inline bool fail_read = false;
};

// The smallest file kind: a 16-byte header nobody reads, 8-byte blocks,
// its block counter kept in memory.
class BlockFile : public TBufferedFile {
 public:
  explicit BlockFile(TTableFileOwner* owner) : TBufferedFile(owner) {}
  ~BlockFile() override { CloseFile(); }

  std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<FallibleBuffer>(this); }
  [[noreturn]] void CorruptError() override { RaiseTableError(NUXTOR_FILECORRUPT); }
  void CheckMaxBuffers() override {}
  void IncNextBuffer() override { ++blocks_used; }
  int32_t CalculateCapacity() override { return capacity; }
  int32_t CalculateReadAhead() override { return read_ahead_buffers; }
  int32_t GetIOBlockSize() const override { return kBlock; }
  int32_t GetBufferSize() const override { return kBlock; }
  int64_t GetHeaderSize() const override { return kHeader; }
  int32_t GetIOBlocksUsed() const override { return blocks_used; }
  int32_t GetLastUpdateStamp() const override { return 0; }
  int32_t GetMRUBuffers() const override { return 2; }
  int32_t GetBufferExpand() const override { return 4; }
  int32_t GetReadAheadBuffers(TDataCursor*, int32_t) override { return read_ahead; }
  bool ReadsJoinCold() const override { return cold; }
  bool ReusesFreedBuffers() const override { return reuses; }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  bool CheckForChanges() override { return false; }

  int32_t blocks_used = 0;
  int32_t capacity = 16;
  int32_t read_ahead_buffers = 1;
  int32_t read_ahead = 1;
  bool cold = false;
  bool reuses = false;
};

// A file of `blocks` blocks whose block n holds eight bytes of value n.
class BufferedFileTest : public ::testing::Test {
 protected:
  void MakeFile(int32_t blocks, bool exclusive) {
    std::string bytes(kHeader, 'H');
    for (int32_t n = 1; n <= blocks; ++n) bytes.append(kBlock, static_cast<char>(n));
    std::ofstream(path_, std::ios::binary) << bytes;
    file_.SetFileName(path_);
    file_.SetExclusive(exclusive);
    file_.OpenFile();
    file_.blocks_used = blocks;
    file_.InitializeBuffers();
  }

  std::string Disk() const { return storage_test::ReadWhole(path_); }

  // Takes block n, fills it with `value`, releases it dirty.
  void Change(int32_t n, char value) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file_.GetBuffer(nullptr, 0, n, false, 0, buffer));
    std::vector<uint8_t> bytes(kBlock, static_cast<uint8_t>(value));
    buffer->CopyBuffer(bytes.data());
    file_.PutBuffer(buffer);
  }

  char Cached(int32_t n) {
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(file_.GetBuffer(nullptr, 0, n, false, 0, buffer));
    char value = static_cast<char>(buffer->Data()[0]);
    file_.PutBuffer(buffer);
    return value;
  }

  char OnDisk(int32_t n) const { return Disk().at(static_cast<size_t>(kHeader + (n - 1) * kBlock)); }

  kelvo_test::TempDir dir_;
  std::string path_ = dir_.File("blocks.dat");
  TableOwnerStub owner_;
  BlockFile file_{&owner_};
};

TEST_F(BufferedFileTest, DirtyBlocksAreWrittenInRunsOfAdjacentBlocks) {
  struct Case {
    std::vector<int32_t> order;
    bool exclusive;
    int32_t runs;
  };
  const Case cases[] = {
      {{5, 6, 7, 9}, false, 2},
      {{9, 5, 6, 7}, false, 2},
      {{5, 9, 6, 7}, false, 2},  // sorted first, shared
      {{5, 9, 6, 7}, true, 2},   // or exclusive
      {{7, 6, 5}, false, 1},     // released from the top down, one write
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.order) + (c.exclusive ? " exclusive" : " shared"));
    file_.CloseFile();
    MakeFile(10, c.exclusive);
    for (int32_t n : c.order) Change(n, static_cast<char>('a' + n));
    EXPECT_TRUE(file_.FlushBuffers());
    EXPECT_EQ(file_.Writes(), c.runs);
    for (int32_t n = 1; n <= 10; ++n) {
      bool changed = std::find(c.order.begin(), c.order.end(), n) != c.order.end();
      EXPECT_EQ(OnDisk(n), changed ? static_cast<char>('a' + n) : static_cast<char>(n)) << "block " << n;
    }
    EXPECT_FALSE(file_.FlushBuffers());  // nothing left queued
  }
}

TEST_F(BufferedFileTest, ReleasingADirtyBufferTwiceQueuesItOnce) {
  MakeFile(3, false);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 2, false, 0, buffer));
  buffer->SetDirty();
  buffer->IncUseCount();
  file_.PutBuffer(buffer);
  file_.PutBuffer(buffer);
  EXPECT_EQ(file_.WriteBufferCount(), 1);
  EXPECT_TRUE(file_.FlushBuffers());
  EXPECT_EQ(file_.Writes(), 1);
}

TEST_F(BufferedFileTest, NewBlockAtTheEndIsAppendedWithoutReading) {
  MakeFile(3, false);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 4, false, 0, buffer));
  EXPECT_EQ(file_.blocks_used, 4);
  EXPECT_EQ(file_.Reads(), 0);
  EXPECT_EQ(buffer->Number(), 4);
  EXPECT_EQ(buffer->Data()[0], 0);
  file_.PutBuffer(buffer);
  EXPECT_EQ(ErrorOf([&] { file_.GetBuffer(nullptr, 0, 0, false, 0, buffer); }), NUXTOR_FILECORRUPT);
}

// A statement's result, emptied for its next run, appends blocks 1, 2, ...
// again: each takes the buffer it had (its bytes likely still in the
// processor's cache), not one from wherever the cache's table left it.
TEST_F(BufferedFileTest, RefilledTemporaryFileReusesEachBlocksBuffer) {
  owner_.temporary = true;
  file_.reuses = true;
  MakeFile(0, true);
  constexpr int32_t kBlocks = 12;
  const auto append_all = [&] {
    std::vector<const uint8_t*> held;
    for (int32_t n = 1; n <= kBlocks; ++n) {
      TBuffer* buffer = nullptr;
      EXPECT_TRUE(file_.GetBuffer(nullptr, 0, n, false, 0, buffer));
      held.push_back(buffer->Data());
      file_.PutBuffer(buffer);
    }
    return held;
  };
  const std::vector<const uint8_t*> first = append_all();
  file_.FreeBuffers();
  file_.blocks_used = 0;
  EXPECT_EQ(append_all(), first);
}

// The same for blocks read, not appended, whose numbers lie far apart
// (ordered another way than the close numbers of appended blocks), and for
// a shorter run that leaves spares over, whose numbers the next run's
// buffers share.
TEST_F(BufferedFileTest, TemporaryFileSparesGoOutInBlockOrder) {
  owner_.temporary = true;
  file_.reuses = true;
  MakeFile(1000, true);
  const auto read = [&](const std::vector<int32_t>& numbers) {
    std::vector<const uint8_t*> held;
    for (const int32_t n : numbers) {
      TBuffer* buffer = nullptr;
      EXPECT_TRUE(file_.GetBuffer(nullptr, 0, n, true, 0, buffer));
      held.push_back(buffer->Data());
      file_.PutBuffer(buffer);
    }
    return held;
  };
  const std::vector<int32_t> far = {900, 3, 1, 400, 2, 999};
  const std::vector<const uint8_t*> first = read(far);
  file_.FreeBuffers();
  // Taken again in ascending order: 1, 2, 3, 400, 900, 999.
  const std::vector<const uint8_t*> again = read({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(again, (std::vector<const uint8_t*>{first[2], first[4], first[1], first[3], first[0], first[5]}));
  file_.FreeBuffers();
  // Blocks 5 and 6 take the spares of 1 and 2; those of 3 to 6 stay over.
  const std::vector<const uint8_t*> shorter = read({5, 6});
  file_.FreeBuffers();
  const std::vector<const uint8_t*> third = read({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(third[0], again[2]);
  EXPECT_EQ(third[1], again[3]);
  EXPECT_TRUE(third[2] == shorter[0] || third[3] == shorter[0]);
  EXPECT_TRUE(third[4] == shorter[1] || third[5] == shorter[1]);
}

TEST_F(BufferedFileTest, ReadAheadIsCappedByTheBlocksLeft) {
  struct Case {
    int32_t number;
    int32_t direction;
    int32_t blocks_read;
  };
  const Case cases[] = {{10, 1, 1}, {8, 1, 3}, {3, 1, 4}, {3, 2, 3}, {6, 2, 4}, {3, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.number << " direction " << c.direction);
    file_.CloseFile();
    MakeFile(10, false);
    file_.read_ahead = 4;
    const int64_t bytes_before = file_.TotalReads();  // kept across opens
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file_.GetBuffer(nullptr, 0, c.number, true, c.direction, buffer));
    EXPECT_EQ(buffer->Number(), c.number);
    EXPECT_EQ(buffer->Data()[0], c.number);
    file_.PutBuffer(buffer);
    EXPECT_EQ(file_.Reads(), 1);
    EXPECT_EQ(file_.TotalReads() - bytes_before, c.blocks_read * kBlock);
    EXPECT_EQ(file_.BufferCount(), c.blocks_read);
    // The neighbours read ahead are now hits.
    const int32_t step = c.direction == 2 ? -1 : 1;
    for (int32_t i = 0; i < c.blocks_read; ++i) EXPECT_EQ(Cached(c.number + step * i), c.number + step * i);
    EXPECT_EQ(file_.Reads(), 1);
  }
}

TEST_F(BufferedFileTest, ReadAheadLeavesDirtyCachedBuffersUntouched) {
  MakeFile(6, false);
  file_.read_ahead = 4;
  TBuffer* held = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 3, false, 0, held));
  std::vector<uint8_t> changed(kBlock, 'x');
  held->CopyBuffer(changed.data());  // dirty and in use
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 2, true, 1, buffer));
  file_.PutBuffer(buffer);
  EXPECT_EQ(held->Data()[0], 'x');
  file_.PutBuffer(held);  // dirty, not in use: still not refilled
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 1, true, 1, buffer));
  file_.PutBuffer(buffer);
  EXPECT_EQ(Cached(3), 'x');
}

TEST_F(BufferedFileTest, MissTakesTheLazyReadLockAndStopsWhenTheTableChanged) {
  MakeFile(3, false);
  owner_.strict_change_detection = false;
  owner_.lazy_read_lock_result = false;
  TBuffer* buffer = nullptr;
  EXPECT_FALSE(file_.GetBuffer(nullptr, 0, 2, false, 0, buffer));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(owner_.lazy_read_locks, 1);
  owner_.lazy_read_lock_result = true;
  EXPECT_TRUE(file_.GetBuffer(nullptr, 0, 2, false, 0, buffer));
  file_.PutBuffer(buffer);
  EXPECT_TRUE(file_.GetBuffer(nullptr, 0, 2, false, 0, buffer));  // a hit asks nothing
  file_.PutBuffer(buffer);
  EXPECT_EQ(owner_.lazy_read_locks, 2);
}

// Change detection inside a get drops the cache while the caller still
// holds buffers (a parent page, a record being compared): those must stay
// valid until their release, and leave the cache for good.
TEST_F(BufferedFileTest, DroppingTheCacheKeepsHeldBuffersAliveUntilReleased) {
  for (bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "held dirty" : "held clean");
    file_.CloseFile();
    MakeFile(4, false);
    owner_.strict_change_detection = false;
    TBuffer* held = nullptr;
    ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 1, false, 0, held));
    if (dirty) held->Data()[0] = 'x';
    if (dirty) held->SetDirty();
    owner_.on_lazy_read_lock = [&] { file_.FreeBuffers(); };
    owner_.lazy_read_lock_result = false;
    TBuffer* other = nullptr;
    EXPECT_FALSE(file_.GetBuffer(nullptr, 0, 3, false, 0, other));
    owner_.on_lazy_read_lock = nullptr;
    owner_.lazy_read_lock_result = true;
    EXPECT_EQ(file_.BufferCount(), 0);
    held->Data()[1] = 'y';  // the holder goes on using it
    file_.PutBuffer(held);  // and releases it: freed, never written
    EXPECT_EQ(file_.WriteBufferCount(), 0);
    EXPECT_FALSE(file_.FlushBuffers());
    EXPECT_EQ(OnDisk(1), 1);
    EXPECT_EQ(Cached(1), 1);  // read afresh
  }
}

TEST_F(BufferedFileTest, CleanBuffersAreRecycledLeastRecentlyUsedFirst) {
  file_.capacity = 2;
  file_.read_ahead_buffers = 0;
  MakeFile(5, false);
  EXPECT_EQ(Cached(1), 1);
  EXPECT_EQ(Cached(2), 2);
  EXPECT_EQ(Cached(1), 1);  // 2 is now the least recently used
  EXPECT_EQ(Cached(3), 3);
  EXPECT_EQ(file_.BufferCount(), 2);
  const int32_t reads = file_.Reads();
  EXPECT_EQ(Cached(1), 1);
  EXPECT_EQ(file_.Reads(), reads);  // 1 stayed
  EXPECT_EQ(Cached(2), 2);
  EXPECT_EQ(file_.Reads(), reads + 1);  // 2 was recycled
}

// A block used again and again between misses stays cached while new
// blocks stream through, and every new block costs one read, whether the
// uses fall before or after the misses that recycle the others.
TEST_F(BufferedFileTest, ABlockInUseBetweenMissesIsNeverRecycled) {
  for (const int32_t uses : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << uses << " uses between misses");
    file_.CloseFile();
    file_.capacity = 3;
    file_.read_ahead_buffers = 0;
    MakeFile(12, false);
    EXPECT_EQ(Cached(1), 1);
    EXPECT_EQ(Cached(2), 2);
    for (int32_t n = 3; n <= 12; ++n) {
      const int32_t reads = file_.Reads();
      for (int32_t use = 0; use < uses; ++use) EXPECT_EQ(Cached(1), 1);
      EXPECT_EQ(Cached(n), n);
      EXPECT_EQ(file_.Reads(), reads + 1) << "block " << n;
    }
  }
}

// Readying look-ups ahead reads nothing and changes nothing, for numbers
// cached or not, out of the file, or on an empty cache.
TEST_F(BufferedFileTest, PrefetchingLookUpsLeavesTheCacheAsItWas) {
  MakeFile(6, false);
  file_.PrefetchBlocks({1, 2, 0, -3, 99});
  EXPECT_EQ(file_.BufferCount(), 0);
  EXPECT_EQ(Cached(2), 2);
  EXPECT_EQ(Cached(4), 4);
  const int32_t reads = file_.Reads();
  file_.PrefetchBlocks({4, 2, 3, 0, 7});
  EXPECT_EQ(file_.Reads(), reads);
  EXPECT_EQ(file_.BufferCount(), 2);
  EXPECT_EQ(Cached(2), 2);
  EXPECT_EQ(Cached(4), 4);
  EXPECT_EQ(file_.Reads(), reads);
}

// Sweeps over more blocks than the cache holds, each block used twice in a
// row as a key range uses its leaf: a plain recency list reads every block
// again on every sweep; reads joining cold keep most of what the cache holds.
// Either way every block reads back its own bytes.
TEST_F(BufferedFileTest, SweepsLargerThanTheCacheKeepMostOfItWhenReadsJoinCold) {
  for (const bool cold : {false, true}) {
    SCOPED_TRACE(cold ? "reads join cold" : "plain recency list");
    file_.CloseFile();
    file_.capacity = 8;
    file_.read_ahead_buffers = 0;
    file_.cold = cold;
    MakeFile(12, false);
    int32_t reads = 0;
    for (int32_t sweep = 1; sweep <= 3; ++sweep) {
      reads = file_.Reads();
      for (int32_t n = 1; n <= 12; ++n) {
        EXPECT_EQ(Cached(n), n);
        EXPECT_EQ(Cached(n), n);
      }
      reads = file_.Reads() - reads;
    }
    EXPECT_EQ(file_.BufferCount(), 8);
    if (cold) {
      EXPECT_LE(reads, 6);
    } else {
      EXPECT_EQ(reads, 12);
    }
  }
}

TEST_F(BufferedFileTest, AFailedRecycleLeavesTheCacheWhole) {
  file_.capacity = 2;
  file_.read_ahead_buffers = 0;
  MakeFile(5, false);
  EXPECT_EQ(Cached(1), 1);
  EXPECT_EQ(Cached(2), 2);
  FallibleBuffer::fail = true;
  TBuffer* buffer = nullptr;
  EXPECT_THROW(file_.GetBuffer(nullptr, 0, 3, false, 0, buffer), std::runtime_error);
  FallibleBuffer::fail = false;
  EXPECT_EQ(file_.BufferCount(), 1);
  for (int32_t n : {3, 4, 1, 5}) EXPECT_EQ(Cached(n), n);
}

// A recycled buffer is not zeroed before a read fills it: it then holds the
// bytes of the block it held before, and must never be served under the
// new number unless the read completed.
TEST_F(BufferedFileTest, RecycledBuffersServeOnlyTheBlockReadIntoThem) {
  file_.capacity = 2;
  file_.read_ahead_buffers = 0;
  MakeFile(6, false);
  for (int32_t n : {1, 2, 3, 4, 5, 6, 1, 3}) EXPECT_EQ(Cached(n), n);
  EXPECT_EQ(file_.BufferCount(), 2);
  FallibleBuffer::fail_read = true;
  TBuffer* buffer = nullptr;
  EXPECT_THROW(file_.GetBuffer(nullptr, 0, 5, false, 0, buffer), std::runtime_error);
  FallibleBuffer::fail_read = false;
  EXPECT_EQ(file_.BufferCount(), 1);
  EXPECT_FALSE(file_.HasBuffer(5));
  for (int32_t n : {5, 3, 2, 6}) EXPECT_EQ(Cached(n), n);
  // A block appended past the end is still handed out zeroed.
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 7, false, 0, buffer));
  EXPECT_TRUE(std::all_of(buffer->Data(), buffer->Data() + buffer->Size(), [](uint8_t b) { return b == 0; }));
  file_.PutBuffer(buffer);
}

TEST_F(BufferedFileTest, SharedFileGrowsWhenEveryBufferIsDirtyOrInUse) {
  file_.capacity = 2;
  MakeFile(5, false);
  Change(1, 'a');
  TBuffer* held = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 2, false, 0, held));
  EXPECT_EQ(Cached(3), 3);
  EXPECT_EQ(file_.BufferCapacity(), 2 + 4);
  EXPECT_EQ(file_.BufferCount(), 3);
  file_.PutBuffer(held);
}

TEST_F(BufferedFileTest, ExclusiveFileSpillsToFreeABufferOnlyWhenItsOwnerAllows) {
  for (bool may_spill : {true, false}) {
    SCOPED_TRACE(may_spill);
    owner_.may_spill = may_spill;
    file_.capacity = 2;
    MakeFile(5, true);
    Change(1, 'a');
    Change(2, 'b');
    EXPECT_EQ(Cached(3), 3);
    EXPECT_EQ(file_.BufferCapacity(), may_spill ? 2 : 2 + 4);
    EXPECT_EQ(OnDisk(1), may_spill ? 'a' : 1);
    EXPECT_EQ(OnDisk(2), may_spill ? 'b' : 2);
    // The owner's flush writes what stayed in the cache.
    file_.FlushBuffers();
    EXPECT_EQ(OnDisk(1), 'a');
    EXPECT_EQ(OnDisk(2), 'b');
    file_.CloseFile();
  }
}

TEST_F(BufferedFileTest, FailedFlushKeepsTheChangesQueuedForTheNextFlush) {
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    file_.CloseFile();
    MakeFile(10, exclusive);
    Change(5, 'e');
    Change(6, 'f');
    Change(9, 'i');
    OSFailNext(TOSFault::Write);
    EXPECT_EQ(ErrorOf([&] { file_.FlushBuffers(); }), NUXTOR_WRITEERR);
    EXPECT_EQ(OnDisk(5), 5);
    EXPECT_EQ(OnDisk(9), 9);
    // Nothing touches the buffers again: the next flush alone must write
    // them, as the one at close does.
    EXPECT_TRUE(file_.FlushBuffers());
    EXPECT_EQ(OnDisk(5), 'e');
    EXPECT_EQ(OnDisk(6), 'f');
    EXPECT_EQ(OnDisk(9), 'i');
    EXPECT_FALSE(file_.FlushBuffers());  // and only once
  }
}

TEST_F(BufferedFileTest, BufferChangedAgainAfterAFailedFlushIsWrittenOnce) {
  MakeFile(4, false);
  Change(2, 'b');
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(ErrorOf([&] { file_.FlushBuffers(); }), NUXTOR_WRITEERR);
  Change(2, 'c');
  EXPECT_EQ(file_.WriteBufferCount(), 1);
  EXPECT_TRUE(file_.FlushBuffers());
  EXPECT_EQ(file_.Writes(), 1);
  EXPECT_EQ(OnDisk(2), 'c');
}

// A shared file's queued buffer that is in use again is damage: the run it
// ends (its neighbours already put into the write area) is not written,
// and every buffer of it stays queued and dirty for the next flush.
TEST_F(BufferedFileTest, QueuedBufferInUseStopsTheFlushWithTheWholeRunStillQueued) {
  MakeFile(6, false);
  Change(2, 'b');
  Change(3, 'c');
  Change(4, 'd');
  TBuffer* held = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 4, false, 0, held));
  EXPECT_EQ(ErrorOf([&] { file_.FlushBuffers(); }), NUXTOR_FILECORRUPT);
  for (int32_t n = 2; n <= 4; ++n) EXPECT_EQ(OnDisk(n), n) << "block " << n;
  EXPECT_EQ(file_.WriteBufferCount(), 3);
  EXPECT_EQ(Cached(2), 'b');
  file_.PutBuffer(held);
  EXPECT_TRUE(file_.FlushBuffers());
  EXPECT_EQ(file_.Writes(), 1);
  EXPECT_EQ(OnDisk(2), 'b');
  EXPECT_EQ(OnDisk(3), 'c');
  EXPECT_EQ(OnDisk(4), 'd');
  EXPECT_FALSE(file_.FlushBuffers());
}

TEST_F(BufferedFileTest, ShortReadIsDamageUnlessTheBlocksMayLiveOnlyInTheCache) {
  MakeFile(3, false);
  file_.blocks_used = 5;  // the header claims more than the file holds
  TBuffer* buffer = nullptr;
  EXPECT_EQ(ErrorOf([&] { file_.GetBuffer(nullptr, 0, 5, false, 0, buffer); }), NUXTOR_READERR);
  owner_.in_transaction = true;
  owner_.written_to = true;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 5, false, 0, buffer));
  EXPECT_EQ(buffer->Data()[0], 0);
  file_.PutBuffer(buffer);
}

TEST_F(BufferedFileTest, AdjustShrinksTheCacheToItsCapacity) {
  MakeFile(8, false);
  for (int32_t n = 1; n <= 8; ++n) Cached(n);
  Change(8, 'h');
  file_.capacity = 3;
  file_.AdjustBuffers();
  EXPECT_EQ(file_.BufferCount(), 3);
  EXPECT_EQ(file_.BufferCapacity(), 3);
  EXPECT_EQ(Cached(8), 'h');  // the dirty buffer survived
}

// A change of many more blocks than the cache holds (a statement's, in
// its transaction) grows it far past its capacity; the trim after it keeps
// what a trim one buffer at a time keeps (the buffers in use, the dirty
// ones and the most recently used of the rest) and the buffers it drops
// serve the next such change, each block's bytes read afresh.
TEST_F(BufferedFileTest, TrimAfterALargeChangeKeepsTheSameBuffers) {
  constexpr int32_t kBlocks = 3000;
  file_.reuses = true;
  MakeFile(kBlocks, false);
  for (int32_t n = 1; n <= kBlocks; ++n) Change(n, 'x');
  ASSERT_EQ(file_.BufferCount(), kBlocks);
  ASSERT_TRUE(file_.FlushBuffers());
  Change(10, 'd');
  TBuffer* held = nullptr;
  ASSERT_TRUE(file_.GetBuffer(nullptr, 0, 20, false, 0, held));
  file_.capacity = 6;
  file_.AdjustBuffers();
  EXPECT_EQ(file_.BufferCount(), 6);
  std::vector<int32_t> kept;
  for (int32_t n = 1; n <= kBlocks; ++n) {
    if (file_.HasBuffer(n)) kept.push_back(n);
  }
  EXPECT_EQ(kept, (std::vector<int32_t>{10, 20, kBlocks - 3, kBlocks - 2, kBlocks - 1, kBlocks}));
  file_.PutBuffer(held);
  EXPECT_EQ(Cached(10), 'd');
  for (int32_t n = 1; n <= 50; ++n) EXPECT_EQ(Cached(n), n == 10 ? 'd' : 'x') << "block " << n;
}

}  // namespace
