/*
 * Decides what a customer means for the sale being entered: whether the card has expired, which
 * debts to announce or block on, whether another customer may take over, and in which currency to
 * sell. The decisions work on plain values and rows, apart from the tables; ReadReceivables
 * collects rows in the form ActivarSaldosCliente totals, and FindMoneda returns the kind of row
 * ActiveGroupMonedas asks its find callback for. An empty optional from the two checks means there
 * is no objection, otherwise it holds the message to show.
 */
#include "documents/sales/customer_context.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // accented bytes give where char is signed.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Amount(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

}  // namespace

TDateTime IncMonth(TDateTime date, int months) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  // Counting months from year 0 lets the division carry over years in both directions: January
  // 2023 minus 1 gives December 2022. The day is then held to the month's length, so 31 January
  // 2023 plus 1 month is 28 February.
  int index = year * 12 + (month - 1) + months;
  year = index / 12;
  month = index % 12 + 1;
  day = std::min(day, DaysInMonth(year, month));
  return EncodeDate(year, month, day) + TimeOf(date);
}

std::optional<std::string> TCustomerContext::VerificarVencimiento(int32_t years, TDateTime issue,
                                                                 TDateTime working_date) {
  if (years <= 0 || issue == 0) return std::nullopt;
  const TDateTime expiry = IncMonth(issue, years * 12);
  // The expiry day itself still counts as valid: a card issued on 10 March 2020 for 2 years is
  // refused from 11 March 2022. No term or no issue date means no expiry.
  if (expiry >= working_date) return std::nullopt;
  return "La vigencia del carnet expiró el " + DateToStr(expiry);
}

TCustomerBalances TCustomerContext::ActivarSaldosCliente(const TBalanceRules& rules,
                                                         const std::vector<TReceivableRow>& rows, bool ask) {
  TCustomerBalances b;
  if (rules.Kind != 11 && rules.Kind != 13) return b;
  if (!rules.ShowSaldosChequesDev && rules.AllowOpSaldosVencidos) return b;
  auto sumar = [&](const TReceivableRow& row, bool bounced) {
    // Zero and credit balances are left out, so they never offset another document's debt.
    if (row.Saldo <= Currency()) return;
    b.Pendiente += row.Saldo;
    // A document due on the 1st with 5 days of tolerance is overdue from the 6th, that day
    // included. The three sums overlap: an overdue bounced cheque counts in each of them.
    if (row.Vencimiento + rules.DiasTolerancia <= rules.FechaSistema) b.Vencido += row.Saldo;
    if (bounced) b.Devuelto += row.Saldo;
  };
  for (const TReceivableRow& row : rows) {
    if (row.Tipo == 1 || row.Tipo == 3)
      sumar(row, false);
    else if (row.Tipo == 2)
      sumar(row, row.ChequeDevuelto);
  }
  const Currency zero;
  if (b.Pendiente > zero || b.Vencido > zero || b.Devuelto > zero) {
    b.Text = "El " + rules.CustomersCaption + " presenta ";
    if (b.Pendiente > zero) b.Text += " saldo pendiente por un monto de " + Amount(b.Pendiente) + "\r";
    if (b.Vencido > zero) b.Text += "Saldo Vencido   por un monto de " + Amount(b.Vencido) + "\r";
    if (b.Devuelto > zero) b.Text += "Cheques devueltos por un monto de " + Amount(b.Devuelto) + "\r";
    if (ask && rules.ShowSaldosChequesDev) {
      b.Text += "Desea ver las cuentas x cobrar Si o No ?";
      b.Ask = true;
    }
  }
  // Independent of ask: overdue or bounced debt blocks the customer even when no question is put,
  // unless the rules allow operating with overdue balances.
  if (b.Vencido > zero || b.Devuelto > zero) b.DisableActivo = !rules.AllowOpSaldosVencidos;
  return b;
}

