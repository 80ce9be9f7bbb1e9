// The bank account screen and its companion windows on a demo company,
// offscreen: the balances recalculated from the transactions (amounts worked
// out by hand), the last 20 transactions, the enabling rules, a new account
// included by keys with its opening movement and reconciliation date in one
// transaction, a failure at every write leaving every table as it was, the
// balances row changed meanwhile (message 69, the links still saved), the
// delete refused by a transaction, the print-format lists, and the ledger
// links window.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListView>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/last_operations.h"
#include "core/schema/schema_registry.h"
#include "engine/cursor/data_cursor.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/record_chooser.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/browser/info_form.h"
#include "masters/bancos_form.h"
#include "masters/bancos_formatos_form.h"
#include "masters/bancos_saldos_form.h"
#include "masters/bank_balances.h"
#include "masters/cuentas_contables_form.h"
#include "tests/masters_windows/accounting_tables.h"
#include "tests/masters_windows/master_company_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace {

// Drives the bank account screen with keys and clicks, then reads the tables back to check what
// each save stored. The include helper fills the screen and answers the balances window that the
// save opens, and most tests start from it. An account is spread over three tables: Sbancos has
// the account, SFixed its balances row under type "6", and Stransbanco its movements. Modal
// windows block the call that opens them, so their steps are registered beforehand or run from a
// timer. Other tests call the balance model directly on rows they append themselves, and the last
// fixture adds an accounting company in the test folder.
struct TMovement {
  const char* Document;
  int Type;  // 0 cheque, 1 debit, 2 deposit, 3 credit
  const char* Amount;
  const char* Status = "";
  bool Waiting = false;
};

// Tool buttons are clicked by tag: 5 starts an include, 6 searches, 7 deletes, 8 saves and 9 opens
// the balances window. Operacion reads 1 while including and 2 while modifying.
class BancosTest : public MasterCompanyTest {
 protected:
  void CreateBanks() {
    Create([](TKelvoDataModules& m) { return std::make_unique<TBancosForm>(m); });
  }
  TBancosForm& Banks() { return As<TBancosForm>(); }
  nuxtor::TNUXTORTable& Movements() { return Open("Stransbanco"); }
  // Appends the rows straight to the table, past the screen, so the balances row is not updated
  // and goes stale until a recalculation. Status "X" marks a reconciled movement, and Waiting one
  // not yet released.
  void AddMovements(const std::string& account, const std::vector<TMovement>& rows) {
    nuxtor::TNUXTORTable& table = Movements();
    for (const TMovement& row : rows) {
      table.Append();
      table.FieldByName("FTB_BANCO")->SetAsString(account);
      table.FieldByName("FTB_TIPO")->SetAsInteger(row.Type);
      table.FieldByName("FTB_DOCUMENTO")->SetAsString(row.Document);
      table.FieldByName("FTB_STATUS")->SetAsString(row.Status);
      table.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(row.Waiting);
      table.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(row.Amount));
      table.Post();
    }
  }
  // A deferred deposit lives in its own table, not among the movements. Lines with `visible` false
  // are there to show that they are left out of the transit total.
  void AddDeferred(const std::string& account, const char* amount, bool visible) {
    nuxtor::TNUXTORTable& table = Open("STransCuentas");
    table.Append();
    table.FieldByName("FE_TIPOOPERACION")->SetAsInteger(1);
    table.FieldByName("FE_CODECUENTA")->SetAsString(account);
    table.FieldByName("FE_VISIBLE")->SetAsBoolean(visible);
    table.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
    table.Post();
  }
  // Writes the balances row with only the reconciled amount. The other balances stay unset, so
  // whatever a test later reads in them was put there by the recalculation.
  void AddFixed(const std::string& account, const char* reconciled) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("6");
    fixed.FieldByName("FX_CODIGO")->SetAsString(account);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr(reconciled));
    fixed.Post();
  }
  // Runs the model on the data module's own tables, so OpenBankTables must have been called first.
  TBankRecalc Recalculate(const std::string& account) {
    TBankBalances model(modules->BancosFiles.FTB_TRANBANCOS, modules->BancosFiles.FTB_TRANSCUENTAS,
                        modules->SistemaFiles.FX_FIXED);
    return model.Recalculate(account);
  }
  void OpenBankTables() {
    modules->SistemaFiles.SistemaOpenFiles();
    modules->BancosFiles.BancosOpenFiles();
  }

  // Includes an account by keys: number, name, currency; the balances
  // window asked for at the save gets `opening` and `date` and is confirmed
  // (after one No when `refuse_first`).
  void IncludeAccount(const std::string& account, const QString& opening, const QString& date,
                      bool refuse_first = false) {
    // The order matters: the include must be started before the edits are typed into, and the
    // balances window's step registered before the save, which does not return until that window
    // closes.
    Click(5);
    Type("EditNocuenta", QString::fromStdString(account));
    Type("EditDescripcion", "Banco del Sur");
    Type("EditMoneda", "BOLIVARES");
    // One answer is used for each question, in order. With `refuse_first` the first acceptance
    // meets No and the second Yes.
    answers = refuse_first ? std::deque<TModalResult>{mrNo, mrYes} : std::deque<TModalResult>{mrYes};
    bool kept_open = false;
    OnModal<TKelvoBancosSaldosForm>([&](TKelvoBancosSaldosForm& window) {
      EXPECT_TRUE(window.Edit_UltimaConcilacion->isEnabled());
      QTest::keyClicks(window.Edit_SaldoAnterior, opening);
      window.Edit_UltimaConcilacion->setFocus();
      QTest::keyClicks(window.Edit_UltimaConcilacion, date);
      window.B_Aceptar001->click();
      if (refuse_first) {
        kept_open = window.isVisible();
        // The amount and the date are not typed again: after a No the window still holds them.
        window.B_Aceptar001->click();
      }
    });
    Click(8);
    // A failed ASSERT leaves only this helper; the calling test goes on, so its own checks on the
    // tables still matter.
    ASSERT_TRUE(errors.empty()) << errors[0];
    if (refuse_first) {
      EXPECT_TRUE(kept_open) << "No keeps the balances window";
    }
  }
  std::vector<std::string> Rows(const std::string& account) {
    std::vector<std::string> rows;
    for (const std::string& row : TableRows(*modules, "Stransbanco"))
      if (row.rfind(account + "|", 0) == 0) rows.push_back(row);
    return rows;
  }
};

