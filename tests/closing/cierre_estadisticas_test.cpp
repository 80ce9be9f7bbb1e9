// The statistics closing from the system menu: the erase mode clears the
// ticked kinds only ("Marcar Todas" the hidden departments too); the
// closing mode rotates every row once, and one killed anywhere is finished
// by "Continuar" exactly as one clean run.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>

#include "closing/cierre_estadisticas_form.h"
#include "closing/cierre_steps.h"
#include "closing/exclusive_access.h"
#include "core/startup/login_settings.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"
#include "core/data/data_modules.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/closing/closing_fixture.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

using nuxtor::TNUXTORTable;

class CierreEstadisticasTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    sistema().InitConexionesDatos(false);
    sistema().SistemaOpenFiles();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrYes;
    });
    // Every row's statistics hold a mark.
    TNUXTORTable& fixed = sistema().FX_FIXED;
    TStatisticsRecord record;
    record.Set(0, 16, 0, 123.5);
    const std::string blob = record.ToBlob();
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      fixed.Edit();
      fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
      fixed.Post();
      ++kinds[fixed.FieldByName("FX_TIPO")->AsString()];
    }
  }
  void TearDown() override {
    ResetWindowFactory();
    InstalledCompanyTest::TearDown();
  }
  // Rows whose statistics are zero, by kind.
  std::map<std::string, int> Erased() {
    std::map<std::string, int> erased;
    TNUXTORTable& fixed = sistema().FX_FIXED;
    fixed.Refresh();
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
      const TStatisticsRecord r = TStatisticsRecord::FromBlob(std::string(bytes.begin(), bytes.end()));
      if (r.Get(0, 16, 0) == 0) ++erased[fixed.FieldByName("FX_TIPO")->AsString()];
    }
    return erased;
  }
  bool OpenFromMenu(const std::function<void(TKelvoCierreEstadisticasForm&)>& drive) {
    RegisterCierreEstadisticasForm(sistema());
    return closing_test::OpenFromMenu<TKelvoCierreEstadisticasForm>("Menu_CierreEstadistica", drive);
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  std::map<std::string, int> kinds;
};

TEST_F(CierreEstadisticasTest, EraseModeClearsOnlyTheTickedKinds) {
  ASSERT_GT(kinds["B"], 0);
  ASSERT_GT(kinds["1"], 0);
  // Nothing ticked: nothing changes.
  ASSERT_TRUE(OpenFromMenu([&](TKelvoCierreEstadisticasForm& w) {
    EXPECT_EQ(w.windowTitle().toStdString(), "Cierre de Estadísticas");
    EXPECT_EQ(w.Edit_Estadistica->maxLength(), 15);
    EXPECT_FALSE(w.Checks[kCheckCategoria]->isVisibleTo(&w));
    w.CheckBorrar->setFocus();
    Press(Qt::Key_Space);
    Press(Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
  }));
  EXPECT_EQ(prompts, (std::vector<std::string>{kInicializarProcesoText, kProcesoConcluidoText}));
  EXPECT_TRUE(Erased().empty());

  // Only the products' box.
  ASSERT_TRUE(OpenFromMenu([&](TKelvoCierreEstadisticasForm& w) {
    w.CheckBorrar->setChecked(true);
    w.Checks[kCheckInventario]->setFocus();
    Press(Qt::Key_Space);
    Press(Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 20000));
  }));
  EXPECT_EQ(Erased(), (std::map<std::string, int>{{"B", kinds["B"]}}));

  // "Marcar Todas" ticks the hidden departments' box too.
  ASSERT_TRUE(OpenFromMenu([&](TKelvoCierreEstadisticasForm& w) {
    w.CheckBorrar->setChecked(true);
    w.MarcarTodas->trigger();
    EXPECT_TRUE(w.Checks[kCheckCategoria]->isChecked());
    w.B_Iniciar015->click();
  }));
  EXPECT_EQ(Erased(), kinds);
}

