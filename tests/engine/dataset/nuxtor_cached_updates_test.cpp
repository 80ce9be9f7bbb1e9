// Cached updates of a table component: edits collected in the engine's
// private copy while the range and filters are put aside, then applied to
// the table (ending caching whether that succeeds or fails), cancelled, or
// dropped by closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_record_dataset.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/error_codes.h"
#include "tests/engine/dataset/productos_fixture.h"

namespace nuxtor::table_test {

namespace {

using TablePtr = std::unique_ptr<TNUXTORTable>;

// Checks results through a second component, because the one under test shows its own copy while
// it caches. StoredName therefore tells what has really reached the table.
class CachedUpdatesTableTest : public NuxtorTableTest {
 protected:
  // The name a fresh table component reads for `code`.
  std::string StoredName(const std::string& code) {
    // A new component is opened for each call, so no record buffered earlier can hide a change. A
    // missing code gives "", which the tests use as proof that a record is absent.
    TablePtr other = NewTable();
    other->Open();
    return other->Lookup("Codigo", Variant(code), "Nombre").AsString();
  }
  static void Rename(TNUXTORTable& table, const std::string& code, const std::string& name) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(table.Locate("Codigo", Variant(code)));
    table.Edit();
    table.FieldByName("Nombre")->SetAsString(name);
    table.Post();
  }
};

// Makes one change of each kind in the copy, checks that the table is untouched, then applies
// them. The last part repeats single edits that are cancelled or lost by closing.
TEST_F(CachedUpdatesTableTest, EditsWaitInTheCopyUntilAppliedAndTheRangeAndFilterComeBack) {
  TablePtr table = NewTable();
  table->SetIndexName("PorCategoria");
  table->Open();
  table->SetRange({"C04"}, {"C04"});
  table->SetFilter("Precio < 500");
  table->SetFiltered(true);
  ASSERT_EQ(table->RecordCount(), 50);

  table->BeginCachedUpdates();
  ASSERT_TRUE(table->CachingUpdates());
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->RecordCount(), 50);  // the records shown when caching began
  EXPECT_EQ(Current(*table), "P0004");
  Rename(*table, "P0014", "cambiado");
  ASSERT_TRUE(table->Locate("Codigo", Variant("P0024")));
  table->Delete();
  table->Append();
  table->FieldByName("Codigo")->SetAsString("P9999");
  // Category C04 and price 1 put the new record inside both the range and the filter, so it is
  // counted once they are back.
  table->FieldByName("Categoria")->SetAsString("C04");
  table->FieldByName("Nombre")->SetAsString("nuevo");
  table->FieldByName("Precio")->SetAsFloat(1);
  table->Post();
  EXPECT_EQ(StoredName("P0014"), Name(14));
  EXPECT_EQ(StoredName("P9999"), "");

  table->ApplyCachedUpdates();
  EXPECT_FALSE(table->CachingUpdates());
  EXPECT_EQ(StoredName("P0014"), "cambiado");
  EXPECT_EQ(StoredName("P0024"), "");
  EXPECT_EQ(StoredName("P9999"), "nuevo");
  EXPECT_TRUE(table->Filtered());
  EXPECT_TRUE(table->Ranged());
  // One record deleted and one added: 50 - 1 + 1 = 50.
  EXPECT_EQ(table->RecordCount(), 50);
  table->First();
  EXPECT_EQ(Current(*table), "P0004");

  // Cancelling and closing drop what the copy collected.
  table->BeginCachedUpdates();
  Rename(*table, "P0004", "nunca");
  table->CancelCachedUpdates();
  EXPECT_FALSE(table->CachingUpdates());
  // Closes without applying or cancelling first; that must end caching too.
  table->BeginCachedUpdates();
  Rename(*table, "P0034", "tampoco");
  table->Close();
  EXPECT_FALSE(table->CachingUpdates());
  EXPECT_EQ(StoredName("P0004"), Name(4));
  EXPECT_EQ(StoredName("P0034"), Name(34));
}

