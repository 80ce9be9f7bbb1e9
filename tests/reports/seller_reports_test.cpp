// The sales-person library's codes on a small month: seller 01 with
// invoice F1 to C0001 (base 100.00, tax 16.00, cash), F2 to C0002 (base
// 50.00, tax 8.00, credit) and return R1 of F1 (base 10.00, tax 1.60, its
// own balance left open to show it follows F1); seller 02 outside the
// range with a batch invoice B1 to C0003.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include "reports/runner/report_library_runner.h"
#include "reports/runner/seller_reports.h"
#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The constructor puts three sellers and four documents into the company and registers the report
// contents. A test then takes a Block, changes the fields it is about, has Run select the rows for
// a code and compares them as short texts. The expected figures all derive from those four
// documents, so changing an amount here shifts the totals of several tests.
class SellerReportsTest : public SalesReportFixture {
 protected:
  SellerReportsTest() : SalesReportFixture(false) {
    nuxtor::TNUXTORTable sellers;
    Open(sellers, Data(), "Svendedores");
    std::set<std::string> present;
    // The company may already hold some of these codes. They are gathered first, so the loop below
    // edits a seller that exists and inserts one that does not, without making a duplicate.
    for (sellers.First(); !sellers.Eof(); sellers.Next()) present.insert(sellers.FieldByName("FV_CODIGO")->AsString());
    for (const auto& [code, name, on] : {std::tuple{"01", "ANA PEREZ", true}, std::tuple{"02", "LUIS DIAZ", true},
                                         std::tuple{"03", "BAJA", false}}) {
      if (present.contains(code)) {
        // The scan has no end-of-table check. It stops because the code was read from this same
        // table a moment ago.
        for (sellers.First(); sellers.FieldByName("FV_CODIGO")->AsString() != code; sellers.Next()) {
        }
        sellers.Edit();
      } else {
        sellers.Insert();
        sellers.FieldByName("FV_CODIGO")->SetAsString(code);
      }
      sellers.FieldByName("FV_DESCRIPCION")->SetAsString(name);
      sellers.FieldByName("FV_STATUS")->SetAsBoolean(on);
      sellers.Post();
    }
    sellers.Close();

    TDocSpec f1;
    f1.Number = "F1";
    f1.When = At(4, 9);
    f1.Customer = "C0001";
    f1.Seller = "01";
    f1.Base = "100.00", f1.Tax = "16.00", f1.Total = "116.00", f1.Cost = "70.00";
    // Ten units at 10.00 and cost 7.00 agree with the header's base of 100.00 and cost of 70.00.
    // The 3.00 is the sale commission that code 5 prints, and the last value marks it as paid
    // already.
    f1.Lines = {{"P0001", 10, "10.00", "7.00", "1.60", "3.00", true}};
    f1.Collection = "1.50";
    Add(f1);
    // A copy of F1, so whatever is not set again, such as seller 01, carries over. The open
    // balance of 58.00, equal to the total, is what makes F2 the credit sale.
    TDocSpec f2 = f1;
    f2.Number = "F2";
    f2.When = At(6, 9);
    f2.Customer = "C0002";
    f2.Base = "50.00", f2.Tax = "8.00", f2.Total = "58.00", f2.Balance = "58.00", f2.Cost = "30.00";
    f2.Collection = "0";
    f2.Lines = {{"P0003", 5, "10.00", "6.00", "1.60", "2.00", false}};
    Add(f2);
    // Also copied from F1, which gives the return its seller and customer. Origin names the
    // invoice whose condition it follows.
    TDocSpec r1 = f1;
    r1.Kind = 12;
    r1.Number = "R1";
    r1.Origin = "F1";
    r1.When = At(8, 9);
    r1.Base = "10.00", r1.Tax = "1.60", r1.Total = "11.60", r1.Balance = "11.60", r1.Cost = "7.00";
    r1.Collection = "0";
    r1.Lines = {{"P0001", 1, "10.00", "7.00", "1.60"}};
    Add(r1);
    // The batch name sets B1 apart from ordinary invoices. Its date is still F1's 4 March, so it
    // falls inside the period and only the seller range or the kind digits can drop it.
    TDocSpec b1 = f1;
    b1.Number = "B1";
    b1.Seller = "02";
    b1.Customer = "C0003";
    b1.Batch = "LOTE1";
    b1.Base = "20.00", b1.Tax = "3.20", b1.Total = "23.20", b1.Cost = "10.00";
    b1.Lines = {{"P0001", 2, "10.00", "5.00", "1.60"}};
    Add(b1);
    // Run looks the contents up by library name and code, so they have to be registered before a
    // test body starts.
    RegisterSellerReports();
  }
  ~SellerReportsTest() override {
    // Takes back the constructor's registration code by code, so that it does not outlast the
    // test. A code added to the reports needs its number here too.
    for (int code : {0, 1, 3, 4, 5, 6}) UnregisterReportContent("QZDLL05.DLL", code);
  }

