/*
 * Drives the record browser TKelvoInfoForm with key presses, mouse clicks and direct calls over
 * customer tables built for each test. The fixture fixes the screen size and collects message
 * texts instead of showing them, so row counts and messages can be compared exactly. A test builds
 * a table and a list of allowed columns, opens the browser on both, and then reads its row buffer,
 * scroll bar and result fields, or the table's own index and filter. The chosen index lives in the
 * global ActiveIndex, which is how one browser can affect the next.
 */
#include "core/browser/info_form.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/shell/app_exception.h"
#include "core/shell/record_chooser.h"
#include "core/widgets/interrupt_probe.h"
#include "core/shell/shell_services.h"
#include "engine/dataset/nuxtor_query.h"
#include "tests/core_browser/browser_fixture.h"

namespace inquiry_test {
namespace {

class InfoFormTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // The reset comes before the stub below: done afterwards it would throw away the fixed screen
    // size.
    ResetShellServices();
    // The number of rows that fit follows from the 768 pixels of height, and the width decides
    // when the columns need a horizontal scroll bar. Changing either moves the expected numbers in
    // the tests.
    ShellServices().ScreenSize = [] { return QSize(1024, 768); };
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    ResetShellServices();
    BrowserTest::TearDown();
  }

  // InfoName is the field name without its first three characters, so "FC_CODIGO" gives "CODIGO".
  // A name shorter than three characters would make substr throw.
  static std::vector<TNewControl> Allow(std::initializer_list<const char*> fields) {
    std::vector<TNewControl> allow;
    for (const char* name : fields) {
      TNewControl control;
      control._Tipo = kControlText;
      control.NameCampo = name;
      control.InfoName = std::string(name).substr(3);
      control.MaxLength = 12;
      allow.push_back(control);
    }
    return allow;
  }

  // A browser over `table` with `allow`, set up and shown.
  std::unique_ptr<TKelvoInfoForm> Open(nuxtor::TNUXTORTable& table, const std::vector<TNewControl>& allow) {
    // The form receives the addresses of the table and of the column list, so both have to outlive
    // it. Callers declare them before the form, which destroys the form first; passing a temporary
    // list here would leave a dangling pointer.
    auto form = std::make_unique<TKelvoInfoForm>();
    form->SourceName = "INFORMACION DE CLIENTES";
    form->TableSource = &table;
    form->AllowField = &allow;
    // EXPECT instead of ASSERT, because a fatal assertion returns without a value and cannot
    // compile in a function that returns one.
    EXPECT_TRUE(form->InitForm(form.get()));
    form->LoadRegister(true);
    form->show();
    // Keyboard focus takes effect only in an active window, so the tests that call setFocus depend
    // on this wait.
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }

  // The first subscript of RecordArray separates the displayed cells (0) from the key values (1);
  // the second is the row within the window, not within the table. At least one row has to be
  // loaded.
  static std::string FirstKey(TKelvoInfoForm& form) { return form.Rows().RecordArray[1][0][0]; }

  std::vector<std::string> shown;
};

