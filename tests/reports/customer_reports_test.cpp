// What the customer and supplier reports print, on the demo company with a
// small ledger (working date 15/04/2024):
//   C0001: invoice 00000001 of 26.22 on 05/03, paid in cash the same day;
//   C0002: invoice 00000002 of 6.50 on 04/03, due 19/03, paid 4.00 on 10/03;
//   C0003: invoice 00000003 of 12.00 on 10/04, due 30/04.
// Suppliers: vouchers for PR001 ("HON", 3 % of 1,000.00: 30.00) and PR002
// ("SER", 5 % of 2,000.00: 100.00) in March, one of 0 withheld; payables of
// 69.60 (a purchase) and 116.00 (an expense).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <QFile>
#include <QProcess>
#include <map>

#include "core/data/data_modules.h"
#include "core/document_records.h"
#include "core/pascal_format.h"
#include "reports/customer_block.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_library_runner.h"
#include "reports/withholding_voucher_run.h"
#include "tests/core/installed_company.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Dates in these tests are written day first.
TDateTime D(const char* text) { return StrToDate(text); }

// One ledger row as text. Kind 1 is an invoice, 4 a payment and 7 a credit note; an empty Due
// leaves the due date unset. Amounts stay text so that they become Currency without passing
// through floating point.
struct TEntry {
  const char* Party;
  int Kind;
  const char* Number;
  const char* Emission;
  const char* Due;
  const char* Amount;
  const char* Balance;
};

