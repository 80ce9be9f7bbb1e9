// The sales library's documents and products reports on the March fixture
// (tests/reports/sales_report_fixture.h): rows, groups, order, totals,
// every filter of the block and the sheet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <functional>

#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Each test starts from the bytes of MarchBlock, changes options or filters through a TReportBlock
// laid over those bytes, and hands the same bytes to Select with a report code. The rows, and the
// footers and sums that ReportLines derives from them, are then compared with amounts worked out
// by hand. Sheet turns the same bytes into the list of filters in force, so a filter can be
// checked both for what it keeps and for how it is described. Writes through the block reach the
// next Select or Sheet call, so changes add up within a test until a new MarchBlock is taken.
class SalesReportsTest : public SalesReportFixture {
 protected:
  // "FAC 00000001" per row.
  static std::vector<std::string> Documents(const TReportTable& table) {
    // Reads cells 1 and 2 by position, which fits the ungrouped layout of report 0. Report 3 has
    // the status text in cell 2, and a grouped table puts the group's name in cell 1, so neither
    // can go through this helper.
    std::vector<std::string> rows;
    for (const TReportRow& row : table.Rows) rows.push_back(row.Cells[1].Text + " " + row.Cells[2].Text);
    return rows;
  }
  // Takes whatever line comes last without looking at its kind, and needs a non-empty list. A
  // report that ends in a group footer would return that footer here.
  static TReportLine Summary(const std::vector<TReportLine>& lines) { return lines.back(); }
};

TEST_F(SalesReportsTest, GeneralListsTheMonthsProcessedDocumentsInLocalCurrency) {
  const TReportTable table = Select(0, MarchBlock());
  EXPECT_THAT(Documents(table), ElementsAre("FAC 00000001", "FAC 00000002", "DEVVEN 00000001"));
  EXPECT_THAT(Texts(table, 0), ElementsAre("04/03/2024", "04/03/2024", "05/03/2024"));
  // The invoice in currency 2 at factor 10, and the return counted negative.
  EXPECT_EQ(Money(table.Rows[1].Cells[Column(table, "Base imponible")].Value), "5.60");
  // Base 5.60 plus tax 0.90. The invoice is stored as 0.65 in its own currency, which the factor
  // of 10 turns into 6.50.
  EXPECT_EQ(Money(table.Rows[1].Cells[Column(table, "Saldo")].Value), "6.50");
  EXPECT_EQ(Money(table.Rows[2].Cells[Column(table, "Total")].Value), "-3.48");
  const std::vector<TReportLine> lines = ReportLines(table);
  const TReportLine sum = Summary(lines);
  // Summary only picks the last line, so its kind has to be confirmed before the sums below can be
  // read as the grand total.
  ASSERT_EQ(sum.LineKind, TReportLine::Kind::Summary);
  EXPECT_EQ(sum.Count, 3);
  // 22.60 + 5.60 − 3.00: the return is subtracted, not added. The tax follows the same way, 3.62 +
  // 0.90 − 0.48 = 4.04.
  EXPECT_EQ(Money(sum.Sums[Column(table, "Base imponible")]), "25.20");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Impuesto")]), "4.04");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Total")]), "29.24");
  // Costs are signed like the amounts: 18.00 + 4.50 − 2.40. Profit is then 25.20 − 20.10 = 5.10.
  EXPECT_EQ(Money(sum.Sums[Column(table, "Costo")]), "20.10");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Utilidad")]), "5.10");
  // (1 − 4.50 ÷ 5.60) × 100.
  EXPECT_EQ(Money(table.Rows[1].Cells[Column(table, "% Utilidad")].Value), "19.64");

  // Items (p4) and payments (p15) under their document, out of the sums.
  std::vector<uint8_t> bytes = MarchBlock();
  // The block works on the vector itself, so the digits set next are seen by Select(0, bytes)
  // without copying anything back.
  TReportBlock b(bytes);
  SetDigit(b, 4, '1');
  SetDigit(b, 15, '1');
  const TReportTable detailed = Select(0, bytes);
  std::vector<std::string> notes;
  // Detail rows carry Summed = false, which tells them apart from the documents and keeps them out
  // of the totals. Cells 2 and 3 hold the product code and description for an item; a payment
  // leaves cell 2 blank and names its form in cell 3.
  for (const TReportRow& row : detailed.Rows)
    if (!row.Summed)
      notes.push_back(row.Cells[2].Text + "|" + row.Cells[3].Text + "|" +
                      Money(row.Cells[Column(detailed, "Total")].Value));
  // Details keep document order: two items and the payment of the first invoice, the item of the
  // second, then the returned item with a negative amount. The payment shows the 30.00 handed
  // over, not the 26.22 due. The second invoice was sold on credit and has no payment row.
  EXPECT_THAT(notes, ElementsAre("P0001|Harina de maíz 1 kg 10.00 x 1.50|15.00", "P0003|Aceite vegetal 1 l 2.00 x 3.80|7.60",
                                 "|Efectivo|30.00", "P0004|Café molido 500 g 1.00 x 5.60|5.60",
                                 "P0001|Harina de maíz 1 kg 2.00 x 1.50|-3.00"));
  // The same total as without details. Had the five extra rows been summed, 55.20 would have been
  // added to it.
  EXPECT_EQ(Money(ReportLines(detailed).back().Sums[Column(detailed, "Total")]), "29.24");
}

