// The bank area's leaves on a copy of the demo company, over its account
// "0102-0000-00-0000000001" with a fixed-balance row written here: the
// balances and formats windows read-only, their texts at two and four
// amount decimals, and the launchers the detail menus ask for.
#include "inquiry/leaves/info_bancos_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>

#include "core/widgets/kelvo_number_edit.h"
#include "masters/bancos_formatos_form.h"
#include "masters/bancos_saldos_form.h"
#include "tests/inquiry_leaves/leaves_fixture.h"

namespace {

constexpr const char* kAccount = "0102-0000-00-0000000001";

class InfoBancosTest : public LeafTest {
 protected:
  // The bank files are opened after the base has prepared the company. The spy notes the windows
  // asked for, so a test can check a launcher's request and its properties.
  void SetUp() override {
    LeafTest::SetUp();
    modules->BancosFiles.BancosOpenFiles();
    SetWindowFactorySpy([this](const TWindowRequest& request) { requests.push_back(request); });
  }
  // Writes the account's fixed-balance row, found later by type "6" and the account code. The
  // amounts all differ, so two fields swapped in a window would show up.
  void AddFixed(const std::vector<uint8_t>& last_operations) {
    AddRow("SFixed", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FX_TIPO")->SetAsString("6");
      t.FieldByName("FX_CODIGO")->SetAsString(kAccount);
      t.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr("1000"));
      t.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(Curr("50"));
      t.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(Curr("20"));
      t.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(Curr("1030"));
      t.FieldByName("FX_SALDO")->SetAsCurrency(Curr("980"));
      t.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Curr("1001"));
      t.FieldByName("FX_LASTOPERATION")->SetAsBytes(last_operations);
    });
  }
  // The leaf works on the record its table stands on, so the account is found before the table is
  // handed over. The leaf holds a plain pointer to that table and does not own it.
  std::unique_ptr<TKelvoInfoBancosForm> Leaf() {
    auto leaf = std::make_unique<TKelvoInfoBancosForm>(*modules);
    nuxtor::TNUXTORTable& accounts = Open("Sbancos");
    EXPECT_TRUE(accounts.FindKey({nuxtor::Variant(kAccount)}));
    leaf->TableSource = &accounts;
    return leaf;
  }
  std::vector<TWindowRequest> requests;
};

TEST_F(InfoBancosTest, TheFirstSummaryAtTwoAndFourDecimals) {
  RegUltimasOperaciones first;
  first.NoCheques = 3;
  first.MtoCheques = Curr("1250");
  first.Monto = Curr("800");
  first.FactorC = Curr("1030");
  // The count is padded to 5 characters and the amount to 20. With four decimals the extra digits
  // take up padding, so the text keeps its length.
  const TBankSummaryTexts two = BankSummaryTexts(first, 2);
  EXPECT_EQ(two.Cheques, "    3 x             1,250.00");
  EXPECT_EQ(two.Saldo, "              800.00");
  EXPECT_EQ(two.SaldoFinal, "            1,030.00");
  EXPECT_EQ(two.NotasD, "    0 x                 0.00");
  EXPECT_TRUE(two.Fecha.empty()) << "a summary dated 0 leaves the date label as it is";
  EXPECT_EQ(BankSummaryTexts(first, 4).Cheques, "    3 x           1,250.0000");
}