// Builds the ledger in a private copy of the demo company and runs each report as the program
// does: launcher and filter states fill a block, and the report content reads the block and the
// tables. Tests that need more rows reopen the files, add them and close them before selecting.
class CustomerReportsTest : public ReportFixture {
 protected:
  // The order matters. The company is copied before it is selected, the settings are in place
  // before the data modules are made, and the reports are registered before Select looks one up by
  // its code. The system files open first and close last.
  CustomerReportsTest() {
    kelvo_test::CopyInstalledCompany(true, dir_.path() + "/co");
    UseCompany(dir_.path() + "/co");
    TKelvoSettings& s = Settings();
    s.EXECPATH = dir_.path() + "/";
    s.FechaSistema = "15/04/2024";
    s.FechaInitPeriodo = "01/01/2024";
    s.FechaFinPeriodo = "31/12/2024";
    RegisterCustomerReports();
    modules = std::make_unique<TKelvoDataModules>(terminator);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->ClientesFiles.ClientesCxCOpenFiles();
    // The balances are written here and not worked out from the payments, so they have to agree by
    // hand: 6.50 less 4.00 leaves 2.50. A new payment needs its invoice's balance changed too.
    for (const TEntry& e : {TEntry{"C0001", 1, "00000001", "05/03/2024", "05/03/2024", "26.22", "0"},
                            TEntry{"C0001", 4, "R0001", "05/03/2024", "", "26.22", "0"},
                            TEntry{"C0002", 1, "00000002", "04/03/2024", "19/03/2024", "6.50", "2.50"},
                            TEntry{"C0002", 4, "R0002", "10/03/2024", "", "4.00", "0"},
                            TEntry{"C0003", 1, "00000003", "10/04/2024", "30/04/2024", "12.00", "12.00"}}) {
      Write(modules->ClientesFiles.FCC_CLIENTE, "FCC_", e);
    }
    modules->ClientesFiles.ClientesCxCCloseFiles();
    modules->ProveedoresFiles.ProveedoresOpenFiles(false);
    nuxtor::TNUXTORTable& vouchers = modules->ProveedoresFiles.FCP_RETENCION;
    Voucher(vouchers, "PR001", "HON", "1000", "3", "30", "08/03/2024", "V-01");
    Voucher(vouchers, "PR002", "SER", "2000", "5", "100", "20/03/2024", "V-02");
    // Nothing is withheld on this one. It lies within March so that the reports have a voucher to
    // leave out.
    Voucher(vouchers, "PR002", "SER", "500", "0", "0", "21/03/2024", "V-03");
    nuxtor::TNUXTORTable& payables = modules->ProveedoresFiles.FCP_PROVEEDORES;
    Write(payables, "FCP_", {"PR001", 1, "F-100", "12/03/2024", "12/04/2024", "69.60", "69.60"});
    // After Write the new row is still the current one, so this edit reaches F-100. The flag is
    // what separates a purchase (false) from an expense (true) in the invoice list.
    payables.Edit();
    payables.FieldByName("FCP_CONVERTED")->SetAsBoolean(false);
    payables.Post();
    Write(payables, "FCP_", {"PR002", 1, "G-200", "14/03/2024", "14/04/2024", "116.00", "116.00"});
    payables.Edit();
    payables.FieldByName("FCP_CONVERTED")->SetAsBoolean(true);
    payables.Post();
    modules->ProveedoresFiles.ProveedoresCloseFiles();
    modules->SistemaFiles.SistemaCloseFiles();
  }
  // The modules are released by hand because the member itself would be destroyed after this body,
  // and so after the default components were freed.
  ~CustomerReportsTest() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
  }

  // Serves both ledgers: their field names differ by the prefix in x alone. The row stays current
  // after the post, which lets callers edit further fields at once.
  void Write(nuxtor::TNUXTORTable& t, const std::string& x, const TEntry& e) {
    t.Append();
    t.FieldByName(x + "CODIGO")->SetAsString(e.Party);
    t.FieldByName(x + "TIPOTRANSACCION")->SetAsInteger(e.Kind);
    t.FieldByName(x + "NUMERO")->SetAsString(e.Number);
    t.FieldByName(x + "FECHAEMISION")->SetAsDateTime(D(e.Emission));
    // The field is left unset rather than given an empty text, which is not a date.
    if (*e.Due != 0) t.FieldByName(x + "FECHAVENCIMIENTO")->SetAsDateTime(D(e.Due));
    t.FieldByName(x + "MONTODOCUMENTO")->SetAsCurrency(Curr(e.Amount));
    t.FieldByName(x + "SALDODOCUMENTO")->SetAsCurrency(Curr(e.Balance));
    // Currency 1 is the local one here; tests of foreign documents change it afterwards.
    t.FieldByName(x + "MONEDA")->SetAsInteger(1);
    // A payment carries its whole amount in the first payment slot. Type 0 is the kind the
    // collections report prints as "Efectivo".
    if (e.Kind == 4) {
      AFormadePago pagos{};
      pagos[0].TipoPago = 0;
      pagos[0].MontoPago = Curr(e.Amount);
      t.FieldByName(x + "FORMAPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    }
    t.Post();
  }
  // The invoice and control numbers are derived from the voucher's: V-01 gives F-V-01 and 00-V-01,
  // so a printed line shows which field each column came from. The withheld amount is passed in
  // and must match base and rate.
  void Voucher(nuxtor::TNUXTORTable& t, const char* party, const char* kind, const char* base, const char* rate,
               const char* withheld, const char* date, const char* number) {
    t.Append();
    t.FieldByName("FCP_CODIGO")->SetAsString(party);
    t.FieldByName("FCP_NUMERO")->SetAsString(number);
    t.FieldByName("FCP_NUMERO2")->SetAsString(std::string("F-") + number);
    t.FieldByName("FCP_CONTROL")->SetAsString(std::string("00-") + number);
    t.FieldByName("FCP_CODERETENCION")->SetAsString(kind);
    // Marks the voucher as one with a withholding kind. The tax-1 voucher of a later test turns
    // this off.
    t.FieldByName("FCP_ESRETENCION")->SetAsBoolean(true);
    t.FieldByName("FCP_BASERETENCION")->SetAsCurrency(Curr(base));
    t.FieldByName("FCP_MONTODOCUMENTO")->SetAsCurrency(Curr(base));
    // The rate has no field named for it: it is kept in this currency field, 3 standing for 3 %.
    t.FieldByName("FCP_PAGOORIGINAL")->SetAsCurrency(Curr(rate));
    t.FieldByName("FCP_MONTORETENCION")->SetAsCurrency(Curr(withheld));
    t.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(D(date));
    t.Post();
  }

  // The block as the launcher fills it: `launcher` and `filter` adjusted by the test.
  std::vector<uint8_t> Block(const TCustomerLauncherState& launcher, const TCustomerFilterState& filter) {
    // The block writes through to these bytes, so returning them hands over the filled block.
    std::vector<uint8_t> bytes(dll_block::kSize, 0);
    TReportBlock block(bytes);
    TCommonFields fields;
    fields.Title = launcher.Caption;
    fields.Accounting = true;
    fields.PriceNames = true;
    fields.ExportName = launcher.ExportName;
    // The common part goes first, so the customer part has the last word on a field that both
    // fill.
    FillCommonPart(block, Settings(), fields);
    FillCustomerBlock(block, launcher, filter);
    return bytes;
  }
  // Follows the steps of a real run without printing: find the content by library and code, read
  // the dates if it has any, then take the sheet lines and the rows.
  TReportTable Select(int code, const TCustomerLauncherState& l, const TCustomerFilterState& f) {
    std::vector<uint8_t> bytes = Block(l, f);
    TReportBlock block(bytes);
    std::unique_ptr<TReportContent> content = CreateReportContent("QZDLL06.DLL", code);
    EXPECT_NE(content, nullptr);
    std::string wrong;
    std::optional<TReportDates> dates;
    // A content without date fields gets no dates at all, which is different from an empty range.
    if (auto fields = content->DateFields()) dates = ReadReportDates(block, fields->first, fields->second, wrong);
    TScriptedProgress progress(-1);
    // Kept in the fixture for the test to check, and replaced by the next Select, so it must be
    // checked before another report is chosen.
    sheet = content->SheetLines(TReportRequest{block, code, true, dates});
    return content->Select(TReportRequest{block, code, true, dates}, progress);
  }
  // Each printed line as "cell|cell|…" (footers and the summary: "=" and their sums).
  static std::vector<std::string> Lines(const TReportTable& table) {
    // Turns the table into the sequence of lines a reader would see, so that one comparison covers
    // grouping, order, rounding and totals.
    std::vector<std::string> out;
    for (const TReportLine& line : ReportLines(table)) {
      std::string text;
      switch (line.LineKind) {
        case TReportLine::Kind::GroupHeader: {
          const TReportGroupKey& key = line.Row->Groups[line.Level];
          text = "# " + key.Key + (key.Description.empty() ? "" : " " + key.Description);
          break;
        }
        case TReportLine::Kind::Detail:
          for (std::size_t c = 0; c < table.Columns.size(); ++c) {
            const TReportCell& cell = line.Row->Cells[c];
            // Numeric cells are written here with a point and two decimals; text cells appear as
            // the report made them. That is why a running balance, which is text, reads "2,50"
            // beside a "4.00".
            text += (c ? "|" : "") + (table.Columns[c].Numeric() ? cell.Value.ToFixedString(2) : cell.Text);
          }
          break;
        // Footers and the final summary look the same, so a report with a single group ends in two
        // equal lines.
        default:
          text = "=";
          for (std::size_t c = 0; c < table.Columns.size(); ++c)
            if (table.Columns[c].Summed()) text += " " + line.Sums[c].ToFixedString(2);
          // The count comes from the report line: it tells how many rows went into the sums.
          text += " (" + std::to_string(line.Count) + ")";
      }
      out.push_back(text);
    }
    return out;
  }
  TCustomerLauncherState Launcher(int mode, bool clientes = true) {
    TCustomerLauncherState l;
    l.Mode = mode;
    l.Clientes = clientes;
    l.Caption = "REPORTE ";
    return l;
  }

  // Must stay declared before the modules, which are built with it and are destroyed first.
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::vector<std::string> sheet;
};

// The balance goes from 0,00 up by the invoice to 6,50 and down by the payment to 2,50. The
// opening and closing lines carry zero amounts and are not counted, so the totals are those of the
// two movements.
TEST_F(CustomerReportsTest, TheStatementRunsItsBalanceFromTheOpeningOne) {
  TCustomerLauncherState l = Launcher(1);
  // The same code at both ends narrows the range to one customer, so group footer and summary
  // agree.
  l.Desde = l.Hasta = "C0002";
  l.SaldoAnterior = true;
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  EXPECT_THAT(Lines(Select(1, l, f)),
              ElementsAre("# C0002 Bodega El Sol  V-10000002-2", "|||Saldo anterior||0.00|0.00|0,00",
                          "04/03/2024|FAC|00000002||19/03/2024|6.50|0.00|6,50",
                          "10/03/2024|PAGO|R0002|||0.00|4.00|2,50", "|||Saldo final||0.00|0.00|2,50",
                          "= 6.50 4.00 (2)", "= 6.50 4.00 (2)"));
  EXPECT_THAT(sheet, ::testing::Contains("Desde: C0002"));
  EXPECT_THAT(sheet, ::testing::Contains("Opciones: Calcular Saldo Anterior"));
}

// The fifth cell is the days overdue: from 19/03 to 15/04 is 27, and a document due on 30/04 shows
// 0 instead of a negative number. C0001 owes nothing and does not appear.
TEST_F(CustomerReportsTest, OpenItemsAgeFromTheWorkingDate) {
  EXPECT_THAT(Lines(Select(2, Launcher(2), {})),
              ElementsAre("# C0002 Bodega El Sol  V-10000002-2", "04/03/2024|FAC|00000002|19/03/2024|27.00|6.50|2.50",
                          "= 6.50 2.50 (1)", "# C0003 Distribuidora Oriente, S.R.L.  J-30000003-3",
                          "10/04/2024|FAC|00000003|30/04/2024|0.00|12.00|12.00", "= 12.00 12.00 (1)",
                          "= 18.50 14.50 (2)"));
}

// The amount columns are not due, up to 30, up to 60, up to 90, over 90, and the total. C0002 is
// 27 days late and goes in the second, C0003 is not due yet and stays in the first. The
// percentages come from the totals: 12.00 of 14.50 is 82.76.
TEST_F(CustomerReportsTest, AgingByBracketsConsolidatedAndInDetail) {
  TCustomerLauncherState l = Launcher(3);
  EXPECT_THAT(Lines(Select(3, l, {})),
              ElementsAre("C0002 Bodega El Sol|0.00|2.50|0.00|0.00|0.00|2.50",
                          "C0003 Distribuidora Oriente, S.R.L.|12.00|0.00|0.00|0.00|0.00|12.00",
                          "% del total|82.76|17.24|0.00|0.00|0.00|100.00", "= 12.00 2.50 0.00 0.00 0.00 14.50 (2)"));
  // The view turns round. What is already overdue gathers in the first column, and C0003, due in
  // 15 days, goes in the bracket up to 30.
  l.Analisis = 1;  // "Cuentas por Vencer"
  EXPECT_THAT(Lines(Select(3, l, {})),
              ElementsAre("C0002 Bodega El Sol|2.50|0.00|0.00|0.00|0.00|2.50",
                          "C0003 Distribuidora Oriente, S.R.L.|0.00|12.00|0.00|0.00|0.00|12.00",
                          "% del total|17.24|82.76|0.00|0.00|0.00|100.00", "= 2.50 12.00 0.00 0.00 0.00 14.50 (2)"));
  l.Analisis = 0;
  // One row replaces the customers, so the count falls to 1 while the sums stay. The percentage
  // row enters neither.
  l.Consolida = true;
  EXPECT_THAT(Lines(Select(3, l, {})),
              ElementsAre("Consolidado|12.00|2.50|0.00|0.00|0.00|14.50", "% del total|82.76|17.24|0.00|0.00|0.00|100.00",
                          "= 12.00 2.50 0.00 0.00 0.00 14.50 (1)"));
  l.Consolida = false;
  TCustomerFilterState f;
  // With limits 10, 20 and 30 the 27 days fall in the third bracket, from 21 to 30, so 2.50 moves
  // to the fourth column.
  f.Brackets = "10\t20\t30";
  // In detail the percentages form a group of their own, with a header and no footer before the
  // summary.
  EXPECT_THAT(Lines(Select(4, l, f)),
              ElementsAre("# C0002 Bodega El Sol  V-10000002-2", "FAC 00000002|19/03/2024|0.00|0.00|0.00|2.50|0.00|2.50",
                          "= 0.00 0.00 0.00 2.50 0.00 2.50 (1)", "# C0003 Distribuidora Oriente, S.R.L.  J-30000003-3",
                          "FAC 00000003|30/04/2024|12.00|0.00|0.00|0.00|0.00|12.00",
                          "= 12.00 0.00 0.00 0.00 0.00 12.00 (1)", "# % del total",
                          "% del total||82.76|0.00|0.00|17.24|0.00|100.00", "= 12.00 0.00 0.00 2.50 0.00 14.50 (2)"));
}

// The "Efectivo" line sums up both payments, 26.22 + 4.00 = 30.22. It is a breakdown, so the final
// total stays 30.22 and counts two rows, not three.
TEST_F(CustomerReportsTest, CollectionsOfMarchWithTheirPaymentKinds) {
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  const std::vector<std::string> lines = Lines(Select(5, Launcher(5), f));
  EXPECT_THAT(lines, ::testing::Contains("05/03/2024|R0001|Inversiones La Esquina, C.A.||26.22|0.00|26.22"));
  EXPECT_THAT(lines, ::testing::Contains("10/03/2024|R0002|Bodega El Sol||4.00|0.00|4.00"));
  EXPECT_THAT(lines, ::testing::Contains("||Efectivo||30.22|0.00|0.00"));
  EXPECT_EQ(lines.back(), "= 30.22 0.00 30.22 (2)");
}

// One set of vouchers in three arrangements, with the same sums each time: 1000 + 2000 = 3000 of
// base and 30 + 100 = 130 withheld. V-03 is in the period but is left out because it withheld
// nothing.
TEST_F(CustomerReportsTest, SupplierWithholdingsByPartyByKindAndTheMonthLedger) {
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  TCustomerLauncherState l = Launcher(6, false);
  const std::vector<std::string> by_party = Lines(Select(6, l, f));
  // The totals by kind at the end have a zero base and are not added again, so the summary still
  // counts two vouchers.
  EXPECT_THAT(by_party, ElementsAre("# PR001 Alimentos del Centro, C.A.",
                                    "08/03/2024|V-01|F-V-01|HON|1000.00|3.00|30.00|0.00", "= 1000.00 30.00 0.00 (1)",
                                    "# PR002 Molinos Nacionales, S.A.",
                                    "20/03/2024|V-02|F-V-02|SER|2000.00|5.00|100.00|0.00",
                                    "= 2000.00 100.00 0.00 (1)", "# Totales por tipo de retención",
                                    "|||HON|0.00|0.00|30.00|0.00", "|||SER|0.00|0.00|100.00|0.00",
                                    "= 3000.00 130.00 0.00 (2)"));
  // Grouped by kind: header, one voucher and its footer make up the first three lines, hence the
  // indexes 0 and 2.
  const std::vector<std::string> by_kind = Lines(Select(16, l, f));
  EXPECT_EQ(by_kind[0], "# HON");
  EXPECT_EQ(by_kind[2], "= 1000.00 30.00 0.00 (1)");
  EXPECT_EQ(by_kind.back(), "= 3000.00 130.00 0.00 (2)");
  // The last cell is the running amount withheld, as text: 30,00 and then 30 + 100 = 130,00. With
  // one month in the range, its footer and the summary are equal.
  const std::vector<std::string> ledger = Lines(Select(36, l, f));
  EXPECT_THAT(ledger, ElementsAre("# 03/2024",
                                  "08/03/2024|J-40000001-1|Alimentos del Centro, C.A.|F-V-01|00-V-01|1000.00|1000.00|3.00|30.00|0.00|30,00",
                                  "20/03/2024|J-40000002-2|Molinos Nacionales, S.A.|F-V-02|00-V-02|2000.00|2000.00|5.00|100.00|0.00|130,00",
                                  "= 3000.00 3000.00 130.00 0.00 (2)", "= 3000.00 3000.00 130.00 0.00 (2)"));
}

// "Utilizar Fecha Libro" on suppliers: a row with a book date counts on
// that date, one without on its own date. V-02 (20/03) is booked 02/04, a
// voucher of 27/02 (HON, 3 % of 500.00: 15.00) is booked 04/03; F-100
// (12/03) is booked 02/04.
TEST_F(CustomerReportsTest, SuppliersCountOnTheBookDateWhenAsked) {
  // The constructor closed the files, so they are opened again in the same order, system first.
  modules->SistemaFiles.SistemaOpenFiles();
  modules->ProveedoresFiles.ProveedoresOpenFiles(false);
  nuxtor::TNUXTORTable& vouchers = modules->ProveedoresFiles.FCP_RETENCION;
  // Dated before March, so it can enter the report through its book date alone.
  Voucher(vouchers, "PR001", "HON", "500", "3", "15", "27/02/2024", "V-04");
  vouchers.Edit();
  vouchers.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(D("04/03/2024"));
  vouchers.Post();
  // Changes the first row with that number and stops. A number that is not found is reported as a
  // failure, since the test would otherwise go on with data it never changed.
  const auto book = [](nuxtor::TNUXTORTable& t, const char* number, const char* date) {
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("FCP_NUMERO")->AsString() != number) continue;
      t.Edit();
      t.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(D(date));
      t.Post();
      return;
    }
    ADD_FAILURE() << "no row " << number;
  };
  book(vouchers, "V-02", "02/04/2024");
  book(modules->ProveedoresFiles.FCP_PROVEEDORES, "F-100", "02/04/2024");
  modules->ProveedoresFiles.ProveedoresCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();

  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  TCustomerLauncherState l = Launcher(6, false);
  // By their own dates: V-01 and V-02 as before.
  EXPECT_EQ(Lines(Select(6, l, f)).back(), "= 3000.00 130.00 0.00 (2)");
  EXPECT_THAT(sheet, ::testing::Not(::testing::Contains(HasSubstr("Utilizar Fecha Libro"))));
  // Now V-04 comes in on 04/03 and V-02 leaves for April. V-01 has no book date and stays on its
  // own, so the base is 500 + 1000 = 1500 and the withheld sum 15 + 30 = 45. The printed date is
  // the one the row counted on.
  f.FechaLibro = true;
  EXPECT_THAT(Lines(Select(6, l, f)),
              ElementsAre("# PR001 Alimentos del Centro, C.A.", "04/03/2024|V-04|F-V-04|HON|500.00|3.00|15.00|0.00",
                          "08/03/2024|V-01|F-V-01|HON|1000.00|3.00|30.00|0.00", "= 1500.00 45.00 0.00 (2)",
                          "# Totales por tipo de retención", "|||HON|0.00|0.00|45.00|0.00",
                          "= 1500.00 45.00 0.00 (2)"));
  EXPECT_THAT(sheet, ::testing::Contains(HasSubstr("Utilizar Fecha Libro")));
  // The invoice list: F-100 leaves March, G-200 (no book date) stays.
  TCustomerLauncherState invoices = Launcher(8, false);
  f.FechaLibro = false;
  // The blanks on both sides make the text match a whole sum and not the tail of a longer number.
  // Both payables give 69.60 + 116.00 = 185.60.
  EXPECT_THAT(Lines(Select(8, invoices, f)).back(), HasSubstr(" 185.60 "));
  f.FechaLibro = true;
  EXPECT_THAT(Lines(Select(8, invoices, f)).back(), HasSubstr(" 116.00 "));
}