// The running totals and settings a statistics closing writes.
struct TClosingState {
  std::map<std::string, std::pair<std::vector<uint8_t>, Currency>> rows;
  std::vector<uint8_t> descriptions;
  bool done = false;
  bool operator==(const TClosingState&) const = default;
};

TClosingState State(TSistemaFiles& sistema) {
  TClosingState state;
  TNUXTORTable& fixed = sistema.FX_FIXED;
  fixed.Refresh();
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    state.rows[fixed.FieldByName("FX_TIPO")->AsString() + "/" + fixed.FieldByName("FX_CODIGO")->AsString()] = {
        fixed.FieldByName("FX_ESTADISTICA")->AsBytes(), fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency()};
  }
  TNUXTORTable& c = sistema.F_CONFIGINIT;
  c.Refresh();
  state.descriptions = c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes();
  state.done = c.FieldByName("CIERRE_DONE")->AsBoolean();
  return state;
}

}  // namespace

// args: program folder, event, occurrence. A statistics closing named
// "Cierre" in batches of 4 rows, killed at that occurrence of the event.
KELVO_SCENARIO(cierre_estadisticas_killed) {
  closing_test::TScenarioStation station(args.at(0));
  TCierreEstadisticas run(station.modules->SistemaFiles);
  run.Edit_Estadistica = "Cierre";
  run.BatchSize = 4;
  const std::string event = args.at(1);
  int left = std::stoi(args.at(2));
  run.OnEvent = [&](const std::string& e) {
    if (e == event && --left == 0) ::raise(SIGKILL);
  };
  run.Run();
  return 0;
}

// args: program folder. A second station posts the credit invoice of the
// posting tests (C0001 buys P0001 and others) and ends.
KELVO_SCENARIO(cierre_estadisticas_sale) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  TKelvoDataModules modules(terminator);
  ConnectCompany(modules);
  auto posting = CreditInvoice(modules);
  posting->DeriveSwitches();
  posting->Run();
  return posting->OkUpdate ? 0 : 1;
}

namespace {

// Row 16 (the running period) and row 11 (the period just closed) of plane
// 0 of one running-totals row, 21 values each.
struct TTwoRows {
  std::vector<double> running, closed;
};

TTwoRows ReadRows(nuxtor::TNUXTORTable& fixed, const std::string& tipo, const std::string& code) {
  fixed.SetIndexName("");
  fixed.Refresh();
  TTwoRows rows;
  if (!fixed.FindKey({nuxtor::Variant(tipo), nuxtor::Variant(code)})) {
    ADD_FAILURE() << tipo << "/" << code;
    return rows;
  }
  const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  const TStatisticsRecord r = TStatisticsRecord::FromBlob(std::string(bytes.begin(), bytes.end()));
  for (int value = 0; value < 21; ++value) {
    rows.running.push_back(r.Get(0, 16, value));
    rows.closed.push_back(r.Get(0, 11, value));
  }
  return rows;
}

// The closing runs while other stations sell: a sale posted between two
// batches lands in row 16 of a row already rotated (the new period), and in
// row 16 of one not rotated yet, which the rotation then moves to row 11
// (the closed period). Either way it counts once.
TEST_F(CierreEstadisticasTest, ASalePostedByAnotherStationDuringTheClosingIsCountedOnce) {
  TNUXTORTable& fixed = sistema().FX_FIXED;
  const TTwoRows customer_before = ReadRows(fixed, "9", "C0001");
  const TTwoRows product_before = ReadRows(fixed, "B", "P0001");

  // What the sale adds, on a copy of the company: the oracle.
  const std::string reference = dir.File("Referencia");
  std::filesystem::copy(folder, reference, std::filesystem::copy_options::recursive);
  {
    kelvo_test::ScenarioProcess sale("cierre_estadisticas_sale", {reference});
    ASSERT_EQ(sale.Wait(), 0);
  }
  std::map<std::string, std::vector<double>> added;
  {
    TNUXTORTable other;
    other.SetDatabaseName(reference + "/Empre001/Data");
    other.SetTableName("SFixed.DAT");
    other.Open();
    for (const auto& [key, before] : {std::pair{std::string("9/C0001"), &customer_before},
                                      std::pair{std::string("B/P0001"), &product_before}}) {
      const TTwoRows sold = ReadRows(other, key.substr(0, 1), key.substr(2));
      for (int value = 0; value < 21; ++value) added[key].push_back(sold.running[value] - before->running[value]);
    }
  }
  ASSERT_NE(added["9/C0001"], std::vector<double>(21, 0.0)) << "the sale reaches the customer's row";
  ASSERT_NE(added["B/P0001"], std::vector<double>(21, 0.0)) << "and the product's";

  // Batches end right after the customer's row, long before the products'.
  int batch = 0;
  fixed.SetIndexName("");
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    ++batch;
    if (fixed.FieldByName("FX_TIPO")->AsString() == "9" && fixed.FieldByName("FX_CODIGO")->AsString() == "C0001") break;
  }
  bool sold = false;
  TCierreEstadisticas run(sistema());
  run.Edit_Estadistica = "Cierre";
  run.BatchSize = batch;
  run.OnEvent = [&](const std::string& event) {
    if (event != "lote" || sold) return;
    sold = true;
    kelvo_test::ScenarioProcess sale("cierre_estadisticas_sale", {folder});
    EXPECT_EQ(sale.Wait(), 0);
  };
  run.Run();
  ASSERT_TRUE(sold);

