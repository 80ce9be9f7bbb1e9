// Product and customer labels printed through the job on the demo company:
// which records become labels, how many and in which order, the label data
// of batches, offers and serials, and the price rule.
#include "tests/printing/labels_fixture.h"

#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using labels_test::LabelsTest;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The stock row of a product in warehouse 1 (no batch).
TNUXTORTable& StockRow(TKelvoDataModules& modules, const std::string& code) {
  TNUXTORTable& stock = modules.InventarioFiles.FT_INVDEPO;
  // The table is shared with the code under test, so the index is chosen again before each search;
  // the five key parts below must match its fields in order.
  stock.SetIndexName("");
  // An ASSERT cannot be used in a function that returns a value, so a missing row is only reported
  // and the table comes back at whatever record it stands on.
  EXPECT_TRUE(stock.FindKey({Variant(int32_t{4}), Variant(code), Variant(int32_t{1}), Variant(std::string()),
                             Variant(int32_t{0})}));
  return stock;
}

// Changes the row without a batch in warehouse 1, which must exist already. Units are text with a
// decimal point, so fractions such as 1.5 are exact.
void SetStock(TKelvoDataModules& modules, const std::string& code, const char* units) {
  TNUXTORTable& stock = StockRow(modules, code);
  stock.Edit();
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::Parse(units));
  stock.Post();
}

// The lot and its key go together: for a batch, the key must equal the FL_RANDOM of its row in
// FL_INVLOTES. Stock without a batch uses an empty lot and key 0, the same values StockRow
// searches for.
void AddStock(TKelvoDataModules& modules, const std::string& code, int warehouse, const std::string& lot, int key,
              const char* units) {
  TNUXTORTable& stock = modules.InventarioFiles.FT_INVDEPO;
  stock.Append();
  stock.FieldByName("FT_TIPO")->SetAsInteger(4);
  stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
  stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
  stock.FieldByName("FT_LOTE")->SetAsString(lot);
  stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(key);
  stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::Parse(units));
  stock.Post();
}

void SetProduct(TKelvoDataModules& modules, const std::string& code, const char* field, int value) {
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  products.SetIndexName("");
  // This ASSERT leaves only the helper; a test that calls it goes on after the failure.
  ASSERT_TRUE(products.FindKey({Variant(code)}));
  products.Edit();
  products.FieldByName(field)->SetAsInteger(value);
  products.Post();
}

// Both ends of the range are included. A count of 0 does not mean no labels: the number then comes
// from stock, or from an offer's limit.
ProductLabelOptions Range(const QString& from, const QString& to, int count) {
  ProductLabelOptions o;
  o.EditDesde = from;
  o.EditHasta = to;
  o.Cantidad = count;
  return o;
}

TEST_F(LabelsTest, CopiesFillRowsLeftToRightAndOnIntoTheNext) {
  WriteLayout(21, 4, "FI_CODIGO", 3, {});
  // Twelve labels go into rows of four. The six of P0001 fill the first row and half of the
  // second, and P0002 goes on from the third slot without starting a new row.
  SetProductLabels(MakeJob(21), Range("P0001", "P0002", 6));
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0001 P0001 P0001 P0001 P0001 P0001 P0002 P0002 P0002 P0002 P0002 P0002");
  // Customers the same way, one copy each by default.
  WriteLayout(22, 4, "FC_CODIGO", 4, {});
  CustomerLabelOptions customers;
  // Two copies of each of the two customers fill exactly one row of four.
  customers.Cantidad = 2;
  customers.EditDesde = "C0001";
  customers.EditHasta = "C0002";
  SetCustomerLabels(MakeJob(22), customers);
  EXPECT_EQ(Texts().join(u' ').toStdString(), "C0001 C0001 C0002 C0002");
}

