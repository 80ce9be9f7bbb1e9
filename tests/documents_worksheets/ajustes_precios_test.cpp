// The price sheet on the demo company, driven with a clerk's keys: +10 % on
// price 1 rounded "Unidad Superior", read back from the cost records; the
// question when nothing was fixed; a failure at every write keeping every
// table and the sheet, so the second apply is +10 %, not +21 %; and the
// composite kind setting the parts' last cost only when applied.
#include "documents/worksheets/kelvo_ajustes_precios_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/cost_record.h"
#include "documents/worksheets/price_sheet_fill.h"
#include "documents/worksheets/worksheet_filter.h"
#include "core/shell/window_factory.h"
#include "core/shell/document_browser.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "inventory/pricing/windows/costos_form.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }
// Compared for equality by the message handler and by the tests, so the trailing space belongs to
// the text.
const char* const kNotFixed = "No se han fijado los ajustes para los cambios de precios. Desea proseguir de todas formas. ";

// Fixture giving three products the same simple prices, so that expected amounts can be worked out
// by hand. Tests fix the adjustment in the panel, fill the sheet, which is only a preview, and
// apply it; Shown reads the sheet and Costs reads the stored records, which keeps the two stages
// apart.
class AjustesPreciosTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.UtilidadDecimal = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = C("16");
    s.Impuesto2 = false;
    s.ManageMonedas = false;
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      // Tested before the general rule because its answer can be chosen by a test; the other two
      // known questions get Yes, and the remaining messages OK.
      if (text == kNotFixed) return answer_not_fixed;
      return text.starts_with("Los items serán") || text.starts_with("Iniciar la operación") ? mrYes : mrOk;
    });
    // P0001 to P0003: price 1 100.00 + 16 % tax, cost 50.
    for (const char* code : {"P0001", "P0002", "P0003"}) {
      EditCosts(code, [](RegCostos& r) {
        r.VImpuesto1 = true;
        r.Excento1 = false;
        r.PorcentImp1 = true;
        r.MImpuesto1 = C("16");
        r.CostoPromedioBs = r.CostoActualBs = C("50");
        // Every level starts out equal, so a level left out of an adjustment can be recognised by
        // its unchanged 116.
        for (RegUnPrecio& p : r.Precios) {
          // Starts from a blank price, so nothing of the demo's own price, such as a foreign
          // total, survives in these products.
          p = RegUnPrecio();
          p.PorcUtil = true;
          p.SinImpuesto = C("100");
          p.MtoImpuesto1 = C("16");
          p.TotalPrecio = C("116");
        }
      });
    }
  }
  void TearDown() override {
    // UseDollarProduct switches currencies on in the shared settings; undone here, or later tests
    // would run with them.
    Settings().ManageMonedas = false;
    Settings().CodigoMonedaLocal.clear();
    SetMessageDlgHandler(nullptr);
    WorksheetTest::TearDown();
  }

  // Reads the cost record, hands it to the callback and writes it back whole, so a callback sets
  // just the fields it cares about. The key is "B" followed by the product code. A missing product
  // ends this helper with a failure but does not stop the calling test.
  void EditCosts(const char* code, const std::function<void(RegCostos&)>& edit) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    ASSERT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    edit(record);
    t.Edit();
    const auto image = FixedCostosImage(record);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  // Currencies managed, "1" local, P0004 priced in dollars ("2").
  void UseDollarProduct() {
    // Call this before constructing the window, as the tests here do: it changes both the product
    // and the settings the window works with.
    nuxtor::TNUXTORTable& products = inv().FI_INVENTARIOS;
    TTableStateGuard guard(products);
    products.SetIndexName("");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0004")}));
    products.Edit();
    products.FieldByName("FI_MONEDA")->SetAsString("2");
    products.Post();
    Settings().ManageMonedas = true;
    Settings().CodigoMonedaLocal = "1";
    // Sets the operation kind as well, so its callers do not do it themselves.
    TKelvoAjustesForm::InitTipoOperacion('C');
  }
  // Uses EXPECT because an ASSERT cannot leave a function that returns a value; the failure names
  // the product code.
  RegCostos Costs(const char* code) {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.FX_FIXED;
    TTableStateGuard guard(t);
    t.SetIndexName("");
    t.Refresh();
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    return record;
  }
  // The price column of `code`'s row in the sheet, "-" when it has none.
  static std::string Shown(nuxtor::TNUXTORTable& sheet, const std::string& code) {
    // Walks the sheet from the top and leaves it on the row found, or at the end. The dash keeps a
    // missing row apart from a row priced at zero.
    for (sheet.First(); !sheet.Eof(); sheet.Next())
      if (sheet.FieldByName("FA_CODIGO")->AsString() == code)
        return sheet.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency().ToPlainString();
    return "-";
  }
  // Replaces the contents and stays in the field; unlike a clerk's full entry, no Tab follows.
  static void Type(QLineEdit& edit, const char* keys) {
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, keys);
  }
  // "Fijar Ajustes": +10 % on price 1 only, "Unidad Superior", accepted.
  static void FixTenPercent(TKelvoAjustesPreciosForm& w) {
    QTest::mouseClick(w.B_Incrementos026, Qt::LeftButton);
    ASSERT_TRUE(w.PanelAjuste->isVisible());
    // The percent sign is part of what is typed: 10% raises the price by a tenth.
    Type(*w.Edit_Precio[0], "10%");
    // A click toggles the box, so only levels found checked are clicked. Level 0 is skipped and
    // remains the one adjusted.
    for (int i = 1; i < kPriceLevels; ++i)
      if (w.ActivarPrecio[i]->isChecked()) QTest::mouseClick(w.ActivarPrecio[i], Qt::LeftButton);
    QTest::mouseClick(w.CheckRedondeo, Qt::LeftButton);
    w.Ajuste_TipoRedondeo->setFocus();
    // Three steps down reach the fourth entry, index 3, which is also the TipoRound later found in
    // the record.
    QTest::keyClick(w.Ajuste_TipoRedondeo, Qt::Key_Down);
    QTest::keyClick(w.Ajuste_TipoRedondeo, Qt::Key_Down);
    QTest::keyClick(w.Ajuste_TipoRedondeo, Qt::Key_Down);
    // Stops here if the list's order changes, rather than letting another rounding show up as
    // wrong amounts further on.
    ASSERT_EQ(w.Ajuste_TipoRedondeo->currentText(), QStringLiteral("Unidad Superior"));
    QTest::mouseClick(w.B_Aceptar, Qt::LeftButton);
    ASSERT_FALSE(w.PanelAjuste->isVisible());
  }
  // 100 + 10 % is 110, or 127.60 with 16 % tax, which rounds up to 128. The price without tax is
  // then worked back from that total: 128 / 1.16 = 110.34.
  static void ExpectTenPercent(const RegCostos& r) {
    EXPECT_EQ(r.Precios[0].SinImpuesto, C("110.34"));
    // The tax is what is left of the total, 128 - 110.34 = 17.66. Taking 16 % of 110.34 would give
    // 17.65, and the parts would no longer add up to 128.
    EXPECT_EQ(r.Precios[0].MtoImpuesto1, C("17.66"));
    EXPECT_EQ(r.Precios[0].TotalPrecio, C("128"));
    EXPECT_EQ(r.Precios[0].TipoRound, 3);
    EXPECT_EQ(r.Precios[1].TotalPrecio, C("116")) << "an unchecked level stays";
    EXPECT_EQ(r.CostoPromedioBs, C("50")) << "the costs stay";
  }

  std::vector<std::string> prompts;
  // Reply to kNotFixed. With No, a fill without fixed parameters leaves the sheet empty.
  TModalResult answer_not_fixed = mrNo;
};

