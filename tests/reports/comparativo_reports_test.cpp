// The comparatives' contents on the sales reports' company: the current
// period's comparative by product in net amounts, and the payment orders
// by status; the prepared pages read back through the text export.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <QDate>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "core/text_codec.h"
#include "reports/comparativo_block.h"
#include "reports/divisas_reports.h"
#include "reports/payment_form_list.h"
#include "reports/resumen_z_report.h"
#include "reports/runner/resumen_reports.h"
#include "tests/reports/shift_builder.h"
#include "reports/runner/comparativo_reports.h"
#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;

// Fixture for running a report content directly. A test writes its documents, fills a settings
// block with FillComparativoBlock, and Run looks the content up by its code and hands back the
// table. The choice in c.Option has to suit the code: 2 goes with 9, 3 with 10, 4 with 11, 5 with
// 16 and 6 with 17, while 8 is run with the default option and with 1. Expected sums are worked
// out by hand from the documents added.
class ComparativoReportsTest : public SalesReportFixture {
 protected:
  // Contents are found by library name and code in a registry that outlives the fixture, so they
  // go in before a test body runs and come out again in the destructor.
  ComparativoReportsTest() : SalesReportFixture(false) {
    RegisterComparativoReports();
    RegisterResumenReports();
    RegisterResumenZReport();
    RegisterDivisasReports();
  }
  // Replaces the payment lines of the document `key`.
  void Payments(int32_t key, const AFormadePago& pagos) {
    nuxtor::TNUXTORTable headers;
    Open(headers, History(), "SOperacionInv");
    // The key is the autoincrement number that Add returns. The loop leaves right after the first
    // Post, so the walk does not go on over a table it has just changed.
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger() != key) continue;
      headers.Edit();
      // A document's payment lines live in one encoded byte field of its header, so writing it
      // replaces the whole set at once.
      headers.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
      headers.Post();
      return;
    }
    // ADD_FAILURE marks the test as failed but lets it run on, so a wrong key is named here before
    // the sums go wrong too.
    ADD_FAILURE() << "no document " << key;
  }
  ~ComparativoReportsTest() override {
    // These are the codes the tests below run. A code left out of the list would stay registered
    // for later tests in the same process.
    for (int code : {8, 9, 10, 11, 16, 17}) UnregisterReportContent("QZDLL25.DLL", code);
  }
  std::string Pdf(const char* name) {
    QProcess text;
    // The "-" makes pdftotext write to standard output, where it is read back. If the tool cannot
    // be started, waitForFinished returns false, the expectation fails and the text is empty.
    text.start(QStringLiteral("pdftotext"), {QString::fromStdString(Disk(Settings().REPORTPATH, std::string(name) + ".Pdf")),
                                             QStringLiteral("-")});
    EXPECT_TRUE(text.waitForFinished());
    return text.readAllStandardOutput().toStdString();
  }
  // TReportBlock is a view that writes into the vector, so returning the vector returns the filled
  // block. The tests keep the same pair: they refill through the view and pass the vector to Run,
  // and must not resize or replace the vector while the view is in use.
  std::vector<uint8_t> Block() {
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "Comparativo";
    FillCommonPart(b, Settings(), fields);
    b.SetText(Dll_MonedaLocal, "1");
    return bytes;
  }
  // The bytes are taken by value, so a run works on its own copy and the test can change its block
  // and run again.
  TReportTable Run(int code, std::vector<uint8_t> bytes) {
    TReportBlock block(bytes);
    std::unique_ptr<TReportContent> content = CreateReportContent("QZDLL25.DLL", code);
    EXPECT_NE(content, nullptr);
    std::optional<TReportDates> dates;
    // A content without date fields gets an empty optional. For the others the two dates come out
    // of the block, and if that fails the message left in wrong explains it.
    if (content->DateFields()) {
      std::string wrong;
      dates = ReadReportDates(block, Dll_FiltroDesde, Dll_FiltroHasta, wrong);
      EXPECT_TRUE(dates.has_value()) << wrong;
    }
    TScriptedProgress progress(-1);
    return content->Select({block, code, true, dates}, progress);
  }
};

