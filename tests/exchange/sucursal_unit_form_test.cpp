// The exchange window by keys: the head-office configuration stored with
// "&Grabar" as ticked, read back when the window opens again; the options
// not built yet and a missing register keep the window closed.
#include "exchange/sucursal_unit_form.h"

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "core/branch_config.h"
#include "core/prompt_service.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

// Builds the least the window needs: a branch register, without which it refuses to open, and one
// warehouse, number 1, so that any other code is unknown.
class SucursalUnitFormTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    fs::create_directories(SucursalesFolder());
    MakeTable(SucursalesFolder(), "qzSucursales.DAT", {});
    nuxtor::TNUXTORTable warehouses;
    warehouses.SetSessionName("");
    warehouses.SetDatabaseName(DataFolder());
    warehouses.SetTableName("Sdepositos.DAT");
    warehouses.NUXTORFieldDefs().Add("FDP_CODIGO", nuxtor::ftInteger, 0);
    warehouses.NUXTORFieldDefs().Add("FDP_DESCRIPCION", nuxtor::ftString, 60);
    warehouses.IndexDefs().Add("", "FDP_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    warehouses.CreateTable();
    warehouses.Open();
    warehouses.Append();
    warehouses.FieldByName("FDP_CODIGO")->SetAsInteger(1);
    warehouses.FieldByName("FDP_DESCRIPCION")->SetAsString("Casa Matriz");
    warehouses.Post();
    warehouses.Close();
    // Recording the messages lets the tests tell a refusal with a text from a silent one, and no
    // dialog waits for an answer.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(text);
      return mrOk;
    });
  }
  std::vector<std::string> messages;
};

TEST_F(SucursalUnitFormTest, GrabarStoresTheTicksOfBothPages) {
  TqzSucursalUnitForm form;
  ASSERT_EQ(form.OkLoadPagina(0), 0);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(form.MainPage->currentIndex(), 0);
  // A warehouse the company lacks is refused and nothing is stored.
  QTest::keyClicks(form.KeyDepositoActivo, "9");
  // A button is pressed as a clerk does: focused, then the space bar.
  const auto press = [](QPushButton* button) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  };
  press(form.B_Grabar);
  EXPECT_EQ(messages, std::vector<std::string>{"El depósito 9 no existe."});
  // The file must still be absent, which shows that the warehouse is checked before anything is
  // written.
  EXPECT_FALSE(fs::exists(ConfiguracionMatrizPath()));
  messages.clear();
  // Without clearing, the next key would follow the 9 and give 91, another unknown warehouse.
  form.KeyDepositoActivo->clear();
  QTest::keyClicks(form.KeyDepositoActivo, "1");
  // Leaving the field looks up the warehouse and shows its description.
  QTest::keyClick(form.KeyDepositoActivo, Qt::Key_Tab);
  EXPECT_EQ(form.DescripcionDeposito->text(), "Casa Matriz");
  // Untick "Zonas" (4th) among the inclusions and "Inventario" among the deletions.
  form.CheckIncluir->setFocus();
  // Rows count from 0, so row 3 is the fourth entry.
  form.CheckIncluir->setCurrentRow(3);
  QTest::keyClick(form.CheckIncluir, Qt::Key_Space);
  form.CheckBorrar->setCurrentRow(2);
  QTest::keyClick(form.CheckBorrar, Qt::Key_Space);
  press(form.B_Operaciones);
  EXPECT_EQ(form.MainPage->currentIndex(), 1);
  // Three scattered positions, among them the first and the last, so that a shift or a cut in the
  // stored string would show.
  for (std::size_t i : {0u, 11u, 18u}) {
    QTest::keyClick(form.CheckOperaciones[i], Qt::Key_Space);
  }
  press(form.B_Atras);
  EXPECT_EQ(form.MainPage->currentIndex(), 0);
  press(form.B_Grabar);
  EXPECT_EQ(form.result(), mrOk);
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(fs::file_size(ConfiguracionMatrizPath()), kRegCasaMatrizSize);
  std::string error;
  const TRegCasaMatriz first = LeerConfiguracion(error);
  // Three groups of twelve, one character per tick: the 0 at index 3 of the first is "Zonas", the
  // 0 at index 2 of the third is "Inventario", and the second group was left alone.
  EXPECT_EQ(first.PoliticasMaestras, "111011111111" "111111111111" "110111111111");
  // Nineteen characters with 1 at indexes 0, 11 and 18, the boxes ticked above.
  EXPECT_EQ(first.TransaccionesAllow, "1000000000010000001");
  EXPECT_EQ(first.DepositoMatriz, "1");
  // The test never supplies an identity, so these 20 characters come from the save itself.
  EXPECT_EQ(first.IdentidadMatriz.size(), 20u);
  EXPECT_TRUE(fs::is_directory(SucursalesFolder(kRecibos)));

  // Opened again, the window shows what was stored; a second save keeps
  // the identity.
  TqzSucursalUnitForm again;
  ASSERT_EQ(again.OkLoadPagina(0), 0);
  again.show();
  again.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
  EXPECT_EQ(again.CheckIncluir->item(3)->checkState(), Qt::Unchecked);
  EXPECT_EQ(again.CheckIncluir->item(4)->checkState(), Qt::Checked);
  EXPECT_TRUE(again.CheckOperaciones[11]->isChecked());
  // An unticked box is checked as well, since a window that ticked everything would pass the line
  // before.
  EXPECT_FALSE(again.CheckOperaciones[1]->isChecked());
  press(again.B_Grabar);
  const TRegCasaMatriz second = LeerConfiguracion(error);
  // Branches keep a copy of this identity in their own record, so a new one at each save would cut
  // them off from the head office.
  EXPECT_EQ(second.IdentidadMatriz, first.IdentidadMatriz);
  EXPECT_EQ(second.PoliticasMaestras, first.PoliticasMaestras);
}

TEST_F(SucursalUnitFormTest, TheWindowStaysClosedWhereItHasNothingToShow) {
  {
    TqzSucursalUnitForm form;
    EXPECT_LT(form.OkLoadPagina(12), 0);
    EXPECT_FALSE(form.AvisarPagina);
    ASSERT_EQ(messages.size(), 1u);
    // Only part of the text is looked for; on failure the whole message is printed.
    EXPECT_NE(messages[0].find("en construcción"), std::string::npos) << messages[0];
  }
  messages.clear();
  // Emptying the folder takes the register with it, while the folder itself remains.
  for (const auto& entry : fs::directory_iterator(SucursalesFolder())) fs::remove_all(entry.path());
  TqzSucursalUnitForm form;
  EXPECT_LT(form.OkLoadPagina(0), 0);
  EXPECT_FALSE(form.AvisarPagina);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "No existe el archivo " + SucursalesFolder() + "qzSucursales.DAT.");
}

}  // namespace
