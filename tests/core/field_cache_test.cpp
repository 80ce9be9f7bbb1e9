/*
 * Checks that the cache returns the very field object FieldByName returns, by comparing addresses.
 * Two tables with the same field at different positions share one cache, so a position kept for
 * one must not be used for the other.
 */
#include "core/data/field_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/engine_error.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/support/temp_dir.h"

namespace {

// Opens `table` over a new table file `name` with the fields `names` (text).
void OpenNew(nuxtor::TNUXTORTable& table, const std::string& folder, const char* name,
             const std::vector<const char*>& names) {
  // The definitions are cleared first because the same table object is opened twice in the test;
  // the second file would otherwise also get the fields of the first. The first name becomes the
  // primary key.
  table.SetDatabaseName(folder + "/");
  table.SetTableName(name);
  table.NUXTORFieldDefs().Clear();
  table.IndexDefs().Clear();
  for (const char* field : names) table.NUXTORFieldDefs().Add(field, nuxtor::ftString, 10);
  table.IndexDefs().Add("", names.front(), {nuxtor::ixPrimary, nuxtor::ixUnique});
  table.CreateTable();
  table.Open();
}

TEST(FieldCache, GivesWhatFieldByNameGivesAndFollowsTheTablesFields) {
  kelvo_test::TempDir folder;
  nuxtor::TNUXTORTable first, second;
  OpenNew(first, folder.path(), "Suno", {"FA_CODIGO", "FA_NOMBRE", "FA_ZONA"});
  OpenNew(second, folder.path(), "Sdos", {"FA_ZONA", "FA_CODIGO"});
  TFieldCache cache;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass from the positions kept
    EXPECT_EQ(&cache.Field(first, "FA_ZONA"), first.FieldByName("FA_ZONA"));
    EXPECT_EQ(&cache.Field(second, "FA_ZONA"), second.FieldByName("FA_ZONA"));
    EXPECT_EQ(&cache.Field(first, "fa_nombre"), first.FieldByName("FA_NOMBRE"));
  }
  // The same table reopened over a file whose fields stand elsewhere.
  first.Close();
  // FA_ZONA moves from position 2 to 0, and FA_NOMBRE now stands at 2. A kept position used
  // without checking the name would return the wrong field and raise no error.
  OpenNew(first, folder.path(), "Stres", {"FA_ZONA", "FA_OTRO", "FA_NOMBRE"});
  EXPECT_EQ(&cache.Field(first, "FA_ZONA"), first.FieldByName("FA_ZONA"));
  EXPECT_EQ(cache.Field(first, "FA_ZONA").Index(), 0);
  EXPECT_THROW(cache.Field(first, "FA_CODIGO"), nuxtor::EDatabaseError);
}

}  // namespace
