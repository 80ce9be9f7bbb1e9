// "Cierre de período" from the main menu, driven by a clerk's keys over
// steps that write real rows: the new period typed, "&Iniciar", the
// completion message, and the settings read back.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "closing/cierre_form.h"
#include "closing/cierre_pasos.h"
#include "closing/cierre_run.h"
#include "closing/exclusive_access.h"
#include "core/data/data_modules.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/login_settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "tests/closing/closing_fixture.h"
#include "tests/closing/fake_steps.h"
#include "tests/support/scenario.h"

namespace {

using nuxtor::TNUXTORTable;

// Fixture for driving the closing window as a clerk would. SetUp opens the system tables and
// stores January as the current period, so each test starts from the same settings; a test that
// needs others edits F_CONFIGINIT before it opens the form, which takes its proposal and its ticks
// from there.
class CierreFormTest : public InstalledCompanyTest {
 protected:
  CierreFormTest() : InstalledCompanyTest(kelvo_test::TempDir::Place::Memory) {}
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
    closing_test::SetJanuary(sistema());
    // Yes to every message keeps a modal question from stalling the test. The texts are kept in
    // order, so after a completed closing prompts[0] is the confirmation and prompts[1] the
    // completion message.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrYes;
    });
  }
  void TearDown() override {
    // The registration was made with this test's modules and steps, so it goes before the base
    // fixture is torn down.
    ResetWindowFactory();
    InstalledCompanyTest::TearDown();
  }

  // Registers the form over the given steps, then opens it through its menu entry and hands the
  // window to `drive`. The steps have to outlive the call. Callers assert the result, since
  // otherwise the checks inside `drive` might never have run.
  bool OpenFromMenu(TCierreSteps& steps, const std::function<void(TKelvoCierreForm&)>& drive) {
    RegisterCierreForm(*modules, steps);
    return closing_test::OpenFromMenu<TKelvoCierreForm>("Menu_CierrePeriodo", drive);
  }

  // Replaces the whole content as a user would: End, then Shift+Home selects everything, and the
  // first key typed overwrites the selection. Without it the keys would mix with the proposed
  // value. Dates are typed as digits alone: "29022024" reads back as "29/02/2024".
  static void Type(QWidget* edit, const char* keys) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(edit, keys);
  }
};