// Two separate filters: the ticked kinds, then the type of withholding with the kinds switched
// off.
TEST_F(CustomerReportsTest, WithholdingKindsAndTheirTypeChooseTheVouchers) {
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  // The list of kinds counts once it is marked as loaded. Clearing the mark further down sets it
  // aside even though its entries are still there.
  f.RetencionesLoaded = true;
  f.Retenciones = {{"HON", true}, {"SER", false}};
  TCustomerLauncherState l = Launcher(6, false);
  std::vector<std::string> numbers;
  // In the report by kind the voucher number is the third cell; in the one by supplier it is the
  // second.
  for (const TReportRow& row : Select(16, l, f).Rows) numbers.push_back(row.Cells[2].Text);
  EXPECT_THAT(numbers, ElementsAre("V-01"));
  EXPECT_THAT(sheet, ::testing::Contains("Retenciones: HON"));
  f.RetencionesLoaded = false;
  l.Retencion = 2;  // tax-1 vouchers only: none here
  EXPECT_TRUE(Select(16, l, f).Rows.empty());
}

// Vouchers and their layouts: "HON" names "Retencion", "SER" a layout that
// does not exist, "OTR" none; a tax-1 voucher prints with the special list.
TEST_F(CustomerReportsTest, EachVoucherPrintsWithTheLayoutsOfItsKind) {
  // Adds the two cases the fixture lacks: a tax-1 voucher, without a kind and with its withholding
  // mark off, and a voucher whose kind has no layout assigned.
  modules->SistemaFiles.SistemaOpenFiles();
  modules->ProveedoresFiles.ProveedoresOpenFiles(false);
  nuxtor::TNUXTORTable& vouchers = modules->ProveedoresFiles.FCP_RETENCION;
  Voucher(vouchers, "PR001", "", "100", "16", "12", "09/03/2024", "IVA-01");
  vouchers.Edit();
  vouchers.FieldByName("FCP_ESRETENCION")->SetAsBoolean(false);
  vouchers.Post();
  Voucher(vouchers, "PR002", "OTR", "300", "1", "3", "22/03/2024", "V-04");
  modules->ProveedoresFiles.ProveedoresCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  const auto layout = [](const char* name, bool by_default) {
    auto entry = std::make_unique<RegLoadFormatos>();
    entry->DataFile.NameReport = name;
    entry->DataFile.DefaultRetencion = by_default;
    return entry;
  };
  // The normal list holds a default layout for kinds that name none. The special list has two
  // entries and no default, and a tax-1 voucher prints once with each.
  TListaFormatos normal, special;
  normal.push_back(layout("Retencion", false));
  normal.push_back(layout("Generico", true));
  special.push_back(layout("IVA1", false));
  special.push_back(layout("IVA2", false));
  // "retencion" finds the layout "Retencion", so case does not matter. The missing layout of "SER"
  // does not fall back to the default: V-02 is not printed at all.
  const std::map<std::string, std::string> kinds = {{"HON", "retencion"}, {"SER", "NoExiste"}};
  const auto run = [&](TCustomerLauncherState l, int stop_after) {
    std::vector<uint8_t> bytes = Block(l, {});
    TReportBlock block(bytes);
    std::vector<std::string> pairs;
    TScriptedProgress progress(-1);
    TWithholdingVoucherRun(block, normal, &special, kinds)
        .Run([&](const TLedgerRow& row, const RegLoadFormatos& format) {
          pairs.push_back(row.Number + " " + format.DataFile.NameReport.str());
          // Returning false ends the run. The count starts at 1, so a stop_after of -1 is never
          // reached and the run goes to its end.
          return static_cast<int>(pairs.size()) != stop_after;
        }, progress);
    return pairs;
  };
  TCustomerLauncherState l = Launcher(6, false);
  // V-03 is absent because nothing was withheld. V-04 gets the default layout, as no entry in
  // kinds names "OTR".
  EXPECT_THAT(run(l, -1), ElementsAre("V-01 Retencion", "IVA-01 IVA1", "IVA-01 IVA2", "V-04 Generico"));
  // The stop takes effect between two layouts of one voucher: IVA1 is printed and IVA2 is not.
  EXPECT_THAT(run(l, 2), ElementsAre("V-01 Retencion", "IVA-01 IVA1"));
  // With no upper end the range runs on from PR002, where V-04 is the one voucher that has a
  // layout.
  l.Desde = "PR002";
  EXPECT_THAT(run(l, -1), ElementsAre("V-04 Generico"));
}

