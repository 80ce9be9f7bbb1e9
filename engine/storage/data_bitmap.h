// TDataBitmap: a set of record numbers 1 .. n, one bit per record number.
// Record number r is bit (r - 1) mod 32 of the 32-bit little-endian word
// (r - 1) div 32, least significant bit first.
//
// Invariants:
//  1. Every bit above n is 0: the bits of the last word above the edge and
//     every byte of the buffer beyond the words in use. Counts, whole-word
//     tests and the word-by-word combinations rely on it.
//  2. The buffer only grows: a smaller n keeps it (clearing what lies above
//     n); n = 0 releases it.
//  3. And/Or/Xor operands have the same n; callers size them first.
//
// Walks skip all-zero and all-ones words whole. Only SetBitCount,
// ResizeBitmap and Assign allocate.
#pragma once

#include <cstdint>
#include <vector>

namespace nuxtor {

class TDataBitmap {
 public:
  // Empty: no buffer, n = 0.
  TDataBitmap() = default;
  TDataBitmap(const TDataBitmap&) = delete;
  TDataBitmap& operator=(const TDataBitmap&) = delete;

  // Makes the buffer at least `size` bytes (zero-filled growth, never
  // shrinks); 0 or less releases it.
  void ResizeBitmap(int32_t size);
  // Covers record numbers 1 .. value; bits above a smaller value are cleared.
  void SetBitCount(int32_t value);
  int32_t BitCount() const { return FBitCount; }

  // True when r lies in 1 .. n and its bit is set.
  bool BitSet(int32_t record) const;
  // Nothing for r outside 1 .. n.
  void SetBit(int32_t record);
  void ClearBit(int32_t record);
  int32_t TotalBitsSet() const;

  // Moves `position` to the step-th set bit after it (0 starts before
  // record 1). False, position unchanged, when fewer follow. REQUIRES step >= 1.
  bool NextBitsSet(int32_t& position, int32_t step) const;
  bool NextBitSet(int32_t& position) const { return NextBitsSet(position, 1); }
  // Moves `position` to the step-th set bit before it (n + 1 starts after
  // the last record). False, position unchanged, when fewer precede.
  bool PriorBitsSet(int32_t& position, int32_t step) const;
  bool PriorBitSet(int32_t& position) const { return PriorBitsSet(position, 1); }
  // As NextBitsSet over clear bits; never answers a position above n.
  bool NextBitsClear(int32_t& position, int32_t step) const;
  bool NextBitClear(int32_t& position) const { return NextBitsClear(position, 1); }

  // This becomes this and/or/xor source over bits 1 .. n.
  // REQUIRES: source.BitCount() == BitCount().
  void AndBits(const TDataBitmap& source);
  void OrBits(const TDataBitmap& source);
  void XorBits(const TDataBitmap& source);
  // Inverts bits 1 .. n.
  void NotBits();
  void ClearBits();
  // Sets bits 1 .. n.
  void SetBits();
  // Takes the source's n and bits.
  void Assign(const TDataBitmap& source);

  int32_t BitmapSize() const { return static_cast<int32_t>(FBitmap.size()); }
  int32_t AllocatedBits() const { return FAllocatedBits; }
  int32_t EdgeBits() const { return FEdgeBits; }
  int32_t NumOfWords() const { return FNumOfWords; }

 private:
  enum class TCombine { And, Or, Xor, Not, Set };

  uint32_t Word(int32_t index) const;
  // The first word from `w` on that holds a set bit; NumOfWords() if none.
  int32_t FirstNonZeroWord(int32_t w) const;
  void SetWord(int32_t index, uint32_t value);
  // Applies `op` word by word, bit by bit in a partial last word.
  void Combine(TCombine op, const TDataBitmap* source);

  std::vector<uint8_t> FBitmap;  // the words; FBitmap.size() is the allocation
  int32_t FBitCount = 0;         // n, the highest record number covered
  int32_t FAllocatedBits = 0;    // n rounded up to a multiple of 32
  int32_t FEdgeBits = 0;         // n mod 32; 0 when the last word is used whole
  int32_t FNumOfWords = 0;       // words holding record numbers
};

}  // namespace nuxtor
