// The tax-rate sheet on the demo company, driven with a clerk's keys: the
// filter of exempt products, a new rate applied to a product, its lots and
// its offers and read back from the tables, and a failure at every write
// leaving every table and the sheet as they were.
#include "documents/worksheets/kelvo_ajustes_impuestos_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/cost_record.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/worksheets/tax_sheet_apply.h"
#include "tests/support/commit_kill.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// Fixture that starts each test from known data: one active tax at 16 %, P0001 taxed, P0002 exempt
// and two offers on P0001. The helpers read the tables themselves, so a test compares what was
// stored and not what the form shows.
class AjustesImpuestosTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    // Tax 1 is the only active tax, taken as a percentage, so clearing Impuesto1 alone leaves the
    // system with no tax at all.
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = C("16");
    s.Impuesto2 = false;
    // Answers yes to the two questions that start a fill or an update and OK to any other text.
    // Each text is kept, so a test can check the last message shown.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return text.starts_with("El monto de ") || text.starts_with("Iniciar la operación") ? mrYes : mrOk;
    });
    // P0001 at 16 %: 100.00 + 16.00 on every level; P0002 exempt.
    EditCosts("P0001", [](RegCostos& r) {
      r.VImpuesto1 = true;
      r.Excento1 = false;
      r.PorcentImp1 = true;
      r.MImpuesto1 = C("16");
      r.CostoPromedioBs = C("50");
      // Each level is reset before it is filled, so no amount of the demo data survives in it and
      // the margin checked later has to come from the apply.
      for (RegUnPrecio& p : r.Precios) {
        p = RegUnPrecio();
        p.PorcUtil = true;
        p.SinImpuesto = C("100");
        p.MtoImpuesto1 = C("16");
        p.TotalPrecio = C("116");
      }
    });
    // The exempt product also holds a rate of 16; the rest of its record stays as in the demo
    // data.
    EditCosts("P0002", [](RegCostos& r) {
      r.Excento1 = true;
      r.MImpuesto1 = C("16");
    });
    // The two offers behave differently under a new rate: the price of 80 carries 12.80 of tax and
    // must be recalculated, while the discount of 10 carries none and must stay as it is.
    AddOffer("P0001", "Precio especial", 0, "80", "12.80", "92.80");
    AddOffer("P0001", "Descuento", 1, "10", "0", "0");
  }
  void TearDown() override {
    // The handler captures this fixture, so it is removed before the fixture goes away.
    SetMessageDlgHandler(nullptr);
    WorksheetTest::TearDown();
  }

  // Changes a product's cost record in place: the stored bytes are decoded, edited by the callback
  // and encoded again into the same row. Costs decodes the same way, so both work on the same form
  // of the record.
  void EditCosts(const char* code, const std::function<void(RegCostos&)>& edit) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    // A missing code ends this helper before the callback runs, but a fatal assertion returns only
    // from the function it is in, so the calling test goes on.
    ASSERT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    edit(record);
    t.Edit();
    const auto image = FixedCostosImage(record);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  RegCostos Costs(const char* code) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    // Refreshed first, so that rows posted by the sheet are the ones read.
    t.Refresh();
    // An EXPECT, because ASSERT returns without a value and cannot be used in a function that
    // returns a record.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  }
  // The three amounts are stored as given and nothing is calculated here, so the caller must pass
  // a total that matches price plus tax, as in 80 + 12.80 = 92.80.
  void AddOffer(const char* code, const char* name, int kind, const char* price, const char* tax, const char* total) {
    nuxtor::TNUXTORTable& t = inv().FII_OFERTAS;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FO_TIPO", 8);
    w.S("FO_PRODUCTO", code);
    w.S("FO_DESCRIPCION", name);
    w.I("FO_TIPOPRECIO", 0);
    w.I("FO_TIPOOFERTA", kind);
    w.B("FO_VISIBLE", true);
    w.B("FO_STATUS", true);
    w.C("FO_PRECIODESC", C(price));
    w.C("FO_MTOIMPUESTO1", C(tax));
    w.C("FO_MTOTOTAL", C(total));
    t.Post();
  }
  // description|price|tax|total of the product's offers.
  std::vector<std::string> Offers(const char* code) {
    std::vector<std::string> rows;
    nuxtor::TNUXTORTable& t = inv().FII_OFERTAS;
    TTableStateGuard guard(t);
    t.Refresh();
    t.SetIndexName("FO_KEYLOAD");
    // The same code at both ends limits the walk to one product. The rows come in the order of the
    // index and not of insertion: "Descuento" is read first although it was added last.
    t.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
    for (t.First(); !t.Eof(); t.Next()) {
      auto amount = [&](const char* field) { return t.FieldByName(field)->AsCurrency().ToPlainString(); };
      rows.push_back(t.FieldByName("FO_DESCRIPCION")->AsString() + "|" + amount("FO_PRECIODESC") + "|" +
                     amount("FO_MTOIMPUESTO1") + "|" + amount("FO_MTOTOTAL"));
    }
    // The range is lifted so that later users of this shared table see all its rows again.
    t.CancelRange();
    return rows;
  }
  // lot|price|tax|total|margin of P0006's lots.
  std::vector<std::string> Lots() {
    std::vector<std::string> rows;
    nuxtor::TNUXTORTable& t = inv().FL_INVLOTES;
    TTableStateGuard guard(t);
    t.Refresh();
    t.SetIndexName("");
    for (t.First(); !t.Eof(); t.Next()) {
      // The whole table is walked and other products' lots are passed over, so no index on the
      // product is needed.
      if (t.FieldByName("FL_CODIGO")->AsString() != "P0006") continue;
      auto amount = [&](const char* field) { return t.FieldByName(field)->AsCurrency().ToPlainString(); };
      rows.push_back(t.FieldByName("FL_LOTE")->AsString() + "|" + amount("FL_PRECIOSINIMPUESTO") + "|" +
                     amount("FL_MONTOIMPUESTO1") + "|" + amount("FL_PRECIO") + "|" + amount("FL_UTILIDAD"));
    }
    return rows;
  }
  // Walks the sheet with its own cursor and leaves it past the last row; a caller that needs a
  // current row must locate it again.
  static std::vector<std::string> Codes(nuxtor::TNUXTORTable& sheet) {
    std::vector<std::string> codes;
    for (sheet.First(); !sheet.Eof(); sheet.Next()) codes.push_back(sheet.FieldByName("FA_CODIGO")->AsString());
    return codes;
  }
  static bool Has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  }
  // The new value typed as a clerk does: all of it replaced.
  static void Type(TKelvoNumberEdit& edit, const char* keys) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, keys);
  }

  std::vector<std::string> prompts;
};

