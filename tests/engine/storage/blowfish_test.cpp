/*
 * Checks the Blowfish routines at three levels: single blocks against known ciphertexts, CBC
 * chaining with a caller's initial vector, and the buffer calls that work on a whole byte range.
 * Keys and data are written as hex text and turned into bytes, and results are turned back to
 * compare as text. Most tests take their state from the crypto hook, while the CBC vector test
 * sets one up itself with BFInit. A state carries its chain from one call to the next, so the
 * order of calls and resets inside a test is part of what it proves.
 */
#include "engine/storage/blowfish.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/md5.h"

namespace nuxtor {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // The bound is i + 1 < size, not i < size - 1, so an empty string gives no bytes instead of
  // wrapping round; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

// Owns a state made by the default CryptoInit hook.
struct KeyedState {
  explicit KeyedState(const std::vector<uint8_t>& key) {
    // The default member values are set before this body runs, so the hook receives a null state
    // and a size of 0 to fill in.
    BlowfishCryptoInit(key.data(), uint32_t(key.size()), state, size);
  }
  ~KeyedState() { std::free(state); }
  TBlowfishData& data() { return *static_cast<TBlowfishData*>(state); }
  void* state = nullptr;
  uint32_t size = 0;
};

TEST(Blowfish, PublishedEcbVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      // A 26-byte key: the key is taken cyclically over the P-array.
      {"6162636465666768696A6B6C6D6E6F707172737475767778797A", "424C4F5746495348", "324ED0FEF413A203"},
  };
  for (const Case& c : cases) {
    KeyedState state(FromHex(c.key));
    // A fatal check, because data() casts the untyped state and a wrong size would make every
    // later call read the wrong memory.
    ASSERT_EQ(state.size, BlowfishDataSize);
    const auto plain = FromHex(c.plain);
    uint8_t block[8];
    BFEncryptECB(state.data(), plain.data(), block);
    EXPECT_EQ(ToHex(block, 8), c.cipher) << c.key;
    BFDecryptECB(state.data(), block, block);  // in place
    EXPECT_EQ(ToHex(block, 8), c.plain) << c.key;
  }
}

TEST(Blowfish, PublishedCbcVectorWithInitialVector) {
  const auto key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const auto iv = FromHex("FEDCBA9876543210");
  auto data = FromHex("37363534333231204E6F77206973207468652074696D6520666F722000000000");
  TBlowfishData state;
  BFInit(state, key.data(), uint32_t(key.size()), iv.data());
  // The 64 hex digits are 32 bytes, so four blocks go through one chain, each overwritten by its
  // own ciphertext.
  for (size_t offset = 0; offset < data.size(); offset += 8) BFEncrypt(state, &data[offset], &data[offset]);
  EXPECT_EQ(ToHex(data.data(), data.size()), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

  // Encryption leaves the chain at the last cipher block; without going back to the initial vector
  // the first block would decrypt wrongly.
  BFReset(state);
  for (size_t offset = 0; offset < data.size(); offset += 8) BFDecrypt(state, &data[offset], &data[offset]);
  EXPECT_EQ(ToHex(data.data(), data.size()), "37363534333231204E6F77206973207468652074696D6520666F722000000000");
}

TEST(Blowfish, ZeroIvCbcOnOneBlockEqualsEcb) {
  KeyedState state(FromHex("0123456789ABCDEF"));
  const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t ecb[8], cbc[8];
  BFEncryptECB(state.data(), plain, ecb);
  BFEncrypt(state.data(), plain, cbc);
  EXPECT_EQ(0, std::memcmp(ecb, cbc, 8));
}

// The buffer rule: whole blocks are one chain from the initial vector, a
// tail shorter than 8 bytes stays plain, and the chain restarts afterwards.
TEST(Blowfish, BufferEncryptionLeavesTailPlainAndRestartsChain) {
  const TMD5Digest digest = MD5String("secreto");
  KeyedState state(std::vector<uint8_t>(digest.begin(), digest.end()));

  uint8_t original[20];
  // The values run from 1 to 19 * 13 + 1 = 248, so they fit a byte without wrapping and no two are
  // equal.
  for (int i = 0; i < 20; ++i) original[i] = uint8_t(i * 13 + 1);
  uint8_t first[20], second[20];
  std::memcpy(first, original, 20);
  BlowfishEncryptBuffer(state.state, first, 20);
  EXPECT_NE(0, std::memcmp(first, original, 8));
  EXPECT_NE(0, std::memcmp(first + 8, original + 8, 8));
  EXPECT_EQ(0, std::memcmp(first + 16, original + 16, 4));

  // Chain reset: the same buffer again gives the same ciphertext.
  std::memcpy(second, original, 20);
  BlowfishEncryptBuffer(state.state, second, 20);
  EXPECT_EQ(0, std::memcmp(first, second, 20));

  // Second block is chained on the first, not encrypted on its own.
  uint8_t alone[8];
  BFEncryptECB(state.data(), original + 8, alone);
  EXPECT_NE(0, std::memcmp(alone, first + 8, 8));

  BlowfishDecryptBuffer(state.state, first, 20);
  EXPECT_EQ(0, std::memcmp(first, original, 20));

  // Five bytes: nothing changes, yet a chain left mid-way is reset.
  uint8_t one[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // A single-block call moves the chain and leaves it there, which gives the short buffer below
  // something to reset.
  BlowfishEncryptBlock(state.state, one);
  uint8_t small[5] = {1, 2, 3, 4, 5};
  BlowfishEncryptBuffer(state.state, small, 5);
  EXPECT_EQ(0, std::memcmp(small, "\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(0, std::memcmp(state.data().LastBlock, state.data().InitBlock, 8));
}

}  // namespace
}  // namespace nuxtor
