/*
 * Exercises the financing calculation without a window. A defaults record is loaded into a plan
 * that already has its balance and date, and the tests compare the resulting interest, handling,
 * tax and instalment with hand-worked amounts. From there they go on to extraordinary instalments,
 * dated bills and final acceptance, which depend on those totals. Messages go to a handler that
 * records the text and returns the fixture's answer, so refusals and confirmations can be checked.
 * Assigning a plan field does not recalculate anything by itself: the tests call a recalculation
 * method afterwards.
 */
#include "documents/payments/financing_plan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"

namespace {

Currency C(const char* text) { return Currency::Parse(text); }

class FinancingPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ResetFormatSettings();
    // Amounts are rounded to two decimals, and 16 is the tax rate behind the expected tax figures.
    Settings().DecimalAllowMto = 2;
    Settings().FechaSistema = "31/01/2024";
    Settings().MtoIva1 = Currency::FromInteger(16);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    // The handler captures this fixture, so it must be removed before the fixture is destroyed.
    SetMessageDlgHandler(nullptr);
    ResetSettings();
    ResetFormatSettings();
  }

  // A plan on the record, for `balance` with no down payment, dated 31/01/2024.
  FinancingPlan Plan(const RegConfigGiros& record, const char* balance, const char* down = "0") {
    FinancingPlan plan;
    plan.SaldoFinanciar = C(balance);
    plan.MtoInicial = C(down);
    plan.FechaActual = EncodeDate(2024, 1, 31);
    // Any base other than zero will do here: with a zero base the plan charges no tax.
    plan.SourceBaseImponible = Currency::FromInteger(1);
    // Comes last because loading calculates the totals from the balance, down payment and date set
    // above.
    plan.LoadConfig(record);
    return plan;
  }
  // Kind 0 is simple interest and kind 1 the annuity. Fields not passed in keep the values of
  // InitValoresDefecto, among them the 30 days between bills.
  static RegConfigGiros Record(uint8_t kind, const char* rate, int cuotas, const char* handling = "0") {
    RegConfigGiros r = InitValoresDefecto();
    r.Tipo = kind;
    r.TasaInteres = C(rate);
    r.TasaManejo = C(handling);
    r.NoCuotas = cuotas;
    return r;
  }

  std::vector<std::string> shown;
  // mrOk is not mrYes, so a test that needs a confirmation must set the answer itself.
  TModalResult answer = mrOk;
};

TEST_F(FinancingPlanTest, SimpleInterestWithHandlingAndTax) {
  FinancingPlan plan = Plan(Record(0, "24", 12, "2"), "1000");
  EXPECT_EQ(plan.TotalInteres, C("240"));
  EXPECT_EQ(plan.TotalManejo, C("20"));
  EXPECT_EQ(plan.TotalCuota, C("105"));
  EXPECT_EQ(plan.TotalFinanciamiento, C("260"));
  EXPECT_EQ(plan.EditTotal, C("1260"));
  EXPECT_EQ(plan.LabelInteres, "240.00");
  EXPECT_EQ(plan.LabelCuota, "105.00");
  // Thirty days are added as plain days: February 2024 has 29, so 31/01 leads to 01/03.
  EXPECT_EQ(plan.EditFirstCuota, "01/03/2024") << "FechaSistema + DiasGiros";
  EXPECT_EQ(plan.NameExtras, "Gastos de Cobranza :");

  RegConfigGiros taxed = Record(0, "24", 12, "2");
  taxed.ActivarIVA = true;
  plan = Plan(taxed, "1000");
  // Only the interest is taxed: 16% of 240 is 38.40, with the 20 of handling left out. The
  // instalment is then 1298.40 / 12 = 108.20.
  EXPECT_EQ(plan.TotalIVA, C("38.40"));
  EXPECT_EQ(plan.TotalCuota, C("108.20"));
  EXPECT_EQ(plan.TotalFinanciamiento, C("298.40"));
  EXPECT_TRUE(plan.IvaVisible);
  // A document with no taxable base pays no tax on its interest even when the record asks for tax.
  plan.SourceBaseImponible = Currency();
  plan.MakeCalculoInteres();
  EXPECT_EQ(plan.TotalIVA, Currency());
  taxed.Tipo = 1;
  plan = Plan(taxed, "1000");
  plan.SourceBaseImponible = Currency();
  plan.MakeCalculoInteres();
  EXPECT_EQ(plan.TotalIVA, Currency()) << "the annuity too";
}

