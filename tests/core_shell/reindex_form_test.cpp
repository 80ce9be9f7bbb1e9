// The file maintenance window over an installed demo company: the
// countdown fired tick by tick, the run it starts and the success box it
// waits on before closing; an engine error shown instead of the success
// box; the window as the start-up's "REPARAR" opens it through the factory.
#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/schema/company_installer.h"
#include "core/shell/reindex_form.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

class ReindexFormTest : public CompanyShellTest {
 protected:
  std::unique_ptr<TKelvoReindexForm> NewForm() {
    auto form = std::make_unique<TKelvoReindexForm>(false, modules->SistemaFiles, modules->InventarioFiles);
    form->show();
    return form;
  }
};

TEST_F(ReindexFormTest, CountdownRunsEveryGroupWaitsOnTheSuccessBoxAndCloses) {
  auto form = NewForm();
  EXPECT_EQ(form->ListFiles->count(), 7);
  EXPECT_EQ(form->ListFiles->item(6)->text().toStdString(), "Chequeo de Sistema");
  form->setProperty("ReindexClock", true);
  EXPECT_TRUE(form->ReindexClock->isActive());
  EXPECT_EQ(form->ReindexClock->interval(), 1000);

  form->ReindexClockTimer();
  EXPECT_TRUE(form->PanelClock->isVisible());
  const QRect list = form->ListFiles->geometry();
  EXPECT_EQ(form->PanelClock->width(), list.height() - 40);
  EXPECT_EQ(form->PanelClock->height(), list.height() - 40);
  // Centred, to the pixel QRect's integer centre allows.
  EXPECT_LE((form->PanelClock->geometry().center() - list.center()).manhattanLength(), 2);
  EXPECT_EQ(form->ReindexClock->interval(), 10000);
  EXPECT_TRUE(form->ActiveClose);

  std::vector<std::string> seconds;
  for (int tick = 0; tick < 10; ++tick) {
    form->ClockTimerSecondChange();
    seconds.push_back(form->LabelSegundos->text().toStdString());
  }
  EXPECT_EQ(seconds, (std::vector<std::string>{" 9", " 8", " 7", " 6", " 5", " 4", " 3", " 2", " 1", " 0"}));

  bool open_at_box = false;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
    shown.push_back({text, type});
    open_at_box = form->isVisible();
    return mrOk;
  });
  form->ReindexClockTimer();
  EXPECT_FALSE(form->ReindexClock->isActive());
  EXPECT_FALSE(form->PanelClock->isVisible());
  ASSERT_EQ(Texts(), std::vector<std::string>{"Operación concluida con éxito."});
  EXPECT_EQ(shown[0].type, mtInformation);
  EXPECT_TRUE(open_at_box);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->result(), mrOk);
  EXPECT_GT(form->Maintenance().TotalFiles, 50);  // every installed table of the catalogue
  EXPECT_FALSE(form->PanelBack->isVisible());
}

TEST_F(ReindexFormTest, AButtonStopsTheCountdownAndNothingCheckedRunsNothing) {
  auto form = NewForm();
  form->setProperty("ReindexClock", true);
  form->ReindexClockTimer();
  form->Desmarcar010->click();
  EXPECT_FALSE(form->ReindexClock->isActive());
  EXPECT_FALSE(form->ClockTimer->isActive());
  EXPECT_FALSE(form->PanelClock->isVisible());
  for (int i = 0; i < form->ListFiles->count(); ++i)
    EXPECT_EQ(form->ListFiles->item(i)->checkState(), Qt::Unchecked);
  form->B_Iniciar015->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(form->Maintenance().TotalFiles, 0);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(ReindexFormTest, ATableHeldElsewhereShowsTheEngineErrorAndNoSuccess) {
  // Held exclusively through its own open file description, as another
  // workstation would hold it.
  nuxtor::TNUXTORTable held;
  held.SetDatabaseName(dir.File("Kelvo") + "/Empre001/Data/");
  held.SetTableName("SDetalleVenta");
  held.SetExclusive(true);
  held.Open();

  auto form = NewForm();
  form->Desmarcar010->click();
  form->ListFiles->item(3)->setCheckState(Qt::Checked);
  form->B_Iniciar015->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].type, mtError);
  EXPECT_NE(shown[0].text.find("Error de base de datos"), std::string::npos) << shown[0].text;
  EXPECT_EQ(form->Mensaje_Uno->text().toStdString(), "Items de Ventas ");
  EXPECT_FALSE(form->PanelBack->isVisible());
  EXPECT_TRUE(modules->SistemaFiles.F_USUARIOS.Active());
  EXPECT_TRUE(form->isVisible());
}

TEST_F(ReindexFormTest, StartUpRepairOpensTheRegisteredWindowInAutomaticMode) {
  RegisterReindexForm(modules->SistemaFiles, modules->InventarioFiles);
  bool automatic = false;
  // Asked until the window is the modal one: on a loaded machine its loop
  // may start after a first zero-delay turn.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<TKelvoReindexForm*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    poll.stop();
    automatic = form->ReindexClock->isActive();
    form->Desmarcar010->click();
    form->ListFiles->item(5)->setCheckState(Qt::Checked);
    form->ActiveClose = true;
    form->B_Iniciar015->click();
  });
  poll.start(10);
  TWindowRequest request;
  request.ClassName = "TKelvoReindexForm";
  request.Subsystem = 4;
  request.Properties.insert(QStringLiteral("ReindexClock"), true);
  EXPECT_TRUE(ShowRegisteredWindow(request));
  EXPECT_TRUE(automatic);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Operación concluida con éxito."});
}

}  // namespace
