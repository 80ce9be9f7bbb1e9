// The exchange-factors window on a copied demo company (local currency 1
// "Bolívares", price-display currency 2 "Dólares" at 36.5), driven with the
// keys a clerk uses; what closing writes is read back from Smoneda.
#include "documents/framework/ajuste_monedas_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "core/pascal_format.h"
#include "core/shell/window_factory.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Opens `table` on the company's shared database handle and returns that same reference; the
// caller owns the table. `folder` is joined to DATABASEPATH as it stands, so one helper reaches
// both the current data and the history folder.
nuxtor::TNUXTORTable& OpenData(TKelvoDataModules& modules, nuxtor::TNUXTORTable& table, const std::string& name,
                               const std::string& folder) {
  const TKelvoSettings& s = Settings();
  modules.SistemaFiles.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + folder, &modules.SistemaFiles.qzDataBaseI,
                                 true);
  return table;
}

// Holds the currency row `code` locked until told to let go.
KELVO_SCENARIO(hold_currency) {
  // This body runs in the process that ScenarioProcess starts, so it sets up settings and modules
  // of its own. Its arguments are the company folder and the currency code.
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  ConnectCompany(modules);
  nuxtor::TNUXTORTable table;
  OpenData(modules, table, "Smoneda", Settings().DATAPATH);
  // Without the row nothing is said to the parent, whose wait for "held" then fails instead of
  // going on without a lock.
  if (!table.FindKey({nuxtor::Variant(static_cast<int32_t>(std::stoi(args.at(1))))})) return 2;
  // Edit takes the row lock and keeps it until Cancel. "held" is said only afterwards, so the test
  // cannot open its window before the row is really locked.
  table.Edit();
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  // Cancel drops the lock without writing, which is why the test can still expect 36.5 in this row
  // afterwards.
  table.Cancel();
  return 0;
}

// Each test starts with local currency 1 and a display factor of 36.5, so Settings().FactorAplicar
// tells whether closing the window wrote the display currency. Results are checked through tables
// opened afresh, not through the window's own list.
class AjusteMonedasTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
    Settings().FactorAplicar = 36.5;
  }

  // Adds "Euros" at 39.8 (code 3).
  void AddEuros() {
    nuxtor::TNUXTORTable table;
    OpenData(*modules, table, "Smoneda", Settings().DATAPATH);
    table.Append();
    table.FieldByName("FM_DESCRIPCION")->SetAsString("Euros");
    table.FieldByName("FM_SIMBOLO")->SetAsString("EUR");
    table.FieldByName("FM_FACTOR")->SetAsCurrency(Curr("39.8"));
    // The last factor differs from the current one on purpose: a written row ends with 39.8 here,
    // an untouched one keeps 39.5.
    table.FieldByName("FM_LASTFACTOR")->SetAsCurrency(Curr("39.5"));
    table.Post();
    table.Close();
  }

  struct Row {
    Currency factor, last;
    std::string date;
  };
  // Opens the table anew on every call and closes it again, so the values come from the stored row
  // and no area stays open between checks.
  Row Currency_(int32_t code) {
    nuxtor::TNUXTORTable table;
    OpenData(*modules, table, "Smoneda", Settings().DATAPATH);
    EXPECT_TRUE(table.FindKey({nuxtor::Variant(code)}));
    Row row{table.FieldByName("FM_FACTOR")->AsCurrency(), table.FieldByName("FM_LASTFACTOR")->AsCurrency(),
            DateToStr(table.FieldByName("FM_LASTUPDATE")->AsDateTime())};
    table.Close();
    return row;
  }

  // Shows the window and waits for its one load.
  std::unique_ptr<TKelvoAjusteMonedasNewForm> Open() {
    auto form = std::make_unique<TKelvoAjusteMonedasNewForm>(*modules);
    // The spy must exist before show(), or a load that runs while the window is being shown would
    // go uncounted.
    QSignalSpy loaded(form->TimerLoad, &QTimer::timeout);
    form->show();
    // The load happens once. If it already ran inside show(), waiting here would wait for a second
    // timeout that does not come, and fail after five seconds.
    if (loaded.isEmpty()) {
      EXPECT_TRUE(loaded.wait(5000));
    }
    return form;
  }

  // Enter on the selected currency, the new factor typed, Enter.
  static void TypeFactor(TKelvoAjusteMonedasNewForm& form, const char* factor) {
    QTest::keyClick(form.BackList, Qt::Key_Return);
    EXPECT_TRUE(form.PanelCambio->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.EditFactor);
    // Selects the factor already in the box, so the typed digits replace it instead of being added
    // to it.
    QTest::keyClick(form.EditFactor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.EditFactor, factor);
    QTest::keyClick(form.EditFactor, Qt::Key_Return);
    // The panel closes on Enter whether or not the factor is accepted; the caller that types "0"
    // relies on this too.
    EXPECT_FALSE(form.PanelCambio->isVisible());
  }
};