// Code 46 writes a file besides returning its rows, and one of the printed lines names the path.
TEST_F(CustomerReportsTest, TheIncomeTaxFileParsesAndTheListingNamesIt) {
  TCustomerFilterState f;
  // The file covers the whole month of this date: V-01 of 08/03 is in it although the range starts
  // on the 10th.
  f.FechaDesde = "10/03/2024";
  TCustomerLauncherState l = Launcher(6, false);
  l.ExportName = "ISLR";
  const std::vector<std::string> lines = Lines(Select(46, l, f));
  // The file takes the export name of the launcher and goes to the reports folder of the company.
  const std::string path = Settings().DATABASEPATH + "Empre001/Reports/ISLR.Xml";
  EXPECT_THAT(lines, ::testing::Contains("||||Archivo generado: " + path + "|0.00|0.00|0.00|0.00"));
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  // The file parses; its root, period and details.
  QXmlStreamReader xml(bytes);
  std::map<std::string, std::string> root;
  std::vector<std::map<std::string, std::string>> details;
  std::string element;
  // Keeps the name of the last element opened and stores the text that follows under it, in the
  // latest detail. Text before the first detail is passed over, and so are the blanks between
  // elements.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      element = xml.name().toString().toStdString();
      if (element == "RelacionRetencionesISLR") {
        for (const auto& a : xml.attributes())
          root[a.name().toString().toStdString()] = a.value().toString().toStdString();
      }
      if (element == "DetalleRetencion") details.emplace_back();
    } else if (xml.isCharacters() && !xml.isWhitespace() && !details.empty()) {
      details.back()[element] = xml.text().toString().toStdString();
    }
  }
  // The loop also ends at a parse error, so without this check a broken file could pass as a short
  // one.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(root["Periodo"], "202403");
  EXPECT_EQ(root["RifAgente"], "J123456789");
  // Two of the three March vouchers: the one without an amount withheld is not declared. Fatal,
  // because the entries are read by index below.
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0]["MontoOperacion"], "1000.00");
  EXPECT_EQ(details[0]["PorcentajeRetencion"], "3.00");
  EXPECT_EQ(details[0]["FechaOperacion"], "08/03/2024");
}

