// The product information settings window on a demo company: price rows
// packed for the named levels, the option string the controls give, saved
// for all users or for the users checked in the list, marked by group.
#include "masters/config_info_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/path_mapper.h"
#include "engine/dataset/fields.h"
#include "tests/masters_windows/master_company_fixture.h"

namespace {

// Checks how the settings window turns its controls into a 21-character option string and where
// that string is stored. SetUp prepares price names and users first, because the window is built
// from them. Accepting always changes the running options in Settings; a file is written for
// everybody when CheckUsuarios is on, or one per user checked in the list. Files() reads the
// result from disk, and Row() links a user's code to its line in the list.
class ConfigInfoFormTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    Settings().ActiveUser = "1";
    Settings().EXECPATH = Settings().DATABASEPATH;  // the metrics folder inside the test's company
    Settings().ActiveInfoString.clear();
    // Three usable names: the colon of "Detal:" is dropped for display, and a single space counts
    // as no name, just like an empty text.
    Settings().PreciosInv = {"Detal:", "Mayor", "Especial", "", " ", ""};
    // Users 2 to 7: 3 and 7 of the group "caja", 5 of "ventas".
    nuxtor::TNUXTORTable& users = Open("Susuarios");
    for (int code = 2; code <= 7; ++code) {
      users.Append();
      users.FieldByName("Nombre")->SetAsString("USUARIO" + std::to_string(code));
      users.FieldByName("Clave")->SetAsString("x");
      users.FieldByName("Grupo")->SetAsString(code == 3 || code == 7 ? "caja" : code == 5 ? "ventas" : "");
      users.Post();
      // The code is read back from the posted row instead of being taken as equal to n, so the
      // tests look users up through this map.
      codes[code] = users.FieldByName("Code")->AsInteger();
    }
    window = std::make_unique<TKelvoConfigInfoForm>(modules->SistemaFiles);
    window->show();
  }
  void TearDown() override {
    // The window was built on modules->SistemaFiles, so it goes before the base class tears down.
    window.reset();
    MasterCompanyTest::TearDown();
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    const std::string metrics = ResolvePath(InfoOptionsFolder());
    // A folder that does not exist yet means that nothing was saved, not an error.
    if (!std::filesystem::exists(metrics)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(metrics)) {
      const std::string name = entry.path().filename();
      if (name.rfind("INFOVENTA", 0) == 0) names.push_back(name);
    }
    // Directory iteration has no fixed order, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
  }
  int Row(int code) const {
    // The index in Users is also the line in ListUsuarios; -1 means the code is not listed.
    for (std::size_t i = 0; i < window->Users.size(); ++i)
      if (window->Users[i].Code == code) return static_cast<int>(i);
    return -1;
  }
  std::unique_ptr<TKelvoConfigInfoForm> window;
  std::map<int, int32_t> codes;  // USUARIOn's code, by n
};

TEST_F(ConfigInfoFormTest, NamedLevelsArePackedAndGiveTheOptionString) {
  EXPECT_EQ(window->IndP, 3);
  EXPECT_EQ(window->CheckPrecio[0]->text(), "Detal");
  EXPECT_TRUE(window->CheckPrecio[2]->isVisible());
  EXPECT_FALSE(window->CheckPrecio[3]->isVisible());
  EXPECT_LT(window->CheckPrecio[1]->y(), window->CheckPrecio[2]->y());
  EXPECT_EQ(window->CheckApartados->text(), "Rebajar Apartados  en tránsito del disponible.");

  window->ComboUtilidad[0]->setCurrentIndex(1);
  window->ComboUtilidad[1]->setCurrentIndex(2);
  window->CheckPrecio[1]->click();  // unchecked: no margin
  EXPECT_FALSE(window->ComboUtilidad[1]->isEnabled());
  EXPECT_EQ(window->ComboUtilidad[1]->currentIndex(), 0);
  // Checking the level again does not bring back its margin of 2, so it enters the string as 0.
  window->CheckPrecio[1]->click();
  window->ComboUtilidad[2]->setCurrentIndex(2);
  for (QCheckBox* check : {window->CheckImpuesto, window->CheckExistencias, window->CheckCostoActual,
                           window->CheckCostoPromedio, window->CheckUsuarios})
    check->setChecked(true);
  EXPECT_FALSE(window->B_Usuarios->isEnabled());
  // The first twelve characters are pairs of check and margin for six levels: 11, 10, 12, then 00
  // three times for the unnamed ones. In the nine that follow, the five ones are the five boxes
  // checked above.
  EXPECT_EQ(window->PrepareListaConfiguracion(), "111012000000110000111");
  QTest::mouseClick(window->B_Aceptar, Qt::LeftButton);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Settings().ActiveInfoString, "111012000000110000111");
  EXPECT_EQ(Files(), std::vector<std::string>{"INFOVENTAGENERAL.qz"});
  // User 3 has no file, so the general one answers.
  EXPECT_EQ(ReadInfoOptions("3"), "111012000000110000111");

  // Shown again, the controls take the stored options.
  Settings().ActiveInfoString = "100000000000000000000";
  TKelvoConfigInfoForm again(modules->SistemaFiles);
  again.show();
  EXPECT_TRUE(again.CheckPrecio[0]->isChecked());
  EXPECT_FALSE(again.CheckPrecio[1]->isChecked());
  EXPECT_FALSE(again.CheckUsuarios->isChecked());
  EXPECT_TRUE(again.B_Usuarios->isEnabled());
}

TEST_F(ConfigInfoFormTest, ChosenUsersGetFilesOfTheirOwn) {
  // The list never opened: no file, the running options still change.
  QTest::mouseClick(window->B_Aceptar, Qt::LeftButton);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(Settings().ActiveInfoString.size(), 21u);

  window = std::make_unique<TKelvoConfigInfoForm>(modules->SistemaFiles);
  window->show();
  QTest::mouseClick(window->B_Usuarios, Qt::LeftButton);
  ASSERT_EQ(window->Pages->currentIndex(), 2);
  ASSERT_GE(Row(codes[7]), 0);
  EXPECT_EQ(window->ListUsuarios->item(Row(1))->checkState(), Qt::Checked);  // the current user
  EXPECT_EQ(window->ListUsuarios->item(Row(codes[2]))->checkState(), Qt::Unchecked);
  // Unchecked by hand, so that the mark by group can be seen to leave this user alone.
  window->ListUsuarios->item(Row(1))->setCheckState(Qt::Unchecked);
  // One entry for each of the groups "caja" and "ventas"; users with a blank group add none, and
  // the caption is in capitals.
  ASSERT_EQ(window->MarcarGrupo->actions().size(), 2);
  EXPECT_EQ(window->MarcarGrupo->actions()[0]->text(), "CAJA");
  window->MarcarGrupo->actions()[0]->trigger();
  for (int n = 2; n <= 7; ++n)
    EXPECT_EQ(window->ListUsuarios->item(Row(codes[n]))->checkState() == Qt::Checked, n == 3 || n == 7) << n;
  EXPECT_EQ(window->ListUsuarios->item(Row(1))->checkState(), Qt::Unchecked);
  QTest::mouseClick(window->B_Aceptar, Qt::LeftButton);  // back to the prices
  EXPECT_EQ(window->Pages->currentIndex(), 0);
  // On the user page the button just returned to the prices; this second press is the one that
  // saves.
  QTest::mouseClick(window->B_Aceptar, Qt::LeftButton);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Files(), (std::vector<std::string>{InfoOptionsUserFile(codes[3]), InfoOptionsUserFile(codes[7])}));
}

}  // namespace
