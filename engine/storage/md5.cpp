#include "engine/storage/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace nuxtor {

namespace {

// Inlined whatever the word: a call per step of side-by-side words would
// pass them through memory.
#define MD5_INLINE inline __attribute__((always_inline))

template <typename W>
MD5_INLINE W RotateLeft(W x, unsigned n) {
  return (x << n) | (x >> (32 - n));
}

// The four round functions and one step of each: written out, so that the
// compiler keeps the whole block in registers (every record write hashes
// its bytes). The words are one digest's (uint32_t) or the same word of
// several digests side by side (TLanes), worked by the same steps.
struct F {
  template <typename W>
  MD5_INLINE static W Apply(W x, W y, W z) { return z ^ (x & (y ^ z)); }
};
struct G {};
struct H {
  template <typename W>
  MD5_INLINE static W Apply(W x, W y, W z) { return x ^ y ^ z; }
};
struct I {
  template <typename W>
  MD5_INLINE static W Apply(W x, W y, W z) { return y ^ (x | ~z); }
};

// The word and the constant are added first and the round function last:
// only the part that waits for the previous step's result (b) stays on the
// chain of dependent operations that sets the digest's speed.
template <typename Round, typename W>
MD5_INLINE void Step(W& a, W b, W c, W d, W x, uint32_t sine, unsigned shift) {
  if constexpr (std::is_same_v<Round, G>) {
    // G as the sum of its two disjoint halves: the half without b is
    // added ahead of it.
    a = b + RotateLeft(a + x + sine + (c & ~d) + (b & d), shift);
  } else {
    a = b + RotateLeft(a + x + sine + Round::Apply(b, c, d), shift);
  }
}

// The 16 little-endian words of a 64-byte block. On a little-endian
// machine they are its bytes as they lie (assembled byte by byte, the
// compiler shuffled them through vector registers at some length).
inline void LoadWords(const uint8_t block[64], uint32_t x[16]) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(x, block, 64);
  } else {
    for (int i = 0; i < 16; ++i) {
      x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
             uint32_t(block[i * 4 + 3]) << 24;
    }
  }
}

// The digest bytes of the four chaining words, word A first, each
// little-endian.
inline void StoreDigest(const uint32_t state[4], TMD5Digest& digest) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(digest.data(), state, 16);
  } else {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) digest[i * 4 + j] = uint8_t(state[i] >> (8 * j));
    }
  }
}