// --- Recalculation ---

TEST_F(BancosTest, RecalculationFollowsTheReleasedAndWaitingMovements) {
  OpenBankTables();
  // In the formula below, A is the transit amount, B the deferred one and C the net of released
  // movements, where deposits and credits add and cheques and debits subtract. For "deposit
  // waiting", A = 200, B = 0 and C = −50: current is 1000 + 200 − 0 − 50 − 200 = 950 and available
  // 1000 − 50 − 200 = 750. For "debit waiting", B = 80 and C = 20, which gives 940 and 1020.
  struct TCase {
    const char* Name;
    std::vector<TMovement> Rows;
    // F drops the reconciled amount when the opening movement is itself unreconciled. Without
    // that, the third case would count the 1,000.00 twice and give 2150; with F = 0 it is 0 + 1000
    // + 200 − 50 = 1150. In the first case the opening has status "X", so it is left out of C and
    // counted through P.
    const char *Transit, *Deferred, *Current, *Available;
  };
  // P = 1,000.00 reconciled. Current = P·F + |A| − |B| + C − A, available = P·F + C − A.
  const std::vector<TCase> cases = {
      {"released", {{"INICIO", 3, "1000", "X"}, {"D1", 2, "200"}, {"C1", 0, "50"}}, "0", "0", "1150", "1150"},
      {"deposit waiting",
       {{"INICIO", 3, "1000", "X"}, {"D1", 2, "200", "", true}, {"C1", 0, "50"}},
       "200",
       "0",
       "950",
       "750"},
      {"opening out of reconciliation",
       {{"INICIO", 3, "1000"}, {"D1", 2, "200"}, {"C1", 0, "50"}},
       "0",
       "0",
       "1150",
       "1150"},
      {"debit waiting", {{"N1", 1, "80", "", true}, {"D1", 3, "20"}}, "0", "80", "940", "1020"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets an account of its own, R-1 to R-4, so the rows of earlier cases cannot enter
    // its sums.
    const std::string account = "R-" + std::to_string(++n);
    AddFixed(account, "1000");
    AddMovements(account, c.Rows);
    const TBankRecalc result = Recalculate(account);
    EXPECT_TRUE(result.Stored);
    EXPECT_EQ(result.Transit, Curr(c.Transit));
    EXPECT_EQ(result.Deferred, Curr(c.Deferred));
    EXPECT_EQ(result.Current, Curr(c.Current));
    EXPECT_EQ(result.Available, Curr(c.Available));
    // The result is checked twice, as returned and as stored. FX_SALDOMONEDAEXT takes the current
    // balance, FX_SALDO the available one and FX_SALDOADELANTOEXT the transit, while the
    // reconciled amount is an input that must come through unchanged.
    nuxtor::TNUXTORTable* fixed = Fixed("6", account);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->FieldByName("FX_SALDOMONEDAEXT")->AsCurrency(), Curr(c.Current));
    EXPECT_EQ(fixed->FieldByName("FX_SALDO")->AsCurrency(), Curr(c.Available));
    EXPECT_EQ(fixed->FieldByName("FX_SALDOADELANTOEXT")->AsCurrency(), Curr(c.Transit));
    EXPECT_EQ(fixed->FieldByName("FX_COSTOINICIALINV")->AsCurrency(), Curr("1000")) << "never changed";
  }
}

TEST_F(BancosTest, DeferredDepositsAddOnlyTheirVisibleLinesToTransit) {
  OpenBankTables();
  AddFixed("DF-1", "1000");
  AddMovements("DF-1", {{"INICIO", 3, "1000", "X"}});
  AddDeferred("DF-1", "300", true);
  AddDeferred("DF-1", "100", false);
  // A visible line of another account: were the sum not limited to DF-1, transit would be 1299
  // instead of 300.
  AddDeferred("OTRA", "999", true);
  const TBankRecalc result = Recalculate("DF-1");
  EXPECT_EQ(result.Transit, Curr("300"));
  EXPECT_EQ(result.Current, Curr("1000"));   // 1000 + 300 − 0 + 0 − 300
  EXPECT_EQ(result.Available, Curr("700"));  // 1000 + 0 − 300
  // Without a balances row the values are only shown.
  AddMovements("SIN-FILA", {{"D1", 2, "10"}});
  const TBankRecalc shown = Recalculate("SIN-FILA");
  // With no balances row there is no reconciled amount either, so the one deposit of 10 is the
  // whole current balance.
  EXPECT_FALSE(shown.Stored);
  EXPECT_EQ(shown.Current, Curr("10"));
}

