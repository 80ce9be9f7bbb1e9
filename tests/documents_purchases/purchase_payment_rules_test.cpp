// The purchase's totals-and-payment rules without the window: the
// "Aplicar Impuesto" boxes and the whole-unit rounding of tax 1, the VAT
// withheld by a special taxpayer, and the duplicate test of a supplier's
// document number on a copied demo company.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/purchase_payment_rules.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_payments/payment_fixture.h"

namespace {

// Fills the record of a purchase's lines and lets the rules compute from it, with no window
// involved. The settings are shared, so SetUp fixes those the sums depend on, and a test changes
// the rest before it calls Calcular.
class PurchasePaymentRulesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = true;
    // With this off the freight stays out of tax 1's base: the withholding test types 25.00 of
    // freight and still expects a base of 990.00.
    s.FleteScompras1 = false;
  }
  // Lines of `gross` with tax 1 `tax`, tax 2 of 10.00 on 1,000.00 of them.
  static void Lines(PurchasePaymentRules& r, const char* gross, const char* tax) {
    // Both the net and tax 1's base take the gross, while tax 2 keeps its own base of 1,000.00
    // whatever the gross is. The record must be complete before InitFields, and fields are typed
    // only after it.
    r.Reg.T_Neto = r.Reg.T_BaseImponible = Curr(gross);
    r.Reg.T_BaseImponible2 = Curr("1000");
    r.Reg.T_Impuesto1 = Curr(tax);
    r.Reg.T_Impuesto2 = Curr("10");
    r.InitFields();
  }
};

TEST_F(PurchasePaymentRulesTest, TaxBoxesAndWholeUnitRounding) {
  // Mode 1 rounds tax 1 to whole units, 160.50 up to 161.00 and 160.49 down to 160.00. An unticked
  // box 1 clears the tax in modes 0 and 1, but mode 2 keeps its 160.50. Box 2 clears tax 2 alone.
  struct TCase {
    int mode;
    const char *gross, *tax;
    bool box1, box2;
    const char *tax1_out, *tax2_out;
  } cases[] = {
      // 16 % of 1,003.13 is 160.50, of 1,003.06 160.49.
      {1, "1003.125", "160.50", true, true, "161.00", "10.00"},
      {1, "1003.0625", "160.49", true, true, "160.00", "10.00"},
      {0, "1003.125", "160.50", false, true, "0.00", "10.00"},
      {1, "1003.125", "160.50", false, true, "0.00", "10.00"},
      {2, "1003.125", "160.50", false, true, "160.50", "10.00"},
      {0, "1003.125", "160.50", true, false, "160.50", "0.00"},
      {2, "1003.125", "160.50", true, false, "160.50", "0.00"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode) + " " + k.tax + (k.box1 ? " 1" : " -") + (k.box2 ? " 2" : " -"));
    Settings().ModoAjusteIVACompra = k.mode;
    // A new object for each case, so no field typed or computed in one case reaches the next.
    PurchasePaymentRules r;
    Lines(r, k.gross, k.tax);
    r.ActivarImpuesto1 = k.box1;
    r.ActivarImpuesto2 = k.box2;
    r.Calcular(-1, true);
    EXPECT_EQ(r.Edit_Impuesto1.Text, k.tax1_out);
    EXPECT_EQ(r.Edit_Impuesto2.Text, k.tax2_out);
    // No payment has been entered, so the whole net is still owed.
    EXPECT_EQ(r.Edit_Saldo.Value, r.Edit_TotalNeto.Value);
  }
}

TEST_F(PurchasePaymentRulesTest, TheVatWithheldAndTheAmountsHandedToThePayment) {
  Settings().ContribuyenteEsp = true;
  PurchasePaymentRules r;
  r.Sistema.PorcentEspecial = Curr("75");
  r.Edit_Impuesto2.Visible = false;
  Lines(r, "1000", "160");
  // Typed without a % sign, so it is an amount: 1,000.00 − 10.00 leaves the base of 990.00.
  PurchasePaymentRules::Type(r.Edit_Descuento1, "10");
  PurchasePaymentRules::Type(r.Edit_Flete, "25");
  // Must follow the typing: the amounts asked for below come from the recalculated fields, where
  // tax 1 is 158.40 and no longer the 160.00 of the lines.
  r.Calcular(-1, true);
  Currency iva;
  // Tax 1: 16 % of 990.00 is 158.40; 75 % of it is withheld.
  EXPECT_EQ(r.GetMontoRetencion(iva), Curr("118.80"));
  EXPECT_EQ(iva, Curr("158.40"));
  EXPECT_EQ(r.GetMontoIVA(), Curr("158.40"));
  EXPECT_EQ(r.GetBaseRetencion(), Curr("990"));
  r.GetOtrosMontos();
  // The 10.00 taken off is the discount; tax 2, whose field is hidden, adds nothing.
  EXPECT_EQ(r._NetoNacional, Curr("173.40"));  // 25.00 + 158.40 − 10.00
  r.Sistema.ModoRetencionVenta = true;
  EXPECT_EQ(r.GetMontoRetencion(iva), Currency());
  // Set back so that the operation type is the sole reason for the next zero.
  r.Sistema.ModoRetencionVenta = false;
  r.TipoOperacion = 5;
  EXPECT_EQ(r.GetMontoRetencion(iva), Currency());
}

class DuplicateDocumentTest : public PaymentTest {
 protected:
  // Writes a payable with no purchase header, to show that the payable alone is enough to refuse a
  // number.
  void Payable(const char* supplier, const char* number) {
    WriteRow("Scuentasxpagar", [&](nuxtor::TNUXTORTable& t) {
      posting::TRowWriter w{t};
      w.S("FCP_CODIGO", supplier);
      w.S("FCP_NUMERO", number);
      w.I("FCP_TIPOTRANSACCION", 1);
    });
  }
  // Writes a purchase header with no payable. The net decides how it counts: zero stands for a
  // voided purchase, whose number may be used again.
  void Header(const char* supplier, const char* number, int kind, const char* net) {
    WriteRow("SOperacionInv", [&](nuxtor::TNUXTORTable& t) {
      posting::TRowWriter w{t};
      w.I("FTI_TIPO", kind);
      w.I("FTI_STATUS", 1);
      w.S("FTI_DOCUMENTO", number);
      w.S("FTI_RESPONSABLE", supplier);
      w.C("FTI_TOTALNETO", Curr(net));
    });
  }
};

TEST_F(DuplicateDocumentTest, ANumberIsRefusedForItsSupplierUnlessVoided) {
  Payable("PR001", "A-100");
  Header("PR001", "A-200", 6, "0");     // voided
  Header("PR001", "A-300", 6, "500");   // posted without a payable
  Header("PR002", "A-400", 6, "500");
  EXPECT_TRUE(DocumentoYaIncluido(*modules, "PR001", "A-100"));
  // The same number from another supplier is free: the test goes by supplier and number together.
  EXPECT_FALSE(DocumentoYaIncluido(*modules, "PR002", "A-100"));
  EXPECT_FALSE(DocumentoYaIncluido(*modules, "PR001", "A-200"));
  EXPECT_TRUE(DocumentoYaIncluido(*modules, "PR001", "A-300"));
  EXPECT_FALSE(DocumentoYaIncluido(*modules, "PR001", "A-400"));
  EXPECT_EQ(DocumentoYaIncluidoText("A-100"), "El documento identificado con el número A-100 ya ha sido incluido.");
}

}  // namespace
