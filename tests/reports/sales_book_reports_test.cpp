// The sales books on the March fixture: the island book and the daily
// summary built in code, the book's rows through its own arithmetic, a
// voucher withheld, a filter, the run without the program's queries, and
// code 4 through the shipped layout compiled into the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "reports/runner/report_library_runner.h"
#include "reports/runner/report_queries.h"
#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the sales books on the seeded March documents. The constructor opens the data modules and
// installs a function that supplies report queries from them. The tests then either call Select
// for the raw table or run the whole report through TReportLibraryRunner.
class SalesBookReportsTest : public SalesReportFixture {
 protected:
  SalesBookReportsTest() {
    modules_ = std::make_unique<TKelvoDataModules>(terminator_);
    modules_->SistemaFiles.InitConexionesDatos(false);
    // The function reads modules_ when it is called, not now, so the modules must outlive its
    // installation.
    InstallReportQueries([this] { return ModuleReportQueries(*modules_); });
  }
  ~SalesBookReportsTest() override {
    // The queries are uninstalled before the modules go, or the installed function would be left
    // pointing at a released object. Both steps come before the base destructor, which frees the
    // engine's default components.
    InstallReportQueries({});
    modules_.reset();
  }

  // 2.72 withheld of invoice 00000001 (series A), 75 % of 3.62.
  void Withhold() {
    // 3.62 × 0.75 = 2.715, stored as 2.72.
    nuxtor::TNUXTORTable vouchers;
    Open(vouchers, History(), "SRetencioncliente");
    vouchers.Insert();
    // Customer, number and series together point at the invoice. The March return is also numbered
    // 00000001 for C0001 but has no series, and the tests expect it to show no voucher.
    vouchers.FieldByName("FCC_CODIGO")->SetAsString("C0001");
    vouchers.FieldByName("FCC_NUMERO2")->SetAsString("00000001");
    vouchers.FieldByName("FCC_SERIE")->SetAsString("A");
    vouchers.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(11);
    vouchers.FieldByName("FCC_VIENEDE")->SetAsInteger(2);
    vouchers.FieldByName("FCC_NUMERO")->SetAsString("RET-1");
    vouchers.FieldByName("FCC_MONTORETENCION")->SetAsCurrency(Curr("2.72"));
    vouchers.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Curr("3.62"));
    vouchers.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(At(6, 9));
    vouchers.Post();
  }

  // Every cell of a row, amounts to the cent.
  static std::string RowText(const TReportTable& table, const TReportRow& row) {
    std::string text;
    for (std::size_t c = 0; c < row.Cells.size(); ++c) {
      if (!text.empty()) text += "|";
      // Counts are numeric columns too, so two documents appear as 2.00 in the expected rows.
      text += table.Columns[c].Numeric() ? Money(row.Cells[c].Value) : row.Cells[c].Text;
    }
    return text;
  }
  static std::vector<std::string> Rows(const TReportTable& table) {
    std::vector<std::string> rows;
    for (const TReportRow& row : table.Rows) rows.push_back(RowText(table, row));
    return rows;
  }

  TRecordingTerminator terminator_;
  std::unique_ptr<TKelvoDataModules> modules_;
};

