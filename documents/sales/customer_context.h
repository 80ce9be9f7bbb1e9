// TCustomerContext: what a sales window decides about its customer without
// a display: whether the customer's card has expired, the customer's open,
// overdue and bounced-cheque balances with the text that announces them and
// whether they block the sale, and whether a document that already has
// lines may change to another customer. The window shows the texts and
// asks the questions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

class TKelvoDataModules;

// `date` plus `months` calendar months; a day past the end of the target
// month becomes its last day.
TDateTime IncMonth(TDateTime date, int months);

// One receivable of the customer (Scuentasxcobrar).
struct TReceivableRow {
  int32_t Tipo = 0;              // FCC_TIPOTRANSACCION
  bool ChequeDevuelto = false;   // FCC_ESCHEQUEDEVUELTO
  Currency Saldo;                // FCC_SALDODOCUMENTO
  TDateTime Vencimiento = 0;     // FCC_FECHAVENCIMIENTO
};

// The sale's switches the balances depend on.
struct TBalanceRules {
  int32_t Kind = 0;  // the document kind; only invoices (11) and delivery notes (13) look
  bool ShowSaldosChequesDev = false;
  bool AllowOpSaldosVencidos = false;
  int32_t DiasTolerancia = 0;
  TDateTime FechaSistema = 0;
  std::string CustomersCaption;  // "Clientes " (the menu entry's caption text)
};

struct TCustomerBalances {
  Currency Pendiente, Vencido, Devuelto;
  bool DisableActivo = false;
  // The announcement; empty when no total is above 0.
  std::string Text;
  // Whether the text is asked (Yes opens the receivables report selection).
  bool Ask = false;
};

// What a customer change with lines present compares (PuedoCambiarCliente).
struct TCustomerChange {
  bool CurrentExento = false;   // the window's ExcentoImpuestos
  bool NewExento = false;       // FC_EXENTO of the customer chosen
  bool ForeignSale = false;     // the currency combo shows "Moneda Transacción"
  int32_t NewMoneda = 0;        // FC_MONEDA of the customer chosen (0 when not a number)
  int32_t MonedaOperacion = 0;
  std::string CustomersCaption;
};

// One currency (Smoneda).
struct TMonedaRow {
  int32_t Code = 0;  // FM_CODE
  std::string Descripcion, Simbolo;
  Currency Factor;
  bool Status = false;
};

// The document's currency for a customer (ActiveGroupMonedas).
struct TCurrencySetup {
  bool Visible = false;      // the combo is shown on "Moneda Transacción"
  std::string Local;         // item 0's text (the local currency's name)
  std::string Transaccion;   // item 1's text
  int32_t CodeMonedaCurso = 0;
  std::string SimboloMonedaCurso;
  Currency Factor = Currency::FromInteger(1);
  int32_t MonedaOperacion = 0;  // the local code while the combo is hidden
  // "Factor de Cambio Actual : " + factor + " " + symbol.
  std::string LabelFactor() const;
};

// A currency code as a number; 0 when it is not one.
int32_t CodigoNumerico(const std::string& code);

class TCustomerContext {
 public:
  // The card warning: "La vigencia del carnet expiró el " + the expiry
  // (issue + `years` × 12 months) in the short date format when it lies
  // before `working_date`; nothing with 0 years or no issue date.
  static std::optional<std::string> VerificarVencimiento(int32_t years, TDateTime issue, TDateTime working_date);
  // The balances of `rows` (in their order) under `rules`; `ask` is the
  // caller's wish to ask.
  static TCustomerBalances ActivarSaldosCliente(const TBalanceRules& rules, const std::vector<TReceivableRow>& rows,
                                                bool ask);
  // The customer's receivables on the table's customer index, the table
  // put back as it was found. REQUIRES: the receivables table is open.
  static std::vector<TReceivableRow> ReadReceivables(TKelvoDataModules& modules, const std::string& code);
  // The refusal of a customer change with lines present; nothing when the
  // change is allowed.
  static std::optional<std::string> CambioRefusal(const TCustomerChange& change);
  // The currency of a sale to a customer whose FC_MONEDA is
  // `customer_code`: the transaction currency when several are managed and
  // the customer's is another, found and active; else the local currency.
  // The factor stays `previous_factor` when the code is `previous_code`.
  static TCurrencySetup ActiveGroupMonedas(bool manage, const std::string& local_code,
                                           const std::string& customer_code,
                                           const std::function<std::optional<TMonedaRow>(int32_t)>& find,
                                           int32_t previous_code, Currency previous_factor);
  // The currencies table as `find` reads it: the row of FM_CODE `code`.
  static std::optional<TMonedaRow> FindMoneda(TKelvoDataModules& modules, int32_t code);
};
