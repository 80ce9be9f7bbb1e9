// The other payables of a purchase without their window, worked by hand at
// two amount decimals with tax 1 at 16 %: taxes, withholding and balance,
// the bases cut to the amount, dates, the checks and their messages, and
// the list: insert, select, save again, delete.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/settings.h"
#include "documents/purchases/otras_cuentas_model.h"
#include "tests/core/core_fixture.h"

namespace {

class OtrasCuentasModelTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = true;
    s.PorcentImpuesto2 = false;
    s.MtoIva2 = Curr("0");
    s.ContribuyenteEsp = true;
    s.FechaSistema = "01/03/2016";
    s.FechaInitPeriodo = "01/01/2016";
    s.FechaFinPeriodo = "31/12/2016";
    s.CodigoMonedaLocal = "1";
    m = std::make_unique<OtrasCuentasModel>();
    m->Message = [this](const std::string& text) { messages.push_back(text); };
    m->SystemMessage = [this](int n) { messages.push_back("#" + std::to_string(n)); };
    m->PeriodoNoOk = [](const std::string&) { return false; };
    m->Proveedor = {"PR002", "Transportes Andinos", "1", true};
  }
  // A document of 1,000.00, base 1,000.00, tax 1 at 16 %.
  void Fill(const char* number = "F-001") {
    m->Documento = number;
    m->Monto = m->BaseImponible = Curr("1000");
    m->EditMontoExit(0);
  }
  std::unique_ptr<OtrasCuentasModel> m;
  std::vector<std::string> messages;
};

TEST_F(OtrasCuentasModelTest, TaxWithholdingAndBalance) {
  Fill();
  EXPECT_EQ(m->Impuesto1, Curr("160"));
  EXPECT_EQ(m->TotalMonto, Curr("1160"));
  EXPECT_EQ(m->TaxEnterText(1), "16.00%");
  m->Retencion = Curr("75");
  m->EditMontoExit(6);
  EXPECT_EQ(m->MtoRetencion, Curr("120"));
  EXPECT_EQ(m->LabelIVA, "120.00");
  EXPECT_EQ(m->Saldo, Curr("1040"));
  EXPECT_TRUE(m->InsertarEnabled);
}

TEST_F(OtrasCuentasModelTest, Tax2IsWithheldOnlyWithModoIva1Or2) {
  for (const char* modo : {"0", "1", "2"}) {
    SCOPED_TRACE(modo);
    m->ModoIva = modo;
    Fill();
    m->Impuesto2 = Curr("40");  // an amount
    m->EditMontoExit(3, false);
    m->Retencion = Curr("75");
    m->EditMontoExit(6);
    EXPECT_EQ(m->MtoRetencion, std::string(modo) == "0" ? Curr("120") : Curr("150"));
  }
}

TEST_F(OtrasCuentasModelTest, ABaseAboveTheAmountIsCutUnlessTheForeignCurrencyAllowsIt) {
  Fill();
  m->BaseImponible = Curr("1200");
  m->EditMontoExit(0);
  EXPECT_EQ(m->BaseImponible, Curr("1000"));
  EXPECT_EQ(m->MaximoAlEntrar(1), Curr("1000"));
  m->AllowBaseMayor = true;
  m->BaseImponible = Curr("1200");
  m->EditMontoExit(0);
  EXPECT_EQ(m->BaseImponible, Curr("1200"));
  EXPECT_EQ(m->Impuesto1, Curr("192"));
}

TEST_F(OtrasCuentasModelTest, DueDatesFromDaysAndFromTheIssueDate) {
  EXPECT_EQ(m->FEmision, EncodeDate(2016, 3, 1));
  m->Edit_DiasVencimientoChange(30);
  EXPECT_EQ(m->FVencimiento, EncodeDate(2016, 3, 31));
  // An issue date after the due date pulls the due date to it.
  m->FEmision = EncodeDate(2016, 4, 5);
  m->Edit_FEmisionExit();
  EXPECT_EQ(m->FVencimiento, EncodeDate(2016, 4, 5));
  EXPECT_EQ(m->Dias, 0);
  // A due date before the issue date moves the issue date.
  m->FVencimiento = EncodeDate(2016, 4, 1);
  m->Edit_FVencimientoExit(false);
  EXPECT_EQ(m->FEmision, EncodeDate(2016, 4, 1));
}

