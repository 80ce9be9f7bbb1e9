/*
 * Decides whether a sale can be accepted by testing its totals, required entries and limits.
 * Aceptar runs the checks in sequence and stops at the first refusal. An exceeded credit limit,
 * discount or cost floor goes to MasterPassWordTransaction, which may still let it through; the
 * other checks have no such way out. OkApartados and OkDatosEntry are not part of Aceptar and must
 * be called separately.
 */
#include "documents/sales/policy_checker.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

bool Blank(const std::string& text) { return TrimI(text, false, '\0').empty(); }

// "Rounded comparison": both sides to the amount decimals.
bool Rounded(Currency a, Currency b, uint8_t operation) { return CompareNumber(a, b, operation); }

}  // namespace

const char* TPolicyChecker::TextoNoValido(int kind) {
  switch (kind) {
    case kLimiteCredito: return "Límite de crédito excedido. Transacción no válida.";
    case kDescuentoGlobal: return "Descuento Global Excedido. Transacción no válida.";
    default: return "Transacción por debajo de costo. Transacción no válida.";
  }
}

const char* TPolicyChecker::TextoClave(int kind) {
  switch (kind) {
    case kLimiteCredito: return "Límite de crédito excedido. Clave requerida";
    case kDescuentoGlobal: return "Descuento Global Excedido.Clave requerida";
    default: return "Transacción por debajo de costo.Clave requerida";
  }
}

// The order matters: an activated main user passes unasked, then a supervisor key is requested if
// passwords are allowed and a user is active. Otherwise the sale is refused with a message.
bool TPolicyChecker::MasterPassWordTransaction(int kind) {
  if (in_.UsuarioMainActivado) return true;
  if (in_.AllowPasswordTotal && !in_.ActiveUser.empty()) return prompts_.SupervisorKey(TextoClave(kind));
  prompts_.Message(TextoNoValido(kind), mtWarning);
  return false;
}

bool TPolicyChecker::Aceptar(bool skip_cost_centre) {
  // A net of exactly zero passes.
  if (calc_.Edit_TotalNeto.Value < Currency()) {
    prompts_.UsersMessage(56);
    return false;
  }
  Currency cost;
  if (!OkUpdate(skip_cost_centre, cost)) {
    prompts_.UsersMessage(59);
    return false;
  }
  // Evaluation stops at the first false, so a refused key does not lead to further prompts.
  return OkSaldoOperacion() && OkDescuentosYCostosOperacion() && Ok_Inicial();
}

// Taxes are left out, so the cost is compared with the discounted gross.
Currency TPolicyChecker::NetoDescontado() const {
  return calc_.Edit_Bruto.Value - calc_.GetMonto(calc_.Edit_Descuento1) - calc_.GetMonto(calc_.Edit_Descuento2);
}

// The two percentages are added, not compounded: 10 and 5 count as 15. A discount entered as an
// amount contributes its LabelValue, and a hidden one nothing.
Currency TPolicyChecker::PorcentajeDescuentos() const {
  auto percent = [](const TAmountEdit& e) {
    if (!e.Visible) return Currency();
    return e.IsPercent() ? e.Value : e.LabelValue;
  };
  return percent(calc_.Edit_Descuento1) + percent(calc_.Edit_Descuento2);
}

bool TPolicyChecker::OkUpdate(bool skip_cost_centre, Currency& cost) {
  // Cleared first, so a refusal before the cost is read leaves zero and not the figure of an
  // earlier call.
  CostoDeVentas = cost = Currency();
  std::string text;
  if (in_.Fiscal2Visible && Blank(calc_.Edit_Fiscal2)) text = "Incluya un dato válido para el " + in_.Fiscal2Caption;
  // When both fiscal fields are blank, this text replaces the one above and a single message is
  // shown.
  if (in_.Fiscal1Visible && Blank(calc_.Edit_Fiscal1)) text = "Incluya un dato válido para el " + in_.Fiscal1Caption;
  if (!text.empty()) {
    prompts_.Message(text, mtWarning);
    return false;
  }
  if (!skip_cost_centre && in_.CentroDeCostoVisible && in_.ActiveCentroCosto && in_.AllowCObligatorio &&
      Blank(in_.CentroDeCosto)) {
    prompts_.UsersMessage(114);
    prompts_.FocusCentroDeCosto();
    return false;
  }
  if (EsDevolucion() && in_.DocumentoOrigenVisible && Blank(in_.DocumentoOrigen)) {
    prompts_.Message("Indique el documento origen para la transacción.", mtInformation);
    return false;
  }
  if (!in_.HasLines) return true;
  // Stored before the permission test, so the cost is available even if the sale is then refused.
  CostoDeVentas = cost = in_.CostoDeVentas;
  if (in_.UpdateUnderCosto) return true;
  if (Rounded(NetoDescontado(), cost, 4)) return MasterPassWordTransaction(kDebajoCosto);
  return true;
}

