// The offer sheet on the demo company, driven with a clerk's keys: a price
// offer typed, filled and applied, its rows read back; the offers of one
// description removed from the advanced panel; a template holding a
// presentation keeps them all; a failure at every write keeps everything.
#include "documents/worksheets/kelvo_ajustes_ofertas_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "core/cost_record.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "inventory/pricing/windows/costos_form.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Fixture that readies the demo company for offers: category GEN accepts them, P0001 gets a 16 %
// first tax, and message boxes are answered by a handler that keeps their text. The tests then
// drive a real window through clicks and keys and judge it by Rows, prompts and the window's own
// sheet.
class AjustesOfertasTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    {
      // The demo's products' category takes offers.
      nuxtor::TNUXTORTable& categories = inv().FD_CATEGORIAS;
      TTableStateGuard guard(categories);
      categories.SetIndexName("");
      ASSERT_TRUE(categories.FindKey({nuxtor::Variant("GEN")}));
      categories.Edit();
      categories.FieldByName("FD_OFERTAS")->SetAsBoolean(true);
      categories.Post();
    }
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.Impuesto2 = false;
    s.FechaSistema = "15/06/2026";
    // The text is recorded before it is answered, so a test can check a message whatever the
    // reply. Yes goes only to the two questions recognised by their opening words; a question
    // worded differently gets OK, which is not a Yes.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return text.starts_with("La nueva ") || text.starts_with("Eliminar <") ? mrYes : mrOk;
    });
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0001")}));
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    // The record is decoded, changed in a few fields and written back whole, so the fields not
    // named below keep their stored values.
    ReadFixedCostos(r);
    r.VImpuesto1 = true;
    r.Excento1 = false;
    r.PorcentImp1 = true;
    // With PorcentImp1 set this is a percentage, not an amount: an offer of 10 carries 1.6 of tax
    // and totals 11.6.
    r.MImpuesto1 = C("16");
    r.CostoPromedioBs = C("6");
    t.Edit();
    const auto image = FixedCostosImage(r);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  void TearDown() override {
    // The handler captures this fixture, so it must be gone before the fixture is.
    SetMessageDlgHandler(nullptr);
    WorksheetTest::TearDown();
  }
  // The visible offers named `name`, as product|price|tax|total|kind|round|
  // units|start|end|pm|days|source|line.
  std::vector<std::string> Rows(const std::string& name, bool visible = true) {
    // Scans the whole table and filters by name and visibility. The result follows the table's
    // order, so callers count or search it instead of relying on positions.
    std::vector<std::string> rows;
    nuxtor::TNUXTORTable& t = inv().FII_OFERTAS;
    TTableStateGuard guard(t);
    t.Refresh();
    t.SetIndexName("");
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FO_DESCRIPCION")->AsString() != name) continue;
      if (t.FieldByName("FO_VISIBLE")->AsBoolean() != visible) continue;
      auto f = [&](const char* field) { return t.FieldByName(field)->AsString(); };
      auto a = [&](const char* field) { return t.FieldByName(field)->AsCurrency().ToPlainString(); };
      int hour, minute, second, ms;
      DecodeTime(t.FieldByName("FO_HORAINICIO")->AsDateTime(), hour, minute, second, ms);
      // The start is turned into text here because the next DecodeTime reuses the same variables
      // for the end. Nothing is padded with zeros, so midnight reads 0:0.
      const std::string start = std::to_string(hour) + ":" + std::to_string(minute);
      DecodeTime(t.FieldByName("FO_HORAFINAL")->AsDateTime(), hour, minute, second, ms);
      // The three kind fields run together without a separator, as in 800, and so do the two P.M.
      // flags, as in FalseTrue. An expected row must be written the same way.
      rows.push_back(f("FO_PRODUCTO") + "|" + a("FO_PRECIODESC") + "|" + a("FO_MTOIMPUESTO1") + "|" +
                     a("FO_MTOTOTAL") + "|" + f("FO_TIPO") + f("FO_TIPOPRECIO") + f("FO_TIPOOFERTA") + "|" +
                     f("FO_TIPOROUND") + "|" + a("FO_UNDDESCARGA") + "|" + start + "|" + std::to_string(hour) + ":" +
                     std::to_string(minute) + "|" + f("FO_INICIOPM") + f("FO_FINALPM") + "|" +
                     f("FO_DIASSEMANAOFERTA") + "|" + f("FO_SOURCEIMP1") + "|" + f("FO_LINEA"));
    }
    return rows;
  }
  // Selecting everything first makes the keys replace the old number instead of adding to it; Tab
  // then leaves the field as a clerk would on finishing it.
  static void Type(TKelvoNumberEdit& edit, const char* keys) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, keys);
    QTest::keyClick(&edit, Qt::Key_Tab);
  }

  // Message texts in the order shown. They pile up over a test, so one that needs the messages of
  // a single step clears them first.
  std::vector<std::string> prompts;
};