// The same four documents are read three ways: amounts by product, units by kind, and the amounts
// again through a PDF. At 1.50 a unit the first interval holds 10 x 1.50 = 15.00, the second 4 x
// 1.50 less the return's 2 x 1.50 = 3.00, and the total is 18.00.
TEST_F(ComparativoReportsTest, CurrentPeriodByProductInNetAmounts) {
  TDocSpec a;
  a.Number = "00000001";
  a.When = At(2, 10);
  a.Customer = "C0001";
  a.Lines = {{"P0001", 10, "1.50", "1.20", "0.24"}};
  Add(a);
  TDocSpec b = a;
  b.Number = "00000002";
  b.When = At(9, 10);
  b.Lines = {{"P0001", 4, "1.50", "1.20", "0.24"}};
  Add(b);
  TDocSpec r = a;
  r.Kind = 12;
  r.Number = "00000001";
  r.When = At(10, 11);
  r.Lines = {{"P0001", 2, "1.50", "1.20", "0.24"}};
  Add(r);
  // The copy keeps the date of the first invoice, so if the quote were counted, the first interval
  // would show 165.00 instead of 15.00.
  TDocSpec quote = a;  // a kind not ticked
  quote.Kind = 9;
  quote.Number = "00000009";
  quote.Lines = {{"P0001", 100, "1.50", "1.20", "0.24"}};
  Add(quote);

  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TOperationKindReadOut ops;
  ops.Operaciones = "000000000011100";  // invoices, returns, delivery notes
  ops.Status = "0010";
  TComparativoChoices c;
  c.Agrupado = 1;  // product
  c.Expresado = 1;
  // Seven dates bound six intervals, and a column is titled with the date its interval starts on.
  // Two leading columns, six intervals and the total make the nine columns, so cells 2 to 7 are
  // intervals and 8 is the total. The documents of 9 and 10 March fall in the interval from 08/03.
  c.Fechas = {"01/03/2024", "08/03/2024", "15/03/2024", "22/03/2024", "29/03/2024", "05/04/2024", "11/04/2024"};
  // One sign for each of the fifteen positions in Operaciones. True adds and false subtracts,
  // which is how the return lowers the sums.
  for (std::size_t i = 0; i < 15; ++i) c.Signos[i] = i != 8 && i != 12;
  FillComparativoBlock(block, Settings(), c, {}, ops);
  const TReportTable table = Run(8, bytes);
  ASSERT_EQ(table.Rows.size(), 1u);
  ASSERT_EQ(table.Columns.size(), 9u);
  EXPECT_EQ(table.Columns[2].Title, "01/03/2024");
  const auto& cells = table.Rows[0].Cells;
  EXPECT_EQ(cells[0].Text, "P0001");
  EXPECT_EQ(Money(cells[2].Value), "15.00");
  EXPECT_EQ(Money(cells[3].Value), "3.00");
  EXPECT_EQ(Money(cells[4].Value), "0.00");
  EXPECT_EQ(Money(cells[8].Value), "18.00");
  // In units, by kind: the return a row of its own, minus.
  c.Agrupado = 0;
  // Units now instead of amounts: the invoices give 10 + 4 = 14 and the return gives -2 on its own
  // row, where grouping by product would have netted them.
  c.Expresado = 0;
  FillComparativoBlock(block, Settings(), c, {}, ops);
  const TReportTable kinds = Run(8, bytes);
  ASSERT_EQ(kinds.Rows.size(), 2u);
  EXPECT_EQ(Money(kinds.Rows[0].Cells[8].Value), "14.00");
  EXPECT_EQ(Money(kinds.Rows[1].Cells[8].Value), "-2.00");
  // By product to a PDF: the prepared pages carry the same sums.
  c.Agrupado = 1;
  c.Expresado = 1;
  c.ExportName = "Comparativo";
  FillComparativoBlock(block, Settings(), c, {}, ops);
  // This goes through the library runner instead of the fixture's Run, and zero means success. It
  // is an ASSERT because Pdf would otherwise look for a file that was not written.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL25.DLL", block, 8, 6, true), 0);
  const std::string pdf = Pdf("Comparativo");
  // The pages print a decimal comma where Money gives a point, so 15.00 is looked for as "15,00".
  EXPECT_THAT(pdf, ::testing::HasSubstr("15,00"));
  EXPECT_THAT(pdf, ::testing::HasSubstr("18,00"));
  EXPECT_THAT(pdf, ::testing::HasSubstr("Tipos: FAC, DEVVEN, NE/VENTA"));
}