// Kind 0 takes both payables, 1 the purchase and 2 the expense, so the two partial totals add up
// to the first.
TEST_F(CustomerReportsTest, TheInvoiceListByKindAndSupplier) {
  TCustomerLauncherState l = Launcher(8, false);
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  struct Case {
    int Kind;
    const char* Total;
  } cases[] = {{0, "185.60"}, {1, "69.60"}, {2, "116.00"}};
  for (const Case& c : cases) {
    f.TipoFactura = c.Kind;
    const std::vector<std::string> lines = Lines(Select(8, l, f));
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), HasSubstr(std::string(" ") + c.Total + " ")) << c.Kind;
  }
  f.TipoFactura = 0;
  // Grouped by supplier, each with a header, one invoice and a footer, which puts the second
  // header at index 3.
  f.Agrupado = 1;
  const std::vector<std::string> grouped = Lines(Select(8, l, f));
  EXPECT_EQ(grouped[0], "# PR001 Alimentos del Centro, C.A.");
  EXPECT_EQ(grouped[3], "# PR002 Molinos Nacionales, S.A.");
}

TEST_F(CustomerReportsTest, TheListingAndTheAuthorisedPersons) {
  TCustomerLauncherState l = Launcher(0);
  TCustomerFilterState f;
  // One customer of the demo company has this seller, and the report sheet must name the filter
  // that was used.
  f.Vendedor = "01";
  const TReportTable listing = Select(0, l, f);
  ASSERT_EQ(listing.Rows.size(), 1u);
  EXPECT_EQ(listing.Rows[0].Cells[0].Text, "C0001");
  EXPECT_THAT(sheet, ::testing::Contains("Vendedor: 01"));
}