TEST_F(AjustesOfertasTest, APriceOfferForEveryProductOfTheSheet) {
  // The kind of operation is set through a static call before the window is constructed.
  TKelvoAjustesForm::InitTipoOperacion('E');
  TKelvoAjustesOfertasForm w(*modules);
  ASSERT_TRUE(w.NoShowModule(false)) << "ready: the menu shows it";
  w.show();
  Type(*w.Edit_MontoOferta, "10");
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  // Kept now because applying empties the sheet; the number of offers written is compared with it
  // later.
  const int rows = w.DbLocalFile().RecordCount();
  ASSERT_GT(rows, 0);
  // "Inactiva" alone.
  QTest::mouseClick(w.B_Incrementos025, Qt::LeftButton);
  // Both items are set explicitly, so the result does not depend on how the list starts out. Item
  // 0 alone is read back as 1 in the days column.
  w.CheckListBox1->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(w.CheckListBox1->count(), 2);
  w.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
  QTest::mouseClick(w.B_AceptarAvanzado001, Qt::LeftButton);

  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  // Nobody typed a name: the window built it from the system date fixed in SetUp.
  EXPECT_EQ(w.Edit_OfertaName->text(), "Oferta al 15/06/2026");
  const std::vector<std::string> written = Rows("Oferta al 15/06/2026");
  EXPECT_EQ(static_cast<int>(written.size()), rows);
  // P0001: 10 + 16 %; empty hours 00:00 A.M. to 00:00 P.M.; "Inactiva".
  EXPECT_NE(std::find(written.begin(), written.end(), "P0001|10|1.6|11.6|800|0|1|0:0|0:0|FalseTrue|1|16%|0"),
            written.end());
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 0) << "the sheet is emptied";
}