TEST_F(SalesReportsTest, GroupedByCustomerOrderedByAmount) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // Classification 7 folds the documents into one row per customer, so cell 0 becomes the customer
  // code and cell 1 the name.
  b.SetText(Dll_FiltroClasifica, "7");
  // Digit 5 switches the order from key to amount. C0001 comes first either way, 22.74 against
  // 6.50, so customers alone cannot tell the two orders apart.
  SetDigit(b, 5, '1');
  const TReportTable table = Select(0, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_THAT(Texts(table, 0), ElementsAre("C0001", "C0002"));
  EXPECT_EQ(table.Rows[0].Cells[1].Text, "Inversiones La Esquina, C.A.");
  const auto amounts = [&](std::size_t row) {
    const auto cell = [&](const char* title) { return Money(table.Rows[row].Cells[Column(table, title)].Value); };
    return cell("Documentos") + " " + cell("Base imponible") + " " + cell("Impuesto") + " " + cell("Total") + " " +
           cell("% Utilidad");
  };
  // C0001: 22.60 − 3.00, 3.62 − 0.48, 26.22 − 3.48; (1 − 15.60 ÷ 19.60) × 100.
  EXPECT_EQ(amounts(0), "2.00 19.60 3.14 22.74 20.41");
  EXPECT_EQ(amounts(1), "1.00 5.60 0.90 6.50 19.64");
  // Ordered by key the other way round is the same here; by count too.
  SetDigit(b, 5, '0');
  EXPECT_THAT(Texts(Select(0, bytes), 0), ElementsAre("C0001", "C0002"));
  b.SetText(Dll_FiltroClasifica, "6");  // seller: 02 holds the return
  SetDigit(b, 5, '1');
  // Seller 01 has only the first invoice and 02 has the second invoice and the return, so by
  // amount 26.22 precedes 6.50 − 3.48 = 3.02.
  EXPECT_THAT(Texts(Select(0, bytes), 0), ElementsAre("01", "02"));
}

TEST_F(SalesReportsTest, CashAndCreditConditions) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // Captures the bytes by reference, so each call selects again with the condition digit as it
  // stands at that moment.
  const auto base = [&] {
    const TReportTable table = Select(0, bytes);
    return Money(Summary(ReportLines(table)).Sums[Column(table, "Base imponible")]);
  };
  SetDigit(b, 1, '0');
  // The return counts as cash: 22.60 − 3.00. With the 5.60 on credit below, the two conditions add
  // up to the unfiltered 25.20.
  EXPECT_EQ(base(), "19.60");
  SetDigit(b, 1, '1');
  EXPECT_EQ(base(), "5.60");
}

