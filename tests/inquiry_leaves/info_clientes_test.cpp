// The customer area's leaves offscreen on a copy of the demo company (C0001
// sold by seller "01", C0002 and C0003 without one): the seller's customers
// through its filter, the layouts, the authorised persons as a chooser, the
// commission captions, and the shared index and table after the actions.
#include "inquiry/leaves/info_clientes_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QTest>

#include "core/path_mapper.h"
#include "core/shell/leaf_chooser.h"
#include "inquiry/leaves/info_inventario_form.h"
#include "masters/info_clie_inv.h"
#include "masters/load_module.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

// Exercises the customer, seller and authorised-person leaves both ways they are used: built
// directly and loaded with ShowModule, or opened by class name through ChooseFromLeaf, whose
// answer carries the chosen key and text. A modal call blocks, so the callback that will choose or
// reject has to be armed before it, and its results come back through captured locals. Prompts
// collect in one list, which tests empty before a step whose messages they compare exactly.
class InfoClientesTest : public LeafTest {
 protected:
  void SetUp() override {
    LeafTest::SetUp();
    RegisterInfoClientes(*modules);
  }
  bool Prompted(const std::string& text) const {
    return std::find(prompts.begin(), prompts.end(), text) != prompts.end();
  }
  // The keys the next leaf of class T lists, then leaves without choosing.
  template <class T>
  void ListNext(std::vector<std::string>& keys) {
    // The callback runs later, inside the modal call, so keys must outlive that call; it stays
    // empty if no T opens. The loop stops at the smaller of the record count and the keys actually
    // loaded.
    WhenModal<T>([&keys](T& browser) {
      for (int row = 0; row < browser.ActualRecordCount && row < static_cast<int>(browser.Rows().RecordArray[1].size());
           ++row)
        keys.push_back(browser.Rows().RecordArray[1][static_cast<size_t>(row)][0]);
      browser.reject();
    });
  }
  std::vector<TWindowRequest> requests;
  // The person's number is not set here, so a test that needs it reads the key from the browser's
  // rows.
  void AddPerson(const std::string& customer, const std::string& name) {
    AddRow("Sautorizados", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FCA_DESCRIPCION")->SetAsString(name);
      t.FieldByName("FCA_CODIGOCLIENTE")->SetAsString(customer);
      t.FieldByName("FCA_STATUS")->SetAsBoolean(true);
    });
  }
};

TEST_F(InfoClientesTest, TheSellersCustomersAreThoseItSellsToOrCollectsFrom) {
  EXPECT_EQ(TKelvoInfoVendedoresForm::CustomersFilter("01"), "FC_VENDEDOR = '01'  OR FC_COBRADOR = '01'");
  // A quote inside the code is doubled; left single, it would end the filter's literal after the
  // O.
  EXPECT_EQ(TKelvoInfoVendedoresForm::CustomersFilter("O'1"), "FC_VENDEDOR = 'O''1'  OR FC_COBRADOR = 'O''1'");
  // C0003 has "01" as its collector only.
  nuxtor::TNUXTORTable& customers = Open("Sclientes");
  ASSERT_TRUE(customers.FindKey({nuxtor::Variant("C0003")}));
  customers.Edit();
  // With this, C0001 matches as seller and C0003 as collector, one for each side of the OR; C0002
  // matches neither.
  customers.FieldByName("FC_COBRADOR")->SetAsString("01");
  customers.Post();
  std::vector<std::string> listed;
  ListNext<TKelvoInfoClientesForm>(listed);
  const TLeafChoice choice = ChooseFromLeaf(
      nullptr, "TKelvoInfoClientesForm", {{"_Filtered", QString::fromStdString(TKelvoInfoVendedoresForm::CustomersFilter("01"))}});
  EXPECT_TRUE(choice.Shown);
  EXPECT_EQ(listed, (std::vector<std::string>{"C0001", "C0003"}));
  // A seller without customers: message 9 and no choice.
  prompts.clear();
  const TLeafChoice none = ChooseFromLeaf(
      nullptr, "TKelvoInfoClientesForm", {{"_Filtered", QString::fromStdString(TKelvoInfoVendedoresForm::CustomersFilter("99"))}});
  // Nothing is armed for this call: with no matching row the leaf must come back by itself with an
  // empty key.
  EXPECT_TRUE(none.RecFile.isEmpty());
  EXPECT_EQ(prompts, (std::vector<std::string>{"Archivo sin información."}));
}

