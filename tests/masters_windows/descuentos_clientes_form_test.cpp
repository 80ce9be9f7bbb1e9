// The prompt-payment discount editor as a clerk sees it: a stored table
// loaded from its owner's row shows every value inside its cell.
#include "masters/descuentos_clientes_form.h"

#include <QTableWidget>

#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Creates a small customer table in a temporary directory, stores a discount table in its blob
// field and lets the editor load it from that row. The test then compares the texts in the
// editor's grids and checks that each cell examined fits in its grid's viewport. SetUp must leave
// the table open, because the test appends to it at once and the editor reads from the same
// object.
class DescuentosClientesFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    table.SetSessionName("");
    table.SetDatabaseName(dir.path() + "/");
    table.SetTableName("Sclientes");
    table.NUXTORFieldDefs().Add("FC_CODIGO", nuxtor::ftString, 10, true);
    table.NUXTORFieldDefs().Add("FC_DESCUENTOPRONTOPAGO", nuxtor::ftBlob, 0, false);
    table.CreateTable();
    table.Open();
  }
  void TearDown() override {
    table.Close();
    WidgetTest::TearDown();
  }

  // Declared before the table, so it is destroyed after it, and the directory outlives the table
  // object that uses its files.
  kelvo_test::TempDir dir;
  nuxtor::TNUXTORTable table;
};

TEST_F(DescuentosClientesFormTest, AStoredTableShowsEveryValueInsideItsCell) {
  RegTablasDescuento stored;
  stored.Porcent = true;
  // Row 0 runs from 0 to 15 with 5 and 1 as its results; row 1 starts at 15, where row 0 ends.
  stored.EjesDescuento[0] = {Currency(), Curr("15"), Curr("5"), Curr("1")};
  stored.EjesDescuento[1] = {Curr("15"), Curr("30"), Curr("2.5"), Currency()};
  const auto image = TablasDescuentoImage(stored);
  table.Append();
  table.FieldByName("FC_CODIGO")->SetAsString("C0001");
  {
    // The inner block ends the stream's life before Post, so the blob is completely written when
    // the row is posted.
    nuxtor::TNUXTORBlobStream stream(table.FieldByName("FC_DESCUENTOPRONTOPAGO"), nuxtor::bmWrite);
    stream.Write(image.data(), static_cast<int64_t>(image.size()));
  }
  table.Post();
  TKelvoDescuentosClientes editor;
  editor.LoadData(table, "FC_DESCUENTOPRONTOPAGO");
  editor.show();
  // Lets Qt handle the pending show and layout events; the cell geometry measured below is not
  // settled before that.
  QApplication::processEvents();
  // Limits appear without decimals, as "15" and "30", while results get two: 2.5 becomes "2.50"
  // and 1 becomes "1.00".
  const struct {
    const char* grid;
    int row;
    const char* text;
  } cells[] = {{"ArrayDesde", 1, "15"},        {"ArrayHasta", 0, "15"},     {"ArrayHasta", 1, "30"},
               {"ConstArray", 0, "        -"}, {"ArrayResult", 0, "5.00"},  {"ArrayResult", 1, "2.50"},
               {"ConstArray2", 0, "+"},        {"ArrayResult2", 0, "1.00"}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(std::string(cell.grid) + " row " + std::to_string(cell.row));
    auto* grid = editor.findChild<QTableWidget*>(cell.grid);
    ASSERT_NE(grid, nullptr);
    QTableWidgetItem* item = grid->item(cell.row, 0);
    EXPECT_EQ(item->text().toStdString(), cell.text);
    // What the clerk sees: the cell lies within the grid's visible area.
    const QRect shown = grid->visualItemRect(item);
    // visualItemRect is given in viewport coordinates, so it is compared with the viewport's
    // rectangle and not with that of the whole grid.
    EXPECT_TRUE(grid->viewport()->rect().contains(shown))
        << shown.x() << "+" << shown.width() << " in " << grid->viewport()->width();
  }
}

}  // namespace
