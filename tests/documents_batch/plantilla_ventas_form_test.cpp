// The templates window driven by a clerk's keys on the demo company: a
// manual template of a plain product, a presentation and a lot, with the
// line list's quantity keys, level 1 adjusted and saved, then read back;
// the tabs and the price header with levels 1 and 3 named; the expired
// templates marked.
#include "documents/batch/plantilla_ventas_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

// Amounts are written as text, so an expected value such as 1.28 does not pass through a binary
// floating-point literal before it is compared.
Currency C(const char* text) { return Currency::Parse(text); }

// Each test gets a shown window over freshly seeded tables and works it through mouse and key
// events, so the path from button or key to the stored row is exercised. Botones is addressed by
// index. The message handler answers Yes and records the text, so no dialog waits for a user and
// tests can compare messages_ with what they expect.
class PlantillaVentasFormTest : public PostingTest {
 protected:
  // The base SetUp comes first because it supplies modules and folder. Lots, settings, handler,
  // open tables and the extra presentation are all in place before the window is built on them.
  void SetUp() override {
    PostingTest::SetUp();
    SeedDemoLotsAndMatrix(folder);
    Settings().FechaSistema = "15/03/2026";
    // The names are indexed from 0, so levels 1 and 3 are entries 0 and 2. The empty entries are
    // the levels the tabs and the price header must skip.
    Settings().PreciosInv = {"Precio 1 :", "", "Precio 3 :", "", "", ""};
    // The lambda captures this, so TearDown has to put the previous handler back before the
    // fixture goes away.
    previous_ = SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages_.push_back(text);
      return mrYes;
    });
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    AddPresentation();
    form_ = std::make_unique<TqzPlantillaVentasForm>(*modules);
    form_->show();
  }
  // Undoes SetUp in reverse: the window goes while the tables it was built on are still open, then
  // the handler, then the two table groups.
  void TearDown() override {
    form_.reset();
    SetMessageDlgHandler(previous_);
    modules->InventarioFiles.InventarioCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
    PostingTest::TearDown();
  }
  // A box of 6 of P0002 at 8.00 + 1.28.
  void AddPresentation() {
    // Append opens the new row, the writer fills its fields and Post stores it; the tables must
    // already be open here.
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FII_OFERTAS;
    t.Append();
    posting::TRowWriter w{t};
    w.S("FO_PRODUCTO", "P0002");
    w.S("FO_DESCRIPCION", "Caja x 6");
    w.I("FO_TIPOOFERTA", 0);
    w.I("FO_TIPOPRECIO", 1);
    w.B("FO_STATUS", true);
    w.C("FO_UNDDESCARGA", C("6"));
    w.C("FO_PRECIODESC", C("8"));
    w.C("FO_MTOIMPUESTO1", C("1.28"));
    t.Post();
  }
  // A real mouse event is sent, so a disabled button ignores it as it would for a clerk.
  void Click(int button) { QTest::mouseClick(form_->Botones[button], Qt::LeftButton); }
  // Return comes before the variant is picked because the presentation combo must have its entries
  // by then. A variant of -1 leaves the combo as the window set it; otherwise it is a combo index
  // counted from 0.
  void Product(const char* code, int variant = -1) {
    form_->EditDesde->setFocus();
    form_->EditDesde->clear();
    QTest::keyClicks(form_->EditDesde, code);
    QTest::keyClick(form_->EditDesde, Qt::Key_Return);
    if (variant >= 0) {
      EXPECT_GT(form_->ComboPresentacion->count(), variant) << code;
      form_->ComboPresentacion->setCurrentIndex(variant);
    }
    Click(0);  // &Incluir
  }

  TMessageDlgHandler previous_;
  std::vector<std::string> messages_;
  std::unique_ptr<TqzPlantillaVentasForm> form_;
};