TEST_F(FinancingPlanTest, SimpleInterestKeepsTheFourDecimalsBehindItsLabels) {
  FinancingPlan plan = Plan(Record(0, "19", 7), "1234.56");
  // 1234.56 at 19% a year for 7 months is exactly 136.8304. The field keeps it, while the label is
  // rounded to 136.83.
  EXPECT_EQ(plan.TotalInteres, C("136.8304"));
  EXPECT_EQ(plan.LabelInteres, "136.83");
  EXPECT_EQ(plan.LabelAmount(plan.LabelInteres), C("136.83"));
  EXPECT_EQ(plan.TotalCuota, C("195.91"));
  EXPECT_EQ(plan.EditTotal, C("1371.39"));
  plan.EditFirstCuota = "29/02/2024";
  ASSERT_TRUE(plan.InicializarCalculoGiros());
  ASSERT_EQ(plan.ListaGiros.size(), 7u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(plan.ListaGiros[static_cast<size_t>(i)].MontoCuota, C("195.91"));
  // The last bill takes the rounding: six bills of 195.91 make 1175.46, and 1371.39 less that is
  // 195.93.
  EXPECT_EQ(plan.ListaGiros[6].MontoCuota, C("195.93"));
}

TEST_F(FinancingPlanTest, Annuity) {
  // At 12% a year the month is 1% and the exact instalment 88.8488. The total, 1066.19, comes from
  // twelve of those and not from 12 x 88.85 = 1066.20. Handling is added to the rate: 15% gives
  // 83.10 over the capital, split 12 to 3 into 66.48 and 16.62. A zero rate must avoid the annuity
  // formula, which would divide by zero, and simply share out the capital.
  struct {
    const char* rate;
    const char* handling;
    const char* total;
    const char* interest;
    const char* manejo;
    const char* cuota;
  } cases[] = {
      {"12", "0", "1066.19", "66.19", "0", "88.85"},
      {"12", "3", "1083.10", "66.48", "16.62", "90.26"},
      {"0", "0", "1000", "0", "0", "83.33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " + " + c.handling);
    FinancingPlan plan = Plan(Record(1, c.rate, 12, c.handling), "1000");
    EXPECT_EQ(plan.EditTotal, C(c.total));
    EXPECT_EQ(plan.TotalInteres, C(c.interest));
    EXPECT_EQ(plan.TotalManejo, C(c.manejo));
    EXPECT_EQ(plan.TotalCuota, C(c.cuota));
  }
  EXPECT_EQ(FinancingPlan::ValorFuturo(C("500"), Currency(), 6), C("500"));
}

TEST_F(FinancingPlanTest, ExtraordinaryInstalmentsInTheirOrderOfChecks) {
  RegConfigGiros r = Record(1, "12", 12);
  r.NoCuotasExtras = 3;
  FinancingPlan plan = Plan(r, "1000");
  EXPECT_TRUE(plan.RowExtraOrdinaria.Visible);
  plan.ShowCuotasExtras();
  EXPECT_FALSE(plan.PanelBackVisible());
  EXPECT_EQ(plan.EDocumento, "CUOTA 1");
  EXPECT_EQ(plan.EDetalle, "CUOTA ESPECIAL");

  // Each row spoils one field and leaves the others valid, so the single message identifies the
  // check. The amount of 1000.01 is one cent over the capital, and a reference of one blank counts
  // as empty.
  struct {
    const char* due;
    const char* amount;
    const char* document;
    const char* detail;
    const char* message;
  } refusals[] = {
      {"", "100", "A", "B", "Indique una fecha de vencimiento."},
      {"30/01/2024", "100", "A", "B", "Indique una fecha posterior a la emisión del documento 31/01/2024"},
      {"31/03/2024", "0", "A", "B", "Indique un monto para la cuota."},
      {"31/03/2024", "1000.01", "A", "B", "El monto de la cuota supera el monto a financiar"},
      {"31/03/2024", "100", " ", "B", "Indique una referencia para el documento."},
      {"31/03/2024", "100", "A", "", "Indique una descripción para el documento."},
  };
  for (const auto& c : refusals) {
    shown.clear();
    plan.EVencimiento = c.due;
    plan.EMonto = C(c.amount);
    plan.EDocumento = c.document;
    plan.EDetalle = c.detail;
    EXPECT_FALSE(plan.IncluirCuotaExtra());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], c.message);
  }
  EXPECT_TRUE(plan.ListaEspeciales.empty());

  plan.EVencimiento = "31/03/2024";  // 60 days after the document
  plan.EMonto = C("100");
  plan.EDocumento = "CUOTA 1";
  plan.EDetalle = "CUOTA ESPECIAL";
  ASSERT_TRUE(plan.IncluirCuotaExtra());
  // Sixty days at 1% a month discount the 100 to 100 / 1.01² = 98.03; the other 1.97 is interest.
  EXPECT_EQ(plan.ListaEspeciales[0].MontoPresente, C("98.03"));
  EXPECT_EQ(plan.ListaEspeciales[0].MontoIntereses, C("1.97"));
  EXPECT_EQ(plan.EDocumento, "CUOTA 2");
  // What is left of the capital, 901.97, is accepted; a cent more is not.
  plan.EVencimiento = "29/02/2024";
  // The capital left is 1000 - 98.03 = 901.97. The limit applies to the typed amount and not to
  // its discounted value, which would be lower for a later due date.
  plan.EMonto = C("901.98");
  plan.EDocumento = "X";
  plan.EDetalle = "Y";
  EXPECT_FALSE(plan.IncluirCuotaExtra());
  plan.EMonto = C("901.97");
  ASSERT_TRUE(plan.IncluirCuotaExtra());
  ASSERT_EQ(plan.ListaEspeciales.size(), 2u);
  EXPECT_EQ(plan.ListaEspeciales[0].Vencimiento, EncodeDate(2024, 2, 29)) << "kept in date order";
  // The sum is of face amounts, 100 + 901.97, so it may pass the 1000 of capital.
  EXPECT_EQ(plan.GetMontoCuotasExtras(0), C("1001.97"));
  // Index 0 is now the entry of 29/02, since the list is sorted by date. The instalment of 100
  // remains.
  plan.DeleteCuotaExtra(0);
  EXPECT_EQ(plan.ListaEspeciales.size(), 1u);
  plan.AceptarCuotasExtras();
  EXPECT_TRUE(plan.PanelBackVisible());
  EXPECT_EQ(plan.EditExtraOrdinaria, C("100"));
  EXPECT_EQ(plan.EditIntExtras, C("1.97"));
  EXPECT_EQ(plan.GetCapitalMontoExtras(), C("98.03"));
  // The annuity finances the capital left, 901.97.
  EXPECT_EQ(plan.EditTotal, plan.EditIntExtras + C("1000") + plan.TotalInteres);
}