TEST_F(AjustesPreciosTest, TenPercentRoundedUpReachesTheCostRecords) {
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  ASSERT_TRUE(w.OkInitFiles);
  w.show();
  // Nothing fixed yet: the clerk is asked, and No fills nothing.
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), kNotFixed);
  // The refusal leaves no rows behind, so the fills below start from an empty sheet.
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 0);

  FixTenPercent(w);
  QTest::mouseClick(w.CheckImpuestos, Qt::LeftButton);  // without tax first
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  nuxtor::TNUXTORTable& sheet = w.DbLocalFile();
  EXPECT_EQ(Shown(sheet, "P0002"), "110.34");
  // A second click puts the tax back, and the refilled row shows 128 instead of 110.34. The box
  // changes which figure of the same rounded price is shown.
  QTest::mouseClick(w.CheckImpuestos, Qt::LeftButton);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  EXPECT_EQ(Shown(sheet, "P0002"), "128");
  // The record still has the old total although the sheet already shows the new one.
  EXPECT_EQ(Costs("P0002").Precios[0].TotalPrecio, C("116")) << "filling writes nothing";

  ASSERT_TRUE(w.B_Totalizar013->isEnabled());
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  EXPECT_EQ(sheet.RecordCount(), 0) << "the sheet is emptied";
  for (const char* code : {"P0001", "P0002", "P0003"}) {
    SCOPED_TRACE(code);
    ExpectTenPercent(Costs(code));
  }
}

