// The other payables entered with a purchase reach its posting: the model
// is the list the posting reads, and the other supplier gets its document
// and its payment rows.
#include <gtest/gtest.h>

#include "documents/purchases/otras_cuentas_model.h"
#include "tests/documents_posting/advance_documents.h"

namespace {

class OtrasCuentasPostingTest : public PostingStepsTest {
 protected:
  void SetUp() override {
    PostingStepsTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.CodigoMonedaLocal = "1";
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.ContribuyenteEsp = true;
    s.FechaSistema = "14/03/2026";
    SetCounter("NO_RETENCIONESPECIAL", 31);
    SetStock("P0001", "50");
    SetCosts("P0001", "7");
  }
};

TEST_F(OtrasCuentasPostingTest, AnOtherSuppliersPayableIsPostedWithThePurchase) {
  OtrasCuentasModel model;
  model.PeriodoNoOk = [](const std::string&) { return false; };
  model.Proveedor = {"PR002", "Transportes Andinos", "1", true};
  model.Documento = "F-77";
  model.Control = "00-9";
  model.Monto = model.BaseImponible = Curr("100");
  model.Retencion = Curr("75");
  model.EditMontoExit(0);
  model.B_Insertar009Click(0);
  ASSERT_EQ(model.ListTransacciones().size(), 1u);

  PaymentSession session;
  auto run = PurchaseOfPR001(*modules, session, nullptr);
  run->KelvoComprasOtrasCuentasForm = &model;
  run->DeriveSwitches();
  run->Run();
  ASSERT_TRUE(run->OkUpdate);
  std::vector<ledger_test::TRow> rows;
  for (const ledger_test::TRow& row : ledger_test::Rows(*modules, "FCP"))
    if (row.Codigo == "PR002") rows.push_back(row);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Tipo, 1);
  EXPECT_EQ(rows[0].Monto, Curr("116"));
  EXPECT_EQ(rows[0].Control, "00-9");
  // Its balance of 104.00 stays payable: the payment is the VAT withheld,
  // 75 % of 16.00.
  EXPECT_EQ(rows[1].Tipo, 4);
  EXPECT_EQ(rows[1].Monto, Curr("12"));
  EXPECT_EQ(rows[1].Pagos[0].TipoPago, 5);
  EXPECT_EQ(rows[1].Pagos[0].MontoPago, Curr("12"));
}

}  // namespace
