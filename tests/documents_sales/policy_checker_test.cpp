// The sales policies of the totals window without a window: one row per
// case, each with what the window shows, what the supervisor answers and
// the messages, key captions and answer expected, in order. Two amount
// decimals; tax 1 at 16 %.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "documents/sales/policy_checker.h"

namespace {

// Records every prompt as one text: "W:" warning, "I:" information, "E:"
// error, "M<n>" system message, "K:" key window caption, "CASH" forced cash.
class TRecorder final : public IPolicyPrompts {
 public:
  // Cases compare the whole list, so an extra prompt or a changed order fails just as a missing
  // one does.
  std::vector<std::string> Seen;
  // The supervisor refuses unless a case sets this.
  bool KeyGiven = false;
  // Types other than warning and error are recorded as information.
  void Message(const std::string& text, TMsgDlgType type) override {
    Seen.push_back(std::string(type == mtWarning ? "W:" : type == mtError ? "E:" : "I:") + text);
  }
  void UsersMessage(int number) override { Seen.push_back("M" + std::to_string(number)); }
  bool SupervisorKey(const std::string& caption) override {
    Seen.push_back("K:" + caption);
    return KeyGiven;
  }
  void ForzarPagoContado() override { Seen.push_back("CASH"); }
};

// Setup changes the quiet invoice before the checker is built. An empty Seen means that the
// acceptance must run without a single prompt.
struct TCase {
  const char* Name;
  std::function<void(TTotalVentasCalculator&, TPolicyInputs&, TRecorder&)> Setup;
  bool Accepted;
  std::vector<std::string> Seen;
};

// The settings are global, so they are reset before and after each test to keep one test's values
// out of the next.
class PolicyCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    TKelvoSettings& s = Settings();
    s.DecimalAllowMto = 2;
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.Impuesto2 = false;
    s.ManageCentimos = true;
    s.FechaSistema = "15/03/2026";
  }
  void TearDown() override { ResetSettings(); }
};

// An invoice of 1,000.00 + 16 % on credit; nothing paid; every check quiet.
void Invoice(TTotalVentasCalculator& c, TPolicyInputs& in) {
  // The fields start from 1,000.00 + 160.00 = 1,160.00. The amounts are set before InitFields, and
  // a case that changes the net or the tax later has to call it again.
  c.TipoOperacion = _Ventas;
  c.Reg.T_Neto = Curr("1000");
  c.Reg.T_BaseImponible = Curr("1000");
  c.Reg.T_Impuesto1 = Curr("160");
  // High enough that the balance of 1,160.00 raises no credit objection.
  c.Reg.T_LimiteCredito = Curr("100000");
  c.Edit_Impuesto2.Visible = false;
  c.MonedasReg._AllowCredito = true;
  c.MonedasReg._FactorCambio = Curr("1");
  c.InitFields();
  in.ActiveUser = "ADMIN";
  // The below-cost cases turn this off to make the cost check react.
  in.UpdateUnderCosto = true;
}

// Goes through the same enter, type and exit steps as a user, so the discount takes effect through
// the calculator's own handlers.
void Enter(TTotalVentasCalculator& c, TAmountEdit& edit, const std::string& text) {
  c.EditEnter(edit);
  TTotalVentasCalculator::Type(edit, text);
  c.EditExit(edit);
}

// Sets paid amount and balance directly, without the field events. The balance is worked out once
// from the current total, so discounts must be entered before this call.
void Pay(TTotalVentasCalculator& c, const char* paid) {
  TTotalVentasCalculator::SetValue(c.Edit_TotalCancelado, Curr(paid));
  TTotalVentasCalculator::SetValue(c.Edit_Saldo, c.Edit_TotalNeto.Value - Curr(paid));
}

