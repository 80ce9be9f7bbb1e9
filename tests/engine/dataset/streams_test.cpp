/*
 * Exercises the in-memory stream: position arithmetic, reads and writes at and past the end,
 * refused seeks and sizes, and whole-stream copies. Each test builds its own streams, so nothing
 * carries over from one to the next. Inside a test the order of steps matters, because the
 * position and contents left by one call are the starting point of the next.
 */
#include "engine/dataset/streams.h"

#include <gtest/gtest.h>

#include "engine/storage/engine_error.h"

namespace nuxtor {
namespace {

TEST(MemoryStream, ReadsWritesAndSeeks) {
  TMemoryStream stream;
  stream.WriteBuffer("abcdef", 6);
  EXPECT_EQ(stream.Position(), 6);
  // Six bytes less two gives 4, so the read of five below is cut to two.
  EXPECT_EQ(stream.Seek(-2, soEnd), 4);
  char two[2] = {};
  EXPECT_EQ(stream.Read(two, 5), 2);
  EXPECT_EQ(std::string(two, 2), "ef");
  EXPECT_EQ(stream.Read(two, 1), 0);  // at the end
  // Past the end: reading gives nothing, writing fills the gap with zeros.
  stream.SetPosition(8);
  EXPECT_EQ(stream.Read(two, 1), 0);
  stream.WriteBuffer("z", 1);
  EXPECT_EQ(stream.Memory(), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 'z'}));
  stream.SetSize(3);
  stream.SetPosition(0);
  EXPECT_EQ(stream.ReadAll(), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_THROW(stream.ReadBuffer(two, 1), EDatabaseError);
}

TEST(MemoryStream, NegativePositionsAreRefusedAndPositionsAre64Bit) {
  TMemoryStream stream;
  stream.WriteBuffer("abc", 3);
  EXPECT_THROW(stream.Seek(-1, soBeginning), EDatabaseError);
  EXPECT_THROW(stream.Seek(-4, soEnd), EDatabaseError);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Seek(int64_t{5} << 30, soBeginning), int64_t{5} << 30);
  // The position is already 5 * 2^30 here, so adding INT64_MAX would overflow.
  EXPECT_THROW(stream.Seek(INT64_MAX, soCurrent), EDatabaseError);
  EXPECT_THROW(stream.SetSize(-1), EDatabaseError);
}

TEST(MemoryStream, CopiesAndLoadsWholeStreams) {
  TMemoryStream source;
  std::vector<uint8_t> image(2307);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  source.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  TMemoryStream copy;
  // A count of 0 copies the entire source, although the write left its position at the end.
  EXPECT_EQ(copy.CopyFrom(source, 0), 2307);
  EXPECT_EQ(copy.Memory(), image);
  TMemoryStream loaded;
  loaded.WriteBuffer("old", 3);
  loaded.LoadFromStream(source);
  EXPECT_EQ(loaded.Memory(), image);
  EXPECT_EQ(loaded.Position(), 0);
}

}  // namespace
}  // namespace nuxtor