TEST_F(SalesBookReportsTest, DailySummaryOneRowPerDayAndKindReturnsWithTheCustomer) {
  Withhold();
  // The two invoices of 04/03 share one row that runs from the first number to the last, with the
  // customer left blank. Total 26.22 + 6.50 = 32.72, base 22.60 + 5.60 = 28.20 and tax 3.62 + 0.90
  // = 4.52. The return is stored with positive amounts and comes out negative.
  const TReportTable table = Select(15, MarchBlock());
  // Invoice 00000002 counts at its factor 10: 6.50, base 5.60, tax 0.90.
  EXPECT_THAT(Rows(table),
              ElementsAre("04/03/2024|FAC|00000001|00000002|2.00||32.72|0.00|28.20|4.52|2.72",
                          "05/03/2024|DEV|00000001|00000001|1.00|Inversiones La Esquina, C.A.|-3.48|0.00|-3.00|-0.48|0.00"));
  const std::vector<TReportLine> lines = ReportLines(table);
  // Day footers, then the book: tax 4.52 − 0.48 = 4.04, withheld 2.72.
  std::vector<std::string> footers;
  for (const TReportLine& line : lines) {
    // Dropping details and group headers leaves the group footers and the final summary, in print
    // order.
    if (line.LineKind == TReportLine::Kind::Detail || line.LineKind == TReportLine::Kind::GroupHeader) continue;
    // Indexes 6, 9 and 10 are the total, the tax and the amount withheld among the eleven cells of
    // a row. A column inserted before them would shift these numbers.
    footers.push_back(Money(line.Sums[6]) + " " + Money(line.Sums[9]) + " " + Money(line.Sums[10]));
  }
  EXPECT_THAT(footers, ElementsAre("32.72 4.52 2.72", "-3.48 -0.48 0.00", "29.24 4.04 2.72"));
}

TEST_F(SalesBookReportsTest, IslandBookRowsWithTheirVoucherAndAFilter) {
  Withhold();
  const TReportTable table = Select(13, MarchBlock());
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_THAT(Texts(table, Column(table, "Número")), ElementsAre("00000001", "00000002", "00000001"));
  // The voucher belongs to the first invoice. The return in the third row has the same number and
  // customer but stays without it.
  EXPECT_THAT(Texts(table, Column(table, "Comprobante")), ElementsAre("RET-1", "", ""));
  EXPECT_EQ(Texts(table, Column(table, "Nombre"))[0], "Inversiones La Esquina, C.A.");
  const TReportLine sum = ReportLines(table).back();
  ASSERT_EQ(sum.LineKind, TReportLine::Kind::Summary);
  // 26.22 + 6.50 − 3.48 = 29.24; the base is 22.60 + 5.60 − 3.00 = 25.20 and the tax 3.62 + 0.90 −
  // 0.48 = 4.04.
  EXPECT_EQ(Money(sum.Sums[Column(table, "Total")]), "29.24");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Base imponible")]), "25.20");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Impuesto")]), "4.04");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Retenido")]), "2.72");

  // The customer filter keeps C0002's invoice alone.
  std::vector<uint8_t> bytes = MarchBlock();
  // The block writes straight into bytes, so the filter set through b is in the vector that Select
  // receives.
  TReportBlock b(bytes);
  b.SetText(Dll_FilterCliente, "C0002");
  const TReportTable one = Select(13, bytes);
  EXPECT_THAT(Texts(one, Column(one, "Número")), ElementsAre("00000002"));
}