TEST_F(BancosTest, TheLastTwentyTransactions) {
  OpenBankTables();
  // Twenty-five movements show that the oldest are dropped, and exactly twenty that none is lost
  // at the limit.
  for (const auto& [account, count] : {std::pair{std::string("L25"), 25}, std::pair{std::string("L20"), 20}}) {
    std::vector<TMovement> rows;
    std::vector<std::string> names;
    // All the names are built before a row points at one. The rows keep bare c_str() pointers, and
    // a vector that grew afterwards would move its strings and leave those pointers dangling.
    for (int i = 1; i <= count; ++i) names.push_back("DOC" + std::to_string(i));
    for (const std::string& name : names) rows.push_back({name.c_str(), 2, "1"});
    AddMovements(account, rows);
    nuxtor::TNUXTORTable& table = modules->BancosFiles.FTB_TRANBANCOS;
    TBankBalances model(table, modules->BancosFiles.FTB_TRANSCUENTAS, modules->SistemaFiles.FX_FIXED);
    // The call leaves the table itself narrowed to the listed movements, which is why the loop
    // below can read them from `table`.
    EXPECT_EQ(model.ActivarLastTen(account), 20);
    std::vector<std::string> listed;
    for (table.First(); !table.Eof(); table.Next()) listed.push_back(table.FieldByName("FTB_DOCUMENTO")->AsString());
    ASSERT_EQ(listed.size(), 20u) << account;
    // With 25 movements the list starts at DOC6 (25 − 19) and ends at DOC25; with 20 it starts at
    // DOC1.
    EXPECT_EQ(listed.front(), "DOC" + std::to_string(count - 19));
    EXPECT_EQ(listed.back(), "DOC" + std::to_string(count));
    // Lifts the range, so that the next account does not start on a table still narrowed to this
    // one.
    table.CancelRange();
  }
}

TEST_F(BancosTest, EnablingRules) {
  struct TCase {
    const char* User;
    uint8_t Op;
    bool ReadOnly, TransitBefore;
    TBalanceEnabling Expected;  // Ultima, Saldos, Fecha, TransitDeferred, Actual, Recalcular
  };
  // In order: user 1 modifying with earlier transit, user 2 modifying without it, user 1
  // including, and user 1 on a read-only record. The date can be edited only in the include, and
  // the balances are closed only in the read-only case.
  const TCase cases[] = {
      {"1", 2, false, true, {true, true, false, true, true, true}},
      {"2", 2, false, false, {true, true, false, false, true, false}},
      {"1", 1, false, true, {false, true, true, false, false, false}},
      {"1", 0, true, true, {true, false, false, true, true, false}},
  };
  for (const TCase& c : cases) {
    const TBalanceEnabling e = TBankBalances::Enabling(c.User, c.Op, c.ReadOnly, c.TransitBefore);
    SCOPED_TRACE(std::string(c.User) + "/" + std::to_string(c.Op));
    EXPECT_EQ(e.Ultima, c.Expected.Ultima);
    EXPECT_EQ(e.Saldos, c.Expected.Saldos);
    EXPECT_EQ(e.Fecha, c.Expected.Fecha);
    EXPECT_EQ(e.TransitDeferred, c.Expected.TransitDeferred);
    EXPECT_EQ(e.Actual, c.Expected.Actual);
    EXPECT_EQ(e.Recalcular, c.Expected.Recalcular);
  }
  // A user other than "1" never gets the recalculation nor edits transit.
  Settings().ActiveUser = "2";
  TKelvoBancosSaldosForm window(*modules);
  // The operation and the active user are both set before show(), so the window has them when it
  // appears.
  window.SourceOp = 2;
  window.show();
  EXPECT_FALSE(window.B_Recalcular022->isVisible());
  EXPECT_FALSE(window.Edit_Transito->isEnabled());
  EXPECT_FALSE(window.Edit_Diferido->isEnabled());
  EXPECT_EQ(TBankBalances::CloseQuestion("01/02/2024", Curr("1500"), 2),
            "Seguro de incluir el banco con un saldo conciliado al 01/02/2024 de 1,500.00");
}

// --- The account screen ---

TEST_F(BancosTest, ANewAccountGetsItsOpeningMovementAndBalancesInOneSave) {
  CreateBanks();
  // The No given first also proves that a refused question writes nothing: a single movement is
  // expected below.
  IncludeAccount("0102-1", "1500", "01/02/2024", true);
  EXPECT_TRUE(Prompted("Seguro de incluir el banco con un saldo conciliado al 01/02/2024 de 1,500.00"));
  const std::vector<std::string> rows = Rows("0102-1");
  ASSERT_EQ(rows.size(), 1u);
  nuxtor::TNUXTORTable& movements = Movements();
  movements.First();
  while (!movements.Eof() && movements.FieldByName("FTB_BANCO")->AsString() != "0102-1") movements.Next();
  ASSERT_FALSE(movements.Eof());
  EXPECT_EQ(movements.FieldByName("FTB_DOCUMENTO")->AsString(), "INICIO");
  EXPECT_EQ(movements.FieldByName("FTB_TIPO")->AsInteger(), 3);
  // The opening movement is stored as reconciled. Its amount is already in FX_COSTOINICIALINV, so
  // a later recalculation leaves the movement out and does not count the 1,500.00 twice.
  EXPECT_EQ(movements.FieldByName("FTB_STATUS")->AsString(), "X");
  EXPECT_EQ(movements.FieldByName("FTB_MONTO")->AsCurrency(), Curr("1500"));
  EXPECT_EQ(movements.FieldByName("FTB_BENEFICIARIO")->AsString(), "MOVIMIENTO DE APERTURA");
  nuxtor::TNUXTORTable& accounts = Open("Sbancos");
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant("0102-1")}));
  EXPECT_EQ(movements.FieldByName("FTB_MONEDAORIGINAL")->AsString(), accounts.FieldByName("FB_MONEDA")->AsString());
  // Dates are day counts from 30 December 1899, and 45323 is 1 February 2024. Read month first,
  // the typed 01/02/2024 would be 2 January, 45293.
  EXPECT_EQ(movements.FieldByName("FTB_FECHA")->AsDateTime(), 45323.0);
  nuxtor::TNUXTORTable* fixed = Fixed("6", "0102-1");
  ASSERT_NE(fixed, nullptr);
  // With a single reconciled movement and nothing waiting, the reconciled, current and available
  // balances all equal the opening amount.
  for (const char* field : {"FX_COSTOINICIALINV", "FX_SALDOMONEDAEXT", "FX_SALDO"})
    EXPECT_EQ(fixed->FieldByName(field)->AsCurrency(), Curr("1500")) << field;
  for (const char* field : {"FX_SALDOADELANTOEXT", "FX_SALDOADELANTO"})
    EXPECT_EQ(fixed->FieldByName(field)->AsCurrency(), Currency()) << field;
  // The last operations are a fixed-size block of bytes. The reconciliation date is a double at
  // offset 32, the fifth eight-byte place, and the rest of the block must stay zero. The
  // comparison covers the whole block, so a date written at another offset fails too.
  std::vector<uint8_t> expected(kUltimasOperacionesSize, 0);
  const double date = 45323.0;
  std::memcpy(expected.data() + 32, &date, 8);
  EXPECT_EQ(fixed->FieldByName("FX_LASTOPERATION")->AsBytes(), expected);
}