TEST_F(ComparativoReportsTest, EarlierPeriodsReadTheClosedPeriodsTables) {
  TDocSpec a;
  a.Number = "00000001";
  a.When = At(2, 10);
  a.Customer = "C0001";
  a.Lines = {{"P0001", 10, "1.50", "1.20", "0.24"}};
  Add(a);
  // The period as closing leaves it: the tables copied with "HIST_".
  const std::filesystem::path period = Disk(Settings().DATABASEPATH + Settings().HISTORICOPATH) + "PERIODO_3";
  std::filesystem::create_directories(period);
  for (const auto& entry : std::filesystem::directory_iterator(Disk(History()))) {
    const std::string name = entry.path().filename().string();
    const std::string upper = AnsiUpperCase(name);
    // The dot at the end of the names stops the match at the extension. Files of the table are
    // copied whatever their extension, and a table whose name merely begins the same way is left
    // out.
    for (const char* table : {"SOPERACIONINV.", "SDETALLEVENTA."})
      if (upper.rfind(table, 0) == 0) std::filesystem::copy_file(entry.path(), period / ("HIST_" + name));
  }
  TDocSpec b = a;
  b.Number = "00000002";
  b.Lines = {{"P0001", 4, "1.50", "1.20", "0.24"}};
  Add(b);
  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TOperationKindReadOut ops;
  ops.Operaciones = "000000000010000";
  ops.Status = "0010";
  TComparativoChoices c;
  c.Option = 1;
  c.Agrupado = 1;
  // The "3," picks the folder PERIODO_3 and gives the column titled "Período 3". The current
  // period's column follows without being asked for, and the total comes last.
  c.Precios = {"3,", "", "", "", "", ""};
  c.Signos.fill(true);
  FillComparativoBlock(block, Settings(), c, {}, ops);
  // Expresado is not set here, and the expected 15.00 for 10 units shows that its default gives
  // amounts and not units.
  const TReportTable table = Run(8, bytes);
  ASSERT_EQ(table.Columns.size(), 5u);
  EXPECT_EQ(table.Columns[2].Title, "Período 3");
  EXPECT_EQ(table.Columns[3].Title, "Período Actual");
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(Money(table.Rows[0].Cells[2].Value), "15.00");
  EXPECT_EQ(Money(table.Rows[0].Cells[3].Value), "21.00");
  EXPECT_EQ(Money(table.Rows[0].Cells[4].Value), "36.00");
}