// Each filter alone on the fixture: the rows it keeps and the one sheet line
// it adds.
TEST_F(SalesReportsTest, EveryHeaderFilterAloneKeepsItsRows) {
  // The setters are captureless lambdas, so the key of the second invoice reaches them as an
  // argument. Only the "documento" case uses it; the others leave it unnamed.
  struct TCase {
    const char* Name;
    std::function<void(TReportBlock&, int32_t invoice2)> Set;
    std::vector<std::string> Rows;
    std::string SheetLine;
  };
  const std::vector<TCase> cases = {
      {"cliente", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterCliente, "C0001"); },
       {"FAC 00000001", "DEVVEN 00000001"}, "Cliente: C0001"},
      {"vendedor", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterVendedor, "01"); }, {"FAC 00000001"},
       "Vendedor: 01"},
      {"zona", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterMarca, "ESTE"); }, {"FAC 00000002"}, "Zona: ESTE"},
      {"autorizado", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterCodeUnidad, "7"); }, {"DEVVEN 00000001"},
       "Autorizado: 7"},
      {"deposito", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterDepositoCode, "2"); }, {"FAC 00000002"},
       "Depósito: 2"},
      {"usuario", [](TReportBlock& b, int32_t) { b.SetText(Dll_FilterCodeMarca, "2"); }, {"FAC 00000002"},
       "Usuario: 2"},
      {"centro", [](TReportBlock& b, int32_t) { b.SetText(Dll_Field0, "CC9"); }, {"DEVVEN 00000001"},
       "Centro de costo: CC9"},
      {"estacion", [](TReportBlock& b, int32_t) { b.SetText(Dll_Field1, "caja1"); }, {"FAC 00000001"},
       "Estación: caja1"},
      {"horas", [](TReportBlock& b, int32_t) { b.SetText(Dll_FechaVencimiento, "@04:00P.M.-05:00P.M."); },
       {"FAC 00000002"}, "Horas: 04:00P.M.-05:00P.M."},
      {"clasificacion",
       [](TReportBlock& b, int32_t) {
         // Text and code are set together. The sheet line shows the text, Mayor, and not the 3;
         // the currency case below pairs its code and name in the same way.
         b.SetText(Dll_Clasificacion, "Mayor");
         b.SetInteger(Dll_CodeClasificacion, 3);
       },
       {"FAC 00000001"}, "Clasificación: Mayor"},
      {"moneda",
       [](TReportBlock& b, int32_t) {
         b.SetInteger(Dll_FilterCodeMoneda, 2);
         b.SetText(Dll_FilterMoneda, "Dólar");
       },
       {"FAC 00000002"}, "Moneda: Dólar"},
      {"serie", [](TReportBlock& b, int32_t) { b.SetText(Dll_TitleField1, "A"); }, {"FAC 00000001"}, "Serie: A"},
      {"documento", [](TReportBlock& b, int32_t key) { b.SetText(Dll_Documento, std::to_string(key)); },
       {"FAC 00000002"}, "Documento: " + std::to_string(Invoice2)},
      {"contado", [](TReportBlock& b, int32_t) { SetDigit(b, 1, '0'); }, {"FAC 00000001", "DEVVEN 00000001"},
       "Condiciones: Contado"},
      {"credito", [](TReportBlock& b, int32_t) { SetDigit(b, 1, '1'); }, {"FAC 00000002"}, "Condiciones: Crédito"},
      {"cortes z", [](TReportBlock& b, int32_t) { SetDigit(b, 1, '3'); },
       {"FAC 00000001", "FAC 00000002", "DEVVEN 00000001"},
       "Condiciones: Cortes Z"},
  };
  // The sheet with no extra filter is the baseline. Each case must reproduce it whole plus one
  // line, so a filter that dropped or reworded another line would fail too.
  const std::vector<std::string> plain = Sheet(0, MarchBlock());
  EXPECT_THAT(plain, ElementsAre("Desde: 01/03/2024", "Hasta: 31/03/2024", "Tipos: Facturas, Devoluciones",
                                 "Status: Procesadas", "Opciones: Costos"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new block for each case keeps the filters from piling up, so the rows kept are due to one
    // filter alone.
    std::vector<uint8_t> bytes = MarchBlock();
    TReportBlock b(bytes);
    c.Set(b, Invoice2);
    EXPECT_THAT(Documents(Select(0, bytes)), ElementsAreArray(c.Rows));
    std::vector<std::string> expected = plain;
    // The filter's line goes in just before the last one, since "Opciones" closes the sheet. Here
    // that places it between "Status" and "Opciones".
    expected.insert(expected.end() - 1, c.SheetLine);
    EXPECT_THAT(Sheet(0, bytes), ElementsAreArray(expected));
  }

  // "Todas" is no series; a currency filter keeps that currency's amounts
  // unless everything is asked in local currency; Desde is a whole day.
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_TitleField1, "Todas");
  // The hour boxes as the launcher opens them ask for no hours.
  b.SetText(Dll_FechaVencimiento, "@00:00A.M.-00:00A.M.");
  EXPECT_EQ(Select(0, bytes).Rows.size(), 3u);
  EXPECT_EQ(Sheet(0, bytes), plain);
  b.SetInteger(Dll_FilterCodeMoneda, 2);
  TReportTable foreign = Select(0, bytes);
  // With the currency filter on, the invoice stays in its own currency: 0.65, where the local
  // amount is 0.65 × 10 = 6.50. The "Todas" series and the zero hours are still set in this block
  // and filter nothing.
  EXPECT_EQ(Money(foreign.Rows[0].Cells[Column(foreign, "Total")].Value), "0.65");
  // For this report the flag asks for local currency, and it changes amounts only. The currency
  // filter still decides which rows are kept.
  b.SetFlag(Dll_SinExistencia, true);
  foreign = Select(0, bytes);
  EXPECT_EQ(Money(foreign.Rows[0].Cells[Column(foreign, "Total")].Value), "6.50");
  std::vector<uint8_t> fifth = MarchBlock();
  // The temporary block writes straight into the vector, so the new date outlives it. Both
  // invoices of 04/03 fall before the new start and only the return remains.
  TReportBlock(fifth).SetText(Dll_FiltroDesde, "05/03/2024");
  EXPECT_THAT(Documents(Select(0, fifth)), ElementsAre("DEVVEN 00000001"));
}