// Fills the sheet twice, without and with exempt products, then applies 12 % and checks each table
// the change should reach, along with the data it must leave alone.
TEST_F(AjustesImpuestosTest, ANewRateReachesProductsLotsAndOffers) {
  // The operation letter is set on the class before the form is built; the second process below
  // opens the same sheet with 'D'.
  TKelvoAjustesForm::InitTipoOperacion('D');
  TKelvoAjustesImpuestosForm w(*modules);
  ASSERT_TRUE(w.OkInitFiles);
  ASSERT_FALSE(w.NoShowModule(false));
  w.show();
  EXPECT_EQ(w.Edit_Impuesto->Value(), C("16")) << "the tax's current rate";
  EXPECT_TRUE(w.Edit_Impuesto->text().contains('%'));

  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  std::vector<std::string> codes = Codes(w.DbLocalFile());
  EXPECT_TRUE(Has(codes, "P0001"));
  EXPECT_FALSE(Has(codes, "P0002")) << "exempt: only with its box";
  QTest::mouseClick(w.CheckExentos, Qt::LeftButton);
  // The sheet is filled again after ticking the box, and the codes are taken from this second
  // fill.
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  codes = Codes(w.DbLocalFile());
  EXPECT_TRUE(Has(codes, "P0002"));

  // Taken before the apply, to compare the whole record at the end: P0006 has lots, and the new
  // rate goes to them instead of to its record.
  const RegCostos p0006 = Costs("P0006");
  Type(*w.Edit_Impuesto, "12");
  EXPECT_EQ(w.Edit_Impuesto->Value(), C("12"));
  ASSERT_TRUE(w.B_Totalizar013->isEnabled());
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 0) << "the sheet is emptied";

  const RegCostos p1 = Costs("P0001");
  EXPECT_EQ(p1.MImpuesto1, C("12"));
  EXPECT_EQ(p1.Precios[0].SinImpuesto, C("100"));
  // 12 % of 100 is 12, which gives a total of 112; the price before tax is the fixed part and the
  // total follows from it.
  EXPECT_EQ(p1.Precios[0].MtoImpuesto1, C("12"));
  EXPECT_EQ(p1.Precios[0].TotalPrecio, C("112"));
  EXPECT_EQ(p1.Precios[0].Utilidad, C("50"));
  EXPECT_EQ(p1.CostoPromedioBs, C("50")) << "the stored costs stay";
  EXPECT_FALSE(Costs("P0002").Excento1) << "no longer exempt";
  // For the price offer, 12 % of 80 is 9.6 and the total 89.6. The discount keeps its zeros.
  EXPECT_EQ(Offers("P0001"), (std::vector<std::string>{"Descuento|10|0|0", "Precio especial|80|9.6|89.6"}));
  // The lots at 12 % over their own prices; the product's record untouched.
  EXPECT_EQ(Lots(), (std::vector<std::string>{"A100|10|1.2|11.2|3", "B200|11.5|1.38|12.88|3.5"}));
  EXPECT_EQ(Costs("P0006"), p0006);
}