TEST_F(FinancingPlanTest, BillsFallOnTheirDates) {
  struct {
    int days;
    const char* first;
    // With 30 days the bills go by calendar month, cut to the last day of short months. The day is
    // taken from the first bill and not from the previous one, so 29/02 is followed by 31/03. With
    // 15 days they go by plain day count: 31/01 plus 30 is 01/03.
    std::vector<std::string> dates;
  } cases[] = {
      {30, "31/01/2024", {"31/01/2024", "29/02/2024", "31/03/2024", "30/04/2024", "31/05/2024"}},
      {30, "31/01/2025", {"31/01/2025", "28/02/2025"}},
      {15, "31/01/2024", {"31/01/2024", "15/02/2024", "01/03/2024"}},
  };
  for (const auto& c : cases) {
    RegConfigGiros r = Record(0, "0", 12);
    r.DiasGiros = c.days;
    FinancingPlan plan = Plan(r, "1200");
    plan.EditFirstCuota = c.first;
    for (size_t k = 0; k < c.dates.size(); ++k) {
      // Bills are numbered from 1, and bill 1 falls on the first date itself.
      EXPECT_EQ(DateToStr(plan.VencimientoGiro(static_cast<int>(k) + 1)), c.dates[k]) << c.days << " " << k;
    }
  }
}