// Opens the price calculator from the grid, first cancelling and then accepting, and checks that
// the offer column and the row's cost record change together or not at all.
TEST_F(AjustesOfertasTest, TheCalculatorOnARowPricesItsOffer) {
  TKelvoAjustesForm::InitTipoOperacion('E');
  TKelvoAjustesOfertasForm w(*modules);
  ASSERT_TRUE(w.NoShowModule(false));
  w.show();
  Type(*w.Edit_MontoOferta, "10");
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_GT(w.DbLocalFile().RecordCount(), 0);
  // Locate moves the sheet's table to the grid row, and the field is read from there. In this
  // sheet FA_EXISTENCIAMINIMA holds the offer price, whatever its name says.
  auto offer = [&](int row) {
    EXPECT_TRUE(w.Model().Locate(row));
    return w.DbLocalFile().FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency();
  };
  auto price1 = [&](int row) {
    EXPECT_TRUE(w.Model().Locate(row));
    return CostosFromImage(w.DbLocalFile().FieldByName("FA_PRECIOS")->AsBytes()).Precios[0].SinImpuesto;
  };
  // Price 1 as the fill left it. The cancelled pass comes first and must leave this value alone;
  // the accepted pass then replaces it.
  const Currency stored = price1(0);
  // The clerk types 12.50 as price 1 without tax, then accepts (or cancels).
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    bool shown = false;
    // The key press below does not return while the modal calculator is open, so the clerk's part
    // is queued beforehand and runs inside the calculator's event loop.
    QTimer::singleShot(0, [&] {
      auto* calculator = qobject_cast<TKelvoCostosForm*>(QApplication::activeModalWidget());
      // Without a calculator the callback leaves shown false, and the assertion after the key
      // press reports it.
      if (calculator == nullptr) return;
      shown = true;
      auto* tabs = calculator->findChild<QTabWidget*>("PageControl");
      ASSERT_NE(tabs, nullptr);
      EXPECT_TRUE(tabs->isTabVisible(0));
      EXPECT_FALSE(tabs->isTabVisible(1)) << "only the first price";
      Type(*calculator->findChild<TKelvoNumberEdit*>("SinImpuestoPrecio1"), "12.50");
      QTest::mouseClick(calculator->findChild<QPushButton*>(accept ? "B_Aceptar" : "B_Cancelar"), Qt::LeftButton);
    });
    w.KelvoGrid->setFocus();
    w.KelvoGrid->setCurrentIndex(w.Model().index(0, 2));
    QTest::keyClick(w.KelvoGrid, Qt::Key_Return);
    ASSERT_TRUE(shown);
    EXPECT_EQ(offer(0), accept ? C("12.50") : C("10"));
    EXPECT_EQ(price1(0), accept ? C("12.50") : stored);
  }
  // A discount is typed in the cell: no calculator.
  w.ListAjustesDisponibles->setCurrentIndex(1);
  w.ListAjustesDisponiblesChange(1);
  EXPECT_FALSE(w.ActiveCostos(0));
}