TEST_F(CierreFormTest, ClerkClosesJanuaryWithTheKeys) {
  closing_test::FakeSteps steps;
  bool closed_itself = false;
  ASSERT_TRUE(OpenFromMenu(steps, [&](TKelvoCierreForm& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Cierre de Periodo");
    EXPECT_EQ(w.LabelPeriodo->text().toStdString(), "Enero");
    EXPECT_EQ(w.EditPeriodo->text().toStdString(), "Febrero");
    Type(w.EditPeriodo, "Febrero");
    Type(w.FechaDesde, "01022024");
    Type(w.FechaHasta, "29022024");
    EXPECT_EQ(w.FechaHasta->text().toStdString(), "29/02/2024");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    // A closing that succeeds hides its own window. The result is kept and checked outside, where
    // a timeout shows up as false.
    closed_itself = QTest::qWaitFor([&] { return !w.isVisible(); }, 20000);
  }));
  EXPECT_TRUE(closed_itself);
  ASSERT_EQ(prompts.size(), 2u) << (prompts.empty() ? "" : prompts.back());
  EXPECT_EQ(prompts[0], kConfirmarCierreText);
  EXPECT_TRUE(prompts[1].starts_with(std::string(kCierreConcluidoText) + "\rInicio : "));
  TNUXTORTable& c = sistema().F_CONFIGINIT;
  // This table has been open since SetUp, so it is read again before its fields are compared.
  c.Refresh();
  EXPECT_EQ(c.FieldByName("FECHA_INICIOPERIODO")->AsDateTime(), EncodeDate(2024, 2, 1));
  EXPECT_EQ(c.FieldByName("FECHA_FINALPERIODO")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(c.FieldByName("NAMEPERIODO")->AsString(), "Febrero");
  EXPECT_FALSE(c.FieldByName("CIERRE_DONE")->AsBoolean());
  // No earlier period folder was made here, hence number 1; cierre_run_test.cpp creates two
  // beforehand and gets PERIODO_3.
  EXPECT_TRUE(std::filesystem::exists(folder + "/Empre001/Historia/PERIODO_1/SResumen.DAT"));
}

TEST_F(CierreFormTest, AClosingWithTheRealStepsKeepsOnlyWhatTheNewPeriodNeeds) {
  // The demo's documents: those the new period keeps by kind, status and
  // date (it has no booked purchases nor unpaid commissions).
  auto documents = [&](const std::string& where, const std::string& name) {
    // Lists a table's documents as "kind/number", such as "11/F-ENERO". A multiset keeps repeated
    // keys, so a document lost or copied twice makes the comparison fail.
    TNUXTORTable t;
    t.SetDatabaseName(where);
    t.SetTableName(name + ".DAT");
    t.Open();
    std::multiset<std::string> all;
    for (t.First(); !t.Eof(); t.Next())
      all.insert(std::to_string(t.FieldByName("FTI_TIPO")->AsInteger()) + "/" + t.FieldByName("FTI_DOCUMENTO")->AsString());
    return all;
  };
  const std::string data = folder + "/Empre001/Data";
  {
    // Two invoices, one of January and one of the new period, and a quote.
    TNUXTORTable t;
    t.SetDatabaseName(data);
    t.SetTableName("SOperacionInv.DAT");
    t.Open();
    struct Doc { const char* numero; int kind, status; TDateTime date; };
    // One row for each outcome: F-ENERO has status 1 and a January date, so it goes; F-FEBRERO
    // stays because its date is exactly the first day of the new period; Q-ENERO is from January
    // but stays for its status 4.
    for (const Doc& d : {Doc{"F-ENERO", 11, 1, EncodeDate(2024, 1, 15)}, Doc{"F-FEBRERO", 11, 1, EncodeDate(2024, 2, 1)},
                         Doc{"Q-ENERO", 9, 4, EncodeDate(2024, 1, 20)}}) {
      t.Append();
      t.FieldByName("FTI_DOCUMENTO")->SetAsString(d.numero);
      t.FieldByName("FTI_TIPO")->SetAsInteger(d.kind);
      t.FieldByName("FTI_STATUS")->SetAsInteger(d.status);
      t.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(d.date);
      t.Post();
    }
  }
  // Taken after the three rows are added, because the history copy must hold them too, including
  // the one the new period drops.
  const std::multiset<std::string> before = documents(data, "SOperacionInv");
  std::multiset<std::string> kept;
  {
    TNUXTORTable t;
    t.SetDatabaseName(data);
    t.SetTableName("SOperacionInv.DAT");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      const int status = t.FieldByName("FTI_STATUS")->AsInteger();
      const bool nuevo = t.FieldByName("FTI_FECHAEMISION")->AsDateTime() >= EncodeDate(2024, 2, 1);
      // The expected rows are worked out here from the fields, apart from the steps under test:
      // visible, and either status 2 or 4 or dated from 1 February on.
      if (t.FieldByName("FTI_VISIBLE")->AsBoolean() && (status == 2 || status == 4 || nuevo))
        kept.insert(std::to_string(t.FieldByName("FTI_TIPO")->AsInteger()) + "/" + t.FieldByName("FTI_DOCUMENTO")->AsString());
    }
  }
  ASSERT_FALSE(before.empty());
  TCierrePasos steps(sistema());
  ASSERT_TRUE(OpenFromMenu(steps, [&](TKelvoCierreForm& w) {
    Type(w.FechaDesde, "01022024");
    Type(w.FechaHasta, "29022024");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 60000));
  }));
  ASSERT_EQ(prompts.size(), 2u) << (prompts.empty() ? "" : prompts.back());
  EXPECT_TRUE(prompts[1].starts_with(kCierreConcluidoText)) << prompts[1];
  EXPECT_EQ(documents(folder + "/Empre001/Historia/PERIODO_1", "HIST_SOperacionInv"), before);
  EXPECT_EQ(documents(data, "SOperacionInv"), kept);
  // Checks the expectation itself, so that a wrong filter above cannot agree with an equally wrong
  // closing.
  EXPECT_EQ(kept.count("11/F-ENERO"), 0u);
  EXPECT_EQ(kept.count("11/F-FEBRERO") + kept.count("9/Q-ENERO"), 2u);
}