TEST_F(BancosTest, TheOpeningBalanceGivesTheMovementsKind) {
  CreateBanks();
  // A negative opening becomes a debit (type 1) with its amount made positive, so −200 is stored
  // as 200. An opening of zero writes no movement but still creates the balances row.
  IncludeAccount("N-200", "-200", "01/02/2024");
  IncludeAccount("N-0", "0", "01/02/2024");
  IncludeAccount("N-SIN-FECHA", "10", "");
  nuxtor::TNUXTORTable& movements = Movements();
  int negative = 0;
  for (movements.First(); !movements.Eof(); movements.Next()) {
    if (movements.FieldByName("FTB_BANCO")->AsString() != "N-200") continue;
    ++negative;
    EXPECT_EQ(movements.FieldByName("FTB_TIPO")->AsInteger(), 1);
    EXPECT_EQ(movements.FieldByName("FTB_MONTO")->AsCurrency(), Curr("200"));
  }
  // The checks inside the loop would pass unnoticed if no row matched, so the count proves that
  // there was exactly one.
  EXPECT_EQ(negative, 1);
  EXPECT_TRUE(Rows("N-0").empty());
  ASSERT_NE(Fixed("6", "N-0"), nullptr);
  // Without a reconciliation date the list of last operations stays empty.
  EXPECT_TRUE(Fixed("6", "N-SIN-FECHA")->FieldByName("FX_LASTOPERATION")->AsBytes().empty());
}

// Account numbers take up to 40 characters: two that differ only past the
// 30th keep a balances row each, under their whole number.
TEST_F(BancosTest, LongAccountNumbersKeepTheirOwnBalancesRow) {
  const std::string first = "0134-0001-22-1234567890-SUCURSAL-01";
  const std::string second = "0134-0001-22-1234567890-SUCURSAL-02";
  // Guards the test's premise: the two numbers differ only in their 35th character, so a key cut
  // at 30 would make them equal.
  ASSERT_EQ(first.size(), 35u);
  CreateBanks();
  IncludeAccount(first, "1234.56", "01/02/2024");
  IncludeAccount(second, "-78.9", "01/02/2024");
  nuxtor::TNUXTORTable& fixed = Open("SFixed");
  // Keyed by the stored code. A shortened code would leave the whole number absent from the map,
  // and the lookup below would then give a zero amount and fail.
  std::map<std::string, Currency> balances;
  for (fixed.First(); !fixed.Eof(); fixed.Next())
    if (fixed.FieldByName("FX_TIPO")->AsString() == "6")
      balances[fixed.FieldByName("FX_CODIGO")->AsString()] = fixed.FieldByName("FX_COSTOINICIALINV")->AsCurrency();
  EXPECT_EQ(balances[first], Curr("1234.56"));
  EXPECT_EQ(balances[second], Curr("-78.9"));
  EXPECT_EQ(Rows(first).size(), 1u);
  EXPECT_EQ(Rows(second).size(), 1u);
}

TEST_F(BancosTest, AFailureAtAnyWriteOfAnIncludeLeavesEveryTableAsItWas) {
  CreateBanks();
  kelvo_test::TWriteFaults faults(Banks().SaveTables(), false);
  // The three tables an include writes, each row prefixed with its table's name, so one comparison
  // covers them all and a difference shows where it lies.
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"Sbancos", "SFixed", "Stransbanco"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  };
  // A complete include of another account tells how many writes there are to fail. If the save
  // gains or loses a write, the next line fails first and the number has to be looked at again.
  const int total = faults.Count([&] { IncludeAccount("K-0", "100", "01/02/2024"); });
  ASSERT_EQ(total, 3);  // the movement, the balances row, the account
  faults.EachWriteFails(
      total,
      [&] {
        // Typed on the first round only. After a failed save the screen keeps what was entered,
        // and typing again would add to it. No click on 5 is needed, as the screen is already in a
        // new include after K-0 was saved.
        if (Edit("EditNocuenta")->text().isEmpty()) {
          Type("EditNocuenta", "K-1");
          Type("EditDescripcion", "Banco");
          Type("EditMoneda", "BOLIVARES");
        }
        // The question and the balances window come back at every attempt, so both are prepared
        // anew each time.
        answers = {mrYes};
        OnModal<TKelvoBancosSaldosForm>([](TKelvoBancosSaldosForm& window) {
          QTest::keyClicks(window.Edit_SaldoAnterior, "100");
          window.B_Aceptar001->click();
        });
      },
      [&] { Click(8); }, snapshot,
      [&] {
        EXPECT_EQ(errors, std::vector<std::string>{kelvo_test::TWriteFaults::kFailure});
        errors.clear();
        // The include is still open after the failure, so the clerk can simply save again.
        EXPECT_EQ(screen->Operacion, 1);
      });
  // Saved whole at last.
  answers = {mrYes};
  // The opening amount is not typed this time. The three writes and the one movement checked below
  // show that it survived the failed attempts; an opening of zero would have written no movement.
  OnModal<TKelvoBancosSaldosForm>([](TKelvoBancosSaldosForm& window) { window.B_Aceptar001->click(); });
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(faults.Writes(), total);
  EXPECT_EQ(Rows("K-1").size(), 1u);
}

