// How far the block cache reads ahead for a cursor: a cursor whose misses
// follow each other in one direction earns ever longer reads (up to the
// file's allowance), one that jumps about reads single blocks, and cursors
// reading the same file keep their own runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/buffered_file.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::TableOwnerStub;

namespace {

constexpr int32_t kHeader = 16;
constexpr int32_t kBlock = 8;
constexpr int32_t kBlocks = 200;

// Block n holds eight bytes of value n % 251 + 1; the read-ahead offered is
// what the cursor's misses earned, within `allowance`, as the data file
// offers it.
class RunFile : public TBufferedFile {
 public:
  explicit RunFile(TTableFileOwner* owner) : TBufferedFile(owner) {}
  ~RunFile() override { CloseFile(); }

  std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TBuffer>(this); }
  [[noreturn]] void CorruptError() override { RaiseTableError(NUXTOR_FILECORRUPT); }
  void CheckMaxBuffers() override {}
  void IncNextBuffer() override {}
  int32_t CalculateCapacity() override { return 64; }
  int32_t CalculateReadAhead() override { return allowance; }
  int32_t GetIOBlockSize() const override { return block_size; }
  int32_t GetBufferSize() const override { return block_size; }
  int64_t GetHeaderSize() const override { return kHeader; }
  int32_t GetIOBlocksUsed() const override { return blocks; }
  int32_t GetLastUpdateStamp() const override { return 0; }
  int32_t GetMRUBuffers() const override { return 4; }
  int32_t GetBufferExpand() const override { return 8; }
  int32_t GetReadAheadBuffers(TDataCursor* cursor, int32_t direction) override {
    offered.push_back(SequentialReadAhead(cursor, direction));
    return std::min(offered.back(), ReadAheadBuffers());
  }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void UpdateHeaderStamp() override {}
  bool CheckForChanges() override { return false; }

  int32_t allowance = 16;
  int32_t block_size = kBlock;
  int32_t blocks = kBlocks;
  std::vector<int32_t> offered;  // what each miss was offered, in order
};

uint8_t ValueOf(int32_t n) { return static_cast<uint8_t>(n % 251 + 1); }

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    std::string bytes(kHeader, 'H');
    for (int32_t n = 1; n <= kBlocks; ++n) bytes.append(kBlock, static_cast<char>(ValueOf(n)));
    std::ofstream(path_, std::ios::binary) << bytes;
    file_.SetFileName(path_);
    file_.OpenFile();
    file_.InitializeBuffers();
  }

  // Reads block n for `cursor` with read-ahead as a cursor walk does and
  // checks its contents.
  void Read(const TDataCursor* cursor, int32_t n, int32_t direction) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file_.GetBuffer(const_cast<TDataCursor*>(cursor), 0, n, true, direction, buffer));
    EXPECT_EQ(buffer->Number(), n);
    EXPECT_EQ(buffer->Data()[0], ValueOf(n)) << "block " << n;
    EXPECT_EQ(buffer->Data()[kBlock - 1], ValueOf(n)) << "block " << n;
    file_.PutBuffer(buffer);
  }

  kelvo_test::TempDir dir_;
  std::string path_ = dir_.File("runs.dat");
  TableOwnerStub owner_;
  RunFile file_{&owner_};
  // Cursors are only told apart, never used: any two addresses do.
  const int cursor_a_ = 0, cursor_b_ = 0;
  const TDataCursor* a_ = reinterpret_cast<const TDataCursor*>(&cursor_a_);
  const TDataCursor* b_ = reinterpret_cast<const TDataCursor*>(&cursor_b_);
};

TEST_F(ReadAheadTest, SequentialWalksDoubleTheirReadsUpToTheAllowance) {
  struct Case {
    const char* name;
    int32_t first, step, direction;
    int32_t reads;  // physical reads of the whole walk
  };
  const Case cases[] = {
      // 1, 2, 4, 8, 16 blocks cover 1-31; 169 blocks in reads of 16.
      {"forward", 1, 1, 1, 16},
      {"backward", kBlocks, -1, 2, 16},
      // Records a filter leaves out are skipped without being read; the run
      // goes on across them.
      {"forward, every third", 1, 3, 1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.FreeBuffers();
    file_.offered.clear();
    const int32_t reads_before = file_.Reads();
    const int64_t bytes_before = file_.TotalReads();
    for (int32_t n = c.first; n >= 1 && n <= kBlocks; n += c.step) Read(a_, n, c.direction);
    // A walk that begins somewhere new reads one block, then 2, 4, 8 ...,
    // and the file's allowance of 16 holds it there.
    const std::vector<int32_t> ramp = {1, 2, 4, 8, 16};
    ASSERT_GT(file_.offered.size(), ramp.size());
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), file_.offered.begin()));
    EXPECT_TRUE(std::all_of(file_.offered.begin() + 5, file_.offered.end(), [](int32_t o) { return o == 32; }));
    EXPECT_EQ(file_.Reads() - reads_before, c.reads);
    // Nothing past the file's ends and nothing read twice.
    EXPECT_LE(file_.TotalReads() - bytes_before, int64_t{kBlocks} * kBlock);
    if (c.step * c.step == 1) {
      EXPECT_EQ(file_.TotalReads() - bytes_before, int64_t{kBlocks} * kBlock);
    }
  }
}

