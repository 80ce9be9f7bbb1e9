// TExpressionVerifier: the type checker. Walks a parsed tree bottom-up,
// resolves columns through its owner's callback, checks the operand types of
// every operator and function, sets each token's result type, subtype, size
// and decimals, turns date and time texts met by date or time operands into
// constants of that type, and rewrites bare Boolean and integer conditions
// into "= TRUE" comparisons.
//
// The first violation raises an engine error (ErrorCode, the context names,
// a message ending in " in " + ErrorContext, the offending token's line and
// column) and ends the walk; the tree keeps the changes made so far and is
// freed by its owner. A tree is verified once after parsing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/exp_token.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

// Sets of data type codes (bit n for code n) and of subtype codes.
struct TTypeSets {
  uint32_t DataTypes = 0;
  uint64_t SubTypes = 0;
};

class TExpressionVerifier {
 public:
  explicit TExpressionVerifier(void* owner = nullptr) : FOwner(owner) {}
  TExpressionVerifier(const TExpressionVerifier&) = delete;
  TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

  // The callback resolves a column token (number, type, subtype, size,
  // decimals) and answers false for an unknown column.
  void SetFieldCallback(void* client_data, TExpressionFieldResolver callback);
  // The cursor or statement handle that created the verifier.
  void* Owner() const { return FOwner; }

  // Verifies a whole tree. Filters pass both switches on.
  void VerifyExpression(TExpToken* expression, bool transform_booleans, bool allow_unknown_types);
  // Verifies a filter and requires a Boolean result.
  void VerifyFilterExpression(TExpToken* expression);
  void VerifyNextToken(TExpToken* token, TExpToken* parent, bool transform_booleans, bool allow_unknown_types);

  // Passes when allowed and the type is unknown (0), or when type and
  // subtype are both in the sets; otherwise raises the expected-types error.
  void CheckTypes(const TExpToken* token, TTypeSets valid, bool allow_unknown_types);
  void CheckStringTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckBlobTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckStringNumericDateTimeTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckBooleanTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckNumericTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckNumericDateTimeTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckIntegerTypes(const TExpToken* token, bool allow_unknown_types);
  void CheckDateTimeTypes(const TExpToken* token, bool allow_unknown_types);

  void CheckUnaryTypes(TExpOperator op, const TExpToken* operand, bool allow_unknown_types);
  void CheckBinaryTypes(TExpOperator op, const TExpToken* left, const TExpToken* right, bool allow_unknown_types);
  void CheckArgumentTypes(const TExpToken* left, const TExpToken* right, bool allow_unknown_types);
  void CheckCastTypes(const TExpToken* source, const TExpToken* destination, bool allow_unknown_types);
  void CheckFieldTokenType(const TExpToken* token);
  void CheckConstantTokenType(const TExpToken* token);
  void CheckFieldConstantTokenType(const TExpToken* token);

  static uint8_t GetUnaryResultDataType(TExpOperator op, const TExpToken* operand);
  static uint8_t GetUnaryResultSubType(TExpOperator op, const TExpToken* operand);
  static uint8_t GetBinaryResultDataType(TExpOperator op, const TExpToken* left, const TExpToken* right);
  static uint8_t GetBinaryResultSubType(TExpOperator op, const TExpToken* left, const TExpToken* right);

  void VerifyMultipleExpressions(const std::string& error_literal, int32_t argument_offset, TExpToken* token,
                                 bool transform_booleans, bool allow_unknown_types);
  // Rewrites `token` in place into "token = TRUE" where it stands as a
  // condition of its own (no parent, or a parent NOT, AND or OR).
  void TransformBooleanExpression(TExpToken* token, bool transform_booleans);
  // Sets the size of a CAST token or of a column definition from its type
  // and its size arguments (1: length or precision, 2: scale).
  void VerifyDataTypeToken(TExpToken* token);
  // A String constant met by a Date, Time or Timestamp operand becomes a
  // constant of that type; a text that is no such value raises an error.
  void VerifyDateTimeLiteral(const TExpToken* left, TExpToken* right);

  [[noreturn]] void ExpectedTypesError(const TExpToken* token, TTypeSets expected);
  [[noreturn]] void ExpectedExpressionError(const TExpToken* token, const std::string& expected);
  // `token_types`: bit n for token type n.
  [[noreturn]] void ExpectedTokenTypesError(const TExpToken* token, uint32_t token_types);
  [[noreturn]] void GeneralError(int32_t line, int32_t column, const std::string& message);
  [[noreturn]] void GeneralError(TExpToken* token, const std::string& message);

  uint16_t ErrorCode = 0;
  std::string ErrorDBName;
  std::string ErrorTableName;
  std::string ErrorContext;

 private:
  // Checks the right operand against a Boolean, numeric, bytes or time left type.
  void CheckScalarPartnerTypes(uint8_t left_type, const TExpToken* right, bool allow_unknown_types);
  void VerifyFunction(TExpToken* token, bool transform_booleans, bool allow_unknown_types);
  void VerifyArgument(TExpToken* token, int32_t index, bool transform_booleans, bool allow_unknown_types);
  void CheckAsStrings(const TExpToken* right, bool allow_unknown_types);

  void* FOwner;
  void* FFieldClientData = nullptr;
  TExpressionFieldResolver FFieldCallback = nullptr;
};

// An etFUNC UPPER or LOWER token.
bool IsCaseInsensitiveToken(const TExpToken* token);
// UPPER or LOWER of exactly one argument, which is a column.
bool IsCaseInsensitiveField(const TExpToken* token);
// An etFUNC TEXTSEARCH token.
bool IsTextSearchFunc(const TExpToken* token);

}  // namespace nuxtor
