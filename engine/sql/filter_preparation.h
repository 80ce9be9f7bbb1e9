// Filter preparation: before a condition filters records, its tree is
// rebuilt into a filter tree. Subtrees that depend on no record are computed
// once and become constants of the type of the field they are compared
// with, when that type holds their value (a fraction compared with an
// Integer, or a number past a SmallInt's range, keeps its own type); a text
// compared with a trailing "*" (cursor filters) or matched with LIKE 'AB%'
// becomes a partial-length compare; UPPER/LOWER on both sides marks a
// compare case-insensitive; a compare that matches everything becomes
// TRUE = TRUE. The cursor's filter optimiser and the SQL planner analyse the
// result, and EvaluateExpressionToken evaluates it per record.
//
// The input tree keeps its shape (its value buffers are working storage and
// may change); the result is a new tree the caller frees.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/sql/exp_token.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

// The filter tree of `token`, or nullptr for the token types that are not
// rebuilt (etCOMPARE, etTUPLE, etNULL). `client` and `field_value` serve only
// to evaluate constant parts. Cursor filters pass their own case-insensitive
// and no-partial-match options; SQL passes false and true. Errors raised
// while constants are computed travel out and nothing is returned.
TExpToken* BuildNextFilterExpression(const TExpToken* token, void* client, TExpressionFieldValue field_value,
                                     uint32_t locale_id, bool is_case_insensitive, bool no_partial_match);

// A new constant holding the value of `constant` (a tree without fields),
// converted to the type and decimals of `destination` unless it is a String,
// already of that type, or a value that type cannot hold exactly.
TExpToken* EvaluateConstant(const TExpToken* destination, TExpToken* constant, const uint8_t* record, void* client,
                            TExpressionFieldValue field_value, uint32_t locale_id);
// The same for a `constant` already evaluated.
TExpToken* ConvertedConstant(const TExpToken* destination, const TExpToken* constant);

// Whether `text` ends with an unescaped `wildcard` and every other one is
// escaped or belongs to the run at its end. `escape` 0 means none.
bool EndsWithWildCard(std::string_view text, char wildcard, char escape);

}  // namespace nuxtor
