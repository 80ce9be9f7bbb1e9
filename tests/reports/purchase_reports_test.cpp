// The purchase library's reports on a March fixture of the demo company:
//
//   purchase 00000001, 02/03 10:00, PR001, cost centre CC9: P0001 × 50 at
//     1.20; 60.00, tax 9.60, total 69.60, on credit.
//   purchase 00000002, 02/03 11:00, PR002, warehouse 2, class 3, in
//     currency 2 at factor 10: P0002 × 20 at 0.11; 2.20, 0.352, 2.552
//     stored (22.00, 3.52, 25.52 local), paid in cash that day.
//   return 00000001, 06/03, PR001, user 2: P0001 × 5 at 1.20; 6.00, 0.96,
//     6.96.
//   a pending purchase order to PR003 of 10.00, and an annulled purchase.
// P0002 is moved to department LIC.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/data/data_modules.h"
#include "reports/runner/purchase_reports.h"
#include "reports/runner/report_queries.h"
#include "tests/reports/sales_report_fixture.h"

namespace {

using namespace reports_test;
using namespace dll_block;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the purchase reports, codes 0 to 5, over a small set of documents written into real company
// tables, and compares rows, sums, parameter sheets and printed output with figures worked out by
// hand. The fixture seeds the tables and installs the queries; a test then takes MarchBlock,
// changes some of its fields and passes the bytes to Run for the table or to SheetOf for the
// parameter lines. The last two tests go through the library runner to files instead. The seeded
// amounts are shared by all the tests, so changing one of them moves many expected totals.
constexpr const char* kPurchases = "QZDLL04.DLL";

// Installs the report contents and the query source globally for the length of one test, and
// offers helpers that turn tables into short strings, so that an expectation reads like a printed
// row.
class PurchaseReportsTest : public SalesReportFixture {
 protected:
  // Seeding comes first, so the documents are in place before the data modules connect. The
  // installed function reaches the modules through this object when a report calls it, not when it
  // is installed, so modules_ has to stay alive as long as the function is installed.
  PurchaseReportsTest() : SalesReportFixture(false) {
    Seed();
    RegisterPurchaseReports();
    modules_ = std::make_unique<TKelvoDataModules>(terminator_);
    modules_->SistemaFiles.InitConexionesDatos(false);
    InstallReportQueries([this] { return ModuleReportQueries(*modules_); });
  }
  ~PurchaseReportsTest() override {
    // The installed function dereferences modules_, so it is removed before the modules are
    // destroyed.
    InstallReportQueries({});
    modules_.reset();
    // Registration is global too; these are the codes the tests run, taken out again so that
    // another test starts without them.
    for (int code = 0; code <= 5; ++code) UnregisterReportContent(kPurchases, code);
  }

