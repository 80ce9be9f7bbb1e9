/*
 * Checks TDataBitmap, whose bits are numbered from 1 to a settable count and kept in 32-bit words.
 * A bitmap must be given its count before bits are set, since numbers outside the count are
 * ignored. Small helpers fill a bitmap and read it back bit by bit, and the tests compare that
 * with totals, searches and combinations. Several tests shrink, flip or grow a bitmap to show that
 * the unused bits of the last word never leak into a result.
 */
#include "engine/storage/data_bitmap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using nuxtor::TDataBitmap;

namespace {

// The count comes first because SetBit drops numbers above it. Bits already in the bitmap are not
// cleared, so callers pass a fresh one.
void Fill(TDataBitmap& bitmap, int32_t count, std::initializer_list<int32_t> bits) {
  bitmap.SetBitCount(count);
  for (int32_t bit : bits) bitmap.SetBit(bit);
}

// Asks BitSet about each number instead of walking with NextBitSet, so content checks do not
// depend on the search code that other tests examine.
std::vector<int32_t> SetBitsOf(const TDataBitmap& bitmap) {
  std::vector<int32_t> bits;
  for (int32_t r = 1; r <= bitmap.BitCount(); ++r) {
    if (bitmap.BitSet(r)) bits.push_back(r);
  }
  return bits;
}

TEST(DataBitmapTest, EmptyBitmapAnswersNothing) {
  TDataBitmap bitmap;
  int32_t position = 0;
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
  EXPECT_FALSE(bitmap.NextBitSet(position));
  position = 1;
  EXPECT_FALSE(bitmap.PriorBitSet(position));
  EXPECT_FALSE(bitmap.NextBitClear(position));
  EXPECT_EQ(bitmap.BitmapSize(), 0);
}

TEST(DataBitmapTest, WordsAndEdgeFollowTheBitCount) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(32);
  EXPECT_EQ(bitmap.NumOfWords(), 1);
  EXPECT_EQ(bitmap.EdgeBits(), 0);
  // 33 bits are one full word and one bit of a second: 33 = 32 + 1, so two words, an edge of 1 and
  // 64 allocated bits.
  bitmap.SetBitCount(33);
  EXPECT_EQ(bitmap.NumOfWords(), 2);
  EXPECT_EQ(bitmap.EdgeBits(), 1);
  EXPECT_EQ(bitmap.AllocatedBits(), 64);

  bitmap.SetBits();
  EXPECT_EQ(bitmap.TotalBitsSet(), 33);
  EXPECT_FALSE(bitmap.BitSet(34));
  bitmap.ClearBits();
  // Inverting whole words would also turn on the 31 unused bits of the second word, and the total
  // would be 64 instead of 33.
  bitmap.NotBits();
  EXPECT_EQ(bitmap.TotalBitsSet(), 33) << "bits above n must stay 0";
  // Growing by a word shows that the padding bits really were 0.
  bitmap.SetBitCount(64);
  EXPECT_EQ(bitmap.TotalBitsSet(), 33);
}

TEST(DataBitmapTest, OutOfRangeNumbersAreIgnored) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(10);
  // The numbers lie just outside 1 to 10. Bit 11 still falls inside the allocated word, so the
  // check has to use the count and not the buffer size.
  for (int32_t r : {0, -1, 11}) {
    bitmap.SetBit(r);
    EXPECT_FALSE(bitmap.BitSet(r)) << r;
  }
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
}

