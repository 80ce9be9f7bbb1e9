// The range-table editor's data: proposals, the consistency pass, and the
// BLOB it loads and saves.
#include "masters/range_table_editor.h"

#include "core/range_table_record.h"
#include "tests/masters/master_row_fixture.h"

namespace {

using RangeTableEditorTest = MasterRowTest;

// CheckValue with false fills the row below the one given; with true it fills the given row from
// the one above. The proposal starts where the upper row ends and repeats its width.
TEST_F(RangeTableEditorTest, ProposalsAndTheConsistencyPass) {
  TRangeTableEditor editor;
  editor.Show();
  editor.DataHasta[0] = Curr("100");
  editor.CheckValue(0, false);  // leaving the to column of row 0
  EXPECT_EQ(editor.DataDesde[1], Curr("100"));
  // Row 0 runs from 0 to 100, so row 1 is proposed as 100 to 200.
  EXPECT_EQ(editor.DataHasta[1], Curr("200"));
  editor.DataHasta[1] = Curr("250");
  editor.CheckValue(2, true);  // Enter in row 2: from row 1
  EXPECT_EQ(editor.DataDesde[2], Curr("250"));
  // Row 1 now runs from 100 to 250, a width of 150, so row 2 becomes 250 to 400.
  EXPECT_EQ(editor.DataHasta[2], Curr("400"));
  editor.DataResult = {Curr("5"), Curr("7.5"), Curr("1"), Curr("2")};
  // A to value of 150 after a row ending at 250: that row and all below go.
  editor.DataHasta[2] = Curr("150");
  // Row 2 would end at 150, below its start of 250, so limits are cleared from there down. The
  // results keep their values, as the last two checks show.
  editor.RebuildData();
  EXPECT_EQ(editor.DataHasta[1], Curr("250"));
  EXPECT_EQ(editor.DataDesde[2], Currency());
  EXPECT_EQ(editor.DataHasta[2], Currency());
  EXPECT_EQ(editor.DataResult[2], Curr("1"));
  EXPECT_EQ(editor.DataResult[3], Curr("2"));
  // Row 14 proposes nothing below it; row 0 nothing above it.
  editor.DataHasta.fill(Currency());
  editor.DataDesde.fill(Currency());
  // Fills every row with a valid range, so a proposal written to a wrong row would change the
  // columns compared below.
  for (int i = 0; i < kTablaRows; ++i) {
    editor.DataDesde[i] = Currency::FromInteger(i * 10);
    editor.DataHasta[i] = Currency::FromInteger(i * 10 + 10);
  }
  const auto before = editor.DataHasta;
  editor.CheckValue(14, false);
  editor.CheckValue(0, true);
  EXPECT_EQ(editor.DataHasta, before);
}

// Loading an empty BLOB turns both flags off, whereas CleanForm turns them on.
TEST_F(RangeTableEditorTest, EmptyBlobLoadsCleanAndNeverShownSavesNothing) {
  TRangeTableEditor editor;
  editor.LoadData(*table, "FV_TABLACOMVOLUMEN");
  EXPECT_FALSE(editor.CheckPorcentaje);
  EXPECT_FALSE(editor.CheckUtilidad);
  EXPECT_EQ(editor.VentasHasta, TRangeTableEditor::Column{});
  editor.CleanForm();
  EXPECT_TRUE(editor.CheckPorcentaje);
  EXPECT_TRUE(editor.CheckUtilidad);
  table->Edit();
  // Show was not called, so not even an image of the cleaned table is written.
  editor.SaveData(*table, "FV_TABLACOMVOLUMEN");
  table->Post();
  EXPECT_TRUE(Blob("FV_TABLACOMVOLUMEN").empty());
}

// Show copies the loaded table into the Data columns, edits happen there, and Accept copies them
// back. SaveData writes the table, not the edits.
TEST_F(RangeTableEditorTest, AcceptedRowsAreSavedAndCobrosComeBackUnchanged) {
  RegTablasToleran stored;
  stored.EjesVentas[0] = {Curr("0"), Curr("50"), Curr("1"), {}};
  stored.EjesCobros[0] = {Curr("1"), Curr("2"), Curr("3"), {}};
  const auto image = TablasToleranImage(stored);
  SetBlob("FV_TABLACOMVOLUMEN", {image.begin(), image.end()});
  TRangeTableEditor editor;
  editor.LoadData(*table, "FV_TABLACOMVOLUMEN");
  editor.Show();
  editor.DataHasta[0] = Curr("100");
  editor.DataResult[0] = Curr("5");
  // Not accepted: the save writes the table as loaded.
  table->Edit();
  editor.SaveData(*table, "FV_TABLACOMVOLUMEN");
  table->Post();
  // The edits to 100 and 5 are still only in the Data columns, so the BLOB equals what was stored.
  EXPECT_EQ(TablasToleranFromImage(Blob("FV_TABLACOMVOLUMEN")), stored);
  editor.Accept();
  table->Edit();
  editor.SaveData(*table, "FV_TABLACOMVOLUMEN");
  table->Post();
  const RegTablasToleran saved = TablasToleranFromImage(Blob("FV_TABLACOMVOLUMEN"));
  EXPECT_EQ(saved.EjesVentas[0], (EjesTabla{Curr("0"), Curr("100"), Curr("5"), {}}));
  // For this column the Cobros rows are loaded and saved along with the others, though the edit
  // did not touch them.
  EXPECT_EQ(saved.EjesCobros, stored.EjesCobros);
  EXPECT_EQ(Blob("FV_TABLACOMVOLUMEN").size(), 968u);
}

TEST_F(RangeTableEditorTest, AMissingFieldRaisesTheDatasetsError) {
  TRangeTableEditor editor;
  // Set by hand because a save by an editor that was not shown would stop before it looks up the
  // field.
  editor.HasShow = true;
  EXPECT_THROW(editor.LoadData(*table, "FV_NOHAY"), std::exception);
  table->Edit();
  EXPECT_THROW(editor.SaveData(*table, "FV_NOHAY"), std::exception);
  table->Cancel();
}

// A new editor starts in percent; the flag alone picks the unit in the title.
TEST_F(RangeTableEditorTest, ResultTitleFollowsTheFlag) {
  TRangeTableEditor editor;
  EXPECT_EQ(editor.ResultTitle(), "% Comisión");
  editor.CheckPorcentaje = false;
  EXPECT_EQ(editor.ResultTitle(), "Bolívares. Comisión");
}

}  // namespace