TEST_F(PlantillaVentasFormTest, AManualTemplateByKeysIsSavedAndReadBackEqual) {
  EXPECT_EQ(form_->ButtonPattern(), "10011000010101");
  EXPECT_EQ(form_->TabPrecio->count(), 2) << "levels 1 and 3 named";
  Click(0);
  QTest::keyClicks(form_->EditCode, "T9");
  QTest::keyClicks(form_->EditDescripcion, "Combo");
  // Index 1 is the manual choice; it is read back below as TipoUpdate 1.
  form_->DbCalcPrecios->setCurrentIndex(1);
  Click(1);
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabProductos);
  EXPECT_EQ(form_->ButtonPattern(), "11101100000000");

  Product("P0001");
  Product("P0002", 1);  // the box
  Product("P0006", 0);  // its first lot
  ASSERT_EQ(form_->Lineas().size(), 3u);
  // The box has a single price of 8.00, and it is expected at index 2, level 3, as well.
  EXPECT_EQ(form_->Lineas()[1].CostoProducto.Precios[2].SinImpuesto, C("8"));
  // A presentation line keeps the row's autoincrement number as text in CodePresenta.
  EXPECT_EQ(form_->Lineas()[1].CodePresenta, std::to_string(form_->Lineas()[1].OrigenAutoInc));

  // The quantity keys on the first line.
  form_->ListaPartes->setFocus();
  // visualItemRect answers in viewport coordinates, so the click goes to the viewport. It puts the
  // keys that follow on the first line.
  QTest::mouseClick(form_->ListaPartes->viewport(), Qt::LeftButton, {},
                    form_->ListaPartes->visualItemRect(form_->ListaPartes->topLevelItem(0)).center());
  // Reads the lines anew at each call, so every check sees the quantity after the latest key.
  auto qty = [&] { return form_->Lineas()[0].Cantidad; };
  // Digits build up one number: 1, then 12.
  QTest::keyClicks(form_->ListaPartes, "12");
  EXPECT_EQ(qty(), C("12"));
  QTest::keyClicks(form_->ListaPartes, "+");
  EXPECT_EQ(qty(), C("13"));
  // Backspace clears the whole quantity, so 13 becomes 0 and not 1.
  QTest::keyClick(form_->ListaPartes, Qt::Key_Backspace);
  EXPECT_EQ(qty(), Currency());
  // Minus stops at zero; a quantity does not go negative.
  QTest::keyClicks(form_->ListaPartes, "-");
  EXPECT_EQ(qty(), Currency());
  QTest::keyClicks(form_->ListaPartes, "2");
  EXPECT_EQ(qty(), C("2"));

  // The price header cycles over the named levels: 1, 3, 1.
  const int header = form_->ListaPartes->header()->sectionViewportPosition(3) + 5;
  // ActivePrice counts from 0: the first click goes from 0 to 2 past the unnamed level 2, the
  // second wraps past the unnamed 4 to 6 back to 0.
  QTest::mouseClick(form_->ListaPartes->header()->viewport(), Qt::LeftButton, {}, QPoint(header, 5));
  EXPECT_EQ(form_->ActivePrice, 2);
  QTest::mouseClick(form_->ListaPartes->header()->viewport(), Qt::LeftButton, {}, QPoint(header, 5));
  EXPECT_EQ(form_->ActivePrice, 0);

  Click(1);  // to the price page
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabPrecios);
  // Tabs exist just for named levels, so a tab's index differs from its level's: tab 1 gives level
  // index 2.
  form_->TabPrecio->setCurrentIndex(1);
  EXPECT_EQ(form_->SelectedLevel(), 2) << "the second tab is level 3";
  // Back to level 1, so that the adjustment below lands in LocalPrecios[0].
  form_->TabPrecio->setCurrentIndex(0);
  Click(8);  // A&justar
  form_->EditPrecioAjustado->clear();
  QTest::keyClicks(form_->EditPrecioAjustado, "20");
  QTest::mouseClick(form_->PanelPrecio->findChild<QPushButton*>("AjusteAceptar"), Qt::LeftButton);
  EXPECT_EQ(form_->LocalPrecios[0].SinImpuesto, C("20"));
  // A copy taken before saving, since the save sends the window back to its idle state and the
  // stored rows are compared with these lines afterwards.
  const std::vector<TTemplateLine> edited = form_->Lineas();
  Click(6);  // &Grabar
  EXPECT_EQ(form_->ButtonPattern(), "10011000010101");

  // Reads through a store of its own, so the check rests on the tables and not on what the window
  // still holds.
  TTemplateStore store(*modules);
  const auto saved = store.Header("T9");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->TipoUpdate, 1);
  EXPECT_EQ(saved->Costos[0].SinImpuesto, C("20"));
  const auto rows = store.Lines("T9");
  ASSERT_EQ(rows.size(), 3u);
  // Compared index by index: the order of the lines must survive the save as well as their
  // contents.
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Producto, edited[i].Codigo);
    EXPECT_EQ(rows[i].Cantidad, edited[i].Cantidad);
    EXPECT_EQ(rows[i].CodePresenta, edited[i].CodePresenta);
    for (int L = 0; L < kPriceLevels; ++L)
      EXPECT_EQ(rows[i].Costos[L].SinImpuesto, edited[i].CostoProducto.Precios[L].SinImpuesto);
  }

  // Reloaded for modification: the same lines and prices.
  Click(3);  // &Modificar
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabSeleccion);
  EXPECT_EQ(form_->ButtonPattern(), "00100000000000") << "no A&ceptar: ticking loads";
  // Ticking the row is itself the command: it loads the template and moves to the basic page
  // without a further button.
  form_->ListaSeleccion->topLevelItem(0)->setCheckState(0, Qt::Checked);
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabBasico);
  ASSERT_EQ(form_->Lineas().size(), 3u);
  EXPECT_EQ(form_->LocalPrecios[0].SinImpuesto, C("20"));
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(form_->Lineas()[i].CostoProducto.Precios[0].SinImpuesto, edited[i].CostoProducto.Precios[0].SinImpuesto);
}

