// TExpressionParser: turns the text of a filter or of an SQL statement into
// tokens and expression trees. A filter is parsed in one call; the SQL
// statement parser drives the same object token by token and calls it for
// every expression inside a statement. Types are settled afterwards by the
// type checker (expression_verifier.h).
//
// Invariants:
//   1. Positions are offsets into the private, zero-terminated copy of the
//      text; the current token lies between FTokenPtr and FPtr.
//   2. A parse either returns a complete tree, owned by the caller, or raises
//      an engine error (ErrorCode, the context names, a message ending in
//      " in " + ErrorContext, line and column) after freeing what it built.
//   3. Nesting is bounded (kMaxParseNesting primaries inside each other,
//      kMaxParsedTreeDepth levels in a finished tree), so neither the parser
//      nor the recursive tree routines can exhaust the stack.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/exp_token.h"
#include "engine/sql/expression_tokens.h"

namespace nuxtor {

class TExpressionParser;

inline constexpr int32_t kMaxParseNesting = 200;
inline constexpr int32_t kMaxParsedTreeDepth = 1000;
static_assert(kMaxParsedTreeDepth < kMaxUnpackDepth, "whatever the parser makes must unpack");

// What the SQL engine lends the parser; a filter's cursor leaves it unset.
class TExpressionParserOwner {
 public:
  virtual ~TExpressionParserOwner() = default;
  // A statement parameter "?" was parsed; parameters are numbered by order.
  // The token belongs to the tree being built: if the parse then fails it is
  // freed with that tree, so the owner drops its list on a parse error.
  virtual void AddConstantParameter(TExpToken* token) = 0;
  // With SELECT current inside "IN (", parses the sub-select into `token`
  // (an etFIELD whose SourceObject becomes the sub-query, its literal the
  // sub-query's text) and leaves the closing parenthesis current. The owner
  // switches ObjectContext to the sub-query meanwhile and restores it, also
  // when parsing fails.
  virtual void ParseSubSelect(TExpressionParser& parser, TExpToken* token, TParseModifiers options) = 0;
};

// Token codes of NextToken; any other value is the character itself.
inline constexpr uint8_t tkEnd = 0;
inline constexpr uint8_t tkIdentifier = 1;
inline constexpr uint8_t tkBracketName = 2;
inline constexpr uint8_t tkString = 3;
inline constexpr uint8_t tkQuotedName = 4;
inline constexpr uint8_t tkCharacter = 5;
inline constexpr uint8_t tkInteger = 6;
inline constexpr uint8_t tkDecimal = 7;

class TExpressionParser {
 public:
  explicit TExpressionParser(TExpressionParserOwner* owner = nullptr) : FOwner(owner) {}
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  // Loads a private copy of `text` (up to its first zero byte); the caller
  // then calls NextToken once. Filters use offsets 1 and 1.
  void SetExpression(const std::string& text, int32_t line_offset, int32_t column_offset);
  void FreeExpression();
  const std::string& GetExpression() const { return FExpression; }

  // Scans the next token and returns its code.
  uint8_t NextToken();
  uint8_t Token() const { return FToken; }
  int32_t CurLine() const { return FCurLine; }
  int32_t CurColumn() const;
  int32_t CurSaveTokenLine() const { return FCurSaveTokenLine; }
  int32_t CurSaveTokenColumn() const;

  std::string TokenLiteralString() const;
  std::string SaveTokenLiteralString() const;
  // The token's value: quoted texts without delimiters and doubled quotes.
  std::string TokenAsString() const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const { return FToken == tkString; }
  bool CheckTokenSymbol(const char* word) const;
  bool CheckTokenString(const char* text) const;
  bool CheckToken(uint8_t code) const { return FToken == code; }
  void ErrorIfNotToken(uint8_t code);
  void ErrorIfNotSkipToken(uint8_t code);
  bool SkipToken(uint8_t code);
  void ErrorIfNotSymbol(const char* word);

