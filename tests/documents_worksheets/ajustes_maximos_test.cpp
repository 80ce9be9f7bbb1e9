// The minimum/maximum sheet: the levels read from a product's balance row
// and its monthly sales, the automatic levels (halves to even), the
// maximum raised to the minimum, "Asignar", and the apply: only changed
// rows, products without a balance row skipped, all rows or none under a
// failure at any write or a kill at any commit step, nothing in training.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/statistics_record.h"
#include "core/system_messages.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/worksheets/kelvo_ajustes_maximos_form.h"
#include "documents/worksheets/maximos_minimos.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "tests/documents_worksheets/worksheet_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

// The balance row of `code`: delivery days, purchases a year and the units
// sold in the first months (the rest 0).
void SetBalance(nuxtor::TNUXTORTable& fixed, const std::string& code, int32_t dias, int32_t compras,
                const std::vector<double>& months) {
  TTableStateGuard guard(fixed);
  fixed.SetIndexName("");
  ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
  TStatisticsRecord record;
  // Months count from 0: {30, 0, 60} puts 30 in the first and 60 in the third.
  for (size_t m = 0; m < months.size(); ++m) record.Set(0, static_cast<int>(m), 3, months[m]);
  const std::string blob = record.ToBlob();
  fixed.Edit();
  fixed.FieldByName("FX_DIASENTREGA")->SetAsInteger(dias);
  fixed.FieldByName("FX_COMPRASANO")->SetAsInteger(compras);
  fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
  fixed.Post();
}

// The four values of a balance row that the sheet can change. Equality compares all four, so one
// check also shows that days and purchases were left alone. Levels and the tests fill it by
// position, so the order of the fields matters.
struct TLevels {
  Currency Min, Max;
  int32_t Dias = 0, Compras = 0;
  bool operator==(const TLevels&) const = default;
};

