/*
 * Bills one customer against the fixture's tables and reads the outcome back. SetUp hands pointers
 * to eight open tables to a TTables, the test stores three charges for C0001, and a TBatchTables
 * over them feeds a TBatchLineBuilder. The builder is driven in the order of a run: Begin, the due
 * check, the currency, the lines, then the new billing date and the instalment count.
 */
#include "documents/batch/batch_tables.h"

#include <gtest/gtest.h>

#include "tests/inventory_editors/editors_fixture.h"

namespace {

// A batch over the demo company's tables: what it reads and what it writes.
class BatchTablesTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    t.Fixed = &Open("SFixed");
    t.Charges = &Open("Scargosfijos");
    t.Products = &Open("Sinventario");
    t.Agreements = &Open("Sconvenios");
    t.Sistema = &Open("SSistema");
    t.Receivables = &Open("Scuentasxcobrar");
    t.Persons = &Open("Sautorizados");
    t.Currencies = &Open("Smoneda");
  }
  // A negative discount is a percentage: -10 stands for 10 %.
  void AddCharge(const char* product, int cuotas, int aplicadas, double discount) {
    Add(*t.Charges, [&](nuxtor::TNUXTORTable& c) {
      c.FieldByName("FCF_TIPO")->SetAsInteger(0);
      c.FieldByName("FCF_CLIENTE")->SetAsString("C0001");
      c.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString(product);
      c.FieldByName("FCF_VISIBLE")->SetAsBoolean(true);
      c.FieldByName("FCF_STATUS")->SetAsBoolean(true);
      c.FieldByName("FCF_CANTIDAD")->SetAsCurrency(Currency::FromInteger(1));
      c.FieldByName("FCF_CUOTAS")->SetAsInteger(cuotas);
      c.FieldByName("FCF_CUOTASAPLICADAS")->SetAsInteger(aplicadas);
      c.FieldByName("FCF_DESCUENTO")->SetAsFloat(discount);
    });
  }
  // Leaves the table positioned on C0001, the row that BatchCustomerOf then reads. The find is an
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  nuxtor::TNUXTORTable& Customer() {
    nuxtor::TNUXTORTable& c = Open("Sclientes");
    c.SetIndexName("");
    EXPECT_TRUE(c.FindKey({nuxtor::Variant(std::string("C0001"))}));
    return c;
  }

  TBatchTables::TTables t;
};

TEST_F(BatchTablesTest, ARunReadsTheChargesAndWritesDateNetAndInstalments) {
  AddCharge("P0001", 3, 1, -10);
  AddCharge("P0002", 0, 0, 0);
  // Three charges are stored but two lines are expected, while Charges still returns all three at
  // the end.
  AddCharge("NOEXISTE", 0, 0, 0);
  TBatchCustomer customer = BatchCustomerOf(Customer());
  customer.Frecuencia = kMensual;
  TBatchTables tables(t);
  TBatchLineBuilder builder(tables, {}, EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 20));
  builder.Begin(customer);
  ASSERT_TRUE(builder.IsDueForBilling()) << "never billed";
  builder.ChooseCurrency();
  ASSERT_TRUE(builder.AddChargeLines());
  ASSERT_EQ(builder.Lines().size(), 2u);
  const RegItemsProducto& first = builder.Lines()[1];
  EXPECT_EQ(first.Code.str(), "P0001");
  EXPECT_TRUE(first.EsCuota);
  EXPECT_GT(first.PrecioSinDescuento, Currency()) << "the level's price from the product's cost record";
  EXPECT_EQ(first.DescuentoParcial, Currency::FromInteger(10));

  builder.AdvanceBillingDate();
  builder.CountInstalments();
  ASSERT_TRUE(tables.Fixed("C0001"));
  // One month after the 15/03/2024 given to the builder.
  EXPECT_EQ(tables.Fixed("C0001")->UltimoCorte, EncodeDate(2024, 4, 15));
  EXPECT_EQ(tables.Fixed("C0001")->ComprasAno, builder.Totals().MtoNetoCliente) << "kept with its cents";
  const std::vector<TBatchCharge> charges = tables.Charges("C0001");
  ASSERT_EQ(charges.size(), 3u);
  // The first charge had 1 of 3 instalments billed and goes to 2; the second has 0 instalments,
  // which means unlimited, and its count stays at 0.
  EXPECT_EQ(charges[0].CuotasAplicadas, 2);
  EXPECT_EQ(charges[1].CuotasAplicadas, 0);
  // P0001 is a charge of C0001, yet the call is refused: the number must match as well as the
  // customer and the product.
  EXPECT_FALSE(tables.AddInstalment("C0001", "P0001", 999999));
}

}  // namespace