TEST_F(ComparativoReportsTest, PaymentOrdersByStatus) {
  nuxtor::TNUXTORTable orders;
  Open(orders, Data(), "SOrdenesPago");
  struct Row {
    const char* number;
    int status;
    const char* amount;
  };
  for (const Row& r : {Row{"OP01", 4, "100.00"}, Row{"OP02", 1, "250.00"}, Row{"OP03", 5, "50.00"}}) {
    orders.Insert();
    orders.FieldByName("FOP_DOCUMENTO")->SetAsString(r.number);
    orders.FieldByName("FOP_STATUS")->SetAsInteger(r.status);
    orders.FieldByName("FOP_FECHA")->SetAsDateTime(At(5, 0));
    orders.FieldByName("FOP_PROVEEDOR")->SetAsString("PR001");
    orders.FieldByName("FOP_MONTO")->SetAsCurrency(Curr(r.amount));
    orders.Post();
  }
  orders.Close();
  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TComparativoChoices c;
  c.Option = 4;
  c.ODesde = "01/03/2024";
  c.OHasta = "31/03/2024";
  // The first two ticks let through the orders in transit (status 4) and the processed ones
  // (status 1). OP03 with status 5 stays out, so the sum is 100.00 + 250.00 = 350.00 and not
  // 400.00.
  c.Ordenes = {true, true, false, false, false};
  FillComparativoBlock(block, Settings(), c, {}, {});
  const TReportTable table = Run(11, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[0].Cells[0].Text, "OP01");
  EXPECT_EQ(table.Rows[0].Groups[0].Description, "Tránsito.");
  EXPECT_EQ(table.Rows[1].Groups[0].Description, "Procesada.");
  Currency total;
  for (const TReportRow& row : table.Rows) total += row.Cells[5].Value;
  EXPECT_EQ(Money(total), "350.00");
  // The documents paid under the order, left out of the sums.
  nuxtor::TNUXTORTable detail;
  Open(detail, Data(), "SOrdenPagoDetalle");
  detail.Insert();
  detail.FieldByName("FDO_DOCUMENTO")->SetAsString("OP02");
  detail.FieldByName("FDO_OPERACIONAUTO")->SetAsInteger(501);
  detail.FieldByName("FDO_MONTOPAGO")->SetAsCurrency(Curr("250.00"));
  detail.Post();
  detail.Close();
  // The fourth tick adds the paid documents as rows under their order. OP02 is the last order, so
  // its document is the third row, and Summed is false because its 250.00 is already in the
  // order's own amount.
  c.Ordenes = {true, true, false, true, false};
  FillComparativoBlock(block, Settings(), c, {}, {});
  const TReportTable detailed = Run(11, bytes);
  ASSERT_EQ(detailed.Rows.size(), 3u);
  EXPECT_FALSE(detailed.Rows[2].Summed);
  EXPECT_EQ(detailed.Rows[2].Cells[3].Text, "  Documento 501");
  EXPECT_EQ(Money(detailed.Rows[2].Cells[5].Value), "250.00");
}

