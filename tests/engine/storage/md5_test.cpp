#include "engine/storage/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nuxtor {
namespace {

TEST(MD5, PublishedVectors) {
  struct Case {
    const char* input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) EXPECT_EQ(MD5DigestToString(MD5String(c.input)), c.digest) << '"' << c.input << '"';
}

// Feeding in uneven pieces across the 64-byte block edge must give the same
// digest as one call, and padding lengths 55/56/64 take different branches.
TEST(MD5, IncrementalEqualsWholeAcrossBlockEdges) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
  for (size_t length : {size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(300)}) {
    const std::string part = text.substr(0, length);
    TMD5Context context;
    MD5Init(context);
    for (size_t offset = 0; offset < part.size(); offset += 7) {
      MD5Update(context, part.data() + offset, std::min<size_t>(7, part.size() - offset));
    }
    TMD5Digest digest;
    MD5Final(digest, context);
    EXPECT_TRUE(MD5DigestCompare(digest, MD5Buffer(part.data(), part.size()))) << length;
  }
  EXPECT_EQ(MD5DigestToString(MD5String(std::string(1000000, 'a'))), "7707D6AE4E027C70EEA2A935C2296F21");
}

}  // namespace
}  // namespace nuxtor
