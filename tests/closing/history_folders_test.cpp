// The period folders: numbering and purge over what the history root
// holds, the summary record read back by the closed-period readers, byte
// for byte copies, and the rotation of the period descriptions.
#include <gtest/gtest.h>

#include <filesystem>

#include "closing/history_folders.h"
#include "core/past_periods.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "core/startup/login_settings.h"
#include "tests/closing/closing_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using closing_test::FolderBytes;
using closing_test::WriteBytes;

namespace {

// Each case runs scan, create and purge in a folder of its own. The scan comes first and its
// result is handed to both later calls, so the purge works with counts taken before the new folder
// existed.
TEST(HistoryFoldersTest, NumberingAndPurgeFollowTheFoldersPresent) {
  struct Case {
    std::vector<std::string> present;
    int32_t meses;
    // Expected count is the folders present plus the one about to be created, PERIODO_X included:
    // X, 1 and 2 give 4.
    int32_t acumulado;
    // Lowest number present, or "0" when there is none, and the highest plus one: 3 and 7 give 8,
    // so a gap is not filled.
    std::string first, next;
    // With 3 and 7 present, a meses of 1 removes 3, while 0 removes nothing. PERIODO_X has no
    // number and stays even where it was counted.
    std::vector<std::string> left;  // after creating the next and purging
  } cases[] = {
      {{}, 1, 1, "0", "PERIODO_1\\", {"PERIODO_1"}},
      {{"PERIODO_3", "PERIODO_7"}, 1, 3, "3", "PERIODO_8\\", {"PERIODO_7", "PERIODO_8"}},
      {{"PERIODO_3", "PERIODO_7"}, 0, 3, "3", "PERIODO_8\\", {"PERIODO_3", "PERIODO_7", "PERIODO_8"}},
      {{"PERIODO_X", "PERIODO_2"}, 5, 3, "2", "PERIODO_3\\", {"PERIODO_2", "PERIODO_3", "PERIODO_X"}},
      {{"PERIODO_X", "PERIODO_1", "PERIODO_2"}, 2, 4, "1", "PERIODO_3\\", {"PERIODO_3", "PERIODO_X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next + " " + std::to_string(c.meses));
    kelvo_test::TempDir dir;
    for (const std::string& name : c.present) {
      fs::create_directories(dir.File(name));
      // A file inside makes the purge deal with folders that are not empty.
      WriteBytes(dir.File(name) + "/HIST_SOperacionInv.DAT", "x");
    }
    TPeriodFolders folders = ScanPeriodFolders(dir.path());
    EXPECT_EQ(folders.PeriodosAcumulado, c.acumulado);
    EXPECT_EQ(folders.FirstNameDirectorio, c.first);
    EXPECT_EQ(folders.NextDirectorio, c.next);
    CreatePeriodFolder(dir.path(), folders, 45292, 45322, "Enero");
    PurgePeriodFolders(dir.path(), c.meses, folders);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted to compare with lists written
    // in sorted order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

TEST(HistoryFoldersTest, SummaryRecordIsTheImageTheReadersExpect) {
  kelvo_test::TempDir dir;
  ResetSettings();
  // The reader below is given only the relative name PERIODO_1\, so the root has to come from the
  // settings.
  Settings().DATABASEPATH = dir.path() + "/";
  const std::string long_name(60, 'N');
  TPeriodFolders folders = ScanPeriodFolders(dir.path());
  CreatePeriodFolder(dir.path(), folders, 45292, 45322, long_name);

  // Expected layout: two doubles at 0 and 8, byte 16 left zero, the name's length at 17 and its
  // characters from 18, here up to 77. The rest stays zero, so stray bytes after the name would
  // fail the comparison.
  std::vector<uint8_t> image(3280, 0);
  const double inicio = 45292, final = 45322;
  std::memcpy(image.data(), &inicio, 8);
  std::memcpy(image.data() + 8, &final, 8);
  image[17] = 60;
  std::fill(image.begin() + 18, image.begin() + 78, 'N');
  const auto files = FolderBytes(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.at("PERIODO_1/SResumen.DAT"), std::string(image.begin(), image.end()));

  TNodoHistorico node;
  // True goes with a filled node here, despite the function's name.
  ASSERT_TRUE(CantLoadFileConfig("PERIODO_1\\", node));
  EXPECT_EQ(node.FechaI, 45292);
  EXPECT_EQ(node.FechaF, 45322);
  EXPECT_EQ(node.Name, long_name);
}

TEST(HistoryFoldersTest, CopiesAreByteIdenticalAndAMissingBlobIsSkipped) {
  kelvo_test::TempDir dir;
  // 1,100,000 bytes are two blocks of 512,000 and a remainder of 76,000, so the last, partial
  // block is covered too.
  std::string big(1100000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(dir.File("data/SOperacionInv.dat"), big);
  // Only the data and index files are written; the two copies expected below show that the absent
  // third one raises no error.
  WriteBytes(dir.File("data/SOperacionInv.idx"), "indice");
  fs::create_directories(dir.File("hist"));
  int blocks = 0;
  CopyToHistory(dir.File("data"), "SOperacionInv", dir.File("hist"), [&] { ++blocks; });
  const auto copies = FolderBytes(dir.File("hist"));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies.at("HIST_SOperacionInv.DAT"), big);
  EXPECT_EQ(copies.at("HIST_SOperacionInv.IDX"), "indice");
  EXPECT_EQ(blocks, 4);  // three blocks of 512,000 bytes and one of the index

  try {
    CopyToHistory(dir.File("data"), "SOperacionInv", dir.File("missing"));
    FAIL() << "a copy into a missing folder must fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), kErrorCopiandoHistoricoText);
  }
}

TEST(HistoryFoldersTest, DescriptionsRotateWithTheClosedNameCutTo40) {
  std::array<std::string, 36> descriptions;
  for (int i = 0; i < 36; ++i) descriptions[static_cast<std::size_t>(i)] = "P" + std::to_string(i);
  // The cut at 40 falls inside the run of 45 letters, so nothing of the final "ñ" is left.
  RotatePeriodDescriptions(descriptions, std::string(45, 'a') + "ñ");
  EXPECT_EQ(descriptions[0], "P1");
  EXPECT_EQ(descriptions[34], "P35");
  EXPECT_EQ(descriptions[35], std::string(40, 'a'));
  const std::vector<uint8_t> bytes = EncodePeriodDescriptions(descriptions);
  // 36 slots of 41 bytes, a length byte and room for 40 characters, make 1,476; the last slot's
  // length is therefore at 35 × 41 = 1,435.
  ASSERT_EQ(bytes.size(), 1476u);
  EXPECT_EQ(bytes[35 * 41], 40);
  EXPECT_EQ(DecodePeriodDescriptions(bytes), descriptions);
}

}  // namespace
