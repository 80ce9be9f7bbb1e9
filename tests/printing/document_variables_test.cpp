// The values of the purchase, account (receivable, payable, bank, payment
// order, point of sale), assembly, withholding-voucher, dispatch-guide and
// inventory-document layouts, over documents held in memory.
#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "printing/account_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/purchase_variables.h"
#include "printing/value_binder.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/printing/sales_invoice_fixture.h"

namespace {

// At namespace scope the list's backing array lives as long as the program, so both the
// constructor and the destructor can pass it on.
constexpr std::initializer_list<int> kKinds = {1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 23, 24, 27, 28, 30, 31, 34, 35};

class DocumentVariablesTest : public ::testing::Test {
 protected:
  DocumentVariablesTest() {
    // The resets come before the settings and registrations below, which a later reset could undo.
    print_job_test::ResetPrintingGlobals(kKinds);
    ResetEnvironment();
    Settings().DecimalAllowMto = 2;
    entry_.DataFile.NCopias = 1;
    job_ = std::make_unique<TPrintJob>(PrintJobOptions{&entry_, true, 0}, nullptr);
    job_->FormatNumero = QStringLiteral("%16.2N");
    job_->FormatExistencia = QStringLiteral("%16.2N");
    // The job reads its lines through this pointer; aimed at its own list, it sees whatever
    // AddLine appends without a database.
    job_->ArrayItems = &job_->PrivateItems();
    RegisterPurchaseVariables();
    RegisterAccountVariables();
    RegisterInventoryLineVariables();
  }
  ~DocumentVariablesTest() override {
    // The job goes first, so that it never outlives the registrations and settings it was built
    // with.
    job_.reset();
    print_job_test::ResetPrintingGlobals(kKinds);
    ResetEnvironment();
  }

  // The caption a value component of `group`, `index` gets (trimmed;
  // "diseño" when the routine left it alone).
  QString Value(int group, int index, const QString& hint = {}) {
    LayoutComponent component = sales_test::ValueComponent(group, index, hint);
    TValueBinder(*job_).Bind(component);
    // The "%16.2N" mask pads amounts to 16 places, so without trimming "16.00" would carry leading
    // blanks.
    return component.Caption.trimmed();
  }

  // Appends a product line and returns it for further changes. The list holds a shared pointer to
  // the line, so the reference stays good when the list grows, and a change made through it shows
  // in the next Value call. Codes follow the list size before the append: P1, P2 and so on.
  RegItemsProducto& AddLine(const char* cost, const char* quantity, const char* iva1 = "0", const char* tax1 = "0") {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = std::string("P") + std::to_string(job_->ArrayItems->size() + 1);
    line->CostoPrecio = Curr(cost);
    line->Cantidad = Curr(quantity);
    line->IVA1 = Curr(iva1);
    line->MontoImpuesto1 = Curr(tax1);
    job_->ArrayItems->push_back({line->Code.str(), line});
    job_->RealTotalItems = static_cast<int>(job_->ArrayItems->size());
    return *line;
  }

