// The count sheet opened from the main menu ("Ajustes de Existencias") on
// the demo company, driven with a clerk's keys: a count typed, kept on
// closing and resumed; the sheet held by a second process; the grid's
// paging and deleting; a long fill interrupted from the keyboard.
#include "documents/worksheets/kelvo_ajustes_form.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/path_mapper.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/print_form.h"
#include "documents/worksheets/worksheet_totalizar.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/printer_catalogue.h"
#include "printing/shipped_formats.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/write_faults.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "tests/documents_worksheets/pdf_print_form.h"
#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

// Exercises the count sheet through its real menu entry, with questions answered from a table that
// each test fills in. OpenFromMenu shows the window, runs the test's steps inside its modal loop
// and closes it, so a test that needs two sessions calls it twice. Count types as a clerk would
// and Stored reads the working table behind the grid, which keeps the checks independent of what
// the cells display. Whether Totalizar is enabled and whether closing asks a question both follow
// from a count having been entered.
constexpr const char* kPasada = "El archivo posee información pasada. Desea borrarla ";
constexpr const char* kGuardar = "Desea guardar la información del archivo de Ajustes de Existencias";

class AjustesFormTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    // Records the text and kind of each dialog and looks up its answer in `answers` at that
    // moment, so a test may still change an answer while the window is open.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
      prompts.push_back(text);
      types.push_back(type);
      for (const auto& [start, answer] : answers) {
        // A key ending in a space matches as a beginning, any other key must match whole. "Borrar
        // el registro : " therefore fits whatever record follows it. Keys must not be empty, since
        // the last character is read.
        if (text == start || (start.back() == ' ' && text.starts_with(start))) return answer;
      }
      return mrOk;
    });
    RegisterAjustesForm(*modules);
  }
  void TearDown() override {
    // The registration was given the fixture's modules, so it is withdrawn before the base class
    // takes them down.
    ResetWindowFactory();
    WorksheetTest::TearDown();
  }

  // Opens "Ajustes de Existencias" of the main menu; `drive` runs on the
  // shown window, which is then closed. Answers whether it showed.
  bool OpenFromMenu(const std::function<void(TKelvoAjustesForm&)>& drive) {
    TMenuDataModule menus;
    TMenuPrincipal main_window(menus);
    main_window.InitMenu();
    main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
    bool shown = false;
    // Queued before the menu entry is triggered, because the window runs modally and trigger()
    // returns after it has closed. The lambda then runs within the window's own loop.
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<TKelvoAjustesForm*>(QApplication::activeModalWidget());
      // Another window on top, or none, leaves `shown` false and the caller's ASSERT reports it.
      if (window == nullptr) return;
      shown = true;
      window->activateWindow();
      // Typed keys are sent to the focus widget, which an inactive window does not provide.
      EXPECT_TRUE(QTest::qWaitForWindowActive(window));
      if (drive) drive(*window);
      // Closing from here ends the modal loop; this is also where the questions about keeping the
      // count are asked.
      window->CloseWindow();
    });
    main_window.Item("AjustesOption")->trigger();
    // If no window opened, the timer may still be pending. It is run here while `shown` and
    // `drive`, which it holds by reference, still exist.
    QApplication::processEvents();
    return shown;
  }

  // The clerk types `keys` into row `row`'s "Fisico" and leaves with Enter.
  static void Count(TKelvoAjustesForm& w, int row, const char* keys) {
    // Column 4 is the physical count, the cell a clerk fills in.
    w.KelvoGrid->setCurrentIndex(w.Model().index(row, 4));
    w.KelvoGrid->setFocus();
    // The focus widget is asked for again at each key because the first one opens a cell editor,
    // which takes the focus from the grid.
    for (const char* key = keys; *key != 0; ++key) QTest::keyClick(QApplication::focusWidget(), *key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  Currency Stored(TKelvoAjustesForm& w, int row, const char* field) {
    // Moves the working table to the grid's row before the field is read. The table stays there,
    // so a caller can read other fields of the same record afterwards.
    EXPECT_TRUE(w.Model().Locate(row));
    return w.DbLocalFile().FieldByName(field)->AsCurrency();
  }

  std::map<std::string, TModalResult> answers;
  // Tests clear `prompts` but not this list, so the two do not always line up; compare the last
  // entries.
  std::vector<TMsgDlgType> types;
};

TEST_F(AjustesFormTest, ACountKeptOnClosingIsResumed) {
  answers[kGuardar] = mrYes;
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    // There is nothing to post until a count is entered; filling the sheet alone is not enough.
    EXPECT_FALSE(w.B_Totalizar013->isEnabled());
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    ASSERT_GT(w.Model().rowCount(), 0);
    EXPECT_EQ(w.Model().data(w.Model().index(0, 0), Qt::DisplayRole).toString(), "P0001");
    Count(w, 0, "8");
    EXPECT_EQ(Stored(w, 0, "FA_EXISTENCIAFISICA"), Currency::FromInteger(8));
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    // Enter moved on to the next row's count.
    EXPECT_EQ(w.KelvoGrid->currentIndex().row(), 1);
    EXPECT_EQ(w.KelvoGrid->currentIndex().column(), 4);
    // The picture of the manual's page.
    w.resize(1100, 560);
    QApplication::processEvents();
    // Saving fails the test if the folder given at build time cannot be written.
    EXPECT_TRUE(w.grab().save(KELVO_SCREENSHOT_DIR "/ajustes.png"));
  }));
  // Asked once and answered Yes, which is what leaves rows for the second session.
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), kGuardar), 1);

  prompts.clear();
  // No to deleting the past information means resuming it.
  answers[kPasada] = mrNo;
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    EXPECT_EQ(Stored(w, 0, "FA_EXISTENCIAFISICA"), Currency::FromInteger(8));
    EXPECT_EQ(w.DepSource(), 1);  // the first row's warehouse
    // The kept count alone enables posting; nothing is typed in this session.
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  }));
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), kPasada), 1);
}

