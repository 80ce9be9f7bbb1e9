// The look-up combo over a small warehouse table: columns, choosing with the
// keys a clerk uses, searching, the drop-down list style, NotInList, the
// table's position and the window's drop-down flag.
#include <memory>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>

#include "core/widgets/kelvo_lookup_combo.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The combo shows the description while its Value is the code as text. The primary index on the
// code keeps the rows in the order 1, 2, 3, so grid row n holds code n + 1; the row numbers in the
// tests rest on this.
class LookupComboTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    table.SetDatabaseName(dir.path() + "/");
    table.SetTableName("Sdepositos");
    auto& defs = table.NUXTORFieldDefs();
    defs.Add("FDP_CODIGO", nuxtor::ftInteger, 0);
    defs.Add("FDP_DESCRIPCION", nuxtor::ftString, 40);
    table.IndexDefs().Add("", "FDP_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    table.CreateTable();
    table.Open();
    for (auto [code, name] : {std::pair{1, "Almacén principal"}, {2, "Depósito de tienda"}, {3, "Avería"}}) {
      table.Append();
      table.FieldByName("FDP_CODIGO")->SetAsInteger(code);
      table.FieldByName("FDP_DESCRIPCION")->SetAsString(name);
      table.Post();
    }
    // After the appends the table stands on the last row. Starting from code 1 lets the tests tell
    // that a later move to 2 or 3 was made by the combo.
    table.First();
    auto* layout = new QVBoxLayout(&window);
    combo = new TKelvoLookupCombo(&window);
    other = new QLineEdit(&window);
    layout->addWidget(combo);
    layout->addWidget(other);
    combo->SetLookupTable(&table);
    combo->SetLookupField("FDP_CODIGO");
    // Each text holds the field, width and title, separated by tabs, with one more part at the
    // end. The order matters: the first column supplies the text shown in the edit and is the one
    // searched while typing.
    combo->SetSelected({"FDP_DESCRIPCION\t30\tDescripción\tF", "FDP_CODIGO\t5\tCódigo\tF"});
  }
  void TearDown() override {
    window.close();
    WidgetTest::TearDown();
  }
  // The window must be active before the combo can take the focus. Alt+Down then opens the popup
  // as a clerk would, so the tests also cover the key handling.
  void Open() {
    Activate(window);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(combo->PopupShown());
  }

  // Members are destroyed in reverse order: the window goes first, with the combo and the edit it
  // owns, then the table the combo looks into, and last the directory holding the table's files.
  kelvo_test::TempDir dir;
  nuxtor::TNUXTORTable table;
  TEForm window;
  TKelvoLookupCombo* combo = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(LookupComboTest, ColumnsAreReadFromTheirTexts) {
  EXPECT_TRUE(combo->property("LookupCombo").toBool());
  ASSERT_EQ(combo->Columns().size(), 2u);
  EXPECT_EQ(combo->Columns()[0].Field, "FDP_DESCRIPCION");
  EXPECT_EQ(combo->Columns()[0].Width, 30);
  EXPECT_EQ(combo->Columns()[1].Title, QString("Código"));
  EXPECT_EQ(combo->Selected()[1], "FDP_CODIGO\t5\tCódigo\tF");
  // A text with only a field name is valid: the width falls back to 10 and the title stays empty.
  combo->SetSelected({"FDP_CODIGO"});
  EXPECT_EQ(combo->Columns()[0].Width, 10);
  EXPECT_TRUE(combo->Columns()[0].Title.isEmpty());
}

// Choosing a row has to keep four things in step: the combo's value and text, the table's current
// record, the window's drop-down flag and the CloseUp signal.
TEST_F(LookupComboTest, DownAndEnterChooseARowAndPositionTheTable) {
  QSignalSpy dropped(combo, &TKelvoLookupCombo::DropDown);
  QSignalSpy closed(combo, &TKelvoLookupCombo::CloseUp);
  Open();
  EXPECT_EQ(dropped.count(), 1);
  EXPECT_TRUE(window._DropDown);
  EXPECT_EQ(combo->RowCount(), 3);
  EXPECT_EQ(combo->CellText(1, 0), "Depósito de tienda");
  EXPECT_TRUE(combo->Grid()->horizontalHeader()->isVisible());
  QTest::keyClick(combo->Grid(), Qt::Key_Down);
  QTest::keyClick(combo->Grid(), Qt::Key_Return);
  EXPECT_FALSE(combo->PopupShown());
  EXPECT_FALSE(window._DropDown);
  ASSERT_EQ(closed.count(), 1);
  // CloseUp carries true when a row was taken and false when the popup was left with Esc.
  EXPECT_TRUE(closed[0][0].toBool());
  EXPECT_EQ(combo->Value(), "2");
  EXPECT_EQ(combo->Text(), "Depósito de tienda");
  EXPECT_EQ(table.FieldByName("FDP_CODIGO")->AsInteger(), 2);
}