TEST_F(InfoFormTest, ScrollingAndSearchingAHundredThousandCustomersReadsOnlyTheVisibleRows) {
  constexpr int kCount = 100'000;
  auto customers = MakeCustomers(dir.path(), kCount);
  // The sorted copy is the model of the table's key order: keys[n] is the key expected at scroll
  // position n.
  std::vector<std::string> keys;
  for (int i = 0; i < kCount; ++i) keys.push_back(CustomerCode(i));
  std::sort(keys.begin(), keys.end());
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_CIUDAD", "FC_SALDO"});
  auto form = Open(*customers, allow);
  TKelvoInfoForm& browser = *form;
  // The formula below sums its fixed parts to 324; 329 / 13 truncates to 25, so the window holds
  // 16 + 25 = 41 rows.
  const int max_item = browser.MaxItem();
  // 768 × 0.85 leaves room for 16 + (653 − 324) div 13 rows.
  EXPECT_EQ(max_item, 16 + (653 - (44 + 28 + 20 + 16 * 13 + 24)) / 13);
  // The buffer keeps five records more than are shown, 46 against 41, however large the table is.
  EXPECT_EQ(browser.Rows().MaxRecordBuffer, max_item + 5);
  EXPECT_EQ(browser.Rows().Items.size(), static_cast<size_t>(max_item));
  // The scroll position is the number of the first visible record, so its highest value is the
  // last one that still fills the window: 100000 - 41 = 99959.
  EXPECT_EQ(browser.ScrollV->maximum(), kCount - max_item);
  EXPECT_EQ(FirstKey(browser), keys[0]);
  EXPECT_EQ(browser.StatusPanel1->text(), "Total registros : 100000");

  browser.ListItems->setFocus();
  // Each press moves a whole window: 41, 82, 123. The last visible row is then keys[163].
  for (int i = 0; i < 3; ++i) QTest::keyClick(browser.ListItems, Qt::Key_PageDown);
  EXPECT_EQ(browser.ScrollV->value(), 3 * max_item);
  EXPECT_EQ(FirstKey(browser), keys[static_cast<size_t>(3 * max_item)]);
  EXPECT_EQ(browser.Rows().RecordArray[1][static_cast<size_t>(max_item) - 1][0],
            keys[static_cast<size_t>(4 * max_item) - 1]);

  // A line-down click on the bar shows the next position at once.
  browser.ScrollV->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(FirstKey(browser), keys[static_cast<size_t>(3 * max_item) + 1]);

  // End moves both the window and the selection: the last record is loaded into the bottom row and
  // that row becomes the current one.
  QTest::keyClick(browser.ListItems, Qt::Key_End);
  EXPECT_EQ(browser.ScrollV->value(), browser.ScrollV->maximum());
  EXPECT_EQ(FirstKey(browser), keys[static_cast<size_t>(kCount - max_item)]);
  EXPECT_EQ(browser.ListItems->currentIndex().row(), max_item - 1);
  EXPECT_EQ(browser.Rows().RecordArray[1][static_cast<size_t>(max_item) - 1][0], keys.back());

  QTest::keyClick(browser.ListItems, Qt::Key_Home);
  EXPECT_EQ(browser.ScrollV->value(), 0);
  EXPECT_EQ(FirstKey(browser), keys[0]);
  // Up on the first row wraps to the last visible one, without scrolling.
  browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
  QTest::keyClick(browser.ListItems, Qt::Key_Up);
  EXPECT_EQ(browser.ListItems->currentIndex().row(), max_item - 1);
  EXPECT_EQ(FirstKey(browser), keys[0]);

  // "ga" and Enter: only the keys from GA to H.
  browser.TextSearch->setFocus();
  // Typed in lower case while the keys are upper case, so the search has to fold the case before
  // it sets its bounds.
  QTest::keyClicks(browser.TextSearch->lineEdit(), "ga");
  QTest::keyClick(browser.TextSearch->lineEdit(), Qt::Key_Return);
  // Counted from the model and not from the browser. Both bounds are inclusive, yet "H" lets no
  // longer key starting with H through, since "HA0000" sorts after "H".
  const int in_range = static_cast<int>(std::count_if(keys.begin(), keys.end(), [](const std::string& key) {
    return key >= "GA" && key <= "H";
  }));
  EXPECT_EQ(browser.GetActualRecordCount(), in_range);
  EXPECT_EQ(browser.ScrollV->maximum(), in_range - max_item);
  for (int r = 0; r < max_item; ++r) {
    const std::string& key = browser.Rows().RecordArray[1][static_cast<size_t>(r)][0];
    EXPECT_TRUE(key >= "GA" && key <= "H") << key;
  }
  QTest::keyClick(browser.ListItems, Qt::Key_End);
  // End now stops at the last key of the range, not at the last key of the table.
  EXPECT_EQ(browser.Rows().RecordArray[1][static_cast<size_t>(max_item) - 1][0], "GZ0147");

  browser.grab().save(QString(KELVO_SCREENSHOT_DIR) + "/record_browser.png");
}

// Every row of the window is in sight, also under the columns' horizontal
// scroll bar: after End the last record, the row chosen, was hidden below it.
TEST_F(InfoFormTest, EveryRowOfTheWindowIsInSight) {
  auto customers = MakeCustomers(dir.path(), 300);
  auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_CIUDAD", "FC_ZONA", "FC_MONEDA"});
  // Five columns of 40 characters exceed the 1024 pixel screen, which forces the horizontal scroll
  // bar this test is about.
  for (TNewControl& control : allow) control.MaxLength = 40;  // wider than the screen
  auto form = Open(*customers, allow);
  TKelvoInfoForm& browser = *form;
  // Fatal, because without the bar the checks below would pass without proving anything.
  ASSERT_TRUE(browser.ScrollBoxTitle->horizontalScrollBar()->isVisible());
  const int max_item = browser.MaxItem();
  browser.ListItems->setFocus();
  QTest::keyClick(browser.ListItems, Qt::Key_End);
  ASSERT_EQ(browser.ListItems->currentIndex().row(), max_item - 1);
  const QRect last = browser.ListItems->visualRect(browser.ListItems->currentIndex());
  // The horizontal bar lies outside the scroll area's viewport, so a row whose bottom, in viewport
  // coordinates, is less than the viewport height is not covered by it. bottomLeft is the last
  // pixel inside the row, hence the strict comparison.
  const QPoint bottom = browser.ListItems->mapTo(browser.ScrollBoxTitle->viewport(), last.bottomLeft());
  EXPECT_LT(bottom.y(), browser.ScrollBoxTitle->viewport()->height());
  EXPECT_GE(browser.StatusBar1->geometry().top(), browser.ScrollBoxTitle->geometry().bottom()) << "nothing squeezed";
  EXPECT_LE(browser.height(), 768) << "the window stays on the screen";
}