TEST_F(OtrasCuentasModelTest, TheChecksRefuseInTheirOrder) {
  Fill("");
  m->Proveedor.Activo = false;
  m->B_Insertar009Click(0);
  m->Proveedor.Activo = true;
  m->B_Insertar009Click(0);
  m->Documento = "F-1";
  m->Monto = m->BaseImponible = Currency();
  m->EditMontoExit(0);
  m->B_Insertar009Click(0);  // a total of 0: refused without a message
  Fill();
  m->FechaLibro = EncodeDate(2016, 2, 1);  // before the issue date
  m->B_Insertar009Click(0);
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "La selección de Proveedores se encuentra inactivo. La transacción no puede ser incluida", "#67",
                "Fecha de inclusión en el libro de compras no es válida para el período en curso."}));
  EXPECT_TRUE(m->NoItem());
}

TEST_F(OtrasCuentasModelTest, RecordsAreInsertedSelectedSavedAgainAndDeleted) {
  Fill();
  m->Memo[0] = "Flete de Valencia";
  m->Memo[2] = "Guía 118";
  m->CheckBoxCostos = true;
  m->Edit_DiasVencimientoChange(30);
  m->B_Insertar009Click(0);
  ASSERT_EQ(m->ListTransacciones().size(), 1u);
  const TRegOtrasTransacciones& r = m->ListTransacciones()[0];
  EXPECT_EQ(r.CodeP, "PR002");
  EXPECT_EQ(r.CodeN, "Transportes Andinos");
  EXPECT_EQ(r.Memo[0], "Flete de Valencia");
  EXPECT_EQ(r.Memo[1], "");
  EXPECT_EQ(r.Memo[2], "Guía 118");
  EXPECT_EQ(r.PImpuesto1, Curr("16"));
  EXPECT_EQ(r.MImpuesto1, Curr("160"));
  EXPECT_EQ(r.TotalOperacion, Curr("1160"));
  EXPECT_EQ(r.MonedaOperacion, 1);  // the local currency when the choice is hidden
  EXPECT_EQ(r.FactorCambio, kUno);
  EXPECT_EQ(r.NDias, 30);
  EXPECT_TRUE(r.AfectaCostoOp);
  // Cleared for the next one, dates kept.
  EXPECT_TRUE(m->Documento.empty());
  EXPECT_EQ(m->FVencimiento, EncodeDate(2016, 3, 31));

  m->ListTransaccionesClick(0);
  EXPECT_EQ(m->Documento, "F-001");
  EXPECT_EQ(m->Memo[2], "Guía 118");  // in its place
  EXPECT_TRUE(m->PorcImp1);
  EXPECT_TRUE(m->GrabarEnabled && m->BorrarEnabled);
  // Saved again with line 3 blank and tax 1 now an amount: the line and the rate are cleared.
  m->Memo[2] = "  ";
  m->Impuesto1 = Curr("150");
  m->EditMontoExit(2, false);
  m->B_Insertar009Click(1);
  ASSERT_EQ(m->ListTransacciones().size(), 1u);
  EXPECT_EQ(m->ListTransacciones()[0].Memo[2], "");
  EXPECT_EQ(m->ListTransacciones()[0].PImpuesto1, Currency());
  EXPECT_EQ(m->ListTransacciones()[0].MImpuesto1, Curr("150"));
  EXPECT_FALSE(m->GrabarEnabled);

  m->ListTransaccionesClick(0);
  m->B_Borrar010Click();
  EXPECT_TRUE(m->NoItem());
  EXPECT_FALSE(m->GrabarEnabled || m->BorrarEnabled);
  m->ListTransaccionesClick(-1);  // the placeholder: nothing
  EXPECT_EQ(m->Selected, -1);
}

TEST_F(OtrasCuentasModelTest, TheSuppliersCurrencyIsOfferedWhenItExists) {
  TKelvoSettings& s = Settings();
  s.ManageMonedas = true;
  s.MonedaLocal = "Bolívares";
  m->BuscarMoneda = [](const std::string& code) -> std::optional<TOtrasMoneda> {
    if (code == "2") return TOtrasMoneda{2, "Dólares", Curr("36.5")};
    return std::nullopt;
  };
  m->Proveedor.Moneda = "9";
  m->CheckMonedas();
  EXPECT_FALSE(m->MonedaVisible);
  m->Proveedor.Moneda = "2";
  m->CheckMonedas();
  ASSERT_TRUE(m->MonedaVisible);
  EXPECT_EQ(m->MonedaNombres[1], "Dólares");
  m->Edit_MonedaChange(1);
  EXPECT_TRUE(m->FactorEnabled);
  Fill();
  m->Edit_MonedaChange(1);
  m->B_Insertar009Click(0);
  EXPECT_EQ(m->ListTransacciones()[0].MonedaOperacion, 2);
  EXPECT_EQ(m->ListTransacciones()[0].FactorCambio, Curr("36.5"));
  EXPECT_EQ(m->ListTransacciones()[0].ItemOp, 1);
}

}  // namespace