TEST_F(AjustesOfertasTest, OffersOfADescriptionAreRemovedUnlessATemplateHoldsOne) {
  // Runs a complete offer in a window of its own: kind, name, amount, fill, apply. The window is
  // gone when the lambda ends, so what remains is what reached the tables.
  auto apply = [&](const char* name, int kind) {
    TKelvoAjustesForm::InitTipoOperacion('E');
    TKelvoAjustesOfertasForm w(*modules);
    w.show();
    w.ListAjustesDisponibles->setCurrentIndex(kind);
    w.ListAjustesDisponiblesChange(kind);
    w.Edit_OfertaName->setText(name);
    Type(*w.Edit_MontoOferta, "10");
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  };
  apply("Caja", 2);
  const std::size_t boxes = Rows("Caja").size();
  ASSERT_GT(boxes, 0u);
  // A unique code on one of them.
  nuxtor::TNUXTORTable& offers = inv().FII_OFERTAS;
  // The code of one offer ties three tables together: the offer itself, the bar code row that
  // stores it in FBARRA_TIPO, and the template that stores it as text in FEN_CODEPRESENTA.
  int32_t held = 0;
  std::string product;
  {
    TTableStateGuard guard(offers);
    offers.SetIndexName("");
    for (offers.First(); !offers.Eof(); offers.Next()) {
      if (offers.FieldByName("FO_DESCRIPCION")->AsString() != "Caja") continue;
      held = offers.FieldByName("FO_CODE")->AsInteger();
      product = offers.FieldByName("FO_PRODUCTO")->AsString();
      offers.Edit();
      offers.FieldByName("FO_CODIGOUNICO")->SetAsString("7591234");
      offers.Post();
      break;
    }
  }
  // The bar code belongs to the chosen offer, so a successful removal has to take this row away
  // too.
  nuxtor::TNUXTORTable& codes = inv().FDB_CODEBAR;
  codes.Append();
  codes.FieldByName("FBARRA_CODE")->SetAsString("7591234");
  codes.FieldByName("FBARRA_PRODUCTO")->SetAsString(product);
  codes.FieldByName("FBARRA_TIPO")->SetAsInteger(held);
  codes.Post();

  // Removes the "Caja" offers through the advanced panel of a new window. It is run twice with the
  // same steps, so the template is what makes the outcomes differ.
  auto remove = [&] {
    TKelvoAjustesForm::InitTipoOperacion('E');
    TKelvoAjustesOfertasForm w(*modules);
    w.show();
    QTest::mouseClick(w.B_Eliminar018, Qt::LeftButton);
    QTest::mouseClick(w.B_Ofertas, Qt::LeftButton);
    ASSERT_TRUE(w.LComboOfertas->isVisible());
    w.LComboOfertas->setCurrentText("Caja");
    QTest::mouseClick(w.B_Elim001, Qt::LeftButton);
  };
  // A template uses one of the presentations: nothing changes.
  nuxtor::TNUXTORTable assemblies;
  modules->SistemaFiles.Openfiles(assemblies, "SEnsambles" + Settings().EXTDATOS,
                                  Settings().DATABASEPATH + Settings().DATAPATH, &modules->SistemaFiles.qzDataBaseI,
                                  true);
  ASSERT_TRUE(assemblies.Active());
  assemblies.Append();
  assemblies.FieldByName("FEN_CODEPRODUCTO")->SetAsString(product);
  assemblies.FieldByName("FEN_CODEPRESENTA")->SetAsString(std::to_string(held));
  assemblies.Post();
  // Forgets the messages of the two earlier steps, so a refusal found below comes from this
  // removal.
  prompts.clear();
  remove();
  // One held presentation blocks the whole description: the offers no template uses stay visible
  // as well.
  EXPECT_EQ(Rows("Caja").size(), boxes);
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Existen Plantillas de Ensamblaje asociadas a esta presentación."),
            prompts.end())
      << ::testing::PrintToString(prompts);
  // With the template gone, the second removal has nothing to hold it back.
  assemblies.First();
  assemblies.Delete();
  assemblies.Close();

  prompts.clear();
  remove();
  EXPECT_TRUE(Rows("Caja").empty());
  EXPECT_EQ(Rows("Caja", false).size(), boxes) << "hidden, not deleted";
  codes.Refresh();
  codes.SetIndexName("");
  EXPECT_FALSE(codes.FindKey({nuxtor::Variant("7591234")}));
  EXPECT_NE(std::find(prompts.begin(), prompts.end(), "Proceso concluido con éxito."), prompts.end());
}

TEST_F(AjustesOfertasTest, AFailureAtEveryWriteKeepsTheOffersAndTheSheet) {
  TKelvoAjustesForm::InitTipoOperacion('E');
  TKelvoAjustesOfertasForm w(*modules);
  w.show();
  Type(*w.Edit_MontoOferta, "10");
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  const int rows = w.DbLocalFile().RecordCount();
  ASSERT_GT(rows, 0);
  // Faults are set on the offers table alone, the one whose writes this test counts.
  kelvo_test::TWriteFaults faults({&inv().FII_OFERTAS});
  // The arguments are the number of writes to fail, a reset before each attempt, the apply itself,
  // the table rows to compare and the checks after a failure. The same window is used throughout,
  // so each attempt starts from the sheet the last one kept.
  faults.EachWriteFails(
      rows, [&] { prompts.clear(); }, [&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); },
      [&] { return TableRows(*modules, "SInvOferta"); },
      [&] {
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(), "La transacción no pudo ser completada. Reportelo al administrador del sistema.");
        EXPECT_EQ(w.DbLocalFile().RecordCount(), rows) << "the sheet is kept";
      });
  // An undisturbed apply makes one write per row, which shows that the loop above reached every
  // write.
  EXPECT_EQ(faults.Count([&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); }), rows);
}

}  // namespace