TEST_F(SalesReportsTest, TransactionsTakeTheTickedStatusesAndTotalPerKindOnly) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // Each position of this string ticks one kind of document. The three ticked here bring invoices,
  // returns and quotes into the same table.
  b.SetText(Dll_Operaciones, "1101000");
  b.SetText(Dll_FiltroOrden, "0110");  // pending and processed
  TReportTable table = Select(3, bytes);
  ASSERT_EQ(table.GroupLevels.size(), 1u);
  std::vector<std::string> rows;
  // Kind comes from the group key because it is the group level here, while cell 2 holds the
  // status text rather than a document number as in report 0.
  for (const TReportRow& row : table.Rows) rows.push_back(row.Groups[0].Key + " " + row.Cells[2].Text);
  EXPECT_THAT(rows, ElementsAre("FAC Procesada.", "FAC Procesada.", "DEVVEN Procesada.", "PRE Pendiente."));
  const std::vector<TReportLine> lines = ReportLines(table);
  // Kinds are totalled separately, so no line may add quotes to invoices. The last line is
  // therefore the footer of the last kind, not a grand total.
  for (const TReportLine& line : lines) EXPECT_NE(line.LineKind, TReportLine::Kind::Summary);
  // A reference into lines, which stays unchanged for the rest of the test. Selecting into table
  // again further down does not disturb it.
  const TReportLine& quotes = lines.back();
  ASSERT_EQ(quotes.LineKind, TReportLine::Kind::GroupFooter);
  EXPECT_EQ(Money(quotes.Sums[Column(table, "Total")]), "40.00");
  EXPECT_EQ(quotes.Count, 1);
  EXPECT_THAT(Sheet(3, bytes), ::testing::Contains("Status: Pendientes, Procesadas"));

  // The card filter: only the quote was paid by card VISA.
  b.SetText(Dll_FilterCodeTarjetas, "VISA");
  table = Select(3, bytes);
  ASSERT_EQ(table.Rows.size(), 1u);
  EXPECT_EQ(table.Rows[0].Groups[0].Key, "PRE");

  // Grouped by customer within each kind.
  b.SetText(Dll_FilterCodeTarjetas, "");
  b.SetText(Dll_FiltroClasifica, "7");
  table = Select(3, bytes);
  rows.clear();
  // The kind stays as the outer group key while cell 0 now holds the customer code, so a customer
  // with both an invoice and a return gets a row under each kind.
  for (const TReportRow& row : table.Rows) rows.push_back(row.Groups[0].Key + " " + row.Cells[0].Text);
  EXPECT_THAT(rows, ElementsAre("FAC C0001", "FAC C0002", "DEVVEN C0001", "PRE C0003"));
}

TEST_F(SalesReportsTest, ProductsSoldLessReturns) {
  std::vector<uint8_t> bytes = MarchBlock();
  const TReportTable table = Select(1, bytes);
  std::vector<std::string> rows;
  for (const TReportRow& row : table.Rows) {
    const auto cell = [&](const char* title) { return Money(row.Cells[Column(table, title)].Value); };
    rows.push_back(row.Cells[0].Text + " " + cell("Cantidad") + " " + cell("Monto") + " " + cell("Costo") + " " +
                   cell("Utilidad") + " " + cell("% Utilidad"));
  }
  // P0001 nets the 10 sold against the 2 returned: 8 units, 15.00 − 3.00 = 12.00, cost 12.00 −
  // 2.40 = 9.60, and (1 − 9.60 ÷ 12.00) × 100 = 20.00.
  EXPECT_THAT(rows, ElementsAre("P0001 8.00 12.00 9.60 2.40 20.00", "P0003 2.00 7.60 6.00 1.60 21.05",
                                "P0004 1.00 5.60 4.50 1.10 19.64"));
  const TReportLine sum = Summary(ReportLines(table));
  EXPECT_EQ(Money(sum.Sums[Column(table, "Cantidad")]), "11.00");
  // Amount, cost and profit equal the 25.20, 20.10 and 5.10 of the documents report, so the two
  // reports agree on the same month.
  EXPECT_EQ(Money(sum.Sums[Column(table, "Monto")]), "25.20");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Costo")]), "20.10");
  EXPECT_EQ(Money(sum.Sums[Column(table, "Utilidad")]), "5.10");

  // By department with p3: GEN, then LIC.
  TReportBlock b(bytes);
  SetDigit(b, 3, '1');
  const TReportTable grouped = Select(1, bytes);
  std::vector<std::string> groups;
  for (const TReportRow& row : grouped.Rows) groups.push_back(row.Groups[0].Key + " " + row.Cells[0].Text);
  // Department comes before product in the order, which moves P0004 ahead of P0003. Without the
  // grouping the products run by code.
  EXPECT_THAT(groups, ElementsAre("GEN P0001", "GEN P0004", "LIC P0003"));
}

