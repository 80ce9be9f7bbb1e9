// The root document window on a copied demo company, offscreen, with a test
// leaf of kind 1: closing, its menu entry, numbering, and the posting
// hand-off.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "core/numbering_service.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include <fstream>
#include "documents/framework/kelvo_main_transacciones.h"
#include "documents/posting/unit_update_form.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Gives the base window just what these tests need: a Tag, three column titles, an
// ActivarProductoGrid that does nothing, and a direct way to put lines in the document.
class TTestLeaf : public TKelvoMainTransacciones {
 public:
  TTestLeaf(TKelvoDataModules& modules, TOpInventario kind) : TKelvoMainTransacciones(modules, kind) {
    setProperty("Tag", 1001);
    // Three titles are the starting point of GridSizesAndListQuantities: with them ExtraWidth is
    // 0, and a fourth added there makes it 80.
    HeaderTitle = {"00010Código", "00030Descripción", "00010Cantidad"};
  }
  void ActivarProductoGrid(nuxtor::TNUXTORTable&) override {}
  // Puts a line straight into Lines without going through the item editor. Code and RealCode get
  // the same value and the other fields set here are none, so a test that needs a cost or a
  // DetalleItem writes it on Lines.Entries afterwards. RefreshLines then brings what the window
  // shows, such as the item count label, in step with the list.
  void AddLine(const char* code, const char* quantity) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = code;
    item->Cantidad = Curr(quantity);
    Lines.AddLine(code, item);
    RefreshLines();
  }
};

// Answers the message dialogs of the window under test without a user: each text is kept in
// prompts, and the reply is whatever answer holds at that moment.
class MainTransaccionesTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    Settings().EXECPATH = folder + "/";
    // The handler captures this and not a copy of answer, so a test can change the reply between
    // two key presses and the next question gets the new one.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    // The factory is set through a static call and so outlives the window. Without this reset a
    // later test would post through the run installed by an earlier one.
    TKelvoMainTransacciones::SetPostingRunFactory(nullptr);
    PostingTest::TearDown();
  }
  TModalResult answer = mrOk;
};

TEST_F(MainTransaccionesTest, EscAsksBeforeAbandoningLines) {
  TTestLeaf window(*modules, _Traslados);
  window.show();
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());  // only the entry row: no question
  EXPECT_TRUE(prompts.empty());

  TTestLeaf with_line(*modules, _Traslados);
  with_line.AddLine("P0001", "1");
  with_line.show();
  // With No the question is asked and the window has to stay open, which lets the same window be
  // tried again with Yes below.
  answer = mrNo;
  QTest::keyClick(&with_line, Qt::Key_Escape);
  EXPECT_EQ(prompts, (std::vector<std::string>{kAbandonarText}));
  EXPECT_TRUE(with_line.isVisible());
  // Yes closes the window without asking again on the way (the dialog's
  // close sends a close event of its own).
  answer = mrYes;
  // The comparison is with the whole list, so the question from the No pass has to go first. One
  // entry afterwards proves that Yes was asked for once and not twice.
  prompts.clear();
  QTest::keyClick(&with_line, Qt::Key_Escape);
  EXPECT_FALSE(with_line.isVisible());
  EXPECT_EQ(prompts, (std::vector<std::string>{kAbandonarText}));

  // So does the window's close button.
  TTestLeaf closed(*modules, _Traslados);
  closed.AddLine("P0001", "1");
  closed.show();
  prompts.clear();
  // answer is still mrYes from the step above, so close() is accepted and returns true after the
  // single question.
  EXPECT_TRUE(closed.close());
  EXPECT_EQ(prompts, (std::vector<std::string>{kAbandonarText}));
}

TEST_F(MainTransaccionesTest, ParametrosVentanaIsForUserOneOnly) {
  std::filesystem::create_directories(folder + "/Metrics");
  for (const char* user : {"1", "2"}) {
    // The user is set before the window is made and FormCreate runs, so each pass looks at a menu
    // built for that user: the entry is expected for "1" and not for "2".
    Settings().ActiveUser = user;
    TTestLeaf window(*modules, _Traslados);
    window.FormCreate();
    bool found = false;
    for (QAction* action : window.CommandMenu()->actions()) found = found || action->text() == "Parámetros Ventana";
    EXPECT_EQ(found, std::string(user) == "1") << user;
  }
}

TEST_F(MainTransaccionesTest, GridSizesAndListQuantities) {
  TTestLeaf window(*modules, _Traslados);
  window.show();
  EXPECT_EQ(window.ExtraWidth(), 0);  // three columns
  window.HeaderTitle.push_back("00010Precio");
  // The grid was already laid out for three columns when the window was shown. Its sections are
  // dropped before ResizeGrid so that the fourth title takes part in the new layout.
  window.Sections.clear();
  window.ResizeGrid();
  EXPECT_EQ(window.ExtraWidth(), 80);
  window.AddLine("P0001", "2");
  window.AddLine("P0001", "3");
  // The two lines now differ in DetalleItem, yet this call of InsideTheList still adds both: 2 + 3
  // = 5. The label counts lines and not units, hence 2.
  window.Lines.Entries[1].Item->DetalleItem = 1;
  EXPECT_EQ(window.InsideTheList("P0001", -1, 0, false), Curr("5"));
  EXPECT_EQ(window.LabelItems->text(), "Items : 2");
}

