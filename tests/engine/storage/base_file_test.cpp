/*
 * Tests file access at two levels: base files used directly through handles, and TEngineFile,
 * which reaches a base file by name and turns failures into engine errors. One fixture runs the
 * same checks on a disk file, a memory file and a memory file that has spilled to disk, since the
 * three must behave alike. A handle has its own position, while the bytes are shared. The chunks
 * of a spillable memory file count against a budget kept by the global engine, so tests that
 * change the budget must set it back.
 */
#include "engine/storage/base_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

// Moves the handle, then cuts the string to what Read returns, so a read across the end gives a
// shorter string and no padding zeros.
std::string ReadAt(TBaseFile& file, int32_t handle, int64_t position, int64_t count) {
  file.Seek(handle, position, SeekFromBeginning);
  std::string bytes(static_cast<size_t>(count), '\0');
  bytes.resize(static_cast<size_t>(file.Read(handle, bytes.data(), count)));
  return bytes;
}

// The position may lie past the end, in which case the file grows. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void WriteAt(TBaseFile& file, int32_t handle, int64_t position, const std::string& bytes) {
  file.Seek(handle, position, SeekFromBeginning);
  ASSERT_EQ(file.Write(handle, bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
}


enum class Kind { Memory, Physical, Spilled };

// Runs the same checks on both kinds of base file, and on a memory file
// that went past the result memory budget at its first byte.
class BothKinds : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Physical) {
      file_ = std::make_unique<TPhysicalFile>(dir_.File("t.dat"));
    } else {
      auto memory = std::make_unique<TMemoryFile>("mem/t.dat");
      if (GetParam() == Kind::Spilled) {
        // With a budget of 0 even the first chunk is too much, so the first write moves the file
        // to disk. Both settings must be made before that write.
        DataEngine()->SetResultMemoryBudget(0);
        memory->SetSpillDirectory(dir_.path() + "/");
      }
      file_ = std::move(memory);
    }
    // CreateNew also opens the file and returns its first handle. Open adds a second one on the
    // same bytes.
    first_ = file_->CreateNew();
    second_ = file_->Open();
    ASSERT_GT(first_, 0);
    ASSERT_GT(second_, first_);
  }
  void TearDown() override {
    if (GetParam() == Kind::Spilled) {
      // Asked only after the test body has run, so a test on this fixture must write at least one
      // byte or its spilled run fails here.
      EXPECT_TRUE(static_cast<TMemoryFile&>(*file_).Spilled());
      // The handles are still open at this point, so the spill file is in use and yet has no entry
      // in the directory.
      EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));  // nameless
      DataEngine()->SetResultMemoryBudget(kDefaultBudget);
    }
    file_->Close(first_);
    file_->Close(second_);
    EXPECT_EQ(file_->UseCount(), 0);
  }

  // 64 MiB, put back after a spilled run; the budget test further down restores the same amount.
  static constexpr int64_t kDefaultBudget = 64LL * 1024 * 1024;

  kelvo_test::TempDir dir_;
  std::unique_ptr<TBaseFile> file_;
  int32_t first_ = 0;
  int32_t second_ = 0;
};

}  // namespace

TEST_P(BothKinds, HandlesKeepTheirOwnPositions) {
  EXPECT_EQ(file_->UseCount(), 2);
  const std::string data = "0123456789";
  ASSERT_EQ(file_->Write(first_, data.data(), 10), 10);
  // A seek by 0 from the current position reports where a handle stands: the write moved the first
  // to 10 and left the second at 0.
  EXPECT_EQ(file_->Seek(first_, 0, SeekFromCurrent), 10);
  EXPECT_EQ(file_->Seek(second_, 0, SeekFromCurrent), 0);
  char bytes[4];
  ASSERT_EQ(file_->Read(second_, bytes, 4), 4);
  EXPECT_EQ(std::string(bytes, 4), "0123");
  // Offsets from the end are negative to go backwards: 10 - 3 = 7.
  EXPECT_EQ(file_->Seek(second_, -3, SeekFromEnd), 7);
  EXPECT_EQ(ReadAt(*file_, second_, 7, 10), "789");  // across the end: what is left
  EXPECT_EQ(ReadAt(*file_, second_, 20, 4), "");     // past the end: nothing
  EXPECT_EQ(file_->GetFileSize(), 10);
  EXPECT_EQ(file_->Read(999, bytes, 4), 0);  // unknown handle
}