// One block of 16 words through the four rounds.
template <typename W>
MD5_INLINE void TransformBlock(W state[4], const W x[16]) {
  W a = state[0], b = state[1], c = state[2], d = state[3];
  Step<F>(a, b, c, d, x[0], 0xd76aa478, 7);
  Step<F>(d, a, b, c, x[1], 0xe8c7b756, 12);
  Step<F>(c, d, a, b, x[2], 0x242070db, 17);
  Step<F>(b, c, d, a, x[3], 0xc1bdceee, 22);
  Step<F>(a, b, c, d, x[4], 0xf57c0faf, 7);
  Step<F>(d, a, b, c, x[5], 0x4787c62a, 12);
  Step<F>(c, d, a, b, x[6], 0xa8304613, 17);
  Step<F>(b, c, d, a, x[7], 0xfd469501, 22);
  Step<F>(a, b, c, d, x[8], 0x698098d8, 7);
  Step<F>(d, a, b, c, x[9], 0x8b44f7af, 12);
  Step<F>(c, d, a, b, x[10], 0xffff5bb1, 17);
  Step<F>(b, c, d, a, x[11], 0x895cd7be, 22);
  Step<F>(a, b, c, d, x[12], 0x6b901122, 7);
  Step<F>(d, a, b, c, x[13], 0xfd987193, 12);
  Step<F>(c, d, a, b, x[14], 0xa679438e, 17);
  Step<F>(b, c, d, a, x[15], 0x49b40821, 22);
  Step<G>(a, b, c, d, x[1], 0xf61e2562, 5);
  Step<G>(d, a, b, c, x[6], 0xc040b340, 9);
  Step<G>(c, d, a, b, x[11], 0x265e5a51, 14);
  Step<G>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
  Step<G>(a, b, c, d, x[5], 0xd62f105d, 5);
  Step<G>(d, a, b, c, x[10], 0x02441453, 9);
  Step<G>(c, d, a, b, x[15], 0xd8a1e681, 14);
  Step<G>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
  Step<G>(a, b, c, d, x[9], 0x21e1cde6, 5);
  Step<G>(d, a, b, c, x[14], 0xc33707d6, 9);
  Step<G>(c, d, a, b, x[3], 0xf4d50d87, 14);
  Step<G>(b, c, d, a, x[8], 0x455a14ed, 20);
  Step<G>(a, b, c, d, x[13], 0xa9e3e905, 5);
  Step<G>(d, a, b, c, x[2], 0xfcefa3f8, 9);
  Step<G>(c, d, a, b, x[7], 0x676f02d9, 14);
  Step<G>(b, c, d, a, x[12], 0x8d2a4c8a, 20);
  Step<H>(a, b, c, d, x[5], 0xfffa3942, 4);
  Step<H>(d, a, b, c, x[8], 0x8771f681, 11);
  Step<H>(c, d, a, b, x[11], 0x6d9d6122, 16);
  Step<H>(b, c, d, a, x[14], 0xfde5380c, 23);
  Step<H>(a, b, c, d, x[1], 0xa4beea44, 4);
  Step<H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
  Step<H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
  Step<H>(b, c, d, a, x[10], 0xbebfbc70, 23);
  Step<H>(a, b, c, d, x[13], 0x289b7ec6, 4);
  Step<H>(d, a, b, c, x[0], 0xeaa127fa, 11);
  Step<H>(c, d, a, b, x[3], 0xd4ef3085, 16);
  Step<H>(b, c, d, a, x[6], 0x04881d05, 23);
  Step<H>(a, b, c, d, x[9], 0xd9d4d039, 4);
  Step<H>(d, a, b, c, x[12], 0xe6db99e5, 11);
  Step<H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
  Step<H>(b, c, d, a, x[2], 0xc4ac5665, 23);
  Step<I>(a, b, c, d, x[0], 0xf4292244, 6);
  Step<I>(d, a, b, c, x[7], 0x432aff97, 10);
  Step<I>(c, d, a, b, x[14], 0xab9423a7, 15);
  Step<I>(b, c, d, a, x[5], 0xfc93a039, 21);
  Step<I>(a, b, c, d, x[12], 0x655b59c3, 6);
  Step<I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
  Step<I>(c, d, a, b, x[10], 0xffeff47d, 15);
  Step<I>(b, c, d, a, x[1], 0x85845dd1, 21);
  Step<I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
  Step<I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
  Step<I>(c, d, a, b, x[6], 0xa3014314, 15);
  Step<I>(b, c, d, a, x[13], 0x4e0811a1, 21);
  Step<I>(a, b, c, d, x[4], 0xf7537e82, 6);
  Step<I>(d, a, b, c, x[11], 0xbd3af235, 10);
  Step<I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
  Step<I>(b, c, d, a, x[9], 0xeb86d391, 21);
  state[0] = state[0] + a;
  state[1] = state[1] + b;
  state[2] = state[2] + c;
  state[3] = state[3] + d;
}

void MD5TransformWords(uint32_t state[4], const uint32_t x[16]) { TransformBlock(state, x); }

// One 64-byte block through the four rounds.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  LoadWords(block, x);
  MD5TransformWords(state, x);
}

// Eight digests' words side by side: two vectors of four, so that each
// step of the two halves runs side by side too (a digest's steps wait on
// each other). Plain vectors of the compiler, whatever the processor.
using TLane4 = uint32_t __attribute__((vector_size(16)));
struct TLanes {
  TLane4 Low, High;
};
constexpr size_t kLaneCount = 8;

MD5_INLINE TLanes operator+(TLanes x, TLanes y) { return {x.Low + y.Low, x.High + y.High}; }
MD5_INLINE TLanes operator+(TLanes x, uint32_t y) { return {x.Low + y, x.High + y}; }
MD5_INLINE TLanes operator&(TLanes x, TLanes y) { return {x.Low & y.Low, x.High & y.High}; }
MD5_INLINE TLanes operator|(TLanes x, TLanes y) { return {x.Low | y.Low, x.High | y.High}; }
MD5_INLINE TLanes operator^(TLanes x, TLanes y) { return {x.Low ^ y.Low, x.High ^ y.High}; }
MD5_INLINE TLanes operator~(TLanes x) { return {~x.Low, ~x.High}; }
MD5_INLINE TLanes operator<<(TLanes x, unsigned n) { return {x.Low << n, x.High << n}; }
MD5_INLINE TLanes operator>>(TLanes x, unsigned n) { return {x.Low >> n, x.High >> n}; }

