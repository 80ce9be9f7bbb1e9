/*
 * Checks how stored paths, written with backslashes, drive letters or share names and in any
 * letter case, are turned into real paths on a case-sensitive disk. The fixture gives the shared
 * mapper a temporary base directory, the tests create files there with a known spelling, and
 * lookups with other spellings must arrive at them. Prefix mapping and mask searches build on the
 * same lookup.
 */
#include "core/path_mapper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

void MakeFile(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

class PathMapperTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The mapper is reached through a global function, so the base must be set before any path is
    // resolved; ResolvePath and FileExists take no directory of their own.
    PathMapper().SetBaseDirectory(dir_.path());
  }
  kelvo_test::TempDir dir_;
};

TEST_F(PathMapperTest, ResolvesStoredPathsWithoutRegardToCase) {
  ASSERT_EQ(mkdir(dir_.File("Empre001").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.File("Empre001/Data").c_str(), 0755), 0);
  MakeFile(dir_.File("Empre001/Data/SUsuarios.DAT"));

  EXPECT_EQ(ResolvePath("empre001/data/susuarios.dat"), dir_.File("Empre001/Data/SUsuarios.DAT"));
  EXPECT_EQ(ResolvePath("EMPRE001\\DATA\\SUSUARIOS.DAT"), dir_.File("Empre001/Data/SUsuarios.DAT"));
  EXPECT_TRUE(FileExists("empre001\\data\\susuarios.dat"));
  EXPECT_TRUE(DirectoryExists("EMPRE001\\data\\"));
  // The path exists but is a folder, so it does not count as a file.
  EXPECT_FALSE(FileExists("empre001\\data\\"));
  // What does not exist yet keeps its written form under the found folders.
  EXPECT_EQ(ResolvePath("EMPRE001\\DATA\\Nuevo\\SCLIENTES.DAT"), dir_.File("Empre001/Data/Nuevo/SCLIENTES.DAT"));
  EXPECT_EQ(ResolvePath("empre001\\Data\\"), dir_.File("Empre001/Data/"));
  // Written exactly or not, a doubled separator comes out single.
  EXPECT_EQ(ResolvePath("Empre001\\\\Data\\SUsuarios.DAT"), dir_.File("Empre001/Data/SUsuarios.DAT"));
  EXPECT_EQ(ResolvePath("empre001\\\\data\\susuarios.dat"), dir_.File("Empre001/Data/SUsuarios.DAT"));
  EXPECT_EQ(ResolvePath("Empre001\\Data\\"), dir_.File("Empre001/Data/"));
}

// Names beyond ASCII match in any case too; an ASCII name of another
// length, or of the same letters but one, is no match.
TEST_F(PathMapperTest, AccentedNamesMatchWithoutRegardToCase) {
  ASSERT_EQ(mkdir(dir_.File("Año").c_str(), 0755), 0);
  MakeFile(dir_.File("Año/Señal.dat"));
  MakeFile(dir_.File("Año/Senal.dat"));
  MakeFile(dir_.File("Año/Senales.dat"));
  EXPECT_EQ(ResolvePath("AÑO\\SEÑAL.DAT"), dir_.File("Año/Señal.dat"));
  EXPECT_EQ(ResolvePath("año\\senal.DAT"), dir_.File("Año/Senal.dat"));
  // "SENALE" lies between "Senal" and "Senales" in length and matches neither, so the file name
  // keeps its written form while the folder still takes its spelling from disk.
  EXPECT_EQ(ResolvePath("AÑO\\SENALE.DAT"), dir_.File("Año/SENALE.DAT"));
}

TEST_F(PathMapperTest, AnExactNameWinsOverOtherCaseVariants) {
  // Both spellings must exist side by side, which needs a case-sensitive file system; elsewhere
  // the second call would overwrite the first file.
  MakeFile(dir_.File("Datos.txt"));
  MakeFile(dir_.File("DATOS.TXT"));
  EXPECT_EQ(ResolvePath("DATOS.TXT"), dir_.File("DATOS.TXT"));
  // Neither file matches exactly here. "DATOS.TXT" sorts first because capital letters precede
  // small ones in byte order.
  EXPECT_EQ(ResolvePath("datos.txt"), dir_.File("DATOS.TXT"));  // first in name order
}

TEST_F(PathMapperTest, DrivesAndSharesMapByConfiguration) {
  ASSERT_EQ(mkdir(dir_.File("unidad_c").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir_.File("unidad_c/Kelvo").c_str(), 0755), 0);
  PathMapper().MapPrefix("C:", dir_.File("unidad_c"));
  PathMapper().MapPrefix("\\\\Servidor\\Datos", "/srv/datos");
  EXPECT_EQ(ResolvePath("c:\\KELVO\\Empre001\\"), dir_.File("unidad_c/Kelvo/Empre001/"));
  // The part after the mapped prefix keeps its written case here, and the result is expected
  // although the test creates nothing under /srv/datos.
  EXPECT_EQ(PathMapper().ToNative("\\\\SERVIDOR\\datos\\Empre002\\Data"), "/srv/datos/Empre002/Data");
  // A drive or share without a mapping has no native form, so ToNative throws; FileExists below
  // answers false for such a path instead.
  EXPECT_THROW(PathMapper().ToNative("D:\\Kelvo"), EPathError);
  EXPECT_THROW(PathMapper().ToNative("\\\\Otro\\x"), EPathError);
  EXPECT_FALSE(FileExists("D:\\Kelvo\\x.dat"));
  EXPECT_EQ(TPathMapper::ToStored("Empre001/Data/"), "Empre001\\Data\\");
}

TEST_F(PathMapperTest, FindFilesMatchesMasksWithoutCaseInNameOrder) {
  ASSERT_EQ(mkdir(dir_.File("Formatos").c_str(), 0755), 0);
  // "x.pfgx" would slip in if a mask only had to match the beginning of a name, and the folder
  // "sub.PFG" is listed only when the third argument asks for folders.
  for (const char* name : {"b.pfg", "A.PFG", "c.Pfg", "a.spr", "x.pfgx"}) MakeFile(dir_.File("Formatos/") + name);
  ASSERT_EQ(mkdir(dir_.File("Formatos/sub.PFG").c_str(), 0755), 0);
  EXPECT_EQ(FindFiles("FORMATOS\\", "*.PFG"), (std::vector<std::string>{"A.PFG", "b.pfg", "c.Pfg"}));
  EXPECT_EQ(FindFiles("formatos\\", "*.pfg", true), (std::vector<std::string>{"sub.PFG"}));
  EXPECT_TRUE(FindFiles("NoExiste\\", "*").empty());
  EXPECT_TRUE(MatchesMask("FACTURA01.PFG", "factura??.pfg"));
  // Each "?" needs exactly one character, so two of them cannot match the single "1".
  EXPECT_FALSE(MatchesMask("FACTURA1.PFG", "factura??.pfg"));
  EXPECT_TRUE(MatchesMask("a.b.c", "*.c"));
  EXPECT_TRUE(MatchesMask("año.pfg", "A?O.PFG"));  // "?" is one character, not one byte
  EXPECT_TRUE(MatchesMask("AÑO.PFG", "año.*"));
  EXPECT_FALSE(MatchesMask("año.pfg", "a??o.pfg"));
}
