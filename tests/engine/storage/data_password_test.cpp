/*
 * Checks how a password is turned into a digest, how that digest is enciphered for storage and how
 * a stored one is matched later. Initialize must come first, because it sets up both the digest
 * and the cipher state that the comparisons use. A copy shares the state of its source, and the
 * last test replaces the engine's cipher with a simple one whose result can be worked out by hand.
 */
#include "engine/storage/data_password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/storage/data_engine.h"

namespace nuxtor {
namespace {

TEST(DataPassword, StoredDigestIsAcceptedOnlyForItsPassword) {
  TDataPassword right(nullptr), wrong(nullptr);
  right.Initialize("Clave2026");
  wrong.Initialize("clave2026");
  EXPECT_TRUE(MD5DigestCompare(right.GetDigest(), MD5String("Clave2026")));
  EXPECT_GT(right.GetDataSize(), 0u);

  const TMD5Digest stored = right.GetEncryptedDigest();
  EXPECT_FALSE(MD5DigestCompare(stored, right.GetDigest()));  // really encrypted
  EXPECT_TRUE(right.CompareDigest(stored));
  EXPECT_TRUE(right.CompareDigest(stored));  // chain restarts each time
  EXPECT_FALSE(wrong.CompareDigest(stored));
  // A password that was never initialized matches no stored digest.
  TDataPassword none(nullptr);
  EXPECT_FALSE(none.CompareDigest(stored));

  EXPECT_TRUE(right.ComparePassword("Clave2026"));
  EXPECT_FALSE(right.ComparePassword("clave2026"));
}

TEST(DataPassword, CopyBorrowsStateAndLeavesItToTheSource) {
  TDataPassword source(nullptr);
  source.Initialize("abc");
  const TMD5Digest stored = source.GetEncryptedDigest();
  {
    auto copy = std::make_unique<TDataPassword>(nullptr);
    copy->Copy(source);
    EXPECT_EQ(copy->GetData(), source.GetData());
    // The copy points at the same state but reports size 0, because it does not own it. The source
    // must therefore outlive the copy.
    EXPECT_EQ(copy->GetDataSize(), 0u);
    EXPECT_TRUE(copy->CompareDigest(stored));
  }  // destroying the copy must not free the source's state (ASan checks)
  EXPECT_TRUE(source.CompareDigest(stored));

  // Re-keying releases the old owned state (a leak would show under ASan).
  source.Initialize("otra");
  EXPECT_FALSE(source.CompareDigest(stored));
}

// The host's cipher hooks apply to passwords as to the table files: a
// password's stored digest is made by the installed cipher.
TEST(DataPassword, UsesTheEngineCipherHooks) {
  struct XorState {
    uint8_t key;
  };
  TDataEngine& engine = *DataEngine();
  // The state is one byte, the first byte of the key. The expected mask below is taken from the
  // digest, which shows that the digest is the key the engine passes in.
  engine.SetCryptoInitCallback(nullptr, [](void*, const void* key, uint32_t, void*& state, uint32_t& size) {
    state = std::malloc(sizeof(XorState));
    static_cast<XorState*>(state)->key = static_cast<const uint8_t*>(key)[0];
    size = sizeof(XorState);
  });
  // XOR undoes itself, so one function serves both directions. Setting the lowest bit keeps the
  // mask from being 0, which would leave the block unchanged.
  auto xor_block = [](void*, void* state, void* block) {
    for (int i = 0; i < 8; ++i) static_cast<uint8_t*>(block)[i] ^= static_cast<XorState*>(state)->key | 1;
  };
  engine.SetEncryptBlockCallback(nullptr, xor_block);
  engine.SetDecryptBlockCallback(nullptr, xor_block);
  engine.SetCryptoResetCallback(nullptr, [](void*, void*) {});
  // Puts the default hooks back even if the test ends early, since the engine is shared. The
  // password is declared after this object and so is destroyed first, while the hooks are still
  // installed.
  struct Restore {
    TDataEngine& engine;
    ~Restore() {
      engine.SetCryptoInitCallback(nullptr, nullptr);
      engine.SetEncryptBlockCallback(nullptr, nullptr);
      engine.SetDecryptBlockCallback(nullptr, nullptr);
      engine.SetCryptoResetCallback(nullptr, nullptr);
    }
  } restore{engine};

  TDataPassword password(nullptr);
  password.Initialize("Clave2026");
  EXPECT_EQ(password.GetDataSize(), sizeof(XorState));
  const TMD5Digest& digest = password.GetDigest();
  const uint8_t mask = digest[0] | 1;
  const TMD5Digest stored = password.GetEncryptedDigest();
  // The 16 digest bytes are two blocks of 8, and both are enciphered with the same mask.
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], digest[i] ^ mask) << i;
  EXPECT_TRUE(password.CompareDigest(stored));
}

}  // namespace
}  // namespace nuxtor
