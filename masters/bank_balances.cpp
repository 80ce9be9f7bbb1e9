/*
 * Computes the balances of a bank account from its transactions and deferred account lines, and
 * keeps them in the account's SFixed row. Recalculate walks the transactions, adds the sum from
 * LeerDepositosDiferidos, and then combines both with the stored opening balance. The three tables
 * are references shared with the caller, so these walks run under state guards; ActivarLastTen
 * instead leaves its range active for the caller. Enabling and CloseQuestion hold the window's
 * rules and touch no table.
 */
#include "masters/bank_balances.h"

#include <limits>

#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// First part of the SFixed key; the account code is the second.
constexpr const char* kFixedBankType = "6";

Currency Abs(Currency value) { return value < Currency() ? -value : value; }

// Runs Finish on every path out of a walk.
struct TProgressScope {
  const TBalanceProgress& progress;
  // Each callback may be left unset, so it is tested before every call. The reference must stay
  // valid for the whole walk.
  ~TProgressScope() {
    if (progress.Finish) progress.Finish();
  }
};

}  // namespace

TBankBalances::TBankBalances(nuxtor::TNUXTORTable& transactions, nuxtor::TNUXTORTable& accounts,
                             nuxtor::TNUXTORTable& fixed)
    : transactions_(transactions), accounts_(accounts), fixed_(fixed) {}

// Start and end share the key (1, account, true) on FE_KEYDIFERIDO. Rows without FE_VISIBLE
// advance the progress but add nothing.
Currency TBankBalances::LeerDepositosDiferidos(const std::string& account, const TBalanceProgress& progress) {
  TTableStateGuard guard(accounts_);
  accounts_.SetIndexName("FE_KEYDIFERIDO");
  const nuxtor::Variant key[] = {nuxtor::Variant(1), nuxtor::Variant(account), nuxtor::Variant(true)};
  accounts_.SetRange({key[0], key[1], key[2]}, {key[0], key[1], key[2]});
  TProgressScope scope{progress};
  if (progress.Start) progress.Start(accounts_.RecordCount());
  nuxtor::TField* visible = accounts_.FieldByName("FE_VISIBLE");
  nuxtor::TField* amount = accounts_.FieldByName("FE_MONTO");
  Currency total;
  for (accounts_.First(); !accounts_.Eof(); accounts_.Next()) {
    if (progress.Step) progress.Step();
    if (visible->AsBoolean()) total += amount->AsCurrency();
  }
  accounts_.CancelRange();
  return total;
}

