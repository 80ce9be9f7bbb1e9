// What the storage and cursor layers need of the expression engine: parse,
// verify, evaluate, pack and free expression trees (filters, calculated
// fields, defaults and constraints). The expression engine implements the
// interface and installs it on the engine (TDataEngine::SetExpressionServices);
// until then every request raises NUXTOR_UNSUPPORTED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {

// A node of an expression tree; defined by the expression engine.
struct TExpToken;
class TDataCursor;
struct TFieldDefinition;

// How far indexes answer a filter condition: not at all, in part (the rest
// is evaluated per record), or wholly.
enum TOptimizeLevel : uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

// Error context of a parse or verification: errors are raised with this
// code and these names, plus the message, line and column of the fault.
struct TExpressionErrorContext {
  uint16_t ErrorCode = 0;
  std::string DatabaseName;
  std::string TableName;
  // The text after " in " in every message.
  std::string Context = "filter expression";
};

// Resolves a field node (number, type, size of the field); false when the
// field is unknown.
using TExpressionFieldResolver = bool (*)(void* client, TExpToken* field_node);
// Fills the field node's value and null flag from `record`; answers true.
using TExpressionFieldValue = bool (*)(void* client, const uint8_t* record, TExpToken* field_node);

class TExpressionServices {
 public:
  virtual ~TExpressionServices() = default;

  // Parses `text` (first line and column given) into a tree the caller frees
  // with FreeExpressionTokens. Extended predicates (IN, BETWEEN, LIKE) only
  // when `allow_extended_predicates`.
  virtual TExpToken* ParseExpression(std::string_view text, int32_t first_line, int32_t first_column,
                                     bool allow_extended_predicates, const TExpressionErrorContext& errors) = 0;
  // Resolves every field through `resolver`, checks operand types and sets
  // result types; turns bare Boolean operands into "= TRUE" comparisons.
  virtual void VerifyExpression(TExpToken* tree, void* client, TExpressionFieldResolver resolver, int32_t line,
                                int32_t column, const TExpressionErrorContext& errors) = 0;
  // Evaluates `root` for `record`; the result is left in the root node.
  virtual void EvaluateExpressionToken(TExpToken* root, const uint8_t* record, void* client,
                                       TExpressionFieldValue field_value, uint32_t locale_id) = 0;
  // Frees the tree and clears the reference; nothing for none.
  virtual void FreeExpressionTokens(TExpToken*& tree) = 0;
  // The tree in its packed (wire) form.
  virtual std::vector<uint8_t> PackExpressionTokens(const TExpToken* tree) = 0;
  // Rebuilds a tree from its packed form; none for an empty buffer.
  virtual TExpToken* UnpackExpressionTokens(const uint8_t* buffer, size_t size) = 0;

  // Cursor filters. Parses `text` (extended predicates allowed), verifies
  // it against the physical fields of `cursor` (open), demands a Boolean
  // result and builds the tree evaluated per record; the caller frees it
  // with FreeExpressionTokens. Errors carry `errors`' code and names.
  virtual TExpToken* PrepareCursorFilter(std::string_view text, TDataCursor& cursor, bool case_insensitive,
                                         bool no_partial_match, const TExpressionErrorContext& errors) = 0;
  // True when `record` (a record buffer of `cursor`) satisfies `filter`,
  // a prepared filter or any Boolean node of one; a null result does not.
  virtual bool EvaluateCursorFilter(TExpToken* filter, TDataCursor& cursor, const uint8_t* record) = 0;

  // A prepared filter taken apart for the cursor's optimiser: the AND, OR
  // and NOT connectives, the comparisons of one field with constants of the
  // field's own type (which an index may answer), parts without fields
  // (already decided), and the rest, evaluated per record.
  struct TFilterNode {
    // fkTextSearch: TEXTSEARCH of constant words in field FieldNumber is
    // true (Values[0] the search text, without terminator).
    enum TKind : uint8_t { fkEvaluate, fkConstant, fkAnd, fkOr, fkNot, fkCompare, fkBetween, fkIn, fkTextSearch };
    enum TCompareOp : uint8_t { coEQ, coNE, coLT, coLE, coGT, coGE };
    TKind Kind = fkEvaluate;
    // The node's own subtree: what EvaluateCursorFilter evaluates for a
    // record when no index answers the node. Not owned.
    TExpToken* Tokens = nullptr;
    bool Truth = false;  // fkConstant
    // fkCompare (field on the left), fkBetween and fkIn (Negated: NOT
    // BETWEEN, NOT IN).
    TCompareOp Operator = coEQ;
    bool Negated = false;
    uint16_t FieldNumber = 0;
    uint8_t DataType = 0;
    // A text compare of the first PartialLength characters only (0: whole).
    int32_t PartialLength = 0;
    bool CaseInsensitive = false;
    // The constants, non-null, as a record holds them: DataSize value bytes
    // (text: its characters, without terminator). Compare 1, between 2
    // (low, high), in 1 or more.
    std::vector<std::vector<uint8_t>> Values;
    std::vector<TFilterNode> Children;  // fkAnd, fkOr: two; fkNot: one
  };
  virtual void DescribeFilter(TExpToken* filter, TFilterNode& node) = 0;

  // Calculated fields: evaluates `tokens` (the field's compiled calculation,
  // ExpressionTokens) against `record`, a record buffer of `cursor`, and
  // stores the value, converted to the field's type, into the field; a null
  // result or one the field's type cannot hold makes the field null.
  virtual void CalculateField(const void* tokens, TDataCursor& cursor, uint8_t* record,
                              const TFieldDefinition& field) = 0;
  // Converts a stored value in place from one type, size and decimals to
  // another (a table's fields when its structure changes). `buffer` holds
  // the source bytes and at least 513 bytes and the destination size;
  // false when the value cannot be converted.
  virtual bool ConvertValue(uint8_t source_type, int32_t source_size, int32_t source_decimals, uint8_t dest_type,
                            int32_t dest_size, int32_t dest_decimals, uint8_t* buffer, size_t buffer_size) = 0;
};

// The services of a build without the expression engine: every request but
// freeing an empty tree raises NUXTOR_UNSUPPORTED.
std::unique_ptr<TExpressionServices> MakeUnsupportedExpressionServices();

// -1 for any negative comparison result, 0 for 0, 1 for any positive one.
inline int32_t VerifyCompareResult(int32_t result) { return result < 0 ? -1 : (result > 0 ? 1 : 0); }

// A stored Boolean as 0 or 1: 0 and 1 unchanged, anything else 1.
inline uint16_t VerifyWordBool(uint16_t value) { return value <= 1 ? value : 1; }

}  // namespace nuxtor
