/*
 * Turns a condition on one table into a key range on one of its indexes and tests records against
 * the whole condition. The constructor splits the condition at its top-level ANDs, finds the terms
 * an index can serve and collects the bounds for one chosen index. ApplyRange later writes the
 * present values of those bounds into key records and sets the range on the cursor. The range may
 * admit too many records, so Passes evaluates the full condition unless ExactBounds has shown the
 * two to be equal. For a join, ResetData must bring the linked constants up to date before the
 * range is applied again.
 */
#include "engine/sql/source_table_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/filter_preparation.h"
#include "engine/sql/source_table.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/data_table.h"

namespace nuxtor {

namespace {

bool IsFieldOf(const TExpToken* token, const TSourceTable* table) {
  return token != nullptr && token->TokenType == etFIELD && token->DataSource == table;
}

// Constants linked to another table's column count as well; their values change between uses, but
// the token stays the same.
bool IsUsableConstant(const TExpToken* token) { return token != nullptr && token->TokenType == etCONST; }

// A number an integer field cannot hold (9.5, or past the field's range)
// bounds its range rounded outward: up for a low bound, down for a high one,
// held to the field's range. The range then holds every record the
// comparison admits, and those records are still tested.
bool IsRoundedBound(const TExpToken& constant, uint8_t field_type) {
  using expression_values::IsIntegerType;
  // Infinity and NaN are refused, as they have no integer to round to.
  return IsIntegerType(field_type) &&
         (IsIntegerType(constant.DataType) || constant.DataType == dtFloat || constant.DataType == dtBCD) &&
         std::isfinite(ConvertToExtended(constant.DataType, constant.Value()));
}

void WriteRoundedBound(const TExpToken& constant, uint8_t field_type, bool low, uint8_t* value) {
  const long double number = ConvertToExtended(constant.DataType, constant.Value());
  // For 9.5 a low bound becomes 10 and a high bound 9, and no integer that the comparison admits
  // is lost.
  const long double rounded = low ? std::ceil(number) : std::floor(number);
  const auto held = [&](long double least, long double most) {
    // The clamp comes before the cast, so the narrowing that follows cannot wrap. For a dtSmallInt
    // field 40000 is held to 32767 and for a dtWord field -3 to 0; a record that sits on such a
    // limit is still tested by evaluation.
    return static_cast<int64_t>(std::clamp(rounded, least, most));
  };
  switch (field_type) {
    case dtSmallInt: {
      const auto v = static_cast<int16_t>(held(INT16_MIN, INT16_MAX));
      std::memcpy(value, &v, sizeof v);
      break;
    }
    case dtWord: {
      const auto v = static_cast<uint16_t>(held(0, UINT16_MAX));
      std::memcpy(value, &v, sizeof v);
      break;
    }
    case dtInteger: {
      const auto v = static_cast<int32_t>(held(INT32_MIN, INT32_MAX));
      std::memcpy(value, &v, sizeof v);
      break;
    }
    default: {
      const int64_t v = held(static_cast<long double>(INT64_MIN), static_cast<long double>(INT64_MAX));
      std::memcpy(value, &v, sizeof v);
      break;
    }
  }
}

// Texts are cut to the field's size; any other value must be of the field's
// own type to be written into a key, or a number an integer field rounds.
bool KeyableConstant(const TExpToken& constant, uint8_t field_type) {
  if (constant.InvalidValue) return false;
  if (constant.DataType == field_type || constant.DataType == dtString || constant.IsNull) return true;
  return IsRoundedBound(constant, field_type);
}

// Conjuncts of the top-level AND chain, left to right.
void CollectTerms(TExpToken* token, std::vector<TExpToken*>& terms) {
  if (token == nullptr) return;
  // Only AND is opened: `a AND (b AND c)` gives a, b and c, whereas `a OR b` stays one term. An
  // empty tree gives no terms at all.
  if ((token->TokenType == etBINARY) && token->TokenOperator == eoAND) {
    CollectTerms(token->LeftExpToken, terms);
    CollectTerms(token->RightExpToken, terms);
    return;
  }
  terms.push_back(token);
}

}  // namespace

// Refreshes in place the constants that stand for values of other tables, each from the source
// token it is linked to. The tokens must not be replaced, because the bounds of a filter point
// straight at them.
void ResetLinkedConstants(TExpToken* tree, TDataQuery& query) {
  if (tree == nullptr) return;
  if (tree->TokenType == etCONST && tree->ParamExpToken != nullptr) {
    TExpToken* source = tree->ParamExpToken;
    EvaluateExpressionToken(source, nullptr, &query, TDataQuery::EvaluateExpressionFieldData,
                            static_cast<uint32_t>(query.FLocaleID));
    // A value that needs no conversion is taken as it is, as the general
    // path would (which also builds a literal text nobody reads here).
    if (source->DataType == dtString || source->DataType == tree->DataType) {
      tree->CopyValue(*source);
      return;
    }
    if (source->IsNull) {
      // The constant keeps its own type through a null, so that the next value is again converted
      // to the type the comparison expects.
      const uint8_t type = tree->DataType;
      tree->CopyValue(*source);
      tree->DataType = type;
      return;
    }
    TExpTokenTree fresh(ConvertedConstant(tree, source));
    tree->CopyValue(*fresh);
    // The mark is carried over explicitly: a value that could not be converted faithfully must not
    // become a key bound, and KeyableConstant goes by this mark.
    tree->InvalidValue = fresh->InvalidValue;
    return;
  }
  ResetLinkedConstants(tree->LeftExpToken, query);
  ResetLinkedConstants(tree->RightExpToken, query);
  for (TExpToken* argument : tree->ArgumentExpTokens) ResetLinkedConstants(argument, query);
}

// The first served term decides the index and field of the range, and later terms add bounds only
// for that same pair. With indexes on x and y, `x >= 1 AND x <= 5 AND y = 2` has three served
// terms and so olFull, but the range covers x alone. FAllTermsOnRange is then false and y is left
// to evaluation.
TSourceTableFilter::TSourceTableFilter(TSourceTable* table, TExpToken* tokens) : FTable(table), FTokens(tokens) {
  std::vector<TExpToken*> terms;
  CollectTerms(FTokens.get(), terms);
  size_t served = 0;
  size_t on_range = 0;
  for (TExpToken* term : terms) {
    std::vector<TBound> bounds;
    uint16_t field_number = 0;
    uint8_t field_type = 0;
    if (!ServedTerm(term, bounds, field_number, field_type)) continue;
    const int32_t index_pos = FindIndex(field_number, bounds);
    if (index_pos < 0) continue;
    ++served;
    if (FRangeIndexPos < 0) {
      FRangeIndexPos = index_pos;
      FRangeFieldNumber = field_number;
      FRangeFieldType = field_type;
    }
    if (field_number == FRangeFieldNumber && index_pos == FRangeIndexPos) {
      FBounds.insert(FBounds.end(), bounds.begin(), bounds.end());
      ++on_range;
    }
  }
  FAllTermsOnRange = !terms.empty() && on_range == terms.size();
  if (served == 0)
    FLevel = olNone;
  else
    FLevel = served == terms.size() ? olFull : olPartial;
}

// Recognises a term that compares a column of this table with a constant and gives its bounds,
// field number and type. The outputs count only when it returns true. Any other form, such as <>
// or a comparison of two columns, is left to evaluation.
bool TSourceTableFilter::ServedTerm(TExpToken* term, std::vector<TBound>& bounds, uint16_t& field_number,
                                    uint8_t& field_type) const {
  if (term->TokenType == etEXTBINARY && term->TokenOperator == eoBETWEEN) {
    TExpToken* field = term->GetArgumentExpToken(0);
    TExpToken* low = term->GetArgumentExpToken(1);
    TExpToken* high = term->GetArgumentExpToken(2);
    if (!IsFieldOf(field, FTable) || !IsUsableConstant(low) || !IsUsableConstant(high)) return false;
    // Text columns are served for equality alone, here and in the comparisons below.
    if (field->DataType == dtString) return false;
    field_number = field->FieldNumber;
    field_type = field->DataType;
    bounds.push_back({low, true, false, 0});
    bounds.push_back({high, false, true, 0});
    return true;
  }
  if (term->TokenType != etBINARY && term->TokenType != etCOMPARE) return false;
  TExpToken* field = term->LeftExpToken;
  TExpToken* constant = term->RightExpToken;
  TExpOperator op = term->TokenOperator;
  if (IsFieldOf(constant, FTable) && IsUsableConstant(field)) {
    // With the constant on the left the sides are exchanged for the reading only, and the tree
    // stays as it is: `5 < x` is taken as `x > 5`, a low bound.
    std::swap(field, constant);
    op = MirroredCompareOperator(op);
  }
  if (!IsFieldOf(field, FTable) || !IsUsableConstant(constant)) return false;
  field_number = field->FieldNumber;
  field_type = field->DataType;
  const int32_t partial = term->TokenType == etCOMPARE ? term->PartialLength : 0;
  if (field->DataType == dtString && op != eoEQ) return false;
  const bool nocase = term->CaseInsensitive;
  switch (op) {
    // An equality is one bound in both directions. ApplyRange and ExactBounds recognise it by `low
    // == high`.
    case eoEQ: bounds.push_back({constant, true, true, partial, true, nocase}); return true;
    case eoGT:
    case eoGE: bounds.push_back({constant, true, false, 0, op == eoGE, nocase}); return true;
    case eoLT:
    case eoLE: bounds.push_back({constant, false, true, 0, op == eoLE, nocase}); return true;
    default: return false;
  }
}

// Returns the first position whose leading key field is the column in ascending order, or -1.
// Further key fields do not matter, so an index on (x, y) serves a condition on x.
int32_t TSourceTableFilter::FindIndex(uint16_t field_number, const std::vector<TBound>& bounds) const {
  TDataCursor& cursor = *FTable->FDataCursor;
  const bool prefix = std::any_of(bounds.begin(), bounds.end(), [](const TBound& b) { return b.PartialLength > 0; });
  const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(field_number);
  const int32_t count = cursor.GetDataTable()->GetIndexCount();
  for (int32_t pos = 0; pos <= count && pos < kIndexSlotCount - 1; ++pos) {
    const TIndexDefinition& index = cursor.GetIndexDefinition(pos);
    if (index.KeyFieldCount < 1 || index.KeyFields[0] != field_number || index.KeyDescendingFields[0] ||
        index.KeyDescending) {
      continue;
    }
    // A prefix keeps its keys together only in byte order.
    if (prefix && field.DataType == dtString &&
        (cursor.GetLocaleID() != 0 || index.KeyCaseInsensitive)) {
      continue;
    }
    return pos;
  }
  return -1;
}

void TSourceTableFilter::ResetData(TDataQuery& query) {
  ResetLinkedConstants(FTokens.get(), query);
  // The count tells a range built from earlier values apart from one built from the present ones,
  // so an unchanged range can be kept.
  ++FValuesVersion;
}

// Needs the record in the table's current record buffer. A condition that comes out null rejects
// the record, just as false does.
bool TSourceTableFilter::Passes(TDataQuery& query) {
  TExpToken* root = FTokens.get();
  EvaluateExpressionToken(root, FTable->FCurRecordBuffer.data(), &query, TDataQuery::EvaluateExpressionFieldData,
                          static_cast<uint32_t>(query.FLocaleID));
  return !root->IsNull && expression_values::ReadWordValue(*root) != 0;
}

// Answers whether the range admits exactly the records the condition admits, which makes
// evaluation needless. `n BETWEEN 3 AND 7` on an integer column can qualify; `n > 3` cannot, as it
// has no high bound. When in doubt the answer is false, which costs an evaluation but no
// correctness.
bool TSourceTableFilter::ExactBounds(const TBound* low, const TBound* high, const uint8_t* low_record) const {
  if (FLevel != olFull || !FAllTermsOnRange || low == nullptr || high == nullptr) return false;
  // A second bound the same way is tested only by evaluation.
  size_t lows = 0;
  size_t highs = 0;
  for (const TBound& bound : FBounds) {
    lows += bound.Low ? 1 : 0;
    highs += bound.High ? 1 : 0;
  }
  // ApplyRange uses one bound each way. In `n >= 3 AND n <= 7 AND n <= 5` it takes 7 for the high
  // end, so the records with 6 and 7 still have to be tested.
  if (lows != 1 || highs != 1) return false;
  TDataCursor& cursor = *FTable->FDataCursor;
  const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(FRangeFieldNumber);
  // An equality is one bound both ways: one check serves both.
  const TBound* const bounds[] = {low, high};
  for (const TBound* bound : std::span(bounds, low == high ? 1 : 2)) {
    const TExpToken& constant = *bound->Constant;
    if (!bound->Inclusive || bound->PartialLength > 0 || constant.IsNull || constant.InvalidValue ||
        constant.DataType != FRangeFieldType)
      return false;
    if (FRangeFieldType == dtString) {
      // Keys hold the text's bytes: equal keys are equal texts only when
      // the text fits the field and both sides compare bytes.
      const std::string_view text = expression_values::TextValue(constant);
      // A text as long as the field's size would have been cut in the key, and the key would then
      // stand for a shorter text.
      if (text.empty() || text.size() >= field.DataSize || bound->CaseInsensitive) return false;
      if (cursor.GetLocaleID() != 0 || FTable->FDataQuery->FLocaleID != 0 ||
          cursor.GetIndexDefinition(FRangeIndexPos).KeyCaseInsensitive)
        return false;
      // The record the key was built from must hold the text unchanged
      // (trailing blanks, for one, are not kept).
      FStored.assign(static_cast<size_t>(field.DataSize) + 1, 0);
      bool blank = true;
      cursor.GetPhysicalField(FRangeFieldNumber, low_record, blank, FStored.data());
      if (blank || std::string_view(reinterpret_cast<const char*>(FStored.data())) != text) return false;
    } else if (!expression_values::IsIntegerType(FRangeFieldType)) {
      return false;
    }
  }
  return true;
}

// Returns false and leaves the cursor's range alone when no usable bound is present. It does not
// select the index FRangeIndexPos itself; that is up to the caller.
bool TSourceTableFilter::ApplyRange(bool reposition) {
  // Cleared first, so that every early return, and the prefix range too, leaves the records to be
  // evaluated.
  FRangeExact = false;
  if (FRangeIndexPos < 0 || FBounds.empty()) return false;
  TDataCursor& cursor = *FTable->FDataCursor;
  const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(FRangeFieldNumber);
  const TBound* low = nullptr;
  const TBound* high = nullptr;
  for (const TBound& bound : FBounds) {
    // A clamped constant no longer says where its records are, nor one of
    // another type that makes no key of the field's.
    if (!KeyableConstant(*bound.Constant, FRangeFieldType)) continue;
    // The first usable bound each way wins, not the tightest. For `x > 3 AND x > 10` the range
    // begins at 3 and evaluation rejects what lies up to 10.
    if (bound.Low && low == nullptr) low = &bound;
    if (bound.High && high == nullptr) high = &bound;
  }
  if (low == nullptr && high == nullptr) return false;
  const size_t record_size = static_cast<size_t>(cursor.GetRecordSize());
  std::vector<uint8_t>& value = FValue;
  value.assign(std::max<size_t>(field.DataSize, 1) + 1, 0);
  const auto record_of = [&](const TBound* bound, bool as_low, std::vector<uint8_t>& record) {
    record.assign(record_size, 0);
    cursor.ClearRecord(record.data());
    const TExpToken& constant = *bound->Constant;
    // A null constant is stored as a null field, without reading the constant's value.
    if (constant.IsNull) {
      cursor.PutPhysicalField(FRangeFieldNumber, record.data(), nullptr);
      return;
    }
    // The buffer is shared by both ends, so bytes of a longer earlier value must not remain behind
    // a shorter one.
    std::fill(value.begin(), value.end(), 0);
    if (constant.DataType != field.DataType && IsRoundedBound(constant, field.DataType)) {
      WriteRoundedBound(constant, field.DataType, as_low, value.data());
    } else if (field.DataType == dtString) {
      const std::string_view text = expression_values::TextValue(constant);
      // The last byte of the field stays zero: with a size of 11, a text of 15 bytes keeps its
      // first 10.
      const size_t length = std::min(text.size(), static_cast<size_t>(field.DataSize) - 1);
      std::memcpy(value.data(), text.data(), length);
    } else {
      // The smaller of the two sizes is copied, so neither the constant nor the buffer is overrun.
      std::memcpy(value.data(), constant.Value(),
                  std::min(static_cast<size_t>(field.DataSize), static_cast<size_t>(constant.ValueBufferSize())));
    }
    cursor.PutPhysicalField(FRangeFieldNumber, record.data(), value.data());
  };
  std::vector<uint8_t>& start = FStart;
  std::vector<uint8_t>& end = FEnd;
  if (low != nullptr) record_of(low, true, start);
  // An equality bounds both ends with one value; only a rounded bound
  // differs between its low and its high record.
  const bool same = low == high && !(low->Constant->DataType != field.DataType &&
                                     IsRoundedBound(*low->Constant, field.DataType));
  if (high != nullptr && !same) record_of(high, false, end);
  // When one record serves both ends, `end` was not written in this call and may hold values of an
  // earlier one, so the start record is used instead.
  const uint8_t* const end_record = same ? start.data() : end.data();
  if (low != nullptr && low->PartialLength > 0) {
    // A prefix: from the prefix itself to the highest key that begins with it.
    std::vector<uint8_t> low_key(cursor.GetKeySize(), 0);
    cursor.GetKeyValues(start.data(), low_key.data());
    std::vector<uint8_t> high_key = low_key;
    // The comparison covers one key byte ahead of the text plus the prefix. For a partial length
    // of 3, key bytes 0 to 3 are kept and the rest become 00 in the low key and FF in the high
    // key.
    const size_t compared = 1 + static_cast<size_t>(low->PartialLength);
    for (size_t i = std::min(compared, low_key.size()); i < low_key.size(); ++i) {
      low_key[i] = 0x00;
      high_key[i] = 0xFF;
    }
    cursor.SetRange(true, low_key.data(), 0, high_key.data(), 0, reposition);
    return true;
  }
  // A missing bound leaves its end open. Whether a bound is inclusive is not passed on: for `x >
  // 5` the range starts at the key of 5, and evaluation drops the records equal to 5.
  cursor.SetRange(false, low != nullptr ? start.data() : nullptr, 1, high != nullptr ? end_record : nullptr, 1,
                  reposition);
  // If there is no low bound, `start` may be left from an earlier call, but ExactBounds then
  // returns false before it looks at the record.
  FRangeExact = ExactBounds(low, high, start.data());
  return true;
}

}  // namespace nuxtor