TEST_F(AjusteMonedasTest, ClosingWritesEachChangedCurrencyAndTheDisplayFactorAtOnce) {
  AddEuros();
  auto form = Open();
  ASSERT_EQ(form->BackList->count(), 2);  // the local currency is not listed
  EXPECT_EQ(form->LabelRegistros->text(), "Registros : 2");
  EXPECT_EQ(form->Monedas[0].Nombre, "Dólares");
  EXPECT_EQ(QApplication::focusWidget(), form->BackList);
  TypeFactor(*form, "37.25");
  EXPECT_EQ(Settings().FactorAplicar, 36.5);  // nothing written before closing
  EXPECT_TRUE(form->grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("ajuste_monedas.png")));
  QTest::keyClick(form->BackList, Qt::Key_Down);
  TypeFactor(*form, "0");  // ignored
  EXPECT_EQ(form->Monedas[1].NewFactor, Curr("39.8"));
  TypeFactor(*form, "40.1");
  form->CloseWindow();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(Currency_(2).factor, Curr("37.25"));
  // The factor in force before the change moves to FM_LASTFACTOR: 36.5 gives way to 37.25 here,
  // and 39.8 to 40.1 for the euro.
  EXPECT_EQ(Currency_(2).last, Curr("36.5"));
  EXPECT_EQ(Currency_(2).date, "15/03/2026");
  EXPECT_EQ(Currency_(3).factor, Curr("40.1"));
  EXPECT_EQ(Currency_(3).last, Curr("39.8"));
  // The setting follows currency 2, the price-display one, and not the euro that was changed after
  // it.
  EXPECT_EQ(Settings().FactorAplicar, 37.25);
  EXPECT_TRUE(prompts.empty());
  // The areas the window opened are closed again.
  EXPECT_FALSE(modules->BancosFiles.FM_MONEDAS.Active());
}

TEST_F(AjusteMonedasTest, AFactorReenteredUnchangedLeavesItsRowUntouched) {
  AddEuros();
  // Whole rows are compared, not just factors: rewriting the euro would turn its FM_LASTFACTOR
  // from 39.5 into 39.8 even though the factor itself stays equal.
  const auto before = TableRows(*modules, "Smoneda");
  auto form = Open();
  TypeFactor(*form, "36.5");
  QTest::keyClick(form->BackList, Qt::Key_Down);
  // Typed with a trailing zero to show that the comparison is by amount and not by text: 39.80
  // equals the stored 39.8.
  TypeFactor(*form, "39.80");
  form->CloseWindow();
  EXPECT_EQ(TableRows(*modules, "Smoneda"), before);
}

TEST_F(AjusteMonedasTest, ARowHeldByAnotherStationIsReportedAndTheOtherIsStillWritten) {
  AddEuros();
  // This process lets go of its tables before the other one opens the company. The modules are
  // built again only after the lock limits below are set.
  modules.reset();
  kelvo_test::ScenarioProcess holder("hold_currency", {folder, "2"});
  ASSERT_EQ(holder.ReadLine(), "held");
  // Few retries and a short wait let the write to the held row give up quickly.
  Settings()._MAXRETRYCOUNT = 2;
  Settings()._MAXWAITTIME = 10;
  CreateModules();
  ConnectCompany(*modules);
  {
    auto form = Open();
    TypeFactor(*form, "37.25");
    QTest::keyClick(form->BackList, Qt::Key_Down);
    TypeFactor(*form, "40.1");
    form->CloseWindow();
    EXPECT_FALSE(form->isVisible());
  }
  // Exactly one prompt: the held dollar row is reported, and the euro after it is written without
  // a message.
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("102"), std::string::npos) << prompts[0];  // the engine's lock error
  // 37.25 was typed, but since the dollar row could not be written the display factor keeps its
  // old value as well.
  EXPECT_EQ(Settings().FactorAplicar, 36.5);
  // The holder must finish before the rows are read back; its exit code 0 also shows that it had
  // found the row.
  holder.SendLine("done");
  EXPECT_EQ(holder.Wait(), 0);
  EXPECT_EQ(Currency_(2).factor, Curr("36.5"));
  EXPECT_EQ(Currency_(3).factor, Curr("40.1"));
}