// In training the clerk sees the usual success message and an emptied sheet, so the stored price
// is the one place where the difference shows.
TEST_F(AjustesPreciosTest, TrainingWritesNothingYetReportsSuccessAndEmptiesTheSheet) {
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  FixTenPercent(w);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_GT(w.DbLocalFile().RecordCount(), 0);
  // Switched on just for the apply and off again before the checks, so a failed check cannot leave
  // the shared setting on.
  Settings().InTraining = true;
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  Settings().InTraining = false;
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 0);
  EXPECT_EQ(Costs("P0001").Precios[0].TotalPrecio, C("116"));
}

// "Tipo de Productos :" shows only with FI_PRECIOLISTA configured in the
// product window, and fills the sheet with the products of automatic
// increase (the field false), of manual increase (true), or all of them.
TEST_F(AjustesPreciosTest, TheKindOfProductsFiltersByThePriceListField) {
  {
    // This window lives in its own block and is closed before the field is configured; the later
    // one is built after the change.
    TKelvoAjustesPreciosForm w(*modules);
    w.show();
    EXPECT_FALSE(w.ComboTipo->isVisible()) << "the field is not configured";
  }
  // The configuration table is opened for this one row and closed again before the next window is
  // made.
  inv().InventarioConfigOpenFiles();
  nuxtor::TNUXTORTable& dictionary = inv().FI_INVENTCONFIG;
  dictionary.Insert();
  dictionary.FieldByName("FS_CAMPO")->SetAsString("FI_PRECIOLISTA");
  dictionary.FieldByName("FS_TITULO")->SetAsString("Precio de Lista :");
  dictionary.FieldByName("FS_LONGITUD")->SetAsInteger(1);
  dictionary.Post();
  inv().InventarioConfigCloseFiles();
  {
    nuxtor::TNUXTORTable& products = inv().FI_INVENTARIOS;
    TTableStateGuard guard(products);
    products.SetIndexName("");
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0002")}));
    products.Edit();
    // P0002 becomes the one product of manual increase, which fixes the counts expected below.
    products.FieldByName("FI_PRECIOLISTA")->SetAsBoolean(true);
    products.Post();
  }
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  ASSERT_TRUE(w.ComboTipo->isVisible());
  EXPECT_EQ(w.ComboTipo->currentText(), QStringLiteral("Todos los Productos"));
  FixTenPercent(w);
  nuxtor::TNUXTORTable& sheet = w.DbLocalFile();
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  const int64_t all = sheet.RecordCount();
  ASSERT_GT(all, 2);
  EXPECT_EQ(Shown(sheet, "P0002"), "128");
  // Emptied between fills, so each count belongs to a single choice of the filter.
  w.EmptyFileAjuste();
  w.ComboTipo->setCurrentIndex(kIncrementoManual);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_EQ(sheet.RecordCount(), 1);
  EXPECT_EQ(Shown(sheet, "P0002"), "128");
  w.EmptyFileAjuste();
  w.ComboTipo->setCurrentIndex(kIncrementoAutomatico);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  // The two kinds split the full list between them: one manual product and all - 1 automatic ones,
  // with P0002 missing from the latter.
  EXPECT_EQ(sheet.RecordCount(), all - 1);
  EXPECT_EQ(Shown(sheet, "P0002"), "-");
  EXPECT_EQ(Shown(sheet, "P0001"), "128");
}

