// The tokenizer of delimited text for import: quoted and unquoted values,
// the delimiter and line ends, with the line and column of each token for
// its errors. The text is a zero-terminated buffer owned by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuxtor {

class TImportParser {
 public:
  // Token codes; the delimiter, carriage return and line feed are their own
  // character.
  static constexpr uint8_t kTokenEnd = 0;
  static constexpr uint8_t kTokenValue = 1;
  static constexpr uint8_t kTokenSingleQuoted = 3;
  static constexpr uint8_t kTokenDoubleQuoted = 4;

  // Errors are raised as `error_code` naming the database and table, with
  // messages ending in " in " + `context`.
  TImportParser(char delimiter, uint16_t error_code, std::string remote_name, std::string database_name,
                std::string table_name, std::string context);

  // Starts at the beginning of `expression` (zero-terminated) on line
  // `first_line`, token 0.
  void SetExpression(const char* expression, int32_t first_line = 1);
  uint8_t NextToken();
  uint8_t Token() const { return FToken; }
  // The token's text: quoted values without their quotes and with doubled
  // quotes of their kind made single; unquoted ones with doubled single and
  // double quotes made single.
  std::string TokenAsString() const;
  std::string TokenLiteralString() const;
  bool CheckToken(uint8_t value) const { return FToken == value; }
  bool CheckTokenSymbol(std::string_view value) const;
  bool CheckTokenString(std::string_view value) const;
  void IncLine();
  int32_t GetCurLine() const { return FCurLine; }
  int32_t GetCurColumn() const { return static_cast<int32_t>(FTokenPtr - FLinePtr) + 1; }
  // The scan position (just past the current token).
  const char* Position() const { return FPtr; }
  const char* TokenStart() const { return FTokenPtr; }

  [[noreturn]] void ExpectedTokenError(char expected) const;
  [[noreturn]] void ExpectedExpressionError(std::string_view expected) const;
  [[noreturn]] void InvalidExpressionError() const;
  [[noreturn]] void InvalidError(std::string_view message) const;

 private:
  [[noreturn]] void Raise(const std::string& message) const;

  char FFieldDelimiter;
  uint16_t FErrorCode;
  std::string FErrorRemoteName;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  const char* FExpression = "";
  const char* FPtr = "";
  const char* FTokenPtr = "";
  const char* FStringPtr = "";  // closing quote of a quoted token
  uint8_t FToken = kTokenEnd;
  int32_t FCurLine = 1;
  const char* FLinePtr = "";
};

}  // namespace nuxtor