TEST_F(InfoFormTest, DoubleClickChoosesTheRowAndEscapeChoosesNothing) {
  auto customers = MakeCustomers(dir.path(), 40);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_CIUDAD", "FC_DIAS"});
  auto form = Open(*customers, allow);
  const QRect row3 = form->ListItems->visualRect(form->ListItems->model()->index(3, 0));
  // SpecialRecFile goes in as a column position and comes out as the number found in that column
  // of the chosen row. Column 3 is FC_DIAS, and customer 3 holds a 3 there, so both happen to be
  // the same number.
  form->SpecialRecFile = 3;
  QTest::mouseClick(form->ListItems->viewport(), Qt::LeftButton, {}, row3.center());
  QTest::mouseDClick(form->ListItems->viewport(), Qt::LeftButton, {}, row3.center());
  // Keys in order: AA0000, AB0000, …: row 3 is customer 3.
  EXPECT_EQ(form->RecFile, "AD0000");
  // The first three columns are joined, each followed by a comma and a space, the last one
  // included; FC_DIAS is not part of the text.
  EXPECT_EQ(form->RectText, "AD0000, Pedro Ruiz, Mérida, ");
  EXPECT_EQ(form->SpecialRecFile, 3);  // FC_DIAS of customer 3
  EXPECT_EQ(form->result(), mrOk);

  // A column that is no number leaves SpecialRecFile as it was.
  auto again = Open(*customers, allow);
  // Column 2 is FC_CIUDAD, whose text cannot be turned into a number.
  again->SpecialRecFile = 2;
  again->ListItems->setCurrentIndex(again->ListItems->model()->index(1, 0));
  again->ListItemsDblClick();
  EXPECT_EQ(again->SpecialRecFile, 2);
  EXPECT_EQ(again->RecFile, "AB0000");

  auto closed = Open(*customers, allow);
  closed->ListItems->setFocus();
  QTest::keyClick(closed->ListItems, Qt::Key_Escape);
  // An empty RecFile is how the caller learns that nothing was chosen.
  EXPECT_TRUE(closed->RecFile.empty());
  EXPECT_FALSE(closed->isVisible());
}

TEST_F(InfoFormTest, ASecondBrowserReselectsTheIndexChosenInTheFirst) {
  auto customers = MakeCustomers(dir.path(), 30);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_DIAS"});
  {
    auto first = Open(*customers, allow);
    // The argument is the position of the index, here that of FC_DESCRIPCION. The column of the
    // active index also moves to the front of the list, so Sections[0] changes with it.
    first->SelectIndexClick(1);
    EXPECT_EQ(customers->IndexName(), "FC_KEYDESCRIPCION");
    EXPECT_EQ(first->SearchBand->text(), "DESCRIPCION ");
    EXPECT_EQ(first->Rows().Sections[0].Title, "DESCRIPCION");
    first->reject();
  }
  // The first browser gives the table back without its index, while ActiveIndex keeps the 1. The
  // second browser restores the choice from there.
  EXPECT_EQ(customers->IndexName(), "");
  auto second = Open(*customers, allow);
  EXPECT_EQ(ActiveIndex, 1);
  EXPECT_EQ(customers->IndexName(), "FC_KEYDESCRIPCION");
  EXPECT_EQ(second->Rows().Sections[0].Title, "DESCRIPCION");
  // Without ActivarRegistros a switch shows the count and an empty list.
  EXPECT_EQ(second->GetActualRecordCount(), 30);
  EXPECT_FALSE(second->ListItems->isEnabled());
}