TEST(DataBitmapTest, ShrinkingClearsBitsAboveTheNewCount) {
  TDataBitmap bitmap;
  Fill(bitmap, 100, {5, 40, 90});
  const int32_t size = bitmap.BitmapSize();
  bitmap.SetBitCount(50);
  EXPECT_EQ(SetBitsOf(bitmap), (std::vector<int32_t>{5, 40}));
  EXPECT_EQ(bitmap.BitmapSize(), size) << "the buffer only grows";
  // The buffer was kept, so growing back uncovers the old words; a bit 90 that had only been
  // hidden would show up again here.
  bitmap.SetBitCount(100);
  EXPECT_FALSE(bitmap.BitSet(90));
  EXPECT_EQ(bitmap.TotalBitsSet(), 2);

  // A count of 0 is the exception to the buffer only growing: its size drops to 0 as well.
  bitmap.SetBitCount(0);
  EXPECT_EQ(bitmap.BitmapSize(), 0);
  bitmap.SetBitCount(10);
  EXPECT_EQ(bitmap.TotalBitsSet(), 0);
}

TEST(DataBitmapTest, ShrinkingInsideAWordKeepsTheLowBits) {
  TDataBitmap bitmap;
  // Bits 20 and 21 sit on either side of the new edge within one word, and 50 lies in a word that
  // is dropped whole.
  Fill(bitmap, 64, {3, 20, 21, 50});
  bitmap.SetBitCount(20);
  EXPECT_EQ(SetBitsOf(bitmap), (std::vector<int32_t>{3, 20}));
  bitmap.SetBitCount(64);
  EXPECT_EQ(bitmap.TotalBitsSet(), 2);
}

// One search: from start, go step set bits onwards. When found is false, end equals start, because
// a failed search must leave the position alone.
struct WalkCase {
  int32_t start;
  int32_t step;
  bool found;
  int32_t end;
};

TEST(DataBitmapTest, NextBitsSetCountsSteps) {
  TDataBitmap bitmap;
  Fill(bitmap, 100, {2, 40, 41, 70});
  // The start itself does not count. From 0, three steps pass 2 and 40 and stop at 41; five steps
  // fail because only four bits are set.
  for (const WalkCase& c : {WalkCase{0, 1, true, 2}, WalkCase{0, 3, true, 41}, WalkCase{0, 5, false, 0},
                            WalkCase{2, 1, true, 40}, WalkCase{41, 1, true, 70}, WalkCase{70, 1, false, 70},
                            WalkCase{100, 1, false, 100}}) {
    int32_t position = c.start;
    EXPECT_EQ(bitmap.NextBitsSet(position, c.step), c.found) << c.start << "+" << c.step;
    EXPECT_EQ(position, c.end) << c.start << "+" << c.step;
  }
}

TEST(DataBitmapTest, PriorBitsSetMirrorsNext) {
  TDataBitmap bitmap;
  Fill(bitmap, 100, {2, 40, 41, 70});
  // A backward walk over the full range starts one past the count, at 101; three steps pass 70 and
  // 41 and stop at 40.
  for (const WalkCase& c : {WalkCase{101, 1, true, 70}, WalkCase{101, 3, true, 40}, WalkCase{101, 5, false, 101},
                            WalkCase{40, 1, true, 2}, WalkCase{2, 1, false, 2}, WalkCase{1, 1, false, 1}}) {
    int32_t position = c.start;
    EXPECT_EQ(bitmap.PriorBitsSet(position, c.step), c.found) << c.start << "-" << c.step;
    EXPECT_EQ(position, c.end) << c.start << "-" << c.step;
  }
}

TEST(DataBitmapTest, WholeWordsAreSteppedOverAtOnce) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(200);
  bitmap.SetBits();
  int32_t position = 0;
  // 70 steps cover two full words and 6 bits of the third, so the search must count whole words
  // and then finish inside one.
  ASSERT_TRUE(bitmap.NextBitsSet(position, 70));
  EXPECT_EQ(position, 70);
  ASSERT_TRUE(bitmap.NextBitsSet(position, 130));
  EXPECT_EQ(position, 200);
  EXPECT_FALSE(bitmap.NextBitsSet(position, 1));
  position = 201;
  ASSERT_TRUE(bitmap.PriorBitsSet(position, 40));
  EXPECT_EQ(position, 161);
  ASSERT_TRUE(bitmap.PriorBitsSet(position, 160));
  EXPECT_EQ(position, 1);
}