TEST_F(ReadAheadTest, JumpsReadSingleBlocksAndRestartTheRun) {
  // Strides of 37 forward (and wraps back): never close to the last miss.
  for (int32_t i = 0; i < kBlocks; ++i) Read(a_, i * 37 % kBlocks + 1, 1);
  // Every miss read exactly the block asked for: no cache churn from
  // neighbours nobody asked for.
  EXPECT_TRUE(std::all_of(file_.offered.begin(), file_.offered.end(), [](int32_t o) { return o == 1; }));
  EXPECT_EQ(file_.TotalReads(), int64_t{file_.Reads()} * kBlock);
  EXPECT_EQ(file_.Reads(), kBlocks);

  // A sequential run, then a jump: the jump starts over at 1.
  file_.FreeBuffers();
  file_.offered.clear();
  for (int32_t n = 1; n <= 20; ++n) Read(a_, n, 1);
  Read(a_, 150, 1);
  ASSERT_GE(file_.offered.size(), 2u);
  EXPECT_GT(file_.offered[file_.offered.size() - 2], 1);
  EXPECT_EQ(file_.offered.back(), 1);
  // Turning round is a new run too.
  file_.FreeBuffers();
  file_.offered.clear();
  for (int32_t n = 100; n <= 130; ++n) Read(a_, n, 1);
  Read(a_, 99, 2);
  EXPECT_EQ(file_.offered.back(), 1);
}

TEST_F(ReadAheadTest, InterleavedCursorsKeepTheirOwnRuns) {
  // Two cursors walk the two halves of the file in step; neither breaks the
  // other's run.
  for (int32_t i = 0; i < kBlocks / 2; ++i) {
    Read(a_, 1 + i, 1);
    Read(b_, kBlocks / 2 + 1 + i, 1);
  }
  // Each half: 1, 2, 4, 8 and 16 blocks, then 69 blocks in reads of 16.
  EXPECT_EQ(file_.Reads(), 2 * (5 + 5));
  // Reads without read-ahead, or with no direction, neither use nor feed a run.
  file_.FreeBuffers();
  file_.offered.clear();
  TBuffer* buffer = nullptr;
  for (int32_t n = 1; n <= 10; ++n) {
    ASSERT_TRUE(file_.GetBuffer(nullptr, 0, n, false, 1, buffer));
    file_.PutBuffer(buffer);
    ASSERT_TRUE(file_.GetBuffer(nullptr, 0, n + 50, true, 0, buffer));
    file_.PutBuffer(buffer);
  }
  EXPECT_TRUE(file_.offered.empty());
  EXPECT_EQ(file_.SequentialReadAhead(nullptr, 1), 1);  // outside a miss
}

TEST_F(ReadAheadTest, ReadsAlongAnIndexInFileOrderFeedTheRun) {
  // A walk along an index that follows the file (blocks 10-17 read ahead
  // in one go): its next miss, just past them, reads twice as far.
  std::vector<int32_t> numbers = {12, 10, 11, 13, 14, 15, 16, 17};
  file_.ReadBlocksAhead(const_cast<TDataCursor*>(a_), 0, 1, numbers);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(file_.Reads(), 1);
  Read(a_, 18, 1);
  ASSERT_EQ(file_.offered.size(), 1u);
  EXPECT_EQ(file_.offered.back(), 16);
  // That miss read 18-33; a shorter run carrying on from it keeps what the
  // walk had earned.
  numbers = {35, 34};
  file_.ReadBlocksAhead(const_cast<TDataCursor*>(a_), 0, 1, numbers);
  Read(a_, 36, 1);
  EXPECT_EQ(file_.offered.back(), 32);
  // Backward the same, from the run's low end; the longest run counts.
  numbers = {150, 60, 149, 148, 147, 100};
  file_.ReadBlocksAhead(const_cast<TDataCursor*>(b_), 0, 2, numbers);
  Read(b_, 146, 2);
  EXPECT_EQ(file_.offered.back(), 8);
  // Scattered blocks (an index unrelated to the file's order) earn a new
  // cursor nothing, and neither does a read ahead without a direction.
  const int cursor_c = 0;
  const TDataCursor* c = reinterpret_cast<const TDataCursor*>(&cursor_c);
  numbers = {90, 110, 130};
  file_.ReadBlocksAhead(const_cast<TDataCursor*>(c), 0, 1, numbers);
  Read(c, 91, 1);
  EXPECT_EQ(file_.offered.back(), 1);
  numbers = {170, 171, 172};
  file_.ReadBlocksAhead(const_cast<TDataCursor*>(c), 0, 0, numbers);
  Read(c, 173, 1);
  EXPECT_EQ(file_.offered.back(), 1);
  const int32_t misses = static_cast<int32_t>(file_.CacheMisses());
  for (int32_t n : {10, 17, 34, 150, 147, 90, 130, 172}) Read(a_, n, 0);
  EXPECT_EQ(static_cast<int32_t>(file_.CacheMisses()), misses);  // all read ahead, with the right bytes  // cached with the right bytes
}