TEST_F(FinancingPlanTest, BillsCoverTheAmountToTheCent) {
  FinancingPlan plan = Plan(Record(0, "0", 12), "1000.01");
  EXPECT_EQ(plan.TotalCuota, C("83.33"));
  plan.EditFirstCuota = "31/01/2024";
  ASSERT_TRUE(plan.InicializarCalculoGiros());
  EXPECT_FALSE(plan.PanelBackVisible());
  ASSERT_EQ(plan.ListaGiros.size(), 12u);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(plan.ListaGiros[i].MontoCuota, C("83.33"));
  // Eleven bills of 83.33 make 916.63, which leaves 83.38 of the 1000.01 for the last.
  EXPECT_EQ(plan.ListaGiros[11].MontoCuota, C("83.38"));
  EXPECT_EQ(plan.ListaGiros[2].Documento, "003/012");
  EXPECT_FALSE(plan.IncluirTodasEnabled);
  EXPECT_EQ(plan.Label7, "1,000.01");
  EXPECT_EQ(plan.Label9, "0.00");

  // "&Borrar" asks first; then one bill above what is left is lowered.
  answer = mrNo;
  plan.EliminarFinanciamiento();
  EXPECT_EQ(plan.ListaGiros.size(), 12u);
  answer = mrYes;
  plan.EliminarFinanciamiento();
  EXPECT_TRUE(plan.ListaGiros.empty());
  // With the list emptied, numbering starts again at the first bill.
  EXPECT_EQ(plan.EDocumentoGiro, "001/012");
  plan.EMontoGiros = C("2000");
  ASSERT_TRUE(plan.IncluirGiro());
  EXPECT_EQ(plan.ListaGiros[0].MontoCuota, C("1000.01"));
  plan.EMontoGiros = C("-5");
  shown.clear();
  EXPECT_FALSE(plan.IncluirGiro()) << "nothing is left";
  plan.SalirGiros();
  EXPECT_TRUE(plan.PanelBackVisible());
}

TEST_F(FinancingPlanTest, AcceptingRebuildsStaleBillsAndChecksTheDownPayment) {
  FinancingPlan plan = Plan(Record(0, "0", 12), "1200");
  plan.EditFirstCuota = "29/02/2024";
  // Accepting takes two passes. The first builds the bills, shows their page and returns false;
  // after SalirGiros the second succeeds.
  EXPECT_FALSE(plan.Aceptar()) << "no bills yet: the bills page opens";
  EXPECT_EQ(plan.Page, FinancingPlan::TPage::Bills);
  EXPECT_EQ(plan.ListaGiros.size(), 12u);
  plan.SalirGiros();
  EXPECT_TRUE(plan.Aceptar());
  EXPECT_TRUE(plan.OkFinanciamiento);
  plan.EditCuotas = 6;
  // The twelve bills now disagree with a count of six. The next accept replaces them with six of
  // 1200 / 6 = 200 and shows the page again.
  plan.EditChangeRecalc();
  EXPECT_FALSE(plan.Aceptar());
  EXPECT_EQ(plan.ListaGiros.size(), 6u) << "rebuilt for the new count";
  EXPECT_EQ(plan.ListaGiros[0].MontoCuota, C("200"));
  plan.SalirGiros();
  EXPECT_TRUE(plan.Aceptar());

  // One day before the document date of 31/01/2024, so the first due date is refused.
  plan.EditFirstCuota = "30/01/2024";
  shown.clear();
  EXPECT_FALSE(plan.Aceptar());
  EXPECT_EQ(shown, std::vector<std::string>{"Indique una fecha válida para el vencimiento de la primera cuota"});
  // The date is still wrong here, yet only the count is reported: the count is checked first and a
  // refusal stops there.
  plan.EditCuotas = 0;
  shown.clear();
  EXPECT_FALSE(plan.Aceptar());
  EXPECT_EQ(shown, std::vector<std::string>{"Indique el número de cuotas."});

  RegConfigGiros minimum = Record(0, "0", 12);
  // The minimum is a percentage of balance plus down payment: 20% of 900 + 100 is 200, so 100 is
  // too little. With 800 and 200 the minimum is met exactly and passes.
  minimum.MtoInicial = C("20");
  plan = Plan(minimum, "900", "100");
  plan.EditFirstCuota = "29/02/2024";
  shown.clear();
  EXPECT_FALSE(plan.Aceptar());
  EXPECT_EQ(shown, std::vector<std::string>{"La inicial mínima permitida es de 200.00 (20.00%)"});
  plan = Plan(minimum, "800", "200");
  plan.EditFirstCuota = "29/02/2024";
  shown.clear();
  // The result is ignored because a first accept only opens the bills page; what counts is that no
  // message appears.
  plan.Aceptar();
  EXPECT_TRUE(shown.empty());

  plan.LoadDevolucion = true;
  plan.EditFirstCuota.clear();
  EXPECT_TRUE(plan.Aceptar()) << "a view-only reload accepts without checks";
}

