// TBankBalances: what the bank account balances window computes, with no
// display: the balances recalculated from the account's transactions, the
// deferred deposits, the range of its last 20 transactions, which controls
// the window enables, and its close question.
//
// Recalculation, over the account's rows of Stransbanco in FTB_KEYORDEN
// order (the table has no primary index; that index starts with the
// account): a reconciled row ("X") is skipped; cheques and debit notes
// (types 0, 1) count negative, the rest positive; a row waiting for its
// release date adds to the deposits in transit A (positive) or the deferred
// debits B (negative), any other to the released movements C; a row
// "INICIO" (the opening movement taken out of reconciliation) turns the
// reconciled balance P off (F = 0). The deferred deposits of the account
// (STransCuentas, key (1, account, true)) add to A. Then
//   current   = P·F + |A| − |B| + C − A
//   available = P·F + C − A
// with P the FX_COSTOINICIALINV of the account's SFixed row ("6", account).
// Sums are exact (Currency), so the stored values are the formulas to the
// fourth decimal.
//
// Every routine leaves the tables' index and range as it found them, an
// exception included. The recalculation posts the SFixed row directly, outside
// any save of the bank screen (which then sees it as changed: message 69).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// The outcome of a recalculation.
struct TBankRecalc {
  Currency Transit;    // |A|: Edit_Transito, FX_SALDOADELANTOEXT
  Currency Deferred;   // |B|: Edit_Diferido, FX_SALDOADELANTO
  Currency Current;    // Edit_SaldoActual, FX_SALDOMONEDAEXT
  Currency Available;  // Edit_SaldoDisponible, FX_SALDO
  bool Stored = false;  // the account's SFixed row existed and was written
};

// Which controls the window enables at a show.
struct TBalanceEnabling {
  bool Ultima = false;         // B_Ultima006 and GroupBox1
  bool Saldos = false;         // GroupBoxSaldos
  bool Fecha = false;          // Edit_UltimaConcilacion
  bool TransitDeferred = false;  // Edit_Transito and Edit_Diferido
  bool Actual = false;         // Edit_SaldoActual and Edit_SaldoDisponible
  bool Recalcular = false;     // B_Recalcular022 visible
};

// Progress of a long walk: started with the number of rows (shown only past
// 10), then one step per row, then finished.
struct TBalanceProgress {
  std::function<void(int rows)> Start;
  std::function<void()> Step;
  std::function<void()> Finish;
};

class TBankBalances {
 public:
  // The tables must be open and outlive the object: `transactions`
  // Stransbanco, `accounts` STransCuentas, `fixed` SFixed.
  TBankBalances(nuxtor::TNUXTORTable& transactions, nuxtor::TNUXTORTable& accounts, nuxtor::TNUXTORTable& fixed);

  // Recalculates the account's balances and, when its SFixed row exists,
  // writes transit, deferred, current and available into it (posted).
  TBankRecalc Recalculate(const std::string& account, const TBalanceProgress& progress = {});

  // The account's deferred deposits: FE_MONTO of the visible rows of key
  // (1, account, true).
  Currency LeerDepositosDiferidos(const std::string& account, const TBalanceProgress& progress = {});

  // Restricts the transactions to the account's last `count` rows: index
  // FTB_KEYORDEN, range (account, n) .. (account, 2^31 − 1). Answers how
  // many rows the range holds. The caller restores the index and range.
  int ActivarLastTen(const std::string& account, int count = 20);

  // The enabling rules of a show. `user` is ActiveUser; `source_op` the bank
  // screen's mode (0 browse, 1 include, 2 modify); `transit_enabled` whether
  // transit and deferred were enabled before this show (at creation: user
  // "1").
  static TBalanceEnabling Enabling(const std::string& user, uint8_t source_op, bool read_only, bool transit_enabled);

  // "Seguro de incluir el banco con un saldo conciliado al " + date + " de "
  // + the balance formatted "%18.<decimals>N" and trimmed.
  static std::string CloseQuestion(const std::string& date_text, Currency balance, int decimals);

 private:
  bool CountRows(int& rows);
  nuxtor::TNUXTORTable& transactions_;
  nuxtor::TNUXTORTable& accounts_;
  nuxtor::TNUXTORTable& fixed_;
};