TEST_F(CustomerReportsTest, ReturnsCreditAndForeignDocumentsAgeByTheirLocalBalance) {
  modules->SistemaFiles.SistemaOpenFiles();
  modules->ClientesFiles.ClientesCxCOpenFiles();
  nuxtor::TNUXTORTable& t = modules->ClientesFiles.FCC_CLIENTE;
  // A credit note counts against the customer. It is 4 days late, so -2.00 goes in the bracket up
  // to 30 while the 12.00 stays under not due, and C0003 owes 10.00.
  Write(t, "FCC_", {"C0003", 7, "NC-7", "11/04/2024", "11/04/2024", "2.00", "2.00"});
  // A document of currency 2: 10.00 of it, 40.00 local, due 05/04 (10 days).
  Write(t, "FCC_", {"C0001", 1, "00000009", "01/04/2024", "05/04/2024", "40.00", "40.00"});
  // Makes the row just written foreign. The first report must still age it by its local 40.00, so
  // the bracket sums 40.00 + 2.50 - 2.00 = 40.50 and its share of 52.50 is 77.14 %.
  t.Edit();
  t.FieldByName("FCC_MONEDA")->SetAsInteger(2);
  t.FieldByName("FCC_MONTOMONEDAEXT")->SetAsCurrency(Curr("10"));
  t.FieldByName("FCC_SALDOMONEDAEXT")->SetAsCurrency(Curr("10"));
  t.Post();
  modules->ClientesFiles.ClientesCxCCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();
  EXPECT_THAT(Lines(Select(3, Launcher(3), {})),
              ElementsAre("C0001 Inversiones La Esquina, C.A.|0.00|40.00|0.00|0.00|0.00|40.00",
                          "C0002 Bodega El Sol|0.00|2.50|0.00|0.00|0.00|2.50",
                          "C0003 Distribuidora Oriente, S.R.L.|12.00|-2.00|0.00|0.00|0.00|10.00",
                          "% del total|22.86|77.14|0.00|0.00|0.00|100.00", "= 12.00 40.50 0.00 0.00 0.00 52.50 (3)"));
  // With the document's own currency asked for, it ages in that currency alone.
  TCustomerLauncherState l = Launcher(3);
  // Asking for currency 2 leaves out the local documents, and with Expresar off the amounts are
  // the 10.00 of the document itself.
  l.CurrencyGroupVisible = l.ActivarMonedas = true;
  l.MonedaCode = 2;
  l.Moneda = "Dólar";
  l.Expresar = false;
  EXPECT_THAT(Lines(Select(3, l, {})), ElementsAre("C0001 Inversiones La Esquina, C.A.|0.00|10.00|0.00|0.00|0.00|10.00",
                                                  "% del total|0.00|100.00|0.00|0.00|0.00|100.00",
                                                  "= 0.00 10.00 0.00 0.00 0.00 10.00 (1)"));
}

