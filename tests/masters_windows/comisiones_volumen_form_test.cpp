// The range-table window driven offscreen with the keys a clerk uses.
#include "masters/comisiones_volumen_form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>

#include "core/range_table_record.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the range-table form by keystrokes and checks what ends up in a blob field. SetUp stores
// a record with values on the EjesCobros side and EjeXPorcent set, and keeps its bytes in
// `original`. Tests load the editor from that open row, type into whichever control has the focus,
// close the form, then call OwnerSave and read the blob back. The form itself does not post;
// OwnerSave wraps SaveData in Edit and Post, so an untouched or cancelled form must hand back the
// same bytes.
class ComisionesVolumenFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    table.SetSessionName("");
    table.SetDatabaseName(dir.path() + "/");
    table.SetTableName("Svendedores");
    table.NUXTORFieldDefs().Add("FV_CODIGO", nuxtor::ftString, 10, true);
    table.NUXTORFieldDefs().Add("FV_TABLACOMVOLUMEN", nuxtor::ftBlob, 0, false);
    table.CreateTable();
    table.Open();
    table.Append();
    table.FieldByName("FV_CODIGO")->SetAsString("V01");
    RegTablasToleran stored;
    stored.EjeXPorcent = true;
    stored.EjesCobros[0] = {Curr("1"), Curr("2"), Curr("3"), {}};
    const auto image = TablasToleranImage(stored);
    {
      // The inner block destroys the stream before Post runs, so the row is posted with no stream
      // still open on its field.
      nuxtor::TNUXTORBlobStream stream(table.FieldByName("FV_TABLACOMVOLUMEN"), nuxtor::bmWrite);
      stream.Write(image.data(), static_cast<int64_t>(image.size()));
    }
    table.Post();
    original = Blob();
  }
  void TearDown() override {
    table.Close();
    WidgetTest::TearDown();
  }

  std::vector<uint8_t> Blob() {
    nuxtor::TNUXTORBlobStream stream(table.FieldByName("FV_TABLACOMVOLUMEN"), nuxtor::bmRead);
    return stream.ReadAll();
  }
  // The owner's save of the record.
  void OwnerSave(TKelvoComisionesVolumenForm& form) {
    table.Edit();
    form.Editor().SaveData(table, "FV_TABLACOMVOLUMEN");
    table.Post();
  }
  static QString Cell(TKelvoComisionesVolumenForm& form, const char* grid, int row) {
    return form.findChild<QTableWidget*>(grid)->item(row, 0)->text();
  }
  // Each key to the control focused at that moment (a cell's editor opens
  // on the first).
  static void Keys(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
  }
  static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  kelvo_test::TempDir dir;
  nuxtor::TNUXTORTable table;
  std::vector<uint8_t> original;
};

TEST_F(ComisionesVolumenFormTest, RangesTypedAcceptedAndSaved) {
  TKelvoComisionesVolumenForm form;
  form.Editor().LoadData(table, "FV_TABLACOMVOLUMEN");
  Activate(form);
  EXPECT_EQ(form.size(), QSize(426, 386));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "ArrayHasta");
  Keys("100");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(form, "ArrayDesde", 1), "100.00");
  // Leaving row 0 fills row 1: its start is the upper bound just typed, and its proposed end adds
  // the width of the range before, 100 + (100 - 0) = 200.
  EXPECT_EQ(Cell(form, "ArrayHasta", 1), "200.00");
  Keys("5");
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "ArrayHasta");
  Keys("250");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Cell(form, "ArrayDesde", 2), "250.00");
  // The same step with an uneven range: row 1 runs from 100 to 250, so row 2 is proposed as 250 +
  // 150 = 400.
  EXPECT_EQ(Cell(form, "ArrayHasta", 2), "400.00");
  Keys("7-.5");  // the "-" is swallowed
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
  // The button's letter presses it once the key has been delivered.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  OwnerSave(form);
  const RegTablasToleran saved = TablasToleranFromImage(Blob());
  EXPECT_EQ(saved.EjesVentas[0], (EjesTabla{Curr("0"), Curr("100"), Curr("5"), {}}));
  EXPECT_EQ(saved.EjesVentas[1], (EjesTabla{Curr("100"), Curr("250"), Curr("7.5"), {}}));
  // The third range was proposed and not typed over, yet it is saved, with a zero value.
  EXPECT_EQ(saved.EjesVentas[2], (EjesTabla{Curr("250"), Curr("400"), Curr("0"), {}}));
  EXPECT_EQ(saved.EjesVentas[3], EjesTabla{});
  // Nothing was typed on this side, so the stored range and the percentage flag must come through
  // the save unchanged.
  EXPECT_EQ(saved.EjesCobros[0], (EjesTabla{Curr("1"), Curr("2"), Curr("3"), {}}));
  EXPECT_TRUE(saved.EjeXPorcent);
}

TEST_F(ComisionesVolumenFormTest, EscDiscardsAndNeverShownLeavesTheBlob) {
  TKelvoComisionesVolumenForm never;
  never.Editor().LoadData(table, "FV_TABLACOMVOLUMEN");
  // SaveData on a form that was loaded but not shown must write back what was loaded.
  OwnerSave(never);
  EXPECT_EQ(Blob(), original);

  TKelvoComisionesVolumenForm form;
  form.Editor().LoadData(table, "FV_TABLACOMVOLUMEN");
  Activate(form);
  Keys("100");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  OwnerSave(form);
  EXPECT_EQ(Blob(), original);
}

TEST_F(ComisionesVolumenFormTest, WholeNumberRangesAndTheResultTitle) {
  TKelvoComisionesVolumenForm form;
  form.Editor().ApplyInt = true;
  form.Editor().CheckPorcentaje = false;
  Activate(form);
  Keys("12.5");
  Key(Qt::Key_Return);
  // With ApplyInt the decimal point is not accepted, so the keys 1, 2, ., 5 leave 125 and not 12.
  EXPECT_EQ(form.Editor().DataHasta[0], Curr("125"));
  Key(Qt::Key_Escape);
  TKelvoComisionesVolumenForm other;
  other.Editor().ApplyInt = true;
  Activate(other);
  Keys("12345");
  Key(Qt::Key_Return);
  // The fifth digit does not fit: 12345 is cut to 1234.
  EXPECT_EQ(other.Editor().DataHasta[0], Curr("1234"));
  EXPECT_FALSE(form.findChild<QCheckBox*>("CheckPorcentaje")->isChecked());
  // Escape closed this form earlier, so it is shown again for the picture.
  form.show();
  EXPECT_TRUE(form.grab().save(QString(KELVO_SCREENSHOT_DIR) + "/comisiones_volumen_form.png"));
}

}  // namespace
