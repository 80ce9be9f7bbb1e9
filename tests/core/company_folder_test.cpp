/*
 * Checks how a folder setting becomes a path: a relative one is appended to DATABASEPATH, while
 * one that opens with a backslash or a drive letter is returned unchanged.
 */
#include "core/company_folder.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "tests/core/core_fixture.h"

class CompanyFolderTest : public CoreTest {};

TEST_F(CompanyFolderTest, RelativeSettingsStartFromTheDatabasePathAbsoluteOnesStay) {
  Settings().DATABASEPATH = "C:\\KELVO\\";
  EXPECT_EQ(CompanyFolder("Empre001\\Reports\\"), "C:\\KELVO\\Empre001\\Reports\\");
  EXPECT_EQ(CompanyFolder("\\\\SERVER\\R\\"), "\\\\SERVER\\R\\");
  EXPECT_EQ(CompanyFolder("D:\\Reportes\\"), "D:\\Reportes\\");
  EXPECT_EQ(CompanyFolder("\\Reportes\\"), "\\Reportes\\");
}
