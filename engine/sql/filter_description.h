// The cursor's view of a prepared filter tree and of a calculated field.
//
// DescribeFilterTree takes a filter apart into what the cursor's optimiser
// can reason about without knowing token trees: AND, OR and NOT; a field
// compared with constants of its own type (=, <>, <, <=, >, >=, text
// prefixes, BETWEEN, IN); parts without fields, decided once; and the rest,
// which the cursor evaluates record by record through the node's subtree.
// A comparison is only described when evaluation and an index key would
// agree on it: the constant is present, not null, not clamped and of the
// field's type, and a text constant fits the field.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sql/exp_token.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

struct TFieldDefinition;

void DescribeFilterTree(TExpToken* filter, TExpressionServices::TFilterNode& node);

// Evaluates `tokens` against `record` (field values through `client` and
// `field_value`) and leaves the result, converted to the type of `field`,
// in `value` as a record holds it (text zero-terminated). False for null,
// and for a value the field's type cannot take.
bool CalculatedFieldValue(TExpToken* tokens, const TFieldDefinition& field, const uint8_t* record, void* client,
                          TExpressionFieldValue field_value, uint32_t locale_id, std::vector<uint8_t>& value);

}  // namespace nuxtor