TEST_F(BancosTest, BalancesChangedMeanwhileKeepTheirBytesButTheAccountAndLinksAreSaved) {
  CreateBanks();
  IncludeAccount("M-1", "500", "01/02/2024");
  Choose("M-1");
  ASSERT_EQ(screen->Operacion, 2);
  EXPECT_EQ(Banks().Saldos->Edit_SaldoAnterior->Value(), Curr("500"));
  {
    // Changes the row behind the screen's back: the account was loaded by Choose, so the save will
    // find a balances row different from the one it read.
    nuxtor::TNUXTORTable* fixed = Fixed("6", "M-1");
    fixed->Edit();
    fixed->FieldByName("FX_SALDO")->SetAsCurrency(Curr("123.45"));
    fixed->Post();
  }
  Type("EditDescripcion", "Banco Renombrado");
  // The ledger links are edits of a companion window but fields of the account row in Sbancos, so
  // they are saved even when the balances are not.
  Banks().Cuentas->EditBancosCuenta->setText("1.01.001");
  Banks().Cuentas->EditBancosConceptos->setText("DEP");
  // Emptied right before the save, so that the message found afterwards can only come from it.
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(Prompted(kMessage69));
  nuxtor::TNUXTORTable& accounts = Open("Sbancos");
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant("M-1")}));
  EXPECT_EQ(accounts.FieldByName("FB_DESCRIPCION")->AsString(), "Banco Renombrado");
  EXPECT_EQ(accounts.FieldByName("FB_CUENTABANCO")->AsString(), "1.01.001");
  EXPECT_EQ(accounts.FieldByName("FB_CONCEPTOBANCO")->AsString(), "DEP");
  // The other writer's amount stays: the save must not put back the balances it loaded before the
  // change.
  EXPECT_EQ(Fixed("6", "M-1")->FieldByName("FX_SALDO")->AsCurrency(), Curr("123.45"));
}

TEST_F(BancosTest, RecalculatingDuringAnEditWritesAtOnceAndTheSaveThenShows69) {
  CreateBanks();
  IncludeAccount("RC-1", "1000", "01/02/2024");
  // Added past the screen, so the stored balances still say 1000 while the movements give 1000 +
  // 200 − 50 = 1150.
  AddMovements("RC-1", {{"D1", 2, "200"}, {"C1", 0, "50"}});
  Choose("RC-1");
  ASSERT_EQ(screen->Operacion, 2);
  bool recalculated = false;
  OnModal<TKelvoBancosSaldosForm>([&](TKelvoBancosSaldosForm& window) {
    recalculated = window.B_Recalcular022->isVisible();
    // The recalculation writes the balances row itself, without waiting for the screen's save.
    // That save then finds the row changed since Choose loaded it and shows message 69, though the
    // change came from this same screen.
    window.B_Recalcular022->click();
    EXPECT_EQ(window.Edit_SaldoActual->Value(), Curr("1150"));
    EXPECT_EQ(window.Edit_SaldoDisponible->Value(), Curr("1150"));
    window.B_Aceptar001->click();
  });
  Click(9);
  EXPECT_TRUE(recalculated) << "user 1 modifying sees \"&Recalcular\"";
  EXPECT_EQ(Fixed("6", "RC-1")->FieldByName("FX_SALDO")->AsCurrency(), Curr("1150")) << "written at once";
  // The recent transactions: the account's rows in the browser.
  int listed = 0;
  OnModal<TKelvoInfoForm>([&](TKelvoInfoForm& info) {
    nuxtor::TNUXTORTable& table = modules->BancosFiles.FTB_TRANBANCOS;
    // Counted while the browser is open, through the module's table that the browser lists from.
    for (table.First(); !table.Eof(); table.Next()) ++listed;
    info.reject();
  });
  Banks().Saldos->B_Ultima006Click();
  EXPECT_EQ(listed, 3);  // the opening movement and the two
  prompts.clear();
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_TRUE(Prompted(kMessage69));
  // The recalculated amount is still there: the save neither repeated the write nor undid it.
  EXPECT_EQ(Fixed("6", "RC-1")->FieldByName("FX_SALDO")->AsCurrency(), Curr("1150"));
}