  const TTwoRows customer = ReadRows(fixed, "9", "C0001");
  const TTwoRows product = ReadRows(fixed, "B", "P0001");
  for (int value = 0; value < 21; ++value) {
    SCOPED_TRACE(value);
    // The customer's row was rotated before the sale: the sale is the new
    // period's, the closed period as it was.
    EXPECT_NEAR(customer.running[value], added["9/C0001"][value], 1e-9);
    EXPECT_NEAR(customer.closed[value], customer_before.running[value], 1e-9);
    // The product's row was rotated after it: the sale is in the closed
    // period, the new one starts from nothing (value 0: the initial value).
    EXPECT_NEAR(product.closed[value], product_before.running[value] + added["B/P0001"][value], 1e-6);
    if (value > 0) {
      EXPECT_EQ(product.running[value], 0);
    }
  }
}

TEST_F(CierreEstadisticasTest, ClosingModeRotatesEveryRowOnceAndNamesThePeriod) {
  ASSERT_TRUE(OpenFromMenu([&](TKelvoCierreEstadisticasForm& w) {
    w.Edit_Estadistica->setText("Estad 2026");
    w.B_Iniciar015->click();
  }));
  EXPECT_EQ(prompts, (std::vector<std::string>{kInicializarProcesoText, kProcesoConcluidoText}));
  const TClosingState after = State(sistema());
  for (const auto& [key, row] : after.rows) {
    SCOPED_TRACE(key);
    const TStatisticsRecord r = TStatisticsRecord::FromBlob(std::string(row.first.begin(), row.first.end()));
    EXPECT_EQ(r.Get(0, 11, 0), 123.5);  // the running period closed once
    if (key.starts_with("B/")) {
      EXPECT_EQ(r.Get(0, 16, 0), row.second.ToDouble());  // the product's initial value
    } else if (key != "1/GEN" && !key.starts_with("3/")) {
      EXPECT_EQ(r.Get(0, 16, 0), 0);  // the new period starts at zero
    }
  }
  EXPECT_GT(TStatisticsRecord::FromBlob(std::string(after.rows.at("1/GEN").first.begin(),
                                                    after.rows.at("1/GEN").first.end()))
                .Get(0, 16, 0),
            0);
  EXPECT_TRUE(after.done);
  EXPECT_EQ(DecodePeriodDescriptions(after.descriptions)[35], "Estad 2026");
  EXPECT_FALSE(std::filesystem::exists(DataFile(kCierreEstadisticasJournal)));
}

