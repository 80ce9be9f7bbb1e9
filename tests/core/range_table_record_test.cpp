// The 968-byte range table against an image written byte by byte.
#include "core/range_table_record.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The layout is 8 header bytes, then 15 Ventas rows from offset 8 and 15 Cobros rows from 488,
// each row four 8-byte amounts: 8 + 30 * 32 = 968. Amounts are counts of ten-thousandths with the
// lowest byte first, so 40 42 0F is 0x0F4240 = 1000000, or 100.00.
std::vector<uint8_t> HandImage() {
  std::vector<uint8_t> image(968, 0);
  image[0] = 1;  // results in percent; ranges not
  // Writes just the low bytes of an amount; the rest are already zero, which suits only positive
  // values. The offset is a copy, so advancing it does not affect the caller.
  auto put = [&](std::size_t offset, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) image[offset++] = byte;
  };
  put(16, {0x40, 0x42, 0x0F});  // Ventas 0: to 100.00
  put(24, {0x50, 0xC3});        //           result 5.00
  put(40, {0x40, 0x42, 0x0F});  // Ventas 1: from 100.00
  put(48, {0x80, 0x84, 0x1E});  //           to 200.00
  put(56, {0xF8, 0x24, 0x01});  //           result 7.50
  put(488, {0x10, 0x27});       // Cobros 0: 1, 2, 3
  put(496, {0x20, 0x4E});
  put(504, {0x30, 0x75});
  return image;
}

TEST(RangeTableRecordTest, HandImageDecodesAndEncodesBack) {
  const std::vector<uint8_t> image = HandImage();
  const RegTablasToleran record = TablasToleranFromImage(image);
  EXPECT_TRUE(record.EjeXPorcent);
  EXPECT_FALSE(record.EjeYPorcent);
  EXPECT_EQ(record.EjesVentas[0], (EjesTabla{Curr("0"), Curr("100"), Curr("5"), {}}));
  EXPECT_EQ(record.EjesVentas[1], (EjesTabla{Curr("100"), Curr("200"), Curr("7.5"), {}}));
  EXPECT_EQ(record.EjesCobros[0], (EjesTabla{Curr("1"), Curr("2"), Curr("3"), {}}));
  for (int i = 2; i < kTablaRows; ++i) EXPECT_EQ(record.EjesVentas[i], EjesTabla{}) << i;
  for (int i = 1; i < kTablaRows; ++i) EXPECT_EQ(record.EjesCobros[i], EjesTabla{}) << i;
  const auto encoded = TablasToleranImage(record);
  EXPECT_EQ(std::vector<uint8_t>(encoded.begin(), encoded.end()), image);
}

TEST(RangeTableRecordTest, NegativeValuesFlagsPaddingAndEjeZ1) {
  RegTablasToleran record;
  record.EjesVentas[14].EjeZ = Curr("-1");
  record.EjesVentas[3].EjeZ1 = Curr("9");  // never written
  const auto image = TablasToleranImage(record);
  // The third amount of the last Ventas row, at byte 472. -1 is the count -10000, whose two's
  // complement fills the upper bytes with FF.
  const std::size_t at = 8 + 32 * 14 + 16;
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + at, image.begin() + at + 8),
            (std::vector<uint8_t>{0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(TablasToleranFromImage(image).EjesVentas[14].EjeZ, Curr("-1"));
  for (int byte = 0; byte < 8; ++byte) EXPECT_EQ(image[8 + 32 * 3 + 24 + byte], 0) << byte;

  std::vector<uint8_t> odd = HandImage();
  odd[1] = 2;                       // any non-zero flag is true
  for (int i = 2; i < 8; ++i) odd[i] = 0xAA;  // padding
  odd[8 + 24] = 0x55;               // EjeZ1 of Ventas 0
  const RegTablasToleran read = TablasToleranFromImage(odd);
  EXPECT_TRUE(read.EjeYPorcent);
  // EjeZ1 is ignored when read as well as when written, so the stray byte disappears.
  EXPECT_EQ(read.EjesVentas[0].EjeZ1, Currency());
  const auto normal = TablasToleranImage(read);
  EXPECT_EQ(normal[1], 1);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(normal[i], 0);
  EXPECT_EQ(normal[8 + 24], 0);
}

TEST(RangeTableRecordTest, ShortImagesReadZerosAndLongOnesAreCut) {
  std::vector<uint8_t> image = HandImage();
  image.resize(500);  // ends four bytes into Cobros row 0's to value
  // The amount's upper four bytes are cut off and read as zero, so 20 4E 00 7F gives the positive
  // count 0x7F004E20.
  image[499] = 0x7F;  // its highest byte present
  const RegTablasToleran short_read = TablasToleranFromImage(image);
  EXPECT_EQ(short_read.EjesCobros[0],
            (EjesTabla{Curr("1"), Currency::FromScaled(0x7F004E20), {}, {}}));
  EXPECT_EQ(short_read.EjesVentas[1].EjeZ, Curr("7.5"));
  EXPECT_EQ(TablasToleranFromImage({}), RegTablasToleran{});
  std::vector<uint8_t> longer = HandImage();
  // The FF tail would show up in the record if bytes beyond 968 were read.
  longer.resize(2000, 0xFF);
  EXPECT_EQ(TablasToleranFromImage(longer), TablasToleranFromImage(HandImage()));
}

TEST(RangeTableRecordTest, RandomNormalisedImagesRoundTrip) {
  // The fixed seed repeats the same images in every run, so a failure can be reproduced.
  std::mt19937_64 random(968);
  for (int round = 0; round < 200; ++round) {
    std::array<uint8_t, 968> image{};
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random());
    // A random image does not come back unchanged, since flags become 0 or 1 and padding and EjeZ1
    // become zero. One pass brings it to that form, and a second must change nothing.
    const auto normal = TablasToleranImage(TablasToleranFromImage(image));
    EXPECT_EQ(TablasToleranImage(TablasToleranFromImage(normal)), normal);
    EXPECT_LE(normal[0], 1);
    EXPECT_LE(normal[1], 1);
  }
}

}  // namespace
