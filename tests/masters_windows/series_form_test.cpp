// The invoice series window on a demo company, driven by keys: series added
// and deleted, counters typed with digits only and written on leaving their
// row, a counter moved meanwhile by another process, a lower number
// confirmed or declined, Esc dropping what was typed, and the own scroll bar
// only when the rows overflow.
#include "masters/series_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::Variant;

// Another station sets counter args[2] of series args[1] to args[3].
KELVO_SCENARIO(series_counter_set) {
  ChildCompany company(args.at(0));
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  company.modules->SistemaFiles.Openfiles(table, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                          &company.modules->SistemaFiles.qzDataBaseI, true);
  if (!table.FindKey({Variant(args.at(1))})) return 2;
  table.Edit();
  table.FieldByName(args.at(2))->SetAsInteger(std::stoi(args.at(3)));
  table.Post();
  return 0;
}

class SeriesFormTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    Settings().ActiveUserName = "ADMIN";
    window = std::make_unique<TKelvoAjusteSeriesForm>(modules->SistemaFiles);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    MasterCompanyTest::TearDown();
  }
  // The stored row of series `code`: field values as integers.
  int32_t Stored(const std::string& code, const char* field) {
    nuxtor::TNUXTORTable& table = Open("SSistema");
    EXPECT_TRUE(table.FindKey({Variant(code)})) << code;
    return table.FieldByName(field)->AsInteger();
  }
  int Row(const std::string& code) const {
    const auto& rows = window->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Code == code) return static_cast<int>(i);
    return -1;
  }
  void AddSeries(const QString& code) {
    window->EditSeries->setFocus();
    window->EditSeries->clear();
    QTest::keyClicks(window->EditSeries, code);
    if (window->B_Incluir->isEnabled()) QTest::mouseClick(window->B_Incluir, Qt::LeftButton);
  }
  // Types `keys` into the counter cell (row, column), as the clerk does.
  void TypeCounter(int row, int column, const QString& keys) {
    QTableView* grid = window->KelvoGrid;
    // Another process run meanwhile may have taken the activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    grid->setCurrentIndex(window->Model()->index(row, column));
    grid->edit(grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    static_cast<QLineEdit*>(editor)->selectAll();
    QTest::keyClicks(editor, keys);
  }
  int32_t Cell(int row, int column) const {
    return window->Model()->data(window->Model()->index(row, column), Qt::EditRole).toInt();
  }
  void LeaveRow() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }
  std::unique_ptr<TKelvoAjusteSeriesForm> window;
};

TEST_F(SeriesFormTest, AddAndDeleteSeries) {
  EXPECT_EQ(window->windowTitle(), "Series de Facturas ");
  const std::size_t before = window->Rows().size();
  AddSeries("b");
  ASSERT_EQ(window->Rows().size(), before + 1);
  EXPECT_EQ(window->EditSeries->text(), "");
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 1);
  EXPECT_EQ(Stored("B", "NO_DEVOLUCION"), 1);
  EXPECT_EQ(Stored("B", "NO_CONTROL"), 1);
  EXPECT_EQ(window->Rows()[static_cast<std::size_t>(Row("B"))].Creator, "ADMIN");
  EXPECT_EQ(window->LabelRegistros->text(), "Registros : " + QString::number(before + 1));

  // "TODAS" and an existing code add nothing, silently.
  AddSeries("TODAS");
  AddSeries("B");
  EXPECT_EQ(window->Rows().size(), before + 1);
  EXPECT_TRUE(prompts.empty());

  // The company row cannot be deleted.
  window->KelvoGrid->setCurrentIndex(window->Model()->index(Row(""), 0));
  QTest::mouseClick(window->B_Borrar, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{"La serie no puede ser eliminada."});
  EXPECT_EQ(window->Rows().size(), before + 1);

  window->KelvoGrid->setCurrentIndex(window->Model()->index(Row("B"), 0));
  QTest::mouseClick(window->B_Borrar, Qt::LeftButton);
  EXPECT_EQ(Row("B"), -1);
  EXPECT_FALSE(Open("SSistema").FindKey({Variant(std::string("B"))}));
}

TEST_F(SeriesFormTest, OnlyRowIsNeverDeleted) {
  nuxtor::TNUXTORTable& table = Open("SSistema");
  TInvoiceSeries series(table);
  for (const TSeriesRow& row : series.Rows()) {
    if (!row.Code.empty()) {
      ASSERT_TRUE(series.Delete(row.Code));
    }
  }
  EXPECT_FALSE(series.Delete(""));
  EXPECT_EQ(series.Rows().size(), 1u);
}