// The closed grid sits out the edit's enabled changes (a master screen
// makes them on every control at each change of mode), and opens ready for
// keys however it was closed last.
TEST_F(LookupComboTest, TheGridOpensReadyAfterTheEditWasDisabledAndEnabled) {
  // The grid is enabled only while it is open, whichever way it was closed: by hiding it directly
  // here, or by choosing a row at the end.
  Open();
  combo->Grid()->hide();  // as a click outside the popup closes it
  // Lets events posted by the hide be handled before the state is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(combo->PopupShown());
  EXPECT_FALSE(combo->Grid()->isEnabled());
  combo->setEnabled(false);
  combo->setEnabled(true);
  EXPECT_FALSE(combo->Grid()->isEnabled());
  Open();
  EXPECT_TRUE(combo->Grid()->isEnabled());
  QTest::keyClick(combo->Grid(), Qt::Key_Down);
  QTest::keyClick(combo->Grid(), Qt::Key_Return);
  EXPECT_FALSE(combo->PopupShown());
  EXPECT_FALSE(combo->Grid()->isEnabled());
  EXPECT_EQ(combo->Value(), "2");
}

TEST_F(LookupComboTest, EscClosesWithoutChoosing) {
  ASSERT_TRUE(combo->SetValue("3"));
  EXPECT_EQ(combo->Text(), "Avería");
  QSignalSpy closed(combo, &TKelvoLookupCombo::CloseUp);
  Open();
  EXPECT_EQ(combo->Grid()->currentIndex().row(), 2);  // opens on the chosen row
  // The highlight moves to row 1, code 2, but Esc drops it, so the value stays at 3.
  QTest::keyClick(combo->Grid(), Qt::Key_Up);
  QTest::keyClick(combo->Grid(), Qt::Key_Escape);
  ASSERT_EQ(closed.count(), 1);
  EXPECT_FALSE(closed[0][0].toBool());
  EXPECT_EQ(combo->Value(), "3");
  // A code without a row returns false and also clears the combo; the former value 3 is not kept.
  EXPECT_FALSE(combo->SetValue("9"));
  EXPECT_EQ(combo->Value(), "");
  EXPECT_EQ(combo->Text(), "");
}

// The search goes by the start of the text: \"de\" finds \"Depósito de tienda\" in row 1 in spite
// of its capital. AutoDropDown opens the popup on typing, and from then on the keys reach the
// grid, which must pass them on to the edit.
TEST_F(LookupComboTest, TypingSearchesTheFirstColumnWithoutCase) {
  combo->AutoDropDown = true;
  Activate(window);
  combo->setFocus();
  QTest::keyClicks(combo, "de");
  ASSERT_TRUE(combo->PopupShown());
  EXPECT_EQ(combo->Grid()->currentIndex().row(), 1);
  QTest::keyClick(combo->Grid(), 'p');  // keys typed in the popup go on searching
  EXPECT_EQ(combo->text(), QString("dep"));
  QTest::keyClick(combo->Grid(), Qt::Key_Enter);
  EXPECT_EQ(combo->Value(), "2");
}

TEST_F(LookupComboTest, DropDownListTakesOnlyTextsOfItsRows) {
  combo->Style = TKelvoLookupCombo::csDropDownList;
  ASSERT_TRUE(combo->SetValue("1"));
  Activate(window);
  combo->setFocus();
  QTest::keyClick(combo, 'x');  // names no row: nothing is typed
  EXPECT_EQ(combo->text(), QString("Almacén principal"));
  // Two rows begin with \"a\" and the first one is taken. The edit shows that row's whole text,
  // with the cursor after the one typed letter, so that \"v\" next makes the search \"av\" and
  // moves on to \"Avería\".
  QTest::keyClick(combo->Grid(), 'a');
  EXPECT_EQ(combo->text(), QString("Almacén principal"));
  EXPECT_EQ(combo->cursorPosition(), 1);
  QTest::keyClick(combo->Grid(), 'v');
  EXPECT_EQ(combo->text(), QString("Avería"));
  EXPECT_EQ(combo->Grid()->currentIndex().row(), 2);
  // Texts completed while typing are provisional: Esc brings back the row chosen before.
  QTest::keyClick(combo->Grid(), Qt::Key_Escape);
  EXPECT_EQ(combo->text(), QString("Almacén principal"));
  EXPECT_EQ(combo->Value(), "1");
}

