// Rows 2 (payables) and 3 (receivables) of a period closing: the withholding
// tables copied to history and emptied when asked; with the statement's
// option ticked and a new period after the current end, the statement is
// emptied and refilled with its open entries only (their document amounts
// become their balances), payables also keeping the entries booked in the
// new period, their accounting distribution and the financial-transactions
// tax records of the new dates. Otherwise the statement, SAdmCuentas and
// SIGTF are only copied.
//
// The engine restarts auto-increment numbers at 1 after an emptying, so a
// carried entry's new identity may equal another entry's old one: the
// collection-sheet and payment-order lines are moved once, after every entry
// is carried, by the old → new map (lines of entries not carried stay).
//
// No Qt.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "closing/cierre_steps.h"
#include "core/money.h"

class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

class TCierreCuentas {
 public:
  explicit TCierreCuentas(TSistemaFiles& sistema) : sistema_(sistema) {}

  // Row 2 or 3.
  void Row(int index, TCierreContext& context);

  // The balance counts when either amount, cut to the amount decimals, is
  // above 0.
  static bool CheckSaldo(Currency saldo, Currency saldo_ext);
  // Whether an entry of `kind` is carried (`proveedores` the payables side).
  static bool OkTransaccionCuenta(bool proveedores, int32_t kind, bool saldo, bool libro);

  // The tables these rows write besides their own.
  static std::vector<std::string> Tables();

  // Every row of `table` whose `field` is a key of `map` gets its value,
  // each row moved once: the rows are found first, then changed.
  static void RepointByMap(nuxtor::TNUXTORTable& table, const char* field, const std::map<int32_t, int32_t>& map);

  // The old → new identities of the last statement closed.
  std::map<int32_t, int32_t> Identidades;

 private:
  void CloseArchivosRetencion(int side, TCierreContext& context);
  void ProcesarTransaccionesFinancieras(TCierreContext& context);
  void ProcessCuentas(bool proveedores, TCierreContext& context);
  TSistemaFiles& sistema_;
};