// "Eliminar Céntimos (Sin Impuesto)" takes no currency: the look-up is
// disabled for it as for the composite kinds, enabled again for the others.
TEST_F(AjustesPreciosTest, RemovingTheCentsDisablesTheCurrency) {
  // Currencies have to be managed for the look-up to be visible at all.
  UseDollarProduct();
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  ASSERT_TRUE(w.Combo_Moneda->isVisible());
  for (int kind : {0, 1, 2}) {
    w.ListAjustesDisponibles->setCurrentIndex(kind);
    EXPECT_TRUE(w.Combo_Moneda->isEnabled()) << kind;
  }
  w.ListAjustesDisponibles->setCurrentIndex(3);
  ASSERT_EQ(w.ListAjustesDisponibles->currentText(), QStringLiteral("Eliminar Céntimos (Sin Impuesto)"));
  EXPECT_FALSE(w.Combo_Moneda->isEnabled());
  // Coming straight from the disabled kind, this shows that the look-up is released again and not
  // merely left enabled.
  w.ListAjustesDisponibles->setCurrentIndex(w.IndexAjusteCambio);
  EXPECT_TRUE(w.Combo_Moneda->isEnabled());
}

// While the parameter panel is shown, "&Salir" and Esc leave the window
// open; once it is answered, "&Salir" closes.
TEST_F(AjustesPreciosTest, TheWindowStaysWhileTheParameterPanelIsOpen) {
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  QTest::mouseClick(w.B_Incrementos026, Qt::LeftButton);
  ASSERT_TRUE(w.PanelAjuste->isVisible());
  QTest::mouseClick(w.B_Salir, Qt::LeftButton);
  EXPECT_TRUE(w.isVisible());
  // The key goes to the window itself, which would otherwise be the usual way to dismiss a dialog.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.PanelAjuste->isVisible());
  // Cancelling counts as an answer to the panel, after which the same exit button works.
  QTest::mouseClick(w.B_Cancelar, Qt::LeftButton);
  ASSERT_FALSE(w.PanelAjuste->isVisible());
  QTest::mouseClick(w.B_Salir, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}

// Selecting the kind moves the look-up to the local currency, and filling in that state is refused
// with a message. Choosing dollars brings in their factor, and the fill then goes through.
TEST_F(AjustesPreciosTest, TheExchangeFactorKindNeedsAForeignCurrency) {
  UseDollarProduct();
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  // The position of this kind is read from the window, and a negative index would mean it is not
  // in the list.
  ASSERT_GE(w.IndexAjusteCambio, 0);
  w.ListAjustesDisponibles->setCurrentIndex(w.IndexAjusteCambio);
  EXPECT_EQ(w.Combo_Moneda->currentText(), QStringLiteral("Bolívares")) << "the kind moves to the local currency";
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back(),
            "La actualización de precios por factor de cambio debe hacerse con una moneda diferente a la local");
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 0);

  const int dollars = w.Combo_Moneda->findText(QStringLiteral("Dólares"));
  ASSERT_GE(dollars, 0);
  w.Combo_Moneda->setCurrentIndex(dollars);
  // Qt sends activated for a user's choice, not for setCurrentIndex, so the signal is sent by hand
  // to run what a clerk's pick would run.
  emit w.Combo_Moneda->activated(dollars);
  EXPECT_EQ(w.Edit_FactorCambio->Value(), C("36.5"));
  prompts.clear();
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  EXPECT_TRUE(prompts.empty()) << "the exchange kind needs no fixed parameters";
  // P0004 is the product UseDollarProduct moved to currency "2".
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 1) << "the products of that currency";
}