TEST_F(SalesReportsTest, ProductsSoldTaxTheirDiscountedAmountsAsTheDocumentsDid) {
  // May, apart from the fixture's months: two invoices at 16 %, the second
  // with "Descuento 1" 5 %. Its lines: 2 × 12.00 = 24.00 less 5 % = 22.80,
  // tax 3.648 → 3.65; 5.60 less 5 % = 5.32, tax 0.8512 → 0.85; its base
  // 28.12 is taxed 4.4992 → 4.50 = 3.65 + 0.85. The first: 24.00, 3.84.
  TDocSpec first;
  first.Number = "A1";
  first.When = At(3, 9, 0, 5);
  first.Customer = "C0001";
  first.Base = "24", first.Tax = "3.84", first.Total = "27.84";
  // The line's tax is per unit and before any document discount: 1.92 is 16 % of 12.00. The report
  // has to multiply by the quantity and apply the discount itself.
  first.Lines = {{"P0001", 2, "12.00", "9.00", "1.92", "0", false, "16"}};
  Add(first);
  // Copies customer and lines from the first invoice, so whatever differs must be overwritten
  // before Add. Discount1 is set on the copy alone, and the first invoice stays undiscounted.
  TDocSpec second = first;
  second.Number = "A2";
  second.When = At(3, 10, 0, 5);
  second.Discount1 = "5";
  second.Base = "28.12", second.Tax = "4.50", second.Total = "32.62";
  second.Lines = {{"P0001", 2, "12.00", "9.00", "1.92", "0", false, "16"},
                  {"P0004", 1, "5.60", "4.50", "0.896", "0", false, "16"}};
  Add(second);
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // MarchBlock brings March dates. Both ends have to move to May or these two invoices would fall
  // outside the period.
  b.SetText(Dll_FiltroDesde, "01/05/2024");
  b.SetText(Dll_FiltroHasta, "31/05/2024");
  const TReportTable table = Select(1, bytes);
  std::vector<std::string> rows;
  for (const TReportRow& row : table.Rows)
    rows.push_back(row.Cells[0].Text + " " + Money(row.Cells[Column(table, "Monto")].Value) + " " +
                   Money(row.Cells[Column(table, "Impuesto")].Value));
  // P0001 adds both invoices: 24.00 + 22.80 = 46.80, and 3.84 + 3.65 = 7.49. Using the stored unit
  // tax without the discount would give 3.84 twice, 7.68.
  EXPECT_THAT(rows, ElementsAre("P0001 46.80 7.49", "P0004 5.32 0.85"));
  // The column sums to what the two invoices charged: 3.84 + 4.50.
  EXPECT_EQ(Money(Summary(ReportLines(table)).Sums[Column(table, "Impuesto")]), "8.34");
}

