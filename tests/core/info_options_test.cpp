// The product information window's options: positions, a stored string
// made whole, the files for one user or all, and the read rule.
#include "core/info_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets its own temporary folder as base directory, so Metrics starts out missing. The
// note that the options were read already outlives a test, so it is cleared before and after;
// otherwise one test's load would silence the next one's.
class InfoOptionsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    PathMapper().SetBaseDirectory(folder.path());
    Settings().EXECPATH = "Programa\\";
    ResetInfoOptionsRead();
  }
  void TearDown() override {
    ResetInfoOptionsRead();
    CoreTest::TearDown();
  }
  std::filesystem::path Metrics() { return folder.File("Programa/Metrics"); }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    if (!std::filesystem::exists(Metrics())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(Metrics())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Binary mode keeps the carriage return, and getline takes off only the line feed, so a test
  // sees the line end as stored.
  std::string Line(const std::string& name) {
    std::ifstream file(Metrics() / name, std::ios::binary);
    std::string line;
    std::getline(file, line);
    return line;
  }
  kelvo_test::TempDir folder;
};

TEST_F(InfoOptionsTest, PositionsAndStoredStringsMadeWhole) {
  // Two columns by six rows, numbered across from 1: 2 * (row - 1) + column + 1, so column 1 of
  // row 6 is 12. A column or row outside gives 0.
  EXPECT_EQ(GetIndex(0, 1), 1);
  EXPECT_EQ(GetIndex(1, 1), 2);
  EXPECT_EQ(GetIndex(0, 6), 11);
  EXPECT_EQ(GetIndex(1, 6), 12);
  EXPECT_EQ(GetIndex(2, 1), 0);
  EXPECT_EQ(GetIndex(0, 7), 0);
  EXPECT_EQ(GetIndex(1, 0), 0);
  EXPECT_EQ(NormalizeInfoOptions("1112"), "111200000000000000000");
  // The 3 and the x become 0 while the 2 stays, and what lies past 21 characters is cut.
  EXPECT_EQ(NormalizeInfoOptions("131x1200000000000000000111"), "101012000000000000000");
  EXPECT_EQ(NormalizeInfoOptions("111012000000110000111"), "111012000000110000111");
}

TEST_F(InfoOptionsTest, ForAllUsersReplacesEveryOwnFile) {
  ASSERT_EQ(SaveInfoOptionsForUser(3, "100000000000000000000"), "");
  ASSERT_EQ(SaveInfoOptionsForUser(7, "110000000000000000000"), "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"INFOVENTA3.qz", "INFOVENTA7.qz"}));
  // Written by hand in another letter case: saving for all must still find it as a user's file,
  // yet leave TECLAS.qz alone.
  std::ofstream(Metrics() / "infoventa9.QZ") << "1";
  std::ofstream(Metrics() / "TECLAS.qz") << "10=F5,B";
  EXPECT_EQ(Line("INFOVENTA7.qz"), "110000000000000000000\r");
  EXPECT_EQ(ReadInfoOptions("7"), "110000000000000000000");

  ASSERT_EQ(SaveInfoOptionsForAll("111012000000110000111"), "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"INFOVENTAGENERAL.qz", "TECLAS.qz"}));
  EXPECT_EQ(ReadInfoOptions("3"), "111012000000110000111");
  // An own file again goes before the general one.
  ASSERT_EQ(SaveInfoOptionsForUser(3, "000000000000000000000"), "");
  // The own file wins even with every option at 0: its presence decides, not its content.
  EXPECT_EQ(ReadInfoOptions("3"), "000000000000000000000");
  EXPECT_EQ(ReadInfoOptions("7"), "111012000000110000111");
}

TEST_F(InfoOptionsTest, ReadOncePerRun) {
  Settings().ActiveUser = "3";
  LoadActiveInfoString();
  // Finding no file also counts as the one read, so the save below reaches the active string only
  // after the reset.
  EXPECT_EQ(Settings().ActiveInfoString, "");
  ASSERT_EQ(SaveInfoOptionsForAll("111012000000110000111"), "");
  LoadActiveInfoString();
  EXPECT_EQ(Settings().ActiveInfoString, "");  // read already
  ResetInfoOptionsRead();
  LoadActiveInfoString();
  EXPECT_EQ(Settings().ActiveInfoString, "111012000000110000111");
}

TEST_F(InfoOptionsTest, GroupsInTheOrderFoundAndMarkedByGroup) {
  std::vector<TInfoUser> users = {{1, "ADMIN-", "", true},        {3, "ANA-Caja", "CAJA", false},
                                  {5, "LUIS-Ventas", "VENTAS", false}, {7, "EVA-Caja", "CAJA", false}};
  // The user with an empty group adds no entry, and CAJA comes once though two users have it.
  EXPECT_EQ(InfoUserGroups(users), (std::vector<std::string>{"CAJA", "VENTAS"}));
  MarkInfoGroup(users, "CAJA");
  EXPECT_TRUE(users[0].Checked);  // kept
  EXPECT_TRUE(users[1].Checked);
  EXPECT_FALSE(users[2].Checked);
  EXPECT_TRUE(users[3].Checked);
}

}  // namespace