TEST_F(LabelsTest, ALastRowNotFilledLeavesItsSlotsEmpty) {
  WriteLayout(21, 3, "FI_CODIGO", 3, {});
  SetProductLabels(MakeJob(21), Range("P0001", "P0002", 2));
  // Four labels in rows of three leave two slots of the second row empty. Texts drops blank texts,
  // so a slot still showing an earlier label would appear here as an extra code.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0001 P0001 P0002 P0002");
}

// A walk that cannot read its next product must fail the print, not end
// it as if the range were done: the user would take a short run as whole.
TEST_F(LabelsTest, AFailedReadOfTheWalkFailsThePrint) {
  WriteLayout(21, 2, "FI_CODIGO", 3, {});
  SetProductLabels(MakeJob(21), Range("P0001", "P0003", 1));
  // The print walks its products through this table, so an exception raised when it reaches P0003,
  // the last of the range, acts as a failed read after two good ones.
  TNUXTORTable& walked = modules->DataModuleTrans.FSOURCE_INV;
  walked.AfterScroll = [](nuxtor::TDataSet& table) {
    if (table.FieldByName("FI_CODIGO")->AsString() == "P0003") throw std::runtime_error("fallo de lectura");
  };
  // The job is run by hand because Texts itself expects the print to succeed.
  job->ActiveFileOperation();
  job->PrintSink = [](const PreparedPages&, const QString&, const QString&, int) {};
  job->Run();
  // The handler is removed before the checks, since the table lives on after this job and any
  // later move to P0003 would throw again.
  walked.AfterScroll = nullptr;
  EXPECT_FALSE(job->OkImpresion);
  EXPECT_NE(job->ErrorPrintMsg.toStdString().find("fallo de lectura"), std::string::npos)
      << job->ErrorPrintMsg.toStdString();
}

TEST_F(LabelsTest, CountZeroPrintsTheStock) {
  // With a count of 0 each product gets as many labels as it has units: three for P0004 and none
  // for P0005.
  SetStock(*modules, "P0004", "3");
  SetStock(*modules, "P0005", "0");
  WriteLayout(21, 3, "FI_CODIGO", 3, {});
  SetProductLabels(MakeJob(21), Range("P0004", "P0005", 0));
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0004 P0004 P0004");
  // Items without stock: one label when the filter includes them.
  ProductLabelOptions with_empty = Range("P0005", "P0005", 0);
  // With this set, a product without stock still gets one label, so the same P0005 now appears.
  with_empty.Filter.CheckExistencias = true;
  SetProductLabels(MakeJob(21), with_empty);
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0005");
}