// Returns are taken off line by line: 150.00 - 10.00 = 140.00 gross, 24.00 - 1.60 = 22.40 tax,
// 174.00 - 11.60 = 162.40 net and 90.00 - 6.00 = 84.00 cost. Gross less cost leaves the profit of
// 56.00.
TEST_F(ComparativoReportsTest, OperationsSummarySalesLessReturns) {
  TDocSpec i;
  i.Number = "00000001";
  i.When = At(4, 9);
  i.Customer = "C0001";
  i.Base = "150.00";
  i.Tax = "24.00";
  i.Total = "174.00";
  i.Cost = "90.00";
  Add(i);
  TDocSpec r = i;
  r.Kind = 12;
  r.When = At(6, 9);
  r.Base = "10.00";
  r.Tax = "1.60";
  r.Total = "11.60";
  r.Cost = "6.00";
  Add(r);
  // The copy still carries the invoice's base of 150.00, so a layaway counted as a sale would lift
  // the gross from 140.00 to 290.00.
  TDocSpec layaway = i;  // in transit: not a sale
  layaway.Kind = 14;
  layaway.Status = 4;
  layaway.Number = "00000005";
  layaway.Total = "40.00";
  Add(layaway);
  TDocSpec april = i;  // outside the period
  april.Number = "00000002";
  // The fourth argument is the month. The calls that leave it out fall in March 2024.
  april.When = At(2, 9, 0, 4);
  Add(april);
  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TComparativoChoices c;
  c.Option = 3;
  c.EditDesde = "01/03/2024";
  c.EditHasta = "31/03/2024";
  FillComparativoBlock(block, Settings(), c, {}, {});
  const TReportTable table = Run(10, bytes);
  std::map<std::string, std::string> values;
  // Rows are keyed by group and label. Reading a missing key with [] inserts an empty string,
  // which fails the comparison, so a row that must be absent is checked with count instead.
  for (const TReportRow& row : table.Rows) values[row.Groups[0].Key + "/" + row.Cells[0].Text] = Money(row.Cells[1].Value);
  EXPECT_EQ(values["Ventas/Ventas brutas"], "140.00");
  EXPECT_EQ(values["Ventas/Impuestos"], "22.40");
  EXPECT_EQ(values["Ventas/Ventas netas"], "162.40");
  EXPECT_EQ(values["Ventas/Costo de ventas"], "84.00");
  EXPECT_EQ(values["Ventas/Utilidad bruta"], "56.00");
  EXPECT_EQ(values["Resultado/Resultado"], "56.00");
  EXPECT_EQ(values.count("Gastos/Gastos del período"), 0u) << "no expense group: \"@\"";
  EXPECT_EQ(values.count("En tránsito/Apartados"), 0u);
  c.Resumen[0] = true;  // layaways in transit
  FillComparativoBlock(block, Settings(), c, {}, {});
  // Without the clear, rows of the run before would stay in the map and could satisfy the checks.
  values.clear();
  // The loop keeps the temporary table alive because Rows is a data member of it. That would no
  // longer hold if Rows became a function returning a reference.
  for (const TReportRow& row : Run(10, bytes).Rows) values[row.Groups[0].Key + "/" + row.Cells[0].Text] = Money(row.Cells[1].Value);
  EXPECT_EQ(values["En tránsito/Apartados"], "40.00");
  EXPECT_EQ(values["Ventas/Ventas netas"], "162.40");

  // An expense of the group, paid by a processed order of the period, and
  // one of another group.
  nuxtor::TNUXTORTable orders, accounts;
  Open(orders, Data(), "SOrdenesPago");
  orders.Insert();
  orders.FieldByName("FOP_DOCUMENTO")->SetAsString("OP01");
  orders.FieldByName("FOP_STATUS")->SetAsInteger(1);
  orders.FieldByName("FOP_FECHA")->SetAsDateTime(At(8, 0));
  orders.FieldByName("FOP_MONTO")->SetAsCurrency(Curr("25.00"));
  orders.Post();
  // Read after Post and before Close, while the new order is still the current record. The account
  // lines are tied to the order by this number.
  const int32_t key = orders.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  orders.Close();
  Open(accounts, Data(), "SOrdenPagoCuentas");
  // The order's 25.00 is split over two accounts, of which 6-01-001 belongs to the chosen group 6.
  // The expense is thus 20.00, and the result drops from 56.00 to 36.00.
  for (const auto& [account, amount] : {std::pair{"6-01-001", "20.00"}, std::pair{"5-01-001", "5.00"}}) {
    accounts.Insert();
    accounts.FieldByName("FE_TIPOOPERACION")->SetAsInteger(0);
    accounts.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(key);
    accounts.FieldByName("FE_CODECUENTA")->SetAsString(account);
    accounts.FieldByName("FE_MONTO")->SetAsCurrency(Curr(amount));
    accounts.Post();
  }
  accounts.Close();
  c.GastosShown = true;
  c.KeyGasto = "6";
  c.Resumen[3] = true;  // by account
  FillComparativoBlock(block, Settings(), c, {}, {});
  values.clear();
  for (const TReportRow& row : Run(10, bytes).Rows) values[row.Groups[0].Key + "/" + row.Cells[0].Text] = Money(row.Cells[1].Value);
  EXPECT_EQ(values["Gastos/6-01-001"], "20.00");
  EXPECT_EQ(values["Gastos/Gastos del período"], "20.00");
  EXPECT_EQ(values["Resultado/Resultado"], "36.00");
}

