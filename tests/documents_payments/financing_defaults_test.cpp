/*
 * Pins down the 1112-byte image of the financing defaults record and the behaviour of the file
 * that stores it. A filled sample goes through the encoder, its bytes are compared at literal
 * offsets, and the decoder then has to give the values back. The file tests write through the
 * settings path and read the raw bytes independently of the decoder. The last one forks a process
 * that rewrites the file until it is killed, then looks at what is left on disk. Settings and path
 * mapper are process-wide, so the fixture resets them around each test.
 */
#include "documents/payments/financing_defaults.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FinancingDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetPathMapper();
    Settings().DATABASEPATH = dir.path() + "/";
    fs::create_directories(dir.path() + "/Empre001/Data");
  }
  void TearDown() override {
    ResetSettings();
    ResetPathMapper();
  }
  std::string File() const { return dir.path() + "/Empre001/Data/SFinanciamiento.CFG"; }
  // Reads the file raw, without the decoder. A missing file gives an empty vector, which then
  // fails the size checks.
  std::vector<uint8_t> Bytes() const {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  kelvo_test::TempDir dir;
};

// ModifManejo is left unset so that byte 40 can be expected as 0 among neighbouring flags that are
// 1. IsLoaded is set only to show that it does not survive encoding.
RegConfigGiros Sample() {
  RegConfigGiros r;
  r.Tipo = 1;
  r.MtoInicial = Currency::FromInteger(20);
  r.TasaInteres = Currency::Parse("24.5");
  r.ModifTasa = true;
  r.TasaManejo = Currency::FromInteger(2);
  r.ExtraGiros = Currency::Parse("1.25");
  r.ModifExtra = true;
  r.NoCuotasExtras = 3;
  r.NoCuotas = 12;
  r.ModifCuotas = true;
  r.ActivarFijo = true;
  r.PrintGiros = true;
  r.StringGiros = std::string(240, '0');
  r.StringGiros[5] = '1';
  r.DiasGiros = 30;
  r.NameExtras = "Gastos de envío";
  r.IsLoaded = true;
  r.ActivarIVA = true;
  return r;
}

TEST_F(FinancingDefaultsTest, RecordLiesAtItsOffsetsWithZeroGaps) {
  const auto bytes = EncodeConfigGiros(Sample());
  const std::span<const uint8_t> b(bytes);
  EXPECT_EQ(bytes.size(), 1112u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(nuxtor::ReadDouble(b, 8), 20.0);
  EXPECT_EQ(nuxtor::ReadDouble(b, 16), 24.5);
  EXPECT_EQ(b[24], 1);
  EXPECT_EQ(nuxtor::ReadDouble(b, 32), 2.0);
  EXPECT_EQ(b[40], 0);
  EXPECT_EQ(nuxtor::ReadDouble(b, 48), 1.25);
  EXPECT_EQ(b[56], 1);
  EXPECT_EQ(nuxtor::ReadDouble(b, 64), 3.0);
  EXPECT_EQ(nuxtor::ReadDouble(b, 72), 12.0);
  EXPECT_EQ(b[80], 1);
  EXPECT_EQ(b[81], 1);
  EXPECT_EQ(b[82], 1);
  EXPECT_EQ(b[83], 240);
  EXPECT_EQ(b[84 + 5], '1');
  EXPECT_EQ(b[84], '0');
  EXPECT_EQ(nuxtor::ReadDouble(b, 344), 30.0);
  // The length counts Windows-1252 bytes: "Gastos de envío" is 15 there, while the two-byte "í" of
  // UTF-8 would make it 16.
  EXPECT_EQ(b[352], 15);
  EXPECT_EQ(b[352 + 1 + 13], 0xED);  // "í" in Windows-1252
  EXPECT_EQ(b[608], 0) << "the loaded mark is never stored";
  EXPECT_EQ(b[609], 1);
  // Half-open ranges of padding and unused string tails. The 240 characters starting at 84 end at
  // 324, so 324 to 343 must be zero before the double at 344.
  for (auto [from, to] : {std::pair{1, 8}, {25, 32}, {41, 48}, {57, 64}, {84 + 240, 344}, {352 + 1 + 15, 608}, {610, 1112}}) {
    for (int i = from; i < to; ++i) ASSERT_EQ(b[static_cast<size_t>(i)], 0) << "byte " << i;
  }
  RegConfigGiros back = DecodeConfigGiros(bytes);
  EXPECT_EQ(back.TasaInteres, Currency::Parse("24.5"));
  EXPECT_EQ(back.NameExtras, "Gastos de envío");
  EXPECT_EQ(back.StringGiros, Sample().StringGiros);
  EXPECT_EQ(back.NoCuotasExtras, 3);
  EXPECT_FALSE(back.IsLoaded);
  EXPECT_TRUE(back.ActivarIVA);
}

TEST_F(FinancingDefaultsTest, FileRoundTripAndShortFileNamesTheFile) {
  EXPECT_FALSE(ConfigGirosExists());
  EXPECT_THROW(ReadConfigGiros(), EFinancingFileError);
  WriteConfigGiros(Sample());
  EXPECT_EQ(Bytes().size(), 1112u);
  EXPECT_EQ(ReadConfigGiros().NoCuotas, 12);
  // One byte less than a whole record is enough to be refused, and the error must name the file.
  fs::resize_file(File(), 1111);
  try {
    ReadConfigGiros();
    FAIL() << "a short file was read";
  } catch (const EFinancingFileError& error) {
    EXPECT_NE(std::string(error.what()).find("SFinanciamiento.CFG"), std::string::npos) << error.what();
  }
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() + "/Empre001/Data")) ++entries;
  EXPECT_EQ(entries, 1);
}

// A writer killed at any moment leaves one whole record, old or new.
TEST_F(FinancingDefaultsTest, KilledWriterLeavesOneOfItsRecords) {
  RegConfigGiros first = Sample();
  RegConfigGiros second = InitValoresDefecto();
  // The two records differ in their count, 12 against 24, so the decoded count tells which one
  // survived.
  second.NoCuotas = 24;
  WriteConfigGiros(first);
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    // The child sends one byte after each finished write. The parent counts these bytes, so it
    // kills a writer that is known to be in the middle of its loop.
    int beat[2];
    ASSERT_EQ(::pipe(beat), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(beat[0]);
      for (int i = 0;; ++i) {
        WriteConfigGiros(i % 2 == 0 ? second : first);
        const char tick = 1;
        // _exit leaves the forked child without running the destructors and exit handlers it
        // inherited, which belong to the parent's test run.
        if (::write(beat[1], &tick, 1) != 1) ::_exit(0);
      }
    }
    ::close(beat[1]);
    const int writes = std::uniform_int_distribution<int>(1, 40)(random);
    char tick = 0;
    // The read blocks until the next write is done. The parent has closed its own write end, so a
    // child that died early gives end of file and a failed assertion, not a hang.
    for (int i = 0; i < writes; ++i) ASSERT_EQ(::read(beat[0], &tick, 1), 1);
    ::kill(child, SIGKILL);
    // The child must be reaped before the file is read; until then it could still be writing.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(beat[0]);
    const std::vector<uint8_t> bytes = Bytes();
    ASSERT_EQ(bytes.size(), 1112u) << "round " << round;
    const int cuotas = DecodeConfigGiros(bytes).NoCuotas;
    EXPECT_TRUE(cuotas == 12 || cuotas == 24) << cuotas;
  }
  for (const auto& entry : fs::directory_iterator(dir.path() + "/Empre001/Data")) {
    if (entry.path().extension() == ".tmp") fs::remove(entry.path());  // the killed writer's
  }
}

}  // namespace
