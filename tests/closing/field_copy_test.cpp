// The copy of a row between two tables whose fields are matched by name
// once (a closing's history table and its current one): every row after
// the first goes by the same positions, in the target's field order; the
// target's own auto-increment and its fields the source lacks are left
// alone, a field of another type or size is converted, and BLOBs go whole
// (a null one as null) only when asked.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "closing/field_copy.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using nuxtor::TFieldType;
using nuxtor::TNUXTORTable;

class FieldCopyTest : public CoreTest {
 protected:
  void TearDown() override {
    for (TNUXTORTable* table : {&target, &source})
      if (table->Active()) table->Close();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }
  void Make(TNUXTORTable& table, const std::string& name,
            const std::vector<std::tuple<const char*, TFieldType, int32_t>>& fields) {
    table.SetDatabaseName(dir.path());
    table.SetTableName(name);
    for (const auto& [field, type, size] : fields) table.NUXTORFieldDefs().Add(field, type, size);
    table.CreateTable();
    table.SetExclusive(true);  // emptied between the two copies
    table.Open();
  }
  // Source rows: number, code, amount (-1 null), note (empty: null).
  void Fill(const std::vector<std::tuple<int32_t, const char*, int32_t, std::string>>& rows) {
    for (const auto& [number, code, amount, note] : rows) {
      source.Append();
      source.FieldByName("Numero")->SetAsInteger(number);
      source.FieldByName("Codigo")->SetAsString(code);
      if (amount >= 0) source.FieldByName("Monto")->SetAsInteger(amount);
      if (!note.empty()) source.FieldByName("Nota")->SetAsString(note);
      source.FieldByName("Solo")->SetAsString("origen");
      source.Post();
    }
  }
  // Each source row appended to the target through one copy, the target's
  // own field set first; answers the target's rows as text.
  std::vector<std::string> CopyAll(bool blobs) {
    TFieldCopy copy(source, target, blobs);
    for (source.First(); !source.Eof(); source.Next()) {
      target.Append();
      target.FieldByName("Propio")->SetAsString("destino");
      if (!blobs) target.FieldByName("Nota")->SetAsString("suya");
      copy.Copy();
      target.Post();
    }
    std::vector<std::string> rows;
    for (target.First(); !target.Eof(); target.Next()) {
      const nuxtor::TField* amount = target.FieldByName("Monto");
      const nuxtor::TField* note = target.FieldByName("Nota");
      const int32_t number = target.FieldByName("Numero")->AsInteger();
      rows.push_back(std::string(number >= 70 ? "copied" : "own") + "|" + target.FieldByName("Codigo")->AsString() +
                     "|" + (amount->IsNull() ? "null" : std::to_string(amount->AsInteger())) + "|" +
                     (note->IsNull() ? "null" : std::to_string(note->AsString().size())) + "|" +
                     target.FieldByName("Propio")->AsString());
    }
    return rows;
  }

  kelvo_test::TempDir dir;
  TNUXTORTable source, target;
};

TEST_F(FieldCopyTest, EveryRowGoesByTheFieldsMatchedOnce) {
  using namespace nuxtor;
  Make(source, "origen",
       {{"Codigo", ftString, 10}, {"Numero", ftInteger, 0}, {"Monto", ftInteger, 0}, {"Nota", ftMemo, 0},
        {"Solo", ftString, 8}});
  // Another order, the amount a float, the code longer, a field of its own.
  Make(target, "destino",
       {{"Numero", ftAutoInc, 0}, {"Nota", ftMemo, 0}, {"Propio", ftString, 8}, {"Monto", ftFloat, 0},
        {"Codigo", ftString, 12}});
  const std::string long_note(5000, 'n');
  Fill({{70, "A1", 5, long_note}, {71, "B2", -1, ""}, {72, "C3", 0, "corta"}});

  EXPECT_EQ(CopyAll(true), (std::vector<std::string>{"own|A1|5|5000|destino", "own|B2|null|null|destino",
                                                     "own|C3|0|5|destino"}));
  target.EmptyTable();
  EXPECT_EQ(CopyAll(false), (std::vector<std::string>{"own|A1|5|4|destino", "own|B2|null|4|destino",
                                                      "own|C3|0|4|destino"}));
}

}  // namespace
