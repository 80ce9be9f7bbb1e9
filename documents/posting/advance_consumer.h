// TAdvanceConsumer: the advances (and, for customers, the layaway deposits)
// a posted document used as payment, consumed on the party's ledger rows.
// One class serves both ledgers; the side decides the prefix of the fields,
// the SFixed kind of the party's totals, the origin mark and the sign and
// counters of the exchange-difference notes:
//   customers  "FCC", "9", origin 2; local balance left above 0: debit note
//              (kind 2, "NO_NOTASDEBITO"), below 0: credit note (kind 5,
//              "NO_NOTASCREDITO");
//   suppliers  "FCP", "A", origin 3; the reverse sign, "NO_NOTASDEBITOPROV"
//              and "NO_NOTASCREDITOPROV".
//
// A walk lives for one call: the remaining local and foreign amounts, the
// local equivalent of what was taken in foreign currency, the arithmetic of
// a handed-over token and the first-call flag.
//
// Invariants:
//  1. The ledger's index and range are put back when a walk ends, also on
//     failure.
//  2. A row is edited only with a use above 0 (a walk in the foreign
//     currency stops when its foreign remainder is used up).
//  3. A note is written as a master row between the walk's rows; the walk
//     returns to its row through a bookmark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/cuentas_record.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class PostingRun;
class TKelvoDataModules;
class ClassicPaymentModel;

class TAdvanceConsumer {
 public:
  enum class TSide { Customers, Suppliers };
  // The tag of a currency group whose advances were chosen in the new
  // payment window (its hint then holds the token).
  static constexpr int32_t kHandedOverTag = 2147483647;

  // `ledger` is the side's open ledger table; `cx` the step's working
  // record; `write_note` writes `cx` as a master row.
  TAdvanceConsumer(PostingRun& run, TKelvoDataModules& modules, TSide side, nuxtor::TNUXTORTable& ledger,
                   RegCuentasX& cx, std::function<void()> write_note);

  // The advances used: `local` in local currency, `foreign` in the foreign
  // one, at `factor`.
  void UpdateMontoPagosAdelantados(Currency local, Currency foreign, Currency factor);
  // Customers: the layaway deposits of ListApartadosUpdate used, `amount`
  // being the sum of the layaway payment lines.
  void UpdateMontoApartados(Currency amount);

  // ---- Routines of the walks (public for the tests).
  bool GetSaldoControl();
  // "arithmetic\tfactor\tforeign amount".
  void BuildTokenNewPago(const std::string& hint);
  bool AdelantoSeleccionado(int32_t row) const;
  bool OkMonedaAdelanto(const std::string& currency) const;
  bool ChequerDiferencialCambiario(bool check);
  void GenerarNotaDeCreditoCambiaria(int32_t kind, const std::string& caption, const std::string& counter,
                                     Currency amount);
  // `amount` lowers the balance of the current layaway or deposit row.
  void UpdateMontoApartado(Currency& amount, bool difference, bool clear);
  bool ExisteDiferencialCambiario(Currency amount);

  // Working values of the walk (read by the tests).
  Currency RemainingLocal, RemainingForeign, LocalEquivalent, Factor, Used;
  int32_t Arithmetic = 0;

 private:
  bool Customers() const { return side_ == TSide::Customers; }
  nuxtor::TField& F(const char* suffix);
  ClassicPaymentModel* Classic() const;
  bool HandedOver() const;
  bool ForeignChosen() const;  // the currency group visible with item 1
  std::string Party() const;
  // Posts the row in edit, then, when `note`, writes the prepared note and
  // returns to the row.
  void PostRow(bool note);
  void UpdateFixed(Currency local, Currency foreign);

  PostingRun& run_;
  TKelvoDataModules& modules_;
  TSide side_;
  nuxtor::TNUXTORTable& ledger_;
  RegCuentasX& cx_;
  std::function<void()> write_note_;
  std::string prefix_;
  bool first_call_ = true;
};