// The report works from the payment lines and not from the document totals. Rows come out by form
// in the order of the saved list, with the amount in the form's own currency in cell 4, the rate
// in cell 5 and the local amount in cell 6.
TEST_F(ComparativoReportsTest, SalesByCurrencyFollowTheTickedFormsInTheirOrder) {
  TDocSpec f1;
  f1.Number = "F1";
  f1.When = At(4, 9);
  f1.Customer = "C0001";
  f1.Total = "190.00";
  const int32_t k1 = Add(f1);
  AFormadePago p1{};
  // A line with nothing but an amount counts as cash, as the zeroed fields of the
  // value-initialised array show in the "Efectivo" rows.
  p1[0].MontoPago = Curr("100.00");
  p1[1].OrigenPago = 1;
  p1[1].TipoPago = 2;
  p1[1].CodeMoneda = std::string("2");
  // 20.00 in the foreign currency was worth 90.00 in local money, so the rate shown is 90.00 /
  // 20.00 = 4.50.
  p1[1].MontoBsViejos = Curr("20.00");
  p1[1].MontoPago = Curr("90.00");
  Payments(k1, p1);
  TDocSpec f2 = f1;
  f2.Number = "F2";
  f2.Total = "50.00";
  const int32_t k2 = Add(f2);
  AFormadePago p2{};
  p2[0].MontoPago = Curr("50.00");
  p2[1].TipoPago = 1;  // a cheque, not ticked
  p2[1].MontoPago = Curr("7.00");
  Payments(k2, p2);
  TPaymentFormList forms;
  forms.Load(6, Settings().ActiveUser, {{"2", "Dólares USD"}}, "Apartados");
  for (TPaymentForm& f : forms.Entries()) f.Ticked = f.Name == "Dólares USD" || f.Name == "Efectivo";
  // The currency's form is the last entry. Moved to the front, it has to lead the table, ahead of
  // the cash rows.
  forms.Move(static_cast<int>(forms.Entries().size()) - 1, 0);
  // The list is not handed to FillComparativoBlock or to Run, so the ticks and their order reach
  // the report through what Save stores.
  ASSERT_EQ(forms.Save(), "");

  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TComparativoChoices c;
  c.Option = 6;
  c.EditDesde = "01/03/2024";
  c.EditHasta = "31/03/2024";
  c.Descripcion = false;
  FillComparativoBlock(block, Settings(), c, {}, {});
  const TReportTable table = Run(17, bytes);
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_EQ(table.Rows[0].Groups[0].Description, "Dólares USD");
  EXPECT_EQ(Money(table.Rows[0].Cells[4].Value), "20.00");
  EXPECT_EQ(Money(table.Rows[0].Cells[5].Value), "4.50");
  EXPECT_EQ(Money(table.Rows[0].Cells[6].Value), "90.00");
  EXPECT_EQ(table.Rows[1].Groups[0].Description, "Efectivo");
  Currency efectivo, local;
  for (const TReportRow& row : table.Rows) {
    if (row.Groups[0].Description == "Efectivo") efectivo += row.Cells[4].Value;
    local += row.Cells[6].Value;
  }
  // Cash is 100.00 + 50.00 and the local total 90.00 + 150.00. The unticked cheque of 7.00 is in
  // neither.
  EXPECT_EQ(Money(efectivo), "150.00");
  EXPECT_EQ(Money(local), "240.00");
}

TEST_F(ComparativoReportsTest, CurrencySummaryInTheCurrencyAndInLocal) {
  for (const char* n : {"00000001", "00000002"}) {
    TDocSpec d;
    d.Number = n;
    d.When = At(4, 9);
    d.Customer = "C0001";
    d.Moneda = 2;
    d.Factor = "4.5";
    // Index 7 is the last digit of the number. The first document totals 10.00 and has a cash
    // line, the second totals 30.00 and has none.
    d.Total = n[7] == '1' ? "10.00" : "30.00";
    d.Cash = n[7] == '1' ? "10.00" : nullptr;
    Add(d);
  }
  TDocSpec bolivares;
  bolivares.Number = "00000003";
  bolivares.When = At(4, 9);
  bolivares.Total = "99.00";
  Add(bolivares);
  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TComparativoChoices c;
  c.Option = 5;
  c.EditDesde = "01/03/2024";
  c.EditHasta = "31/03/2024";
  c.Monedas = {true, false, false, false, false};
  // The marked entry carries code and name, but what goes into the block ends at the dash. The
  // 99.00 document is not in this currency and stays out of the count.
  c.MonedasMarcadas = {"0002-Dólares"};
  FillComparativoBlock(block, Settings(), c, {}, {});
  EXPECT_EQ(block.Text(Dll_TitleField2), "0002-");
  const TReportTable table = Run(16, bytes);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Groups[0].Key, "2");
  EXPECT_EQ(Money(table.Rows[0].Cells[1].Value), "2.00");
  EXPECT_EQ(Money(table.Rows[0].Cells[2].Value), "40.00");
  // Both documents at their factor of 4.5: 40.00 x 4.5 = 180.00.
  EXPECT_EQ(Money(table.Rows[0].Cells[3].Value), "180.00");
  // With the payment lines by form: a note under the currency.
  c.Monedas = {true, false, false, false, true};
  // The form row covers the one cash line, 10.00 x 4.5 = 45.00, and is not summed because the
  // currency row above already includes it.
  FillComparativoBlock(block, Settings(), c, {}, {});
  const TReportTable forms = Run(16, bytes);
  ASSERT_EQ(forms.Rows.size(), 2u);
  EXPECT_EQ(forms.Rows[1].Cells[0].Text, "  Efectivo");
  EXPECT_FALSE(forms.Rows[1].Summed);
  EXPECT_EQ(Money(forms.Rows[1].Cells[2].Value), "10.00");
  EXPECT_EQ(Money(forms.Rows[1].Cells[3].Value), "45.00");
}