TEST_F(InfoFormTest, WildcardFilterShowsOnlyMatchingRows) {
  auto customers = MakeCustomers(dir.path(), 16);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION"});
  auto form = Open(*customers, allow);
  // The pieces between the double commas must all occur in a row, whatever their case. Customers 0
  // and 8, both Ana Pérez, contain "ana" but not "luis" and drop out.
  form->SearchText("*ana,,luis");
  EXPECT_EQ(form->GetActualRecordCount(), 2);  // customers 5 and 13
  EXPECT_EQ(form->Rows().RecordArray[0][0][1], "Juan Ana Luis");
  EXPECT_EQ(form->Rows().RecordArray[0][1][1], "Juan Ana Luis");
  EXPECT_FALSE(form->PanelProgress->isVisible());
  // The table belongs to the caller, so closing has to lift the filter; otherwise its next user
  // would see 2 records instead of 16.
  form->reject();
  EXPECT_FALSE(customers->Filtered());
  EXPECT_EQ(customers->RecordCount(), 16);
}

TEST_F(InfoFormTest, AKeyDuringTheFirstWildcardPassShowsTheRestUnfiltered) {
  auto customers = MakeCustomers(dir.path(), 120);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION"});
  auto form = Open(*customers, allow);
  form->SearchText("*nadie");
  EXPECT_EQ(form->GetActualRecordCount(), 0);
  EXPECT_FALSE(form->ListItems->isEnabled());

  // The key waits in the queue when the pass starts: nothing is tested.
  QCoreApplication::postEvent(form->ListItems, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  form->SearchText("*otro");
  EXPECT_EQ(form->Probe().MsgChar, Qt::Key_X);
  EXPECT_EQ(form->GetActualRecordCount(), 120);
  // Painting is suspended during a pass and has to be restored on the interrupted path too, or the
  // list would stay frozen.
  EXPECT_TRUE(form->ListItems->updatesEnabled());
}

TEST_F(InfoFormTest, SqlSearchListsTheResultAndAFailureSaysSo) {
  auto customers = MakeCustomers(dir.path(), 40);
  Settings().DATABASEPATH = dir.path() + "/";
  Settings().DATAPATH = "";
  {
    // With this list of fields in place, the same wildcard text runs as an SQL query instead of a
    // filter. The inner block closes the stream, so the content is on disk before the search reads
    // it.
    std::ofstream list(dir.File("Sclientes.SQL"));
    list << "FC_DESCRIPCION\r\nFC_CIUDAD\r\n";
  }
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_CIUDAD"});
  auto form = Open(*customers, allow);
  form->SearchText("*ana,,caracas");
  EXPECT_EQ(form->ActiveSQLQuery, 1);
  EXPECT_TRUE(shown.empty());
  // Ana Pérez is customer 0, 8, 16, …, all in Caracas (i % 4 == 0).
  ASSERT_EQ(form->Rows().Items.size(), 5u);
  // The five rows are customers 0, 8, 16, 24 and 32 of the 40. Cell 0 is the code, so the
  // description is cell 1 and the city cell 2.
  EXPECT_EQ(form->Rows().RecordArray[0][0][1], "Ana Pérez");
  EXPECT_EQ(form->Rows().RecordArray[0][0][2], "Caracas");
  // The rows have been copied into the browser's buffer, so the query need not stay open.
  EXPECT_FALSE(form->qzQuery->Active());

  {
    // Opening the stream truncates the file, which leaves a single field the table does not have
    // and makes the query fail.
    std::ofstream list(dir.File("Sclientes.SQL"));
    list << "FC_NOEXISTE\r\n";
  }
  form->SearchText("*luis");
  EXPECT_EQ(shown, std::vector<std::string>{"No es posible ejecutar la búsqueda"});
  // The failure path has to clean up like the successful one: progress panel hidden, query closed.
  EXPECT_FALSE(form->PanelProgress->isVisible());
  EXPECT_FALSE(form->qzQuery->Active());
}

// A leaf whose own hook fails while rows are read.
class FailingLeaf : public TKelvoInfoForm {
 public:
  // Throws for the first row alone, so one load raises one error. The flag stays off while the
  // form opens and is switched on once there are rows to reload.
  void SpecialRecord(int row) override {
    if (fail && row == 0) throw std::runtime_error("fallo de la hoja");
  }
  bool fail = false;
};

TEST_F(InfoFormTest, OnlyTheBrowsersOwnRangeErrorsAreSwallowed) {
  std::vector<std::string> reached;
  // The handler receives the exception as a pointer and must rethrow it to read the message. It
  // refers to a local vector, so the test removes it before returning.
  SetApplicationExceptionHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reached.push_back(e.what());
    }
  });
  auto customers = MakeCustomers(dir.path(), 60);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION", "FC_DIAS"});
  FailingLeaf form;
  form.TableSource = customers.get();
  form.AllowField = &allow;
  // With this set, choosing an index lists the records at once instead of leaving an empty,
  // disabled list.
  form.ActivarRegistros = true;
  ASSERT_TRUE(form.InitForm(&form));
  form.LoadRegister(true);
  form.show();
  // A text no integer index holds sets no bound: the whole table, quietly.
  form.SelectIndexClick(2);
  // Index 2 is on FC_DIAS, an integer field. The "x" cannot be converted, the range is not set and
  // all 60 records remain, without a message or a call to the handler.
  form.SearchText("x");
  EXPECT_EQ(form.GetActualRecordCount(), 60);
  EXPECT_TRUE(reached.empty());
  EXPECT_TRUE(shown.empty());
  // Any other failure reaches the program's handler.
  form.fail = true;
  form.ListItems->setFocus();
  // PageDown reloads the rows, so the hook throws inside a Qt event handler. Qt does not support
  // exceptions passing through its event delivery, hence the route through the program's handler.
  QTest::keyClick(form.ListItems, Qt::Key_PageDown);
  EXPECT_EQ(reached, std::vector<std::string>{"fallo de la hoja"});
  SetApplicationExceptionHandler(nullptr);
}