TEST_F(SalesReportsTest, EveryLineFilterAloneKeepsItsProducts) {
  struct TCase {
    const char* Name;
    std::function<void(TReportBlock&)> Set;
    std::vector<std::string> Products;
    std::string SheetLine;
  };
  const std::vector<TCase> cases = {
      {"departamento", [](TReportBlock& b) { b.SetText(Dll_FilterCategoria, "LIC"); }, {"P0003"},
       "Departamento: LIC"},
      {"producto", [](TReportBlock& b) { b.SetText(Dll_PreciosIncluidos, "P0004"); }, {"P0004"}, "Producto: P0004"},
      {"proveedor", [](TReportBlock& b) { b.SetText(Dll_FilterProveedor, "PR001"); }, {"P0001"}, "Proveedor: PR001"},
      {"servicios", [](TReportBlock& b) { SetDigit(b, 9, '1'); }, {"P0003"}, "Tipos de producto: Servicios"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bytes = MarchBlock();
    TReportBlock b(bytes);
    c.Set(b);
    EXPECT_THAT(Texts(Select(1, bytes), 0), ElementsAreArray(c.Products));
    // Checks that the line is present, not the whole sheet: its place among the others is not
    // tested here, unlike for the header filters.
    EXPECT_THAT(Sheet(1, bytes), ::testing::Contains(c.SheetLine));
  }
}

TEST_F(SalesReportsTest, TaxSummaryPerRateWithNotesAndWithholdings) {
  // Selects again on each call, so the second use below sees the entries and vouchers added in
  // between.
  const auto rows = [this] {
    const TReportTable table = Select(7, MarchBlock());
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) {
      std::string text = row.Cells[0].Text + " " + row.Cells[1].Text;
      // From cell 2 on the cells go in pairs of base and tax: invoices, debit notes, returns and
      // net. The net pair is columns 8 and 9, which the "neto" line takes from the summary.
      for (std::size_t c = 2; c < row.Cells.size(); ++c) text += " " + Money(row.Cells[c].Value);
      texts.push_back(text);
    }
    const TReportLine sum = ReportLines(table).back();
    texts.push_back("neto " + Money(sum.Sums[8]) + " " + Money(sum.Sums[9]));
    return texts;
  };
  EXPECT_THAT(rows(), ElementsAre("I.V.A. 16 % 28.20 4.52 0.00 0.00 -3.00 -0.48 25.20 4.04", "neto 25.20 4.04"));

  // A debit note of the book (10.00 + 1.60), one kept out of it, and 1.21
  // withheld by a customer in March: net tax 4.04 + 1.60 − 1.21.
  nuxtor::TNUXTORTable entries, vouchers;
  Open(entries, History(), "Scuentasxcobrar");
  // Two debit notes that differ only in the sales book flag. If the flag were ignored, the debit
  // columns would show 20.00 and 3.20 instead of 10.00 and 1.60.
  for (const bool book : {true, false}) {
    entries.Insert();
    entries.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(5);
    entries.FieldByName("FCC_CODIGO")->SetAsString("C0002");
    entries.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(At(12, 0));
    entries.FieldByName("FCC_AFECTALIBROVENTAS")->SetAsBoolean(book);
    entries.FieldByName("FCC_BASEIMPONIBLE")->SetAsCurrency(Curr("10.00"));
    entries.FieldByName("FCC_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
    entries.FieldByName("FCC_MTOIMPUESTO1")->SetAsCurrency(Curr("1.60"));
    entries.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("11.60"));
    entries.Post();
  }
  Open(vouchers, History(), "SRetencioncliente");
  vouchers.Insert();
  vouchers.FieldByName("FCC_CODIGO")->SetAsString("C0001");
  vouchers.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(At(15, 0));
  vouchers.FieldByName("FCC_MONTORETENCION")->SetAsCurrency(Curr("1.21"));
  vouchers.Post();
  entries.Close();
  vouchers.Close();
  // Net base is 28.20 + 10.00 − 3.00 = 35.20 and net tax 4.52 + 1.60 − 0.48 = 5.64. The
  // withholding has a row of its own that touches only the net tax, bringing it to 4.43. Its
  // second cell is blank, hence the double space.
  EXPECT_THAT(rows(), ElementsAre("I.V.A. 16 % 28.20 4.52 10.00 1.60 -3.00 -0.48 35.20 5.64",
                                  "Retenido  0.00 0.00 0.00 0.00 0.00 0.00 0.00 -1.21", "neto 35.20 4.43"));
}

TEST_F(SalesReportsTest, FiscalDaysPerMachineWithReturnsApart) {
  const TReportTable table = Select(92, MarchBlock());
  std::vector<std::string> rows;
  for (const TReportRow& row : table.Rows) {
    // The tax rate is part of the column title, so base and tax are looked up by a title that
    // includes "16 %".
    const auto cell = [&](const std::string& title) { return Money(row.Cells[Column(table, title)].Value); };
    rows.push_back(row.Groups[0].Key + " " + row.Cells[0].Text + " " + row.Cells[1].Text + " " + row.Cells[2].Text +
                   "-" + row.Cells[3].Text + " " + cell("Documentos") + " " + cell("Base 16 %") + " " +
                   cell("I.V.A. 16 %") + " " + cell("Total"));
  }
  // Both invoices share one row because machine, day and kind match: range 1 to 2, count 2, total
  // 26.22 + 6.50 = 32.72. The return has its own row with negative amounts.
  EXPECT_THAT(rows, ElementsAre("Z1 04/03/2024 FAC 00000001-00000002 2.00 28.20 4.52 32.72",
                                "Z1 05/03/2024 DEVVEN 00000001-00000001 1.00 -3.00 -0.48 -3.48"));
}