TEST_F(InfoClientesTest, TheUsersOwnLayoutGoesBeforeTheGeneralOne) {
  const TKelvoSettings& s = Settings();
  const std::string folder = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH);
  TKelvoInfoClientesForm leaf(*modules);
  EXPECT_EQ(leaf.LayoutCode, "04");
  ASSERT_TRUE(std::filesystem::exists(folder + "FMASTER04.SYS"));
  {
    leaf.ShowModule(nullptr, false, "", "");
    ASSERT_NE(leaf.AllowField, nullptr);
    EXPECT_TRUE(std::filesystem::path(ResolvePath(leaf.LoadModule()->SourceFileText)).filename() == "FMASTER04.SYS");
    leaf.DisposeModuleInfo();
  }
  // The copy has the same contents, so the file name alone tells which layout was loaded.
  std::filesystem::copy_file(folder + "FMASTER04.SYS", folder + "SCUSER04" + s.ActiveUser + ".SYS");
  leaf.ShowModule(nullptr, false, "", "");
  EXPECT_TRUE(std::filesystem::path(ResolvePath(leaf.LoadModule()->SourceFileText)).filename() ==
              "SCUSER04" + s.ActiveUser + ".SYS");
  leaf.DisposeModuleInfo();
  // Neither: the module is unusable and there is no field list.
  std::filesystem::remove(folder + "FMASTER04.SYS");
  std::filesystem::remove(folder + "SCUSER04" + s.ActiveUser + ".SYS");
  prompts.clear();
  leaf.ShowModule(nullptr, false, "", "");
  EXPECT_EQ(leaf.AllowField, nullptr);
  EXPECT_TRUE(Prompted("El módulo de información no puede ser cargado."));
}

TEST_F(InfoClientesTest, StoredCurrencyChoiceAndCommissionCaptions) {
  EXPECT_EQ(TKelvoInfoClientesForm::CurrencyIndex("1"), 1);
  EXPECT_EQ(TKelvoInfoClientesForm::CurrencyIndex("X"), 0);
  EXPECT_EQ(TKelvoInfoClientesForm::CurrencyIndex(""), 0);
  // The captions drop the trailing colon: tag 10 gives "Ventas Comisiones". Tags 10 to 13 build on
  // this name and ignore "x"; tag 14 returns the caption passed in.
  Settings().NameComision = "Comisiones:";
  EXPECT_EQ(TKelvoInfoVendedoresForm::CommissionCaption(10, "x"), "Ventas Comisiones");
  EXPECT_EQ(TKelvoInfoVendedoresForm::CommissionCaption(11, "x"), "Cobranzas Comisiones");
  EXPECT_EQ(TKelvoInfoVendedoresForm::CommissionCaption(12, "x"), "Comisiones por Volúmen");
  EXPECT_EQ(TKelvoInfoVendedoresForm::CommissionCaption(13, "x"), "Utilidad Comisiones");
  EXPECT_EQ(TKelvoInfoVendedoresForm::CommissionCaption(14, "Reportes"), "Reportes");
}

TEST_F(InfoClientesTest, AuthorisedPersonsAsAChooser) {
  AddPerson("C0001", "Ana Pérez");
  AddPerson("C0001", "Luis Gómez");
  AddPerson("C0002", "María Díaz");
  // Without a customer and without a search: every person.
  std::vector<std::string> listed;
  ListNext<TKelvoInfoAutorizadosForm>(listed);
  ChooseFromLeaf(nullptr, "TKelvoInfoAutorizadosForm", {});
  EXPECT_EQ(listed.size(), 3u);
  // A customer without persons: message 9, nothing chosen.
  prompts.clear();
  {
    TKelvoInfoAutorizadosForm leaf(*modules);
    leaf.CodeClient = "C0003";
    // C0003 was given no persons. ShowModule reports this by returning false, with EmptyArchivo
    // set and no key, instead of showing an empty list.
    EXPECT_FALSE(leaf.ShowModule(nullptr, true, "Distribuidora", ""));
    EXPECT_TRUE(leaf.EmptyArchivo);
    EXPECT_TRUE(leaf.RecFile.empty());
    EXPECT_EQ(prompts, (std::vector<std::string>{"Archivo sin información."}));
  }
  // C0001's persons: the second chosen answers its number and its name.
  std::string chosen_key;
  WhenModal<TKelvoInfoAutorizadosForm>([&chosen_key](TKelvoInfoAutorizadosForm& browser) {
    EXPECT_EQ(browser.ActualRecordCount, 2);
    // Row 1 is the second person. The key is copied before Return is pressed, because that closes
    // the browser.
    chosen_key = browser.Rows().RecordArray[1][1][0];
    browser.ListItems->setFocus();
    browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(1, 0));
    QTest::keyClick(browser.ListItems, Qt::Key_Return);
  });
  const TLeafChoice choice = ChooseFromLeaf(nullptr, "TKelvoInfoAutorizadosForm", {{"CodeClient", "C0001"}});
  EXPECT_EQ(choice.RecFile.toStdString(), chosen_key);
  EXPECT_EQ(choice.StringExit, "Luis Gómez");
}

