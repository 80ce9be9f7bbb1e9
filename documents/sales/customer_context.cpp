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
  if (expiry >= working_date) return std::nullopt;
  return "La vigencia del carnet expiró el " + DateToStr(expiry);
}

TCustomerBalances TCustomerContext::ActivarSaldosCliente(const TBalanceRules& rules,
                                                         const std::vector<TReceivableRow>& rows, bool ask) {
  TCustomerBalances b;
  if (rules.Kind != 11 && rules.Kind != 13) return b;
  if (!rules.ShowSaldosChequesDev && rules.AllowOpSaldosVencidos) return b;
  auto sumar = [&](const TReceivableRow& row, bool bounced) {
    if (row.Saldo <= Currency()) return;
    b.Pendiente += row.Saldo;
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
  if (change.NewExento != change.CurrentExento)
    return " El " + caption + (change.CurrentExento ? " actual es exento de impuestos" : " actual no es exento de impuestos");
  if (change.ForeignSale && change.NewMoneda != change.MonedaOperacion)
    return "Las monedas de los " + caption + " son diferentes";
  return std::nullopt;
}
