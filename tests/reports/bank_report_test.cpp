/*
 * Runs the bank reports against a temporary copy of an installed company and compares their rows,
 * sums and filter lines with figures worked out by hand. The fixture writes a second account and
 * four movements to the tables, and a test may add or edit rows before it asks for a report.
 * Select then builds a parameter block, lets the test change it, reads the dates from it and runs
 * the report made for the code. The returned table goes to the expectations, while the filter
 * lines stay in a shared member that the next selection overwrites. Rows a test needs must
 * therefore be posted before its call to Select.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <filesystem>
#include <tuple>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "reports/runner/bank_report.h"
#include "reports/runner/bank_source.h"
#include "reports/runner/report_dates.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;

// As text this number sorts before kSecond, so a range from kFirst to kSecond takes in both
// accounts and a range from kFirst to kFirst leaves the second one out.
constexpr const char* kFirst = "0102-0000-00-0000000001";
constexpr const char* kSecond = "0134-0000-00-0000000002";

// March 2024 on the demo's account: DP-1 500.00 on 01/03, CH-1 120.00 on
// 05/03 (reconciled, "ALQ"), ND-1 10.00 on 06/03 ("COM"); a second account
// with a deposit of 50.00.
class BankReportTest : public ReportFixture {
 protected:
  BankReportTest() {
    // overwrite_existing lets the copy replace files that dir_ already holds; without it the copy
    // would throw at the first name that exists.
    std::filesystem::copy(kelvo_test::SharedInstalledCompany(true), dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    modules = std::make_unique<TKelvoDataModules>(terminator);
    // Open hands qzDataBaseI of these modules to the table it opens, so the modules are created
    // and connected before the first table is touched.
    modules->SistemaFiles.InitConexionesDatos(false);
    {
      // Only the second account is appended. The first one comes with the copied company, which is
      // why the accounts report later lists both.
      nuxtor::TNUXTORTable banks;
      Open(banks, "Sbancos");
      banks.Append();
      banks.FieldByName("FB_NOCUENTA")->SetAsString(kSecond);
      banks.FieldByName("FB_DESCRIPCION")->SetAsString("Banco Dos");
      banks.FieldByName("FB_MONEDA")->SetAsString("1");
      banks.FieldByName("FB_TIPOCUENTA")->SetAsInteger(0);
      banks.Post();
      banks.Close();
    }
    nuxtor::TNUXTORTable moves;
    Open(moves, "Stransbanco");
    // The third argument is the kind: 2 a deposit, 0 a cheque, 1 a debit note. The first account
    // ends at 500 - 120 - 10 = 370, the figure most tests come back to.
    Move(moves, kFirst, 2, "DP-1", 1, "500", "", "");
    Move(moves, kFirst, 0, "CH-1", 5, "120", "X", "ALQ");
    Move(moves, kFirst, 1, "ND-1", 6, "10", "", "COM");
    Move(moves, kSecond, 2, "DP-2", 2, "50", "", "");
    moves.Close();
  }
  ~BankReportTest() override {
    // Members are destroyed after this body has run, so without the reset the modules would still
    // be alive when the default components are freed.
    modules.reset();
    nuxtor::FreeDefaultComponents();
  }
  // Builds the file name from the table name and the configured extension, and opens it in the
  // data folder of the company chosen by UseCompany.
  void Open(nuxtor::TNUXTORTable& table, const std::string& name) {
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(table, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
  }
  static void Move(nuxtor::TNUXTORTable& t, const char* bank, int kind, const char* document, int day,
                   const char* amount, const char* status, const char* code) {
    t.Append();
    t.FieldByName("FTB_BANCO")->SetAsString(bank);
    t.FieldByName("FTB_TIPO")->SetAsInteger(kind);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString(document);
    // Dates are stored as a count of days from 30/12/1899, whose Julian day is 2415019. 01/03/2024
    // becomes 45352, a whole number and so without a time of day.
    t.FieldByName("FTB_FECHA")->SetAsFloat(static_cast<double>(QDate(2024, 3, day).toJulianDay() - 2415019));
    t.FieldByName("FTB_STATUS")->SetAsString(status);
    t.FieldByName("FTB_CODECONCEPTO")->SetAsString(code);
    t.FieldByName("FTB_CONCEPTO")->SetAsString(code);
    // The amount is positive for every kind. The kind alone decides the side it falls on: the
    // debit note is written as 10 and comes out as -10 where a report signs its amounts.
    t.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
    t.FieldByName("FTB_USER")->SetAsInteger(1);
    t.Post();
  }

  // A block as the bank launcher writes it for code 1 or 5 of the first
  // account in March; `edit` sets the filter under test.
  TReportTable Select(int code, const std::function<void(TReportBlock&)>& edit = {}) {
    // Zeroing the whole buffer first keeps the filters of an earlier Select in the same test from
    // leaking into this one.
    bytes_.assign(kSize, 0);
    TReportBlock block(bytes_);
    FillCommonPart(block, Settings(), {});
    block.SetText(Dll_FiltroDesde, kFirst);
    block.SetText(Dll_FiltroHasta, kFirst);
    // One digit per kind of operation, all switched on. The first digit stands for cheques:
    // "100000" in the filter cases leaves CH-1 alone.
    block.SetText(Dll_Operaciones, "111111");
    // "5" lets reconciled and open movements through alike; the filter cases use "1" for the
    // reconciled and "2" for the open ones.
    block.SetText(Dll_StatusOperaciones, "5");
    block.SetText(Dll_FilterMarca, "01/03/2024");
    block.SetText(Dll_FilterUnidad, "31/03/2024");
    block.SetText(Dll_PreciosIncluidos, "0");
    block.SetText(Dll_Precios1, "0");
    block.SetInteger(Dll_DecimalAllowMto, 2);
    // The edit comes after the defaults, so that it can replace them, and before the dates are
    // read, so that a changed date takes effect. In the other order the "fechas" case would still
    // select the whole month.
    if (edit) edit(block);
    std::string wrong;
    const std::optional<TReportDates> dates = ReadReportDates(block, Dll_FilterMarca, Dll_FilterUnidad, wrong);
    // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and cannot be
    // used in a function that returns a table.
    EXPECT_TRUE(dates) << wrong;
    TScriptedProgress progress(-1);
    const TReportRequest request{block, code, true, dates};
    // Codes 0, 3 and 4 have makers of their own; the others used here, 1, 2 and 5, share
    // MakeBankReport, which is told the code.
    const auto make = [code] {
      return code == 0   ? MakeBankAccountsReport()
             : code == 3 ? MakeBankConceptsReport()
             : code == 4 ? MakeBankReconciliationReport()
                         : MakeBankReport(code);
    };
    // The filter lines and the rows come from two separate report objects, so nothing the first
    // call leaves in its object can reach the selection.
    sheet = make()->SheetLines(request);
    return make()->Select(request, progress);
  }
  // Collects one column in row order, counted from 0, so a comparison checks the order of the rows
  // as well as their content.
  static std::vector<std::string> Texts(const TReportTable& table, std::size_t column) {
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) texts.push_back(row.Cells[column].Text);
    return texts;
  }
  static Currency Sum(const TReportTable& table, std::size_t column) {
    Currency sum;
    for (const TReportRow& row : table.Rows) sum += row.Cells[column].Value;
    return sum;
  }

  // Declared before the modules, which are constructed with it, so that it outlives them.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::vector<uint8_t> bytes_;
  // The filter lines of the latest Select; a test has to check them before it selects again.
  std::vector<std::string> sheet;
};

TEST_F(BankReportTest, TransactionsOfTheAccount) {
  const TReportTable table = Select(1);
  EXPECT_THAT(Texts(table, 2), ElementsAre("DP-1", "CH-1", "ND-1"));
  // The cheque and the debit note, 120 + 10, make the debits. The net column is credits less
  // debits, 500 - 130 = 370.
  EXPECT_EQ(Sum(table, 5), Curr("130"));  // debits
  EXPECT_EQ(Sum(table, 6), Curr("500"));  // credits
  EXPECT_EQ(Sum(table, 7), Curr("370"));  // net
  EXPECT_THAT(Texts(table, 8), ElementsAre("", "X", ""));
  // The neutral values that Select writes for kinds, status and amount add no line of their own,
  // so a filter line appears just when a filter is really set.
  EXPECT_TRUE(sheet.size() == 2u) << sheet.size();  // the range only
}

// Prepares the rows that the supplier and cost centre cases need, then runs code 1 once per case.
// Select builds a new block each time, so a case sees its own filter and not those of the cases
// before it.
TEST_F(BankReportTest, EachFilterAlone) {
  // ND-1 paid to supplier PR001; CH-1 with an account line of centre CC1.
  {
    nuxtor::TNUXTORTable moves, lines;
    Open(moves, "Stransbanco");
    int64_t cheque = 0;
    for (moves.First(); !moves.Eof(); moves.Next()) {
      const std::string document = moves.FieldByName("FTB_DOCUMENTO")->AsString();
      // The cheque's number has to be taken before the next line skips all but ND-1, since one
      // pass serves both movements.
      if (document == "CH-1") cheque = moves.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
      if (document != "ND-1") continue;
      moves.Edit();
      moves.FieldByName("FTB_ORIGENBENEFICIARIO")->SetAsInteger(kOrigenProveedor);
      moves.FieldByName("FTB_CODEBENEFICIARIO")->SetAsString("PR001");
      moves.Post();
    }
    moves.Close();
    Open(lines, "STransCuentas");
    lines.Append();
    // This number ties the account line to CH-1. The cost centre is stored on the line and not on
    // the movement, so the filter has to reach the cheque through it.
    lines.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(static_cast<int32_t>(cheque));
    lines.FieldByName("FE_CODECUENTA")->SetAsString("6101");
    lines.FieldByName("FE_CTOCOSTO")->SetAsString("CC1");
    lines.FieldByName("FE_MONTO")->SetAsCurrency(Curr("120"));
    lines.Post();
    lines.Close();
  }
  // One filter with the documents it should leave, in report order, and the line expected on the
  // sheet. A null SheetLine skips that last check, as for the dates.
  struct TCase {
    const char* Name;
    std::function<void(TReportBlock&)> Edit;
    std::vector<std::string> Documents;
    const char* SheetLine;
  };
  // The document and supplier cases type their codes in lower case and still find ND-1, while the
  // sheet repeats the text as it was typed.
  const std::vector<TCase> cases = {
      {"conciliadas", [](TReportBlock& b) { b.SetText(Dll_StatusOperaciones, "1"); }, {"CH-1"}, "Status: Conciliadas"},
      {"no conciliadas", [](TReportBlock& b) { b.SetText(Dll_StatusOperaciones, "2"); }, {"DP-1", "ND-1"},
       "Status: No Conciliadas"},
      {"monto >= 100",
       [](TReportBlock& b) {
         b.SetText(Dll_Precios1, "100");
         // Here 1 compares with "at least": of 500, 120 and 10 the first two reach 100. The next
         // case uses 3 for "different from" and drops the 10, so both leave the same documents and
         // the sheet line tells them apart.
         b.SetInteger(Dll_CodeClasificacion, 1);
       },
       {"DP-1", "CH-1"}, "Monto: >= 100"},
      {"monto <> 10",
       [](TReportBlock& b) {
         b.SetText(Dll_Precios1, "10");
         b.SetInteger(Dll_CodeClasificacion, 3);
       },
       {"DP-1", "CH-1"}, "Monto: <> 10"},
      {"cheques", [](TReportBlock& b) { b.SetText(Dll_Operaciones, "100000"); }, {"CH-1"}, "Tipos: Cheques"},
      {"documento", [](TReportBlock& b) { b.SetText(Dll_Documento, "nd-1"); }, {"ND-1"}, "Documento: nd-1"},
      {"concepto",
       [](TReportBlock& b) {
         // The code selects the movements; the title set beside it supplies the name shown on the
         // sheet.
         b.SetText(Dll_FilterCodeMarca, "ALQ");
         b.SetText(Dll_TitleMarca, "Alquiler");
       },
       {"CH-1"}, "Concepto: Alquiler (ALQ)"},
      {"usuario",
       [](TReportBlock& b) {
         // All the movements were written for user 1, so user 2 gives an empty table, and the
         // sheet must still name the user.
         b.SetText(Dll_FiltroClasifica, "2");
         b.SetText(Dll_TitleClasifica, "CAJERO");
       },
       {}, "Usuario: CAJERO"},
      {"fechas", [](TReportBlock& b) { b.SetText(Dll_FilterUnidad, "05/03/2024"); }, {"DP-1", "CH-1"}, nullptr},
      {"proveedor", [](TReportBlock& b) { b.SetText(Dll_TitleField2, "pr001"); }, {"ND-1"}, "Proveedor: pr001"},
      {"centro de costo", [](TReportBlock& b) { b.SetText(Dll_TitleField4, "CC1"); }, {"CH-1"},
       "Centro de Costo: CC1"},
      // The company's movements table has no classification: nothing is
      // left out and the sheet says so.
      {"clasificación",
       [](TReportBlock& b) {
         b.SetText(Dll_Clasificacion, "3");
         b.SetText(Dll_TitleField5, "Nómina");
       },
       {"DP-1", "CH-1", "ND-1"}, "Clasificación: Nómina (no aplicable)"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    const TReportTable table = Select(1, t.Edit);
    EXPECT_EQ(Texts(table, 2), t.Documents);
    if (t.SheetLine != nullptr) {
      EXPECT_THAT(sheet, ::testing::Contains(t.SheetLine));
    }
  }
}

TEST_F(BankReportTest, TheBankBookRunsItsBalance) {
  TReportTable table = Select(5);
  EXPECT_THAT(Texts(table, 1), ElementsAre("Saldo anterior", "DP", "CH", "ND"));
  // The balance after each row: 0 + 500 = 500, less 120 = 380, less 10 = 370. The cells' text has
  // a decimal comma, unlike ToFixedString in the tests below.
  EXPECT_THAT(Texts(table, 6), ElementsAre("0,00", "500,00", "380,00", "370,00"));
  table = Select(5, [](TReportBlock& b) { b.SetText(Dll_FilterMarca, "02/03/2024"); });
  // Starting a day later, the deposit of 01/03 has no row any more but is contained in the opening
  // 500.
  EXPECT_THAT(Texts(table, 6), ElementsAre("500,00", "380,00", "370,00"));
  // Both accounts: each opens with its own balance.
  table = Select(5, [](TReportBlock& b) { b.SetText(Dll_FiltroHasta, kSecond); });
  // The second account starts again from 0 and ends at 50; a balance carried over from the first
  // would show 420.
  EXPECT_THAT(Texts(table, 6), ElementsAre("0,00", "500,00", "380,00", "370,00", "0,00", "50,00"));
}

TEST_F(BankReportTest, TheSummaryPerAccount) {
  const TReportTable table = Select(2, [](TReportBlock& b) { b.SetText(Dll_FiltroHasta, kSecond); });
  ASSERT_EQ(table.Rows.size(), 2u);
  const auto values = [](const TReportRow& row) {
    std::vector<std::string> texts;
    // Starts at the third cell, where the amounts begin, and formats the value itself, so the
    // result does not depend on the cell's display text.
    for (std::size_t c = 2; c < row.Cells.size(); ++c) texts.push_back(row.Cells[c].Value.ToFixedString(2));
    return texts;
  };
  // Opening, cheques, debit notes, deposits, credit notes, bank debits,
  // transfers, closing.
  EXPECT_THAT(values(table.Rows[0]), ElementsAre("0.00", "120.00", "10.00", "500.00", "0.00", "0.00", "0.00", "370.00"));
  EXPECT_THAT(values(table.Rows[1]), ElementsAre("0.00", "0.00", "0.00", "50.00", "0.00", "0.00", "0.00", "50.00"));
  // From 02/03 the deposit moves into the opening balance.
  const TReportTable later = Select(2, [](TReportBlock& b) { b.SetText(Dll_FilterMarca, "02/03/2024"); });
  ASSERT_EQ(later.Rows.size(), 1u);
  // The closing balance must not depend on the start date: 500 - 120 - 10 is again 370, though the
  // deposits column is now 0.
  EXPECT_THAT(values(later.Rows[0]), ElementsAre("500.00", "120.00", "10.00", "0.00", "0.00", "0.00", "0.00", "370.00"));
}

}  // namespace

// The balances come from the fixed records and not from adding up movements: the second account
// has a deposit of 50 yet shows 0, as no record was written for it.
TEST_F(BankReportTest, TheAccountsWithTheirBalancesPerCurrency) {
  {
    // The first account's fixed record (the demo's): 370.00, nothing in
    // transit.
    nuxtor::TNUXTORTable fixed;
    Open(fixed, "SFixed");
    // Looks the record up by type and account, then edits or appends, so the test works whether or
    // not the company already has one and does not create a duplicate key.
    if (fixed.FindKey({nuxtor::Variant(std::string("6")), nuxtor::Variant(std::string(kFirst))})) {
      fixed.Edit();
    } else {
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("6");
      fixed.FieldByName("FX_CODIGO")->SetAsString(kFirst);
    }
    fixed.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(Curr("0"));
    fixed.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(Curr("370"));
    fixed.FieldByName("FX_SALDO")->SetAsCurrency(Curr("370"));
    fixed.Post();
  }
  // Empty ends of the range take in all accounts, and the flag switches the balance columns on.
  const auto all = [](TReportBlock& b) {
    b.SetText(Dll_FiltroDesde, "");
    b.SetText(Dll_FiltroHasta, "");
    b.SetFlag(Dll_IncludeVencimiento, true);
  };
  TReportTable table = Select(0, all);
  EXPECT_THAT(Texts(table, 0), ElementsAre(kFirst, kSecond));
  EXPECT_EQ(table.Rows[0].Cells[7].Value, Curr("370"));
  EXPECT_EQ(table.Rows[1].Cells[7].Value, Curr("0"));
  EXPECT_TRUE(table.Summary);
  EXPECT_EQ(ReportLines(table).back().Sums[9], Curr("370"));  // available

  // Without balances no amount columns; the range keeps one account.
  table = Select(0);
  EXPECT_THAT(Texts(table, 0), ElementsAre(kFirst));
  // The seven columns left have indexes 0 to 6, so cells 7 and 9 used above exist just when
  // balances are asked for.
  EXPECT_EQ(table.Columns.size(), 7u);

  // An account in currency 2: a group of its own and no sum across both.
  {
    nuxtor::TNUXTORTable banks;
    Open(banks, "Sbancos");
    for (banks.First(); !banks.Eof(); banks.Next()) {
      if (banks.FieldByName("FB_NOCUENTA")->AsString() != kSecond) continue;
      banks.Edit();
      banks.FieldByName("FB_MONEDA")->SetAsString("2");
      banks.Post();
    }
  }
  table = Select(0, all);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Groups[0].Key, "1");
  EXPECT_EQ(table.Rows[1].Groups[0].Key, "2");
  // Adding amounts of two currencies would give a meaningless figure, so the total disappears as
  // soon as a second currency is listed.
  EXPECT_FALSE(table.Summary);
  table = Select(0, [&all](TReportBlock& b) {
    all(b);
    b.SetInteger(Dll_FilterCodeMoneda, 2);
    b.SetText(Dll_FilterMoneda, "Dólar");
  });
  EXPECT_THAT(Texts(table, 0), ElementsAre(kSecond));
  EXPECT_THAT(sheet, ::testing::Contains("Moneda: Dólar"));
}

TEST_F(BankReportTest, TheMovementsByConcept) {
  {
    nuxtor::TNUXTORTable concepts;
    Open(concepts, "Sconceptos");
    // The codes and categories are chosen to sort in opposite ways, ALQ before COM but GASTOS
    // after BANCO, so the row order shows which of the two the report followed.
    for (const auto& [code, name, category] :
         {std::tuple{"ALQ", "Alquiler", "GASTOS"}, std::tuple{"COM", "Comisiones", "BANCO"}}) {
      concepts.Append();
      concepts.FieldByName("FBC_CODIGO")->SetAsString(code);
      concepts.FieldByName("FBC_DESCRIPCION")->SetAsString(name);
      concepts.FieldByName("FBC_CATEGORIA")->SetAsString(category);
      concepts.Post();
    }
  }
  // The first digit asks for the single movements, the second for groups by category. The returned
  // function keeps the bare pointers, which is fine for string literals as they last for the whole
  // program.
  const auto with = [](const char* digits, const char* category = "") {
    return [digits, category](TReportBlock& b) {
      b.SetText(Dll_FiltroDesde, "");
      b.SetText(Dll_FiltroHasta, "");
      b.SetText(Dll_Precios2, digits);
      b.SetText(Dll_Precios4, category);
    };
  };
  // One row per concept, the cheque and the debit note taking from the
  // accounts; the deposits carry no concept.
  TReportTable table = Select(3, with("00"));
  EXPECT_THAT(Texts(table, 0), ElementsAre("ALQ", "COM"));
  EXPECT_EQ(table.Rows[0].Cells[2].Value, Curr("-120"));
  EXPECT_EQ(table.Rows[1].Cells[2].Value, Curr("-10"));
  // -120 and -10 give -130. The deposits of 500 and 50 would change this total if movements
  // without a concept were counted.
  EXPECT_EQ(ReportLines(table).back().Sums[2], Curr("-130"));

  table = Select(3, with("10"));
  EXPECT_THAT(Texts(table, 3), ElementsAre("CH-1", "ND-1"));
  EXPECT_EQ(table.Rows[0].Groups[0].Description, "Alquiler");

  // By category: BANCO (COM) before GASTOS (ALQ); a category alone.
  table = Select(3, with("01"));
  EXPECT_THAT(Texts(table, 0), ElementsAre("COM", "ALQ"));
  EXPECT_EQ(table.Rows[0].Groups[0].Key, "BANCO");
  table = Select(3, with("00", "GASTOS"));
  EXPECT_THAT(Texts(table, 0), ElementsAre("ALQ"));
  EXPECT_THAT(sheet, ::testing::Contains("Categoría: GASTOS"));
}

namespace {

// The reconciliation of 31/03 of the first account: the statement as the
// bank module stored it, then the movements the bank has not cleared.
TEST_F(BankReportTest, TheReconciliationStatementAndWhatIsNotReconciled) {
  int32_t number = 0;
  {
    nuxtor::TNUXTORTable table;
    Open(table, "SConciliacion");  // the schema upgrade gives every company the table
    // Stores one reconciliation and returns its operation number, read back after Post because the
    // code does not set it itself.
    const auto add = [&table](const char* bank, int day, const char* final_balance) {
      table.Append();
      table.FieldByName("FAC_BANCO")->SetAsString(bank);
      table.FieldByName("FAC_FECHA")->SetAsFloat(static_cast<double>(QDate(2024, 3, day).toJulianDay() - 2415019));
      table.FieldByName("FAC_DESCRIPCION")->SetAsString("Marzo");
      table.FieldByName("FAC_SALDOANTERIOR")->SetAsCurrency(Curr("0"));
      table.FieldByName("FAC_CHEQUESEMITIDOS")->SetAsInteger(1);
      table.FieldByName("FAC_CHEQUESEMITIDOSMONTO")->SetAsCurrency(Curr("120"));
      table.FieldByName("FAC_DEPOSITOS")->SetAsInteger(1);
      table.FieldByName("FAC_DEPOSITOSMONTO")->SetAsCurrency(Curr("500"));
      table.FieldByName("FAC_NDEBITO")->SetAsInteger(1);
      table.FieldByName("FAC_NDEBITOMONTO")->SetAsCurrency(Curr("10"));
      table.FieldByName("FAC_SALDOFINAL")->SetAsCurrency(Curr(final_balance));
      table.Post();
      return table.FieldByName("FAC_NOOPERACION")->AsInteger();
    };
    // The other account's reconciliation is stored first, so its number is one below that of the
    // first account. The last check relies on this when it asks for number - 1.
    add(kSecond, 31, "50");
    number = add(kFirst, 31, "370");
    table.Close();
  }
  const auto statement = [&](int32_t chosen) {
    return Select(4, [chosen](TReportBlock& b) {
      b.SetText(Dll_FiltroHasta, "31/03/2024 Marzo");  // the box shows the reconciliation
      // The reconciliation is found by this number, passed as text. The end of the range holds a
      // caption here and not an account, while its start still names the account.
      b.SetText(Dll_FilterDepositoName, std::to_string(chosen));
    });
  };
  const TReportTable table = statement(number);
  std::vector<std::string> lines;
  for (const TReportRow& row : table.Rows)
    lines.push_back(row.Groups[0].Key + "|" + row.Cells[1].Text + "|" + row.Cells[2].Text + "|" + row.Cells[3].Text +
                    "|" + row.Cells[4].Text + "|" + row.Cells[5].Value.ToFixedString(2));
  // Eight rows repeat the stored figures, where 0 - 120 - 10 + 500 gives 370. The movements after
  // them omit CH-1, whose status "X" marks it as reconciled, and show the debit note signed,
  // unlike the statement's 10.00.
  EXPECT_THAT(lines, ElementsAre("Conciliación al 31/03/2024|||Saldo anterior||0.00",
                                 "Conciliación al 31/03/2024|||Cheques emitidos|1|120.00",
                                 "Conciliación al 31/03/2024|||Notas de débito|1|10.00",
                                 "Conciliación al 31/03/2024|||Depósitos|1|500.00",
                                 "Conciliación al 31/03/2024|||Notas de crédito|0|0.00",
                                 "Conciliación al 31/03/2024|||Débitos en tránsito||0.00",
                                 "Conciliación al 31/03/2024|||Créditos en tránsito||0.00",
                                 "Conciliación al 31/03/2024|||Saldo final||370.00",
                                 "Movimientos no conciliados|DP|DP-1|||500.00",
                                 "Movimientos no conciliados|ND|ND-1|COM||-10.00"));
  EXPECT_THAT(sheet, ElementsAre("Cuenta: " + std::string(kFirst), "Conciliación: 31/03/2024 Marzo"));
  // Another account's reconciliation is not this account's.
  EXPECT_TRUE(statement(number - 1).Rows.empty());
}

}  // namespace