// Long empty stretches are passed over in chunks of words: bits on either
// side of a chunk's edge, and at the very ends, are still all found.
TEST(DataBitmapTest, SparseBitsAcrossLongEmptyStretches) {
  for (const int32_t count : {5000, 5003, 257}) {
    TDataBitmap bitmap;
    bitmap.SetBitCount(count);
    std::vector<int32_t> expected;
    // 256 and 257 lie on either side of a word edge, as do 288 and 289. Bits above the count are
    // left out of the expected list too.
    for (const int32_t bit : {1, 256, 257, 288, 289, 2049, 4999, 5000, 5003})
      if (bit <= count) {
        bitmap.SetBit(bit);
        expected.push_back(bit);
      }
    EXPECT_EQ(bitmap.TotalBitsSet(), static_cast<int32_t>(expected.size())) << count;
    std::vector<int32_t> walked;
    for (int32_t position = 0; bitmap.NextBitSet(position);) walked.push_back(position);
    EXPECT_EQ(walked, expected) << count;
    // Starting on set bit 1, two steps reach 257, the third expected entry. The smallest count,
    // 257, has just these three bits.
    int32_t position = 1;
    ASSERT_TRUE(bitmap.NextBitsSet(position, 2)) << count;
    EXPECT_EQ(position, expected[2]) << count;
  }
}

TEST(DataBitmapTest, NextBitsClearStaysWithinTheCount) {
  TDataBitmap bitmap;
  bitmap.SetBitCount(40);
  bitmap.SetBits();
  bitmap.ClearBit(3);
  bitmap.ClearBit(39);
  int32_t position = 0;
  ASSERT_TRUE(bitmap.NextBitClear(position));
  EXPECT_EQ(position, 3);
  ASSERT_TRUE(bitmap.NextBitClear(position));
  EXPECT_EQ(position, 39);
  EXPECT_FALSE(bitmap.NextBitClear(position)) << "the zero padding above 40 holds no records";
  EXPECT_EQ(position, 39);

  TDataBitmap empty;
  empty.SetBitCount(33);
  position = 0;
  ASSERT_TRUE(empty.NextBitsClear(position, 33));
  EXPECT_EQ(position, 33);
  position = 0;
  // A 34th clear bit exists only in the padding, which must not be counted.
  EXPECT_FALSE(empty.NextBitsClear(position, 34));
}

TEST(DataBitmapTest, CombiningWorksOverTheCountOnly) {
  TDataBitmap a, b;
  Fill(a, 35, {1, 2, 33, 35});
  Fill(b, 35, {2, 3, 35});

  TDataBitmap result;
  result.Assign(a);
  result.AndBits(b);
  EXPECT_EQ(SetBitsOf(result), (std::vector<int32_t>{2, 35}));
  // The combining calls change result in place, so each one starts from a new copy of a.
  result.Assign(a);
  result.OrBits(b);
  EXPECT_EQ(SetBitsOf(result), (std::vector<int32_t>{1, 2, 3, 33, 35}));
  result.Assign(a);
  result.XorBits(b);
  EXPECT_EQ(SetBitsOf(result), (std::vector<int32_t>{1, 3, 33}));
  // Three of 35 bits are set, so 32 remain after inverting; with the padding included it would be
  // 61.
  result.NotBits();
  EXPECT_EQ(result.TotalBitsSet(), 32);
}

TEST(DataBitmapTest, AssignFromSmallerBitmapLeavesNothingBehind) {
  TDataBitmap big, small;
  Fill(big, 100, {10, 90});
  Fill(small, 20, {4});
  big.Assign(small);
  EXPECT_EQ(big.BitCount(), 20);
  EXPECT_EQ(SetBitsOf(big), (std::vector<int32_t>{4}));
  // Growing again would reveal bit 90 if Assign had copied the short bitmap over the long one
  // without clearing the rest.
  big.SetBitCount(100);
  EXPECT_EQ(big.TotalBitsSet(), 1);
}

}  // namespace
