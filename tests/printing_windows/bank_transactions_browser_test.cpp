// The transactions look-up of the banks mode of the reprint window, on an
// installed company, driven with the keys a clerk uses.
#include "printing/windows/bank_transactions_browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/settings.h"
#include "core/prompt_service.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"

namespace {

// Each test starts with the same four transactions, the table open on the index FTB_KEYDOCUMENTO,
// and the program's messages collected in `shown` instead of waiting for a click.
class BankTransactionsBrowserTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    ASSERT_TRUE(sistema().InitConexionesDatos(false));
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      return mrOk;
    });
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(table, "Stransbanco" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    // Two cheques of BANCO1 are the rows a look-up should offer. The debit note differs only in
    // kind and the BANCO2 cheque only in bank, so a filter that ignores either one gives a wrong
    // count.
    for (const auto& [bank, kind, document] : std::vector<std::tuple<const char*, int32_t, const char*>>{
             {"BANCO1", kBancoCheques, "0001"},
             {"BANCO1", kBancoCheques, "0002"},
             {"BANCO1", kBancoNotasDebito, "0003"},
             {"BANCO2", kBancoCheques, "0009"}}) {
      table.Append();
      table.FieldByName("FTB_BANCO")->SetAsString(bank);
      table.FieldByName("FTB_TIPO")->SetAsInteger(kind);
      table.FieldByName("FTB_DOCUMENTO")->SetAsString(document);
      table.Post();
    }
    // Set after the rows are in, as the order the tests expect to find again once a look-up has
    // ended.
    table.SetIndexName("FTB_KEYDOCUMENTO");
  }
  void TearDown() override {
    table.Close();
    SetMessageDlgHandler(nullptr);
    InstalledCompanyTest::TearDown();
  }
  // Walks the table from its first row, so it moves the cursor; call it for documents that SetUp
  // added.
  int32_t KeyOf(const char* document) {
    table.First();
    while (!table.Eof() && table.FieldByName("FTB_DOCUMENTO")->AsString() != document) table.Next();
    return table.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }
  // Runs the look-up; `keys` is typed into the browser's list once it shows.
  bool LookUp(TFiltrosBanco& f, TLookUpBanco which, std::vector<int> keys, int* rows = nullptr) {
    // The browser may process events before it is modal: wait for it.
    std::function<void()> type = [&type, keys, rows] {
      // The look-up blocks in its own event loop, so the keys must come from a timer. Until the
      // browser is the active modal window, the function queues itself again and lets other events
      // run. Use LookUp only where a browser opens: the lambda refers to itself by reference and
      // must finish before this method returns.
      auto* browser = qobject_cast<TInfoTransaccionesBanco*>(QApplication::activeModalWidget());
      if (browser == nullptr) {
        QTimer::singleShot(0, type);
        return;
      }
      if (rows != nullptr) *rows = browser->GetActualRecordCount();
      for (int key : keys) QTest::keyClick(browser->ListItems, static_cast<Qt::Key>(key));
    };
    QTimer::singleShot(0, type);
    return LoadOperacionesBanco(nullptr, table, f, which);
  }
  nuxtor::TNUXTORTable table;
  std::vector<std::string> shown;
};

// Two refusals, each with its own message: first no bank, then a bank that has no credit notes
// among its rows. Both leave the filter's Desde empty and the table's index as it was.
TEST_F(BankTransactionsBrowserTest, NoBankOrNoTransactionsSaySoAndOpenNothing) {
  TFiltrosBanco f;
  EXPECT_FALSE(LoadOperacionesBanco(nullptr, table, f, kBancoDesde));
  f.CambioDeBanco("BANCO1");
  f.CambioDeTipo(kBancoNotasCredito);
  EXPECT_FALSE(LoadOperacionesBanco(nullptr, table, f, kBancoDesde));
  EXPECT_EQ(shown, (std::vector<std::string>{"Seleccione un banco primero.", "Archivo sin información."}));
  EXPECT_TRUE(f.Desde.empty());
  EXPECT_EQ(table.IndexName(), "FTB_KEYDOCUMENTO");
}

TEST_F(BankTransactionsBrowserTest, DesdeFillsBothEndsAndHastaOnlyItsOwn) {
  TFiltrosBanco f;
  f.CambioDeBanco("BANCO1");
  int rows = 0;
  // End goes to the last row and Return takes it. No kind is chosen here, so the two rows also
  // show that a fresh filter stands on cheques.
  ASSERT_TRUE(LookUp(f, kBancoDesde, {Qt::Key_End, Qt::Key_Return}, &rows));
  EXPECT_EQ(rows, 2) << "only the bank's cheques";
  EXPECT_EQ(f.Desde, "0002");
  EXPECT_EQ(f.Hasta, "0002");
  EXPECT_EQ(f.KeyDesde, std::to_string(KeyOf("0002")));
  EXPECT_EQ(f.KeyHasta, f.KeyDesde);

  // One row up from the last is 0001, which lies before Desde. The look-up keeps the ends as
  // picked: it neither swaps them nor moves Desde.
  ASSERT_TRUE(LookUp(f, kBancoHasta, {Qt::Key_End, Qt::Key_Up, Qt::Key_Return}));
  EXPECT_EQ(f.Desde, "0002");
  EXPECT_EQ(f.Hasta, "0001");
  EXPECT_EQ(f.KeyHasta, std::to_string(KeyOf("0001")));

  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(table.IndexName(), "FTB_KEYDOCUMENTO") << "the table's index given back";
}

}  // namespace
