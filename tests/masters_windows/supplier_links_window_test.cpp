// The product screen's supplier links from its tool button: the links
// window of a product with links (its own rows only, costs hidden with the
// screen's, deleting down to the last one closes it), "&Incluir" opening
// the link editor, and the editor opened directly for a product without
// links, its supplier chosen in the record browser.
#include "masters/supplier_links_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/kelvo_library.h"
#include "core/shell/record_chooser.h"
#include "masters/inventario_file.h"
#include "masters/supplier_links_editor.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// SetUp stores a product, its SFixed row and three links before it creates the screen, so each
// test starts from the same rows and only has to choose a product.
class SupplierLinksWindowTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    // A product whose code holds a quote, with two links of its own and one
    // a purchase made.
    nuxtor::TNUXTORTable& products = Open("Sinventario" + Settings().PREFIJOINV);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString("O'RE-1");
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Tuerca 1/2");
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_STATUS")->SetAsBoolean(true);
    products.FieldByName("FI_MONEDA")->SetAsString("1");
    products.Post();
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString("O'RE-1");
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.Post();
    nuxtor::TNUXTORTable& links = Open("Sprovinvent");
    // Type 0 marks the product's own links and type 1 the one made by a purchase, so the window
    // must list two of these three. The tuples are spelled out because a braced list in a range
    // loop needs one element type.
    for (auto [type, supplier, cost] : {std::tuple{0, "PR001", "12.5"}, std::tuple{0, "PR003", "9"},
                                        std::tuple{1, "PR002", "1"}}) {
      links.Append();
      links.FieldByName("FTP_TIPO")->SetAsInteger(type);
      links.FieldByName("FTP_CODEPRODUCTO")->SetAsString("O'RE-1");
      links.FieldByName("FTP_CODPROVEEDOR")->SetAsString(supplier);
      links.FieldByName("FTP_DOCUMENTO")->SetAsString("F-" + std::string(supplier));
      links.FieldByName("FTP_ULTCOSTO")->SetAsCurrency(Curr(cost));
      links.Post();
    }
    Create([](TKelvoDataModules& m) { return std::make_unique<TInventarioFile>(m); });
  }
  TInventarioFile& Screen() { return As<TInventarioFile>(); }
  // The window's rows: each column's text, '|'-separated.
  static std::vector<std::string> Shown(TKelvoInfoProvInv& window) {
    std::vector<std::string> rows;
    const TBrowserRows& r = window.Rows();
    // Takes the smaller of the window's count and the rows really held, so a count ahead of the
    // loaded rows cannot read past the array.
    for (int row = 0; row < std::min<int>(window.ActualRecordCount, static_cast<int>(r.RecordArray[0].size())); ++row) {
      std::string text;
      for (size_t c = 0; c < r.Sections.size(); ++c) text += TrimI(r.RecordArray[0][row][c], false, '\0') + "|";
      rows.push_back(text);
    }
    return rows;
  }
  static std::vector<std::string> Titles(TKelvoInfoProvInv& window) {
    std::vector<std::string> titles;
    for (const TColumnSection& section : window.Rows().Sections) titles.push_back(section.Title);
    return titles;
  }
  // The answer is queued before the click because the confirmation is asked inside it. Rows move
  // up after a delete, so calling this twice with row 0 removes the first link and then the
  // second.
  void SelectAndDelete(TKelvoInfoProvInv& window, int row) {
    window.ListItems->setCurrentIndex(window.ListItems->model()->index(row, 0));
    answers = {mrYes};
    QTest::mouseClick(window.Boton_Borrar, Qt::LeftButton);
  }
};