TEST_F(LabelsTest, BatchesAreLabelledInStockOrderWithTheirPrices) {
  SetProduct(*modules, "P0005", "FI_MANEJOINVENTARIO", 1);
  // The row without a batch is emptied, so the labels can come only from the two batch rows added
  // next.
  SetStock(*modules, "P0005", "0");
  AddStock(*modules, "P0005", 1, "A", 1, "2");
  AddStock(*modules, "P0005", 1, "B", 2, "1");
  TNUXTORTable& lots = modules->InventarioFiles.FL_INVLOTES;
  // Lots and keys repeat those given to AddStock, which is how a stock row finds its batch's price
  // and due date. The two prices differ, so a label that took the other batch's data would show.
  const struct {
    const char* lot;
    int key;
    const char* price;
    const char* due;
  } batches[] = {{"A", 1, "11.60", "2027-01-31"}, {"B", 2, "23.20", "2027-06-30"}};
  for (const auto& b : batches) {
    lots.Append();
    lots.FieldByName("FL_TIPO")->SetAsInteger(1);
    lots.FieldByName("FL_CODIGO")->SetAsString("P0005");
    lots.FieldByName("FL_LOTE")->SetAsString(b.lot);
    lots.FieldByName("FL_RANDOM")->SetAsInteger(b.key);
    lots.FieldByName("FL_PRECIO")->SetAsCurrency(Currency::Parse(b.price));
    lots.FieldByName("FL_PRECIOSINIMPUESTO")->SetAsCurrency(Currency::Parse(b.price));
    // The due date is cut by position from year-month-day text: "2027-01-31" gives 2027, 1 and 31.
    lots.FieldByName("FL_VENCIMIENTO")->SetAsDateTime(EncodeDate(std::stoi(std::string(b.due).substr(0, 4)),
                                                                   std::stoi(std::string(b.due).substr(5, 2)),
                                                                   std::stoi(std::string(b.due).substr(8, 2))));
    lots.Post();
  }
  Settings().Impuesto1 = false;  // prices with tax equal the batch's own
  // The variables print below the code in the order listed: 15 is the lot, 16 the due date and 1
  // the price without tax.
  WriteLayout(21, 3, "FI_CODIGO", 3, {15, 16, 1});
  entry.DataFile.AlwaysMonedaNacional = true;
  SetProductLabels(MakeJob(21), Range("P0005", "P0005", 0));
  // Two units of A and one of B give three labels, one full row, each with its own batch's date
  // and price.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0005 A 31/01/2027 11.60 P0005 A 31/01/2027 11.60 P0005 B 30/06/2027 23.20");
  // 1.5 units and a count of 2: two labels of the batch.
  SetStock(*modules, "P0005", "0");
  // Batch B is removed so that only A can give labels. A is then searched again by its full key,
  // because the cursor has moved.
  TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
  stock.SetIndexName("");
  ASSERT_TRUE(stock.FindKey({Variant(int32_t{4}), Variant(std::string("P0005")), Variant(int32_t{1}),
                             Variant(std::string("B")), Variant(int32_t{2})}));
  stock.Delete();
  ASSERT_TRUE(stock.FindKey({Variant(int32_t{4}), Variant(std::string("P0005")), Variant(int32_t{1}),
                             Variant(std::string("A")), Variant(int32_t{1})}));
  stock.Edit();
  stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Currency::Parse("1.5"));
  stock.Post();
  // The count typed is printed in full even though the batch holds fewer units than that.
  SetProductLabels(MakeJob(21), Range("P0005", "P0005", 2));
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0005 A 31/01/2027 11.60 P0005 A 31/01/2027 11.60");
}

TEST_F(LabelsTest, ALimitedOfferGivesItsCountAtItsPricesAndEndDate) {
  TNUXTORTable& offers = modules->InventarioFiles.FII_OFERTAS;
  offers.Append();
  offers.FieldByName("FO_PRODUCTO")->SetAsString("P0001");
  offers.FieldByName("FO_DESCRIPCION")->SetAsString("OFERTA MAYO");
  offers.FieldByName("FO_VISIBLE")->SetAsBoolean(true);
  // With a count of 0, this limit of five decides the number of labels. The product's own stock is
  // not used.
  offers.FieldByName("FO_CANTIDADLIMITADA")->SetAsCurrency(Currency::FromInteger(5));
  offers.FieldByName("FO_PRECIODESC")->SetAsCurrency(Currency::Parse("1.00"));
  offers.FieldByName("FO_MTOIMPUESTO1")->SetAsCurrency(Currency::Parse("0.16"));
  // The total is the offer price plus its tax, 1.00 + 0.16, and variable 2 prints it next to the
  // 1.00 of variable 1.
  offers.FieldByName("FO_MTOTOTAL")->SetAsCurrency(Currency::Parse("1.16"));
  offers.FieldByName("FO_FECHAFINAL")->SetAsDateTime(EncodeDate(2026, 5, 31));
  offers.Post();
  WriteLayout(21, 5, "FI_CODIGO", 3, {1, 2, 14});
  entry.DataFile.AlwaysMonedaNacional = true;
  ProductLabelOptions offer = Range("P0001", "P0002", 0);
  // The offer is chosen by its description, which must match FO_DESCRIPCION above. P0002 is inside
  // the range but has no offer, so it gets no label.
  offer.EditOferta = "OFERTA MAYO";
  SetProductLabels(MakeJob(21), offer);
  const QString one = "P0001 1.00 1.16 31/05/2026";
  EXPECT_EQ(Texts().join(u' '), QStringList({one, one, one, one, one}).join(u' '));
}

