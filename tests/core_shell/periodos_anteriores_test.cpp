// Switching the main window to a closed period and back: the chooser picks
// a period, the paths, prefix and dates follow it, the data-changing items
// are disabled and restored exactly as they were; no period gives message 9.
#include <filesystem>

#include <QAction>
#include <QPushButton>
#include <QToolBar>
#include <QTimer>
#include <QTreeWidget>

#include "core/date_time.h"
#include "core/past_periods.h"
#include "core/shell/active_meses_form.h"
#include "core/shell/menu_bar.h"
#include "core/shell/periodos_anteriores.h"
#include "tests/core/period_summary.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds a company tree in a temporary folder and connects the menu item to the real period
// switch. Tests add period folders first, then queue a choice with PickLine, then trigger the
// item.
class PeriodosAnterioresTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Settings().DATABASEPATH = dir.path() + "/";
    Settings().HISTORICOPATH = "Empre001\\Historia\\";
    Settings().DATAPATH = "Empre001\\Data\\";
    // Equal to DATAPATH while the current period is open; switching points it at the closed
    // period's folder and back.
    Settings().HISTORIADATAPATH = "Empre001\\Data\\";
    Settings().FechaInitPeriodo = "01/01/2026";
    Settings().FechaFinPeriodo = "31/12/2026";
    CreateMainWindow();
    // The callback passed on here runs once per switch in either direction, so `closed` reaches 2
    // after going to a closed period and returning.
    window->Extensions.ActivePeriodosAnteriores = [this](TMenuPrincipal& main) {
      ActivePeriodosAnteriores(main, [this] { ++closed; });
    };
  }

  void AddPeriod(const std::string& folder, TDateTime inicio, TDateTime final) {
    WritePeriodSummary(dir.File("Empre001/Historia/" + folder), inicio, final, "Ciclo");
  }

  // Picks line `line` of the chooser once it is shown and accepts it.
  void PickLine(int line) {
    // The chooser is modal and blocks the trigger that opens it. The pick is therefore queued
    // beforehand and runs inside the chooser's own event loop, which means PickLine must be called
    // before the trigger.
    QTimer::singleShot(0, [this, line] {
      auto* chooser = qobject_cast<TKelvoActiveMesesForm*>(QApplication::activeModalWidget());
      if (chooser == nullptr) return;
      for (int i = 0; i < chooser->FileList->topLevelItemCount(); ++i)
        listed.push_back(chooser->FileList->topLevelItem(i)->text(2).toStdString());
      // The paths are collected above before accepting, since the click ends the chooser.
      chooser->FileList->setCurrentItem(chooser->FileList->topLevelItem(line));
      chooser->B_Aceptar001->click();
    });
  }

  kelvo_test::TempDir dir;
  int closed = 0;
  std::vector<std::string> listed;
};

TEST_F(PeriodosAnterioresTest, ActivatingAClosedPeriodAndSwitchingBack) {
  // PERIODO_10 is created first and also sorts first as plain text, yet the list must show
  // PERIODO_2 before it.
  AddPeriod("PERIODO_10", EncodeDate(2025, 1, 1), EncodeDate(2025, 6, 30));
  AddPeriod("PERIODO_2", EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
  QAction* item = window->Item("Menu_PeriodosAnteriores");
  QAction* facturas = window->Item("Menu_Facturas");
  QAction* compras = window->Item("Menu_Compras");
  compras->setEnabled(false);  // disabled before, for another reason

  // Lines count from 0, so this picks PERIODO_10, whose summary supplies the dates 01/01/2025 and
  // 30/06/2025 expected below.
  PickLine(1);
  item->trigger();
  EXPECT_EQ(listed, (std::vector<std::string>{"Empre001\\Historia\\PERIODO_2\\", "Empre001\\Historia\\PERIODO_10\\"}));
  EXPECT_TRUE(window->AntActivado());
  EXPECT_EQ(item->text().toStdString(), "Activar Período actual");
  EXPECT_EQ(Settings().PREFIXHISTORICO, "HIST_");
  EXPECT_EQ(Settings().HISTORIADATAPATH, "Empre001\\Historia\\PERIODO_10\\");
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/01/2025");
  EXPECT_EQ(Settings().FechaFinPeriodo, "30/06/2025");
  EXPECT_FALSE(facturas->isEnabled());
  // The buttons are off; the menu bar, which leads back, stays usable.
  EXPECT_FALSE(window->ToolBar1->isEnabled());
  EXPECT_TRUE(window->MenuBar1->isEnabled());
  EXPECT_TRUE(window->ToolBarEnabled());
  EXPECT_EQ(closed, 1);
  for (const TPeriodSlot& slot : PeriodSlots())
    EXPECT_NE(window->Item(slot.Name), nullptr) << slot.Name;

  // The same item now leads back. No pick is queued, because returning to the current period opens
  // no chooser.
  item->trigger();
  EXPECT_FALSE(window->AntActivado());
  EXPECT_EQ(item->text().toStdString(), "Consulta Períodos Anteriores");
  EXPECT_EQ(Settings().PREFIXHISTORICO, "");
  EXPECT_EQ(Settings().HISTORIADATAPATH, "Empre001\\Data\\");
  EXPECT_EQ(Settings().FechaInitPeriodo, "01/01/2026");
  EXPECT_EQ(Settings().FechaFinPeriodo, "31/12/2026");
  EXPECT_TRUE(facturas->isEnabled());
  // Switching back restores each item's earlier state rather than enabling everything:
  // Menu_Compras was already off before the switch and must stay off.
  EXPECT_FALSE(compras->isEnabled());
  EXPECT_TRUE(window->ToolBar1->isEnabled());
  EXPECT_TRUE(window->ToolBarEnabled());
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(shown.empty());
}

TEST_F(PeriodosAnterioresTest, NoClosedPeriodGivesMessageNine) {
  // A folder counts as a closed period only if its summary exists, so this one leaves nothing to
  // choose. The message then appears in place of the chooser, and the settings stay untouched.
  fs::create_directories(dir.File("Empre001/Historia/PERIODO_5"));  // without its summary
  window->Item("Menu_PeriodosAnteriores")->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Archivo sin información.");
  EXPECT_FALSE(window->AntActivado());
  EXPECT_EQ(Settings().PREFIXHISTORICO, "");
}

TEST_F(PeriodosAnterioresTest, ChooserWithSeveralPeriodsHandsBackTheirDigits) {
  AddPeriod("PERIODO_1", 1, 2);
  AddPeriod("PERIODO_3", 3, 4);
  AddPeriod("PERIODO_12", 5, 6);
  // The chooser is never shown here; its handlers are called directly, so no event loop or queued
  // pick is needed.
  TKelvoActiveMesesForm chooser;
  chooser.SetMultiSelect(true);
  ASSERT_TRUE(chooser.ActivePeriodos());
  chooser.Marcartodos1Click(1);
  chooser.FileList->topLevelItem(1)->setSelected(false);
  chooser.B_Aceptar001Click();
  EXPECT_EQ(chooser.PathReturn, "1/12/");
}

}  // namespace