TEST_F(CierreEstadisticasTest, AClosingKilledAnywhereIsFinishedExactlyOnce) {
  const std::string data = folder + "/Empre001/Data";
  sistema().SistemaCloseFiles();
  sistema().qzDataBaseI.SetConnected(false);
  const auto before_files = closing_test::FolderBytes(data);
  sistema().qzDataBaseI.SetConnected(true);
  sistema().SistemaOpenFiles();
  const TClosingState before = State(sistema());
  TClosingState clean;
  {
    TCierreEstadisticas run(sistema());
    run.Edit_Estadistica = "Cierre";
    run.BatchSize = 4;
    run.Run();
    clean = State(sistema());
  }
  ASSERT_NE(clean, before);
  struct Case {
    const char* event;
    int occurrence;
  } cases[] = {{"fila", 1}, {"fila", 6}, {"lote", 1}, {"lote", 3}, {"fila", 19}, {"lote", 5}, {"concluido", 1},
               {"diario", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.occurrence));
    // The company as before the closing.
    sistema().SistemaCloseFiles();
    sistema().qzDataBaseI.SetConnected(false);
    for (const auto& name : closing_test::Differences(before_files, closing_test::FolderBytes(data)))
      std::filesystem::remove(data + "/" + name);
    for (const auto& [name, bytes] : before_files) closing_test::WriteBytes(data + "/" + name, bytes);
    kelvo_test::ScenarioProcess child("cierre_estadisticas_killed", {folder, c.event, std::to_string(c.occurrence)});
    ASSERT_EQ(child.Wait(), 128 + SIGKILL);
    sistema().qzDataBaseI.SetConnected(true);
    sistema().SistemaOpenFiles();
    std::string name;
    if (TCierreEstadisticas::Pendiente(name)) {
      EXPECT_EQ(name, "Cierre");
      TCierreEstadisticas resume(sistema());
      resume.BatchSize = 4;
      resume.Run();
    }
    EXPECT_TRUE(State(sistema()) == clean);
    EXPECT_FALSE(std::filesystem::exists(DataFile(kCierreEstadisticasJournal)));
  }
}

TEST_F(CierreEstadisticasTest, AFailedWriteLeavesAClosingThatContinuarFinishesOnce) {
  const std::string data = folder + "/Empre001/Data";
  sistema().SistemaCloseFiles();
  sistema().qzDataBaseI.SetConnected(false);
  const auto before_files = closing_test::FolderBytes(data);
  sistema().qzDataBaseI.SetConnected(true);
  sistema().SistemaOpenFiles();
  kelvo_test::TWriteFaults faults({&sistema().FX_FIXED, &sistema().F_CONFIGINIT});
  TClosingState clean;
  const int writes = faults.Count([&] {
    TCierreEstadisticas run(sistema());
    run.Edit_Estadistica = "Cierre";
    run.BatchSize = 4;
    run.Run();
    clean = State(sistema());
  });
  ASSERT_GT(writes, 20);
  for (int k = 1; k <= writes; k += 3) {
    SCOPED_TRACE(k);
    sistema().SistemaCloseFiles();
    sistema().qzDataBaseI.SetConnected(false);
    for (const auto& name : closing_test::Differences(before_files, closing_test::FolderBytes(data)))
      std::filesystem::remove(data + "/" + name);
    for (const auto& [name, bytes] : before_files) closing_test::WriteBytes(data + "/" + name, bytes);
    sistema().qzDataBaseI.SetConnected(true);
    sistema().SistemaOpenFiles();
    faults.FailAt(k);
    {
      TCierreEstadisticas run(sistema());
      run.Edit_Estadistica = "Cierre";
      run.BatchSize = 4;
      EXPECT_THROW(run.Run(), std::runtime_error);
    }
    faults.FailAt(0);
    std::string name;
    ASSERT_TRUE(TCierreEstadisticas::Pendiente(name));
    TCierreEstadisticas resume(sistema());
    resume.BatchSize = 4;
    resume.Run();
    EXPECT_TRUE(State(sistema()) == clean);
    EXPECT_FALSE(TCierreEstadisticas::Pendiente(name));
  }
}

}  // namespace