// A product whose category does not exist passes OkActiveDpto, and so does a code that is in no
// product row. Neither case may show a message.
TEST_F(MainTransaccionesTest, MissingCategoryPassesOkActiveDpto) {
  TTestLeaf window(*modules, _Traslados);
  window.FormCreate();
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  // FindKey also places the table on the row. The test has to stop if it fails, because Edit would
  // otherwise change whichever product the table stood on.
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0001")}));
  products.Edit();
  products.FieldByName("FI_CATEGORIA")->SetAsString("NOEXISTE");
  products.Post();
  EXPECT_TRUE(window.OkActiveDpto("P0001"));
  EXPECT_TRUE(window.OkActiveDpto("NADA"));
  EXPECT_TRUE(prompts.empty());
}

// The company's own counter starts at 125 and series B at 700. The invoice draws 125, then 700
// from B, which leaves the main counter at 126. Series Z has no counter row, so the draw falls
// back to the main one and gives 126. The transfer ignores B and gives 127. The last call passes
// false and gets 127 again, not 128.
TEST_F(MainTransaccionesTest, NumbersFromTheKindsCounterAndSeries) {
  AddSeries("B", "NO_FACTURA", 700);
  TTestLeaf invoice(*modules, _Ventas);
  std::string number;
  EXPECT_EQ(invoice.IncrementaNumeroOperacion("NO_FACTURA", true, number), "00000125");
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  Settings().ActiveSerieVentas = "B";
  EXPECT_EQ(invoice.IncrementaNumeroOperacion("NO_FACTURA", true, number), "00000700");
  EXPECT_EQ(Counter("NO_FACTURA", "B"), 701);
  Settings().ActiveSerieVentas = "Z";
  EXPECT_EQ(invoice.IncrementaNumeroOperacion("NO_FACTURA", true, number), "00000126");
  // Other kinds never use the series.
  Settings().ActiveSerieVentas = "B";
  TTestLeaf transfer(*modules, _Traslados);
  EXPECT_EQ(transfer.IncrementaNumeroOperacion("NO_FACTURA", true, number), "00000127");
  EXPECT_EQ(transfer.IncrementaNumeroOperacion("NO_FACTURA", false, number), "00000127");
}

// The number is drawn once, by the print, and the posting has to reuse it: the stored header
// carries 125 and the counter stands at 126. A second draw in UpdateTransaccion would leave 127.
TEST_F(MainTransaccionesTest, FirstPrintPostsTheNumberDrawnAtPrint) {
  TKelvoMainTransacciones::SetPostingRunFactory(
      [](TKelvoDataModules& m) { return std::make_unique<TRecordingRun>(m); });
  TTestLeaf window(*modules, _Ventas);
  window.FormCreate();
  window.PrxDocumento = "NO_FACTURA";
  window.PrintEncabezado.NameDocumento = "NO_FACTURA";
  window.FirstPrint = true;
  window.AddLine("P0001", "1");
  ASSERT_TRUE(window.PrintTransaccion(false, false, false, "", true));
  EXPECT_EQ(window.PrintEncabezado.NumeroDocumento, "00000125");
  ASSERT_TRUE(window.UpdateTransaccion(1, false, false));
  EXPECT_EQ(LastHeader().FieldByName("FTI_DOCUMENTO")->AsString(), "00000125");
  EXPECT_EQ(Counter("NO_FACTURA"), 126);
  // These two are state shared beyond the window, so a posting that left them set would still be
  // felt after it ended.
  EXPECT_FALSE(Settings().InProcesandoLotes);
  EXPECT_EQ(KelvoUnitUpdateForm, nullptr);
}

TEST_F(MainTransaccionesTest, AFailedPostingAnswersFalseAndCleansUp) {
  class TFailingRun : public TRecordingRun {
   public:
    using TRecordingRun::TRecordingRun;
    // Throwing from the item step makes the run fail partway, and UpdateTransaccion has to turn
    // the exception into a false answer instead of letting it out.
    void GoUpdateItems() override { throw std::runtime_error("fallo"); }
  };
  TKelvoMainTransacciones::SetPostingRunFactory(
      [](TKelvoDataModules& m) { return std::make_unique<TFailingRun>(m); });
  TTestLeaf window(*modules, _Ventas);
  window.FormCreate();
  window.PrintEncabezado.NameDocumento = "NO_FACTURA";
  window.PrintEncabezado.Total_Bruto = Curr("10");
  window.AddLine("P0001", "1");
  // Quantity 1 at cost 4 agrees with the TotalCosto of 4 expected in the header after the failure,
  // which shows that the run's work on the header is copied back even when it throws.
  window.Lines.Entries[0].Item->CostoPrecio = Curr("4");
  EXPECT_FALSE(window.UpdateTransaccion(1, true, false));
  EXPECT_FALSE(Settings().InProcesandoLotes);
  EXPECT_EQ(KelvoUnitUpdateForm, nullptr);
  // The header comes back as the run left it, without the number the
  // rollback gave back.
  EXPECT_EQ(window.PrintEncabezado.TotalCosto, Curr("4"));
  EXPECT_EQ(window.PrintEncabezado.NumeroDocumento, "");
  EXPECT_EQ(Counter("NO_FACTURA"), 125);
  // The window's own lines are as they were.
  EXPECT_EQ(window.Lines.Entries[0].Item->CostoPrecio, Curr("4"));
}