TEST_F(SalesBookReportsTest, TheVatFormWeighsTheSalesDebitsAgainstThePurchaseCredits) {
  // A purchase of 60.00 + 9.60 issued in February and booked on 02/03, and
  // one booked in April that stays out.
  for (const int month : {3, 4}) {
    TDocSpec purchase;
    purchase.Kind = 6;
    purchase.Number = month == 3 ? "C-1" : "C-2";
    // Both purchases are issued on 28 February, outside the March run. The book date set below,
    // 02/03 or 02/04, is what decides whether one is counted.
    purchase.When = At(28, 10, 0, 2);
    purchase.Customer = "PR001";
    purchase.Base = "60.00", purchase.Tax = "9.60", purchase.Total = "69.60";
    const int32_t key = Add(purchase);
    nuxtor::TNUXTORTable headers;
    Open(headers, History(), "SOperacionInv");
    for (headers.First(); !headers.Eof(); headers.Next()) {
      // Add does not write a book date, so the header is looked up again by the key it returned
      // and edited in place.
      if (headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger() != key) continue;
      headers.Edit();
      headers.FieldByName("FTI_FECHALIBRO")->SetAsDateTime(At(2, 0, 0, month));
      headers.Post();
    }
  }
  // Flattens a row into its group key, its label and two amounts, so that the section and the
  // order of the rows are compared as well.
  const auto rows = [this](const std::vector<uint8_t>& bytes) {
    const TReportTable table = Select(14, bytes);
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows)
      texts.push_back(row.Groups[0].Key + " " + row.Cells[0].Text + " " + Money(row.Cells[1].Value) + " " +
                      Money(row.Cells[2].Value));
    return texts;
  };
  // Debits 4.52 − 0.48 = 4.04; credits 9.60; 4.04 − 9.60 = −5.56.
  EXPECT_THAT(rows(MarchBlock()),
              ElementsAre("1 Ventas gravadas 16 % 28.20 4.52", "1 Devoluciones y notas de crédito 16 % -3.00 -0.48",
                          "2 Compras 16 % 60.00 9.60", "3 Retenido por clientes 0.00 0.00",
                          "3 Retenido a proveedores 0.00 0.00", "4 Excedente de crédito fiscal 0.00 5.56"));
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // The tax of the last book as the launcher writes it, with a decimal comma. Filling it adds a
  // comparison with the calculated tax at the end of the form.
  b.SetText(Dll_TitleField2, "4,04");
  const std::vector<std::string> with_book = rows(bytes);
  // Just the last three rows are compared: 4.04 from the book less 4.04 calculated leaves 0.00.
  EXPECT_THAT(std::vector<std::string>(with_book.end() - 3, with_book.end()),
              ElementsAre("4 Débito fiscal del último libro 0.00 4.04", "4 Débito fiscal calculado 0.00 4.04",
                          "4 Diferencia 0.00 0.00"));
}

// "<Por Defecto>": the sheet, then "LibroVentas" as shipped, with the
// company's own copy of the layout gone; its table is the data-only text.
TEST_F(SalesBookReportsTest, TheDefaultBookPrintsTheShippedLayout) {
  // The layout's band events and variables must be registered before the run, since the stored
  // layout is printed through them.
  RegisterBookPrinting();
  Withhold();
  // With the company's folder gone, the layout can come only from the program itself.
  std::filesystem::remove_all(Disk(Settings().REPORTCONFIGPATH, "LIBRODEVENTAS"));
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_TitleReport, "Libro de Ventas I.V.A.");
  b.SetText(Dll_FileNameExport, "LibroVentas");
  // Code 4 with output 6, the PDF that PdfText reads back. The text after the assertion is built
  // only on failure, which is why it checks for an empty message list first.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 4, 6, true), kReportDone)
      << (messages.empty() ? "" : messages.back());
  const std::string content = PdfText(b);
  EXPECT_THAT(content, HasSubstr("Parámetros del reporte"));
  EXPECT_THAT(content, HasSubstr("LIBRO DE VENTAS I.V.A."));
  EXPECT_THAT(content, HasSubstr("RET-1"));
  EXPECT_THAT(content, HasSubstr("4,04"));  // the book's tax
  EXPECT_THAT(content, HasSubstr("2,72"));  // withheld
  EXPECT_TRUE(messages.empty()) << messages.front();

  // The table behind the printed layout has the same three documents and the same tax as the
  // island book.
  const TReportTable table = Select(4, MarchBlock());
  ASSERT_EQ(table.Rows.size(), 3u);
  EXPECT_EQ(Money(ReportLines(table).back().Sums[Column(table, "Impuesto")]), "4.04");
  // The same block is run again with output 8, the plain text, and the file name is derived from
  // the block in both cases.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 4, 8, true), kReportDone);
  EXPECT_EQ(ReadFile(ReportOutputPath(b, 8).toStdString()).count("\r\n"), 4);  // titles and three rows
}

TEST_F(SalesBookReportsTest, WithoutTheProgramsQueriesTheRunFailsWithAReason) {
  // Replaces the function installed by the constructor with an empty one. The destructor clears it
  // once more, which changes nothing.
  InstallReportQueries({});
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  EXPECT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 15, 7, true), kReportFailed);
  // Asserted rather than expected, because back() on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  EXPECT_THAT(messages.back(), HasSubstr("El libro de ventas no puede leerse"));
}

}  // namespace