TEST_F(AjustesFormTest, ClosingAnUnchangedSheetEmptiesItWithoutAsking) {
  // Filled but not counted, so there is no work to lose: closing asks nothing and the next session
  // starts with an empty sheet.
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) { QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton); }));
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), kGuardar), 0);
  prompts.clear();
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) { EXPECT_EQ(w.Model().rowCount(), 0); }));
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), kPasada), 0);
}

TEST_F(AjustesFormTest, KeysOfTheCountCells) {
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    // P0001 has no decimals: the separator is dropped, so 1 . 5 is 15; a
    // minus sign never reaches the cell.
    Count(w, 0, "1.5-");
    EXPECT_EQ(Stored(w, 0, "FA_EXISTENCIAFISICA"), Currency::FromInteger(15));
    // A cleared cell stores 0.
    w.KelvoGrid->setCurrentIndex(w.Model().index(1, 4));
    w.KelvoGrid->setFocus();
    // F2 opens the editor without typing anything. Selecting its text and deleting it then leaves
    // a truly empty cell, which Count cannot do with digits.
    QTest::keyClick(w.KelvoGrid, Qt::Key_F2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(Stored(w, 1, "FA_EXISTENCIAFISICA"), Currency());
    // The stock on record stays above zero, so the 0 just read is the cleared count and not a row
    // without data.
    EXPECT_TRUE(Stored(w, 1, "FA_EXISTENCIATEORICA") > Currency());
  }));
}

TEST_F(AjustesFormTest, PagingThroughTheSheet) {
  // Twenty-five more products make the sheet longer than one screen, without which paging would
  // have nothing to show.
  for (int i = 0; i < 25; ++i) AddProduct("Q" + std::to_string(1000 + i), "Extra", "GEN", 0);
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    const int rows = w.Model().rowCount();
    ASSERT_GE(rows, 30);
    w.KelvoGrid->setCurrentIndex(w.Model().index(0, 4));
    w.KelvoGrid->setFocus();
    // The page size is asked of the grid, as it depends on the window's height and fonts. Starting
    // at row 0, one page down lands on the row with that number.
    const int page = w.KelvoGrid->VisibleRows();
    QTest::keyClick(w.KelvoGrid, Qt::Key_PageDown);
    EXPECT_EQ(w.KelvoGrid->currentIndex().row(), page);
    QTest::keyClick(w.KelvoGrid, Qt::Key_End);
    EXPECT_EQ(w.KelvoGrid->currentIndex().row(), rows - 1);
    // Enter in the last cell of the last row stays there.
    QTest::keyClick(w.KelvoGrid, Qt::Key_Return);
    EXPECT_EQ(w.KelvoGrid->currentIndex().row(), rows - 1);
    EXPECT_EQ(w.LabelRegistros->text(), QStringLiteral("Registros : %1").arg(rows));
  }));
}

