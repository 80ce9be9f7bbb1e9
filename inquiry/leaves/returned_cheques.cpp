/*
 * Reads what there is to show of one customer from an open detail table, and sums balances from
 * the receivables. TieneChequesDevueltos comes first: it stores the customer and the summary that
 * ReadCheques, BorrarItems and the accessors then work from. ReadSaldos, Dias and Total are static
 * and need no earlier call. The methods that move a table's cursor work under a TTableStateGuard,
 * so the table gets its index and range back.
 */
#include "inquiry/leaves/returned_cheques.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/data/data_transaction.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::Variant;

namespace {

constexpr int kResumen = 1;  // FCH_TIPO of the customer's summary row
constexpr int kCheque = 0;   // FCH_TIPO of a returned cheque or debit note

std::string Cut255(std::string text) {
  if (text.size() > 255) text.resize(255);
  return text;
}

bool Of(nuxtor::TNUXTORTable& t, const std::string& code, int kind) {
  return t.FieldByName("FCH_CLIENTE")->AsString() == code && t.FieldByName("FCH_TIPO")->AsInteger() == kind;
}

}  // namespace

// Starts by clearing the former customer's results, so a code with no summary row does not show an
// older one. The walk goes on to the end after a match, since a row of the other kind may still
// follow.
bool TReturnedCheques::TieneChequesDevueltos(const std::string& code) {
  code_ = code;
  otras_ = '0';
  resumen_ = TNodoResumen{};
  TTableStateGuard guard(detalle_);
  detalle_.SetIndexName("");
  detalle_.Refresh();
  bool cheques = false;
  for (detalle_.First(); !detalle_.Eof(); detalle_.Next()) {
    if (Of(detalle_, code, kCheque)) cheques = true;
    // The first summary row wins; once otras_ is '1' a further one is passed over.
    if (otras_ == '0' && Of(detalle_, code, kResumen)) {
      otras_ = '1';
      resumen_.MaxVenta = detalle_.FieldByName("FCH_MAXVENTA")->AsCurrency();
      resumen_.MaxCredito = detalle_.FieldByName("FCH_MAXCREDITO")->AsCurrency();
      resumen_.FechaVta = detalle_.FieldByName("FCH_FECHA")->AsDateTime();
      resumen_.MtoVta = detalle_.FieldByName("FCH_MONTO")->AsCurrency();
      resumen_.DocVta = Cut255(detalle_.FieldByName("FCH_DOCUMENTO")->AsString());
      resumen_.FechaPago = detalle_.FieldByName("FCH_FECHAPAGO")->AsDateTime();
      resumen_.MtoPago = detalle_.FieldByName("FCH_MONTOPAGO")->AsCurrency();
      resumen_.DocPago = Cut255(detalle_.FieldByName("FCH_DOCPAGO")->AsString());
    }
  }
  return cheques || otras_ == '1';
}

std::vector<TNodoCheque> TReturnedCheques::ReadCheques() const {
  std::vector<TNodoCheque> items;
  TTableStateGuard guard(detalle_);
  detalle_.SetIndexName("");
  detalle_.Refresh();
  for (detalle_.First(); !detalle_.Eof(); detalle_.Next()) {
    if (!Of(detalle_, code_, kCheque)) continue;
    TNodoCheque n;
    n.FechaEmision = detalle_.FieldByName("FCH_FECHA")->AsDateTime();
    n.FechaPago = detalle_.FieldByName("FCH_FECHAPAGO")->AsDateTime();
    n.Documento = detalle_.FieldByName("FCH_ORIGEN")->AsInteger() == 1
                      ? "ND:" + detalle_.FieldByName("FCH_NOTADEBITO")->AsString()
                      : "CH:" + detalle_.FieldByName("FCH_DOCUMENTO")->AsString();
    n.Monto = detalle_.FieldByName("FCH_MONTO")->AsCurrency();
    n.Detalle = detalle_.FieldByName("FCH_DETALLE")->AsString();
    n.NAuto = detalle_.FieldByName("FCH_AUTOINCREMENT")->AsInteger();
    items.push_back(std::move(n));
  }
  // The list sorts on the item text, the date as YYYYMMDD.
  std::stable_sort(items.begin(), items.end(), [](const TNodoCheque& a, const TNodoCheque& b) {
    return ItemKey(a.FechaEmision) < ItemKey(b.FechaEmision);
  });
  return items;
}

