/*
 * Stores a growable set of numbered flags and answers membership, count, stepped search and set
 * algebra over it. SetBitCount derives the word count and the edge from n, and the other methods
 * loop on those two fields instead of on the buffer's size. Single-bit calls address bytes, while
 * searches and Combine go through Word and SetWord, whose byte order makes both views agree. Each
 * operation that could leave a bit above n masks it off, because TotalBitsSet and the set-bit
 * searches do not check for one.
 */
#include "engine/storage/data_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// The bits 0 .. edge - 1 of a word; every bit for an edge of 0.
constexpr uint32_t EdgeMask(int32_t edge) { return edge == 0 ? kAllOnes : (uint32_t{1} << edge) - 1; }

}  // namespace

// Built from single bytes, so the value is the same on a host of either byte order. Record 10 is
// bit 1 of byte 1 for BitSet and bit 9 of word 0 here. The index is not checked and must be below
// FNumOfWords.
uint32_t TDataBitmap::Word(int32_t index) const {
  const uint8_t* p = FBitmap.data() + static_cast<size_t>(index) * 4;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void TDataBitmap::SetWord(int32_t index, uint32_t value) {
  uint8_t* p = FBitmap.data() + static_cast<size_t>(index) * 4;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

void TDataBitmap::ResizeBitmap(int32_t size) { ResizeBuffer(size, FBitmap, false); }

// For a value of 70 the edge is 6, the allocated bits are 96, and the buffer needs 12 bytes for 3
// words. A negative value counts as 0.
void TDataBitmap::SetBitCount(int32_t value) {
  value = std::max(value, 0);
  if (value == FBitCount) return;
  // Read before the fields change: it marks where the zeroing at the end has to stop.
  const int32_t old_words = FNumOfWords;
  FBitCount = value;
  FEdgeBits = value % 32;
  FAllocatedBits = FEdgeBits == 0 ? value : (value / 32) * 32 + 32;
  ResizeBitmap(FAllocatedBits / 32 * 4);
  FNumOfWords = FAllocatedBits / 32;
  // Growth needs no clearing, since the old last word was already zero above its edge. An equal
  // word count must go on: from 70 to 65 both need 3 words, yet bits 1 to 5 of the last one have
  // to go.
  if (FNumOfWords == 0 || FNumOfWords > old_words) return;
  // Shrinking keeps the buffer, so what lay above the new n must be zeroed
  // for the counts and whole-word tests to stay right.
  SetWord(FNumOfWords - 1, Word(FNumOfWords - 1) & EdgeMask(FEdgeBits));
  std::fill(FBitmap.begin() + static_cast<ptrdiff_t>(FNumOfWords) * 4,
            FBitmap.begin() + static_cast<ptrdiff_t>(old_words) * 4, uint8_t{0});
}

bool TDataBitmap::BitSet(int32_t record) const {
  if (record < 1 || record > FBitCount) return false;
  return (FBitmap[static_cast<size_t>(record - 1) / 8] >> ((record - 1) % 8) & 1) != 0;
}

void TDataBitmap::SetBit(int32_t record) {
  if (record < 1 || record > FBitCount) return;
  FBitmap[static_cast<size_t>(record - 1) / 8] |= static_cast<uint8_t>(1u << ((record - 1) % 8));
}

void TDataBitmap::ClearBit(int32_t record) {
  if (record < 1 || record > FBitCount) return;
  FBitmap[static_cast<size_t>(record - 1) / 8] &= static_cast<uint8_t>(~(1u << ((record - 1) % 8)));
}

int32_t TDataBitmap::FirstNonZeroWord(int32_t w) const {
  // A filter's set is often a handful of records among many thousands:
  // 32 bytes at a time past the empty stretches.
  const uint8_t* bytes = FBitmap.data();
  while (w < FNumOfWords && w % 8 != 0 && Word(w) == 0) ++w;
  // The block test also works from a word that is no multiple of 8, which happens when the loop
  // above stops at a non-zero word. memcpy avoids any alignment demand on the byte buffer. The
  // loop after this one finds the exact word.
  for (; w + 8 <= FNumOfWords; w += 8) {
    uint64_t v[4];
    std::memcpy(v, bytes + static_cast<size_t>(w) * 4, sizeof v);
    if ((v[0] | v[1] | v[2] | v[3]) != 0) break;
  }
  while (w < FNumOfWords && Word(w) == 0) ++w;
  return w;
}

int32_t TDataBitmap::TotalBitsSet() const {
  // Eight bytes at a time, whatever their order (a count does not care),
  // with the bit-slicing count: without a population-count instruction in
  // the target, std::popcount is a library call per word. Empty stretches
  // are passed over whole.
  const uint8_t* bytes = FBitmap.data();
  const size_t length = static_cast<size_t>(FNumOfWords) * 4;
  int64_t total = 0;
  size_t at = 0;
  for (; at + 32 <= length; at += 32) {
    uint64_t words[4];
    std::memcpy(words, bytes + at, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) == 0) continue;
    for (uint64_t v : words) {
      // The next steps add up neighbouring bits in pairs, then in fours, then in bytes. A byte of
      // 0xFF becomes 0xAA, then 0x44, then 0x08. The multiplication sums the eight byte counts
      // into the top byte, where the largest total, 64, fits.
      v -= (v >> 1) & 0x5555555555555555ull;
      v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
      v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
      total += static_cast<int64_t>((v * 0x0101010101010101ull) >> 56);
    }
  }
  // At most 28 bytes remain here, because the length is a multiple of 4.
  for (; at < length; ++at) total += std::popcount(bytes[at]);
  return static_cast<int32_t>(total);
}

bool TDataBitmap::NextBitsSet(int32_t& position, int32_t step) const {
  const int32_t candidate = std::max(position + 1, 1);
  if (candidate > FBitCount || step < 1) return false;
  int32_t found = 0;
  int32_t w = (candidate - 1) / 32;
  int32_t first_bit = (candidate - 1) % 32;
  for (; w < FNumOfWords; ++w, first_bit = 0) {
    if (first_bit == 0) {
      // Reached only at a word boundary; a walk starting inside a word must first test that word
      // from first_bit on.
      w = FirstNonZeroWord(w);
      if (w >= FNumOfWords) break;
    }
    const uint32_t word = Word(w);
    if (first_bit == 0) {
      if (word == kAllOnes) {
        if (found + 32 >= step) {
          // With words 0 and 1 full, position 0 and step 40, word 0 brings found to 32 and word 1
          // gives 32 + 1 + 7 = 40.
          position = w * 32 + 1 + (step - found - 1);
          return true;
        }
        found += 32;
        continue;
      }
    }
    for (int32_t bit = first_bit; bit < 32; ++bit) {
      if ((word >> bit & 1) != 0 && ++found == step) {
        position = w * 32 + bit + 1;
        return true;
      }
    }
  }
  return false;
}

bool TDataBitmap::PriorBitsSet(int32_t& position, int32_t step) const {
  // A position far above n is pulled back, so the walk starts at record n at the latest.
  const int32_t candidate = std::min(position - 1, FBitCount);
  if (candidate <= 0 || step < 1) return false;
  int32_t found = 0;
  int32_t w = (candidate - 1) / 32;
  int32_t last_bit = (candidate - 1) % 32;
  for (; w >= 0; --w, last_bit = 31) {
    const uint32_t word = Word(w);
    if (last_bit == 31) {
      if (word == 0) continue;
      if (word == kAllOnes) {
        if (found + 32 >= step) {
          // Counted down from the word's top record: from position 33 with step 3 over a full word
          // 0 this gives 32 - 2 = 30.
          position = w * 32 + 32 - (step - found - 1);
          return true;
        }
        found += 32;
        continue;
      }
    }
    for (int32_t bit = last_bit; bit >= 0; --bit) {
      if ((word >> bit & 1) != 0 && ++found == step) {
        position = w * 32 + bit + 1;
        return true;
      }
    }
  }
  return false;
}

bool TDataBitmap::NextBitsClear(int32_t& position, int32_t step) const {
  const int32_t candidate = std::max(position + 1, 1);
  if (candidate > FBitCount || step < 1) return false;
  int32_t found = 0;
  int32_t w = (candidate - 1) / 32;
  int32_t first_bit = (candidate - 1) % 32;
  for (; w < FNumOfWords; ++w, first_bit = 0) {
    // The last word's bits above the edge are 0 but are no record numbers.
    const int32_t limit = (w == FNumOfWords - 1 && FEdgeBits != 0) ? FEdgeBits : 32;
    // A full word passes 0 to EdgeMask, as a shift by 32 would be undefined. For n = 70 the last
    // word is masked with 0x3F, which keeps records 71 to 96 out of the answer.
    const uint32_t clear = ~Word(w) & EdgeMask(limit == 32 ? 0 : limit);
    if (first_bit == 0) {
      if (clear == 0) continue;
      if (limit == 32 && clear == kAllOnes) {
        if (found + 32 >= step) {
          position = w * 32 + 1 + (step - found - 1);
          return true;
        }
        found += 32;
        continue;
      }
    }
    for (int32_t bit = first_bit; bit < limit; ++bit) {
      if ((clear >> bit & 1) != 0 && ++found == step) {
        position = w * 32 + bit + 1;
        return true;
      }
    }
  }
  return false;
}

void TDataBitmap::Combine(TCombine op, const TDataBitmap* source) {
  for (int32_t w = 0; w < FNumOfWords; ++w) {
    const uint32_t mine = Word(w);
    // A differently sized source (a caller's slip) reads as zeros past its end.
    const uint32_t theirs = source != nullptr && w < source->FNumOfWords ? source->Word(w) : 0;
    uint32_t result = 0;
    switch (op) {
      case TCombine::And: result = mine & theirs; break;
      case TCombine::Or: result = mine | theirs; break;
      case TCombine::Xor: result = mine ^ theirs; break;
      case TCombine::Not: result = ~mine; break;
      case TCombine::Set: result = kAllOnes; break;
    }
    // Not and Set turn on the bits above n in the last word, so they are masked off again before
    // the word is stored.
    if (w == FNumOfWords - 1) result &= EdgeMask(FEdgeBits);
    SetWord(w, result);
  }
}

void TDataBitmap::AndBits(const TDataBitmap& source) { Combine(TCombine::And, &source); }
void TDataBitmap::OrBits(const TDataBitmap& source) { Combine(TCombine::Or, &source); }
void TDataBitmap::XorBits(const TDataBitmap& source) { Combine(TCombine::Xor, &source); }
void TDataBitmap::NotBits() { Combine(TCombine::Not, nullptr); }
void TDataBitmap::SetBits() { Combine(TCombine::Set, nullptr); }

void TDataBitmap::ClearBits() {
  std::fill(FBitmap.begin(), FBitmap.begin() + static_cast<ptrdiff_t>(FNumOfWords) * 4, uint8_t{0});
}

void TDataBitmap::Assign(const TDataBitmap& source) {
  // Sizing comes first so that the buffer can take the copy. Whole words may then be copied, since
  // the source's last word is already zero above the same edge.
  SetBitCount(source.FBitCount);
  if (FNumOfWords > 0) std::memcpy(FBitmap.data(), source.FBitmap.data(), static_cast<size_t>(FNumOfWords) * 4);
}

}  // namespace nuxtor
