/*
 * Tests how values are stored as chains of 512-byte blocks behind a 512-byte header. The fixture
 * creates a data file and a blob file for each test; values are written through the engine,
 * flushed, and then checked as raw bytes or read back after a reopen. Several tests patch bytes
 * while the file is closed, or set bad header numbers in memory, and expect a specific error code.
 * A chain is addressed by its first block number together with a signature that must match on
 * reading.
 */
#include "engine/storage/blob_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "tests/engine/storage/table_files_fixture.h"

using namespace nuxtor;
using storage_test::ErrorOf;
using storage_test::PutU16;
using storage_test::PutU32;
using storage_test::ReadWhole;
using storage_test::U16At;
using storage_test::U32At;
using storage_test::WriteWhole;

namespace {

// Where block n starts with 512-byte blocks, and its header fields.
constexpr size_t Block(int n) { return 512 + static_cast<size_t>(n - 1) * 512; }
// The length is 16 bits wide and the other fields 32, so value bytes start at offset 18 and a
// block holds 512 - 18 = 494 of them.
constexpr size_t kPrev = 0;
constexpr size_t kNext = 4;
constexpr size_t kLength = 8;
constexpr size_t kSignature = 10;
constexpr size_t kTotal = 14;

// The fixed seed makes a value repeatable, so a test can build it again to compare. About six
// bytes in seven are 'x', which keeps the data compressible, while the random rest exposes
// misplaced bytes.
std::vector<uint8_t> Value(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> value(size);
  for (auto& b : value) b = static_cast<uint8_t>(random() % 7 == 0 ? random() : 'x');
  return value;
}

class BlobFileTest : public storage_test::TableFilesTest {
 protected:
  void SetUp() override {
    CreateData(storage_test::SampleFields());
    CreateBlob();
  }

  // Tests that read the file directly call this first, so that both the blocks and the header
  // fields, such as the next ending block, are on disk.
  void Flush() {
    blob_.FlushBuffers();
    blob_.WriteHeader(false);
  }

  void Reopen() {
    blob_.CloseFile();
    blob_.OpenFile();
  }

  // Writes `value` as a new chain with `signature`; returns its first block.
  int32_t Store(const std::vector<uint8_t>& value, int32_t signature) {
    // Zero asks for a new chain; the call replaces it with the number of the first block. Passing
    // an existing number rewrites that chain instead.
    int32_t first = 0;
    EXPECT_TRUE(blob_.WriteBlobChain(nullptr, first, signature, value.data(), static_cast<int32_t>(value.size())));
    return first;
  }

  std::vector<uint8_t> Load(int32_t first, int32_t signature) {
    std::vector<uint8_t> value;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value; after a
    // failure the caller still gets whatever was read.
    EXPECT_EQ(blob_.ReadBlobChain(nullptr, first, signature, value), TBlobChainRead::Read);
    return value;
  }