// The leading zeros make text order the same as date order: 5 March 2024 gives "20240305". The
// time of day is lost, so cheques of one day compare equal.
std::string TReturnedCheques::ItemKey(TDateTime fecha) {
  int y = 0, m = 0, d = 0;
  DecodeDate(fecha, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
  return text;
}

// The fraction is cut toward zero: 45010.75 less 45000.5 is 10.25 and gives 10. A replacement
// dated a day or more before the issue gives a negative count.
int TReturnedCheques::Dias(const TNodoCheque& cheque, TDateTime fecha_sistema) {
  const TDateTime hasta = cheque.FechaPago > 0 ? cheque.FechaPago : fecha_sistema;
  return static_cast<int>(std::trunc(hasta - cheque.FechaEmision));
}

Currency TReturnedCheques::Total(const std::vector<TNodoCheque>& items) {
  Currency total;
  for (const auto& item : items) total += item.Monto;
  return total;
}

TReturnedCheques::TSaldos TReturnedCheques::ReadSaldos(nuxtor::TNUXTORTable& receivables, const std::string& code,
                                                       const std::function<bool()>& check,
                                                       const std::function<void(int)>& meter) {
  TSaldos s;
  TTableStateGuard guard(receivables);  // range and index back also on an error
  receivables.SetIndexName("FCC_KEYTIPO");
  receivables.Refresh();
  if (!code.empty()) receivables.SetRange({Variant(code)}, {Variant(code)});
  // At least 1, so the percentage below cannot divide by zero.
  const int count = std::max(1, receivables.RecordCount());
  int read = 0;
  for (receivables.First(); !receivables.Eof() && !s.Cancelado; receivables.Next()) {
    const int kind = receivables.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
    const Currency saldo = receivables.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency();
    // Kinds outside both groups add nothing, though they still count for the meter and the check.
    // With 100 in kind 1 and 30 in kind 5, Neto() gives 70.
    if (kind >= 1 && kind <= 3) s.Saldo += saldo;
    else if ((kind >= 5 && kind <= 7) || kind == 11) s.Adelanto += saldo;
    ++read;
    // Widened before the product, because read * 100 would pass a 32-bit int after 21,474,836
    // rows. Row 50 of 200 gives 25.
    if (meter) meter(static_cast<int>(static_cast<int64_t>(read) * 100 / count));
    if (check && check()) s.Cancelado = true;
  }
  if (!code.empty()) receivables.CancelRange();
  return s;
}

std::vector<int> TReturnedCheques::BorrarItems(nuxtor::TNUXTORDatabase& database, const std::vector<int>& nautos,
                                               const std::function<void(int)>& before_delete) {
  std::vector<int> gone;
  TTableStateGuard guard(detalle_);
  detalle_.SetIndexName("");
  detalle_.Refresh();
  // Declared after the guard and so destroyed before it: on an exception the transaction ends
  // first, then the table's state is put back.
  TDataTransaction transaction(database, {&detalle_});
  for (detalle_.First(); !detalle_.Eof();) {
    const int nauto = detalle_.FieldByName("FCH_AUTOINCREMENT")->AsInteger();
    // Customer and kind are tested too, so a number that belongs to another customer or to a
    // summary row is passed over.
    if (!Of(detalle_, code_, kCheque) || std::find(nautos.begin(), nautos.end(), nauto) == nautos.end()) {
      detalle_.Next();
      continue;
    }
    if (before_delete) before_delete(nauto);
    // No Next follows: the loop goes on with the record that takes the deleted row's place, which
    // a Next would skip.
    detalle_.Delete();
    gone.push_back(nauto);
  }
  transaction.Commit();
  return gone;
}
