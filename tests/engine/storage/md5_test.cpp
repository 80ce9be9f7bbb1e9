#include "engine/storage/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Digests worked side by side equal each one alone: every lane its own
// bytes (a lane given its neighbour's words shows), at the padding
// lengths above, and counts around the lanes' width (a partial group, a
// lone last buffer).
TEST(MD5, BuffersSideBySideEqualEachAlone) {
  for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(55), size_t(56), size_t(63), size_t(64),
                        size_t(65), size_t(119), size_t(120), size_t(300)}) {
    for (size_t count : {size_t(1), size_t(2), size_t(7), size_t(8), size_t(9), size_t(17)}) {
      std::vector<std::string> texts;
      for (size_t n = 0; n < count; ++n) {
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i) text[i] = char((i * 7 + n * 31 + length) % 251);
        texts.push_back(std::move(text));
      }
      std::vector<const uint8_t*> buffers;
      for (const auto& text : texts) buffers.push_back(reinterpret_cast<const uint8_t*>(text.data()));
      std::vector<TMD5Digest> digests(count);
      MD5Buffers(buffers.data(), count, length, digests.data());
      for (size_t n = 0; n < count; ++n)
        EXPECT_EQ(MD5DigestToString(digests[n]), MD5DigestToString(MD5String(texts[n])))
            << "length " << length << ", buffer " << n << " of " << count;
    }
  }
  const std::string abc = "abc";
  const uint8_t* three[] = {reinterpret_cast<const uint8_t*>(abc.data()), reinterpret_cast<const uint8_t*>(abc.data()),
                            reinterpret_cast<const uint8_t*>(abc.data())};
  TMD5Digest digests[3];
  MD5Buffers(three, 3, abc.size(), digests);
  for (const auto& digest : digests) EXPECT_EQ(MD5DigestToString(digest), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
}  // namespace nuxtor
