// A final batch run on 15/03/2024 (cut-off the same day, 30 days to pay)
// over five customers with one charge each of S1 (level 1 at 100.00, tax
// 16 %): C1 monthly from 01/03/2024 with an advance of 30.00 applied, C2
// weekly from 10/03, C3 never billed and monthly, C4 monthly from 20/03
// (not due yet), C5 exempt and biweekly from 15/03. Every amount below is
// worked out by hand from the charge.
#include "documents/batch/batch_run.h"

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "core/data/stored_document.h"
#include "core/document_records.h"
#include "tests/documents_batch/charges_seed.h"
#include "tests/documents_posting/ledger_fixture.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

using nuxtor::Variant;

// Day comes before month here, the reverse of EncodeDate's order.
TDateTime Day(int day, int month) { return EncodeDate(2024, month, day); }

// SetUp seeds the product and the customers through EditorsTest's `modules`, `Open` and `Add`; the
// helpers below read back what a run stored, so the tests check table contents and not only the
// returned outcome.
class BatchFiveCustomersTest : public EditorsTest {
 protected:
  // The base comes first because `modules` is used right after it. NoCharges must precede the
  // seeding below, whose five charges are the ones the tests count on.
  void SetUp() override {
    EditorsTest::SetUp();
    charges_seed::NoCharges(*modules);
    // S1: a demo product's record with level 1 at 100.00 and tax 1 a 16 %
    // percentage.
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    // SFixed is keyed by a kind and a code: "B" with a product here, "9" with a customer in
    // Fixed().
    ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant("P0004")}));
    // Prices and taxes live in one block of bytes, so a change means decoding it, altering the
    // record and encoding it again. Starting from an existing product's record leaves only the tax
    // and the price to set.
    RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
    costs.MImpuesto1 = Currency::FromInteger(16);
    costs.PorcentImp1 = true;
    costs.Excento1 = false;
    // Precios counts from 0, so level 1 is index 0.
    costs.Precios[0].SinImpuesto = Currency::FromInteger(100);
    const auto image = FixedCostosImage(costs);
    Add(fixed, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FX_TIPO")->SetAsString("B");
      t.FieldByName("FX_CODIGO")->SetAsString("S1");
      t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    });
    Add(Open("Sinventario"), [](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FI_CODIGO")->SetAsString("S1");
      t.FieldByName("FI_DESCRIPCION")->SetAsString("SERVICIO MENSUAL");
      t.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
      t.FieldByName("FI_STATUS")->SetAsBoolean(true);
      t.FieldByName("FI_UNIDAD")->SetAsString("UND");
      t.FieldByName("FI_MONEDA")->SetAsString("1");
      t.FieldByName("FI_DEPOSITOS")->SetAsBoolean(true);
    });
    struct TCustomer {
      const char* Code;
      int Frecuencia;
      // The date the next billing falls due, not that of the last invoice: C4's 20/03 lies after
      // the cut-off, so C4 gets no invoice.
      TDateTime Corte;  // 0: never billed
      bool Exento;
    };
    const TCustomer customers[] = {{"C1", kMensual, Day(1, 3), false},
                                   {"C2", kSemanal, Day(10, 3), false},
                                   {"C3", kMensual, 0, false},
                                   {"C4", kMensual, Day(20, 3), false},
                                   {"C5", kQuincenal, Day(15, 3), true}};
    nuxtor::TNUXTORTable& clientes = Open("Sclientes");
    for (const TCustomer& c : customers) {
      Add(clientes, [&](nuxtor::TNUXTORTable& t) {
        t.FieldByName("FC_CODIGO")->SetAsString(c.Code);
        t.FieldByName("FC_DESCRIPCION")->SetAsString(std::string("CLIENTE ") + c.Code);
        t.FieldByName("FC_STATUS")->SetAsBoolean(true);
        t.FieldByName("FC_MONEDA")->SetAsString("1");
        t.FieldByName("FC_MONEDACARGOSFIJO")->SetAsString("0");
        t.FieldByName("FC_EXENTO")->SetAsBoolean(c.Exento);
      });
      charges_seed::Billing(*modules, c.Code, c.Corte, c.Frecuencia);
      charges_seed::Charge(*modules, c.Code, "S1", 0, 0);
    }
    // Only C1 has an advance, so the other invoices show the balance without one.
    ledger_test::Seed(*modules, "FCC", ledger_test::AdvanceSeed("C1", "30"));
  }

  TBatchRunSettings RunSettings() {
    TBatchRunSettings s;
    // With both dates equal, the due date is 15/03 + 30 days = 14/04, whichever of the two it is
    // counted from.
    s.CutOff = s.WorkingDate = Day(15, 3);
    s.DiasVencimiento = 30;
    s.Options.Shown = true;
    // Without this, C1's 30.00 would stay unapplied and its invoice would owe the full 116.00.
    s.Options.AplicarAdelantos = true;
    return s;
  }
  // The batch invoices in entry order.
  std::vector<RegEncOperacion> Invoices() {
    std::vector<RegEncOperacion> out;
    nuxtor::TNUXTORTable& t = Open("SOperacionInv");
    for (t.First(); !t.Eof(); t.Next()) {
      // The table can hold other kinds of document; type 11 picks out the invoices.
      if (t.FieldByName("FTI_TIPO")->AsInteger() != 11) continue;
      RegEncOperacion h;
      ReadStoredHeader(t, h);
      out.push_back(h);
    }
    return out;
  }
  TBatchFixed Fixed(const std::string& customer) {
    nuxtor::TNUXTORTable& f = Open("SFixed");
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(f.FindKey({Variant("9"), Variant(customer)})) << customer;
    return {f.FieldByName("FX_ULTIMOCORTE")->AsDateTime(), f.FieldByName("FX_COMPRASANO")->AsCurrency()};
  }
  // S1's level 1 price before tax.
  void PriceS1(Currency price) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(fixed.FindKey({Variant("B"), Variant("S1")}));
    RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
    costs.Precios[0].SinImpuesto = price;
    const auto image = FixedCostosImage(costs);
    // The row found above is changed in place, so S1 keeps a single cost record.
    fixed.Edit();
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  nuxtor::TNUXTORTable& Sistema() {
    nuxtor::TNUXTORTable& s = Open("SSistema");
    // The counters are read from the first row, so the table is positioned there on each call.
    s.First();
    return s;
  }
};