TEST_F(CierreFormTest, TickedStatisticsRotateTheDescriptions) {
  // With the statistics ticked the descriptions rotate: entry 35 the old
  // name.
  TNUXTORTable& c = sistema().F_CONFIGINIT;
  // Has to be stored before the form opens: a cleared CIERRE_DONE is what makes the statistics box
  // come up ticked.
  c.Edit();
  c.FieldByName("CIERRE_DONE")->SetAsBoolean(false);
  c.Post();
  closing_test::FakeSteps steps;
  ASSERT_TRUE(OpenFromMenu(steps, [&](TKelvoCierreForm& w) {
    EXPECT_TRUE(w.CheckEstadisticas->isChecked());
    // Nothing is typed, so the proposed period is the one stored; the button is pressed with the
    // space bar instead of its shortcut.
    w.B_Iniciar015->setFocus();
    QTest::keyClick(w.B_Iniciar015, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
  }));
  c.Refresh();
  EXPECT_EQ(DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes())[35], "Enero");
  EXPECT_EQ(c.FieldByName("NAMEPERIODO")->AsString(), "Febrero");
}

TEST_F(CierreFormTest, DeferredStartWaitsWhileAnotherStationIsIn) {
  closing_test::FakeSteps steps;
  kelvo_test::ScenarioProcess other("closing_system_tables_held", {folder});
  // Waits until the other process reports that it holds the tables; going on earlier would be a
  // race.
  ASSERT_EQ(other.ReadLine(), "abierto");
  ASSERT_TRUE(OpenFromMenu(steps, [&](TKelvoCierreForm& w) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.MainPage->currentWidget() == w.TabAvanzado; }, 5000));
    // With a time limit set, the start button only arms the countdown and is disabled; no closing
    // runs yet.
    w.CheckTime->setChecked(true);
    w.EditTime->setValue(3);
    w.B_Iniciar015->click();
    EXPECT_TRUE(w.Run().Diferido());
    EXPECT_EQ(w.LRestan1->text().toStdString(), "  3 Min.");
    EXPECT_FALSE(w.B_Iniciar015->isEnabled());
    // The timer handler is called directly to avoid waiting real minutes: id 1 takes one minute
    // off the countdown, id 0 attempts the start.
    w.TimerProcessTimer(1);
    EXPECT_EQ(w.LRestan1->text().toStdString(), "  2 Min.");
    // The start timer fires while the other station is in: refused, and
    // the countdown goes on.
    w.TimerProcessTimer(0);
    EXPECT_EQ(prompts.back(), kCierreUsuariosActivosText);
    EXPECT_TRUE(w.isVisible());
    w.TimerProcessTimer(1);
    EXPECT_EQ(w.LRestan1->text().toStdString(), "  1 Min.");
    // Cancelling asks first.
    prompts.clear();
    // The list was emptied just before, so the single prompt counted is the cancel question; the
    // handler's Yes then closes the window.
    w.B_Cancelar002->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].starts_with("Esta activado el cierre de período por límite de tiempo."));
    EXPECT_FALSE(w.isVisible());
  }));
  // Lets the other process end, and its exit code confirms that it held the tables without an
  // error of its own.
  other.SendLine("fin");
  EXPECT_EQ(other.Wait(), 0);
  TNUXTORTable& c = sistema().F_CONFIGINIT;
  c.Refresh();
  // Neither the refused start nor the cancelling may leave a trace: January is still current and
  // no history folder exists.
  EXPECT_EQ(c.FieldByName("NAMEPERIODO")->AsString(), "Enero");
  EXPECT_FALSE(std::filesystem::exists(folder + "/Empre001/Historia/PERIODO_1"));
}

}  // namespace