TEST_F(LabelsTest, HintSlotAndWarehouseAndATypedSerial) {
  // Only P0002 receives stock in warehouse 2. The other two products have no row there and are
  // expected to print 0, not their stock of warehouse 1.
  AddStock(*modules, "P0002", 2, "", 0, "7");
  // The suffix makes the hints "1-2", "2-2" and "3-2": the slot first, then the warehouse that
  // variable 24 reads.
  WriteLayout(21, 3, "FI_CODIGO", 3, {24}, "-2");
  // Slot 3 of the row shows the third label, stock of warehouse 2.
  SetProductLabels(MakeJob(21), Range("P0001", "P0003", 1));
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0001 0 P0002 7 P0003 0");
  // The hint without a warehouse reads warehouse 1; a typed serial prints on
  // every label.
  WriteLayout(21, 3, "FI_CODIGO", 3, {24, 17});
  ProductLabelOptions typed = Range("P0001", "P0002", 1);
  typed.EditSeriales = "SN-77";
  SetProductLabels(MakeJob(21), typed);
  // The 120 and 80 are the demo company's own stock in warehouse 1, so a change to its data
  // changes this line.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0001 120 SN-77 P0002 80 SN-77");
}

TEST_F(LabelsTest, PurchaseLinesGiveTheirWholeUnits) {
  // The fixture does not open the purchase tables, so this must come before any line is added.
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  TNUXTORTable& lines = modules->DataModuleTrans.FTI_ITEMSCOMP;
  // The products are out of code order on purpose of the check: labels must follow the lines,
  // P0003 before P0001. The line of document 78 must give none.
  const struct {
    int document;
    const char* product;
    double units;
  } rows[] = {{77, "P0003", 2.5}, {77, "P0001", 1}, {78, "P0002", 4}};
  int line_number = 0;
  for (const auto& r : rows) {
    lines.Append();
    lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(5);
    lines.FieldByName("FDI_CODIGO")->SetAsString(r.product);
    // The number keeps rising over all the rows, so each line has its own and the two of document
    // 77 stay in the order they were added.
    lines.FieldByName("FDI_LINEA")->SetAsInteger(++line_number);
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("C-" + std::to_string(r.document));
    // The same number goes into the options as KeyDocumento, next to the printed number in
    // EditDocumento; both must agree with the lines.
    lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(r.document);
    lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(r.units);
    lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
    lines.Post();
  }
  WriteLayout(21, 3, "FI_CODIGO", 3, {0});
  ProductLabelOptions document;
  document.EditDocumento = "C-77";
  document.KeyDocumento = 77;
  SetProductLabels(MakeJob(21), document);
  // 2.5 units give 2 labels; the document's number on each.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0003 C-77 P0003 C-77 P0001 C-77");
  // A quantity typed gives each line that many labels, whatever it bought.
  document.Cantidad = 1;
  SetProductLabels(MakeJob(21), document);
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0003 C-77 P0001 C-77");
}