// Block `number` of the padded message of `length` bytes at `bytes`, whose
// last block is `last`: its bytes, the 0x80 after them, zeros, and in the
// last block the length in bits.
void PaddedBlock(const uint8_t* bytes, size_t length, size_t number, size_t last, uint8_t block[64]) {
  const size_t start = number * 64;
  std::memset(block, 0, 64);
  if (start < length) std::memcpy(block, bytes + start, std::min<size_t>(64, length - start));
  if (length >= start && length < start + 64) block[length - start] = 0x80;
  if (number == last) {
    const uint64_t bits = uint64_t(length) * 8;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(block + 56, &bits, 8);
    } else {
      for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (8 * i));
    }
  }
}

}  // namespace

void MD5Init(TMD5Context& context) {
  std::memset(&context, 0, sizeof context);
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
}

void MD5Update(TMD5Context& context, const void* input, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(input);
  size_t index = (context.Count[0] >> 3) & 0x3f;
  const uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + uint64_t(length) * 8;
  context.Count[0] = uint32_t(bits);
  context.Count[1] = uint32_t(bits >> 32);

  size_t done = 0;
  if (index + length >= 64) {
    const size_t fill = 64 - index;
    std::memcpy(context.Buffer + index, bytes, fill);
    MD5Transform(context.State, context.Buffer);
    for (done = fill; done + 64 <= length; done += 64) MD5Transform(context.State, bytes + done);
    index = 0;
  }
  if (length > done) std::memcpy(context.Buffer + index, bytes + done, length - done);
}

void MD5Final(TMD5Digest& digest, TMD5Context& context) {
  uint8_t length_bytes[8];
  for (int i = 0; i < 4; ++i) {
    length_bytes[i] = uint8_t(context.Count[0] >> (8 * i));
    length_bytes[4 + i] = uint8_t(context.Count[1] >> (8 * i));
  }
  static constexpr uint8_t kPadding[64] = {0x80};
  const size_t index = (context.Count[0] >> 3) & 0x3f;
  MD5Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5Update(context, length_bytes, 8);
  StoreDigest(context.State, digest);
  std::memset(&context, 0, sizeof context);
}

TMD5Digest MD5Buffer(const void* buffer, size_t length) {
  TMD5Digest digest;
  if (length < 56) {
    // A record's bytes fit one block with their padding and length: the
    // common case, hashed without the context's bookkeeping.
    uint8_t block[64] = {};
    if (length > 0) std::memcpy(block, buffer, length);
    block[length] = 0x80;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (8 * i));
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    MD5Transform(state, block);
    StoreDigest(state, digest);
    return digest;
  }
  TMD5Context context;
  MD5Init(context);
  MD5Update(context, buffer, length);
  MD5Final(digest, context);
  return digest;
}

void MD5Buffers(const uint8_t* const* buffers, size_t count, size_t length, TMD5Digest* digests) {
  const size_t last = (length + 8) / 64;
  for (size_t first = 0; first < count; first += kLaneCount) {
    const size_t lanes = std::min(kLaneCount, count - first);
    if (lanes == 1) {
      digests[first] = MD5Buffer(buffers[first], length);
      continue;
    }
    TLanes state[4];
    const uint32_t initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (int i = 0; i < 4; ++i) state[i] = TLanes{} + initial[i];
    for (size_t number = 0; number <= last; ++number) {
      // Word w of every lane side by side; lanes past the last digest
      // repeat it, for nothing.
      uint32_t blocks[kLaneCount][16];
      for (size_t lane = 0; lane < kLaneCount; ++lane) {
        uint8_t block[64];
        PaddedBlock(buffers[first + std::min(lane, lanes - 1)], length, number, last, block);
        LoadWords(block, blocks[lane]);
      }
      TLanes x[16];
      for (int w = 0; w < 16; ++w) {
        x[w].Low = TLane4{blocks[0][w], blocks[1][w], blocks[2][w], blocks[3][w]};
        x[w].High = TLane4{blocks[4][w], blocks[5][w], blocks[6][w], blocks[7][w]};
      }
      TransformBlock(state, x);
    }
    uint32_t words[4][kLaneCount];
    std::memcpy(words, state, sizeof words);
    for (size_t lane = 0; lane < lanes; ++lane) {
      const uint32_t digest_words[4] = {words[0][lane], words[1][lane], words[2][lane], words[3][lane]};
      StoreDigest(digest_words, digests[first + lane]);
    }
  }
}

TMD5Digest MD5String(std::string_view text) { return MD5Buffer(text.data(), text.size()); }

std::string MD5DigestToString(const TMD5Digest& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(32, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    text[i * 2] = kHex[digest[i] >> 4];
    text[i * 2 + 1] = kHex[digest[i] & 0x0f];
  }
  return text;
}

bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b) { return a == b; }

}  // namespace nuxtor
