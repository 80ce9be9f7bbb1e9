// The journals' check value is stored on disk: a journal left by a crash
// of an earlier build must still check. Pinned against the plain form of
// the function, word by word, over every tail length and sizes around the
// turns of its loop.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "engine/storage/table_journal.h"

namespace nuxtor {
namespace {

uint64_t PlainCheck(std::span<const uint8_t> bytes) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  size_t at = 0;
  for (; at + 32 <= bytes.size(); at += 32) {
    for (size_t lane = 0; lane < 4; ++lane) {
      uint64_t word = 0;
      for (size_t k = 0; k < 8; ++k) word |= uint64_t{bytes[at + 8 * lane + k]} << (8 * k);
      lanes[lane] = std::rotl(lanes[lane] ^ word, 29) * kMultiplier;
    }
  }
  for (; at < bytes.size(); ++at) lanes[at % 4] = std::rotl(lanes[at % 4] ^ bytes[at], 29) * kMultiplier;
  uint64_t check = bytes.size();
  for (uint64_t lane : lanes) check = std::rotl(check ^ lane, 31) * kMultiplier;
  return check ^ (check >> 32);
}

TEST(JournalCheckTest, MatchesThePlainFormAtEverySize) {
  std::vector<uint8_t> bytes(4096 + 97);
  uint32_t state = 12345;
  for (uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (size_t size : {255u, 256u, 257u, 1023u, 1024u, 1056u, 4096u, 4096u + 97u}) sizes.push_back(size);
  for (size_t size : sizes) {
    const std::span<const uint8_t> part(bytes.data(), size);
    EXPECT_EQ(JournalCheck(part), PlainCheck(part)) << size;
  }
}

}  // namespace
}  // namespace nuxtor