TEST_P(BothKinds, ZeroByteWriteEndsTheFileAndGrowthReadsZeros) {
  WriteAt(*file_, first_, 0, std::string(100, 'a'));
  file_->Seek(first_, 40, SeekFromBeginning);
  // A write of no bytes cuts the file at the handle's position, here from 100 bytes to 40.
  ASSERT_EQ(file_->Write(first_, nullptr, 0), 0);
  EXPECT_EQ(file_->GetFileSize(), 40);
  // Extending again must not bring back the bytes cut off before.
  WriteAt(*file_, first_, 90, "z");
  // Bytes 38 and 39 survived the cut, 40 to 89 must be zeros although they once held 'a', and 'z'
  // stands at 90: 2 + 50 + 1 = 53.
  EXPECT_EQ(ReadAt(*file_, second_, 38, 53), "aa" + std::string(50, '\0') + "z");
}

INSTANTIATE_TEST_SUITE_P(BaseFile, BothKinds, ::testing::Values(Kind::Memory, Kind::Physical, Kind::Spilled),
                         [](const auto& info) {
                           // Gives the runs readable names in place of an index.
                           return info.param == Kind::Memory ? "Memory"
                                  : info.param == Kind::Physical ? "Physical"
                                                                 : "Spilled";
                         });

TEST(MemoryFile, ASpillableFileMovesPastTheBudgetWithItsBytesAndComesBackWhenRecreated) {
  kelvo_test::TempDir dir;
  // ChunkSize + 300 bytes need two chunks, which reaches this budget without passing it.
  DataEngine()->SetResultMemoryBudget(2 * TMemoryFile::ChunkSize);
  // The counter is shared by all memory files, so the checks compare with its value at the start.
  const int64_t held_before = TMemoryFile::HeldResultBytes();
  {
    TMemoryFile file("m.dat");
    file.SetSpillDirectory(dir.path() + "/");
    const int32_t handle = file.CreateNew();
    std::string data(TMemoryFile::ChunkSize + 300, '\0');
    // The pattern repeats every 253 bytes, so data moved to another offset would show unless the
    // shift is a multiple of that.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 253);
    WriteAt(file, handle, 0, data);
    EXPECT_FALSE(file.Spilled());
    EXPECT_EQ(TMemoryFile::HeldResultBytes(), held_before + 2 * TMemoryFile::ChunkSize);
    // The third chunk would pass the budget: the bytes move, the chunks go.
    WriteAt(file, handle, 2 * TMemoryFile::ChunkSize + 10, "fin");
    EXPECT_TRUE(file.Spilled());
    EXPECT_EQ(TMemoryFile::HeldResultBytes(), held_before);
    EXPECT_EQ(file.FileBufferSize(), 0);
    // Three bytes written from 10 into the third chunk end at 13.
    EXPECT_EQ(file.GetFileSize(), 2 * TMemoryFile::ChunkSize + 13);
    EXPECT_EQ(ReadAt(file, handle, 0, static_cast<int64_t>(data.size())), data);
    // Ten bytes are asked for but five are left: two zeros from the gap and the three letters.
    EXPECT_EQ(ReadAt(file, handle, 2 * TMemoryFile::ChunkSize + 8, 10), std::string(2, '\0') + "fin");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Created again it starts in memory.
    file.Close(handle);
    const int32_t again = file.CreateNew();
    EXPECT_FALSE(file.Spilled());
    WriteAt(file, again, 0, "x");
    // A single byte still takes up a whole chunk.
    EXPECT_EQ(TMemoryFile::HeldResultBytes(), held_before + TMemoryFile::ChunkSize);
    file.Close(again);
  }
  // By now the inner block has destroyed the file, and its last chunk must no longer count.
  EXPECT_EQ(TMemoryFile::HeldResultBytes(), held_before);
  DataEngine()->SetResultMemoryBudget(64LL * 1024 * 1024);
}