// Rows with FTB_STATUSLIBERACION set go to `a` when incoming and to `b` when outgoing; the others
// add up, signed, in `c`. `f` switches the stored opening balance on (1) or off (0).
TBankRecalc TBankBalances::Recalculate(const std::string& account, const TBalanceProgress& progress) {
  Currency a, b, c;
  int64_t f = 1;
  {
    TTableStateGuard guard(transactions_);
    transactions_.SetIndexName("FTB_KEYORDEN");
    transactions_.SetRange({nuxtor::Variant(account)}, {nuxtor::Variant(account)});
    TProgressScope scope{progress};
    if (progress.Start) progress.Start(transactions_.RecordCount());
    nuxtor::TField* status = transactions_.FieldByName("FTB_STATUS");
    nuxtor::TField* type = transactions_.FieldByName("FTB_TIPO");
    nuxtor::TField* waiting = transactions_.FieldByName("FTB_STATUSLIBERACION");
    nuxtor::TField* amount = transactions_.FieldByName("FTB_MONTO");
    nuxtor::TField* document = transactions_.FieldByName("FTB_DOCUMENTO");
    for (transactions_.First(); !transactions_.Eof(); transactions_.Next()) {
      if (progress.Step) progress.Step();
      // Skipped before the INICIO test below, so a row with status "X" neither counts nor switches
      // off the opening balance.
      if (status->AsString() == "X") continue;
      const int kind = type->AsInteger();
      const bool negative = kind == 0 || kind == 1;
      const Currency value = amount->AsCurrency();
      if (waiting->AsBoolean()) {
        if (negative) {
          b -= value;
        } else {
          a += value;
        }
      } else {
        c += negative ? -value : value;
      }
      // The INICIO row already brings the opening amount into the sums. With 1000 stored and an
      // INICIO row of 1000, `f` = 0 keeps the total at 1000 instead of 2000.
      if (document->AsString() == "INICIO") f = 0;
    }
    transactions_.CancelRange();
  }
  a += LeerDepositosDiferidos(account, progress);
  // Captures the sums by reference, so it must be called after the deferred lines are added. With
  // p 1000, f 1, a 80, b 50 and c 200: Transit 80, Deferred 50, Current 1000 + 80 - 50 + 200 - 80
  // = 1150, Available 1000 + 200 - 80 = 1120.
  auto balances = [&](Currency p, TBankRecalc& out) {
    const Currency base = p * f;
    out.Transit = Abs(a);
    out.Deferred = Abs(b);
    out.Current = base + Abs(a) - Abs(b) + c - a;
    out.Available = base + c - a;
  };
  TBankRecalc result;
  TTableStateGuard guard(fixed_);
  fixed_.SetIndexName("");
  fixed_.Refresh();
  // Without an SFixed row the opening balance counts as zero and nothing is written.
  if (!fixed_.FindKey({nuxtor::Variant(std::string(kFixedBankType)), nuxtor::Variant(account)})) {
    balances(Currency(), result);
    return result;
  }
  fixed_.Edit();
  try {
    balances(fixed_.FieldByName(GetFieldBancos(0))->AsCurrency(), result);
    fixed_.FieldByName(GetFieldBancos(1))->SetAsCurrency(result.Transit);
    fixed_.FieldByName(GetFieldBancos(2))->SetAsCurrency(result.Deferred);
    fixed_.FieldByName(GetFieldBancos(3))->SetAsCurrency(result.Current);
    fixed_.FieldByName(GetFieldBancos(4))->SetAsCurrency(result.Available);
    fixed_.Post();
  } catch (...) {
    // Releases the row if it is still being edited, then passes the error on.
    if (Editing(fixed_)) fixed_.Cancel();
    throw;
  }
  result.Stored = true;
  return result;
}

// Requires `count` of at least 1. An account with no more rows than that keeps its full range, and
// its real row count is returned.
int TBankBalances::ActivarLastTen(const std::string& account, int count) {
  transactions_.SetIndexName("FTB_KEYORDEN");
  transactions_.Refresh();
  transactions_.SetRange({nuxtor::Variant(account)}, {nuxtor::Variant(account)});
  const int rows = transactions_.RecordCount();
  if (rows <= count) return rows;
  transactions_.Last();
  // One step fewer than `count`, since Last already stands on the final row. With 50 rows numbered
  // 1 to 50 and `count` 20, 19 steps back reach 31, and the new range runs from 31 upwards.
  for (int i = 1; i < count; ++i) transactions_.Prior();
  const int32_t first = transactions_.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  transactions_.SetRange({nuxtor::Variant(account), nuxtor::Variant(first)},
                         {nuxtor::Variant(account), nuxtor::Variant(std::numeric_limits<int32_t>::max())});
  return count;
}

// Mode 1 opens the date and closes the summary, transit, deferred and current balances; other
// modes do the reverse, transit and deferred still needing `transit_enabled`. Recalculation needs
// both user "1" and mode 2.
TBalanceEnabling TBankBalances::Enabling(const std::string& user, uint8_t source_op, bool read_only,
                                         bool transit_enabled) {
  TBalanceEnabling e;
  const bool including = source_op == 1;
  e.Ultima = !including;
  e.Saldos = !read_only;
  e.Fecha = including;
  e.TransitDeferred = transit_enabled && !including;
  e.Actual = !e.Fecha;
  e.Recalcular = user == "1" && source_op == 2;
  return e;
}

std::string TBankBalances::CloseQuestion(const std::string& date_text, Currency balance, int decimals) {
  // With 2 decimals the format is "%18.2N"; the padding up to 18 places is cut off below so that
  // it does not show inside the sentence.
  const std::string amount = Format("%18." + std::to_string(decimals) + "N", {balance});
  const std::size_t first = amount.find_first_not_of(' ');
  const std::size_t last = amount.find_last_not_of(' ');
  const std::string trimmed = first == std::string::npos ? std::string() : amount.substr(first, last - first + 1);
  return "Seguro de incluir el banco con un saldo conciliado al " + date_text + " de " + trimmed;
}