  RegLoadFormatos entry_;
  std::unique_ptr<TPrintJob> job_;
};

TEST_F(DocumentVariablesTest, PurchaseLinesAtCostAndTheExemptPurchase) {
  job_->SourceOpePrint = 6;
  // Cost and tax are per unit: 100 + 16 = 116, and two units make 200 net and 232 with tax. An
  // exempt purchase drops the tax, leaving 100 and 200.
  AddLine("100.00", "2", "16", "16.00");
  job_->FormatEnc.Total_Imp1Moneda = Curr("32.00");
  // Product lines are counted from one here, so 1 is the first line added.
  job_->PosItem = 1;
  const struct {
    bool exempt;
    const char* taxes;
    const char* unit;
    const char* net;
    const char* total;
  } cases[] = {{false, "16.00", "116.00", "200.00", "232.00"}, {true, "0.00", "100.00", "200.00", "200.00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exempt);
    job_->FormatEnc.Total_Excento = c.exempt;
    EXPECT_EQ(Value(2, 8), c.taxes);
    EXPECT_EQ(Value(2, 12), c.unit);
    EXPECT_EQ(Value(2, 13), c.net);
    EXPECT_EQ(Value(2, 14), c.total);
    // The header's tax does not look at the exemption.
    EXPECT_EQ(Value(1, 25), "32.00");
  }
}

// A hint with a rate sums the lines that carry it. At 16 the base is 100 x 2 + 50 x 1 = 250 and
// the tax 16 x 2 + 8 x 1 = 40; at 8 they are 10 x 5 = 50 and 0.80 x 5 = 4.
TEST_F(DocumentVariablesTest, PurchaseRateSumsAddCostTimesQuantity) {
  job_->SourceOpePrint = 5;
  AddLine("100.00", "2", "16", "16.00");
  AddLine("50.00", "1", "16", "8.00");
  AddLine("10.00", "5", "8", "0.80");
  job_->FormatEnc.Total_BaseImponible = Curr("300.00");
  job_->FormatEnc.Total_Imp1Moneda = Curr("44.00");
  EXPECT_EQ(Value(1, 21, QStringLiteral("16")), "250.00");
  EXPECT_EQ(Value(1, 25, QStringLiteral("16")), "40.00");
  EXPECT_EQ(Value(1, 21, QStringLiteral("8")), "50.00");
  EXPECT_EQ(Value(1, 25, QStringLiteral("8")), "4.00");
  // Without a hint, the header's totals.
  EXPECT_EQ(Value(1, 21), "300.00");
  // The purchase freight flag, not the sales one, adds freight at the rate.
  job_->FormatEnc.Total_FleteMoneda = Curr("20.00");
  // Freight joins the sum of the rate it is taxed at, here 16, so once the purchase flag is on the
  // base becomes 250 + 20 = 270.
  Settings().MtoIva1 = Curr("16");
  Settings().FleteSVentas1 = true;
  Settings().FleteScompras1 = false;
  EXPECT_EQ(Value(1, 21, QStringLiteral("16")), "250.00");
  Settings().FleteScompras1 = true;
  EXPECT_EQ(Value(1, 21, QStringLiteral("16")), "270.00");
}

TEST_F(DocumentVariablesTest, PurchaseExpiryAndDiscountPercentage) {
  job_->SourceOpePrint = 6;
  RegItemsProducto& line = AddLine("150.00", "1");
  job_->PosItem = 1;
  // No new cost record: the expiry leaves the component.
  EXPECT_EQ(Value(2, 35), "diseño");
  line.NewCostos = std::make_shared<RegCostos>();
  line.NewCostos->FechaVencimiento = EncodeDate(2027, 1, 31);
  EXPECT_EQ(Value(2, 35), "31/01/2027");

  line.PrecioSinDescuento = Curr("200.00");
  line.PrecioConDescuento = Curr("150.00");
  EXPECT_EQ(Value(2, 38), "0.00");  // no line discount, whatever the prices
  // The two parts add up to 50, the same as the gap between 200 and 150, and 50 of 200 is 25
  // percent.
  line.DescuentoParcialMonto = Curr("30.00");
  line.DescuentoParcialMonto2 = Curr("20.00");
  EXPECT_EQ(Value(2, 38), "25.00");
  EXPECT_EQ(Value(2, 37), "50.00");
  // A position past the lines, or an index past 39, writes nothing.
  job_->PosItem = 2;
  EXPECT_EQ(Value(2, 0), "diseño");
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 40), "diseño");
}