TEST_F(InfoFormTest, NoConfiguredFieldRefusesToOpenAndTheChooserReturnsTheKey) {
  auto customers = MakeCustomers(dir.path(), 3);
  // The table has no such field, so no column is left and InitForm refuses.
  const auto none = Allow({"FC_NADA"});
  TKelvoInfoForm form;
  form.TableSource = customers.get();
  form.AllowField = &none;
  EXPECT_FALSE(form.InitForm(&form));
  EXPECT_EQ(shown, std::vector<std::string>{"No existen campos configurados para este usuario."});

  // Without a chooser, ChooseRecord reports the unfinished option and returns an empty key. The
  // message is checked with back() because the refusal above is already in the vector.
  SetRecordChooser(nullptr);
  TRecordChoice choice;
  choice.Table = customers.get();
  choice.KeyField = "FC_DESCRIPCION";
  EXPECT_EQ(ChooseRecord(nullptr, choice), "");
  EXPECT_EQ(shown.back(), "Opción en construcción: Consultas, estadísticas y herramientas. Todavía no está disponible en esta versión.");
  RegisterInquiryWindows();
  // ChooseRecord blocks in a modal loop, so the input is scheduled beforehand and runs inside that
  // loop, when the browser is the active modal window.
  QTimer::singleShot(0, [] {
    auto* browser = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(2, 0));
    QTest::keyClick(browser->ListItems, Qt::Key_Return);
  });
  // The result is the field named in KeyField, the description of row 2, and not its code.
  EXPECT_EQ(ChooseRecord(nullptr, choice), "María Díaz");
}

// The titles and the chosen row are written in white over the masters'
// title colour (stored as the system's active-caption colour): it has to be
// dark enough to read them.
TEST_F(InfoFormTest, TitlesAndTheChosenRowAreReadableOverTheTitleColour) {
  auto customers = MakeCustomers(dir.path(), 5);
  const auto allow = Allow({"FC_CODIGO", "FC_DESCRIPCION"});
  auto form = Open(*customers, allow);
  // Relative luminance: each channel is made linear and then weighted. Pure blue gives 0.0722.
  const auto luminance = [](const QColor& color) {
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
  };
  // White has luminance 1, hence the 1.05. Pure blue reaches 1.05 / 0.1222, about 8.6, and pure
  // green only about 1.4. The limit of 3.0 used below means a background luminance of at most
  // 0.30.
  const auto contrast_with_white = [&](const QColor& color) { return 1.05 / (luminance(color) + 0.05); };

  const QImage titles = form->Titulos->grab().toImage();
  // Sampled next to the left edge, to meet the background and not a white letter.
  const QColor title_back = titles.pixelColor(1, titles.height() / 2);
  EXPECT_GE(contrast_with_white(title_back), 3.0) << title_back.name().toStdString();

  const QModelIndex second = form->ListItems->model()->index(1, 0);
  form->ListItems->setCurrentIndex(second);
  const QRect row = form->ListItems->visualRect(second);
  // visualRect is relative to the viewport, so the viewport is what has to be grabbed for the
  // coordinates to match.
  const QImage rows = form->ListItems->viewport()->grab().toImage();
  const QColor chosen_back = rows.pixelColor(row.left() + 1, row.top() + 1);
  EXPECT_GE(contrast_with_white(chosen_back), 3.0) << chosen_back.name().toStdString();
}

}  // namespace
}  // namespace inquiry_test
