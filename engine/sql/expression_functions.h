// Evaluation of function tokens (etFUNC): every built-in function, EXTRACT
// and the custom functions the host registers with the engine. Called by
// EvaluateExpressionToken with the token's null flag already cleared; the
// result goes to the token's own value buffer.
//
// Functions raise no errors of their own for bad values: domain failures of
// ACOS, ASIN, COT, EXP, LOG and LOG10 and any failure of a custom function
// give NULL. SQRT of a negative number and a CEILING or FLOOR beyond the
// 64-bit range raise 11950; a REPEAT or REPLACE result beyond the engine's
// text limits raises 11949. TEXTSEARCH and TEXTOCCURS split texts into
// words as full-text indexes do.
#pragma once

#include <cstdint>

#include "engine/sql/exp_token.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

// The function of `token`, its arguments evaluated as each function says.
void EvaluateFunction(TExpToken* token, const uint8_t* record, void* client, TExpressionFieldValue field_value,
                      uint32_t locale_id);

// The date or time part that `token`'s operator names, of the evaluated
// `argument`, written to `token` as a 32-bit integer (null for a null
// argument, 0 for a part the argument's type does not carry).
void EvaluateExtract(const TExpToken* argument, TExpToken* token);

// Calls the engine's custom-function hook with the evaluated arguments of
// `token`; no result or any failure of the call makes the token null.
void EvaluateCustomFunction(TExpToken* token, const uint8_t* record, void* client,
                            TExpressionFieldValue field_value, uint32_t locale_id);

}  // namespace nuxtor