// P0004 is priced in dollars. A sheet filled under the local currency holds
// every product; choosing dollars empties it and fills it again, without a
// question, with the dollar product only, on its foreign prices; back to
// the local currency, every product again.
TEST_F(AjustesPreciosTest, ChoosingACurrencyFillsTheSheetAgainForIt) {
  UseDollarProduct();
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  FixTenPercent(w);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  nuxtor::TNUXTORTable& sheet = w.DbLocalFile();
  const int64_t all = sheet.RecordCount();
  ASSERT_GT(all, 1);
  EXPECT_FALSE(w.PriceFill().Inputs.ApplyImportada);
  // Picks a currency by its visible name and sends activated as well, since setting the index
  // alone would not count as a clerk's choice.
  const auto choose = [&w](const char* name) {
    const int at = w.Combo_Moneda->findText(QString::fromUtf8(name));
    ASSERT_GE(at, 0) << name;
    w.Combo_Moneda->setCurrentIndex(at);
    emit w.Combo_Moneda->activated(at);
  };
  prompts.clear();
  choose("Dólares");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  EXPECT_EQ(w.Edit_FactorCambio->Value(), C("36.5"));
  ASSERT_EQ(sheet.RecordCount(), 1);
  sheet.First();
  EXPECT_EQ(sheet.FieldByName("FA_CODIGO")->AsString(), "P0004");
  EXPECT_TRUE(w.PriceFill().Inputs.ApplyImportada) << "the foreign prices are worked on";
  choose("Bolívares");
  // Returning to the local currency must bring back the full count, not just add to the single
  // dollar row.
  EXPECT_EQ(sheet.RecordCount(), all);
  // An empty sheet is not filled by a choice.
  w.EmptyFileAjuste();
  // The refill depends on there being rows to replace; choosing a currency does not start a sheet.
  choose("Dólares");
  EXPECT_EQ(sheet.RecordCount(), 0);
}

TEST_F(AjustesPreciosTest, TheCalculatorOnARowRetouchesItsPrices) {
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  FixTenPercent(w);
  QTest::mouseClick(w.CheckImpuestos, Qt::LeftButton);  // prices without tax
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  ASSERT_GT(w.DbLocalFile().RecordCount(), 0);
  // Joins the price shown in the sheet with price 1 inside the row's cost record, so one
  // comparison catches either of them being left behind.
  auto row0 = [&] {
    EXPECT_TRUE(w.Model().Locate(0));
    nuxtor::TNUXTORTable& t = w.DbLocalFile();
    return t.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency().ToPlainString() + "|" +
           CostosFromImage(t.FieldByName("FA_PRECIOS")->AsBytes()).Precios[0].SinImpuesto.ToPlainString();
  };
  // Taken before the loop: the cancelled pass runs first and must give back exactly this text.
  const std::string before = row0();
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    bool shown = false;
    // Queued before the key press, because the modal calculator blocks the test until the callback
    // accepts or cancels it.
    QTimer::singleShot(0, [&] {
      auto* calculator = qobject_cast<TKelvoCostosForm*>(QApplication::activeModalWidget());
      if (calculator == nullptr) return;
      shown = true;
      auto* price = calculator->findChild<TKelvoNumberEdit*>("SinImpuestoPrecio1");
      price->setFocus();
      price->selectAll();
      QTest::keyClicks(price, "12.50");
      QTest::mouseClick(calculator->findChild<QPushButton*>(accept ? "B_Aceptar" : "B_Cancelar"), Qt::LeftButton);
    });
    w.KelvoGrid->setFocus();
    w.KelvoGrid->setCurrentIndex(w.Model().index(0, 2));
    QTest::keyClick(w.KelvoGrid, Qt::Key_Return);
    ASSERT_TRUE(shown);
    // Both halves agree because the sheet is showing prices without tax. 12.50 is written 12.5, as
    // the plain text drops the closing zero.
    EXPECT_EQ(row0(), accept ? std::string("12.5|12.5") : before);
  }
}