TEST_F(AjustesFormTest, DeletingTheLastRowDisablesTotalizar) {
  // Only P0008 enters the sheet (every other product classified out).
  for (const char* code : {"P0001", "P0002", "P0003", "P0004", "P0005", "P0006", "P0007"}) {
    // The changed classification keeps these products out of the fill, so deleting a single row
    // empties the sheet.
    EditProduct(code, [](posting::TRowWriter& w) { w.I("FI_CLASIFICACION", 1); });
  }
  AddProduct("P0008", "Única", "GEN", 0);
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    ASSERT_EQ(w.Model().rowCount(), 1);
    Count(w, 0, "3");
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    // The question goes on with the record's name, hence the key ending in a space.
    answers["Borrar el registro : "] = mrYes;
    w.KelvoGrid->setCurrentIndex(w.Model().index(0, 4));
    QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
    EXPECT_EQ(w.Model().rowCount(), 0);
    EXPECT_FALSE(w.B_Totalizar013->isEnabled());
  }));
}

TEST_F(AjustesFormTest, WithoutAPostingTotalizarRefuses) {
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    // A count has to be entered first, because Totalizar is disabled without one and the click
    // would do nothing.
    Count(w, 0, "8");
    w.SetPosting(nullptr);
    // Compared with the size afterwards, this shows that the refusal is a single message.
    const size_t before = prompts.size();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    ASSERT_EQ(prompts.size(), before + 1);
    EXPECT_EQ(prompts.back(), "Opción en construcción: Totalizar");
    QTest::mouseClick(w.B_Filtrar007, Qt::LeftButton);
    EXPECT_EQ(prompts.back(), "Opción en construcción: Filtrar");
  }));
}

TEST_F(AjustesFormTest, AKeyDuringALongFillAsksAndNoCarriesOn) {
  constexpr int kProducts = 20000;
  {
    nuxtor::TNUXTORTable& t = inv().FI_INVENTARIOS;
    // The codes run from X100000 to X119999, all of one length, which keeps them in numeric order
    // when sorted as text.
    for (int i = 0; i < kProducts; ++i) {
      t.Append();
      t.FieldByName("FI_CODIGO")->SetAsString("X" + std::to_string(100000 + i));
      t.FieldByName("FI_DESCRIPCION")->SetAsString("Producto");
      t.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
      t.Post();
    }
  }
  // Without this entry the handler would answer OK to the question instead of No.
  answers["Cancelar lectura ?"] = mrNo;
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    int64_t now = 0;
    // Each reading of this clock moves it on by 10, so the probe's waiting time passes with the
    // number of readings and the result does not depend on the machine's speed.
    w.Probe().SetClock([&now] { return now += 10; });
    // The key is waiting when the fill starts; the probe finds it.
    QCoreApplication::postEvent(w.KelvoGrid, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    EXPECT_EQ(w.Model().rowCount(), kProducts + 13);  // and the demo's 13 rows
  }));
  // One waiting key gives one question; after No the fill runs to the end without asking again.
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), "Cancelar lectura ?"), 1);
}

}  // namespace

// A second station of the same user opening the count sheet the test holds.
KELVO_SCENARIO(OpenCountSheet) {
  // QApplication keeps references to argc and argv, so both are locals that outlive it.
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  // Set before the application is created, because the platform is chosen in its constructor.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ChildCompany child(args.at(0));
  std::vector<std::string> said;
  SetMessageDlgHandler([&said](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    said.push_back(text);
    return mrOk;
  });
  // The letter is set before the window is built, since the constructor already tries to open the
  // sheet and leaves the outcome in OkInitFiles.
  TKelvoAjustesForm::InitTipoOperacion('A');
  TKelvoAjustesForm window(*child.modules);
  // Being refused is not enough: the last message must be number 87. Its first character is
  // dropped because the dialog shows the text without it.
  const bool refused = !window.OkInitFiles && !said.empty() && said.back() == KelvoMessageString()[87].substr(1);
  // The exit code is the only thing the parent process sees, so 0 stands for the expected refusal.
  return refused ? 0 : 1;
}

namespace {

TEST_F(AjustesFormTest, ASecondProcessGetsMessage87) {
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm&) {
    // Run from inside the open window, while this process still holds the sheet.
    EXPECT_EQ(kelvo_test::RunScenario("OpenCountSheet", {folder}), 0);
  }));
}

}  // namespace