// Fixture that drives the sheet through its window and reads the resulting levels from the balance
// rows. Every question is answered yes and its text kept.
class AjustesMaximosTest : public WorksheetTest {
 protected:
  void SetUp() override {
    WorksheetTest::SetUp();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrYes;
    });
  }
  nuxtor::TNUXTORTable& Fixed() { return modules->SistemaFiles.FX_FIXED; }
  TLevels Levels(const std::string& code) {
    nuxtor::TNUXTORTable& fixed = Fixed();
    TTableStateGuard guard(fixed);
    fixed.SetIndexName("");
    // Refreshed so that the levels are those stored by the last apply.
    fixed.Refresh();
    EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    return {fixed.FieldByName("FX_EXISTENCIAMINIMA")->AsCurrency(), fixed.FieldByName("FX_EXISTENCIAMAXIMA")->AsCurrency(),
            fixed.FieldByName("FX_DIASENTREGA")->AsInteger(), fixed.FieldByName("FX_COMPRASANO")->AsInteger()};
  }
  // Runs one session of the sheet: builds the form, hands it to the callback and closes it. The
  // stored levels are checked after it returns, when the form is gone.
  void OpenSheet(const std::function<void(TKelvoAjustesMaximosForm&)>& drive) {
    TKelvoAjustesForm::InitTipoOperacion('B');
    TKelvoAjustesMaximosForm w(*modules);
    ASSERT_FALSE(w.NoShowModule(false));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // The window must be active before the callback runs, because Type sends its keys to the
    // application's focus widget and there is none without an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    drive(w);
    w.MakeUpdate = false;
    w.close();
  }
  // Returns the row of a code, or -1 if it is not listed. Locate moves the sheet's cursor, so
  // after a hit the table stands on that product and its fields can be read directly.
  static int RowOf(TKelvoAjustesMaximosForm& w, const std::string& code) {
    for (int row = 0; row < w.Model().rowCount(); ++row) {
      if (w.Model().Locate(row) && w.DbLocalFile().FieldByName("FA_CODIGO")->AsString() == code) return row;
    }
    return -1;
  }
  static void Type(TKelvoAjustesMaximosForm& w, int row, int column, const char* keys) {
    w.KelvoGrid->setCurrentIndex(w.Model().index(row, column));
    w.KelvoGrid->setFocus();
    // The focus widget is asked for again at each key, since the first key can open a cell editor
    // that takes the focus from the grid. Return ends the edit.
    for (const char* key = keys; *key != 0; ++key) QTest::keyClick(QApplication::focusWidget(), *key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  static void Totalizar(TKelvoAjustesMaximosForm& w) {
    // The click below opens a modal dialog and does not return until it closes, so its acceptance
    // must be queued beforehand. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
      auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
      ASSERT_NE(totales, nullptr);
      QTest::mouseClick(totales->B_Aceptar001, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  }
  std::vector<std::string> prompts;
};

TEST_F(AjustesMaximosTest, LevelsFromTheMonthlySales) {
  // A half goes to the even neighbour, so 22.5 falls to 22 and 23.5 rises to 24; anything past the
  // half, such as 22.5001, goes up.
  EXPECT_EQ(RedondeoPar(C("22.5")), C("22"));
  EXPECT_EQ(RedondeoPar(C("23.5")), C("24"));
  EXPECT_EQ(RedondeoPar(C("22.5001")), C("23"));
  EXPECT_EQ(RedondeoPar(C("0.4")), C("0"));

  SetBalance(Fixed(), "P0001", 15, 4, {30, 0, 60, 0, -12});
  TNivelesExistencia levels = GetMaximosMinimos(Fixed(), "P0001");
  EXPECT_TRUE(levels.Found);
  // Only 30 and 60 add up. The months with 0 or a negative amount are left out of the sum and also
  // of the number of months, which is why that is 2 and not 5.
  EXPECT_EQ(levels.Demanda, C("90"));  // the return counts for nothing
  EXPECT_EQ(levels.NumeroMeses, 2);
  NivelesAutomaticos(levels, levels.DiasEntrega);
  // The 60 is the two months with sales at 30 days each, so this is the demand per day times the
  // 15 days of delivery.
  EXPECT_EQ(levels.ExistMin, C("22"));  // round(15 × 90 / 60) = round(22.5)
  EXPECT_EQ(levels.ExistMax, C("22"));  // round(90 / 4) = round(22.5)

  // No sales, no purchases: the minimum at least 1, the maximum raised to it.
  TNivelesExistencia none;
  // With no demand and no purchases there is nothing to divide by, and the call must still give
  // usable levels.
  NivelesAutomaticos(none, C("10"));
  EXPECT_EQ(none.ExistMin, kUno);
  EXPECT_EQ(none.ExistMax, kUno);
  EXPECT_FALSE(GetMaximosMinimos(Fixed(), "NO-EXISTE").Found);
}

TEST_F(AjustesMaximosTest, AutomaticLevelsAppliedFromTheSheet) {
  SetBalance(Fixed(), "P0001", 15, 4, {30, 0, 60, 0});
  AddProduct("SINSALDO", "Sin saldo", "GEN", 0);  // no balance row
  const TLevels p2 = Levels("P0002");
  OpenSheet([&](TKelvoAjustesMaximosForm& w) {
    // Ticked before the fill, because the levels are worked out while the rows are loaded.
    w.ActivarAutomatico->setChecked(true);
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    // The search also leaves the cursor on P0001, which the two field checks below rely on.
    const int row = RowOf(w, "P0001");
    ASSERT_GE(row, 0);
    EXPECT_EQ(w.DbLocalFile().FieldByName("FA_DEMANDA")->AsCurrency(), C("90"));
    EXPECT_EQ(w.DbLocalFile().FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency(), C("22"));
    EXPECT_GE(RowOf(w, "SINSALDO"), 0);  // listed
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    EXPECT_TRUE(w.B_Asignar->isEnabled());
    // The picture of the manual's page.
    w.resize(1100, 560);
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(KELVO_SCREENSHOT_DIR "/ajustes_maximos.png"));
    Totalizar(w);
    // The product without a balance row is listed but cannot be stored; it is counted as skipped
    // and does not stop the others.
    EXPECT_EQ(w.Posting().Skipped, 1);
    EXPECT_EQ(w.Model().rowCount(), 0);
  });
  // The first character of the stored message is not part of the text shown, so it is cut off
  // before comparing.
  EXPECT_EQ(prompts.back(), KelvoMessageString()[86].substr(1));
  EXPECT_EQ(Levels("P0001"), (TLevels{C("22"), C("22"), 15, 4}));
  // P0002 without sales: minimum 1, maximum raised to it.
  EXPECT_EQ(Levels("P0002"), (TLevels{kUno, kUno, p2.Dias, p2.Compras}));
}

// With the automatic levels off, only rows changed by hand or through the panel are applied. The
// first session types into the grid, the second uses the panel's two buttons.
TEST_F(AjustesMaximosTest, TypedAndAssignedLevelsWithAutomaticOff) {
  const TLevels p2 = Levels("P0002");
  OpenSheet([&](TKelvoAjustesMaximosForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    EXPECT_FALSE(w.B_Totalizar013->isEnabled());  // nothing changed yet
    const int row = RowOf(w, "P0001");
    ASSERT_GE(row, 0);
    // Column 2 is the minimum and column 3 the maximum. The minimum is typed first, so that the 5
    // is compared with 7 and raised to it.
    Type(w, row, 2, "7");
    Type(w, row, 3, "5");  // below the minimum: raised to it
    ASSERT_TRUE(w.Model().Locate(row));
    EXPECT_EQ(w.DbLocalFile().FieldByName("FA_EXISTENCIAMAXIMA")->AsCurrency(), C("7"));
    EXPECT_TRUE(w.B_Totalizar013->isEnabled());
    Totalizar(w);
  });
  EXPECT_EQ(Levels("P0001").Min, C("7"));
  EXPECT_EQ(Levels("P0001").Max, C("7"));
  EXPECT_EQ(Levels("P0002"), p2);  // not edited: not applied

  OpenSheet([&](TKelvoAjustesMaximosForm& w) {
    QTest::mouseClick(w.B_Iniciar015, Qt::LeftButton);
    QTest::mouseClick(w.B_Asignar, Qt::LeftButton);
    ASSERT_TRUE(w.PanelReposicion->isVisible());
    // Opened by B_Asignar, the panel's two edits carry the minimum and the maximum for all rows,
    // whatever their names say. The maximum of 5 is below the minimum of 10 and becomes 10.
    w.Edit_DiasEntrega->setText("10");
    w.Edit_NoCompras->setText("5");
    QTest::mouseClick(w.B_Aceptar001, Qt::LeftButton);
    EXPECT_FALSE(w.PanelReposicion->isVisible());
    nuxtor::TNUXTORTable& t = w.DbLocalFile();
    for (t.First(); !t.Eof(); t.Next()) {
      EXPECT_EQ(t.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency(), C("10"));
      EXPECT_EQ(t.FieldByName("FA_EXISTENCIAMAXIMA")->AsCurrency(), C("10"));
      EXPECT_TRUE(t.FieldByName("FA_HASUPDATE")->AsBoolean());
    }
    // "Dias Entrega" on the first row.
    w.KelvoGrid->setCurrentIndex(w.Model().index(RowOf(w, "P0001"), 2));
    // Opened by this button, the same two edits carry delivery days and purchases, and only for
    // the current row. That is why the row is selected first and P0002 keeps its own values below.
    QTest::mouseClick(w.B_Parametros, Qt::LeftButton);
    w.Edit_DiasEntrega->setText("12");
    w.Edit_NoCompras->setText("6");
    QTest::mouseClick(w.B_Aceptar001, Qt::LeftButton);
    Totalizar(w);
  });
  EXPECT_EQ(Levels("P0001"), (TLevels{C("10"), C("10"), 12, 6}));
  EXPECT_EQ(Levels("P0002"), (TLevels{C("10"), C("10"), p2.Dias, p2.Compras}));
}

// The sheet with every product's row changed (minimum n, maximum n + 5).
void FillChanged(TKelvoDataModules& modules, TWorksheetTable& sheet) {
  TMaximosFill fill(modules, sheet.Table());
  fill.MakeFileAjuste();
  AsignarMaximosMinimos(sheet.Table(), C("3"), C("8"));
}

// One filled sheet serves the training run, the successful apply and each failed one; applying it
// does not use up its rows.
TEST_F(AjustesMaximosTest, TheApplyIsAllOrNothingAndWritesNothingInTraining) {
  TWorksheetTable sheet(modules->SistemaFiles);
  ASSERT_EQ(sheet.Open('B'), TWorksheetTable::TOpen::Ok);
  FillChanged(*modules, sheet);
  TMaximosPosting posting(*modules, sheet.Table());
  const auto snapshot = [&] { return TableRows(*modules, "SFixed"); };
  const auto before = snapshot();
  RegEncOperacion header;
  Settings().InTraining = true;
  // In training the apply reports success, so only the unchanged table shows that nothing was
  // written.
  EXPECT_TRUE(posting.UpdateTransaccion(header));
  Settings().InTraining = false;
  EXPECT_EQ(snapshot(), before);

  kelvo_test::TWriteFaults faults({&Fixed()});
  // The successful run tells how many writes there are, and the loop below then fails each of them
  // once.
  const int writes = faults.Count([&] { ASSERT_TRUE(posting.UpdateTransaccion(header)); });
  EXPECT_GE(writes, 3);
  const auto after = snapshot();
  EXPECT_NE(after, before);
  // Back to before, then each write in turn fails.
  for (int k = 1; k <= writes; ++k) {
    SCOPED_TRACE(k);
    {
      nuxtor::TNUXTORTable& fixed = Fixed();
      // Zero turns the failures off, so the writes that reset the table go through; the failing
      // write is chosen again only after the snapshot.
      faults.FailAt(0);
      for (fixed.First(); !fixed.Eof(); fixed.Next()) {
        if (fixed.FieldByName("FX_TIPO")->AsString() != "B") continue;
        fixed.Edit();
        // The levels go back to zero so that they differ from the 3 and 8 being applied. If they
        // were already stored, a partial write would leave no trace in the comparison.
        fixed.FieldByName("FX_EXISTENCIAMINIMA")->SetAsCurrency(Currency());
        fixed.FieldByName("FX_EXISTENCIAMAXIMA")->SetAsCurrency(Currency());
        fixed.Post();
      }
    }
    const auto start = snapshot();
    faults.FailAt(k);
    // A failed write reaches the caller as an exception, not as a false result.
    EXPECT_THROW(posting.UpdateTransaccion(header), std::exception);
    EXPECT_EQ(snapshot(), start);
  }
  sheet.Close(false);
}

}  // namespace

