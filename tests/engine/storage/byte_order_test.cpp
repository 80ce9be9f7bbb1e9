/*
 * Pins the byte layout of the fixed-offset field readers and writers, and the error code they
 * raise when a field doesn't fit its buffer. Filler bytes around the fields reveal a write that
 * strays. The code raised is either the default or the one the caller passes as last argument, and
 * the tests tell the two apart.
 */
#include "engine/storage/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/storage/engine_error.h"

namespace nuxtor {
namespace {

// Returns 0 when nothing is thrown; an exception of another type passes through and fails the
// test.
uint16_t DamageCodeOf(auto&& action) {
  try {
    action();
  } catch (const ENUXTOREngineError& error) {
    return error.ErrorCode;
  }
  return 0;
}

TEST(ByteOrder, FieldsAreLittleEndianAtTheirOffsets) {
  std::vector<uint8_t> buffer(32, 0xEE);
  // The fields lie back to back at bytes 1-2, 3-6, 7-14 and 15-22, so bytes 0 and 23 must keep
  // their 0xEE.
  WriteU16(buffer, 1, 0x1234);
  WriteI32(buffer, 3, -2);
  WriteI64(buffer, 7, std::numeric_limits<int64_t>::min());
  WriteDouble(buffer, 15, 1.0);
  const std::vector<uint8_t> expected = {0xEE, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,
                                         0,    0,    0,    0x80, 0,    0,    0,    0,    0,    0,    0xF0,
                                         0x3F, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 24), expected);
  EXPECT_EQ(ReadU16(buffer, 1), 0x1234);
  EXPECT_EQ(ReadI32(buffer, 3), -2);
  EXPECT_EQ(ReadU32(buffer, 3), 0xFFFFFFFEu);
  EXPECT_EQ(ReadI64(buffer, 7), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ReadDouble(buffer, 15), 1.0);
}

TEST(ByteOrder, OutOfBoundsRaisesTheCallersDamageCode) {
  std::vector<uint8_t> buffer(8);
  EXPECT_EQ(DamageCodeOf([&] { ReadU32(buffer, 5); }), 8961);
  EXPECT_EQ(DamageCodeOf([&] { ReadU64(buffer, 1, 8962); }), 8962);
  // Adding the 2-byte width to SIZE_MAX would wrap to 1 and look in bounds.
  EXPECT_EQ(DamageCodeOf([&] { WriteU16(buffer, SIZE_MAX, 1, 8965); }), 8965);  // no wrap-around
  // Bytes 0 to 7 fill the buffer exactly, which is allowed.
  EXPECT_EQ(DamageCodeOf([&] { ReadU64(buffer, 0); }), 0);
}

TEST(ByteOrder, ShortStrings) {
  std::vector<uint8_t> buffer(12, 0xAA);
  // The length byte sits at 1 and the ten characters at 2 to 11, up to the buffer's end.
  EXPECT_EQ(WriteShortString(buffer, 1, 10, "NUXTOR"), 6u);
  EXPECT_EQ(buffer[1], 6);
  EXPECT_EQ(buffer[11], 0);  // unused bytes zeroed
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(ReadShortString(buffer, 1, 10), "NUXTOR");

  EXPECT_EQ(WriteShortString(buffer, 1, 10, "demasiado largo"), 10u);  // cut, and says so
  EXPECT_EQ(ReadShortString(buffer, 1, 10), "demasiado ");

  buffer[1] = 11;  // a length beyond the capacity is damage, not an over-read
  EXPECT_EQ(DamageCodeOf([&] { ReadShortString(buffer, 1, 10, 8962); }), 8962);
  // From offset 2 the field needs 1 + 10 bytes and would end at 13, past the 12 there are.
  EXPECT_EQ(DamageCodeOf([&] { ReadShortString(buffer, 2, 10); }), 8961);  // field past the end
}

}  // namespace
}  // namespace nuxtor
