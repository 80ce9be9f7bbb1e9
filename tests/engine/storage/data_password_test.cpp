#include "engine/storage/data_password.h"

#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_EQ(copy->GetDataSize(), 0u);
    EXPECT_TRUE(copy->CompareDigest(stored));
  }  // destroying the copy must not free the source's state (ASan checks)
  EXPECT_TRUE(source.CompareDigest(stored));

  // Re-keying releases the old owned state (a leak would show under ASan).
  source.Initialize("otra");
  EXPECT_FALSE(source.CompareDigest(stored));
}

}  // namespace
}  // namespace nuxtor