TEST_F(AjusteMonedasTest, OnlyTheLocalCurrencyGivesMessage9AndCloses) {
  {
    nuxtor::TNUXTORTable table;
    OpenData(*modules, table, "Smoneda", Settings().DATAPATH);
    ASSERT_TRUE(table.FindKey({nuxtor::Variant(static_cast<int32_t>(2))}));
    // With the dollar gone only the local currency is left, and since that one is not listed the
    // window has nothing to show.
    table.Delete();
    table.Close();
  }
  TWindowRequest request;
  request.ClassName = "TKelvoAjusteMonedasNewForm";
  request.Subsystem = 5;
  RegisterAjusteMonedasForm(*modules);
  EXPECT_TRUE(ShowRegisteredWindow(request));  // returns once the window closed itself
  // Removes the registration made with this test's modules, so that it does not outlast them.
  ResetWindowFactory();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "Archivo sin información.");
}

TEST_F(AjusteMonedasTest, RecordedFactorsOfTheMonthNewestFirstWithTheirAverage) {
  // Places the system date in the middle of February 2024. The invoice of the 20th is still
  // expected below, so the period is the whole month and not just the days up to this date.
  Settings().FechaSistema = "15/02/2024";
  {
    nuxtor::TNUXTORTable table;
    OpenData(*modules, table, "SOperacionInv", Settings().HISTORIADATAPATH);
    int number = 1;
    auto invoice = [&](int kind, TDateTime date, const char* factor) {
      table.Append();
      // The running number is padded to eight digits, 1 becoming 00000001, so even the two
      // invoices equal in day and factor are separate documents.
      table.FieldByName("FTI_DOCUMENTO")->SetAsString(Format("%8.8d", {number++}));
      table.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      table.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
      table.FieldByName("FTI_FACTORREFERENCIA")->SetAsCurrency(Curr(factor));
      table.Post();
    };
    invoice(11, EncodeDate(2024, 2, 5), "36.10");
    invoice(11, EncodeDate(2024, 2, 20), "36.60");
    invoice(11, EncodeDate(2024, 2, 12), "36.20");
    invoice(11, EncodeDate(2024, 2, 12), "36.20");  // the same factor and day once
    invoice(11, EncodeDate(2024, 1, 31), "35.00");  // another month
    invoice(6, EncodeDate(2024, 2, 14), "99.00");   // a purchase
    invoice(11, EncodeDate(2024, 2, 14), "0");      // no factor recorded
    table.Close();
  }
  AddEuros();
  auto form = Open();
  // The period items are offered for the price-display currency only.
  form->PreparePopup();
  EXPECT_TRUE(form->ValMes->isVisible());
  QTest::keyClick(form->BackList, Qt::Key_Down);
  form->PreparePopup();
  for (QAction* item : {form->ValPeriodo, form->ValMes, form->ValSemana, form->ValDia}) {
    EXPECT_FALSE(item->isVisible());
  }
  QTest::keyClick(form->BackList, Qt::Key_Up);
  form->PreparePopup();
  form->ValMes->trigger();
  ASSERT_TRUE(prompts.empty()) << prompts[0];
  EXPECT_EQ(form->MainPages->currentWidget(), form->TabCambios);
  ASSERT_EQ(form->Cambios.size(), 3u);
  EXPECT_EQ(DateToStr(form->Cambios[0].FechaFactor), "20/02/2024");
  EXPECT_EQ(form->Cambios[0].NewFactor, Curr("36.60"));
  EXPECT_EQ(form->Cambios[1].NewFactor, Curr("36.20"));
  EXPECT_EQ(form->Cambios[2].NewFactor, Curr("36.10"));
  EXPECT_EQ(form->LabelRegistros->text(), "3");
  // The average is taken over the listed changes: (36.60 + 36.20 + 36.10) / 3 = 36.30. Counting
  // the repeated 36.20 twice would give 36.275.
  EXPECT_EQ(form->LabelPrimedio->text(), "Promedio Cambio Período : 36.30");
  EXPECT_TRUE(form->LabelPrimedio->isVisible());
  EXPECT_EQ(form->Label_Descripcion->text(), "Dólares-Cambios del Período");
  EXPECT_TRUE(form->grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("ajuste_monedas_cambios.png")));
  // "&Salir" on the second page goes back to the currencies.
  QTest::mouseClick(form->B_Salir005, Qt::LeftButton);
  EXPECT_EQ(form->MainPages->currentWidget(), form->TabBasico);
  // The same label serves both pages: a bare "3" for the changes, and the currency count again
  // after going back.
  EXPECT_EQ(form->LabelRegistros->text(), "Registros : 2");
  EXPECT_FALSE(form->LabelPrimedio->isVisible());
  EXPECT_TRUE(form->isVisible());
  form->CloseWindow();
}

}  // namespace