// The minimum/maximum sheet applied by a second process, killed at commit
// step n (args: the company's folder, n).
KELVO_SCENARIO(apply_maximos_killed_at) {
  ChildCompany company(args.at(0));
  TKelvoDataModules& modules = *company.modules;
  modules.SistemaFiles.SistemaOpenFiles();
  modules.InventarioFiles.InventarioOpenFiles();
  TWorksheetTable sheet(modules.SistemaFiles);
  if (sheet.Open('B') != TWorksheetTable::TOpen::Ok) return 2;
  // Rows left by an earlier run are dropped and the sheet is filled again, so each run starts from
  // the same content and the parent need not prepare it.
  sheet.Empty();
  FillChanged(modules, sheet);
  TMaximosPosting posting(modules, sheet.Table());
  RegEncOperacion header;
  // Armed only after the fill, so that the kill falls in the apply and not in the writes that
  // build the sheet.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  return posting.UpdateTransaccion(header) ? 0 : 1;
}

namespace {

TEST_F(AjustesMaximosTest, AKillWhileApplyingLeavesAllOrNothing) {
  // The inventory files are closed before the system files and opened after them, and all this
  // happens around the children's runs on the same data.
  inv().InventarioCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  EXPECT_GE(KillAtEveryCommitStep("apply_maximos_killed_at", {}, {"SFixed"}, true), 4);
  modules->SistemaFiles.SistemaOpenFiles();
  inv().InventarioOpenFiles();
}

}  // namespace