TEST_F(DocumentVariablesTest, ChequeAccountLineThroughTheMask) {
  job_->SourceOpePrint = 18;
  job_->ContabInstalada = true;
  // The mask only places the separators: the stored code "1234" prints as "12.34".
  Settings().CONTABFORMATO = "99.99";
  // Outside the accounts band no line is current: the component stays.
  EXPECT_EQ(Value(1, 14), "diseño");
  TKelvoRegCuentas credit;
  credit.Code = "1234";
  credit.Descr = std::string("BANCO");
  credit.Monto = Curr("45.00");
  // The sign picks the column: with -1 the amount goes to index 17, index 16 is written empty, and
  // index 18 carries the signed amount.
  credit.SigNo = -1;
  // The job gets only the address of this local, so later changes to it are seen by the next Value
  // call.
  job_->NodoCuentas = &credit;
  EXPECT_EQ(Value(1, 14), "12.34");
  EXPECT_EQ(Value(1, 15), "BANCO");
  EXPECT_EQ(Value(1, 16), "");
  EXPECT_EQ(Value(1, 17), "45.00");
  EXPECT_EQ(Value(1, 18), "-45.00");
  // Without the accounting module the code prints as stored.
  job_->ContabInstalada = false;
  EXPECT_EQ(Value(1, 14), "1234");
  // A payment order prints the same line at its own indexes.
  job_->FormatEnc.StatusOp = 4;
  // With sign 1 the amount takes the other column. The payment order has its amount columns one
  // index earlier than the cheque: 15, 16 and 17 instead of 16, 17 and 18.
  credit.SigNo = 1;
  EXPECT_EQ(Value(1, 15), "45.00");
  EXPECT_EQ(Value(1, 16), "");
  EXPECT_EQ(Value(1, 17), "45.00");
}

TEST_F(DocumentVariablesTest, ReceivablesPayablesAndPointOfSale) {
  RegEncOperacion& e = job_->FormatEnc;
  e.NumeroDocumento = std::string("CXP-7");
  e.Total_BaseImponible = Curr("100.00");
  e.Total_Imp1Moneda = Curr("16.00");
  e.Total_BaseImponibleImp2 = Curr("40.00");
  e.Total_Imp2Moneda = Curr("3.20");
  e.Total_CambioMonto = Curr("12.50");
  job_->SourceOpePrint = 20;
  EXPECT_EQ(Value(1, 60), "diseño");
  EXPECT_EQ(Value(1, 7), "16.00");
  // The exemption zeroes both taxes, at indexes 7 and 10, but leaves the two bases at 100 and 40.
  e.Total_Excento = true;
  EXPECT_EQ(Value(1, 6), "100.00");
  EXPECT_EQ(Value(1, 7), "0.00");
  EXPECT_EQ(Value(1, 9), "40.00");
  EXPECT_EQ(Value(1, 10), "0.00");
  // The change of the newer payment window, only when it took the payment.
  for (const int kind : {19, 20}) {
    SCOPED_TRACE(kind);
    job_->SourceOpePrint = kind;
    // The same change amount sits at index 66 for kind 19 and at 79 for kind 20.
    const int index = kind == 19 ? 66 : 79;
    e.Total_VtanaPago = 0;
    // A written zero, not the untouched "diseño": the routine answers even when there is no change
    // to show. The document is still exempt here, which does not affect the change.
    EXPECT_EQ(Value(1, index), "0.00");
    e.Total_VtanaPago = 1;
    EXPECT_EQ(Value(1, index), "12.50");
    EXPECT_EQ(Value(1, 60), "diseño");
    EXPECT_EQ(Value(2, 0), "diseño");  // expense lines show nothing
  }
  job_->SourceOpePrint = 24;
  e.TotalCosto = Curr("9.99");
  EXPECT_EQ(Value(1, 0), "CXP-7");
  EXPECT_EQ(Value(1, 1), "9.99");
  // With this status the kind writes none of its values, so even the number and cost shown just
  // above leave the component alone.
  e.StatusOp = 1;
  for (const int index : {0, 1, 2}) EXPECT_EQ(Value(1, index), "diseño") << index;
}

