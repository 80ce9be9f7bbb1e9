// The statistics closing from the system menu: the erase mode clears the
// ticked kinds only ("Marcar Todas" the hidden departments too), and the
// closing mode refuses before writing while the valuation is not built.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "closing/cierre_estadisticas_form.h"
#include "closing/cierre_steps.h"
#include "core/data/data_modules.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/closing/closing_fixture.h"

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

TEST_F(CierreEstadisticasTest, ClosingModeRefusesBeforeWriting) {
  TNUXTORTable& c = sistema().F_CONFIGINIT;
  const std::vector<uint8_t> descriptions = c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes();
  ASSERT_TRUE(OpenFromMenu([&](TKelvoCierreEstadisticasForm& w) { w.B_Iniciar015->click(); }));
  EXPECT_EQ(prompts, std::vector<std::string>{std::string(kPasoNoDisponibleText) + kValoracionNoDisponible});
  EXPECT_TRUE(Erased().empty());
  c.Refresh();
  EXPECT_EQ(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes(), descriptions);
}

}  // namespace