  // Rewrites the file after `damage`, then reopens so nothing stays cached.
  void Damage(const std::function<void(std::string&)>& damage) {
    blob_.CloseFile();
    std::string bytes = ReadWhole(blob_path_);
    damage(bytes);
    WriteWhole(blob_path_, bytes);
    blob_.OpenFile();
  }
};

TEST_F(BlobFileTest, HeaderIsLaidOutByteForByte) {
  Flush();
  blob_.SetNextFreeBlockNumber(0);
  blob_.WriteHeader(true);
  const std::string bytes = ReadWhole(blob_path_);
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(U32At(bytes, 0), 2u);
  EXPECT_EQ(bytes[8], 6);
  const TMD5Digest signature = MD5String("NUXTOR2026");
  // The 16 signature bytes directly follow the version byte at offset 8, so they end at offset 24.
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(U32At(bytes, 25), 0u);
  EXPECT_EQ(U32At(bytes, 29), 1u);
  EXPECT_EQ(bytes.substr(34), std::string(478, '\0'));
}

TEST_F(BlobFileTest, ThousandBytesFillTwoBlocksAndTwelveBytesOfAThird) {
  const std::vector<uint8_t> value = Value(1000, 1);
  const int32_t first = Store(value, 77);
  EXPECT_EQ(first, 1);
  Flush();

  const std::string bytes = ReadWhole(blob_path_);
  ASSERT_EQ(bytes.size(), 512u + 3 * 512);
  EXPECT_EQ(U32At(bytes, 29), 4u);  // next ending block
  struct Expected {
    uint32_t prev, next, length, signature, total;
  };
  // 494 + 494 + 12 = 1000. The signature and the total length stand in the first block alone, and
  // later blocks hold zero there. The links run both ways, with 0 marking either end.
  const Expected blocks[] = {{0, 2, 494, 77, 1000}, {1, 3, 494, 0, 0}, {2, 0, 12, 0, 0}};
  size_t at = 0;
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const Expected& e = blocks[n - 1];
    const size_t b = Block(n);
    EXPECT_EQ(U32At(bytes, b + kPrev), e.prev);
    EXPECT_EQ(U32At(bytes, b + kNext), e.next);
    EXPECT_EQ(U16At(bytes, b + kLength), e.length);
    EXPECT_EQ(U32At(bytes, b + kSignature), e.signature);
    EXPECT_EQ(U32At(bytes, b + kTotal), e.total);
    EXPECT_EQ(bytes.substr(b + 18, e.length), std::string(value.begin() + at, value.begin() + at + e.length));
    at += e.length;
  }

  Reopen();
  EXPECT_EQ(Load(first, 77), value);
  std::vector<uint8_t> ignored;
  // A stale signature is reported through the result instead of an error, so a caller can tell a
  // changed value from a damaged one.
  EXPECT_EQ(blob_.ReadBlobChain(nullptr, first, 78, ignored), TBlobChainRead::SignatureChanged);
}

TEST_F(BlobFileTest, CompressedValuesStoreTheirCompressedBytesAndReadBackEqual) {
  TFieldDefinition notes = storage_test::SampleFields()[2];
  for (uint8_t level : {0, 1, 9}) {
    SCOPED_TRACE(int{level});
    notes.Compression = level;
    const std::vector<uint8_t> value = Value(5000, level);
    TBlobBuffer buffer(nullptr);
    buffer.SetFieldDefinition(&notes);
    buffer.SetSize(5000);
    std::copy(value.begin(), value.end(), buffer.Buffer());
    buffer.Compress();
    const int32_t stored = buffer.Size();
    // Level 0 must leave the size at 5000, and the other levels must shrink it.
    EXPECT_EQ(stored < 5000, level != 0);
    const int32_t first = Store(std::vector<uint8_t>(buffer.Buffer(), buffer.Buffer() + stored), 5);
    Flush();
    Reopen();

    TBuffer* block = nullptr;
    // A block obtained from GetBuffer is handed back with PutBuffer, here before the chain is read
    // again.
    ASSERT_TRUE(blob_.GetBuffer(nullptr, 0, first, false, 0, block));
    EXPECT_EQ(static_cast<TBlock*>(block)->GetTotalLength(), stored);  // the stored, not the original, length
    blob_.PutBuffer(block);
    TBlobBuffer back(nullptr);
    back.SetFieldDefinition(&notes);
    back.LoadValue(Load(first, 5));
    EXPECT_FALSE(back.IsDirty());
    back.Decompress();
    ASSERT_EQ(back.Size(), 5000);
    EXPECT_TRUE(std::equal(value.begin(), value.end(), back.Buffer()));
  }
}

int g_compress_calls = 0;
// Replaces any input with three zero bytes, so the test can recognise the hook's output by its
// size and then use it as an invalid compressed stream.
void CountingCompress(void*, const uint8_t*, size_t, int32_t, std::vector<uint8_t>& output) {
  ++g_compress_calls;
  output.assign(3, 0);
}