  // The block of a March run for seller 01: condition "Ambas", costs on.
  std::vector<uint8_t> Block(char condition = '2') {
    std::vector<uint8_t> bytes(kSize, 0);
    // The block is a view: what is set through b lands in bytes, which is why returning the vector
    // is enough.
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "Ventas Generales";
    FillCommonPart(b, Settings(), fields);
    b.SetText(Dll_MonedaLocal, "1");
    b.SetText(Dll_InitPeriodo, "01/03/2024");
    b.SetText(Dll_FinPeriodo, "31/03/2024");
    // Both ends at 01 leave seller 02 out. Tests that want B1 by seller empty both texts.
    b.SetText(Dll_FiltroDesde, "01");
    b.SetText(Dll_FiltroHasta, "01");
    b.SetText(Dll_FiltroClasifica, "001");
    // One digit per kind of operation. The first two cover invoices and returns, and the sixth the
    // batch invoices, as the test of code 3 shows by switching them separately.
    b.SetText(Dll_Operaciones, "1110010");
    b.SetText(Dll_FechaVencimiento, "0010");
    // The first character is the condition: for code 1, '0' takes cash, '1' credit and '2' both.
    b.SetText(Dll_StatusOperaciones, std::string(1, condition) + "0000");
    b.SetText(Dll_Field6, "0");
    b.SetFlag(Dll_IncludeCosto, true);
    return bytes;
  }
  TReportTable Run(int code, const std::vector<uint8_t>& bytes) {
    // The block is laid over a copy, so the caller's bytes stay as they were and can serve another
    // run.
    std::vector<uint8_t> copy = bytes;
    TReportBlock block(copy);
    std::string wrong;
    const auto dates = ReadReportDates(block, Dll_InitPeriodo, Dll_FinPeriodo, wrong);
    EXPECT_TRUE(dates.has_value()) << wrong;
    TScriptedProgress progress(-1);
    // Calls the contents directly, without the library runner that SalesToPdf goes through, so a
    // failure here points at the selection and not at the printing.
    return CreateReportContent("QZDLL05.DLL", code)->Select(TReportRequest{block, code, true, dates}, progress);
  }
  // "key documents net returns net-sales" per printed line, footers and
  // summary included.
  static std::vector<std::string> Printed(const TReportTable& table) {
    std::vector<std::string> rows;
    // Columns are found by caption, so moving one in the report does not break the tests, while
    // renaming one does.
    const std::size_t docs = Column(table, "Documentos"), net = Column(table, "Neto"),
                      returns = Column(table, "Devoluciones"), sales = Column(table, "Ventas netas");
    for (const TReportLine& line : ReportLines(table)) {
      if (line.LineKind == TReportLine::Kind::GroupHeader) continue;
      const bool detail = line.LineKind == TReportLine::Kind::Detail;
      // A detail line has its figures in the row's cells; a footer or the summary has them in
      // Sums, under the same column index.
      const auto v = [&](std::size_t c) { return Money(detail ? line.Row->Cells[c].Value : line.Sums[c]); };
      rows.push_back((detail ? line.Row->Cells[0].Text : std::string("total")) + " " + v(docs) + " " + v(net) + " " +
                     v(returns) + " " + v(sales));
    }
    return rows;
  }
};