TEST_F(LookupComboTest, LeavingWithAnUnknownTextAsksNotInList) {
  std::vector<QString> asked;
  bool accept = false;
  // The handler answers through the reference, and captures accept by reference too, so the same
  // connection refuses first and accepts later.
  QObject::connect(combo, &TKelvoLookupCombo::NotInList, [&](const QString& text, bool& answer) {
    asked.push_back(text);
    answer = accept;
  });
  ASSERT_TRUE(combo->SetValue("1"));
  Activate(window);
  combo->setFocus();
  // Selecting everything makes the typed keys replace the old text instead of adding to it.
  combo->selectAll();
  QTest::keyClicks(combo, "Nuevo");
  other->setFocus();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QString("Nuevo"));
  EXPECT_EQ(combo->text(), QString("Almacén principal"));  // refused: back to the chosen row
  EXPECT_EQ(combo->Value(), "1");

  accept = true;
  combo->setFocus();
  combo->selectAll();
  QTest::keyClicks(combo, "Nuevo");
  other->setFocus();
  // An accepted text becomes the value itself, although no row holds it.
  EXPECT_EQ(combo->Value(), "Nuevo");

  combo->setFocus();
  combo->selectAll();
  combo->setText("avería");  // a row's text, in another case, chooses it
  other->setFocus();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(combo->Value(), "3");
  EXPECT_EQ(table.FieldByName("FDP_CODIGO")->AsInteger(), 3);
}

// Losing the focus to another window is not leaving the field: NotInList must wait until the focus
// moves to another control of the same window. Otherwise a message box would discard what the
// clerk was typing.
TEST_F(LookupComboTest, AnotherWindowComingUpKeepsAPartlyTypedCode) {
  int asked = 0;
  QObject::connect(combo, &TKelvoLookupCombo::NotInList, [&](const QString&, bool& answer) {
    ++asked;
    answer = false;
  });
  ASSERT_TRUE(combo->SetValue("1"));
  Activate(window);
  combo->setFocus();
  combo->selectAll();
  QTest::keyClicks(combo, "Dep");

  QWidget box;  // a message box or another window taking the activation
  Activate(box);
  // Without a real change of activation, the checks that follow would prove nothing.
  ASSERT_FALSE(window.isActiveWindow());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(combo->text(), QString("Dep"));
  box.close();
  Activate(window);
  EXPECT_EQ(QApplication::focusWidget(), combo);
  EXPECT_EQ(combo->text(), QString("Dep"));

  QTest::keyClick(combo, Qt::Key_Tab);  // leaving the field checks it as before
  EXPECT_EQ(QApplication::focusWidget(), other);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(combo->text(), QString("Almacén principal"));
  EXPECT_EQ(combo->Value(), "1");
}

// The filter leaves codes 2 and 3, and the table is put on the last one. Refreshing reads through
// the rows, so the combo has to return the table to code 3 afterwards.
TEST_F(LookupComboTest, RowsFollowTheFilterAndColumnTextsAndKeepThePosition) {
  table.SetFilter("FDP_CODIGO > 1");
  table.SetFiltered(true);
  table.Last();
  // The function reads the data set's current record, so it gives the right text only while the
  // data set stands on the row being filled.
  combo->SetColumnText("FDP_CODIGO", [](nuxtor::TDataSet& t) { return "#" + t.FieldByName("FDP_CODIGO")->AsString(); });
  combo->RefreshLookup();
  ASSERT_EQ(combo->RowCount(), 2);
  EXPECT_EQ(combo->CellText(0, 1), "#2");
  EXPECT_EQ(table.FieldByName("FDP_CODIGO")->AsInteger(), 3);
  combo->DropDownCount = 1;
  Open();
  // The bound of three row heights leaves room for one row plus the header and frame, yet would
  // fail if DropDownCount were ignored.
  EXPECT_LT(combo->Grid()->height(), 3 * combo->Grid()->verticalHeader()->defaultSectionSize());
}

}  // namespace