// A first form leaves a filled sheet behind and a second one resumes it. The resumed sheet then
// goes through a failure at each write, and finally through one apply that succeeds.
TEST_F(AjustesImpuestosTest, ResumedSheetShowsItsValueAndAFailureKeepsEverything) {
  {
    TKelvoAjustesForm::InitTipoOperacion('D');
    TKelvoAjustesImpuestosForm w(*modules);
    w.show();
    Type(*w.Edit_Impuesto, "16.5");
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    ASSERT_GT(w.DbLocalFile().RecordCount(), 0);
    // A crash leaves the sheet: nothing empties it.
    w.NoAllowSaveAjuste = false;
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
    w.CloseWindow();
  }
  // Set before the second form is built, so that the question about the existing sheet gets its
  // answer. No means resume here, so a plain yes to everything would not do.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    // The kept sheet is resumed; the update confirmed.
    return text.starts_with("El archivo posee") ? mrNo : text.starts_with("El monto de ") ? mrYes : mrOk;
  });
  TKelvoAjustesForm::InitTipoOperacion('D');
  TKelvoAjustesImpuestosForm w(*modules);
  w.show();
  // Nothing was typed in this form: the 16.5 comes back with the kept sheet.
  EXPECT_EQ(w.Edit_Impuesto->Value(), C("16.5"));
  const int rows = w.DbLocalFile().RecordCount();
  ASSERT_GT(rows, 0);

  kelvo_test::TWriteFaults faults({&modules->SistemaFiles.FX_FIXED, &inv().FL_INVLOTES, &inv().FII_OFERTAS});
  // The rows of the three tables are joined into one list, so a partial write in any of them makes
  // the comparison fail.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"SFixed", "Sinvlote", "SInvOferta"}) {
      for (const std::string& row : TableRows(*modules, name)) all.push_back(row);
    }
    return all;
  };
  // A record per product row, P0006's two lots instead of its record, and
  // P0001's price offer.
  const int writes = rows - 1 + 2 + 1;
  faults.EachWriteFails(
      writes, [&] { prompts.clear(); }, [&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); }, snapshot,
      [&] {
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(), "La transacción no pudo ser completada. Reportelo al administrador del sistema.");
        EXPECT_EQ(w.DbLocalFile().RecordCount(), rows) << "the sheet is kept";
      });
  // The same form applies the sheet after all those failures. The count also proves that the loop
  // covered each write and missed none.
  EXPECT_EQ(faults.Count([&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); }), writes);
  EXPECT_EQ(Costs("P0001").Precios[0].TotalPrecio, C("116.5"));
}

TEST_F(AjustesImpuestosTest, WithoutActiveTaxesTheSheetDoesNotOpen) {
  Settings().Impuesto1 = false;
  TKelvoAjustesForm::InitTipoOperacion('D');
  TKelvoAjustesImpuestosForm w(*modules);
  EXPECT_TRUE(w.NoShowModule(false));
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "No existen impuestos activados en el sistema.");
}

}  // namespace

// A tax-rate sheet kept in 'D' applied by a second process, killed at
// commit step n (args: the company's folder, n).
KELVO_SCENARIO(apply_tax_sheet_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  // The fixture's SetUp does not run in this process, so the settings the apply needs are set
  // again here.
  TKelvoSettings& s = Settings();
  s.DecimalAllowMto = 2;
  s.Impuesto1 = true;
  s.Impuesto2 = false;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TWorksheetTable sheet(modules.SistemaFiles);
  if (sheet.Open('D') != TWorksheetTable::TOpen::Ok) return 2;
  TTaxSheetApply apply(modules, sheet.Table());
  apply.Change.Value = Currency::FromInteger(12);
  apply.Change.Impuesto1 = true;
  SameRunEveryTime();
  // Armed after the files and the sheet are open, so that the kill falls in the apply itself.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)));
  apply.Run();
  return 0;
}

namespace {

// The parent fills the sheet and leaves it in the company's folder; the child applies it at 12 %
// and is killed at one commit step after another.
TEST_F(AjustesImpuestosTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  {
    TKelvoAjustesForm::InitTipoOperacion('D');
    TKelvoAjustesImpuestosForm w(*modules);
    w.show();
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    // More than one row, so that an apply cut halfway can be told from a complete one.
    ASSERT_GT(w.DbLocalFile().RecordCount(), 1);
    w.NoAllowSaveAjuste = false;  // kept for the child
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
    w.CloseWindow();
  }
  // The parent closes its files before the children work on the data, and opens them again
  // afterwards for the teardown.
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  EXPECT_GE(KillAtEveryCommitStep("apply_tax_sheet_killed_at", {}, {"SFixed", "Sinvlote", "SInvOferta"}), 3);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
}

}  // namespace