namespace {

// "Totalizar" with the totals window accepted as the clerk does.
void AcceptTotales() {
  // Must be called before the click on Totalizar, which blocks while the totals window is open.
  // The failed ASSERT inside ends just the lambda.
  QTimer::singleShot(0, [] {
    auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
    ASSERT_NE(totales, nullptr);
    QTest::mouseClick(totales->B_Aceptar001, Qt::LeftButton);
  });
}

TEST_F(AjustesFormTest, TotalizarPostsTheCountAndEmptiesTheSheet) {
  Settings().LenDocument = 8;
  // Starting at 41, the document takes 41, printed as "00000041" at the width of 8, and the
  // counter moves on to 42.
  SetCounter("NO_AJUSTESINV", 41);
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 0, "8");
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    EXPECT_EQ(w.Model().rowCount(), 0);
    EXPECT_FALSE(w.B_Totalizar013->isEnabled());
    EXPECT_EQ(w.Totalizar().PrintEncabezado.NumeroDocumento.str(), "00000041");
  }));
  EXPECT_EQ(prompts.back(), KelvoMessageString()[86].substr(1));
  EXPECT_EQ(types.back(), mtInformation);  // a success, not a warning
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 42);
  nuxtor::TNUXTORTable& t = inv().FT_INVDEPO;
  // The posting may have written through another table, so this one is reloaded before it is
  // searched.
  t.Refresh();
  ASSERT_TRUE(t.FindKey({nuxtor::Variant(int32_t{4}), nuxtor::Variant("P0001"), nuxtor::Variant(int32_t{1}),
                         nuxtor::Variant(""), nuxtor::Variant(int32_t{0})}));
  // The stock becomes the counted 8 itself, whatever it was before.
  EXPECT_EQ(t.FieldByName("FT_EXISTENCIA")->AsCurrency(), Currency::FromInteger(8));
}

TEST_F(AjustesFormTest, AFailedTotalizarSaysSoOnceAndKeepsTheCounts) {
  Settings().LenDocument = 8;
  SetCounter("NO_AJUSTESINV", 41);
  // No to keeping the sheet, so that the closing question is answered when the window goes.
  answers[kGuardar] = mrNo;
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 0, "8");
    kelvo_test::TWriteFaults faults({&modules->DataModuleTrans.FTI_ITEMINV});
    // The first write to the item table fails, after the document has already taken its number.
    faults.FailAt(1);
    // Cleared so that the count of two covers the posting alone: the failure's own text, then
    // message 36.
    prompts.clear();
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find(kelvo_test::TWriteFaults::kFailure), std::string::npos) << prompts[0];
    EXPECT_EQ(prompts[1], KelvoMessageString()[36].substr(1));
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    EXPECT_EQ(Stored(w, 0, "FA_EXISTENCIAFISICA"), Currency::FromInteger(8));
    // Reads the same record, because Stored left the table on row 0. The mark must survive for the
    // count to be posted again.
    EXPECT_TRUE(w.DbLocalFile().FieldByName("FA_HASUPDATE")->AsBoolean());
  }));
  // Closing a changed sheet asks.
  EXPECT_EQ(std::count(prompts.begin(), prompts.end(), kGuardar), 1);
  EXPECT_EQ(Counter("NO_AJUSTESINV"), 41);  // the number given back
}

}  // namespace

namespace {

TEST_F(AjustesFormTest, APostedCountPrintsOnThePdfPrinter) {
  std::vector<QString> files;
  worksheet_pdf::InstallPdfPrinting(*modules, files);
  Settings().LenDocument = 8;
  SetCounter("NO_AJUSTESINV", 41);
  ASSERT_TRUE(OpenFromMenu([&](TKelvoAjustesForm& w) {
    ASSERT_FALSE(w.ListaFormatos.empty());
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    Count(w, 0, "8");
    AcceptTotales();
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  }));
  // Printing is set back before the checks, since an ASSERT that fails would skip it and affect
  // the tests that follow.
  SetPrintFormFactory(nullptr);
  print_job_test::ResetPrintingSeams({4, 17});
  ASSERT_FALSE(files.empty());
  ASSERT_FALSE(files[0].isEmpty());
  const QString text = worksheet_pdf::PdfText(files[0]);
  EXPECT_TRUE(text.contains("00000041")) << text.toStdString();
  EXPECT_TRUE(text.contains("P0001")) << text.toStdString();
  // The success message is still the last one, so printing raised none after it.
  EXPECT_EQ(prompts.back(), KelvoMessageString()[86].substr(1));
}

}  // namespace