// Two rules on one window: a template without a code is stopped with a message, and expiry is
// judged against the working date.
TEST_F(PlantillaVentasFormTest, MissingDataAndExpiredTemplates) {
  TTemplateStore store(*modules);
  TDateTime today = 0;
  TryEncodeDate(2026, 3, 15, today);
  // A ended yesterday, B ends today and C has 0, no end date. A alone may be marked: the last day
  // still counts as valid and 0 does not expire.
  for (const auto& [code, end] : std::vector<std::pair<const char*, TDateTime>>{
           {"A", today - 1}, {"B", today}, {"C", 0}}) {
    TTemplateHeader h;
    h.Codigo = code;
    h.Descripcion = code;
    h.FechaFinal = end;
    // Save answers with an empty text when it succeeds.
    ASSERT_EQ(store.Save(h, {}, true), "");
  }
  Click(0);
  Click(1);
  // The description is blank too, yet one message is expected: the check stops at the missing
  // code.
  EXPECT_EQ(messages_, std::vector<std::string>{"Indique código para la plantilla."});
  Click(5);
  Click(4);  // &Eliminar: the list
  ASSERT_EQ(form_->MainPage->currentWidget(), form_->TabSeleccion);
  form_->MarcarVencidas();
  std::vector<std::string> marked;
  for (int i = 0; i < form_->ListaSeleccion->topLevelItemCount(); ++i)
    if (form_->ListaSeleccion->topLevelItem(i)->checkState(0) == Qt::Checked)
      marked.push_back(form_->ListaSeleccion->topLevelItem(i)->text(0).toStdString());
  EXPECT_EQ(marked, std::vector<std::string>{"A"});
}

TEST_F(PlantillaVentasFormTest, SearchByItemMarksTheTemplatesWithItAndEscStopsIt) {
  TTemplateStore store(*modules);
  TTemplateTables source(*modules);
  TTemplatePrices prices(TTemplateTaxRules::FromSettings(false));
  for (const auto& [code, product] : std::vector<std::pair<const char*, const char*>>{
           {"A", "P0001"}, {"B", "P0003"}, {"C", "P0001"}}) {
    TTemplateHeader h;
    h.Codigo = h.Descripcion = code;
    // A and C hold P0001 and B holds P0003, so a search for P0001 has one template to pass over
    // between two matches.
    ASSERT_EQ(store.Save(h, {prices.NewLine(*source.Product(product), C("1"))}, true), "");
  }
  auto marked = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < form_->ListaSeleccion->topLevelItemCount(); ++i)
      if (form_->ListaSeleccion->topLevelItem(i)->checkState(0) == Qt::Checked)
        out.push_back(form_->ListaSeleccion->topLevelItem(i)->text(0).toStdString());
    return out;
  };
  Click(0);
  Click(5);  // back to idle, the buttons enabled by the rows now stored
  Click(4);  // &Eliminar: the list
  ASSERT_EQ(form_->ListaSeleccion->topLevelItemCount(), 3);
  form_->BuscarPorItem("P0001");
  EXPECT_EQ(marked(), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(messages_.empty());
  // Esc while it reads: "Cancelar operación ? ", Yes stops after the first.
  QCoreApplication::postEvent(form_.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  // The key was posted, not sent, so it waits in the queue until the search handles events. The
  // handler's Yes then ends the search after A. C was ticked by the search before, so its missing
  // tick also shows that a new search clears the old marks.
  form_->BuscarPorItem("P0001");
  EXPECT_EQ(messages_, std::vector<std::string>{"Cancelar operación ? "});
  EXPECT_EQ(marked(), std::vector<std::string>{"A"});
  // Esc was used up by the search and did not close the window.
  EXPECT_TRUE(form_->isVisible());
}

}  // namespace