// Applies one sheet again and again, with a different write failing each time, and finally without
// a failure. The prices must end where a single apply would have put them.
TEST_F(AjustesPreciosTest, AFailureKeepsTheSheetAndASecondApplyDoesNotCompound) {
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  FixTenPercent(w);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  const int rows = w.DbLocalFile().RecordCount();
  ASSERT_GT(rows, 3);

  // A sheet row may end up in the cost records, the lots or the offers, so faults are set on these
  // three tables together.
  kelvo_test::TWriteFaults faults({&modules->SistemaFiles.FX_FIXED, &inv().FL_INVLOTES, &inv().FII_OFERTAS});
  // Joins the rows of the three tables into one list, so a change left in one of them shows even
  // when the failing write was in another.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"SFixed", "Sinvlote", "SInvOferta"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(row);
    return all;
  };
  // One write per row: every row's product, lot or presentation exists.
  int k = 0;
  // The reset step also counts the attempts, which lets k be checked against the number of rows
  // afterwards.
  faults.EachWriteFails(
      rows, [&] { prompts.clear(), ++k; }, [&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); }, snapshot,
      [&] {
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(), "La transacción no pudo ser completada. Reportelo al administrador del sistema.");
        EXPECT_EQ(w.DbLocalFile().RecordCount(), rows) << "the sheet is kept";
      });
  EXPECT_EQ(k, rows);
  // This apply is left to succeed. Its write count equals the number of rows, so no write was
  // passed over by the loop.
  EXPECT_EQ(faults.Count([&] { QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton); }), rows);
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  // The total is 128, worked from the original 116; had a failed attempt left its price behind,
  // the outcome would be higher.
  ExpectTenPercent(Costs("P0001"));
}

TEST_F(AjustesPreciosTest, TheCompositeKindSetsThePartsLastCostOnlyWhenApplied) {
  // The tables are closed while the composite is added to the demo folder and opened again
  // afterwards: inventory closes first and opens last.
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  ASSERT_GT(AddDemoComposite(folder), 0);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  // P0001, a part of K0001 twice, now costs 2.00; its last cost says 1.20.
  EditCosts("P0001", [](RegCostos& r) { r.CostoPromedioBs = r.CostoActualBs = r.CostoAnteriorBs = C("2"); });
  // Finds the part's line through the index on composite and part, and refreshes first so that a
  // stored change is seen.
  auto last_cost = [&] {
    nuxtor::TNUXTORTable& t = inv().FC_COMPUESTOS;
    TTableStateGuard guard(t);
    t.SetIndexName("FI_KEYPARTE");
    t.Refresh();
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("K0001"), nuxtor::Variant("P0001")}));
    return t.FieldByName("FC_LASTCOSTO")->AsCurrency();
  };
  // Confirms the starting value; without it the preview check below could pass for the wrong
  // reason.
  ASSERT_EQ(last_cost(), C("1.2"));
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  ASSERT_GE(w.IndexAjusteCompuestoBs, 0);
  w.ListAjustesDisponibles->setCurrentIndex(w.IndexAjusteCompuestoBs);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  EXPECT_EQ(w.DbLocalFile().RecordCount(), 1) << "only the composite";
  // The composite is already in the sheet with its new figures, yet the part's line still has the
  // old cost. Applying is what writes it.
  EXPECT_EQ(last_cost(), C("1.2")) << "filling is a preview";
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  EXPECT_EQ(prompts.back(), "Proceso concluido con éxito");
  EXPECT_EQ(last_cost(), C("2"));
  // 2 × 2.00 + 1 × 4.50 of P0004.
  EXPECT_EQ(Costs("K0001").CostoPromedioBs, C("8.5"));
}