TEST_F(BancosTest, TheSearchListsTheAccountsAndLoadsTheChosenOne) {
  CreateBanks();
  IncludeAccount("0001-S", "700", "01/02/2024");  // first in the order of account numbers
  // Leaves the include that is open after the save, so that the search starts from an idle screen.
  bool cancel = true;
  screen->CancelarOperacion(250, cancel);
  OnModal<TKelvoInfoForm>([&](TKelvoInfoForm& browser) {
    // Row 0 is the new account only because its number sorts before the demo company's accounts.
    browser.ListItems->setCurrentIndex(browser.ListItems->model()->index(0, 0));
    QTest::keyClick(browser.ListItems, Qt::Key_Return);
  });
  Click(6);
  ASSERT_EQ(screen->Operacion, 2);
  EXPECT_EQ(Edit("EditNocuenta")->text(), "0001-S");
  EXPECT_EQ(Banks().Saldos->Edit_SaldoAnterior->Value(), Curr("700"));
  // The flag must be down again once the browser has closed.
  EXPECT_FALSE(screen->InsideInfo);
}

TEST_F(BancosTest, AnAccountWithATransactionIsNotDeleted) {
  CreateBanks();
  // An opening of zero creates no movement, so the cheque added next is the only one that can stop
  // the delete.
  IncludeAccount("D-1", "0", "01/02/2024");
  AddMovements("D-1", {{"CH-1", 0, "10", "X"}});
  Choose("D-1");
  // The clerk confirms, so the refusal comes from the movement and not from the answer.
  answers = {mrYes};
  Click(7);
  EXPECT_TRUE(Prompted(kMessage4));
  EXPECT_TRUE(Open("Sbancos").FindKey({nuxtor::Variant("D-1")}));
}

TEST_F(BancosTest, OpensFromTheMenuAndIncludesAnAccount) {
  RegisterBancosForm(*modules);
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  const char* shots = std::getenv("KELVO_SCREENSHOT");
  bool shown = false;
  QTimer poll;
  poll.setInterval(10);
  // Triggering the menu item opens the screen modally and does not return until it closes, so the
  // whole session runs inside this timer's slot.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* banks = qobject_cast<TBancosForm*>(QApplication::activeModalWidget());
    if (banks == nullptr) return;
    poll.stop();
    shown = true;
    EXPECT_EQ(banks->windowTitle().toStdString().rfind("Archivo de Bancos", 0), 0u);
    QTest::mouseClick(banks->ToolButton(5), Qt::LeftButton);
    for (const auto& [name, text] : {std::pair{"EditNocuenta", "0134-0001"}, std::pair{"EditDescripcion", "Banesco"},
                                     std::pair{"EditMoneda", "BOLIVARES"}}) {
      auto* edit = banks->findChild<QLineEdit*>(name);
      edit->setFocus();
      QTest::keyClicks(edit, text);
      QTest::keyClick(edit, Qt::Key_Return);
    }
    answers = {mrYes};
    // A second timer is needed because the save below blocks in turn on the balances window, while
    // the outer timer is already stopped. It can be a local: the click on 8 returns only after
    // that window has closed.
    QTimer inner;
    inner.setInterval(10);
    QObject::connect(&inner, &QTimer::timeout, [&] {
      auto* balances = qobject_cast<TKelvoBancosSaldosForm*>(QApplication::activeModalWidget());
      if (balances == nullptr) return;
      inner.stop();
      QTest::keyClicks(balances->Edit_SaldoAnterior, "2500");
      balances->Edit_UltimaConcilacion->setFocus();
      QTest::keyClicks(balances->Edit_UltimaConcilacion, "01/02/2024");
      // Pictures are saved only when KELVO_SCREENSHOT is set; its value is the start of their file
      // names.
      if (shots != nullptr) balances->grab().save(QString::fromUtf8(shots) + "-saldos.png");
      balances->B_Aceptar001->click();
    });
    inner.start();
    QTest::mouseClick(banks->ToolButton(8), Qt::LeftButton);
    if (shots != nullptr) banks->grab().save(QString::fromUtf8(shots) + "-bancos.png");
    answers = {mrYes};  // leave the next include
    banks->close();
  });
  poll.start();
  main_window.Item("Menu_Bancos")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(Rows("0134-0001").size(), 1u);
  EXPECT_NE(Fixed("6", "0134-0001"), nullptr);
}

// A new account saved in a child process that stops inside the save, right
// before the account row (the last write) and the commit.
KELVO_SCENARIO(bank_include_held) {
  // Must be set before the QApplication is built, which is when Qt picks its platform.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "child";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ChildCompany child(args.at(0));
  // No one is there to answer in the child, so each question gets Yes.
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  Settings()._MASTERTIMEACTIVE = false;
  TBancosForm screen(*child.modules);
  screen.AfterCreate();
  screen.show();
  screen.IncluirRegistro();
  for (TNewControl& entry : screen.ListComponent) {
    // Entries without an edit behind them are skipped; the others are found by field name rather
    // than by widget.
    if (entry.Access == nullptr) continue;
    if (entry.NameCampo == "FB_NOCUENTA") entry.Access->SetText("KILL-1");
    if (entry.NameCampo == "FB_DESCRIPCION") entry.Access->SetText("Banco");
  }
  // The hook sits on the account's own table, the last of the three written. When it fires, the
  // movement and the balances row have been written but not committed. The child then reports
  // "held" and waits there, so the commit is not reached.
  screen.F_Source->BeforePost = [](nuxtor::TDataSet&) {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
  // Started before the save, which blocks on the balances window until this slot accepts it.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* balances = qobject_cast<TKelvoBancosSaldosForm*>(QApplication::activeModalWidget());
    if (balances == nullptr) return;
    poll.stop();
    balances->Edit_SaldoAnterior->SetInitText(Curr("1500"));
    balances->B_Aceptar001->click();
  });
  poll.start();
  screen.GrabarRegistro();
  return 0;
}