// Records read ahead along an index lie anywhere in the file: blocks a few
// kilobytes apart or less share one read (the gap read and passed over),
// farther ones and a read past 256 KB start another, and only the listed
// blocks enter the cache. Blocks of 1,000 bytes: 4 blocks make the gap.
TEST(ScatteredReadAheadTest, NearBlocksShareAReadAndOnlyTheListedOnesAreCached) {
  constexpr int32_t kSize = 1000;
  constexpr int32_t kCount = 300;
  kelvo_test::TempDir dir;
  const std::string path = dir.File("scattered.dat");
  std::string bytes(kHeader, 'H');
  for (int32_t n = 1; n <= kCount; ++n) bytes.append(kSize, static_cast<char>(ValueOf(n)));
  std::ofstream(path, std::ios::binary) << bytes;
  TableOwnerStub owner;
  RunFile file(&owner);
  file.block_size = kSize;
  file.blocks = kCount;
  file.allowance = kCount;
  file.SetFileName(path);
  file.OpenFile();
  file.InitializeBuffers();
  struct Case {
    std::vector<int32_t> numbers;
    int32_t reads;
    int64_t bytes;  // read from the file
  };
  const Case cases[] = {
      {{18, 10, 14, 12}, 1, 9 * kSize},          // gaps of 2 and 4 blocks: one read of 10-18
      {{30, 35}, 2, 2 * kSize},                  // a gap of 5: two reads
      {{40, 41, 42, 60, 61}, 2, 5 * kSize},      // runs far apart
      {{0, 301, -4, 70}, 1, kSize},              // outside the file: left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.numbers));
    file.FreeBuffers();
    const int32_t reads = file.Reads();
    const int64_t read_bytes = file.TotalReads();
    std::vector<int32_t> numbers = c.numbers;
    file.ReadBlocksAhead(nullptr, 0, 1, numbers);
    EXPECT_EQ(file.Reads() - reads, c.reads);
    EXPECT_EQ(file.TotalReads() - read_bytes, c.bytes);
    int32_t listed = 0;
    for (int32_t n = 1; n <= kCount; ++n) {
      const bool wanted = std::find(c.numbers.begin(), c.numbers.end(), n) != c.numbers.end();
      EXPECT_EQ(file.HasBuffer(n), wanted) << "block " << n;
      if (!file.HasBuffer(n)) continue;
      ++listed;
      TBuffer* cached = nullptr;
      ASSERT_TRUE(file.GetBuffer(nullptr, 0, n, false, 0, cached));
      EXPECT_EQ(cached->Data()[0], ValueOf(n));
      EXPECT_EQ(cached->Data()[kSize - 1], ValueOf(n));
      file.PutBuffer(cached);
    }
    EXPECT_EQ(file.BufferCount(), listed);
    EXPECT_EQ(file.Reads() - reads, c.reads);  // the checks above were hits
  }
  // Every fourth block of the file: one chain of near blocks, cut into
  // reads of at most 256 KB (262 blocks).
  file.FreeBuffers();
  std::vector<int32_t> numbers;
  for (int32_t n = 1; n <= kCount; n += 4) numbers.push_back(n);
  const size_t count = numbers.size();
  const int32_t reads = file.Reads();
  file.ReadBlocksAhead(nullptr, 0, 1, numbers);
  EXPECT_EQ(file.Reads() - reads, 2);
  EXPECT_EQ(file.BufferCount(), static_cast<int32_t>(count));
}

}  // namespace