TEST_F(BlobFileTest, EmptyValueIsNotPassedToTheCompressionHook) {
  TFieldDefinition notes = storage_test::SampleFields()[2];
  notes.Compression = 6;
  DataEngine()->SetCompressCallback(nullptr, CountingCompress);
  TBlobBuffer buffer(nullptr);
  buffer.SetFieldDefinition(&notes);
  // The buffer has size 0 here, so both calls must leave it alone although the field asks for
  // compression.
  buffer.Compress();
  buffer.Decompress();
  EXPECT_EQ(g_compress_calls, 0);
  EXPECT_EQ(buffer.Size(), 0);
  buffer.SetSize(10);
  buffer.Compress();
  // The hook sits on the shared data engine, so it is removed before the checks; otherwise later
  // tests would compress through it.
  DataEngine()->SetCompressCallback(nullptr, nullptr);
  EXPECT_EQ(g_compress_calls, 1);
  EXPECT_EQ(buffer.Size(), 3);
  // Stored bytes that are no compressed stream are refused, not trusted.
  EXPECT_EQ(ErrorOf([&] { buffer.Decompress(); }), NUXTOR_UNCOMPRESS);
}

TEST_F(BlobFileTest, RewrittenAndRemovedValuesKeepAndReuseTheirChain) {
  int32_t first = Store(Value(1000, 2), 1);
  const std::vector<uint8_t> small = Value(10, 3);
  // Ten bytes need one block, but the chain keeps the other two: the 1400 bytes written later need
  // three blocks (3 * 494 = 1482) and find them without growing the file.
  ASSERT_TRUE(blob_.WriteBlobChain(nullptr, first, 2, small.data(), 10));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(Load(first, 2), small);
  // Removal empties the value and gives it a new signature, but the first block number stays valid
  // for reading and for a later write.
  ASSERT_TRUE(blob_.RemoveBlobChain(nullptr, first, 3));
  EXPECT_TRUE(Load(first, 3).empty());
  const std::vector<uint8_t> again = Value(1400, 4);
  ASSERT_TRUE(blob_.WriteBlobChain(nullptr, first, 4, again.data(), 1400));
  EXPECT_EQ(blob_.GetHeader().NextEndingBlock, 4);  // blocks 2 and 3 reused
  Flush();
  Reopen();
  EXPECT_EQ(Load(first, 4), again);
  // A second value gets new blocks.
  EXPECT_EQ(Store(Value(20, 5), 6), 4);
}