TEST_F(SeriesFormTest, CountersTakeDigitsAndAreWrittenOnLeavingTheRow) {
  AddSeries("B");
  AddSeries("C");
  const int b = Row("B");
  TypeCounter(b, 2, "12a,5.");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // on to "No.Devolución "
  EXPECT_EQ(window->KelvoGrid->currentIndex().column(), 3);
  EXPECT_EQ(Cell(b, 2), 125);
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 1);  // not yet: the row is not left
  LeaveRow();
  EXPECT_EQ(Cell(b, 2), 125);
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 125);

  // An emptied cell takes back its value.
  TypeCounter(b, 3, "");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  LeaveRow();
  EXPECT_EQ(Cell(b, 3), 1);
  EXPECT_EQ(Stored("B", "NO_DEVOLUCION"), 1);

  // Lower than stored: declined keeps the stored number, confirmed writes it.
  answers = {mrNo};
  TypeCounter(b, 2, "7");
  LeaveRow();
  EXPECT_EQ(prompts.back(), CounterLowerQuestion(125));
  EXPECT_EQ(Cell(b, 2), 125);
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 125);
  answers = {mrYes};
  TypeCounter(b, 2, "7");
  LeaveRow();
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 7);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(SeriesFormTest, CounterMovedByAnotherProcessGivesMessage44) {
  AddSeries("B");
  AddSeries("C");  // a row below B to move to
  const int b = Row("B");
  // Moved by another station after the window showed it.
  ASSERT_EQ(kelvo_test::RunScenario("series_counter_set", {folder, "B", "NO_FACTURA", "42"}), 0);
  TypeCounter(b, 2, "300");
  LeaveRow();
  EXPECT_EQ(prompts, std::vector<std::string>{kMessage44});
  EXPECT_EQ(Cell(b, 2), 42);
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 42);

  // "&Salir" writes the row it is on; Esc drops it.
  TypeCounter(b, 2, "50");
  QTest::mouseClick(window->B_Salir, Qt::LeftButton);
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 50);
  window->show();
  TypeCounter(b, 2, "60");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTest::keyClick(window->KelvoGrid, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Stored("B", "NO_FACTURA"), 50);
}

TEST_F(SeriesFormTest, OwnScrollBarOnlyWhenTheRowsOverflow) {
  EXPECT_FALSE(window->KelvoScroll->isVisible());
  EXPECT_TRUE(window->PanelBlank->isVisible());
  for (int i = 0; i < 40; ++i) AddSeries(QString("S%1").arg(i, 2, 10, QChar('0')));
  EXPECT_TRUE(window->KelvoScroll->isVisible());
  EXPECT_FALSE(window->PanelBlank->isVisible());
  QTest::keyClick(window->KelvoGrid, Qt::Key_End);
  EXPECT_EQ(window->KelvoGrid->currentIndex().row(), window->Model()->rowCount() - 1);
  EXPECT_EQ(window->KelvoScroll->value(), window->Model()->rowCount() - 1);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

// A click on another row's counter while a cell is being edited edits the
// cell clicked, and Enter goes on from there: the number typed is the one
// of the column the clerk chose. The arrows move within the column too.
TEST_F(SeriesFormTest, AClickOrAnArrowFromAnOpenCellEditsTheCellChosen) {
  AddSeries("B");
  AddSeries("C");
  const int b = Row("B"), c = Row("C");
  QTableView* grid = window->KelvoGrid;
  TypeCounter(b, 2, "");  // an editor open on B's invoice number
  const QModelIndex target = window->Model()->index(c, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(target).center());
  EXPECT_EQ(grid->currentIndex(), target);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
  static_cast<QLineEdit*>(editor)->selectAll();
  QTest::keyClicks(editor, "700");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), window->Model()->index(c, 3));
  EXPECT_EQ(Cell(c, 2), 700);
  EXPECT_EQ(Cell(c, 3), 1);

  // Down from an open invoice-number cell: the next row's invoice number.
  TypeCounter(b, 2, "");
  LeaveRow();
  EXPECT_EQ(grid->currentIndex(), window->Model()->index(b + 1, 2));
  QTest::mouseClick(window->B_Salir, Qt::LeftButton);
  EXPECT_EQ(Stored("C", "NO_FACTURA"), 700);
  EXPECT_EQ(Stored("C", "NO_DEVOLUCION"), 1);
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