TEST(MemoryFile, WritesAcrossChunksAndGrowsWholeZeroedChunks) {
  TMemoryFile file("m.dat");
  const int32_t handle = file.CreateNew();
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  // Starts 500 bytes before the boundary, so that half of the data lands in each of two chunks.
  WriteAt(file, handle, TMemoryFile::ChunkSize - 500, data);
  EXPECT_EQ(file.FileBufferSize(), 2 * TMemoryFile::ChunkSize);
  EXPECT_EQ(ReadAt(file, handle, TMemoryFile::ChunkSize - 500, 1000), data);
  EXPECT_EQ(ReadAt(file, handle, 0, 4), std::string(4, '\0'));

  // A tail cut at a chunk boundary is dropped; a later write far beyond
  // gets fresh zeroed chunks.
  file.Seek(handle, 10, SeekFromBeginning);
  file.Write(handle, nullptr, 0);
  WriteAt(file, handle, 3 * TMemoryFile::ChunkSize, "q");
  // This range held `data` before the cut at byte 10. Its first half lies in the chunk that was
  // kept and its second in one that was dropped; both must read as zeros.
  EXPECT_EQ(ReadAt(file, handle, TMemoryFile::ChunkSize - 500, 1000), std::string(1000, '\0'));

  file.Seek(handle, 0, SeekFromBeginning);
  file.Write(handle, nullptr, 0);
  // A cut at 0 gives up the first chunk too.
  EXPECT_EQ(file.FileBufferSize(), 0);
  file.Close(handle);
}

TEST(MemoryFile, LockRegionsNeverOverlap) {
  TMemoryFile file("m.dat");
  ASSERT_TRUE(file.Lock(100, 10));  // bytes 100..109
  struct Case {
    int64_t offset, length;
    bool granted;
  } cases[] = {
      {100, 10, false}, {100, 1, false}, {105, 2, false}, {95, 6, false},   {109, 5, false},
      {90, 40, false},  {110, 1, true},  {99, 1, true},   {0, 0, false},    {INT64_MAX, 2, false},
  };
  // The cases share one file and granted locks stay, so their order matters. 95+6 covers 95 to 100
  // and fails on its last byte, while 110 and 99 only touch the held region. A length of 0 is
  // refused, and so is INT64_MAX+2, whose end would overflow.
  for (const Case& c : cases) {
    EXPECT_EQ(file.Lock(c.offset, c.length), c.granted) << c.offset << "+" << c.length;
  }
  // Only a whole region as it was locked can be released, not a byte inside it.
  EXPECT_FALSE(file.Unlock(101, 1));
  EXPECT_TRUE(file.Unlock(110, 1));
  EXPECT_TRUE(file.Unlock(100, 10));
  int32_t index = -1;
  // When nothing starts at the offset, the index tells where such a region would go in the sorted
  // list.
  EXPECT_FALSE(file.FindLock(100, index));
  EXPECT_EQ(index, 1);  // after the region at 99
}

TEST(MemoryFile, LastCloseDropsLocksLeftBehind) {
  TMemoryFile file("m.dat");
  const int32_t first = file.CreateNew();
  const int32_t second = file.Open();
  ASSERT_TRUE(file.Lock(100, 10));
  // Lock takes no handle, so the region belongs to the file and outlives the handle that was open
  // when it was made.
  file.Close(first);
  EXPECT_FALSE(file.Lock(100, 10)) << "a handle is still open";
  file.Close(second);
  const int32_t again = file.Open();
  EXPECT_TRUE(file.Lock(100, 10));
  file.Close(again);
}

TEST(PhysicalFile, ReadOnlyAttributeOpensReadOnly) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("ro.dat");
  // The temporary stream is closed at the end of the statement, so the byte is written before the
  // mode changes.
  std::ofstream(path) << "x";
  chmod(path.c_str(), 0444);
  TEngineFile file;
  file.SetFileName(path);
  file.OpenFile();
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_TRUE(file.MarkedReadOnly());
  EXPECT_EQ(ErrorOf([&] { file.Write("y", 1); }), NUXTOR_WRITEERR);
  file.CloseFile();
  chmod(path.c_str(), 0644);
}

TEST(EngineFile, ShortReadsAndMissingFiles) {
  kelvo_test::TempDir dir;
  TEngineFile file;
  file.SetFileName(dir.File("t.dat"));
  EXPECT_EQ(ErrorOf([&] { file.OpenFile(); }), NUXTOR_OSENOENT);
  char byte;
  EXPECT_EQ(ErrorOf([&] { file.Read(&byte, 1); }), NUXTOR_READERR);  // not open
  EXPECT_EQ(ErrorOf([&] { file.Write(&byte, 1); }), NUXTOR_WRITEERR);

  file.CreateFile();
  file.WriteString("hola");
  file.WriteString(std::string(300, 'x'));  // cut to 255
  // A string is stored after one length byte: 1 + 4 for "hola" and 1 + 255 for the cut one.
  EXPECT_EQ(file.GetSize(), 5 + 256);
  file.Seek(0, SeekFromBeginning);
  std::string text;
  file.ReadString(text);
  EXPECT_EQ(text, "hola");
  file.ReadString(text);
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(file.GetPos(), 5 + 256);

  char bytes[8];
  file.Seek(-3, SeekFromEnd);
  // The third argument allows a short read and returns its count; without it the same read throws.
  EXPECT_EQ(file.Read(bytes, 8, true), 3);
  file.Seek(-3, SeekFromEnd);
  // Caught here and not through ErrorOf, because the file name inside the error is checked as well
  // as its code.
  try {
    file.Read(bytes, 8);
    FAIL();
  } catch (const ENUXTOREngineError& error) {
    EXPECT_EQ(error.ErrorCode, NUXTOR_READERR);
    EXPECT_EQ(error.ErrorTableName, dir.File("t.dat"));
  }
}