TEST_F(InfoBancosTest, BalancesAndFormatsOpenReadOnlyFromTheFixedRow) {
  {
    // Without the account's fixed-balance row neither window opens.
    if (nuxtor::TNUXTORTable* row = Fixed("6", kAccount)) row->Delete();
    auto leaf = Leaf();
    EXPECT_FALSE(leaf->ActiveSaldos());
    EXPECT_FALSE(leaf->ActiveFormatos());
  }
  RegUltimasOperaciones first;
  first.Fecha = 46000;
  first.NoCheques = 3;
  first.MtoCheques = Curr("1250");
  // Puts the summary in place 1 of an otherwise empty image, in the bytes that the
  // FX_LASTOPERATION field stores.
  AddFixed(UltimasOperacionesImage({}, 1, first));
  nuxtor::TNUXTORTable& accounts = Open("Sbancos");
  // Edit changes the record the table stands on, so the account must be found first. The three
  // formats are posted before the new leaf is made.
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant(kAccount)}));
  accounts.Edit();
  accounts.FieldByName("FB_FORMATOCHEQUES")->SetAsString("CHEQUE BDV");
  accounts.FieldByName("FB_FORMATOSNCREDITO")->SetAsString("NC BDV");
  accounts.FieldByName("FB_FORMATOSNDEBITOS")->SetAsString("ND BDV");
  accounts.Post();
  auto leaf = Leaf();
  std::vector<std::string> balances;
  std::string cheques, title;
  bool read_only = false;
  // The handler is set up before the window is opened, because ActiveSaldos does not return while
  // the modal window is up. It copies out what the checks need and then rejects the window, which
  // lets the call end.
  WhenModal<TKelvoBancosSaldosForm>([&](TKelvoBancosSaldosForm& window) {
    title = window.windowTitle().toStdString();
    read_only = window._ReadOnly;
    for (TKelvoNumberEdit* edit : {window.Edit_SaldoAnterior, window.Edit_Transito, window.Edit_Diferido,
                                   window.Edit_SaldoActual, window.Edit_SaldoDisponible})
      balances.push_back(edit->Value().ToFixedString(2));
    cheques = window.Label_Cheques->text().toStdString();
    window.grab().save(QDir(KELVO_SCREENSHOT_DIR).filePath("bank_balances.png"));
    window.reject();
  });
  // True although the window was rejected: the result says that it opened, not how it was closed.
  EXPECT_TRUE(leaf->ActiveSaldos());
  EXPECT_EQ(title, std::string("Saldos de : ") + kAccount + " Banco de Venezuela");
  EXPECT_TRUE(read_only);
  // In the order of the edits: FX_COSTOINICIALINV, FX_SALDOADELANTOEXT, FX_SALDOADELANTO,
  // FX_SALDOMONEDAEXT and FX_SALDO.
  EXPECT_EQ(balances, (std::vector<std::string>{"1000.00", "50.00", "20.00", "1030.00", "980.00"}));
  EXPECT_EQ(cheques, "    3 x             1,250.00");

  std::vector<std::string> combos;
  int deposits = -1;
  std::string next_cheque;
  WhenModal<TKelvoBancosFormatosForm>([&](TKelvoBancosFormatosForm& window) {
    read_only = window._ReadOnly;
    // Joins the text shown and the number of items, so "CHEQUE BDV/1" means that the account's
    // format is the one entry in the list.
    for (QComboBox* combo : {window.Formato_Cheques, window.Formato_Creditos, window.Formato_Debitos})
      combos.push_back(combo->currentText().toStdString() + "/" + std::to_string(combo->count()));
    deposits = window.Formato_Depositos->count();
    next_cheque = window.Edit_Cheque->Value().ToFixedString(2);
    window.reject();
  });
  // Still true from the balances window; without this reset the check below would pass even if the
  // formats window never set it. The handler runs later, inside ActiveFormatos.
  read_only = false;
  EXPECT_TRUE(leaf->ActiveFormatos());
  EXPECT_TRUE(read_only);
  EXPECT_EQ(combos, (std::vector<std::string>{"CHEQUE BDV/1", "NC BDV/1", "ND BDV/1"}));
  // No deposit format was written to the account, so that list stays empty.
  EXPECT_EQ(deposits, 0);
  // The next cheque number is the 1001 stored in FX_EXISTENCIA, read through a numeric edit and so
  // shown with decimals.
  EXPECT_EQ(next_cheque, "1001.00");
}

TEST_F(InfoBancosTest, ConceptPayeeAndCurrencyActions) {
  AddRow("Sconceptos", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FBC_CODIGO")->SetAsString("CH");
    t.FieldByName("FBC_DESCRIPCION")->SetAsString("Cheques");
  });
  TKelvoInfoConceptosForm concepts(*modules);
  nuxtor::TNUXTORTable& table = Open("Sconceptos");
  ASSERT_TRUE(table.FindKey({nuxtor::Variant("CH")}));
  concepts.TableSource = &table;
  // The new concept has no operations, so this action ends in a message and asks for no window.
  concepts.ActiveSubMenu(9);
  EXPECT_EQ(prompts, (std::vector<std::string>{"No existen operaciones registradas."}));
  EXPECT_TRUE(requests.empty());
  concepts.ActiveSubMenu(10);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoSelectReportesBancosForm");
  EXPECT_EQ(requests[0].Properties.value("SourceReporte").toInt(), 3);
  // The key passed on is the code of the record the table stands on, which is why "CH" was found
  // before the actions.
  EXPECT_EQ(requests[0].Properties.value("KeyOrigen").toString(), "CH");
  EXPECT_TRUE(requests[0].Properties.value("InsideModule").toBool());

  TKelvoInfoMonedasForm currencies(*modules);
  EXPECT_EQ(currencies.TitModule(20), "Monto Notas crédito ");
  EXPECT_EQ(currencies.TitModule(21), "Estadistica");
  TKelvoInfoBeneficiariosForm payees(*modules);
  // The payees' titles for kinds 0 to 3 must match those of the concepts. The literal check after
  // the loop makes sure that they don't agree merely by both being empty.
  for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(payees.TitModule(kind), concepts.TitModule(kind));
  EXPECT_EQ(payees.TitModule(2), "Total Créditos $ ");
}

}  // namespace