TEST_F(PolicyCheckerTest, AcceptanceSequenceCaseByCase) {
  // The common start of two texts: the refusal appends " Transacción no válida." and the key
  // caption appends "Clave requerida" with no space between.
  const std::string below = "Transacción por debajo de costo.";
  const std::vector<TCase> cases = {
      {"nothing to object", [](auto&, auto&, auto&) {}, true, {}},
      {"both fiscal identifications empty: identification 1 named, then 59",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder&) {
         // Both are empty, yet only the first is named: the check stops at the first missing
         // identification.
         in.Fiscal1Visible = in.Fiscal2Visible = true;
         in.Fiscal1Caption = "N.I.T. :";
         in.Fiscal2Caption = "R.I.F. :";
       },
       false, {"W:Incluya un dato válido para el N.I.T. :", "M59"}},
      {"identification 2 alone empty",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         in.Fiscal1Visible = in.Fiscal2Visible = true;
         in.Fiscal2Caption = "R.I.F. :";
         c.Edit_Fiscal1 = "123";
         // Blanks alone count as empty.
         c.Edit_Fiscal2 = "   ";
       },
       false, {"W:Incluya un dato válido para el R.I.F. :", "M59"}},
      {"mandatory cost centre empty",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder&) {
         in.CentroDeCostoVisible = in.ActiveCentroCosto = in.AllowCObligatorio = true;
       },
       false, {"M114", "M59"}},
      {"return without origin",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         c.TipoOperacion = _DevVentas;
         in.DocumentoOrigenVisible = true;
         // A blank origin counts as none.
         in.DocumentoOrigen = " ";
       },
       false, {"I:Indique el documento origen para la transacción.", "M59"}},
      {"below cost, no key may be asked",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder&) {
         in.UpdateUnderCosto = false;
         in.HasLines = true;
         // One cent above the net of 1,000.00 is enough. Without AllowPasswordTotal the breach is
         // refused outright.
         in.CostoDeVentas = Curr("1000.01");
       },
       false, {"W:" + below + " Transacción no válida.", "M59"}},
      {"below cost, key refused",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder&) {
         in.UpdateUnderCosto = false;
         // This turns the same breach into a request for the key; a refused key still ends with
         // message 59.
         in.AllowPasswordTotal = true;
         in.HasLines = true;
         in.CostoDeVentas = Curr("1000.01");
       },
       false, {"K:" + below + "Clave requerida", "M59"}},
      {"below cost, key given",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder& r) {
         in.UpdateUnderCosto = false;
         in.AllowPasswordTotal = true;
         in.HasLines = true;
         in.CostoDeVentas = Curr("1000.01");
         // With the key given the sequence goes on to acceptance, and 59 is not shown.
         r.KeyGiven = true;
       },
       true, {"K:" + below + "Clave requerida"}},
      {"at cost exactly is not below",
       [](TTotalVentasCalculator&, TPolicyInputs& in, TRecorder&) {
         in.UpdateUnderCosto = false;
         in.HasLines = true;
         // Cost equal to net passes, so the comparison is strict.
         in.CostoDeVentas = Curr("1000");
       },
       true, {}},
      {"below cost after a 10 % discount (net 900.00 < cost 950.00)",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         // 10 % of 1,000.00 leaves 900.00. The cost of 950.00 lies below the undiscounted net, so
         // the case fails only if the discounted net is the one compared.
         Enter(c, c.Edit_Descuento1, "10%");
         in.UpdateUnderCosto = false;
         in.HasLines = true;
         in.CostoDeVentas = Curr("950");
         c.Reg.T_MaxDescuentoAllow = Curr("0");
       },
       false, {"W:" + below + " Transacción no válida.", "M59"}},
      {"5% + 6% against a maximum of 10: kind 1",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         Enter(c, c.Edit_Descuento1, "5%");
         // Added up the two make 11 %, and applied one after the other 10.7 %; both exceed 10.
         // Unlike the cost refusal, this one is not followed by message 59.
         Enter(c, c.Edit_Descuento2, "6%");
         c.Reg.T_MaxDescuentoAllow = Curr("10");
         in.AllowPasswordTotal = true;
       },
       false, {"K:Descuento Global Excedido.Clave requerida"}},
      {"5% + 5% against 10 passes",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         Enter(c, c.Edit_Descuento1, "5%");
         Enter(c, c.Edit_Descuento2, "5%");
         c.Reg.T_MaxDescuentoAllow = Curr("10");
       },
       true, {}},
      {"an amount of 150.00 (15 %) against 10 without key",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         // The amount is judged by its share of the net: 150.00 of 1,000.00 is 15 %.
         Enter(c, c.Edit_Descuento1, "150");
         c.Reg.T_MaxDescuentoAllow = Curr("10");
       },
       false, {"W:Descuento Global Excedido. Transacción no válida."}},
      {"initial 30 % of 1,000.00 with 250.00 paid",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         c.Reg.T_Neto = Curr("1000");
         // Without tax the total is a round 1,000.00, so 30 % is 300.00 and a payment of 250.00
         // falls short. The new amounts need a second InitFields.
         c.Reg.T_Impuesto1 = Curr("0");
         c.Reg.T_BaseImponible = Curr("0");
         c.InitFields();
         c.Reg.T_MinimaInicial = Curr("30");
         Pay(c, "250");
       },
       false, {"W:La Inicial para la transacción debe ser del    30.00 %"}},
      {"initial 30 % of 1,000.00 with 300.00 paid",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         c.Reg.T_Neto = Curr("1000");
         c.Reg.T_Impuesto1 = Curr("0");
         c.Reg.T_BaseImponible = Curr("0");
         c.InitFields();
         c.Reg.T_MinimaInicial = Curr("30");
         // Paying the required 300.00 to the cent is enough.
         Pay(c, "300");
       },
       true, {}},
      {"limit 1,000.00, open 900.00, balance 148.77: kind 0",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         c.Reg.T_LimiteCredito = Curr("1000");
         // The open balance and the new one are added: 900.00 + 148.77 = 1,048.77, which is over
         // the limit of 1,000.00.
         in.SaldoCliente = Curr("900");
         in.AllowPasswordTotal = true;
         Pay(c, "1011.23");  // 1,160.00 − 1,011.23 = 148.77 left on credit
       },
       false, {"K:Límite de crédito excedido. Clave requerida"}},
      {"limit 1,000.00, open 900.00, balance 100.00 reaches it exactly",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         c.Reg.T_LimiteCredito = Curr("1000");
         in.SaldoCliente = Curr("900");
         // 1,160.00 − 1,060.00 leaves 100.00, and 900.00 + 100.00 equals the limit, which is still
         // allowed.
         Pay(c, "1060");
       },
       true, {}},
      {"a limit of 0 with any balance is exceeded",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         c.Reg.T_LimiteCredito = Curr("0");
         // A limit of 0 does not mean unlimited: the 0.01 left unpaid is already too much.
         Pay(c, "1159.99");
       },
       false, {"W:Límite de crédito excedido. Transacción no válida."}},
      {"limit not enforced",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         c.Reg.T_LimiteCredito = Curr("0");
         // Despite its name, setting this flag switches the limit check off: 5,000.00 open plus
         // 1,160.00 new passes against a limit of 0.
         c.MonedasReg._CheckLimiteCredito = true;
         in.SaldoCliente = Curr("5000");
         Pay(c, "0");
       },
       true, {}},
      {"no credit, paid field shown, short payment: 71",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         c.MonedasReg._AllowCredito = false;
         // 160.00 remains unpaid, and without credit no balance may be left.
         Pay(c, "1000");
       },
       false, {"M71"}},
      {"no credit, no paid field: one cash line, accepted",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         c.MonedasReg._AllowCredito = false;
         // With no field to enter a payment in, the checker has the sale paid in cash instead of
         // showing message 71.
         c.Edit_TotalCancelado.Visible = false;
       },
       true, {"CASH"}},
      {"a net of exactly 0.00 is accepted",
       [](TTotalVentasCalculator& c, TPolicyInputs&, TRecorder&) {
         // The fields are set directly to reach a net that the invoice amounts would not give.
         // Zero passes; only a negative net is refused.
         TTotalVentasCalculator::SetValue(c.Edit_TotalNeto, Curr("0"));
         TTotalVentasCalculator::SetValue(c.Edit_Saldo, Curr("0"));
       },
       true, {}},
      {"a net of -0.01 never is",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         TTotalVentasCalculator::SetValue(c.Edit_TotalNeto, Curr("-0.01"));
         // This flag spares the user the key checks, but it does not let a negative net through.
         in.UsuarioMainActivado = true;
       },
       false, {"M56"}},
      {"a user who needs no key is never asked, whatever the breach",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         // Cost, discount and credit limit are all breached below: 5,000.00 cost against 500.00
         // net, 50 % against 1, and the whole balance against a limit of 0. The flag alone
         // silences all three.
         in.UsuarioMainActivado = true;
         in.AllowPasswordTotal = true;
         in.UpdateUnderCosto = false;
         in.HasLines = true;
         in.CostoDeVentas = Curr("5000");
         Enter(c, c.Edit_Descuento1, "50%");
         c.Reg.T_MaxDescuentoAllow = Curr("1");
         c.Reg.T_LimiteCredito = Curr("0");
         Pay(c, "0");
       },
       true, {}},
      {"no user logged in: the refusal, not the key window",
       [](TTotalVentasCalculator& c, TPolicyInputs& in, TRecorder&) {
         in.AllowPasswordTotal = true;
         // Allowing the key is not enough; without an active user the breach is refused as if no
         // key existed.
         in.ActiveUser.clear();
         c.Reg.T_LimiteCredito = Curr("0");
         Pay(c, "0");
       },
       false, {"W:Límite de crédito excedido. Transacción no válida."}},
  };
  // Each case gets its own calculator, inputs and recorder, so neither amounts nor prompts carry
  // over.
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TTotalVentasCalculator c;
    TPolicyInputs in;
    TRecorder r;
    Invoice(c, in);
    k.Setup(c, in, r);
    TPolicyChecker checker(c, in, r);
    EXPECT_EQ(checker.Aceptar(false), k.Accepted);
    EXPECT_EQ(r.Seen, k.Seen);
  }
}