TEST_F(BancosTest, AKilledSaveLeavesEveryTableAsItWas) {
  auto snapshot = [&] {
    std::vector<std::string> all;
    for (const char* name : {"Sbancos", "SFixed", "Stransbanco"})
      for (const std::string& row : TableRows(*modules, name)) all.push_back(std::string(name) + ":" + row);
    return all;
  };
  const std::vector<std::string> before = snapshot();
  // The parent lets go of its tables and data module first, so that the child works on the folder
  // alone and the later check reads from disk, not from tables kept open here.
  tables.clear();
  modules.reset();
  kelvo_test::ScenarioProcess child("bank_include_held", {folder});
  // Waiting for the line makes the moment certain: the child is inside the save, before the
  // account row. SIGKILL then ends it with no destructor or rollback run, so undoing the two
  // writes is left to the next opening of the files.
  ASSERT_EQ(child.ReadLine(), "held");
  ::kill(child.Pid(), SIGKILL);
  child.Wait();
  // Opened anew, as a program started after the crash would do, and only then compared.
  modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  EXPECT_EQ(snapshot(), before);
}

// --- Print formats ---

TEST_F(BancosTest, FormatListsComeFromTheBankLayouts) {
  const TKelvoSettings& s = Settings();
  const std::string cheques = s.DATABASEPATH + s.REPORTCONFIGPATH + "BANCOS\\CHEQUES\\";
  // The folder has to exist before the layouts are written. The settings' path uses backslashes,
  // and ResolvePath turns it into one for the file system.
  std::filesystem::create_directories(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH) + "BANCOS/CHEQUES");
  for (const auto& [name, main] : {std::pair{"CHEQUE1", true}, std::pair{"CHEQUE2", false}}) {
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = 1;
    config.EstaActivo = true;
    // Both layouts are active and differ only in this flag, so the single item expected below
    // shows that only main formats are listed.
    config.EsUnFormatoPrincipal = main;
    WriteConfigPrint(cheques + name + ".PFG", config);
  }
  TKelvoBancosFormatosForm window(nullptr, true);
  ASSERT_EQ(window.Formato_Cheques->count(), 1);
  EXPECT_EQ(window.Formato_Cheques->itemText(0), "CHEQUE1");
  EXPECT_TRUE(window.Formato_Cheques->isEnabled());
  // An empty list gets a placeholder text and is disabled, so that the placeholder cannot be taken
  // for a format.
  EXPECT_EQ(window.Formato_Debitos->itemText(0), "No existen formatos disponibles");
  EXPECT_FALSE(window.Formato_Debitos->isEnabled());
  // The search ignores case. A name that is not found also gives 0, so the result alone does not
  // tell a first item from a missing one.
  EXPECT_EQ(TKelvoBancosFormatosForm::FindFormatos(window.Formato_Cheques, "cheque1"), 0);
  EXPECT_EQ(TKelvoBancosFormatosForm::FindFormatos(window.Formato_Cheques, "BORRADO"), 0);

  // On the screen: a stored name no longer there gives item 0, saved; a
  // disabled list keeps its stored name.
  CreateBanks();
  IncludeAccount("F-1", "0", "01/02/2024");
  nuxtor::TNUXTORTable& accounts = Open("Sbancos");
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant("F-1")}));
  accounts.Edit();
  accounts.FieldByName("FB_FORMATOCHEQUES")->SetAsString("BORRADO");
  // The debit list is disabled here, as it has no layouts. Its stored name must outlive the save,
  // or the placeholder text would end up in the account.
  accounts.FieldByName("FB_FORMATOSNDEBITOS")->SetAsString("DEBITO VIEJO");
  accounts.Post();
  Choose("F-1");
  EXPECT_EQ(Banks().Formatos->Formato_Cheques->currentIndex(), 0);
  Click(8);
  ASSERT_TRUE(errors.empty()) << errors[0];
  // The screen saved through its own table, so this one is read again before the check.
  accounts.Refresh();
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant("F-1")}));
  EXPECT_EQ(accounts.FieldByName("FB_FORMATOCHEQUES")->AsString(), "CHEQUE1");
  EXPECT_EQ(accounts.FieldByName("FB_FORMATOSNDEBITOS")->AsString(), "DEBITO VIEJO");
}

// --- Ledger links ---

class CuentasContablesTest : public BancosTest {
 protected:
  // An accounting company in the test folder with a chart of three accounts.
  void MakeChart() {
    // Points the accounting settings at a company made for the test. The chart is created in the
    // same folder that CONTABILIDADPATH and CONTABILIDADEMPRESAPATH lead to, and "1.01" is the
    // heading account that may not be chosen.
    TKelvoSettings& s = Settings();
    const std::string accounting = dir.File("Contab");
    s.CONTABILIDADPATH = accounting + "/";
    s.CONTABILIDADEMPRESAPATH = "EMP1/";
    CreateAccountingTable(accounting + "/EMP1/DATA", "qzCCuentas");
    nuxtor::TNUXTORTable& chart = Open("qzCCuentas", accounting + "/EMP1/DATA");
    for (const auto& [code, movement] :
         {std::pair{"1.01.001", true}, std::pair{"1.01.002", true}, std::pair{"1.01", false}}) {
      chart.Append();
      chart.FieldByName("CODIGO")->SetAsString(code);
      chart.FieldByName("MOVIMIENTO")->SetAsBoolean(movement);
      chart.Post();
    }
    // Closed so that the windows under test open the chart by themselves.
    chart.Close();
  }
  std::string chosen;
  void ChooseAlways(const std::string& code) {
    chosen = code;
    // The chooser reads the member when it is called, so a later ChooseAlways changes the answer.
    // It captures the fixture and must not be called after the fixture is gone.
    SetRecordChooser([this](QWidget*, const TRecordChoice&) { return chosen; });
  }
};