// Code 2: the day's documents per kind and what was collected, by form;
// the station and the hours narrow both; the products with p19.
TEST_F(SalesReportsTest, TheDaysSectionsCollectedByForm) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FiltroDesde, "04/03/2024");
  b.SetText(Dll_FiltroHasta, "04/03/2024");
  // Costs are turned off first because they add a section of their own, and the early checks
  // compare the complete list of rows.
  b.SetFlag(Dll_IncludeCosto, false);
  const auto rows = [&] {
    const TReportTable table = Select(2, bytes);
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) {
      std::string text = row.Groups[0].Key + ":";
      // Numeric columns are printed from Value and the others from Text. A blank text cell still
      // adds its separator, which explains the runs of spaces in the expected rows.
      for (std::size_t c = 0; c < row.Cells.size(); ++c)
        text += " " + (table.Columns[c].Numeric() ? Money(row.Cells[c].Value) : row.Cells[c].Text);
      texts.push_back(text);
    }
    return texts;
  };
  // Only the cash invoice was collected. The second one, 6.50 on credit, counts among the
  // documents but adds nothing to "Cobrado".
  EXPECT_THAT(rows(), ElementsAre("Documentos del día: FAC 00000001 00000002 2.00 28.20 4.52 32.72",
                                  "Cobrado: Efectivo   1.00 0.00 0.00 26.22"));
  // Upper case here and lower case in the header filter test both find the first invoice.
  b.SetText(Dll_Field1, "CAJA1");
  EXPECT_THAT(rows(), ElementsAre("Documentos del día: FAC 00000001 00000001 1.00 22.60 3.62 26.22",
                                  "Cobrado: Efectivo   1.00 0.00 0.00 26.22"));
  b.SetText(Dll_Field1, "");
  b.SetText(Dll_FechaVencimiento, "@04:00P.M.-05:00P.M.");
  // The one invoice in these hours is on credit, so the section for what was collected disappears
  // instead of showing a zero row.
  EXPECT_THAT(rows(), ElementsAre("Documentos del día: FAC 00000002 00000002 1.00 5.60 0.90 6.50"));
  b.SetText(Dll_FechaVencimiento, "");
  // The products of the day with p19; cost and profit with the costs.
  SetDigit(b, 19, '1');
  b.SetFlag(Dll_IncludeCosto, true);
  const std::vector<std::string> all = rows();
  // Two rows as before, three products and three cost rows. The assertion stops the test before
  // the fixed positions below could run past the end.
  ASSERT_EQ(all.size(), 8u);
  // Ten units, not the net eight of the monthly report: the return is dated 05/03 and lies outside
  // this day.
  EXPECT_EQ(all[2], "Productos vendidos: P0001 Harina de maíz 1 kg   10.00 15.00 2.40 17.40");
  // 18.00 + 0.45 × 10; (1 − 22.50 ÷ 28.20) × 100.
  EXPECT_EQ(all[5], "Costo y utilidad: Costo   0.00 28.20 0.00 22.50");
  // 28.20 − 22.50, with the base repeated in its own column. The percentage row leaves that column
  // at zero.
  EXPECT_EQ(all[6], "Costo y utilidad: Utilidad   0.00 28.20 0.00 5.70");
  EXPECT_EQ(all[7], "Costo y utilidad: % Utilidad   0.00 0.00 0.00 20.21");
  EXPECT_THAT(Sheet(2, bytes), ::testing::Contains("Opciones: Productos vendidos, Costos"));
}