TEST_F(SellerReportsTest, SalesPerSellerByCondition) {
  // Both: F1 116.00 + F2 58.00; R1 11.60 against them. Seller 02 is out
  // of the range.
  EXPECT_THAT(Printed(Run(1, Block('2'))), ElementsAre("01 2.00 174.00 11.60 162.40", "total 2.00 174.00 11.60 162.40"));
  // Cash: F1 and its return, though the return's own balance is open.
  EXPECT_THAT(Printed(Run(1, Block('0'))), ElementsAre("01 1.00 116.00 11.60 104.40", "total 1.00 116.00 11.60 104.40"));
  // Credit leaves F2 alone. R1 has an open balance of 11.60 as well, but it goes with F1, so the
  // returns are 0.00.
  EXPECT_THAT(Printed(Run(1, Block('1'))), ElementsAre("01 1.00 58.00 0.00 58.00", "total 1.00 58.00 0.00 58.00"));

  // Costs: 70 + 30 − 7 = 93; profit (150 − 10) − 93 = 47.
  const TReportTable table = Run(1, Block('2'));
  EXPECT_EQ(Money(table.Rows[0].Cells[Column(table, "Costo")].Value), "93.00");
  EXPECT_EQ(Money(table.Rows[0].Cells[Column(table, "Utilidad")].Value), "47.00");

  // Customers under the seller (digit 2): one row each, a footer per seller.
  std::vector<uint8_t> bytes = Block('2');
  TReportBlock b(bytes);
  SetDigit(b, 2, '1');
  // The first total is the footer of seller 01 and the second the summary. They are equal because
  // the range holds a single seller.
  EXPECT_THAT(Printed(Run(1, bytes)), ElementsAre("C0001 1.00 116.00 11.60 104.40", "C0002 1.00 58.00 0.00 58.00",
                                                  "total 2.00 174.00 11.60 162.40", "total 2.00 174.00 11.60 162.40"));
}

TEST_F(SellerReportsTest, SalesPerCustomerIgnoreTheSellerRange) {
  EXPECT_THAT(Printed(Run(6, Block())),
              ElementsAre("C0001 1.00 116.00 11.60 104.40", "C0002 1.00 58.00 0.00 58.00",
                          "C0003 1.00 23.20 0.00 23.20", "total 3.00 197.20 11.60 185.60"));
}

TEST_F(SellerReportsTest, OperationsBySellerKeepBatchInvoicesApart) {
  std::vector<uint8_t> bytes = Block();
  TReportBlock b(bytes);
  // With both ends empty no seller is left out, so only the kind digits decide whether B1 shows.
  b.SetText(Dll_FiltroDesde, "");
  b.SetText(Dll_FiltroHasta, "");
  const auto kinds = [&](const char* digits) {
    b.SetText(Dll_Operaciones, digits);
    std::vector<std::string> rows;
    // Binding to the member of the returned table keeps the whole table alive for the loop.
    // Putting a function call that returns a reference in between could lose that.
    for (const TReportRow& row : Run(3, bytes).Rows)
      rows.push_back(row.Groups[0].Key + " " + row.Cells[0].Text + " " + row.Cells[1].Text + " " +
                     Money(row.Cells[Column(Run(3, bytes), "Neto")].Value));
    return rows;
  };
  // A return is a row of its own here, with a negative net, where code 1 shows it as a positive
  // figure in the returns column.
  EXPECT_THAT(kinds("1100000"), ElementsAre("01 FAC F1 116.00", "01 FAC F2 58.00", "01 DEVVEN R1 -11.60"));
  EXPECT_THAT(kinds("0000010"), ElementsAre("02 FAC LOTE B1 23.20"));
}

// For commissions the condition goes by collection: '0' lists F2, whose balance is still open. R1
// lies in the period but gives no row.
TEST_F(SellerReportsTest, CommissionsByCondition) {
  const auto rows = [&](char condition, bool without) {
    std::vector<uint8_t> bytes = Block(condition);
    TReportBlock b(bytes);
    if (without) SetDigit(b, 5, '1');
    std::vector<std::string> out;
    const TReportTable table = Run(5, bytes);
    for (const TReportRow& row : table.Rows)
      out.push_back(row.Cells[0].Text + " " + Money(row.Cells[Column(table, "Comisión venta")].Value) + " " +
                    Money(row.Cells[Column(table, "Comisión cobro")].Value) + " " +
                    Money(row.Cells[Column(table, "Total")].Value) + " " +
                    Money(row.Cells[Column(table, "Utilidad neta")].Value));
    return out;
  };
  // F1: 3.00 + 1.50 on base 100 at cost 70 → 25.50 net; F2: 2.00, 50 − 30 − 2.
  EXPECT_THAT(rows('2', false), ElementsAre("F1 3.00 1.50 4.50 25.50", "F2 2.00 0.00 2.00 18.00"));
  EXPECT_THAT(rows('0', false), ElementsAre("F2 2.00 0.00 2.00 18.00"));
  // F1 is collected but its line's commission is paid already.
  EXPECT_THAT(rows('1', false), ElementsAre());
}