std::vector<TReceivableRow> TCustomerContext::ReadReceivables(TKelvoDataModules& modules, const std::string& code) {
  std::vector<TReceivableRow> rows;
  nuxtor::TNUXTORTable& t = modules.ClientesFiles.FCC_CLIENTE;
  if (!t.Active()) return rows;
  t.Refresh();
  TTableStateGuard guard(t);
  t.SetIndexName("FCC_KEYTIPO");
  // The range applies to the index chosen just above, so the order matters; the same code at both
  // ends confines the loop to this customer.
  t.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
  for (t.First(); !t.Eof(); t.Next()) {
    TReceivableRow row;
    row.Tipo = t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
    row.ChequeDevuelto = t.FieldByName("FCC_ESCHEQUEDEVUELTO")->AsBoolean();
    row.Saldo = t.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency();
    row.Vencimiento = t.FieldByName("FCC_FECHAVENCIMIENTO")->AsDateTime();
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::string> TCustomerContext::CambioRefusal(const TCustomerChange& change) {
  const std::string caption = Lower(change.CustomersCaption);
  // Tax exemption is compared in every sale, and before the currency, so its message wins when
  // both differ. Currencies matter only in a foreign sale.
  if (change.NewExento != change.CurrentExento)
    return " El " + caption + (change.CurrentExento ? " actual es exento de impuestos" : " actual no es exento de impuestos");
  if (change.ForeignSale && change.NewMoneda != change.MonedaOperacion)
    return "Las monedas de los " + caption + " son diferentes";
  return std::nullopt;
}

int32_t CodigoNumerico(const std::string& code) {
  const std::string text = TrimI(code, false, '\0');
  if (text.empty()) return 0;
  int32_t value = 0;
  for (char c : text) {
    // The limit is tested before the next digit is added, so the largest result is 1000000009 and
    // int32_t cannot overflow. Signs, letters and longer numbers give 0, the same as an empty
    // code.
    if (c < '0' || c > '9' || value > 100000000) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string TCurrencySetup::LabelFactor() const {
  return "Factor de Cambio Actual : " + Factor.ToFixedString(4) + " " + SimboloMonedaCurso;
}

TCurrencySetup TCustomerContext::ActiveGroupMonedas(bool manage, const std::string& local_code,
                                                    const std::string& customer_code,
                                                    const std::function<std::optional<TMonedaRow>(int32_t)>& find,
                                                    int32_t previous_code, Currency previous_factor) {
  // Starts out as a complete local sale, so each early return below hands back a usable setup with
  // the currency group hidden.
  TCurrencySetup setup;
  setup.Local = "Moneda Local";
  setup.Transaccion = "Moneda Transacción";
  setup.MonedaOperacion = CodigoNumerico(local_code);
  const std::string local = TrimI(local_code, false, '\0');
  const std::string customer = TrimI(customer_code, false, '\0');
  if (!manage || local.empty() || customer.empty() || customer == local) return setup;
  // A currency missing from the table is no currency to sell in: local sale.
  const std::optional<TMonedaRow> row = find(CodigoNumerico(customer));
  if (!row || !row->Status) return setup;
  // Must come before MonedaOperacion is overwritten below, as it still holds the local code here.
  // If the local currency is not found, the generic label stays.
  if (const std::optional<TMonedaRow> home = find(setup.MonedaOperacion)) setup.Local = home->Descripcion;
  setup.Visible = true;
  setup.Transaccion = row->Descripcion;
  setup.CodeMonedaCurso = row->Code;
  setup.SimboloMonedaCurso = row->Simbolo;
  // Staying in the same currency keeps the factor already in use: with 36.50 before and 37.00 in
  // the table, the sale goes on at 36.50.
  setup.Factor = row->Code == previous_code ? previous_factor : row->Factor;
  setup.MonedaOperacion = row->Code;
  return setup;
}

// Returns the first row with this code even if its status is off, leaving that decision to the
// caller; a table that did not open gives the same empty result as an unknown code.
std::optional<TMonedaRow> TCustomerContext::FindMoneda(TKelvoDataModules& modules, int32_t code) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable t;
  modules.SistemaFiles.Openfiles(t, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  std::optional<TMonedaRow> found;
  if (!t.Active()) return found;
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("FM_CODE")->AsInteger() != code) continue;
    TMonedaRow row;
    row.Code = code;
    row.Descripcion = t.FieldByName("FM_DESCRIPCION")->AsString();
    row.Simbolo = t.FieldByName("FM_SIMBOLO")->AsString();
    row.Factor = t.FieldByName("FM_FACTOR")->AsCurrency().RoundTo(4);
    row.Status = t.FieldByName("FM_STATUS")->AsBoolean();
    found = row;
    break;
  }
  t.Close();
  return found;
}