// Code 2's receipts (p16) and bank deposits (p20): the day's receipts are
// listed and their payment lines join what was collected; only the day's
// deposits are listed.
TEST_F(SalesReportsTest, TheDaysReceiptsAndBankDeposits) {
  {
    nuxtor::TNUXTORTable entries;
    Open(entries, History(), "Scuentasxcobrar");
    // C0002 pays 4.00 of invoice 00000002 on 04/03: 2.50 cash, 1.50 by cheque;
    // a receipt of 05/03 and an invoice entry of 04/03 are not the day's receipts.
    const auto receipt = [&entries](int kind, const char* number, int day, const char* amount, const char* cash,
                                    const char* cheque) {
      entries.Insert();
      entries.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(kind);
      entries.FieldByName("FCC_NUMERO")->SetAsString(number);
      entries.FieldByName("FCC_CODIGO")->SetAsString("C0002");
      entries.FieldByName("FCC_DOCUMENTOORIGEN")->SetAsString("00000002");
      entries.FieldByName("FCC_FECHAEMISION")->SetAsDateTime(At(day, 17));
      entries.FieldByName("FCC_MONEDA")->SetAsInteger(1);
      entries.FieldByName("FCC_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
      entries.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr(amount));
      AFormadePago payments{};
      payments[0].MontoPago = Curr(cash);
      payments[1].TipoPago = 1;
      payments[1].BancoTarjeta = std::string("BANESCO");
      payments[1].Detalle = std::string("123");
      payments[1].MontoPago = Curr(cheque);
      entries.FieldByName("FCC_FORMAPAGO")->SetAsBytes(EncodeFormasdePago(payments));
      entries.Post();
    };
    // Kind 4 is a receipt. Of the three entries only this one has both the kind and the day: the
    // next fails on the date and the last, kind 1, on the kind. Counting either would raise the
    // cash by 9.00 or 6.50.
    receipt(4, "R0000001", 4, "4.00", "2.50", "1.50");
    receipt(4, "R0000002", 5, "9.00", "9.00", "0");
    receipt(1, "00000002", 4, "6.50", "6.50", "0");
  }
  {
    nuxtor::TNUXTORTable moves;
    Open(moves, Data(), "Stransbanco");
    // Kind 2 marks a deposit. The two other movements below each miss one condition, kind or day,
    // so each condition is tested separately.
    const auto move = [&moves](int kind, const char* document, int day, const char* amount) {
      moves.Append();
      moves.FieldByName("FTB_BANCO")->SetAsString("0102-0000-00-0000000001");
      moves.FieldByName("FTB_TIPO")->SetAsInteger(kind);
      moves.FieldByName("FTB_DOCUMENTO")->SetAsString(document);
      moves.FieldByName("FTB_FECHA")->SetAsDateTime(EncodeDate(2024, 3, day));
      moves.FieldByName("FTB_MONTO")->SetAsCurrency(Curr(amount));
      moves.Post();
    };
    move(2, "DP-1", 4, "26.22");
    move(0, "CH-1", 4, "10.00");  // a cheque, not a deposit
    move(2, "DP-2", 5, "50.00");  // another day
  }
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FiltroDesde, "04/03/2024");
  b.SetText(Dll_FiltroHasta, "04/03/2024");
  b.SetFlag(Dll_IncludeCosto, false);
  const auto rows = [&] {
    const TReportTable table = Select(2, bytes);
    std::vector<std::string> texts;
    for (const TReportRow& row : table.Rows) {
      std::string text = row.Groups[0].Key + ":";
      for (std::size_t c = 0; c < row.Cells.size(); ++c)
        text += " " + (table.Columns[c].Numeric() ? Money(row.Cells[c].Value) : row.Cells[c].Text);
      texts.push_back(text);
    }
    return texts;
  };
  // Cash: 30.00 − 3.78 change of invoice 00000001, and the receipt's 2.50.
  const std::vector<std::string> collected = {"Documentos del día: FAC 00000001 00000002 2.00 28.20 4.52 32.72",
                                              "Cobrado: Efectivo   2.00 0.00 0.00 28.72",
                                              "Cobrado: Cheque   1.00 0.00 0.00 1.50"};
  // Neither option digit is set yet. The receipt's payments count as collected even when the
  // receipts themselves are not listed.
  EXPECT_THAT(rows(), ElementsAreArray(collected));
  SetDigit(b, 16, '1');
  SetDigit(b, 20, '1');
  // The options only append their sections, receipts before deposits. The rows already there must
  // not change, so the deposit of 26.22 is not counted as collected a second time.
  std::vector<std::string> all = collected;
  all.push_back("Recibos de cobro: R0000001 C0002 Bodega El Sol 00000002  1.00 0.00 0.00 4.00");
  all.push_back("Depósitos bancarios: 0102-0000-00-0000000001 DP-1  1.00 0.00 0.00 26.22");
  EXPECT_THAT(rows(), ElementsAreArray(all));
  EXPECT_THAT(Sheet(2, bytes), ::testing::Contains("Opciones: Recibos de cobro, Depósitos bancarios"));
}

// Code 0 through the runner to a PDF, a spreadsheet and the data-only text.
TEST_F(SalesReportsTest, GeneralToPdfAndDataText) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FileNameExport, "Ventas");
  // The fourth argument picks the output: 6 for PDF, 4 for the spreadsheet and 8 for the data
  // text. ReportOutputPath must be given the same number to find the file. On failure the last
  // message collected is shown.
  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 0, 6, true), kReportDone)
      << (messages.empty() ? "" : messages.back());
  QProcess text;
  // Needs the pdftotext program on the machine running the test. The "-" sends the text to
  // standard output, where it can be read without another file; a missing program makes the wait
  // below return false.
  text.start(QStringLiteral("pdftotext"), {ReportOutputPath(b, 6), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const std::string content = QString::fromUtf8(text.readAllStandardOutput()).toStdString();
  // The month's total as printed, with a decimal comma, unlike the point that Money gives
  // elsewhere.
  EXPECT_THAT(content, HasSubstr("29,24"));
  EXPECT_THAT(content, HasSubstr("Tipos: Facturas, Devoluciones"));

  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 0, 4, true), kReportDone);
  const QByteArray sheet = ReadFile(ReportOutputPath(b, 4).toStdString());
  EXPECT_TRUE(sheet.contains("urn:schemas-microsoft-com:office:spreadsheet"));
  // Either decimal mark is accepted, so the check is on the total being present and not on how the
  // spreadsheet stores it.
  EXPECT_TRUE(sheet.contains("29.24") || sheet.contains("29,24"));

  ASSERT_EQ(TReportLibraryRunner::Run("QZDLL03.DLL", b, 0, 8, true), kReportDone);
  const QByteArray data = ReadFile(ReportOutputPath(b, 8).toStdString());
  // Counting line ends also proves that neither the summary nor the filter sheet goes into the
  // data text, as either would add lines.
  EXPECT_EQ(data.count("\r\n"), 4);  // the titles and three rows
  EXPECT_TRUE(data.startsWith("Fecha\t"));
}

}  // namespace