  // The defaults describe a processed purchase in local currency: kind 6, status 1, currency 1 at
  // factor 1. Seed names only what differs, and since C++ requires designated initialisers in
  // declaration order, moving a field here can stop Seed from compiling.
  struct TPurchase {
    int Kind = 6, Status = 1;
    const char* Number = "";
    TDateTime When = 0;
    const char* Supplier = "";
    const char* Centre = "";
    int Warehouse = 1, User = 1, Class = 0, Moneda = 1;
    const char* Factor = "1";
    const char* Base = "0", *Tax = "0", *Total = "0", *Balance = "0";
    const char* Product = "";
    int Quantity = 0;
    const char* Cost = "0";
    // Null means the header gets no payment block at all, which is different from a block with
    // zero amounts.
    const char* Cash = nullptr;  // the header's payment block
  };
  // Stores a header and its single line and returns the header's automatic key. Amounts go in
  // positive and in the document's own currency, returns included; the sign and the factor are
  // left for the reports to apply.
  int32_t Add(const TPurchase& p) {
    nuxtor::TNUXTORTable headers, lines;
    Open(headers, History(), "SOperacionInv");
    Open(lines, History(), "SDetalleCompra");
    headers.Insert();
    const auto f = [&headers](const char* name) { return headers.FieldByName(name); };
    f("FTI_TIPO")->SetAsInteger(p.Kind);
    f("FTI_STATUS")->SetAsInteger(p.Status);
    f("FTI_VISIBLE")->SetAsBoolean(true);
    f("FTI_DOCUMENTO")->SetAsString(p.Number);
    f("FTI_NUMEROCONTROL")->SetAsString(std::string("NC-") + p.Number);
    // A date-time counts days, with the hour as its fraction, so 2 March at 10:00 splits into the
    // whole day and 10/24. The book date takes the whole day as well.
    f("FTI_FECHAEMISION")->SetAsDateTime(std::floor(p.When));
    f("FTI_HORA")->SetAsDateTime(p.When - std::floor(p.When));
    f("FTI_FECHALIBRO")->SetAsDateTime(std::floor(p.When));
    f("FTI_RESPONSABLE")->SetAsString(p.Supplier);
    f("FTI_CTOCOSTO")->SetAsString(p.Centre);
    f("FTI_DEPOSITOSOURCE")->SetAsInteger(p.Warehouse);
    f("FTI_USER")->SetAsInteger(p.User);
    f("FTI_CLASIFICACION")->SetAsInteger(p.Class);
    f("FTI_MONEDA")->SetAsInteger(p.Moneda);
    f("FTI_FACTORCAMBIO")->SetAsCurrency(Curr(p.Factor));
    // The gross total and the taxable base are given the same figure, so the seeded documents have
    // no exempt part or discount between them.
    f("FTI_TOTALBRUTO")->SetAsCurrency(Curr(p.Base));
    f("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr(p.Base));
    f("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
    f("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr(p.Tax));
    f("FTI_TOTALNETO")->SetAsCurrency(Curr(p.Total));
    f("FTI_SALDOOPERACION")->SetAsCurrency(Curr(p.Balance));
    if (p.Cash) {
      // The braces zero the whole array, and an entry that has only an amount is shown by the
      // reports as "Efectivo".
      AFormadePago payments{};
      payments[0].MontoPago = Curr(p.Cash);
      f("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(payments));
    }
    headers.Post();
    // Read after Post, from the stored record, because the line below has to carry this key to
    // belong to its header.
    const int32_t key = f("FTI_AUTOINCREMENT")->AsInteger();
    lines.Insert();
    const auto g = [&lines](const char* name) { return lines.FieldByName(name); };
    g("FDI_TIPOOPERACION")->SetAsInteger(p.Kind);
    g("FDI_CODIGO")->SetAsString(p.Product);
    g("FDI_LINEA")->SetAsInteger(1);
    g("FDI_DOCUMENTO")->SetAsString(p.Number);
    // Numbers repeat between kinds (the purchase, the return and the order are all 00000001), so
    // the key is what ties a line to one particular header.
    g("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
    g("FDI_STATUS")->SetAsInteger(p.Status);
    g("FDI_VISIBLE")->SetAsBoolean(true);
    g("FDI_CANTIDAD")->SetAsFloat(p.Quantity);
    g("FDI_COSTO")->SetAsCurrency(Curr(p.Cost));
    // The line carries its own currency and factor. Cost 0.11 at factor 10 is what the reports
    // show as 1.10.
    g("FDI_MONEDA")->SetAsInteger(p.Moneda);
    g("FDI_FACTORCAMBIO")->SetAsCurrency(Curr(p.Factor));
    g("FDI_FECHAOPERACION")->SetAsDateTime(std::floor(p.When));
    lines.Post();
    return key;
  }

  // Writes the documents described at the top of the file. Two suppliers, warehouses, users,
  // classes and currencies are mixed so that a filter on one of them leaves a recognisable subset.
  void Seed() {
    Purchase1 = Add({.Number = "00000001", .When = At(2, 10), .Supplier = "PR001", .Centre = "CC9",
                     .Base = "60.00", .Tax = "9.60", .Total = "69.60", .Balance = "69.60",
                     .Product = "P0001", .Quantity = 50, .Cost = "1.20"});
    // The one document in another currency: 2.20, 0.352 and 2.552 at factor 10 become 22.00, 3.52
    // and 25.52. A report that skipped the conversion would miss the expected sums by a wide
    // margin.
    Purchase2 = Add({.Number = "00000002", .When = At(2, 11), .Supplier = "PR002", .Warehouse = 2, .Class = 3,
                     .Moneda = 2, .Factor = "10", .Base = "2.20", .Tax = "0.352", .Total = "2.552",
                     .Product = "P0002", .Quantity = 20, .Cost = "0.11", .Cash = "2.552"});
    // Kind 7 is the return. It shares number and supplier with the first purchase, and belongs to
    // user 2, which lets the user filter single it out.
    Add({.Kind = 7, .Number = "00000001", .When = At(6, 9), .Supplier = "PR001", .User = 2, .Base = "6.00",
         .Tax = "0.96", .Total = "6.96", .Product = "P0001", .Quantity = 5, .Cost = "1.20"});
    // Kind 5 is the order, in status 2 (pending). It shows up in the transactions test, where both
    // its kind and its status are switched on.
    Add({.Kind = 5, .Status = 2, .Number = "00000001", .When = At(8, 9), .Supplier = "PR003", .Base = "10.00",
         .Total = "10.00", .Balance = "10.00", .Product = "P0005", .Quantity = 10, .Cost = "1.00"});
    // Status 5 marks the annulled purchase. Its 5.00 must not turn up in any total below.
    Add({.Status = 5, .Number = "00000003", .When = At(9, 9), .Supplier = "PR003", .Base = "5.00",
         .Total = "5.00", .Product = "P0005", .Quantity = 5, .Cost = "1.00"});

    // Purchase 00000002 paid in cash on 02/03 (in its currency, 2.552).
    nuxtor::TNUXTORTable payables;
    Open(payables, History(), "Scuentasxpagar");
    // The payment is stored here as well as in the purchase's header. The day report reads this
    // entry, while the payments listed under a document in code 0 stand for that document's own.
    payables.Insert();
    payables.FieldByName("FCP_CODIGO")->SetAsString("PR002");
    payables.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(4);
    payables.FieldByName("FCP_NUMERO")->SetAsString("PAG-1");
    payables.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(EncodeDate(2024, 3, 2));
    payables.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(EncodeDate(2024, 3, 2));
    payables.FieldByName("FCP_MONEDA")->SetAsInteger(2);
    // The amount below is in currency 2, so the entry needs the factor as well: 2.552 × 10 gives
    // the 25.52 of cash.
    payables.FieldByName("FCP_FACTORCAMBIO")->SetAsCurrency(Curr("10"));
    payables.FieldByName("FCP_USUARIO")->SetAsInteger(1);
    AFormadePago payments{};
    payments[0].MontoPago = Curr("2.552");
    payables.FieldByName("FCP_FORMAPAGO")->SetAsBytes(EncodeFormasdePago(payments));
    payables.Post();

    nuxtor::TNUXTORTable inventory;
    Open(inventory, Data(), "Sinventario");
    // Walks the inventory to move one product to another department, so that P0001 and P0002 fall
    // into different groups and the department filter has something to leave out.
    for (inventory.First(); !inventory.Eof(); inventory.Next()) {
      if (inventory.FieldByName("FI_CODIGO")->AsString() != "P0002") continue;
      inventory.Edit();
      inventory.FieldByName("FI_CATEGORIA")->SetAsString("LIC");
      inventory.Post();
    }
  }

  // The block of a March run as the purchase launcher fills it: purchases
  // and returns, processed, each document, "Ambas".
  std::vector<uint8_t> MarchBlock() {
    // The block b writes straight into this vector, so returning the vector returns the filled
    // block; callers wrap it in a TReportBlock of their own to change fields.
    std::vector<uint8_t> bytes(kSize, 0);
    TReportBlock b(bytes);
    TCommonFields fields;
    fields.Title = "General de Compras";
    // The common part goes in first and the fields below are set on top of it, so a value meant
    // for these tests has to come after this call.
    FillCommonPart(b, Settings(), fields);
    b.SetText(Dll_MonedaLocal, "1");
    b.SetText(Dll_FiltroDesde, "01/03/2024");
    b.SetText(Dll_FiltroHasta, "31/03/2024");
    // The second digit is returns and the fourth purchases, which is why the sheet prints
    // "Devoluciones, Compras" in that order.
    b.SetText(Dll_Operaciones, "01010");
    b.SetText(Dll_TitleProveedor, "Ordenes de Compra\tCompras\tNotas de Entrega\tDevoluciones\tOrdenes de Servicio\t");
    // One digit per status: the third lets the processed documents through, and the second, turned
    // on in the transactions test, the pending ones.
    b.SetText(Dll_FiltroOrden, "0010");
    // Fifteen one-character options, numbered from 1 in SetDigit and in the "q" names of the
    // comments. The leading "2" is "Ambas", cash and credit together.
    b.SetText(Dll_StatusOperaciones, "200000000000100");
    // The grouping: "1" lists each document and "7" gathers them by supplier.
    b.SetText(Dll_FiltroClasifica, "1");
    b.SetText(Dll_FechaVencimiento, "Proveedor :");
    b.SetText(Dll_Field1, "7,2");  // the last book's total: no station filter here
    return bytes;
  }

  // Selects a report's rows without printing them. The code has to be a registered one whose
  // content names its date fields, since the pair is dereferenced directly. Unreadable dates fail
  // the test with the offending text.
  TReportTable Run(int code, const std::vector<uint8_t>& bytes) {
    // The block needs writable bytes, and working on a copy keeps anything a report writes out of
    // the caller's block.
    std::vector<uint8_t> copy = bytes;
    TReportBlock block(copy);
    std::unique_ptr<TReportContent> content = CreateReportContent(kPurchases, code);
    const auto fields = content->DateFields();
    std::string wrong;
    const auto dates = ReadReportDates(block, fields->first, fields->second, wrong);
    EXPECT_TRUE(dates.has_value()) << wrong;
    TScriptedProgress progress(-1);
    return content->Select(TReportRequest{block, code, true, dates}, progress);
  }
  // Returns the parameter lines alone, with no selection of rows, so it shows how a filter is
  // described and not what it keeps.
  std::vector<std::string> SheetOf(int code, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    TReportBlock block(copy);
    std::string wrong;
    const TReportRequest request{block, code, true,
                                 ReadReportDates(block, Dll_FiltroDesde, Dll_FiltroHasta, wrong)};
    return CreateReportContent(kPurchases, code)->SheetLines(request);
  }
  // "COM 00000001" per row of code 0.
  static std::vector<std::string> Documents(const TReportTable& table) {
    // Cell 1 holds the kind's abbreviation and cell 2 the number; both are needed because the
    // purchase and the return have the same number.
    std::vector<std::string> rows;
    for (const TReportRow& row : table.Rows) rows.push_back(row.Cells[1].Text + " " + row.Cells[2].Text);
    return rows;
  }
  // Joins the sums of one report line, looking columns up by title, so that a column added or
  // moved in a report does not upset the tests. Most callers pass the last line, the grand total.
  static std::string Sums(const TReportTable& table, const TReportLine& line, std::vector<std::string> titles) {
    std::string text;
    for (const std::string& title : titles) text += (text.empty() ? "" : " ") + Money(line.Sums[Column(table, title)]);
    return text;
  }
  // Numeric columns are printed as money from their value and the others as text, which is why
  // counts appear as "2.00" in the expectations.
  static std::string Cells(const TReportTable& table, const TReportRow& row, std::vector<std::string> titles) {
    std::string text;
    for (const std::string& title : titles) {
      const std::size_t c = Column(table, title);
      text += (text.empty() ? "" : " ") + (table.Columns[c].Numeric() ? Money(row.Cells[c].Value) : row.Cells[c].Text);
    }
    return text;
  }

  // Declared before modules_, which is built with it, so it is constructed earlier and destroyed
  // later than the modules.
  TRecordingTerminator terminator_;
  std::unique_ptr<TKelvoDataModules> modules_;
  // The automatic keys of the two purchases. The document filter takes such a key, not the printed
  // number.
  int32_t Purchase1 = 0, Purchase2 = 0;
};

TEST_F(PurchaseReportsTest, GeneralCountsPurchasesAndReturnsInLocalCurrency) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportTable table = Run(0, bytes);
  EXPECT_THAT(Documents(table), ElementsAre("COM 00000001", "COM 00000002", "DEVCOM 00000001"));
  EXPECT_EQ(Cells(table, table.Rows[1], {"Nro. Control", "Fecha libro", "Proveedor", "Base imponible", "Total"}),
            "NC-00000002 02/03/2024 PR002 22.00 25.52");
  // Stored as a positive 6.96; the report turns the sign because it is a return.
  EXPECT_EQ(Money(table.Rows[2].Cells[Column(table, "Total")].Value), "-6.96");
  // Base 60.00 + 22.00 - 6.00 = 76.00, tax 9.60 + 3.52 - 0.96 = 12.16, total 69.60 + 25.52 - 6.96
  // = 88.16.
  EXPECT_EQ(Sums(table, ReportLines(table).back(), {"Base imponible", "Impuesto", "Total"}), "76.00 12.16 88.16");

  // Commitments ticked still are not purchases.
  TReportBlock b(bytes);
  b.SetText(Dll_Operaciones, "11111");
  EXPECT_EQ(Run(0, bytes).Rows.size(), 3u);
  b.SetText(Dll_Operaciones, "01010");

  // Runs the report again on each call. It sees the bytes by reference, so a SetDigit made just
  // before takes effect.
  const auto base = [&] {
    const TReportTable t = Run(0, bytes);
    return Money(ReportLines(t).back().Sums[Column(t, "Base imponible")]);
  };
  SetDigit(b, 1, '0');
  EXPECT_EQ(base(), "16.00");  // Contado: 22.00 less the return
  SetDigit(b, 1, '1');
  // Credit alone leaves the first purchase. The return went with the cash side, so 16.00 and 60.00
  // add up to the 76.00 of "Ambas".
  EXPECT_EQ(base(), "60.00");
  SetDigit(b, 1, '2');

  // With the name option the supplier shows its name.
  SetDigit(b, 8, '1');
  EXPECT_EQ(Run(0, bytes).Rows[0].Cells[5].Text, "PR001 Alimentos del Centro, C.A.");
  SetDigit(b, 8, '0');

  // Items (q4) and payments (q15) under each document, out of the sums.
  SetDigit(b, 4, '1');
  SetDigit(b, 15, '1');
  table = Run(0, bytes);
  std::vector<std::string> rows;
  // The asterisk marks rows that do not count towards the sums, which tells details apart from
  // documents.
  for (const TReportRow& row : table.Rows)
    rows.push_back(Cells(table, row, {"Número", "Proveedor", "Base imponible", "Total"}) + (row.Summed ? "" : " *"));
  EXPECT_THAT(rows, ElementsAre("00000001 PR001 60.00 69.60", "P0001 Harina de maíz 1 kg 50.00 x 1.20 60.00 60.00 *",
                                "00000002 PR002 22.00 25.52", "P0002 Arroz blanco 1 kg 20.00 x 1.10 22.00 22.00 *",
                                "Efectivo 0.00 25.52 *",  // at the purchase's factor 10
                                "00000001 PR001 -6.00 -6.96", "P0001 Harina de maíz 1 kg 5.00 x 1.20 -6.00 -6.00 *"));
  // The same totals as without details; if the item rows were summed, the amounts would be counted
  // twice.
  EXPECT_EQ(Sums(table, ReportLines(table).back(), {"Base imponible", "Total"}), "76.00 88.16");
}

TEST_F(PurchaseReportsTest, GroupedBySupplierOrderedByAmount) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FiltroClasifica, "7");
  SetDigit(b, 5, '1');
  TReportTable table = Run(0, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  EXPECT_EQ(table.Columns[0].Title, "Proveedor");
  // The return counts as a document but takes its amount away: two documents, 60.00 - 6.00 = 54.00
  // and 69.60 - 6.96 = 62.64.
  EXPECT_EQ(Cells(table, table.Rows[0], {"Proveedor", "Documentos", "Base imponible", "Total"}),
            "PR001 2.00 54.00 62.64");
  EXPECT_EQ(Cells(table, table.Rows[1], {"Proveedor", "Documentos", "Base imponible", "Total"}),
            "PR002 1.00 22.00 25.52");
  // PR001 leads in this order too, with two documents against one.
  SetDigit(b, 5, '4');  // by the number of documents
  EXPECT_EQ(Run(0, bytes).Rows[0].Cells[0].Text, "PR001");
}

TEST_F(PurchaseReportsTest, ProductsBoughtLessReturns) {
  const TReportTable table = Run(1, MarchBlock());
  ASSERT_EQ(table.Rows.size(), 2u);
  const std::vector<std::string> columns = {"Código", "Cantidad", "Monto", "Costo promedio", "Último costo"};
  // Quantities are net of returns, 50 - 5 = 45, and so are amounts, 60.00 - 6.00 = 54.00, which
  // keeps the average at 54.00 / 45 = 1.20.
  EXPECT_EQ(Cells(table, table.Rows[0], columns), "P0001 45.00 54.00 1.20 1.20");
  EXPECT_EQ(Cells(table, table.Rows[1], columns), "P0002 20.00 22.00 1.10 1.10");
  EXPECT_EQ(Sums(table, ReportLines(table).back(), {"Cantidad", "Monto"}), "65.00 76.00");
  // Each product's documents under it with q4, out of the sums.
  {
    std::vector<uint8_t> detailed = MarchBlock();
    TReportBlock d(detailed);
    SetDigit(d, 4, '1');
    const TReportTable t = Run(1, detailed);
    std::vector<std::string> rows;
    for (const TReportRow& row : t.Rows)
      rows.push_back(Cells(t, row, {"Código", "Cantidad", "Monto"}) + (row.Summed ? "" : " *"));
    // The return appears with negative quantity and amount, so the rows under P0001 add up to its
    // own line: 50 - 5 = 45 and 60.00 - 6.00 = 54.00.
    EXPECT_THAT(rows, ElementsAre("P0001 45.00 54.00", "COM 00000001 50.00 60.00 *", "DEVCOM 00000001 -5.00 -6.00 *",
                                  "P0002 20.00 22.00", "COM 00000002 20.00 22.00 *"));
    EXPECT_EQ(Sums(t, ReportLines(t).back(), {"Cantidad", "Monto"}), "65.00 76.00");
  }

  // By department with q3.
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // The department becomes the first group of each row. P0002 follows P0001 under LIC, the
  // department Seed moved it to.
  SetDigit(b, 3, '1');
  const TReportTable grouped = Run(1, bytes);
  ASSERT_EQ(grouped.Rows.size(), 2u);
  EXPECT_EQ(grouped.Rows[1].Groups[0].Key, "LIC");
  EXPECT_EQ(grouped.Rows[0].Cells[0].Text, "P0001");
}

TEST_F(PurchaseReportsTest, TheDayAndItsPayments) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FiltroDesde, "02/03/2024");
  b.SetText(Dll_FiltroHasta, "02/03/2024");
  const TReportTable table = Run(2, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  // One row per kind with its first and last number: two purchases, 60.00 + 22.00 = 82.00, 9.60 +
  // 3.52 = 13.12 and together 95.12. The return is of 6 March and stays out.
  EXPECT_EQ(Cells(table, table.Rows[0], {"Concepto", "Desde", "Hasta", "Cantidad", "Base imponible", "Impuesto", "Total"}),
            "COM 00000001 00000002 2.00 82.00 13.12 95.12");
  EXPECT_EQ(table.Rows[1].Groups[0].Key, "Pagado");
  // The payment is both in the purchase's header and in the payables, yet it is counted once.
  EXPECT_EQ(Cells(table, table.Rows[1], {"Concepto", "Total"}), "Efectivo 25.52");
  EXPECT_FALSE(table.Summary);

  // A second payment by cheque and by a configured form: summed by form,
  // the cheque listed with q4, the form by its name with q15.
  nuxtor::TNUXTORTable payables;
  Open(payables, History(), "Scuentasxpagar");
  payables.Insert();
  payables.FieldByName("FCP_CODIGO")->SetAsString("PR001");
  payables.FieldByName("FCP_TIPOTRANSACCION")->SetAsInteger(4);
  payables.FieldByName("FCP_NUMERO")->SetAsString("PAG-2");
  payables.FieldByName("FCP_FECHAEMISION")->SetAsDateTime(EncodeDate(2024, 3, 2));
  payables.FieldByName("FCP_MONEDA")->SetAsInteger(1);
  payables.FieldByName("FCP_USUARIO")->SetAsInteger(1);
  AFormadePago payments{};
  // Type 1 is a cheque, with its bank and number in the two texts below.
  payments[0].TipoPago = 1;
  payments[0].BancoTarjeta = std::string("BANCO UNO");
  payments[0].Detalle = std::string("CH-77");
  payments[0].MontoPago = Curr("40.00");
  // Origin 1 marks a form of payment configured by the company; its name travels in the field that
  // holds the bank for a cheque.
  payments[1].OrigenPago = 1;
  payments[1].BancoTarjeta = std::string("ZELLE");
  payments[1].MontoPago = Curr("5.00");
  payables.FieldByName("FCP_FORMAPAGO")->SetAsBytes(EncodeFormasdePago(payments));
  payables.Post();
  payables.Close();
  // Keeps the rows of the payments group from a fresh run. The table in the loop header is a
  // temporary, but naming its Rows member directly keeps the whole of it alive until the loop
  // ends. Column positions come from the first run's table, so both runs must have the same
  // columns.
  const auto paid = [&] {
    std::vector<std::string> rows;
    for (const TReportRow& row : Run(2, bytes).Rows)
      if (row.Groups[0].Key == "Pagado")
        rows.push_back(Cells(table, row, {"Concepto", "Total"}) + (row.Summed ? "" : " *"));
    return rows;
  };
  EXPECT_THAT(paid(), ElementsAre("Efectivo 25.52", "Cheque 40.00", "Otras formas de pago 5.00"));
  SetDigit(b, 4, '1');
  SetDigit(b, 15, '1');
  // The cheque keeps its summed line and gains an unsummed detail with bank, number and entry. The
  // configured form has its generic line replaced by its own name, still summed.
  EXPECT_THAT(paid(), ElementsAre("Efectivo 25.52", "Cheque 40.00", "  BANCO UNO CH-77 (PAG-2) 40.00 *",
                                  "ZELLE 5.00"));

  // Another user's day has the documents of none.
  b.SetText(Dll_FilterCodeMarca, "2");
  // User 2 has only the return of 6 March, and both payments of the day are user 1's, so the
  // purchases and the payments groups are empty alike.
  EXPECT_TRUE(Run(2, bytes).Rows.empty());
  EXPECT_THAT(SheetOf(2, bytes),
              ElementsAre("Fecha: 02/03/2024", "Tipos: Devoluciones, Compras", "Status: Procesadas", "Usuario: 2",
                          "Opciones: Detalle de los Cheques y Tarjetas de Débito, Detallar otras formas de pago"));
}

TEST_F(PurchaseReportsTest, TransactionsListTheOrderUnderItsOwnKind) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  // The first digit adds the orders, and the status mask on the next line adds the pending ones.
  // The order needs both to appear.
  b.SetText(Dll_Operaciones, "11010");
  b.SetText(Dll_FiltroOrden, "0110");
  const TReportTable table = Run(3, bytes);
  EXPECT_FALSE(table.Summary);
  std::vector<std::string> rows;
  for (const TReportRow& row : table.Rows) rows.push_back(row.Groups[0].Key + " " + row.Cells[2].Text);
  // Groups come in the order of the kind digits, so orders are first and returns precede
  // purchases.
  EXPECT_THAT(rows, ElementsAre("O/C Pendiente.", "DEVCOM Procesada.", "COM Procesada.", "COM Procesada."));
  const std::vector<TReportLine> lines = ReportLines(table);
  const auto footer = std::find_if(lines.begin(), lines.end(),
                                   [](const TReportLine& l) { return l.LineKind == TReportLine::Kind::GroupFooter; });
  ASSERT_NE(footer, lines.end());
  // The first footer closes the orders' group, so its total is the 10.00 of the order alone, with
  // nothing from the purchases or the return.
  EXPECT_EQ(footer->Row->Groups[0].Key, "O/C");
  EXPECT_EQ(Money(footer->Sums[Column(table, "Total")]), "10.00");
}

TEST_F(PurchaseReportsTest, TheBookAndThePerSupplierSums) {
  const TReportTable book = Run(4, MarchBlock());
  ASSERT_EQ(book.Rows.size(), 3u);
  // The book reaches the same tax as the general report: 9.60 + 3.52 - 0.96 = 12.16.
  EXPECT_EQ(Sums(book, ReportLines(book).back(), {"Impuesto"}), "12.16");
  EXPECT_EQ(Cells(book, book.Rows[0], {"Documento", "Base", "Impuesto"}), "00000001 60.00 9.60");

  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  SetDigit(b, 5, '1');
  b.SetText(Dll_FiltroClasifica, "7");
  TReportTable table = Run(5, bytes);
  ASSERT_EQ(table.Rows.size(), 2u);
  const std::vector<std::string> columns = {"Código", "Documentos", "Base imponible", "Impuesto", "Total"};
  // Both documents of PR001 netted: tax 9.60 - 0.96 = 8.64 beside a base of 54.00.
  EXPECT_EQ(Cells(table, table.Rows[0], columns), "PR001 2.00 54.00 8.64 62.64");
  EXPECT_EQ(Cells(table, table.Rows[1], columns), "PR002 1.00 22.00 3.52 25.52");
  EXPECT_EQ(Sums(table, ReportLines(table).back(), {"Base imponible", "Impuesto", "Total"}), "76.00 12.16 88.16");
  // Each transaction under its supplier, out of the sums.
  b.SetText(Dll_FiltroClasifica, "1");
  table = Run(5, bytes);
  // Two supplier rows plus three transactions. The suppliers carry the sums and the transactions
  // are details, so the total stays at 88.16.
  ASSERT_EQ(table.Rows.size(), 5u);
  EXPECT_EQ(table.Rows[1].Cells[1].Text, "COM 00000001");
  EXPECT_FALSE(table.Rows[1].Summed);
  EXPECT_EQ(Sums(table, ReportLines(table).back(), {"Total"}), "88.16");
}

// Each filter alone: the rows it keeps and the one sheet line it adds.
TEST_F(PurchaseReportsTest, EveryFilterAloneKeepsItsRows) {
  // A case starts from its own March block, so filters never combine. Set changes the block, Rows
  // is what must remain, and SheetLine is the single line the parameter sheet must gain.
  struct TCase {
    const char* Name;
    int Code;
    std::function<void(TReportBlock&)> Set;
    std::vector<std::string> Rows;
    std::string SheetLine;
  };
  const int32_t p1 = Purchase1;
  // The supplier is given in lower case on purpose: it still finds PR001, while the sheet repeats
  // it as typed.
  const std::vector<TCase> cases = {
      {"proveedor", 0, [](TReportBlock& b) { b.SetText(Dll_FilterProveedor, "pr001"); },
       {"COM 00000001", "DEVCOM 00000001"}, "Proveedor: pr001"},
      {"deposito", 0, [](TReportBlock& b) { b.SetText(Dll_FilterDepositoCode, "2"); }, {"COM 00000002"},
       "Depósito: 2"},
      {"usuario", 0, [](TReportBlock& b) { b.SetText(Dll_FilterCodeMarca, "2"); }, {"DEVCOM 00000001"},
       "Usuario: 2"},
      {"centro", 0, [](TReportBlock& b) { b.SetText(Dll_Field0, "CC9"); }, {"COM 00000001"}, "Centro de costo: CC9"},
      {"clasificacion", 0,
       [](TReportBlock& b) {
         // Text and code go together: the text is what the sheet prints, while the stored class 3
         // matches the code. The currency case below is built the same way.
         b.SetText(Dll_Clasificacion, "Mayor");
         b.SetInteger(Dll_CodeClasificacion, 3);
       },
       {"COM 00000002"}, "Clasificación: Mayor"},
      {"moneda", 0,
       [](TReportBlock& b) {
         b.SetInteger(Dll_FilterCodeMoneda, 2);
         b.SetText(Dll_FilterMoneda, "Dólar");
       },
       {"COM 00000002"}, "Moneda: Dólar"},
      {"documento", 0, [p1](TReportBlock& b) { b.SetText(Dll_Documento, std::to_string(p1)); }, {"COM 00000001"},
       "Documento: " + std::to_string(p1)},
      {"departamento", 1, [](TReportBlock& b) { b.SetText(Dll_FilterCategoria, "LIC"); }, {"P0002"},
       "Departamento: LIC"},
      {"producto", 1, [](TReportBlock& b) { b.SetText(Dll_PreciosIncluidos, "P0001"); }, {"P0001"},
       "Producto: P0001"},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> bytes = MarchBlock();
    // Taken before the filter is set, as the baseline that the added lines are measured against.
    const std::vector<std::string> plain = SheetOf(c.Code, bytes);
    TReportBlock b(bytes);
    c.Set(b);
    const TReportTable table = Run(c.Code, bytes);
    std::vector<std::string> rows;
    // Code 0 rows are identified by kind and number, code 1 rows by the product in the first cell.
    for (const TReportRow& row : table.Rows) rows.push_back(c.Code == 0 ? row.Cells[1].Text + " " + row.Cells[2].Text
                                                                        : row.Cells[0].Text);
    EXPECT_EQ(rows, c.Rows) << c.Name;
    std::vector<std::string> sheet = SheetOf(c.Code, bytes);
    // Collects the lines the baseline does not have, so the expectation does not depend on where
    // the filter's line is placed in the sheet.
    std::vector<std::string> added;
    for (const std::string& line : sheet)
      if (std::find(plain.begin(), plain.end(), line) == plain.end()) added.push_back(line);
    EXPECT_THAT(added, ElementsAre(c.SheetLine)) << c.Name;
  }
  // The unfiltered sheet: the dates, the kinds by their captions, the status.
  EXPECT_THAT(SheetOf(0, MarchBlock()),
              ElementsAre("Desde: 01/03/2024", "Hasta: 31/03/2024", "Tipos: Devoluciones, Compras", "Status: Procesadas"));
}

// Code 4 through the runner: the sheet, then the shipped "LibroCompras"
// compiled into the program, also with the company's own copy gone.
TEST_F(PurchaseReportsTest, TheBookPrintsTheShippedLayoutToPdf) {
  RegisterBookPrinting();
  // With the company's copy removed, the layout can come only from the one compiled into the
  // program.
  std::filesystem::remove_all(Disk(Settings().REPORTCONFIGPATH, "LIBRODECOMPRAS"));
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_TitleReport, "Libro de Compras I.V.A.");
  b.SetText(Dll_FileNameExport, "LibroCompras");
  // Code 4 is the book and output 6 is the PDF. If the run fails, the last message shown to the
  // user is added to the failure text.
  ASSERT_EQ(TReportLibraryRunner::Run(kPurchases, b, 4, 6, true), kReportDone)
      << (messages.empty() ? "" : messages.back());
  const std::string content = PdfText(b);
  EXPECT_THAT(content, HasSubstr("Parámetros del reporte"));
  EXPECT_THAT(content, HasSubstr("LIBRO DE COMPRAS I.V.A."));
  EXPECT_THAT(content, HasSubstr("NC-00000002"));
  // The printed layout writes decimals with a comma, unlike the strings built by the helpers
  // above.
  EXPECT_THAT(content, HasSubstr("-6,96"));  // the return
  EXPECT_THAT(content, HasSubstr("12,16"));  // the book's tax
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Code 0 through the runner to a PDF and to the data-only text.
TEST_F(PurchaseReportsTest, GeneralToPdfAndDataText) {
  std::vector<uint8_t> bytes = MarchBlock();
  TReportBlock b(bytes);
  b.SetText(Dll_FileNameExport, "Compras");
  ASSERT_EQ(TReportLibraryRunner::Run(kPurchases, b, 0, 6, true), kReportDone)
      << (messages.empty() ? "" : messages.back());
  const std::string content = PdfText(b);
  // The grand total of the March run, 69.60 + 25.52 - 6.96.
  EXPECT_THAT(content, HasSubstr("88,16"));
  EXPECT_THAT(content, HasSubstr("General de Compras"));

  // Output 8 is the data-only text, written from the same block under the path that
  // ReportOutputPath gives for that output.
  ASSERT_EQ(TReportLibraryRunner::Run(kPurchases, b, 0, 8, true), kReportDone);
  const QByteArray data = ReadFile(ReportOutputPath(b, 8).toStdString());
  // Counting the line ends shows that neither the parameter sheet nor a total line is written,
  // since the three documents and the titles account for all four.
  EXPECT_EQ(data.count("\r\n"), 4);  // the titles and three rows
  // Columns are separated by tabs, and the titles come first with no byte order mark or other text
  // before them.
  EXPECT_TRUE(data.startsWith("Fecha\t"));
}

}  // namespace