TEST(EngineFile, InjectedFailuresSurfaceAsEngineErrors) {
  kelvo_test::TempDir dir;
  TEngineFile file;
  file.SetFileName(dir.File("t.dat"));
  file.CreateFile();
  file.Write("abcd", 4);

  // An armed fault fails one operation of its kind and is then used up, so it is armed anew for
  // each check.
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(ErrorOf([&] { file.Write("efgh", 4); }), NUXTOR_WRITEERR);
  OSFailNext(TOSFault::Write);
  EXPECT_EQ(ErrorOf([&] { file.Write(nullptr, 0); }), NUXTOR_WRITEERR);  // truncation
  file.Seek(0, SeekFromBeginning);
  OSFailNext(TOSFault::Read);
  char bytes[4];
  EXPECT_EQ(ErrorOf([&] { file.Read(bytes, 4); }), NUXTOR_READERR);
  OSFailNext(TOSFault::Lock);
  EXPECT_FALSE(file.LockRegion(0, 1, true));
  EXPECT_TRUE(file.LockRegion(0, 1, true));
  EXPECT_EQ(file.GetSize(), 4);  // nothing half-written
}

TEST(EngineFile, LockRegionsOfBothKinds) {
  kelvo_test::TempDir dir;
  for (const bool in_memory : {false, true}) {
    TEngineFile first, second;
    first.SetInMemory(in_memory);
    first.SetFileName(in_memory ? "mem/locks.dat" : dir.File("locks.dat"));
    first.CreateFile();
    // The file outlives its last close, in memory too, so both objects can open it by name below.
    first.CloseFile();
    for (TEngineFile* file : {&first, &second}) {
      file->SetInMemory(in_memory);
      file->SetFileName(first.FileName());
      file->OpenFile();
    }
    // Both objects must reach the same base file, as that is where their locks meet.
    ASSERT_EQ(first.BaseFile(), second.BaseFile());
    // The third argument locks when true and releases when false. The region ends at INT64_MAX -
    // 1, so the sum of offset and length does not overflow.
    EXPECT_TRUE(first.LockRegion(INT64_MAX - 10, 10, true));
    EXPECT_FALSE(second.LockRegion(INT64_MAX - 1, 1, true)) << in_memory;
    EXPECT_TRUE(second.LockRegion(INT64_MAX - 11, 1, true));
    EXPECT_TRUE(first.LockRegion(INT64_MAX - 10, 10, false));
    EXPECT_TRUE(second.LockRegion(INT64_MAX - 1, 1, true));

    // One-byte regions let go of at once, and only when each is one.
    for (int64_t byte = 100; byte < 105; ++byte) EXPECT_TRUE(first.LockRegion(byte, 1, true));
    EXPECT_TRUE(first.LockRegion(105, 2, true));
    EXPECT_FALSE(first.UnlockBytes(103, 4)) << "105 is part of a longer region";
    EXPECT_FALSE(first.UnlockBytes(99, 3)) << "99 is not held";
    EXPECT_FALSE(second.LockRegion(100, 1, true)) << "a refused release lets go of nothing";
    // Lets go of 101 to 103 in one call; 100 and 104 stay held, as the next attempts show.
    EXPECT_TRUE(first.UnlockBytes(101, 3));
    EXPECT_TRUE(second.LockRegion(102, 1, true));
    EXPECT_FALSE(second.LockRegion(100, 1, true));
    EXPECT_FALSE(second.LockRegion(104, 1, true));
    EXPECT_FALSE(second.LockRegion(105, 1, true));
    EXPECT_TRUE(first.UnlockBytes(100, 1));
    EXPECT_TRUE(first.LockRegion(105, 2, false));
    second.CloseFile();
    first.CloseFile();
    // A memory file has to be deleted by name, while the disk file goes with the temporary
    // directory.
    if (in_memory) first.DeleteFile();
  }
}
