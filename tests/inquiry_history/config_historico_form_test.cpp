// "Configuración de Histórico" as a dialog: the groups of a supplier
// history, a column dropped twice, a move, the file saved and the message
// when it cannot be.
#include "inquiry/history/config_historico_form.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the history settings dialog against a temporary folder and checks what it shows, what it
// writes and what it says when it cannot write. SetUp points EXECPATH at that folder and creates
// Metrics there before a test builds a dialog, so each test starts without saved settings.
// Messages are collected in prompts instead of being shown. The dialog is driven through its own
// lists, boxes and buttons, and the saved file is read back as raw bytes.
class ConfigHistoricoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().EXECPATH = dir.path() + "/";
    std::filesystem::create_directory(dir.File("Metrics"));
    // Answers every message with mrOk at once, so no test waits for a person.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
  }
  std::string File(int origin) const { return dir.File("Metrics/Historico" + std::to_string(origin) + ".qz"); }
  kelvo_test::TempDir dir;
  std::vector<std::string> prompts;
};

TEST_F(ConfigHistoricoTest, ASupplierHistoryShowsPurchasesAndStatusAndSavesWhatTheDialogShows) {
  TKelvoConfigHistoricoForm dialog(1);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Configuración de Histórico");
  EXPECT_TRUE(dialog.Grupos[0]->isHidden());  // Ventas
  EXPECT_FALSE(dialog.Grupos[1]->isHidden());
  EXPECT_TRUE(dialog.Grupos[2]->isHidden());
  EXPECT_FALSE(dialog.Grupos[3]->isHidden());
  EXPECT_TRUE(dialog.Casillas[1][2]->isChecked());  // "Compra de Mercancia"
  ASSERT_EQ(dialog.ListItems->count(), 8);
  EXPECT_EQ(dialog.ListItems->item(0)->text(), "Descripción del Item");

  // "Fecha" (id 02) dragged twice is there once; moved to the top.
  dialog.ListItems->setCurrentRow(3);
  dialog.Config.DeleteEntry(3);  // the default "Fecha" out first
  dialog.DropDisponible(2);
  dialog.DropDisponible(2);
  ASSERT_EQ(dialog.ListItems->count(), 8);
  EXPECT_EQ(dialog.ListItems->item(7)->text(), "Fecha");
  dialog.MoverEntrada(7, 0);
  EXPECT_EQ(dialog.ListItems->item(0)->text(), "Fecha");
  dialog.ListItems->setCurrentRow(1);
  dialog.BorrarEntrada();
  EXPECT_EQ(dialog.ListItems->count(), 7);

  // Checks all four status boxes, which become the closing "1111" of the saved choices.
  dialog.MarcarGrupo(3, true);
  dialog.Edit_Font->setValue(10);
  dialog.B_Grabar->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(prompts.empty());
  std::ifstream in(File(1), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string saved = text.str();
  EXPECT_EQ(saved.rfind("10\r\n", 0), 0u) << saved;
  // One character per box: six sales, five purchases, four inventory, four status. The hidden
  // groups are still written, as zeros, so the positions hold. Fecha follows directly because it
  // was moved to row 0.
  EXPECT_NE(saved.find("\r\n000000" "00110" "0000" "1111\r\n02070Fecha\r\n"), std::string::npos) << saved;
}

TEST_F(ConfigHistoricoTest, AFileThatCannotBeWrittenSaysSoAndTheDialogCloses) {
  // A folder standing at the file's own path makes opening it for writing fail.
  std::filesystem::create_directories(File(0) + "/dentro");
  TKelvoConfigHistoricoForm dialog(0);
  dialog.B_Grabar->click();
  EXPECT_EQ(prompts, std::vector<std::string>{"La configuración no puede ser grabada."});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