bool TPolicyChecker::OkSaldoOperacion() {
  const TRegMonedas& m = calc_.MonedasReg;
  if (m._AllowCredito) {
    if (calc_.Edit_Saldo.Value <= Currency()) return true;
    // The open balance is converted and added to what the customer already owes: 100 at a factor
    // of 2 plus 50 makes 250, which exceeds a limit of 200. When _CheckLimiteCredito is set, the
    // limit is not tested.
    const Currency exposure = calc_.Edit_Saldo.Value * m._FactorCambio + in_.SaldoCliente;
    // A limit of 0 with any exposure is exceeded like any other.
    if (!m._CheckLimiteCredito && Rounded(calc_.Reg.T_LimiteCredito, exposure, 4))
      return MasterPassWordTransaction(kLimiteCredito);
    return true;
  }
  // Without credit the payment must cover the net. If the paid field is hidden there is nothing to
  // compare, so a cash payment is forced.
  if (calc_.Edit_TotalCancelado.Visible) {
    if (calc_.Edit_TotalNeto.Value > calc_.Edit_TotalCancelado.Value) {
      prompts_.UsersMessage(71);
      return false;
    }
    return true;
  }
  prompts_.ForzarPagoContado();
  return true;
}

bool TPolicyChecker::OkDescuentosYCostosOperacion() {
  const Currency maximum = calc_.Reg.T_MaxDescuentoAllow;
  if (maximum == Currency()) return true;  // 0: no limit
  if (Rounded(maximum, PorcentajeDescuentos(), 4)) return MasterPassWordTransaction(kDescuentoGlobal);
  return true;
}

std::string TPolicyChecker::TextoInicial(Currency minimum) {
  return "La Inicial para la transacción debe ser del " +
         Format("%8.*N", {Settings().DecimalAllowMto, minimum}) + " %";
}

// A minimum of 0 asks for no down payment. With a net of 200 and a minimum of 30, the required
// amount is 60, so 59 is refused.
bool TPolicyChecker::Ok_Inicial() {
  const Currency minimum = calc_.Reg.T_MinimaInicial;
  if (minimum == Currency()) return true;
  const int d = Settings().DecimalAllowMto;
  const Currency net = TruncDecimalAllow(true, calc_.Edit_TotalNeto.Value, d, true);
  const Currency required = TruncDecimalAllow(true, Currency::MulDiv(net, minimum, Currency::FromInteger(100)), d, true);
  if (calc_.Edit_TotalCancelado.Value < required) {
    prompts_.Message(TextoInicial(minimum), mtWarning);
    return false;
  }
  return true;
}

// Refuses when the deposits exceed the paid amount while a balance is open: deposits 50, paid 30,
// balance 20. A settled sale passes whatever the deposits.
bool TPolicyChecker::OkApartados() {
  const Currency deposits = calc_.Reg.T_VienenApartados;
  if (deposits > Currency() && deposits > calc_.Edit_TotalCancelado.Value && calc_.Edit_Saldo.Value > Currency()) {
    prompts_.UsersMessage(calc_.Edit_TotalCancelado.Visible ? 80 : 81);
    return false;
  }
  return true;
}

// Unlike OkUpdate, this asks for the source document of a return even when its field is hidden.
bool TPolicyChecker::OkDatosEntry() {
  if (EsDevolucion() && Blank(in_.DocumentoOrigen)) {
    prompts_.Message("Debe indicar un documento de origen", mtError);
    return false;
  }
  return true;
}