TEST_F(CuentasContablesTest, AccountsComeFromTheChartAndOnlyMovementAccountsAreTaken) {
  MakeChart();
  ASSERT_TRUE(TKelvoCuentasContablesForm::OkEnlace());
  TKelvoCuentasContablesForm window(*modules);
  window.show();
  EXPECT_TRUE(window.GroupCuentas->isVisible());
  auto* button = window.findChild<QPushButton*>("BInfoB1_006");
  ChooseAlways("1.01.001");
  window.BInfoB1_006Click(button);
  EXPECT_EQ(window.EditBancosCuenta->text(), "1.01.001");
  EXPECT_TRUE(window.EditDebitoCuenta->text().isEmpty()) << "only the concept variant copies";
  ChooseAlways("1.01");
  // The refused heading must leave the earlier choice in the edit, not empty it.
  window.BInfoB1_006Click(button);
  EXPECT_TRUE(Prompted("La Cuenta no es de movimiento."));
  EXPECT_EQ(window.EditBancosCuenta->text(), "1.01.001");
  EXPECT_FALSE(modules->BancosFiles.DbCuentasContab.Active()) << "the chart is always closed";
  // Backspace empties an edit; other keys change nothing.
  window.EditBancosCuenta->setFocus();
  QTest::keyClick(window.EditBancosCuenta, Qt::Key_A);
  EXPECT_EQ(window.EditBancosCuenta->text(), "1.01.001");
  // One Backspace clears the whole account rather than its last character: an account comes from
  // the chart or is absent, and is not typed by hand.
  QTest::keyClick(window.EditBancosCuenta, Qt::Key_Backspace);
  EXPECT_TRUE(window.EditBancosCuenta->text().isEmpty());
}

TEST_F(CuentasContablesTest, VariantsAndTheMissingChart) {
  MakeChart();
  {
    // The concept variant fills an empty credit account only.
    TKelvoCuentasContablesForm window(*modules);
    // The variant is chosen before show(), so the labels and groups are already right when the
    // window appears.
    window.InitConceptos();
    window.HideConceptos = true;
    window.show();
    EXPECT_FALSE(window.GroupConceptos->isVisible());
    EXPECT_EQ(window.LabelDebitos->text(), QString::fromUtf8("Cuenta Débitos  : "));
    auto* button = window.findChild<QPushButton*>("BInfoB1_006");
    ChooseAlways("1.01.001");
    window.BInfoB1_006Click(button);
    EXPECT_EQ(window.EditDebitoCuenta->text(), "1.01.001");
    ChooseAlways("1.01.002");
    // The second choice replaces the bank account, but the other edit already has 1.01.001 and
    // keeps it.
    window.BInfoB1_006Click(button);
    EXPECT_EQ(window.EditBancosCuenta->text(), "1.01.002");
    EXPECT_EQ(window.EditDebitoCuenta->text(), "1.01.001");
  }
  {
    // The payee variant: one account and one concept.
    TKelvoCuentasContablesForm window(*modules);
    window.InBeneficiarios = true;
    window.show();
    EXPECT_EQ(window.LabelDebitos->text(), "Cuenta :");
    EXPECT_EQ(window.EditBancosConceptosLabel1->text(), "Concepto : ");
    // Counting the visible edits also catches one that the variant forgot to hide, which checking
    // the two by name would miss.
    int visible = 0;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) visible += edit->isVisible();
    EXPECT_EQ(visible, 2);
    EXPECT_TRUE(window.EditBancosCuenta->isVisible());
    EXPECT_TRUE(window.EditBancosConceptos->isVisible());
  }
  // This folder does not exist, so there is no chart to choose from and the account group is
  // hidden.
  Settings().CONTABILIDADPATH = dir.File("NoHay") + "/";
  TKelvoCuentasContablesForm window(*modules);
  window.show();
  EXPECT_FALSE(window.GroupCuentas->isVisible()) << "no accounting data: no accounts";
}

TEST_F(CuentasContablesTest, TheAccountMaskTakesTheCompanysSeparator) {
  TKelvoSettings& s = Settings();
  const std::string accounting = dir.File("Contab2");
  s.CONTABILIDADPATH = accounting + "/";
  {
    CreateAccountingTable(accounting + "/DataSistema", "qzCEmpresas");
    nuxtor::TNUXTORTable& companies = Open("qzCEmpresas", accounting + "/DataSistema");
    // Separator "3" turns the dots of 99.99.999 into slashes, "1" keeps them, and an empty one
    // leaves the stored format as it is.
    for (const auto& [code, separator] : {std::pair{"E3", "3"}, std::pair{"E1", "1"}, std::pair{"E0", ""}}) {
      companies.Append();
      companies.FieldByName("CODIGO")->SetAsString(code);
      companies.FieldByName("FORMATO_CUENTA")->SetAsString("99.99.999");
      companies.FieldByName("SEPARADOR")->SetAsString(separator);
      companies.Post();
    }
    companies.Close();
  }
  for (const auto& [company, mask] : {std::pair{"E3", "99/99/999"}, std::pair{"E1", "99.99.999"},
                                      std::pair{"E0", "99.99.999"}}) {
    // Emptied each time, so that the mask of the previous company cannot be taken for this one's.
    s.CONTABFORMATO.clear();
    s.CONTABEMPRESAACTIVA = company;
    EXPECT_EQ(modules->SistemaFiles.GetTheMascara(), mask) << company;
  }
}

}  // namespace
