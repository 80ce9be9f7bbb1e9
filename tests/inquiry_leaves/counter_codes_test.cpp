// The browsers of the masters whose code is a counter field (warehouses,
// cards, currencies) on a copy of the demo company: they ask for a code,
// and the code typed is the one found. (The authorised persons' browser
// searches a customer's persons by name.)
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "core/shell/leaf_chooser.h"
#include "inquiry/leaves/info_bancos_form.h"
#include "inquiry/leaves/info_categoria_form.h"
#include "inquiry/leaves/info_clientes_form.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

class CounterCodesTest : public LeafTest {
 protected:
  void SetUp() override {
    LeafTest::SetUp();
    RegisterInfoCategorias(*modules);
    RegisterInfoClientes(*modules);
    RegisterInfoBancos(*modules);
    modules->InventarioFiles.InventarioOpenFiles();
    modules->BancosFiles.BancosOpenFiles();
    // Three rows of each master, numbered by the counter after the demo's.
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "Alfa " + std::to_string(4 - i);  // sorted by name: the last is first
      AddRow("Sdepositos", [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FDP_DESCRIPCION")->SetAsString(name);
        t.FieldByName("FDP_STATUS")->SetAsBoolean(true);
      });
      AddRow("Starjetas", [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FTJ_DESCRIPCION")->SetAsString(name);
        t.FieldByName("FTJ_STATUS")->SetAsBoolean(true);
      });
      AddRow("Smoneda", [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FM_DESCRIPCION")->SetAsString(name);
        t.FieldByName("FM_STATUS")->SetAsBoolean(true);
      });
    }
  }
  // The largest code of a master: the last row added.
  int32_t LastCode(const std::string& table, const std::string& field) {
    nuxtor::TNUXTORTable& t = Open(table);
    int32_t last = 0;
    for (t.First(); !t.Eof(); t.Next()) last = std::max(last, t.FieldByName(field)->AsInteger());
    return last;
  }
};

// The clerk types the code of the middle row added and Enter: the list
// starts at that code (by code, not by name), and Enter on it chooses it.
TEST_F(CounterCodesTest, TheCodeTypedIsTheOneFound) {
  struct TCase {
    const char* Leaf;
    const char* Table;
    const char* Code;
  };
  for (const TCase& c : {TCase{"TKelvoInfoDepositosForm", "Sdepositos", "FDP_CODIGO"},
                         TCase{"TKelvoInfoTarjetasForm", "Starjetas", "FTJ_CODIGO"},
                         TCase{"TKelvoInfoMonedasForm", "Smoneda", "FM_CODE"}}) {
    SCOPED_TRACE(c.Leaf);
    const std::string wanted = std::to_string(LastCode(c.Table, c.Code) - 1);
    QString status;
    std::string first;
    int found = -1;
    WhenModal<TKelvoInfoForm>([&](TKelvoInfoForm& browser) {
      status = browser.StatusPanel0->text();
      QLineEdit* box = browser.TextSearch->lineEdit();
      QTest::keyClicks(box, QString::fromStdString(wanted));
      QTest::keyClick(box, Qt::Key_Return);
      found = browser.GetActualRecordCount();
      if (found > 0) first = browser.Rows().RecordArray[1][0][0];
      // Down to the list, Enter: the first row is the one chosen.
      QTest::keyClick(box, Qt::Key_Down);
      QTest::keyClick(browser.ListItems, Qt::Key_Return);
      if (browser.isVisible()) browser.reject();  // nothing was found to choose
    });
    const TLeafChoice choice = ChooseFromLeaf(nullptr, c.Leaf, {});
    EXPECT_EQ(status, "Indique código a buscar");
    EXPECT_GE(found, 1);
    EXPECT_EQ(first, wanted);
    EXPECT_EQ(choice.RecFile.toStdString(), wanted);
  }
}

}  // namespace