// Damage in a stored chain ends the read with the corruption error (or the
// premature-end error for a chain that is too short), never a crash.
TEST_F(BlobFileTest, DamagedChainsRaiseInsteadOfReadingWrong) {
  const std::vector<uint8_t> value = Value(1000, 6);
  Store(value, 9);
  Flush();
  blob_.CloseFile();
  const std::string good = ReadWhole(blob_path_);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  // The stored chain is 1 -> 2 -> 3 with 494, 494 and 12 bytes. A total of 1483 is one more than
  // three blocks can hold, and block 4 is the first past the end. Cutting the chain after block 2
  // yields 988 bytes, and shortening block 2 to 100 yields 606, both under the stored total of
  // 1000, hence the premature-end code.
  const Case cases[] = {
      {"sound", [](std::string&) {}, 0},
      {"length beyond the data area", [](std::string& b) { PutU16(b, Block(2) + kLength, 600); }, NUXTOR_MEMOCORRUPT},
      {"total beyond every block", [](std::string& b) { PutU32(b, Block(1) + kTotal, 1483); }, NUXTOR_MEMOCORRUPT},
      {"negative total", [](std::string& b) { PutU32(b, Block(1) + kTotal, 0xFFFFFFF0u); }, NUXTOR_MEMOCORRUPT},
      {"next past the end", [](std::string& b) { PutU32(b, Block(1) + kNext, 4); }, NUXTOR_MEMOCORRUPT},
      {"negative next", [](std::string& b) { PutU32(b, Block(2) + kNext, 0xFFFFFFFFu); }, NUXTOR_MEMOCORRUPT},
      {"loop back to the first block", [](std::string& b) { PutU32(b, Block(2) + kNext, 1); }, NUXTOR_MEMOCORRUPT},
      {"chain ends early", [](std::string& b) { PutU32(b, Block(2) + kNext, 0); }, NUXTOR_ENDOFBLOB},
      {"short middle block", [](std::string& b) { PutU16(b, Block(2) + kLength, 100); }, NUXTOR_ENDOFBLOB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the sound bytes, so damage does not add up from one case to the next.
    std::string bytes = good;
    c.damage(bytes);
    WriteWhole(blob_path_, bytes);
    // Opening still succeeds because the header is untouched; the error has to come from reading
    // the chain.
    blob_.OpenFile();
    std::vector<uint8_t> read;
    EXPECT_EQ(ErrorOf([&] { blob_.ReadBlobChain(nullptr, 1, 9, read); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(read, value);
    }
    blob_.CloseFile();
  }
  WriteWhole(blob_path_, good);
  blob_.OpenFile();
  std::vector<uint8_t> read;
  // The first block number comes from the caller, so it is range-checked as well: 4 lies past the
  // last block, and -1 is negative.
  EXPECT_EQ(ErrorOf([&] { blob_.ReadBlobChain(nullptr, 4, 9, read); }), NUXTOR_MEMOCORRUPT);
  EXPECT_EQ(ErrorOf([&] { blob_.ReadBlobChain(nullptr, -1, 9, read); }), NUXTOR_MEMOCORRUPT);
}

TEST_F(BlobFileTest, BlockDataBeyondTheDataAreaIsAnInvalidLength) {
  TBlock* block = nullptr;
  ASSERT_TRUE(blob_.GetNextFreeBlock(nullptr, block));
  std::vector<uint8_t> bytes(600, 1);
  EXPECT_EQ(blob_.GetBufferSize(), 494);
  EXPECT_EQ(BlobBlockBufferSize(512), 494);
  EXPECT_EQ(BlobBlockCount(1000, 0, 512), 3);
  // With 988 bytes already placed, the remaining 12 fit in one block.
  EXPECT_EQ(BlobBlockCount(1000, 988, 512), 1);
  EXPECT_EQ(ErrorOf([&] { block->PutBlockData(0, 495, bytes.data()); }), NUXTOR_INVALIDBLOBLEN);
  // Offset and size are checked together: each fits alone, but 400 + 100 = 500 exceeds 494.
  EXPECT_EQ(ErrorOf([&] { block->PutBlockData(400, 100, bytes.data()); }), NUXTOR_INVALIDBLOBLEN);
  EXPECT_EQ(ErrorOf([&] { block->GetBlockData(0, 495, bytes.data()); }), NUXTOR_INVALIDBLOBLEN);
  EXPECT_EQ(block->PutBlockData(0, 494, bytes.data()), 494);
  EXPECT_EQ(block->GetLength(), 494);
  // A shorter write at offset 0 also lowers the block's length from 494 to 12, which limits the
  // read that follows.
  EXPECT_EQ(block->PutBlockData(0, 12, bytes.data()), 12);
  EXPECT_EQ(block->GetBlockData(0, 494, bytes.data()), 12);  // no more than the block holds
  blob_.PutBuffer(block);
}

TEST_F(BlobFileTest, FreeBlockHeadIsCheckedBeforeItIsTaken) {
  // Zero means no block and passes even in an empty file; 1 fails until a first block exists.
  EXPECT_TRUE(blob_.CheckBlockNumber(0));
  EXPECT_FALSE(blob_.CheckBlockNumber(1));
  Store(Value(1000, 7), 3);  // blocks 1-3, a live chain
  EXPECT_TRUE(blob_.CheckBlockNumber(3));
  EXPECT_FALSE(blob_.CheckBlockNumber(4));
  TBlock* block = nullptr;
  ASSERT_TRUE(blob_.GetNextFreeBlock(nullptr, block));  // block 4, new
  const int32_t spare = block->Number();
  blob_.PutBuffer(block);
  Flush();

  // These numbers are within range, so a range check alone would accept them; taking one would
  // overwrite part of the stored value.
  for (int32_t live : {1, 2, 3}) {
    SCOPED_TRACE(live);
    blob_.SetNextFreeBlockNumber(live);
    EXPECT_EQ(ErrorOf([&] { blob_.GetNextFreeBlock(nullptr, block); }), NUXTOR_MEMOCORRUPT);
  }
  blob_.SetNextFreeBlockNumber(9);
  EXPECT_EQ(ErrorOf([&] { blob_.GetNextFreeBlock(nullptr, block); }), NUXTOR_MEMOCORRUPT);
  // The header check looks at the range and accepts live block 1, which is caught when the block
  // is taken. With four blocks in the file, 5 is out of range and fails here.
  blob_.SetNextFreeBlockNumber(1);
  EXPECT_EQ(ErrorOf([&] { blob_.CheckHeader(); }), 0);
  blob_.SetNextFreeBlockNumber(5);
  EXPECT_EQ(ErrorOf([&] { blob_.CheckHeader(); }), NUXTOR_HEADERCORRUPT);

  // The value survived every refused take.
  Reopen();
  EXPECT_EQ(Load(1, 3), Value(1000, 7));
  // A truly free block is taken and the chain moves on.
  blob_.SetNextFreeBlockNumber(spare);
  ASSERT_TRUE(blob_.GetNextFreeBlock(nullptr, block));
  EXPECT_EQ(block->Number(), spare);
  blob_.PutBuffer(block);
  EXPECT_EQ(blob_.GetNextFreeBlockNumber(), 5);
}

TEST_F(BlobFileTest, DamagedHeaderIsRefusedAtOpen) {
  Flush();
  blob_.CloseFile();
  const std::string good = ReadWhole(blob_path_);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    uint16_t code;
  };
  const Case cases[] = {
      {"older version", [](std::string& b) { b[8] = 4; }, NUXTOR_OLDVERSION},
      {"unknown version", [](std::string& b) { b[8] = 60; }, NUXTOR_BADSIGNATURE},
      {"foreign signature", [](std::string& b) { b[24] ^= 0x80; }, NUXTOR_BADSIGNATURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    WriteWhole(blob_path_, bytes);
    EXPECT_EQ(ErrorOf([&] { blob_.OpenFile(); }), c.code);
    // A refused open must leave the file closed, which also lets the next case rewrite it.
    EXPECT_FALSE(blob_.IsOpen());
  }
  WriteWhole(blob_path_, good);
  // The blob file is sound again at this point; the refusal comes from the changed header of the
  // data file, which the blob file must agree with.
  data_.UpdateHeader(0, 0, 0, false, TMD5Digest{}, "", 1024, 0, 0);
  EXPECT_EQ(ErrorOf([&] { blob_.OpenFile(); }), NUXTOR_HEADERCORRUPT);
  EXPECT_FALSE(blob_.IsOpen());
}

TEST_F(BlobFileTest, EncryptedTableEnciphersHeaderAndBlocks) {
  blob_.CloseFile();
  // The flag is set while the file is closed, and the file is then created anew, so that its
  // header is enciphered from the start.
  owner_.encrypted = true;
  CreateBlob();
  const std::vector<uint8_t> value = Value(600, 8);
  const int32_t first = Store(value, 4);
  Flush();
  const std::string bytes = ReadWhole(blob_path_);
  EXPECT_NE(bytes[8], 6);  // the version byte is enciphered
  EXPECT_NE(U32At(bytes, Block(1) + kTotal), 600u);
  // Reading after a reopen shows that the enciphered bytes on disk, not cached blocks, give the
  // value back.
  Reopen();
  EXPECT_EQ(Load(first, 4), value);
}

}  // namespace