TEST_F(BatchFiveCustomersTest, DueCustomersAreBilledOnceWithTheirAdvanceTaxAndNextDates) {
  // Read before the run, since the run raises it: this value, 1, is the number the invoices carry
  // as 00000001, and 2 is expected afterwards.
  const int lote = Sistema().FieldByName("NO_FACTURALOTE")->AsInteger();
  ASSERT_EQ(lote, 1);
  TBatchRun run(*modules, RunSettings());
  const TBatchOutcome outcome = run.Run();
  // The streamed part is evaluated only on failure, when Failed has a first element to read.
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Customer << ": " << outcome.Failed[0].Message;
  ASSERT_EQ(outcome.Documents, 4);

  const std::vector<RegEncOperacion> invoices = Invoices();
  ASSERT_EQ(invoices.size(), 4u);
  std::vector<std::string> customers;
  for (size_t i = 0; i < invoices.size(); ++i) {
    const RegEncOperacion& h = invoices[i];
    customers.push_back(h.Responsable);
    EXPECT_EQ(h.Total_OrdenCompra.str(), "Facturas en lote : 00000001") << h.Responsable;
    EXPECT_EQ(DateOf(h.TotalF_Vencimiento), Day(14, 4)) << h.Responsable;
    EXPECT_EQ(h.Total_Bruto, Currency::FromInteger(100)) << h.Responsable;
    // Numbers are stored as text, so they are converted before being compared. The first invoice
    // has no predecessor and its number is left open.
    if (i > 0) {
      EXPECT_EQ(std::stoll(h.NumeroDocumento.str()), std::stoll(invoices[i - 1].NumeroDocumento.str()) + 1)
          << "consecutive numbers";
    }
  }
  EXPECT_EQ(customers, (std::vector<std::string>{"C1", "C2", "C3", "C5"})) << "C4 is not due before 20/03";

  // C1: 100.00 + 16 % = 116.00, of which the advance pays 30.00.
  const RegEncOperacion& c1 = invoices[0];
  EXPECT_EQ(c1.Total_Imp1Moneda, Currency::FromInteger(16));
  EXPECT_EQ(c1.Total_Imp1Porcent, Currency::FromInteger(16));
  EXPECT_EQ(c1.Total_Neto, Currency::FromInteger(116));
  EXPECT_EQ(c1.Total_SaldoOperacion, Currency::FromInteger(86));
  // The applied advance takes the first payment slot, marked with type 6.
  EXPECT_EQ(c1.Total_RegistroCancelado[0].TipoPago, 6);
  EXPECT_EQ(c1.Total_RegistroCancelado[0].MontoPago, Currency::FromInteger(30));
  // C2 and C3 without an advance owe the whole net.
  EXPECT_EQ(invoices[1].Total_SaldoOperacion, Currency::FromInteger(116));
  // C5 is exempt: no tax.
  const RegEncOperacion& c5 = invoices[3];
  EXPECT_EQ(c5.Total_Imp1Moneda, Currency());
  EXPECT_EQ(c5.Total_Imp1Porcent, Currency());
  EXPECT_EQ(c5.Total_Neto, Currency::FromInteger(100));

  // The first unbilled period of each, and the last net billed.
  struct TExpected {
    const char* Code;
    TDateTime Corte;
    Currency Compras;
  };
  // C1 moves from 01/03 to 01/04, C2 from 10/03 to 17/03 and C5 from 15/03 to the month's end. C3
  // had no date, so its month counts from the cut-off, 15/03 to 15/04. C4 was not billed and keeps
  // its date and a zero amount.
  for (const TExpected& e : {TExpected{"C1", Day(1, 4), Currency::FromInteger(116)},
                             TExpected{"C2", Day(17, 3), Currency::FromInteger(116)},
                             TExpected{"C3", Day(15, 4), Currency::FromInteger(116)},
                             TExpected{"C4", Day(20, 3), Currency()},
                             TExpected{"C5", Day(31, 3), Currency::FromInteger(100)}}) {
    const TBatchFixed f = Fixed(e.Code);
    EXPECT_EQ(DateOf(f.UltimoCorte), e.Corte) << e.Code;
    EXPECT_EQ(f.ComprasAno, e.Compras) << e.Code;
  }

  nuxtor::TNUXTORTable& s = Sistema();
  EXPECT_EQ(DateOf(s.FieldByName("FECHA_ULTIMAFACTURA")->AsDateTime()), Day(15, 3));
  // The sum before tax, 4 x 100.00; the nets would add up to 3 x 116.00 + 100.00 = 448.00.
  EXPECT_EQ(s.FieldByName("MONTO_ULTIMAFACTURA")->AsCurrency(), Currency::FromInteger(400));
  EXPECT_EQ(s.FieldByName("CANTIDAD_ULTIMAFACTURA")->AsInteger(), 4);
  EXPECT_EQ(s.FieldByName("NO_FACTURALOTE")->AsInteger(), 2);

  // The same cut-off again: every due period is billed already.
  TBatchRun again(*modules, RunSettings());
  // The earliest stored date is now C2's 17/03, past the cut-off of 15/03, so nobody is due.
  const TBatchOutcome second = again.Run();
  EXPECT_TRUE(second.Failed.empty());
  EXPECT_EQ(second.Documents, 0);
  EXPECT_EQ(Invoices().size(), 4u);
}

