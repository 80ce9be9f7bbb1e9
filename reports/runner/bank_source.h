// TBankMovementSource: the bank movements a bank report covers, read from
// Stransbanco with the block's filters: the accounts (or payees) in the
// range, the six kinds, the dates, the reconciliation status, the document,
// the amount with its comparison, the payee, the concept and the user.
// Cheques, debit notes and bank debits take from the account; the other
// kinds add to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "reports/runner/report_block.h"
#include "reports/runner/report_content.h"

struct TBankMovement {
  std::string Account, AccountName;
  int Kind = 0;  // 0 CH, 1 ND, 2 DP, 3 NC, 4 DB, 5 TR
  std::string Document;
  int64_t Day = 0;  // QDate Julian day
  std::string Status;  // "X" reconciled, "P" pre-reconciled
  bool Deferred = false;
  std::string PayeeCode, Payee, ConceptCode, Concept;
  int32_t User = 0;
  std::string Clasificacion;  // FTB_CLASIFICACION where the table has it
  Currency Amount;  // as stored, positive
  int64_t Order = 0;  // the row's number, for equal dates
  bool SupplierPayee = false;  // paid to a supplier (FTB_ORIGENBENEFICIARIO)

  bool TakesFromAccount() const { return Kind == 0 || Kind == 1 || Kind == 4; }
  Currency Signed() const { return TakesFromAccount() ? -Amount : Amount; }
};

// "CH", "ND", "DP", "NC", "DB", "TR".
const char* BankKindAbbreviation(int kind);
// FTB_ORIGENBENEFICIARIO of a movement whose payee is a supplier (0: a payee
// of the bank's own list).
inline constexpr int kOrigenProveedor = 1;

class TBankMovementSource {
 public:
  // `by_concept`: the block's range is on the movements' concepts (code
  // or description by the order), not on the accounts.
  explicit TBankMovementSource(const TReportBlock& block, bool by_concept = false);

  // The movements passing every filter, by account (or payee), date, row;
  // with `before_desde` also those before the dates' start (the book's
  // opening balance), flagged by Day < dates.Desde.
  std::vector<TBankMovement> Read(const TReportDates& dates, TReportProgress& progress, bool before_desde = false);
  // The filters set, one line each, for the parameter sheet.
  std::vector<std::string> SheetLines() const;
  // Grouping by payees instead of accounts.
  bool ByPayee() const { return by_payee_; }

 private:
  bool InRange(const TBankMovement& m) const;
  bool Passes(const TBankMovement& m) const;

  const TReportBlock& b_;
  bool by_payee_ = false;
  bool by_concept_ = false;
  bool by_description_ = false;
  std::string desde_, hasta_;
  std::string clasificacion_;  // the classification asked, when the table has the field
};
