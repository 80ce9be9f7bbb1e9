/*
 * Cuts a zero-terminated text buffer into tokens without copying it. SetExpression must come
 * first; each NextToken then moves the scan pointer on and leaves pointers around the token, from
 * which the text getters, the checks and the error messages work. Line ends are returned as
 * ordinary tokens and are not counted here, so the caller has to call IncLine to keep reported
 * positions right.
 */
#include "engine/cursor/import_parser.h"

#include <utility>

#include "engine/storage/data_engine.h"

namespace nuxtor {

namespace {

// Folds only ASCII a-z, independent of the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

TImportParser::TImportParser(char delimiter, uint16_t error_code, std::string remote_name,
                             std::string database_name, std::string table_name, std::string context)
    : FFieldDelimiter(delimiter),
      FErrorCode(error_code),
      FErrorRemoteName(std::move(remote_name)),
      FErrorDBName(std::move(database_name)),
      FErrorTableName(std::move(table_name)),
      FErrorContext(std::move(context)) {}

void TImportParser::SetExpression(const char* expression, int32_t first_line) {
  FExpression = FPtr = FTokenPtr = FStringPtr = FLinePtr = expression;
  FCurLine = first_line;
  FToken = kTokenEnd;
}

uint8_t TImportParser::NextToken() {
  while (*FPtr == ' ') ++FPtr;
  // Set before any error can be raised, so an unclosed quote is reported at the column of its
  // opening quote.
  FTokenPtr = FPtr;
  const char c = *FPtr;
  if (c == 0) return FToken = kTokenEnd;
  if (c == '\n' || c == '\r' || c == FFieldDelimiter) {
    ++FPtr;
    return FToken = static_cast<uint8_t>(c);
  }
  if (c == '\'' || c == '"') {
    const char* p = FPtr + 1;
    for (;;) {
      if (*p == 0 || *p == '\r' || *p == '\n') {
        FPtr = p;
        Raise("Missing " + std::string(1, c) + " in " + FErrorContext);
      }
      if (*p == c) {
        // A doubled quote is data, not the end: 'it''s' is scanned as one token up to its last
        // quote.
        if (p[1] == c) {
          p += 2;
          continue;
        }
        break;
      }
      ++p;
    }
    FStringPtr = p;
    FPtr = p + 1;
    return FToken = (c == '\'' ? kTokenSingleQuoted : kTokenDoubleQuoted);
  }
  while (*FPtr != 0 && *FPtr != '\r' && *FPtr != '\n' && *FPtr != FFieldDelimiter) ++FPtr;
  // Spaces inside or after an unquoted value stay in it, as only the delimiter, a line end or the
  // terminator stops the scan.
  return FToken = kTokenValue;
}

std::string TImportParser::TokenAsString() const {
  std::string text;
  if (FToken == kTokenSingleQuoted || FToken == kTokenDoubleQuoted) {
    const char quote = *FTokenPtr;
    for (const char* p = FTokenPtr + 1; p < FStringPtr; ++p) {
      text += *p;
      // Skips the second quote of a pair, so it''s yields it's; a quote of the other kind is
      // copied unchanged.
      if (*p == quote && p + 1 < FStringPtr && p[1] == quote) ++p;
    }
    return text;
  }
  for (const char* p = FTokenPtr; p < FPtr; ++p) {
    text += *p;
    if ((*p == '\'' || *p == '"') && p + 1 < FPtr && p[1] == *p) ++p;
  }
  return text;
}

std::string TImportParser::TokenLiteralString() const {
  return std::string(FTokenPtr, static_cast<size_t>(FPtr - FTokenPtr));
}

bool TImportParser::CheckTokenSymbol(std::string_view value) const {
  // A quoted word never matches here, which lets a caller tell a bare keyword from the same text
  // given as a string.
  return FToken == kTokenValue && EqualNoCase(TokenAsString(), value);
}

bool TImportParser::CheckTokenString(std::string_view value) const {
  return (FToken == kTokenSingleQuoted || FToken == kTokenDoubleQuoted) && EqualNoCase(TokenAsString(), value);
}

// Call once the whole line end is consumed: for CR LF that is after the second token, or columns
// would count from the LF.
void TImportParser::IncLine() {
  ++FCurLine;
  FLinePtr = FPtr;
}

void TImportParser::ExpectedTokenError(char expected) const {
  ExpectedExpressionError(std::string_view(&expected, 1));
}

void TImportParser::ExpectedExpressionError(std::string_view expected) const {
  // At a line end or the end of text there is no printable token to show.
  if (FToken == kTokenEnd || FToken == '\r' || FToken == '\n')
    Raise("Missing " + std::string(expected) + " in " + FErrorContext);
  Raise("Expected " + std::string(expected) + " but instead found " + TokenLiteralString() + " in " + FErrorContext);
}

void TImportParser::InvalidExpressionError() const {
  Raise("Invalid expression " + TokenLiteralString() + " found " + " in " + FErrorContext);
}

void TImportParser::InvalidError(std::string_view message) const {
  Raise(std::string(message) + " in " + FErrorContext);
}

void TImportParser::Raise(const std::string& message) const {
  DataEngine()->RaiseError(FErrorCode, FErrorRemoteName, "", FErrorDBName, FErrorTableName, "", "", message, "",
                           "", FCurLine, GetCurColumn());
}

}  // namespace nuxtor