// The two composite kinds sum the parts' prices: the national one their own
// prices, the foreign one, for a part kept in another currency, its foreign
// price by that currency's factor. K0001 is 2 × P0001 (100.00) + P0004,
// whose foreign price 1 is 0.20 in dollars at 36.50.
TEST_F(AjustesPreciosTest, TheForeignCompositeKindTakesThePartsForeignPricesByTheirFactor) {
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  ASSERT_GT(AddDemoComposite(folder), 0);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  // Gives P0004 a foreign total on level 1 and leaves its national prices alone, so the two kinds
  // have different figures to add up.
  EditCosts("P0004", [](RegCostos& r) { r.Precios[0].TotalPrecioEx = C("0.20"); });
  UseDollarProduct();
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  ASSERT_GE(w.IndexAjusteCompuestoDlr, 0);
  EXPECT_EQ(w.ListAjustesDisponibles->itemText(w.IndexAjusteCompuestoDlr).toStdString(),
            "Precios de los compuestos en moneda extranjera");
  // The parts give 200 for two P0001 in both cases. P0004 adds its own 5.60 for the national kind,
  // making 205.60, or 0.20 × 36.50 = 7.30 for the foreign kind, making 207.30.
  const struct {
    int kind;
    const char* price;
  } cases[] = {{w.IndexAjusteCompuestoBs, "205.60"}, {w.IndexAjusteCompuestoDlr, "207.30"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.price);
    w.ListAjustesDisponibles->setCurrentIndex(k.kind);
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    ASSERT_EQ(w.DbLocalFile().RecordCount(), 1) << "only the composite";
    ASSERT_TRUE(w.Model().Locate(0));
    const RegCostos row = CostosFromImage(w.DbLocalFile().FieldByName("FA_PRECIOS")->AsBytes());
    EXPECT_EQ(row.Precios[0].SinImpuesto, C(k.price));
    // The cost does not depend on the kind chosen: two parts at 50 plus P0004 at 4.50 give 104.50
    // in both passes.
    EXPECT_EQ(row.CostoPromedioBs, Costs("P0001").CostoPromedioBs * C("2") + Costs("P0004").CostoPromedioBs);
    // Cleared so that the single row counted in the next pass comes from that pass.
    w.EmptyFileAjuste();
  }
}

// "&Cargar" on the composite kind: a purchase of the composite K0001, of
// P0001 (refused: not a composite) and a hidden line. The browser (a fake
// here) is asked for purchases; K0001 is listed, and message 43 says an
// item was left out.
TEST_F(AjustesPreciosTest, LoadingAPurchaseWithARefusedItemGivesMessage43) {
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  ASSERT_GT(AddDemoComposite(folder), 0);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSCOMP;
  const struct {
    const char* code;
    bool visible;
  } lines[] = {{"P0001", true}, {"K0001", true}, {"P0002", false}};
  // Incremented before use, so the purchase lines are numbered 1, 2 and 3.
  int line = 0;
  for (const auto& l : lines) {
    items.Append();
    // The three lines share operation 4242, type 6 and document C-77. The fake browser has to
    // return the same values, or the chosen purchase would not match these lines.
    items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(4242);
    items.FieldByName("FDI_LINEA")->SetAsInteger(++line);
    items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(6);
    items.FieldByName("FDI_DOCUMENTO")->SetAsString("C-77");
    items.FieldByName("FDI_CODIGO")->SetAsString(l.code);
    items.FieldByName("FDI_VISIBLE")->SetAsBoolean(l.visible);
    items.Post();
  }
  int browsed = 0;
  // Stands in for the browser window: it checks what was asked for and answers at once with the
  // purchase written above, so no dialog has to be driven.
  SetPurchaseDocumentBrowser([&](QWidget*, const TPurchaseBrowserRequest& request) {
    ++browsed;
    EXPECT_TRUE(request.CheckedOpt.Contains(6));
    EXPECT_TRUE(request.CheckedStatus.Contains(2));
    EXPECT_FALSE(request.AllowDelete);
    TDocumentBrowserResult result;
    RegUnicoOperacion chosen;
    chosen.NAutoInc = 4242;
    chosen.Tipo_Document = 6;
    chosen.U_Code = "C-77";
    result.Chosen = chosen;
    return result;
  });
  // Removes the fake when the test ends, also when an ASSERT leaves early. The fake holds a
  // reference to browsed, a local that does not outlive the test.
  struct TUnset {
    ~TUnset() { SetPurchaseDocumentBrowser(nullptr); }
  } unset;
  ASSERT_GE(w.IndexAjusteCompuestoBs, 0);
  w.ListAjustesDisponibles->setCurrentIndex(w.IndexAjusteCompuestoBs);
  ASSERT_TRUE(w.B_Cargar011->isEnabled());
  prompts.clear();
  QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
  EXPECT_EQ(browsed, 1);
  // Of the three lines one is listed: P0001 is not a composite and P0002 is hidden.
  ASSERT_EQ(w.DbLocalFile().RecordCount(), 1);
  ASSERT_TRUE(w.Model().Locate(0));
  EXPECT_EQ(w.DbLocalFile().FieldByName("FA_CODIGO")->AsString(), "K0001");
  ASSERT_FALSE(prompts.empty());
  // The stored text has one more character in front than the message shown, so it is cut off
  // before comparing.
  EXPECT_EQ(prompts.back(), KelvoMessageString()[43].substr(1));
  EXPECT_FALSE(w.B_Cargar011->isEnabled()) << "the sheet is no longer empty";
}