  // Takes the current token as the last one of the text: the token becomes
  // the end and nothing after it is scanned (a statement ends at ";").
  void EndAfterToken();
  // Raises the nesting error at the current token when `depth` passes
  // kMaxParseNesting (for nesting the SQL parser counts itself).
  void CheckNestingDepth(int32_t depth);

  void MarkStatement() { FStatementPtr = FTokenPtr; }
  // The statement mark, kept across a child statement parsed inside it.
  size_t StatementMark() const { return FStatementPtr; }
  void RestoreStatementMark(size_t mark) { FStatementPtr = mark; }
  void MarkExpression() { FExpressionPtr = FTokenPtr; }
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;
  void MarkSaveToken();
  // A new token with the saved token's text (to the end of the current
  // token), position and the parser's ObjectContext.
  TExpToken* GetNewExpToken();

  // Parse one expression at that precedence level from the current token;
  // the token after it stays current. The caller owns the result.
  TExpToken* ParseExpression1(TParseModifiers options);
  TExpToken* ParseExpression5(TParseModifiers options);
  TExpToken* ParseExpression8(TParseModifiers options);
  // Reads an SQL data type and its size arguments (arguments 1 and 2) into
  // `token`; false only when none is present and `ignore_missing` is set.
  bool ParseDataTypeExpression(TExpToken* token, TParseModifiers options, bool ignore_missing);
  // Raises the invalid-expression error (saved form) for the "*" field.
  void CheckForAllFields(const TExpToken* token);

  [[noreturn]] void ExpectedTokenError(uint8_t code);
  [[noreturn]] void ExpectedExpressionError(const std::string& what, bool saved = false);
  [[noreturn]] void InvalidExpressionError(bool saved = false);

  uint16_t ErrorCode = 0;
  std::string ErrorDBName;
  std::string ErrorTableName;
  std::string ErrorContext;
  void* ObjectContext = nullptr;

 private:
  struct NestingGuard;

  // Every public parse goes through here: bounds the finished tree's depth
  // (also for the expressions of a sub-select, parsed by re-entry).
  template <typename Parse>
  TExpToken* ParseOutermost(Parse parse);
  TExpToken* Expression1(TParseModifiers options);
  TExpToken* Expression2(TParseModifiers options);
  TExpToken* Expression3(TParseModifiers options);
  TExpToken* Expression4(TParseModifiers options);
  TExpToken* Expression5(TParseModifiers options);
  TExpToken* Expression6(TParseModifiers options);
  TExpToken* Expression7(TParseModifiers options);
  TExpToken* Expression8(TParseModifiers options);
  TExpToken* ParseComparison(TExpTokenTree left, TParseModifiers options);
  TExpToken* ParseIdentifier(TParseModifiers options);
  TExpToken* ParseColumnReference(TParseModifiers options);
  TExpToken* ParseConstant();
  bool ParseKeywordFunction(TExpTokenTree& node, TParseModifiers options);
  TExpToken* ParseCase(TExpTokenTree node, TParseModifiers options);
  void RequireWordOrComma(const char* word, const char* what);
  bool SkipWordOrComma(const char* word);
  [[noreturn]] void RaiseMessage(const std::string& message, int32_t line, int32_t column);
  void SkipBlanksAndComments();
  void NewLine(size_t next_line_start);

  TExpressionParserOwner* FOwner;
  std::string FExpression;  // private copy; FExpression[FSize - 1] is the zero
  bool FLoaded = false;
  size_t FPtr = 0;
  size_t FTokenPtr = 0;
  size_t FSaveTokenPtr = 0;
  uint8_t FToken = tkEnd;
  size_t FStringPtr = 0;
  size_t FStatementPtr = 0;
  size_t FExpressionPtr = 0;
  size_t FLastPtr = 0;
  int32_t FCurLine = 0;
  size_t FLinePtr = 0;
  int32_t FCurSaveTokenLine = 0;
  size_t FSaveLinePtr = 0;
  int32_t FColumnOffset = 0;
  // Column offset of the saved token's line (only the first line is shifted).
  int32_t FSaveColumnOffset = 0;
  int32_t FNesting = 0;
};

}  // namespace nuxtor