TEST_F(MainTransaccionesTest, ALayoutPrintWithoutThePrintFormAsksToRetry) {
  TTestLeaf window(*modules, _Ventas);
  window.FormCreate();
  auto format = std::make_unique<RegLoadFormatos>();
  format->DataFile.NameReport = "Factura";
  window.ListaImpresion.push_back(std::move(format));
  window.AddLine("P0001", "1");
  // No declines the retry, so exactly one prompt is expected. PrintTransaccion still answers true:
  // a layout that could not be printed does not count as a failure here.
  answer = mrNo;
  EXPECT_TRUE(window.PrintTransaccion(false, false, false, "", false));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Opción en construcción"), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[0].find("TReportDesignerForm"), std::string::npos) << prompts[0];
}

// The body of a child process, started by TwoProcessesDrawDistinctNumbers. The first argument is
// the company folder and the second the count of draws. It shares nothing with the parent but the
// files on disk, so it sets up its own settings, modules and connection.
KELVO_SCENARIO(draw_numbers) {
  ResetSettings();
  UseCompany(args.at(0));
  Settings()._MAXRETRYCOUNT = 200;
  Settings()._MAXWAITTIME = 20;
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  modules->SistemaFiles.SistemaOpenFiles();
  NumberingService numbering(modules->SistemaFiles);
  // Waits for the parent's line. The files are already open by then, so both children start
  // drawing at about the same time and really compete for the row.
  kelvo_test::ScenarioWait();
  std::string drawn;
  // A draw that finds the row locked past the engine's retries fails whole
  // (no number taken); the station tries again, as its user would.
  for (int i = 0; i < std::stoi(args.at(1));) {
    // The count goes up only after Draw has returned, so a failed draw is repeated and the child
    // ends with exactly the number of draws asked for.
    try {
      drawn += numbering.Draw("NO_FACTURA", "") + " ";
      ++i;
    } catch (const nuxtor::EDatabaseError&) {
    }
  }
  // All numbers go out as one line, because the parent reads a single line from each child and
  // splits it at the spaces.
  kelvo_test::ScenarioSay(drawn);
  return 0;
}

TEST_F(MainTransaccionesTest, TwoProcessesDrawDistinctNumbers) {
  // The parent lets go of its own data modules first, so that only the two children work on the
  // company's files.
  modules.reset();
  kelvo_test::ScenarioProcess first("draw_numbers", {folder, "100"});
  kelvo_test::ScenarioProcess second("draw_numbers", {folder, "100"});
  first.SendLine("go");
  second.SendLine("go");
  std::set<std::string> numbers;
  for (kelvo_test::ScenarioProcess* child : {&first, &second}) {
    std::istringstream words(child->ReadLine());
    for (std::string word; words >> word;) numbers.insert(word);
    EXPECT_EQ(child->Wait(), 0);
  }
  // Two children with 100 draws each must give 200 different numbers; a number drawn twice would
  // collapse in the set. From 125 the last is 125 + 199 = 324, so first, last and count together
  // also rule out gaps. The zero padding makes the text order of the set the numeric order.
  EXPECT_EQ(numbers.size(), 200u);
  EXPECT_EQ(*numbers.begin(), "00000125");
  EXPECT_EQ(*numbers.rbegin(), "00000324");
}

}  // namespace

namespace {

TEST_F(MainTransaccionesTest, AnUnreadableFormatIsSaidAndTheWindowGoesOn) {
  const std::string folder_name = PrintFormatFolder(_Traslados, 0);
  ASSERT_FALSE(folder_name.empty());
  const std::string formats = ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + folder_name);
  std::filesystem::create_directories(formats);
  // Five characters are far too short for a format record, so loading this file fails. The window
  // must name it in one message, leave it out of ListaImpresion and still open.
  std::ofstream(formats + "/Roto.PFG") << "corto";
  TTestLeaf window(*modules, _Traslados);
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.ListaImpresion.empty());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("Roto"), std::string::npos) << prompts[0];
  window.AddLine("P0001", "2");
  window.AddLine("P0002", "1");
  window.resize(900, 400);
  window.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/kelvo_documento.png"));
}

}  // namespace