TEST_F(InfoClientesTest, ActionsKeepTheSharedIndexAndAVanishedRowDoesNothing) {
  AddPerson("C0001", "Ana Pérez");
  bool acted = false;
  uint8_t before = 0, after = 0;
  std::string index_before, index_after;
  WhenModal<TKelvoInfoClientesForm>([&](TKelvoInfoClientesForm& browser) {
    // ActiveIndex is a global, so it is read while the browser is open and before another leaf
    // runs on top of it.
    before = ActiveIndex;
    browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
    // Tag 12: the customer's authorised persons, closed at once.
    WhenModal<TKelvoInfoAutorizadosForm>([&acted](TKelvoInfoAutorizadosForm& persons) {
      acted = true;
      persons.reject();
    });
    // A bare action carrying the tag is enough, since ItemsButtonClick picks what to do by tag.
    // The click returns only after the persons window is rejected, so the second reading of
    // ActiveIndex is taken with the browser in front again.
    QAction persons;
    SetComponentTag(&persons, 12);
    browser.ItemsButtonClick(&persons);
    after = ActiveIndex;
    // The row's customer deleted by another station: nothing happens.
    nuxtor::TNUXTORTable& other = Open("Sclientes");
    // Row 0 is the selected row, so its key names the customer the next click will look for. The
    // delete goes through a second component, while the browser still holds the row it loaded
    // earlier.
    if (other.FindKey({nuxtor::Variant(browser.Rows().RecordArray[1][0][0])})) other.Delete();
    index_before = browser.TableSource->IndexName();
    QAction launcher;
    SetComponentTag(&launcher, 9);
    requests.clear();
    browser.ItemsButtonClick(&launcher);
    index_after = browser.TableSource->IndexName();
    browser.reject();
  });
  // Set before ChooseFromLeaf, which is where the callback armed above runs, so a launch for the
  // vanished row would be recorded.
  SetWindowFactorySpy([this](const TWindowRequest& request) { requests.push_back(request); });
  ChooseFromLeaf(nullptr, "TKelvoInfoClientesForm", {});
  EXPECT_TRUE(acted);
  EXPECT_EQ(after, before);
  EXPECT_EQ(index_after, index_before);
  EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const TWindowRequest& r) {
    return r.ClassName == "TKelvoSelectReportesClientesForm";
  }));
}

TEST_F(InfoClientesTest, ThePriceHistoryAnswersTheProductChosen) {
  AddRow("SHistoricoCliente", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FHC_CODCLIENTE")->SetAsString("C0001");
    t.FieldByName("FHC_Tipo")->SetAsInteger(0);
    t.FieldByName("FHC_CODEPRODUCTO")->SetAsString("P0003");
    t.FieldByName("FHC_DOCUMENTO")->SetAsString("00000125");
  });
  WhenModal<TKelvoInfoClieInv>([](TKelvoInfoClieInv& history) {
    history.ListItems->setFocus();
    history.ListItems->setCurrentIndex(history.ListItems->model()->index(0, 0));
    QTest::keyClick(history.ListItems, Qt::Key_Return);
  });
  // HistoricoCliente makes the leaf open the customer's price history instead of the customer
  // list, and the product chosen there comes back as the key.
  const TLeafChoice choice = ChooseFromLeaf(nullptr, "TKelvoInfoClientesForm", {{"HistoricoCliente", "C0001"}});
  EXPECT_EQ(choice.RecFile, "P0003");
  EXPECT_FALSE(modules->ClientesFiles.FC_CLIENTE.Active()) << "the areas it opened are closed again";
  // errors[0] is evaluated only when the check fails, so an empty list is not indexed.
  EXPECT_TRUE(errors.empty()) << errors[0];
}

}  // namespace
