// TPolicyChecker: the sales policies a totals window enforces before it
// accepts a document, with no widget. The window gathers what it shows
// (the calculator's edits and labels, the visibility and text of the other
// fields, the policy switches) and answers the prompts; the checker decides
// in the acceptance order: negative net, completeness and cost, balance and
// credit, global discount, initial payment; the deposits of layaways when
// the window closes.
//
// A breach that a supervisor may lift goes through MasterPassWordTransaction
// (kind 0 credit limit, 1 global discount, 2 below cost): never asked while
// the user needs no key; otherwise the key window when allowed and a user is
// logged in, else the kind's refusal. "Rounded comparison" compares both
// amounts rounded to the amount decimals.
#pragma once

#include <cstdint>
#include <string>

#include "core/money.h"
#include "core/prompt_service.h"
#include "documents/sales/total_ventas_calculator.h"

// The window's answers: messages, the key window and the forced payment.
class IPolicyPrompts {
 public:
  virtual ~IPolicyPrompts() = default;
  virtual void Message(const std::string& text, TMsgDlgType type) = 0;
  // A system message of the shared table, with its own dialog type.
  virtual void UsersMessage(int number) = 0;
  // Shows the supervisor's key window with `caption`; answers whether the key was given.
  virtual bool SupervisorKey(const std::string& caption) = 0;
  // The whole net as one cash line (credit refused, no paid-amount field).
  virtual void ForzarPagoContado() = 0;
  // The focus to the cost-centre button.
  virtual void FocusCentroDeCosto() {}
};

// What the window shows and the caller set, beyond the calculator.
struct TPolicyInputs {
  bool UsuarioMainActivado = false, AllowPasswordTotal = false, UpdateUnderCosto = false;
  bool ActiveCentroCosto = false, AllowCObligatorio = false;
  std::string ActiveUser;  // logged-in user; empty: none
  bool Fiscal1Visible = false, Fiscal2Visible = false;
  std::string Fiscal1Caption, Fiscal2Caption;  // captions of LEdit_Fiscal1/2
  bool CentroDeCostoVisible = false;
  std::string CentroDeCosto;
  bool DocumentoOrigenVisible = false;
  std::string DocumentoOrigen;
  bool HasLines = false;  // the document window handed its lines over
  Currency CostoDeVentas; // Σ RealCostoEnVentas × Cantidad of the lines
  Currency SaldoCliente;  // GetSaldoCliente: the customer's open balance
};

// The kinds of breach a supervisor may lift.
enum TBreach : int { kLimiteCredito = 0, kDescuentoGlobal = 1, kDebajoCosto = 2 };

class TPolicyChecker {
 public:
  // All three must outlive the checker.
  TPolicyChecker(const TTotalVentasCalculator& calc, const TPolicyInputs& inputs, IPolicyPrompts& prompts)
      : calc_(calc), in_(inputs), prompts_(prompts) {}

  // The text shown when no key may be asked, and the key window's caption.
  static const char* TextoNoValido(int kind);
  static const char* TextoClave(int kind);

  // The acceptance order up to the initial payment (message 56, then
  // OkUpdate with message 59, then balance, discount and initial).
  bool Aceptar(bool skip_cost_centre);
  bool MasterPassWordTransaction(int kind);
  // Completeness; T_CostoDeVentas comes back in `cost`.
  bool OkUpdate(bool skip_cost_centre, Currency& cost);
  bool OkSaldoOperacion();
  bool OkDescuentosYCostosOperacion();
  bool Ok_Inicial();
  bool OkApartados();
  // The return window's check before the new payment window.
  bool OkDatosEntry();

  // Gross less the visible discounts (amount typed, or shown with a percentage).
  Currency NetoDescontado() const;
  // The two discounts as percentages (typed, or shown with an amount).
  Currency PorcentajeDescuentos() const;
  // "La Inicial para la transacción debe ser del " + "%8.<d>N" + " %".
  static std::string TextoInicial(Currency minimum);

  Currency CostoDeVentas;  // T_CostoDeVentas of the last OkUpdate

 private:
  bool EsDevolucion() const { return calc_.TipoOperacion == _DevVentas; }

  const TTotalVentasCalculator& calc_;
  const TPolicyInputs& in_;
  IPolicyPrompts& prompts_;
};