TEST_F(FinancingPlanTest, LayoutFollowsTheDefaults) {
  // The count of 300 is above the 240 periods the choice string can hold, and loading cuts it to
  // 240.
  RegConfigGiros r = Record(0, "0", 300);
  r.ModifTasa = false;
  r.ModifManejo = false;
  r.TasaManejo = C("1");
  r.ModifExtra = false;
  r.ModifCuotas = false;
  r.ActivarFijo = true;
  r.StringGiros = std::string(240, '0');
  for (int i : {6, 12, 24}) r.StringGiros[static_cast<size_t>(i - 1)] = '1';
  r.ExtraGiros = C("10");
  FinancingPlan plan;
  plan.SaldoFinanciar = C("1000");
  plan.FechaActual = EncodeDate(2024, 1, 31);
  // Must be set before loading, which divides the extra by it: 10 / 4 = 2.50.
  plan.FactorLocal = C("4");
  plan.LoadConfig(r);
  // A charge that cannot be modified is hidden when it is zero, as the rate is here. The handling
  // of 1% stays visible but read-only.
  EXPECT_FALSE(plan.RowIntereses.Visible);
  EXPECT_TRUE(plan.RowManejo.Visible);
  EXPECT_FALSE(plan.RowManejo.Editable);
  EXPECT_EQ(plan.EditCuotas, 240);
  EXPECT_EQ(plan.EditExtra, C("2.50")) << "the extra in the document's currency";
  EXPECT_TRUE(plan.ComboVisible);
  EXPECT_EQ(plan.Periodos, (std::vector<int32_t>{6, 12, 24}));
  // While the list of fixed periods is in use, its chosen entry counts and not the edit. The first
  // entry, 6, gives an extra of 6 x 2.50 = 15.00.
  EXPECT_EQ(plan.GetRealCuotas(), 6);
  EXPECT_EQ(plan.LabelExtra, "15.00");
  plan.PeriodoIndex = -1;
  EXPECT_EQ(plan.GetRealCuotas(), 240) << "no entry chosen: the edit's count";
  plan.ActivarManual = true;
  plan.EditManejo = C("5");
  plan.EditChangeRecalc();
  // The 10 is still 1% of 1000 from the load; a recalculation at 5% would have given 50.
  EXPECT_EQ(plan.TotalManejo, C("10")) << "no recalculation while manual";

  // An extra built this way counts in full as capital, with no part of it taken as interest.
  plan.BuildCuotaExtra(C("50"));
  EXPECT_EQ(plan.GetCapitalMontoExtras(), C("50"));
  plan.DisposeFinanciamiento();
  EXPECT_TRUE(plan.ListaEspeciales.empty());
  EXPECT_EQ(plan.EditExtraOrdinaria, Currency());
}

}  // namespace