TEST_F(ComparativoReportsTest, PointOfSaleSummaryOfTheCuts) {
  shift_test::TShiftBuilder file;
  file.ExampleCut(2, "Turno 1");
  file.Movement("30", "Pago de luz");
  file.ExampleCut(5, "Turno 2");
  const std::string folder = Disk(Data(), "CORTEZ/CORTECAJA00000001/202512/");
  std::filesystem::create_directories(folder);
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before a report reads it. Binary mode keeps the bytes as built.
  std::ofstream(folder + "CORTE20251209", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
  // Day 46000 counted from 30 December 1899 is 9 December 2025, the same day as in the file's
  // name.
  const std::string day = QDate(1899, 12, 30).addDays(46000).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  std::vector<uint8_t> bytes = Block();
  TReportBlock block(bytes);
  TComparativoChoices c;
  c.Option = 2;
  c.FechaDesde = "01/12/2025";
  c.FechaHasta = "31/12/2025";
  c.MovimientosZ = false;
  FillComparativoBlock(block, Settings(), c, {}, {});
  TReportTable table = Run(9, bytes);
  ASSERT_EQ(table.Rows.size(), 1u) << "one file, its cuts together";
  EXPECT_EQ(table.Rows[0].Cells[0].Text, day);
  // The example cuts come to 500.00 each. Without CortesX the file is one row with both.
  EXPECT_EQ(Money(table.Rows[0].Cells[9].Value), "1000.00");
  // A row per cut, grouped by shift.
  c.CortesX = true;
  c.AgrupadoZ = 1;
  FillComparativoBlock(block, Settings(), c, {}, {});
  table = Run(9, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Rows[1].Groups[0].Key, "Turno 2");
  EXPECT_EQ(Money(table.Rows[1].Cells[9].Value), "500.00");
  // The movements and the forms by code, as notes.
  c.CortesX = false;
  c.AgrupadoZ = 0;
  c.MovimientosZ = true;
  c.FormasPagoZ = true;
  FillComparativoBlock(block, Settings(), c, {}, {});
  table = Run(9, bytes);
  ASSERT_GE(table.Rows.size(), 3u);
  // The total stays at 1000.00 with the notes on, as the movement's 30.00 is not summed.
  EXPECT_EQ(Money(table.Rows[0].Cells[9].Value), "1000.00");
  EXPECT_EQ(table.Rows[1].Cells[3].Text, "  Movimiento: Pago de luz");
  EXPECT_FALSE(table.Rows[1].Summed);
  EXPECT_EQ(Money(table.Rows[1].Cells[9].Value), "30.00");
  EXPECT_EQ(table.Rows[2].Cells[3].Text.rfind("  Forma ", 0), 0u);
  // Another month: nothing.
  c.FechaDesde = "01/01/2026";
  c.FechaHasta = "31/01/2026";
  FillComparativoBlock(block, Settings(), c, {}, {});
  EXPECT_TRUE(Run(9, bytes).Rows.empty());
}

}  // namespace
