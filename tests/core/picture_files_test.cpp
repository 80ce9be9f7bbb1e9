/*
 * Checks where a record's pictures are stored and how they are found again. A folder name and a
 * file name are built from a field name and a key, with separators in the key replaced so that the
 * result stays in that folder, and lookup then tries the extensions in a fixed order through the
 * path mapper. The fixture creates the folders in another letter case than the built names use.
 */
#include "core/picture_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "core/path_mapper.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

class PictureFilesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    PathMapper().SetBaseDirectory(dir_.path());
    // Parents are created before children, and a failed assertion in SetUp makes the framework
    // skip the test body.
    ASSERT_EQ(mkdir(dir_.File("Data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.File("Data/Imagenes").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.File("Data/Imagenes/CLIENTES").c_str(), 0755), 0);
  }
  kelvo_test::TempDir dir_;
};

TEST_F(PictureFilesTest, NamesStayInsideTheirFolder) {
  const std::string folder = PictureFolder("", "DATA\\", "CLIENTES", "");
  EXPECT_EQ(folder, "DATA\\IMAGENES\\CLIENTES\\");
  EXPECT_EQ(PictureFileName(folder, "FC_IMAGEN", "A/B", ".Bmp"), "DATA\\IMAGENES\\CLIENTES\\FC_IMAGENA_B.Bmp");
  // The dots stay, but with each separator turned into "_" they are just characters of one file
  // name and no longer climb out of the folder.
  EXPECT_EQ(PictureFileName(folder, "FC_IMAGEN", "..\\..\\X", ".JPG"),
            "DATA\\IMAGENES\\CLIENTES\\FC_IMAGEN.._.._X.JPG");
  // Finding the prefix at position 0 means the resolved path starts with the picture folder.
  EXPECT_EQ(ResolvePath(PictureFileName(folder, "FC_IMAGEN", "../../X", ".JPG")).rfind(dir_.File("Data/Imagenes/CLIENTES/"), 0),
            0u);
}

TEST_F(PictureFilesTest, LoadsBmpBeforeJpgWhateverTheirCaseOnDisk) {
  const std::string folder = PictureFolder("", "DATA\\", "CLIENTES", "");
  EXPECT_FALSE(FindPictureFile(folder, "FC_IMAGEN", "001"));
  std::ofstream(dir_.File("Data/Imagenes/CLIENTES/FC_IMAGEN001.jpg")) << "j";
  EXPECT_EQ(FindPictureFile(folder, "FC_IMAGEN", "001"), dir_.File("Data/Imagenes/CLIENTES/FC_IMAGEN001.jpg"));
  // The JPG is still there, so the changed answer shows that the extension order decides, not the
  // age of the files.
  std::ofstream(dir_.File("Data/Imagenes/CLIENTES/fc_imagen001.Bmp")) << "b";
  EXPECT_EQ(FindPictureFile(folder, "FC_IMAGEN", "001"), dir_.File("Data/Imagenes/CLIENTES/fc_imagen001.Bmp"));
}

TEST(PictureFileExtensions, DeleteCoversEveryLetterCase) {
  const auto& all = PictureDeleteExtensions();
  const std::set<std::string> unique(all.begin(), all.end());
  // Three letters in two cases give 8 spellings for each of the two extensions, 16 together; the
  // set would expose a duplicate by coming out smaller.
  EXPECT_EQ(unique.size(), 16u);
  for (const char* ext : {".bmp", ".BMP", ".Bmp", ".bMp", ".jpg", ".JPG", ".Jpg", ".jpG"}) EXPECT_TRUE(unique.count(ext)) << ext;
  EXPECT_EQ(PictureLoadExtensions(), (std::vector<std::string>{".BMP", ".JPG"}));
}