// A charge of 5.60: the tax 0.896 rounds to 0.90 and the invoice stores the
// line's rate, 16.00, not 0.90 / 5.60 = 16.07, so the VAT return keeps one
// "16 %" row for hand and batch invoices.
TEST_F(BatchFiveCustomersTest, TheInvoiceStoresTheLinesRateNotTheQuotientOfRoundedAmounts) {
  // The price is changed before the run, which takes its amounts from the stored record.
  PriceS1(Currency::Parse("5.60"));
  TBatchRun run(*modules, RunSettings());
  const TBatchOutcome outcome = run.Run();
  ASSERT_TRUE(outcome.Failed.empty()) << outcome.Failed[0].Customer << ": " << outcome.Failed[0].Message;
  const std::vector<RegEncOperacion> invoices = Invoices();
  ASSERT_EQ(invoices.size(), 4u);
  // C2 is used because it pays tax and has no advance. Index 3 below is C5, as C4 gets no invoice.
  const RegEncOperacion& c2 = invoices[1];
  EXPECT_EQ(c2.Total_BaseImponible, Currency::Parse("5.60"));
  EXPECT_EQ(c2.Total_Imp1Moneda, Currency::Parse("0.90"));
  EXPECT_EQ(c2.Total_Imp1Porcent, Currency::FromInteger(16));
  // The net adds the rounded tax: 5.60 + 0.90.
  EXPECT_EQ(c2.Total_Neto, Currency::Parse("6.50"));
  EXPECT_EQ(invoices[3].Total_Imp1Porcent, Currency()) << "exempt";
}

}  // namespace