TEST_F(SellerReportsTest, SellerListByStatusAndProductsBySeller) {
  std::vector<uint8_t> bytes = Block();
  TReportBlock b(bytes);
  b.SetText(Dll_FiltroDesde, "");
  b.SetText(Dll_FiltroHasta, "");
  const auto codes = [&](const char* active) {
    b.SetText(Dll_FiltroClasifica, active);
    std::vector<std::string> out;
    // Sellers that the company held beforehand are passed over, so the lists depend only on the
    // three written by the constructor.
    for (const TReportRow& row : Run(0, bytes).Rows)
      if (row.Cells[0].Text == "01" || row.Cells[0].Text == "02" || row.Cells[0].Text == "03")
        out.push_back(row.Cells[0].Text);
    return out;
  };
  EXPECT_THAT(codes("001"), ElementsAre("01", "02", "03"));
  EXPECT_THAT(codes("100"), ElementsAre("01", "02"));
  EXPECT_THAT(codes("010"), ElementsAre("03"));

  // By description: the range holds names.
  b.SetText(Dll_FiltroClasifica, "001");
  // With 1 the range texts are compared with descriptions instead of codes. It has to go back to 0
  // before the block is used with codes again.
  b.SetByte(Dll_IndexName, 1);
  b.SetText(Dll_FiltroDesde, "LUIS DIAZ");
  b.SetText(Dll_FiltroHasta, "LUIS DIAZ");
  const TReportTable list = Run(0, bytes);
  // Stops the test here if the list is empty, since the next line reads its first row.
  ASSERT_EQ(list.Rows.size(), 1u);
  EXPECT_EQ(list.Rows[0].Cells[0].Text, "02");

  // Code 4: the lines by seller and product, returns taken off.
  b.SetText(Dll_FiltroDesde, "");
  b.SetText(Dll_FiltroHasta, "");
  b.SetByte(Dll_IndexName, 0);
  b.SetText(Dll_Operaciones, "1100010");
  std::vector<std::string> out;
  const TReportTable products = Run(4, bytes);
  for (const TReportRow& row : products.Rows)
    out.push_back(row.Groups[0].Key + " " + row.Cells[0].Text + " " + Money(row.Cells[2].Value) + " " +
                  Money(row.Cells[3].Value));
  // P0001 of seller 01 is 10 sold less 1 returned, 9.00 units, and 100.00 − 10.00 = 90.00. B1's
  // two units stay under seller 02.
  EXPECT_THAT(out, ElementsAre("01 P0001 9.00 90.00", "01 P0003 5.00 50.00", "02 P0001 2.00 20.00"));
}

TEST_F(SellerReportsTest, SalesToPdf) {
  std::vector<uint8_t> bytes = Block();
  TReportBlock b(bytes);
  b.SetText(Dll_FileNameExport, "Vendedores");
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL05.DLL", b, 1, 6, true), kReportDone)
      << (messages.empty() ? "" : messages.back());
  QProcess text;
  // The "-" sends the text to standard output. If pdftotext is not installed the process never
  // starts, and the wait below fails the test.
  text.start(QStringLiteral("pdftotext"), {ReportOutputPath(b, 6), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const std::string content = QString::fromUtf8(text.readAllStandardOutput()).toStdString();
  // The printed page has decimal commas, unlike the texts from Money in the other tests.
  EXPECT_THAT(content, HasSubstr("174,00"));
  EXPECT_THAT(content, HasSubstr("162,40"));
  EXPECT_THAT(content, HasSubstr("ANA PEREZ"));
}

}  // namespace