TEST_F(PolicyCheckerTest, CostOfSalesAndTheSkippedCostCentre) {
  TTotalVentasCalculator c;
  TPolicyInputs in;
  TRecorder r;
  Invoice(c, in);
  // The same flags make Aceptar stop with 114 and 59 in the table above.
  in.CentroDeCostoVisible = in.ActiveCentroCosto = in.AllowCObligatorio = true;
  in.HasLines = true;
  in.CostoDeVentas = Curr("412.50");
  TPolicyChecker checker(c, in, r);
  // Filled by OkUpdate with the cost of sales taken from the inputs.
  Currency cost;
  EXPECT_TRUE(checker.OkUpdate(true, cost));  // "&Preliminar" skips the mandatory centre
  EXPECT_EQ(cost, Curr("412.50"));
  EXPECT_TRUE(r.Seen.empty());
}

TEST_F(PolicyCheckerTest, LayawayDepositsNotAppliedOnClosing) {
  // A visible or hidden paid field changes only the message number, 80 or 81; the deposits are
  // required either way.
  for (const bool paid_field : {true, false}) {
    SCOPED_TRACE(paid_field);
    TTotalVentasCalculator c;
    TPolicyInputs in;
    TRecorder r;
    Invoice(c, in);
    c.Reg.T_VienenApartados = Curr("200");
    // 100.00 paid does not cover the 200.00 of deposits.
    Pay(c, "100");
    c.Edit_TotalCancelado.Visible = paid_field;
    TPolicyChecker checker(c, in, r);
    EXPECT_FALSE(checker.OkApartados());
    EXPECT_EQ(r.Seen, std::vector<std::string>{paid_field ? "M80" : "M81"});
    // The same checker accepts now, so it reads the calculator's current fields and not values
    // kept from its construction.
    Pay(c, "200");  // the deposits applied as payment
    EXPECT_TRUE(checker.OkApartados());
  }
}

TEST_F(PolicyCheckerTest, ReturnNeedsItsOriginBeforeThePaymentWindow) {
  TTotalVentasCalculator c;
  TPolicyInputs in;
  TRecorder r;
  Invoice(c, in);
  c.TipoOperacion = _DevVentas;
  TPolicyChecker checker(c, in, r);
  // This earlier check reports the missing origin as an error with its own text and no message 59,
  // unlike the acceptance sequence.
  EXPECT_FALSE(checker.OkDatosEntry());
  EXPECT_EQ(r.Seen, std::vector<std::string>{"E:Debe indicar un documento de origen"});
  // Changed after the checker was built and still seen by it, so it works on the caller's inputs
  // and not on a copy.
  in.DocumentoOrigen = "F-000123";
  EXPECT_TRUE(checker.OkDatosEntry());
}

}  // namespace