// Code 20 lists the persons without the customer's detail, one row each, with the owner's code in
// the fifth cell. The fixture's ledger has none, so they are added first.
TEST_F(CustomerReportsTest, TheAuthorisedPersonsAlone) {
  modules->ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& t = modules->ClientesFiles.FCA_AUTORIZADO;
  for (const char* name : {"Ana Pérez", "Luis Gómez"}) {
    t.Append();
    t.FieldByName("FCA_DESCRIPCION")->SetAsString(name);
    t.FieldByName("FCA_CODIGOCLIENTE")->SetAsString("C0001");
    t.Post();
  }
  modules->ClientesFiles.ClientesCloseFiles();
  const TReportTable table = Select(20, Launcher(0), {});
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Cells[1].Text, "Ana Pérez");
  EXPECT_EQ(table.Rows[1].Cells[1].Text, "Luis Gómez");
  EXPECT_EQ(table.Rows[1].Cells[4].Text, "C0001");
}

// One filter field at a time, with the rows it keeps (code 2, its documents).
TEST_F(CustomerReportsTest, EachFilterAloneKeepsItsRowsAndIsListed) {
  // Set changes one thing on neutral states, Numbers are the documents left, and Sheet is the line
  // that must announce the filter, or null where none is printed, as for the dates. Without a
  // filter the report has two documents, 00000002 and 00000003. An empty Numbers means the filter
  // drops both: seller "01" belongs to C0001, which owes nothing, and the "kinds" case unticks
  // invoices, which both are.
  struct Case {
    const char* Name;
    std::function<void(TCustomerLauncherState&, TCustomerFilterState&)> Set;
    std::vector<std::string> Numbers;
    const char* Sheet;
  } cases[] = {
      {"range", [](auto& l, auto&) { l.Desde = "C0003"; }, {"00000003"}, "Desde: C0003"},
      {"status", [](auto& l, auto&) { l.Status = {false, true, false}; }, {}, "Status: No"},
      {"document", [](auto&, auto& f) { f.Documento = "00000002"; }, {"00000002"}, "Documento: 00000002"},
      {"amount", [](auto&, auto& f) { f.Monto = "12"; }, {"00000003"}, "Monto: 12,00"},
      {"due dates", [](auto&, auto& f) { f.FechaDesde = "01/04/2024"; }, {"00000003"}, nullptr},
      {"user", [](auto&, auto& f) { f.TitleUsuario = "Usuario :"; f.KeyUsuario = "7"; f.UsuarioName = "Otro"; },
       {}, "Usuario: Otro"},
      {"cost centre", [](auto&, auto& f) { f.CentroCosto = "CC1"; }, {}, "Centro de Costo: CC1"},
      {"seller", [](auto&, auto& f) { f.Vendedor = "01"; }, {}, "Vendedor: 01"},
      {"kinds", [](auto&, auto& f) { f.Kinds = {false, true, true, true, true, false, true, true}; }, {},
       "Tipos: Notas de Débito, Cheques Devueltos, Giros, Notas de Crédito, Adelantos, Abono Apartados"},
  };
  for (const Case& c : cases) {
    TCustomerLauncherState l = Launcher(2);
    TCustomerFilterState f;
    // All kinds ticked is the neutral state. The case about kinds replaces it with its own.
    f.Kinds.fill(true);
    c.Set(l, f);
    const TReportTable table = Select(2, l, f);
    std::vector<std::string> numbers;
    for (const TReportRow& row : table.Rows) numbers.push_back(row.Cells[2].Text);
    EXPECT_EQ(numbers, c.Numbers) << c.Name;
    if (c.Sheet != nullptr) {
      EXPECT_THAT(sheet, ::testing::Contains(c.Sheet)) << c.Name;
    }
    // The exact size shows that a filter adds its own line and no other.
    EXPECT_EQ(sheet.size(), c.Sheet != nullptr ? 3u : 2u) << c.Name;  // "Orden", the field, "Opciones"
  }
}