// "Filtrar" makes the filter window once and keeps it; the sheet then lists
// only what it lets through.
TEST_F(AjustesPreciosTest, FiltrarKeepsOneFilterWindowAndTheSheetListsWhatItPasses) {
  // A dialog that is also a filter, letting one product through. It replaces the real window and
  // counts how often it is shown.
  class TOnlyP0002 : public QDialog, public IWorksheetFilter {
   public:
    using QDialog::QDialog;
    bool VerifyParameters(nuxtor::TNUXTORTable& products, bool&, int32_t) override {
      return products.FieldByName("FI_CODIGO")->AsString() == "P0002";
    }
    std::string Desde() const override { return {}; }
    std::string Hasta() const override { return {}; }
    void SetHideReferencia(bool) override {}
    // Accepts at once without running an event loop, so the clicks on the filter button return by
    // themselves.
    int exec() override {
      ++shown;
      return Accepted;
    }
    int shown = 0;
  };
  int made = 0;
  TOnlyP0002* filter = nullptr;
  TWindowClass window_class;
  // Called when the window asks for a filter; made counts the calls, and filter gives the test
  // access to the dialog created.
  window_class.Create = [&](const TWindowRequest& request) -> QDialog* {
    ++made;
    filter = new TOnlyP0002(request.Owner);
    return filter;
  };
  RegisterWindowClass("TKelvoFilterInventario", std::move(window_class));
  // Unregisters the class however the test ends, because the factory refers to locals of this
  // test. It is declared before the window, so the window is destroyed first.
  struct TUnregister {
    ~TUnregister() { UnregisterWindowClass("TKelvoFilterInventario"); }
  } unregister;
  TKelvoAjustesForm::InitTipoOperacion('C');
  TKelvoAjustesPreciosForm w(*modules);
  w.show();
  QTest::mouseClick(w.B_Filtrar007, Qt::LeftButton);
  QTest::mouseClick(w.B_Filtrar007, Qt::LeftButton);
  // Two clicks give one creation and two showings, so the second click reused the first dialog.
  EXPECT_EQ(made, 1);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->shown, 2);
  FixTenPercent(w);
  QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
  // The fill consulted the filter kept by the window: one row, although the price parameters apply
  // to every product.
  ASSERT_EQ(w.DbLocalFile().RecordCount(), 1);
  ASSERT_TRUE(w.Model().Locate(0));
  EXPECT_EQ(w.DbLocalFile().FieldByName("FA_CODIGO")->AsString(), "P0002");
}

}  // namespace
