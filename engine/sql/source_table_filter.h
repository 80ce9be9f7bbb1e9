// TSourceTableFilter: one condition placed on a source table of a query
// (a WHERE condition or a join condition), in its filter form. The source
// table tests every record it reads against its filters; a filter that an
// index of the table serves also narrows the records read to a key range of
// that index, so that a lookup or a join reads through the index instead of
// scanning the table.
//
// An index serves a term of the filter's top-level AND chain when the term
// compares a column of the table with a constant (=, <, <=, >, >=,
// BETWEEN, or a text prefix from LIKE 'AB%') and the column leads an
// ascending index. Text columns are served for equality always and for a
// prefix only by a byte-ordered index of the same case sensitivity; other
// text comparisons follow the byte order of evaluation, not the index's.
// The level is olFull when every term is served, olPartial when some are,
// olNone otherwise.
//
// The range is always a superset of the records the condition admits, so
// a served filter never changes what is read, only how much. The whole
// condition is evaluated per record unless the range is exactly the
// condition (RangeIsExact): then every record the range yields passes.
//
// Constants that come from another table's current row keep the expression
// they came from (ParamExpToken); ResetData evaluates them again for the
// new row.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_tokens.h"

namespace nuxtor {

class TDataQuery;
class TSourceTable;

class TSourceTableFilter {
 public:
  // Takes `tokens` (the filter form of a condition on `table`, whose cursor
  // is open) and works out how far an index serves it.
  TSourceTableFilter(TSourceTable* table, TExpToken* tokens);
  TSourceTableFilter(const TSourceTableFilter&) = delete;
  TSourceTableFilter& operator=(const TSourceTableFilter&) = delete;

  TExpToken* Tokens() const { return FTokens.get(); }
  TOptimizeLevel Level() const { return FLevel; }
  // Index position of the key range, or -1 when no index serves the filter.
  int32_t RangeIndexPos() const { return FRangeIndexPos; }

  // Evaluates every linked constant again from the current rows.
  void ResetData(TDataQuery& query);
  // Changes with every ResetData: a range applied at the same version is
  // still the filter's range.
  uint64_t ValuesVersion() const { return FValuesVersion; }
  // True when the table's current record buffer satisfies the filter.
  bool Passes(TDataQuery& query);
  // Sets the cursor's range on RangeIndexPos() (selected by the caller)
  // from the constants' present values; false when they give no usable
  // bound (then the caller reads without a range). Without `reposition`
  // the cursor's position is left to the caller, who sets it next.
  bool ApplyRange(bool reposition = true);
  // Whether the range last applied admits exactly the records the
  // condition admits: every term is an inclusive bound (=, >=, <=,
  // BETWEEN) on the range field, one bound each way, from non-null
  // constants of the field's own type that the key holds whole: integers,
  // or text compared byte by byte (locale 0, both sides case-sensitive).
  bool RangeIsExact() const { return FRangeExact; }

 private:
  struct TBound {
    TExpToken* Constant = nullptr;  // in FTokens
    bool Low = false;
    bool High = false;
    int32_t PartialLength = 0;  // a text prefix of that many characters
    bool Inclusive = true;      // the bound's own value is admitted (not > or <)
    bool CaseInsensitive = false;
  };
  // RangeIsExact for the bounds `low` and `high` that ApplyRange uses;
  // `low_record` holds the low bound's value as the key was built from it.
  bool ExactBounds(const TBound* low, const TBound* high, const uint8_t* low_record) const;
  // Whether `term` can bound the range; appends its bounds when it can.
  bool ServedTerm(TExpToken* term, std::vector<TBound>& bounds, uint16_t& field_number, uint8_t& field_type) const;
  // The ascending index led by `field_number` fit for `bounds`; -1 when none.
  int32_t FindIndex(uint16_t field_number, const std::vector<TBound>& bounds) const;

  TSourceTable* FTable;
  TExpTokenTree FTokens;
  TOptimizeLevel FLevel = olNone;
  int32_t FRangeIndexPos = -1;
  uint16_t FRangeFieldNumber = 0;
  std::vector<TBound> FBounds;  // bounds on the range field
  uint8_t FRangeFieldType = 0;  // the range field's expression type
  bool FAllTermsOnRange = false;  // every term bounds the range field
  bool FRangeExact = false;
  uint64_t FValuesVersion = 0;
  // Work areas of ApplyRange and ExactBounds, kept so that placing the
  // range for every row of a join allocates nothing.
  std::vector<uint8_t> FValue;
  std::vector<uint8_t> FStart;
  std::vector<uint8_t> FEnd;
  mutable std::vector<uint8_t> FStored;
};

// Re-evaluates every constant of `tree` that keeps its source expression.
void ResetLinkedConstants(TExpToken* tree, TDataQuery& query);

}  // namespace nuxtor
