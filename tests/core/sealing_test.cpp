// Keys, MACs and sealed files: a sealed file opens only with its passphrase
// and whole, and none of its plain bytes can be found in it.
#include "core/crypto/sealing.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

// Reads in binary so that no byte is translated. A file that cannot be opened comes back as an
// empty string, not as an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are on disk when the
// caller's next line opens the file.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SealingTest : public ::testing::Test {
 protected:
  void SetUp() override { sealing::SetSealCostForTests({1, 8192}); }
  kelvo_test::TempDir dir;
};

TEST_F(SealingTest, ASealedFileOpensWithItsPassphraseOnlyAndHidesItsBytes) {
  // Three chunks and a bit: the chunk boundaries are crossed.
  std::string plain;
  // The size is tested before each append, so the text ends at 196708 bytes or a little more. The
  // counter makes the lines differ, while both searched words recur in each one.
  for (int i = 0; plain.size() < 3 * 65536 + 100; ++i) plain += "SUSUARIOS.DAT clave " + std::to_string(i) + "\n";
  WriteAll(dir.File("plano"), plain);
  sealing::SealFile(dir.File("plano"), dir.File("sellado"), "una frase bastante larga");
  const std::string sealed = ReadAll(dir.File("sellado"));
  EXPECT_TRUE(sealing::IsSealedFile(dir.File("sellado")));
  EXPECT_EQ(sealed.find("SUSUARIOS"), std::string::npos);
  EXPECT_EQ(sealed.find("clave"), std::string::npos);

  sealing::OpenSealedFile(dir.File("sellado"), dir.File("abierto"), "una frase bastante larga");
  EXPECT_EQ(ReadAll(dir.File("abierto")), plain);

  // The passphrase differs from the right one just in the case of its last letter.
  EXPECT_THROW(sealing::OpenSealedFile(dir.File("sellado"), dir.File("otro"), "una frase bastante largA"),
               sealing::EWrongPassphrase);
  // A refused opening must not leave an output file behind, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("otro")));
}

TEST_F(SealingTest, ASealedFileCutEditedOrLengthenedDoesNotOpen) {
  WriteAll(dir.File("plano"), std::string(70000, 'x'));
  sealing::SealFile(dir.File("plano"), dir.File("sellado"), "una frase bastante larga");
  const std::string sealed = ReadAll(dir.File("sellado"));
  struct TCase {
    const char* what;
    std::string bytes;
  };
  std::string flipped_last = sealed;
  // Flips one bit near the end, inside the last chunk, so the first chunk is still intact when
  // reading begins.
  flipped_last[sealed.size() - 3] ^= 1;
  std::string flipped_cost = sealed;
  flipped_cost[9] ^= 1;  // the stored cost is authenticated too
  // The second case keeps 61 bytes of header (8 + 1 + 4 + 8 + 16 + 24) and one full chunk of 4 +
  // 65536 + 17. The cut falls exactly on a chunk boundary, so what remains is well formed and the
  // missing end has to be noticed.
  const std::vector<TCase> cases = {
      {"cortado al final de un trozo", sealed.substr(0, sealed.size() - 17)},
      {"sin el último trozo", sealed.substr(0, 8 + 1 + 4 + 8 + 16 + 24 + 4 + 65536 + 17)},
      {"un byte cambiado al final", flipped_last},
      {"el costo cambiado", flipped_cost},
      {"alargado", sealed + "x"},
  };
  for (const TCase& c : cases) {
    WriteAll(dir.File("malo"), c.bytes);
    // Clears what an earlier case may have left, so the check below speaks for this case alone.
    // Removing an absent file is no error.
    std::filesystem::remove(dir.File("abierto"));
    EXPECT_THROW(sealing::OpenSealedFile(dir.File("malo"), dir.File("abierto"), "una frase bastante larga"),
                 sealing::ESealError)
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.File("abierto"))) << c.what;
  }
}

TEST_F(SealingTest, AMacMatchesItsBytesUnderItsKeyOnly) {
  const sealing::TKey key = sealing::RandomKey();
  const sealing::TKey other = sealing::RandomKey();
  EXPECT_NE(key, other);
  const std::vector<uint8_t> bytes = {'m', 'a', 'n', 'i', 'f', 'i', 'e', 's', 't', 'o'};
  const sealing::TMac mac = sealing::Mac(key, bytes);
  EXPECT_TRUE(sealing::MacMatches(key, bytes, mac));
  EXPECT_FALSE(sealing::MacMatches(other, bytes, mac));
  std::vector<uint8_t> changed = bytes;
  changed[0] = 'M';
  EXPECT_FALSE(sealing::MacMatches(key, changed, mac));
  // The first 31 bytes of the right MAC do not match: the length counts as well as the content.
  EXPECT_FALSE(sealing::MacMatches(key, bytes, std::span<const uint8_t>(mac.data(), 31)));
  EXPECT_EQ(sealing::KeyFromHex(sealing::ToHex(key)), key);
  // One digit short is refused, and so are 64 characters that are not hexadecimal digits.
  EXPECT_FALSE(sealing::KeyFromHex(sealing::ToHex(key).substr(1)));
  EXPECT_FALSE(sealing::KeyFromHex(std::string(64, 'g')));
}

}  // namespace