TEST_F(DocumentVariablesTest, AssemblyQuantitiesVoucherLinesAndGuideNumbers) {
  job_->SourceOpePrint = 28;
  // A quantity with a fraction prints with two decimals, a whole one with none: 3.5 gives "3.50"
  // and 3 gives "3".
  job_->FormatEnc.Total_Inicial = Curr("3.5");
  EXPECT_EQ(Value(1, 3), "3.50");
  job_->FormatEnc.Total_Inicial = Curr("3");
  EXPECT_EQ(Value(1, 3), "3");
  AddLine("2.00", "1.25");
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 3), "1.25");
  // Cost times quantity: 2.00 x 1.25 = 2.50.
  EXPECT_EQ(Value(2, 6), "2.50");

  job_->SourceOpePrint = 35;
  // Sized once, before the references below are taken; growing the vector later would leave them
  // dangling.
  std::vector<TNodoRetencion> vouchers(2);
  NodoRetencion& note = vouchers[0].DataFile;
  note.TDocumento = 7;
  note.DocOrigen = "NC-0003";
  note.DocumentoIn = "F-0100";
  note.AlicuotaIVA = Curr("16");
  note.AlicuotaIVA2 = Curr("8");
  NodoRetencion& invoice = vouchers[1].DataFile;
  invoice.TDocumento = 1;
  invoice.DocOrigen = "F-0200";
  invoice.AlicuotaIVA = Curr("16");
  invoice.IvaRetenido = Curr("12.00");
  // No list: no voucher line.
  job_->PosItem = 0;
  EXPECT_EQ(Value(2, 5), "diseño");
  job_->ListaRetencionesIVA = &vouchers;
  // Voucher lines count from zero, unlike product lines: position 0 is the first voucher and
  // prints as "1".
  EXPECT_EQ(Value(2, 0), "1");
  EXPECT_EQ(Value(2, 2), "");
  // The document type decides the column: type 7 puts its number at index 5 and leaves index 2
  // empty, while type 1 below puts it at index 2.
  EXPECT_EQ(Value(2, 5), "NC-0003");
  EXPECT_EQ(Value(2, 6), "03-anul");
  EXPECT_EQ(Value(2, 7), "F-0100");
  // Two rates share one short text, "16-8%"; a voucher with a single rate prints it with decimals,
  // "16.00%".
  EXPECT_EQ(Value(2, 11), "16-8%");
  job_->PosItem = 1;
  EXPECT_EQ(Value(2, 2), "F-0200");
  EXPECT_EQ(Value(2, 6), "01-reg");
  EXPECT_EQ(Value(2, 11), "16.00%");
  EXPECT_EQ(Value(2, 13), "12.00");

  job_->SourceOpePrint = 27;
  job_->ListaPartesLoadGuia.resize(12);
  job_->ListaPartesLoadGuia[2].CodeProducto = "G3";
  job_->ListaPartesLoadGuia[2].CantidadOrden = 4;
  // The guide has its own position, counted from zero and apart from PosItem: 2 is the third
  // entry, printed as "03".
  job_->ActualIndexGDespacho = 2;
  EXPECT_EQ(Value(2, 0), "03");
  EXPECT_EQ(Value(2, 1), "G3");
  EXPECT_EQ(Value(2, 3), "4");
}

TEST_F(DocumentVariablesTest, InventoryLinesLeaveSixColumnsEmpty) {
  job_->SourceOpePrint = 1;
  AddLine("12.50", "4");
  job_->PosItem = 1;
  // These columns are written as empty text, which differs from being left alone: the design text
  // would otherwise stay on the page.
  for (int index = 16; index <= 21; ++index) EXPECT_EQ(Value(2, index), "") << index;
  EXPECT_EQ(Value(2, 0), "P1");
  // Cost times quantity again: 12.50 x 4 = 50.00.
  EXPECT_EQ(Value(2, 6), "50.00");
  EXPECT_EQ(Value(2, 39), "diseño");
}

}  // namespace