// A line that uses serials: one label per unit, each with its own serial.
TEST_F(LabelsTest, APurchaseLineWithSerialsPrintsEachSerialOnce) {
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  TNUXTORTable& lines = modules->DataModuleTrans.FTI_ITEMSCOMP;
  lines.Append();
  lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(5);
  lines.FieldByName("FDI_CODIGO")->SetAsString("P0002");
  lines.FieldByName("FDI_LINEA")->SetAsInteger(1);
  lines.FieldByName("FDI_DOCUMENTO")->SetAsString("C-80");
  lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(80);
  // This number ties the line to its serials through FS_RANDOMITEM, and 80 ties both to the
  // purchase. If either differed, the serials would belong to another line.
  lines.FieldByName("FDI_SERIALNUMBER")->SetAsInteger(501);
  lines.FieldByName("FDI_USASERIALES")->SetAsBoolean(true);
  // The units match the two serials added below, so each label has one of its own and none is left
  // over.
  lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
  lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Currency::FromInteger(1));
  lines.Post();
  TNUXTORTable& serials = modules->InventarioFiles.FS_SERIALES;
  for (const char* serial : {"SN-A", "SN-B"}) {
    serials.Append();
    serials.FieldByName("FS_TIPO")->SetAsInteger(2);
    serials.FieldByName("FS_CODIGOP")->SetAsString("P0002");
    serials.FieldByName("FS_SERIAL")->SetAsString(serial);
    serials.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
    serials.FieldByName("FS_RANDOMITEM")->SetAsInteger(501);
    serials.FieldByName("FS_OPERACIONAUTOINCREMENT")->SetAsInteger(80);
    serials.Post();
  }
  WriteLayout(21, 3, "FI_CODIGO", 3, {17});
  ProductLabelOptions document;
  document.EditDocumento = "C-80";
  document.KeyDocumento = 80;
  SetProductLabels(MakeJob(21), document);
  // Each serial appears once and in the order added; repeating the first on both labels would fail
  // here.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "P0002 SN-A P0002 SN-B");
}

TEST_F(LabelsTest, RecordLabelsPrintOneCopyOfTheCustomerOnScreen) {
  WriteLayout(22, 2, "FC_CODIGO", 4, {});
  // The job starts with kind 0 although the layout is one for customers, so the call below has to
  // prepare it as a customer label print.
  TPrintJob& customer = MakeJob(0);
  PrepararEtiquetasRegistro(customer, "C0002");
  // The row has two slots but just one code is expected, which shows that a single copy was made.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "C0002");
}

TEST(LabelPriceRule, NationalAndForeignParts) {
  // This test has no fixture to restore the settings, so it resets them before and after itself.
  ResetSettings();
  Settings().Impuesto1 = true;
  Settings().Impuesto2 = false;
  Settings().MtoIva1 = Currency::FromInteger(16);
  Settings().PorcentImpuesto1 = true;
  RegEtqSeriales label;
  // Price levels count from 1 in GetThePrecio, so level 1 is element 0 here.
  RegUnPrecio& level = label.EtqPrecios[0];
  level.SinImpuesto = Currency::Parse("100.00");
  level.MtoImpuesto1 = Currency::Parse("16.00");
  // The second tax is switched off above, so these 2.00 must not enter any part.
  level.MtoImpuesto2 = Currency::Parse("2.00");
  level.TotalPrecioEx = Currency::Parse("10.33");
  // Part 0 is the price without tax, part 1 the price with tax and part 2 the tax. The national
  // row takes the stored amounts: 100 + 16 = 116. The foreign row works from 10.33: 16 percent is
  // 1.6528, rounded to 1.65, and the total is 11.98.
  const struct {
    bool nacional;
    const char* parts[3];
  } cases[] = {{true, {"100.0000", "116.0000", "16.0000"}}, {false, {"10.3300", "11.9800", "1.6500"}}};
  for (const auto& c : cases)
    for (int part = 0; part < 3; ++part)
      EXPECT_EQ(GetThePrecio(label, 1, part, c.nacional).ToFixedString(4), c.parts[part]) << c.nacional << part;
  // A level without tax amount charges no foreign tax.
  level.MtoImpuesto1 = Currency();
  // The 16 percent rate is still set, so a tax worked out from the rate alone would again give
  // 1.65; the level's zero amount has to prevent it.
  EXPECT_EQ(GetThePrecio(label, 1, 2, false), Currency());
  ResetSettings();
}

}  // namespace