// The filters of the masters and of the rows the table above leaves out,
// on C0002 and C0003 given a collector, a zone, birth dates, an
// authorised person, a classification and a foreign currency.
TEST_F(CustomerReportsTest, TheMasterAndRowFiltersAloneKeepTheirRows) {
  // Every change goes in before the cases run, so each case reads the same data and depends on its
  // filter alone.
  modules->SistemaFiles.SistemaOpenFiles();
  modules->ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& customers = modules->ClientesFiles.FC_CLIENTE;
  for (customers.First(); !customers.Eof(); customers.Next()) {
    const std::string code = customers.FieldByName("FC_CODIGO")->AsString();
    if (code != "C0002" && code != "C0003") continue;
    customers.Edit();
    // Same month, different day and year. An exact date finds one customer, and the whole-month
    // option finds both, which shows that the year is ignored.
    customers.FieldByName("FC_FECHANACIMIENTO")->SetAsDateTime(D(code == "C0003" ? "15/06/1990" : "20/06/1985"));
    if (code == "C0003") {
      customers.FieldByName("FC_COBRADOR")->SetAsString("CB1");
      customers.FieldByName("FC_ZONA")->SetAsString("Z1");
    }
    customers.Post();
  }
  modules->ClientesFiles.ClientesCloseFiles();
  modules->ClientesFiles.ClientesCxCOpenFiles();
  nuxtor::TNUXTORTable& ledger = modules->ClientesFiles.FCC_CLIENTE;
  for (ledger.First(); !ledger.Eof(); ledger.Next()) {
    if (ledger.FieldByName("FCC_NUMERO")->AsString() != "00000003") continue;
    ledger.Edit();
    // These values match the keys used in the cases: "A1" for the authorised person and "2" for
    // the classification, which the filter holds as the number 2.
    ledger.FieldByName("FCC_CODAUTORIZADO")->SetAsString("A1");
    ledger.FieldByName("FCC_TIPOOPERACION")->SetAsString("2");
    ledger.FieldByName("FCC_MONEDA")->SetAsInteger(2);
    // 3.00 in the currency against 12.00 local, so the balance printed shows which of the two
    // amounts was taken.
    ledger.FieldByName("FCC_MONTOMONEDAEXT")->SetAsCurrency(Curr("3"));
    ledger.FieldByName("FCC_SALDOMONEDAEXT")->SetAsCurrency(Curr("3"));
    ledger.Post();
  }
  modules->ClientesFiles.ClientesCxCCloseFiles();
  modules->SistemaFiles.SistemaCloseFiles();

  // Selects currency 2. With local true the amounts stay local (12.00), with false they are the
  // document's own (3.00).
  const auto foreign = [](TCustomerLauncherState& l, bool local) {
    l.CurrencyGroupVisible = l.ActivarMonedas = true;
    l.MonedaCode = 2;
    l.Moneda = "Dólar";
    l.Expresar = local;
  };
  // Like the table of the test before, but with balances, since the currency cases keep the same
  // document and differ in its amount. Two cases also rely on ignoring case: "d" as a lower end
  // lets "Distribuidora" in and leaves "Bodega" out, and zone "z1" finds "Z1".
  struct Case {
    const char* Name;
    std::function<void(TCustomerLauncherState&, TCustomerFilterState&)> Set;
    std::vector<std::string> Rows;  // number and balance
    std::vector<std::string> Sheet;
  } cases[] = {
      {"range on the description", [](auto& l, auto&) { l.ByDescription = true; l.Desde = "d"; },
       {"00000003 12.00"}, {"Orden: Descripción", "Desde: d"}},
      {"collector", [](auto&, auto& f) { f.TitleCobrador = "Cobrador :"; f.Cobrador = "CB1"; },
       {"00000003 12.00"}, {"Orden: Código", "Cobrador: CB1"}},
      {"zone", [](auto&, auto& f) { f.TitleZona = "Zona :"; f.Zona = "z1"; }, {"00000003 12.00"},
       {"Orden: Código", "Zona: z1"}},
      {"birth date", [](auto&, auto& f) { f.FechaNacimiento = "20/06/1985"; }, {"00000002 2.50"},
       {"Orden: Código", "Fecha de Nacimiento: 20/06/1985"}},
      {"birth month", [](auto&, auto& f) { f.FechaNacimiento = "01/06/2000"; f.Meses = true; },
       {"00000002 2.50", "00000003 12.00"}, {"Orden: Código", "Fecha de Nacimiento: 01/06/2000 (todo el mes)"}},
      {"authorised person",
       [](auto&, auto& f) { f.TitleAutorizado = "Autorizado :"; f.Autorizado = "Ana Pérez"; f.KeyAutorizado = "A1"; },
       {"00000003 12.00"}, {"Orden: Código", "Autorizado: Ana Pérez"}},
      {"classification",
       [](auto&, auto& f) { f.ClasificacionOn = true; f.Clasificacion = "Mayoristas"; f.CodeClasificacion = 2; },
       {"00000003 12.00"}, {"Orden: Código", "Clasificación: Mayoristas"}},
      {"currency in its own amounts", [&](auto& l, auto&) { foreign(l, false); }, {"00000003 3.00"},
       {"Orden: Código", "Monedas: Dólar"}},
      {"currency in local amounts", [&](auto& l, auto&) { foreign(l, true); }, {"00000003 12.00"},
       {"Orden: Código", "Monedas: Dólar"}},
  };
  for (const Case& c : cases) {
    TCustomerLauncherState l = Launcher(2);
    TCustomerFilterState f;
    f.Kinds.fill(true);  // no "Tipos" line
    c.Set(l, f);
    const TReportTable table = Select(2, l, f);
    std::vector<std::string> rows;
    // The third cell is the document number and the seventh its balance.
    for (const TReportRow& row : table.Rows) rows.push_back(row.Cells[2].Text + " " + row.Cells[6].Value.ToFixedString(2));
    EXPECT_EQ(rows, c.Rows) << c.Name;
    // Fatal, because taking one from the end of an empty list would be undefined.
    ASSERT_FALSE(sheet.empty()) << c.Name;
    std::vector<std::string> listed(sheet.begin(), sheet.end() - 1);  // less "Opciones"
    EXPECT_EQ(listed, c.Sheet) << c.Name;
  }
}

// Runs the whole path, from the block to a finished file, where the other tests stop at the rows.
// One block serves both runs, and the second number given to Run chooses the output: 6 writes the
// PDF and 8 the text file.
TEST_F(CustomerReportsTest, TheStatementToAPdfAndToTheDataLines) {
  TCustomerLauncherState l = Launcher(1);
  l.Desde = l.Hasta = "C0002";
  l.ExportName = "Estado";
  TCustomerFilterState f;
  f.FechaDesde = "01/03/2024";
  f.FechaHasta = "31/03/2024";
  std::vector<uint8_t> bytes = Block(l, f);
  TReportBlock block(bytes);
  EXPECT_EQ(TReportLibraryRunner::Run("QZDLL06.DLL", block, 1, 6, true), 0);
  QProcess text;
  // Needs the pdftotext program on the machine; the dash sends the text to standard output. If it
  // cannot be started, the wait returns false and the test fails there.
  text.start(QStringLiteral("pdftotext"),
             {QString::fromStdString(Settings().DATABASEPATH + "Empre001/Reports/Estado.Pdf"), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  // The closing balance, with its decimal comma, must be real text in the PDF and not part of a
  // picture.
  EXPECT_THAT(QString::fromUtf8(text.readAllStandardOutput()).toStdString(), HasSubstr("2,50"));
  EXPECT_EQ(TReportLibraryRunner::Run("QZDLL06.DLL", block, 1, 8, true), 0);
  const QByteArray lines = ReadFile(Settings().DATABASEPATH + "Empre001/Reports/Estado.TXT");
  // The opening balance was not asked for, so it adds no line, and neither do group headers or
  // footers.
  EXPECT_EQ(lines.count("\r\n"), 1 + 2 + 1);  // titles, two movements, the closing balance
}

}  // namespace