// Each case runs into a conflict on P0003, the first of two changed records. P0005 shows whether
// applying went on: it keeps its old name when the error is raised and becomes "cinco" when the
// conflict is skipped or reported as applied.
TEST_F(CachedUpdatesTableTest, ApplyingEndsCachingWhenItFailsAndTheHandlerSeesTheRecord) {
  struct Case {
    const char* label;
    bool handler;
    TUpdateAction action;
    bool raises;  // 8708, or EAbort for uaAbort
    std::string p0005;  // P0005 is changed in the copy after P0003
  };
  const std::vector<Case> cases = {
      {"no handler", false, uaFail, true, Name(5)},
      {"fail", true, uaFail, true, Name(5)},
      {"abort", true, uaAbort, true, Name(5)},
      {"skip", true, uaSkip, false, "cinco"},
      {"applied", true, uaApplied, false, "cinco"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TablePtr table = NewTable();
    table->Open();
    // The copy must be taken before the other component writes, or there would be no conflict.
    table->BeginCachedUpdates();
    Rename(*table, "P0003", "tres");
    Rename(*table, "P0005", "cinco");
    // Someone else changes P0003 meanwhile.
    TablePtr other = NewTable();
    other->Open();
    // The label makes the name different in each round, so a value left from the round before
    // cannot pass the checks.
    Rename(*other, "P0003", "otro " + std::string(c.label));
    std::vector<std::string> seen;
    if (c.handler) {
      table->SetOnCachedUpdateError([&](TDataSet& dataset, TNUXTORRecord& record, const std::exception& error,
                                        TUpdateKind kind, TUpdateAction& action) {
        EXPECT_EQ(&dataset, table.get());
        EXPECT_EQ(kind, ukModify);
        const auto* engine = dynamic_cast<const ENUXTOREngineError*>(&error);
        EXPECT_TRUE(engine != nullptr && engine->ErrorCode == NUXTOR_KEYORRECDELETED);
        seen.push_back(record.FieldByName("Nombre")->AsString());
        // The old value is expected to be the name the other component has just stored, not the
        // one read when caching began.
        seen.push_back(record.FieldByName("Nombre")->OldValue().AsString());
        action = c.action;
      });
    }
    bool raised = false;
    try {
      table->ApplyCachedUpdates();
    } catch (const ENUXTOREngineError& error) {
      // Only the exception that fits the action counts. An engine error in the abort case, or
      // EAbort in another, leaves raised false and fails the check below.
      raised = c.action != uaAbort && error.ErrorCode == NUXTOR_KEYORRECDELETED;
    } catch (const EAbort&) {
      raised = c.action == uaAbort;
    }
    EXPECT_EQ(raised, c.raises);
    EXPECT_FALSE(table->CachingUpdates());
    EXPECT_EQ(StoredName("P0003"), "otro " + std::string(c.label));
    EXPECT_EQ(StoredName("P0005"), c.p0005);
    if (c.handler) {
      EXPECT_EQ(seen, (std::vector<std::string>{"tres", "otro " + std::string(c.label)}));
    }
    // The table's own records again, on the record shown.
    EXPECT_EQ(table->RecordCount(), kRows);
    // Restores the name for the next round, since skip and applied leave "cinco" behind. Caching
    // has ended, so this edit goes straight to the table.
    Rename(*table, "P0005", Name(5));
  }
}

// The insert is valid when posted to the copy and breaks the key only on applying, because P9000
// has been taken by then.
TEST_F(CachedUpdatesTableTest, AHandlerCorrectsTheValuesAndRetries) {
  TablePtr table = NewTable();
  table->Open();
  table->BeginCachedUpdates();
  table->Append();
  table->FieldByName("Codigo")->SetAsString("P9000");
  table->FieldByName("Nombre")->SetAsString("duplicado");
  table->Post();
  // Someone else takes the code meanwhile: the insert breaks the key.
  TablePtr other = NewTable();
  other->Open();
  other->Append();
  other->FieldByName("Codigo")->SetAsString("P9000");
  other->FieldByName("Nombre")->SetAsString("primero");
  other->Post();
  std::vector<TUpdateKind> kinds;
  table->SetOnCachedUpdateError([&](TDataSet&, TNUXTORRecord& record, const std::exception& error, TUpdateKind kind,
                                    TUpdateAction& action) {
    kinds.push_back(kind);
    const auto* engine = dynamic_cast<const ENUXTOREngineError*>(&error);
    // The pointer is tested first, since the cast gives null for any other exception. A failed
    // ASSERT returns from the handler before it asks for a retry.
    ASSERT_TRUE(engine != nullptr && engine->ErrorCode == NUXTOR_KEYVIOL);
    // The key is changed in the record being applied, so the retry inserts P9001 instead of
    // meeting the same violation again.
    record.FieldByName("Codigo")->SetAsString("P9001");
    action = uaRetry;
  });
  table->ApplyCachedUpdates();
  // Exactly one entry: the handler ran for the first attempt, and the retry succeeded without
  // calling it again.
  EXPECT_EQ(kinds, std::vector<TUpdateKind>{ukInsert});
  EXPECT_EQ(StoredName("P9000"), "primero");
  EXPECT_EQ(StoredName("P9001"), "duplicado");
}

}  // namespace

}  // namespace nuxtor::table_test