// Deletes PR001 and then PR003 through the window, with costs hidden, and checks that the window
// closes by itself and that the purchase's link to PR002 is still in the table.
TEST_F(SupplierLinksWindowTest, AProductWithAQuoteListsItsOwnLinksAndDeletingTheLastClosesTheWindow) {
  Choose("O'RE-1");
  ASSERT_EQ(Screen().Operacion, 2) << (errors.empty() ? "" : errors[0]);
  // Must be set before the tool button is clicked, since the window takes its columns when it
  // opens.
  Screen().HideCostosForma = true;
  std::vector<std::string> first, titles, after_delete;
  bool closed_by_last = false;
  // The window is modal, so what happens in it is set up before the click that opens it. Results
  // are copied to outer variables because the window is gone when the assertions run.
  OnModal<TKelvoInfoProvInv>([&](TKelvoInfoProvInv& window) {
    first = Shown(window);
    titles = Titles(window);
    if (const char* path = std::getenv("KELVO_SCREENSHOT")) window.grab().save(path);
    // Cleared so that prompts[0] is the confirmation of the first delete.
    prompts.clear();
    SelectAndDelete(window, 0);
    after_delete = Shown(window);
    SelectAndDelete(window, 0);
    closed_by_last = !window.isVisible();
    // Reached with a visible window only if the last delete failed to close it. Closing it lets
    // Click(14) return, so the test fails instead of hanging.
    if (window.isVisible()) window.close();
  });
  Click(14);
  ASSERT_TRUE(errors.empty()) << errors[0];
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].find("Alimentos del Centro"), std::string::npos) << first[0];
  EXPECT_NE(first[1].find("Importadora Caribe"), std::string::npos) << first[1];
  EXPECT_NE(first[1].find("F-PR003"), std::string::npos) << first[1];
  for (const std::string& title : titles) EXPECT_EQ(title.find("Costo"), std::string::npos) << title;
  ASSERT_FALSE(prompts.empty());
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(prompts[0].rfind("Eliminar registro ", 0), 0u) << prompts[0];
  EXPECT_NE(prompts[0].find("\rConfirme su selección"), std::string::npos) << prompts[0];
  ASSERT_EQ(after_delete.size(), 1u);
  EXPECT_NE(after_delete[0].find("Importadora Caribe"), std::string::npos);
  EXPECT_TRUE(closed_by_last);
  // The purchase's link stays.
  nuxtor::TNUXTORTable& links = Open("Sprovinvent");
  // The whole table is read without a filter, so a link wrongly added or kept for another product
  // would show here too.
  std::vector<std::string> left;
  for (links.First(); !links.Eof(); links.Next())
    left.push_back(links.FieldByName("FTP_CODEPRODUCTO")->AsString() + " " +
                   links.FieldByName("FTP_CODPROVEEDOR")->AsString() + " " + links.FieldByName("FTP_TIPO")->AsString());
  EXPECT_EQ(left, std::vector<std::string>{"O'RE-1 PR002 1"});
}

// Goes two modal levels below the links window: Incluir opens the editor, whose button opens the
// supplier browser. The second half chooses a product without links, where the same tool button
// must open the editor at once.
TEST_F(SupplierLinksWindowTest, IncluirAndAProductWithoutLinksOpenTheEditorWhoseSupplierIsChosenInTheBrowser) {
  RegisterInquiryWindows();
  Choose("O'RE-1");
  ASSERT_EQ(Screen().Operacion, 2);
  // Costs shown: the cost column is there; Incluir opens the editor, whose
  // chooser is the record browser over the suppliers.
  std::vector<std::string> titles;
  std::string chosen_text, browser_title;
  OnModal<TKelvoInfoProvInv>([&](TKelvoInfoProvInv& window) {
    titles = Titles(window);
    // Two polls: a timer does not fire again inside its own slot, and the
    // browser opens from inside the editor's.
    auto* poll_editor = new QTimer(&window);
    auto* poll_browser = new QTimer(&window);
    for (QTimer* poll : {poll_editor, poll_browser}) poll->setInterval(10);
    QObject::connect(poll_editor, &QTimer::timeout, [&, poll_editor] {
      auto* editor = qobject_cast<TKelvoProveedoresProductosForm*>(QApplication::activeModalWidget());
      // Until the editor is the active modal window the poll just waits for its next tick of 10
      // milliseconds.
      if (editor == nullptr) return;
      // Stopped before the click, which returns only when the browser has closed; by then the
      // chosen supplier is in the edit and can be read.
      poll_editor->stop();
      QTest::mouseClick(editor->DetallarInventario006, Qt::LeftButton);
      chosen_text = editor->EditInventario->text().toStdString();
      editor->done(mrOk);
    });
    QObject::connect(poll_browser, &QTimer::timeout, [&, poll_browser] {
      auto* browser = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
      // The links window may be the active modal one and pass the cast, so it is ruled out;
      // otherwise the double click would land in it.
      if (browser == nullptr || browser == &window) return;
      poll_browser->stop();
      browser_title = browser->windowTitle().toStdString();
      // Row 1 is the second supplier, hence the PR002 expected below.
      browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(1, 0));
      browser->ListItemsDblClick();
    });
    // Both timers must run before the click, because Incluir holds this code until the editor is
    // closed.
    poll_editor->start();
    poll_browser->start();
    QTest::mouseClick(window.Boton_Incluir, Qt::LeftButton);
    window.close();
  });
  Click(14);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Costo Ultima compra"), titles.end());
  EXPECT_EQ(browser_title, "INFORMACION DE PROVEEDORES");
  EXPECT_EQ(chosen_text, "PR002-Molinos Nacionales, S.A.");
  // A product without links of its own: the editor directly.
  Choose("P0001");
  // Without this flag the test would pass even if the editor never opened and the callback never
  // ran.
  bool editor_shown = false;
  OnModal<TKelvoProveedoresProductosForm>([&](TKelvoProveedoresProductosForm& editor) {
    editor_shown = true;
    if (const char* path = std::getenv("KELVO_SCREENSHOT_EDITOR")) editor.grab().save(path);
    EXPECT_FALSE(editor.ComboMoneda->isVisible());
    QTest::mouseClick(editor.B_Salir016, Qt::LeftButton);
  });
  Click(14);
  EXPECT_TRUE(editor_shown);
  // The chooser is set through a free function outside the fixture, so it is cleared here instead
  // of staying for the next test.
  SetRecordChooser(nullptr);
}

}  // namespace
