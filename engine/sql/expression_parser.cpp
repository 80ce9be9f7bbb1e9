/*
 * Turns the text of a SQL expression into a tree of TExpToken nodes: a scanner holds one current
 * token at a time and a recursive-descent grammar consumes it. SetExpression loads the text, and
 * NextToken has to fetch the first token before a ParseExpression call, because the grammar
 * methods start from the current token and stop at the first one they cannot use. Precedence rises
 * from Expression1 (OR) down to Expression8 (constants, names, functions, parentheses). One shared
 * mark, set by MarkSaveToken, gives new nodes their text, line and column. Unfinished trees sit in
 * TExpTokenTree holders, so an error that leaves through RaiseMessage still releases them.
 */
#include "engine/sql/expression_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/bcd.h"
#include "engine/storage/engine_hooks.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Bytes 128 to 254 count as letters, so names in 8-bit or multi-byte text scan as identifiers;
// byte 255 does not.
bool IsIdentifierStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// The characters !, $ and @ may continue a name but not begin one, so a leading @ comes out of
// NextToken as a single-character token.
bool IsIdentifierChar(unsigned char c) {
  return IsIdentifierStart(c) || IsDigit(c) || c == '!' || c == '$' || c == '@';
}

// Changes ASCII letters only and leaves bytes from 128 up alone. The word tables below are spelled
// in capitals and compared with the result.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Depth of a finished tree, walked without recursion.
int32_t TreeDepth(const TExpToken* root) {
  // A null root gives 0 and a lone node gives 1; a + b * c gives 3.
  int32_t deepest = 0;
  std::vector<std::pair<const TExpToken*, int32_t>> pending;
  if (root) pending.emplace_back(root, 1);
  while (!pending.empty()) {
    auto [token, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (token->LeftExpToken) pending.emplace_back(token->LeftExpToken, depth + 1);
    if (token->RightExpToken) pending.emplace_back(token->RightExpToken, depth + 1);
    // An explicit stack keeps a very deep tree from exhausting the call stack, which is the very
    // condition this function is used to detect. Argument slots may be null.
    for (const TExpToken* argument : token->ArgumentExpTokens)
      if (argument) pending.emplace_back(argument, depth + 1);
  }
  return deepest;
}

void SetInteger(TExpToken& token, int32_t value) {
  token.DataType = dtInteger;
  token.SetDataSize(4);
  std::memcpy(token.Value(), &value, 4);
}

// The stored size includes the closing zero, so 'abc' takes 4 bytes.
void SetText(TExpToken& token, const std::string& text) {
  token.DataType = dtString;
  token.SetDataSize(static_cast<int32_t>(text.size()) + 1);
  std::memcpy(token.Value(), text.data(), text.size());
  token.Value()[text.size()] = 0;
}

// Default size of a custom function's result type.
int32_t DefaultTypeSize(uint8_t data_type, uint8_t sub_type) {
  // Used for results of custom functions, whose definition gives a type and subtype but whose node
  // needs a size as well. A type not named here gets 0.
  switch (data_type) {
    case dtString:
      return sub_type == stWideChar ? 256 : sub_type == stGUID ? 39 : kDefaultStringSize;
    case dtBlob:
    case dtBytes:
    case dtVarBytes:
      return kDefaultStringSize;
    case dtDate:
    case dtInteger:
    case dtTime:
      return 4;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      return 8;
    case dtBCD:
      return static_cast<int32_t>(kBCDSize);
    default:
      return 0;
  }
}

// Keyword functions whose arguments follow one of a few fixed shapes.
enum class Shape {
  One,          // ( x )
  TwoJoined,    // ( x WORD y ), the word or a comma
  TwoComma,     // ( x , y )
  NoneOrEmpty,  // bare word, or word ()
};

// One row of the table that ParseKeywordFunction searches; the shape alone decides how the
// argument list is read.
struct SimpleFunction {
  const char* word;
  TExpOperator op;
  Shape shape;
  uint8_t data_type;
  // Zero means the parser sets no size on the node, as for text results whose length depends on
  // the arguments.
  int32_t data_size;
  const char* join = nullptr;  // the joining word of TwoJoined
  // What the error message says was expected when neither the joining word nor a comma follows the
  // first argument.
  const char* join_text = nullptr;
};

// Several spellings share an operator, so LCASE(x) and LOWER(x) give the same tree apart from the
// literal text. ABS and MOD stay dtUnknown because their type is not fixed by the word. MOD(x, y)
// becomes an etFUNC node here, while x MOD y becomes an etBINARY node in Expression6, both with
// eoMOD.
constexpr SimpleFunction kSimpleFunctions[] = {
    {"LOWER", eoLOWER, Shape::One, dtString, 0},
    {"LCASE", eoLOWER, Shape::One, dtString, 0},
    {"UPPER", eoUPPER, Shape::One, dtString, 0},
    {"UCASE", eoUPPER, Shape::One, dtString, 0},
    {"LEFT", eoLEFT, Shape::TwoJoined, dtString, 0, "FOR", "FOR or ,"},
    {"RIGHT", eoRIGHT, Shape::TwoJoined, dtString, 0, "FOR", "FOR or ,"},
    {"REPEAT", eoREPEAT, Shape::TwoJoined, dtString, 0, "FOR", "FOR or ,"},
    {"CONCAT", eoCONCAT, Shape::TwoJoined, dtString, 0, "WITH", "WITH or ,"},
    {"LENGTH", eoLENGTH, Shape::One, dtInteger, 4},
    {"POS", eoPOS, Shape::TwoJoined, dtInteger, 4, "IN", "IN or ,"},
    {"POSITION", eoPOS, Shape::TwoJoined, dtInteger, 4, "IN", "IN or ,"},
    {"OCCURS", eoOCCURS, Shape::TwoJoined, dtInteger, 4, "IN", "IN or ,"},
    {"YEARSFROMMSECS", eoMSECSYEARS, Shape::One, dtInteger, 4},
    {"DAYSFROMMSECS", eoMSECSDAYS, Shape::One, dtInteger, 4},
    {"HOURSFROMMSECS", eoMSECSHOURS, Shape::One, dtInteger, 4},
    {"MINSFROMMSECS", eoMSECSMINS, Shape::One, dtInteger, 4},
    {"SECSFROMMSECS", eoMSECSSECS, Shape::One, dtInteger, 4},
    {"MSECSFROMMSECS", eoMSECSMSECS, Shape::One, dtInteger, 4},
    {"ABS", eoABS, Shape::One, dtUnknown, 0},
    {"MOD", eoMOD, Shape::TwoComma, dtUnknown, 0},
    {"ACOS", eoACOS, Shape::One, dtFloat, 8},
    {"ASIN", eoASIN, Shape::One, dtFloat, 8},
    {"ATAN", eoATAN, Shape::One, dtFloat, 8},
    {"COS", eoCOS, Shape::One, dtFloat, 8},
    {"COT", eoCOT, Shape::One, dtFloat, 8},
    {"DEGREES", eoDEGREES, Shape::One, dtFloat, 8},
    {"EXP", eoEXP, Shape::One, dtFloat, 8},
    {"LOG", eoLOG, Shape::One, dtFloat, 8},
    {"LOG10", eoLOG10, Shape::One, dtFloat, 8},
    {"RADIANS", eoRADIANS, Shape::One, dtFloat, 8},
    {"SIN", eoSIN, Shape::One, dtFloat, 8},
    {"SQRT", eoSQRT, Shape::One, dtFloat, 8},
    {"TAN", eoTAN, Shape::One, dtFloat, 8},
    {"ATAN2", eoATAN2, Shape::TwoComma, dtFloat, 8},
    {"CEILING", eoCEILING, Shape::One, dtLargeInt, 8},
    {"CEIL", eoCEILING, Shape::One, dtLargeInt, 8},
    {"FLOOR", eoFLOOR, Shape::One, dtLargeInt, 8},
    {"PI", eoPI, Shape::NoneOrEmpty, dtFloat, 8},
    {"POWER", eoPOWER, Shape::TwoJoined, dtFloat, 8, "TO", "TO or ,"},
    {"SIGN", eoSIGN, Shape::One, dtInteger, 4},
    {"CURRENT_DATE", eoCURDATE, Shape::NoneOrEmpty, dtDate, 4},
    {"CURRENT_TIME", eoCURTIME, Shape::NoneOrEmpty, dtTime, 4},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, Shape::NoneOrEmpty, dtTimestamp, 8},
    {"CURRENT_GUID", eoCURGUID, Shape::NoneOrEmpty, dtString, 39},
};

struct DataTypeWord {
  const char* word;
  uint8_t data_type;
  int sub_type;  // -1 keeps the token's subtype
  // PrecisionScale is an optional pair: DECIMAL and DECIMAL(10, 2) are accepted, DECIMAL(10) is
  // not. Length is required, so CHAR without brackets is an error.
  enum { None, PrecisionScale, Length } arguments;
};

// A subtype of 0 and one of -1 differ: VARCHAR resets the token's subtype to 0, while DATE leaves
// whatever the token already had.
constexpr DataTypeWord kDataTypeWords[] = {
    {"SMALLINT", dtSmallInt, -1, DataTypeWord::None},
    {"WORD", dtWord, -1, DataTypeWord::None},
    {"INTEGER", dtInteger, -1, DataTypeWord::None},
    {"INT", dtInteger, -1, DataTypeWord::None},
    {"LARGEINT", dtLargeInt, -1, DataTypeWord::None},
    {"AUTOINC", dtInteger, stAutoInc, DataTypeWord::None},
    {"DECIMAL", dtBCD, -1, DataTypeWord::PrecisionScale},
    {"NUMERIC", dtBCD, -1, DataTypeWord::PrecisionScale},
    {"FLOAT", dtFloat, -1, DataTypeWord::PrecisionScale},
    {"MONEY", dtFloat, stCurrency, DataTypeWord::None},
    {"CHARACTER", dtString, stFixedChar, DataTypeWord::Length},
    {"CHAR", dtString, stFixedChar, DataTypeWord::Length},
    {"VARCHAR", dtString, 0, DataTypeWord::Length},
    {"WIDECHAR", dtString, stWideChar, DataTypeWord::Length},
    {"GUID", dtString, stGUID, DataTypeWord::None},
    {"BYTES", dtBytes, -1, DataTypeWord::Length},
    {"BINARY", dtBytes, -1, DataTypeWord::Length},
    {"VARBYTES", dtVarBytes, -1, DataTypeWord::Length},
    {"VARBINARY", dtVarBytes, -1, DataTypeWord::Length},
    {"DATE", dtDate, -1, DataTypeWord::None},
    {"TIME", dtTime, -1, DataTypeWord::None},
    {"TIMESTAMP", dtTimestamp, -1, DataTypeWord::None},
    {"BOOLEAN", dtBoolean, -1, DataTypeWord::None},
    {"BOOL", dtBoolean, -1, DataTypeWord::None},
    {"BIT", dtBoolean, -1, DataTypeWord::None},
    {"BLOB", dtBlob, 0, DataTypeWord::None},
    {"LONGVARBINARY", dtBlob, 0, DataTypeWord::None},
    {"LONGVARCHAR", dtBlob, stMemo, DataTypeWord::None},
    {"MEMO", dtBlob, stMemo, DataTypeWord::None},
    {"GRAPHIC", dtBlob, stGraphic, DataTypeWord::None},
};

// The order is part of the contract: ParseKeywordFunction adds the index of the matched word to
// eoEXTRACTYEAR, so HOUR at index 6 becomes eoEXTRACTYEAR + 6. A word moved or inserted here must
// be matched in the operator enumeration.
constexpr const char* kExtractParts[] = {"YEAR",   "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                         "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};

}  // namespace

// Counts how deeply the parser has recursed, for as long as the guard lives. Expression8 and the
// sub-select branch hold one, and every nested parenthesis, function argument or CASE passes
// through Expression8, so runaway recursion meets the limit before the call stack runs out.
struct TExpressionParser::NestingGuard {
  explicit NestingGuard(TExpressionParser& parser) : parser_(parser) {
    if (++parser_.FNesting > kMaxParseNesting) {
      // A constructor that throws gets no destructor call, so the count is taken back here before
      // the error is raised. Otherwise the parser would keep one level too many for its next
      // expression.
      --parser_.FNesting;
      parser_.RaiseMessage("Expression is nested too deeply", parser_.CurLine(), parser_.CurColumn());
    }
  }
  ~NestingGuard() { --parser_.FNesting; }
  TExpressionParser& parser_;
};

// ---- text and tokens ----

void TExpressionParser::SetExpression(const std::string& text, int32_t line_offset, int32_t column_offset) {
  FreeExpression();
  // The text ends at its first zero byte, even if the string object is longer.
  const size_t length = std::strlen(text.c_str());
  FExpression.assign(text.data(), length);
  // This explicit zero is counted in size(), which makes size() - 1 the index of the terminator;
  // EndAfterToken depends on that.
  FExpression.push_back('\0');
  FLoaded = true;
  FCurLine = line_offset;
  FCurSaveTokenLine = line_offset;
  FColumnOffset = column_offset;
  FSaveColumnOffset = column_offset;
}

// Positions are offsets into FExpression, so zero is a valid reset value for all of them. The
// column offsets are not reset here; SetExpression assigns them right after calling this.
void TExpressionParser::FreeExpression() {
  FExpression.clear();
  FLoaded = false;
  FPtr = FTokenPtr = FSaveTokenPtr = FStringPtr = FStatementPtr = FExpressionPtr = FLastPtr = 0;
  FLinePtr = FSaveLinePtr = 0;
  FToken = tkEnd;
  FCurLine = FCurSaveTokenLine = 0;
}

// Distance from the start of the line plus the offset of that line. A token at offset 12 on a line
// that starts at offset 10, with a column offset of 1, is in column 3.
int32_t TExpressionParser::CurColumn() const {
  return static_cast<int32_t>(FTokenPtr - FLinePtr) + FColumnOffset;
}

// Uses the line start and offset saved with the mark, so the column stays right after the scanner
// has moved on to later lines.
int32_t TExpressionParser::CurSaveTokenColumn() const {
  return static_cast<int32_t>(FSaveTokenPtr - FSaveLinePtr) + FSaveColumnOffset;
}

void TExpressionParser::NewLine(size_t next_line_start) {
  ++FCurLine;
  // The caller's column offset holds for the first line only; every later line starts at column 1.
  FColumnOffset = 1;
  FLinePtr = next_line_start;
}

void TExpressionParser::SkipBlanksAndComments() {
  const char* s = FExpression.c_str();
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(s[FPtr]);
    if (c == '\r') {
      ++FPtr;
      // A carriage return and line feed together count as one line break, so the line number rises
      // once.
      if (s[FPtr] == '\n') ++FPtr;
      NewLine(FPtr);
    } else if (c == '\n') {
      ++FPtr;
      NewLine(FPtr);
    } else if (c >= 1 && c <= 32) {
      ++FPtr;
    } else if (c == '-' && s[FPtr + 1] == '-') {
      while (s[FPtr] && s[FPtr] != '\r' && s[FPtr] != '\n') ++FPtr;
    } else if (c == '/' && s[FPtr + 1] == '*') {
      // The position of the opening mark is kept because the loop may cross line breaks, and an
      // unclosed comment is reported where it began.
      const int32_t line = FCurLine;
      const int32_t column = static_cast<int32_t>(FPtr - FLinePtr) + FColumnOffset;
      FPtr += 2;
      for (;;) {
        if (s[FPtr] == 0) {
          const std::string found = FExpression.substr(FTokenPtr, FPtr - FTokenPtr);
          RaiseMessage(found.empty() ? "Missing /" : "Expected / but instead found " + found, line, column);
        }
        if (s[FPtr] == '*' && s[FPtr + 1] == '/') {
          FPtr += 2;
          break;
        }
        if (s[FPtr] == '\r') {
          ++FPtr;
          if (s[FPtr] == '\n') ++FPtr;
          NewLine(FPtr);
        } else if (s[FPtr] == '\n') {
          ++FPtr;
          NewLine(FPtr);
        } else {
          ++FPtr;
        }
      }
    } else {
      return;
    }
  }
}

uint8_t TExpressionParser::NextToken() {
  if (!FLoaded) {
    FToken = tkEnd;
    return FToken;
  }
  // FLastPtr keeps the end of the previous token, taken before blanks are skipped, so
  // StatementAsString and ExpressionAsString leave out both the current token and the blanks
  // before it.
  FLastPtr = FPtr;
  SkipBlanksAndComments();
  FTokenPtr = FPtr;
  const char* s = FExpression.c_str();
  const unsigned char c = static_cast<unsigned char>(s[FPtr]);
  if (c == 0) {
    // The pointer stays on the terminating zero, so further calls keep returning tkEnd.
    FToken = tkEnd;
  } else if (IsIdentifierStart(c)) {
    while (IsIdentifierChar(static_cast<unsigned char>(s[FPtr]))) ++FPtr;
    FToken = tkIdentifier;
  } else if (c == '#') {
    // A bare # still scans as a tkCharacter token; ParseConstant rejects it because it carries no
    // digits.
    ++FPtr;
    while (IsDigit(static_cast<unsigned char>(s[FPtr]))) ++FPtr;
    FToken = tkCharacter;
  } else if (c == '\'' || c == '"') {
    // The opening quote decides the meaning: single quotes give text, double quotes give a name.
    // The loop then looks only for the same kind of quote.
    FToken = c == '\'' ? tkString : tkQuotedName;
    ++FPtr;
    for (;;) {
      const char ch = s[FPtr];
      // Quoted text must close on its own line, so a forgotten quote is reported there and does
      // not swallow the rest of the statement.
      if (ch == 0 || ch == '\r' || ch == '\n') {
        // The found text stops short of the last character before the break.
        const size_t end = FPtr > FTokenPtr + 1 ? FPtr - 1 : FTokenPtr;
        RaiseMessage(std::string("Expected ") + static_cast<char>(c) + " but instead found " +
                         FExpression.substr(FTokenPtr, end - FTokenPtr),
                     CurLine(), CurColumn());
      }
      if (ch == static_cast<char>(c)) {
        // A doubled quote stays inside the token: 'it''s' is one token. The pair is kept in the
        // literal text and reduced later by TokenAsString.
        if (s[FPtr + 1] == static_cast<char>(c)) {
          FPtr += 2;
          continue;
        }
        ++FPtr;
        break;
      }
      ++FPtr;
    }
    FStringPtr = FPtr;
  } else if (c == '[') {
    FToken = tkBracketName;
    ++FPtr;
    while (s[FPtr] && s[FPtr] != ']' && s[FPtr] != '\r' && s[FPtr] != '\n') ++FPtr;
    // A name in brackets has no escape for ], so the first one ends it.
    if (s[FPtr] != ']') {
      const size_t end = FPtr > FTokenPtr + 1 ? FPtr - 1 : FTokenPtr;
      RaiseMessage("Expected ] but instead found " + FExpression.substr(FTokenPtr, end - FTokenPtr), CurLine(),
                   CurColumn());
    }
    ++FPtr;
    FStringPtr = FPtr;
  } else if (IsDigit(c) || (c == '.' && IsDigit(static_cast<unsigned char>(s[FPtr + 1])))) {
    FToken = tkInteger;
    if (c == '.') {
      FToken = tkDecimal;
      ++FPtr;
    }
    while (IsDigit(static_cast<unsigned char>(s[FPtr]))) ++FPtr;
    // The digits before this loop leave the token a tkInteger; any further character accepted here
    // makes it tkDecimal. The scan is deliberately loose: 1.2.3 or 5E is taken as one token, and
    // ParseConstant refuses it because the conversion stops early.
    for (;;) {
      const char ch = s[FPtr];
      // A sign belongs to the number only directly after E, so 1E-2 is one token while 1-2 is
      // three. At least one character has been consumed by now, so looking back one place stays
      // inside the text.
      const bool after_exponent = s[FPtr - 1] == 'E' || s[FPtr - 1] == 'e';
      if (IsDigit(static_cast<unsigned char>(ch)) || ch == 'E' || ch == 'e' ||
          ((ch == '+' || ch == '-') && after_exponent) || (ch == '.' && c != '.')) {
        ++FPtr;
        FToken = tkDecimal;
      } else {
        break;
      }
    }
  } else {
    ++FPtr;
    // Any other character is its own token code, which is why the grammar compares with '(' or ','
    // directly. Operators such as <= and || therefore arrive as two tokens and are joined by
    // ParseComparison and Expression5.
    FToken = c;
  }
  return FToken;
}

std::string TExpressionParser::TokenLiteralString() const {
  if (!FLoaded) return "";
  // Raw text, with the quotes or brackets still around it and doubled quotes untouched.
  return FExpression.substr(FTokenPtr, FPtr - FTokenPtr);
}

std::string TExpressionParser::SaveTokenLiteralString() const {
  if (!FLoaded || FPtr < FSaveTokenPtr) return "";
  // Runs from the mark to the end of the current token, not just over the marked one. Callers use
  // this to widen a literal: marked at NOT and asked once LIKE is current, it gives NOT LIKE.
  return FExpression.substr(FSaveTokenPtr, FPtr - FSaveTokenPtr);
}

std::string TExpressionParser::TokenAsString() const {
  std::string raw = TokenLiteralString();
  // The delimiters go first, so that only inner quotes are considered for undoubling.
  if ((FToken == tkBracketName || FToken == tkString || FToken == tkQuotedName) && raw.size() >= 2)
    raw = raw.substr(1, raw.size() - 2);
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // In a string only the single quote is undoubled, so 'a""b' keeps both double quotes; in the
    // other token kinds both sorts of quote are. The string 'it''s' becomes it's, and '''' becomes
    // a single quote.
    const bool undouble = FToken == tkString ? c == '\'' : (c == '\'' || c == '"');
    if (undouble && i + 1 < raw.size() && raw[i + 1] == c) ++i;
    value += c;
  }
  return value;
}

bool TExpressionParser::TokenIsSymbol() const {
  return FToken == tkIdentifier || FToken == tkBracketName || FToken == tkQuotedName;
}

bool TExpressionParser::CheckTokenSymbol(const char* word) const {
  // Plain identifiers only: "AND" in double quotes or [AND] in brackets is a name and never
  // matches a keyword. This is how a column can carry a reserved word as its name.
  return FToken == tkIdentifier && strcasecmp(TokenLiteralString().c_str(), word) == 0;
}

bool TExpressionParser::CheckTokenString(const char* text) const {
  return FToken == tkString && strcasecmp(TokenAsString().c_str(), text) == 0;
}

void TExpressionParser::ErrorIfNotToken(uint8_t code) {
  if (FToken != code) ExpectedTokenError(code);
}

void TExpressionParser::ErrorIfNotSkipToken(uint8_t code) {
  // For tokens the grammar requires; SkipToken is the counterpart for optional ones and reports
  // whether it moved.
  ErrorIfNotToken(code);
  NextToken();
}

bool TExpressionParser::SkipToken(uint8_t code) {
  if (FToken != code) return false;
  NextToken();
  return true;
}

void TExpressionParser::ErrorIfNotSymbol(const char* word) {
  // Checks without moving on, unlike ErrorIfNotSkipToken, so callers follow it with their own
  // NextToken.
  if (!CheckTokenSymbol(word)) ExpectedExpressionError(word);
}

std::string TExpressionParser::StatementAsString() const {
  if (FLastPtr < FStatementPtr) return "";
  return FExpression.substr(FStatementPtr, FLastPtr - FStatementPtr);
}

std::string TExpressionParser::ExpressionAsString() const {
  if (FLastPtr < FExpressionPtr) return "";
  std::string text;
  // Line breaks are dropped and nothing is put in their place, so a word break made by a line
  // break alone disappears from the result; StatementAsString keeps them.
  for (size_t i = FExpressionPtr; i < FLastPtr; ++i)
    if (FExpression[i] != '\r' && FExpression[i] != '\n') text += FExpression[i];
  return text;
}

void TExpressionParser::EndAfterToken() {
  if (!FLoaded) return;
  // Counts the current token as consumed, so StatementAsString and ExpressionAsString include it
  // although no further token is read.
  FLastPtr = FPtr;
  // Every later scan starts at the terminating zero.
  FPtr = FTokenPtr = FExpression.size() - 1;
  FToken = tkEnd;
}

void TExpressionParser::CheckNestingDepth(int32_t depth) {
  if (depth > kMaxParseNesting) RaiseMessage("Expression is nested too deeply", CurLine(), CurColumn());
}

void TExpressionParser::MarkSaveToken() {
  // There is one mark for the whole parser, and every nested expression overwrites it. A node that
  // should carry its operator's text and position must therefore be created before its right
  // operand is parsed.
  FSaveTokenPtr = FTokenPtr;
  FCurSaveTokenLine = FCurLine;
  FSaveLinePtr = FLinePtr;
  FSaveColumnOffset = FColumnOffset;
}

// Creates a node from the current mark, so MarkSaveToken has to come first. The caller owns the
// pointer until it is put in a holder or attached to a parent.
TExpToken* TExpressionParser::GetNewExpToken() {
  auto* token = new TExpToken;
  token->TokenLiteral = SaveTokenLiteralString();
  token->Line = FCurSaveTokenLine;
  token->Column = CurSaveTokenColumn();
  token->SourceObject = ObjectContext;
  return token;
}

// ---- errors ----

void TExpressionParser::RaiseMessage(const std::string& message, int32_t line, int32_t column) {
  // Callers rely on this not to return: Expression8, for one, has no return after its error
  // branch, and ExpectedTokenError has no else after the first message.
  DataEngine()->RaiseError(ErrorCode, "", "", ErrorDBName, ErrorTableName, "", "", message + " in " + ErrorContext,
                           "", "", line, column);
}

void TExpressionParser::ExpectedTokenError(uint8_t code) {
  const std::string what(1, static_cast<char>(code));
  // At the end of the text there is nothing to quote, so the message says what is missing and
  // names no found text.
  if (FToken == tkEnd) RaiseMessage("Missing " + what, CurLine(), CurColumn());
  RaiseMessage("Expected " + what + " but instead found " + TokenLiteralString(), CurLine(), CurColumn());
}

void TExpressionParser::ExpectedExpressionError(const std::string& what, bool saved) {
  // With `saved` set, the error points at the marked token, which may lie some tokens before the
  // current one.
  const int32_t line = saved ? CurSaveTokenLine() : CurLine();
  const int32_t column = saved ? CurSaveTokenColumn() : CurColumn();
  if (FToken == tkEnd) RaiseMessage("Missing " + what, line, column);
  RaiseMessage("Expected " + what + " but instead found " + (saved ? SaveTokenLiteralString() : TokenLiteralString()),
               line, column);
}

void TExpressionParser::InvalidExpressionError(bool saved) {
  if (saved)
    RaiseMessage("Invalid expression " + SaveTokenLiteralString() + " found ", CurSaveTokenLine(),
                 CurSaveTokenColumn());
  RaiseMessage("Invalid expression " + TokenLiteralString() + " found ", CurLine(), CurColumn());
}

void TExpressionParser::CheckForAllFields(const TExpToken* token) {
  // A lone * or t.* may stand by itself but not as an operand. Operator branches call this before
  // they call MarkSaveToken, while the mark still belongs to the star, so the error points at it
  // and not at the operator.
  if (token && token->TokenType == etFIELD && token->FieldName == "*") InvalidExpressionError(true);
}

// ---- grammar ----

template <typename Parse>
TExpToken* TExpressionParser::ParseOutermost(Parse parse) {
  TExpTokenTree tree(parse());
  // NestingGuard cannot see long operator chains, because they are built by loops: a + b + c + d
  // never nests the parser more than one level, yet its tree is 4 deep. Code that walks the tree
  // recursively needs this separate limit.
  if (TreeDepth(tree.get()) > kMaxParsedTreeDepth)
    RaiseMessage("Expression is nested too deeply", CurLine(), CurColumn());
  return tree.release();
}

// Entry points measure the finished tree once. The grammar methods call the plain Expression
// methods among themselves, so that the tree is not walked again at every level.
TExpToken* TExpressionParser::ParseExpression1(TParseModifiers options) {
  return ParseOutermost([&] { return Expression1(options); });
}

TExpToken* TExpressionParser::ParseExpression5(TParseModifiers options) {
  return ParseOutermost([&] { return Expression5(options); });
}

TExpToken* TExpressionParser::ParseExpression8(TParseModifiers options) {
  return ParseOutermost([&] { return Expression8(options); });
}

// OR binds loosest. The loop folds to the left, so a OR b OR c becomes (a OR b) OR c.
TExpToken* TExpressionParser::Expression1(TParseModifiers options) {
  TExpTokenTree left(Expression2(options));
  while (CheckTokenSymbol("OR")) {
    CheckForAllFields(left.get());
    MarkSaveToken();
    // Created before NextToken so that its literal is the operator alone.
    TExpTokenTree node(GetNewExpToken());
    NextToken();
    node->TokenType = etBINARY;
    node->TokenOperator = eoOR;
    node->DataType = dtBoolean;
    node->LeftExpToken = left.release();
    // The star permission is dropped for every right operand. If this call raises an error, the
    // node already owns the left side and releases it.
    node->RightExpToken = Expression2(options & ~pmAllowAllFields);
    left = std::move(node);
  }
  return left.release();
}

// Sits one level below OR, so a OR b AND c becomes a OR (b AND c).
TExpToken* TExpressionParser::Expression2(TParseModifiers options) {
  TExpTokenTree left(Expression3(options));
  while (CheckTokenSymbol("AND")) {
    CheckForAllFields(left.get());
    MarkSaveToken();
    TExpTokenTree node(GetNewExpToken());
    NextToken();
    node->TokenType = etBINARY;
    node->TokenOperator = eoAND;
    node->DataType = dtBoolean;
    node->LeftExpToken = left.release();
    node->RightExpToken = Expression3(options & ~pmAllowAllFields);
    left = std::move(node);
  }
  return left.release();
}

TExpToken* TExpressionParser::Expression3(TParseModifiers options) {
  if (!CheckTokenSymbol("NOT")) return Expression4(options);
  MarkSaveToken();
  TExpTokenTree node(GetNewExpToken());
  NextToken();
  node->TokenType = etUNARY;
  node->TokenOperator = eoNOT;
  node->DataType = dtBoolean;
  // The operand is a whole comparison but not an AND, so NOT a = 1 AND b reads as (NOT (a = 1))
  // AND b.
  node->LeftExpToken = Expression4(options & ~pmAllowAllFields);
  return node.release();
}

TExpToken* TExpressionParser::Expression4(TParseModifiers options) {
  TExpTokenTree left(Expression5(options));
  // At most one comparison or predicate is read per operand pair; in a = b = c the second = is
  // left for the caller.
  return ParseComparison(std::move(left), options);
}

TExpToken* TExpressionParser::ParseComparison(TExpTokenTree left, TParseModifiers options) {
  const TParseModifiers sub = options & ~pmAllowAllFields;
  if (CheckToken('=') || CheckToken('<') || CheckToken('>')) {
    CheckForAllFields(left.get());
    MarkSaveToken();
    TExpTokenTree node(GetNewExpToken());
    const uint8_t first = FToken;
    NextToken();
    // The first character gives a provisional operator, which a second one may extend. Blanks
    // between the two are accepted, since each is its own token, and both <> and >< mean not
    // equal.
    TExpOperator op = first == '=' ? eoEQ : first == '<' ? eoLT : eoGT;
    if (first == '<' && (CheckToken('>') || CheckToken('='))) {
      op = CheckToken('>') ? eoNE : eoLE;
    } else if (first == '>' && (CheckToken('<') || CheckToken('='))) {
      op = CheckToken('<') ? eoNE : eoGE;
    }
    // Only a two-character operator still has a token to consume, and its literal is widened to
    // cover both characters. For =, < and > the current token is already the start of the right
    // operand.
    if (op != eoEQ && op != eoLT && op != eoGT) {
      node->TokenLiteral = SaveTokenLiteralString();
      NextToken();
    }
    node->TokenType = etBINARY;
    node->TokenOperator = op;
    node->DataType = dtBoolean;
    node->LeftExpToken = left.release();
    node->RightExpToken = Expression5(sub);
    return node.release();
  }
  if (CheckTokenSymbol("IS")) {
    CheckForAllFields(left.get());
    MarkSaveToken();
    if (!(options & pmAllowExtPredicates)) InvalidExpressionError(true);
    NextToken();
    bool negated = false;
    if (CheckTokenSymbol("NOT")) {
      negated = true;
      NextToken();
      if (!CheckTokenSymbol("NULL")) ExpectedExpressionError("NULL");
    } else if (!CheckTokenSymbol("NULL")) {
      ExpectedExpressionError("NULL or NOT");
    }
    // Created only once NULL is the current token, so the literal covers the whole predicate, such
    // as IS NOT NULL.
    TExpTokenTree node(GetNewExpToken());
    TExpToken* null_constant = GetNewExpToken();
    // The constant was made from the same mark as the predicate, so its copied text is cleared.
    null_constant->TokenLiteral.clear();
    null_constant->TokenType = etCONST;
    null_constant->IsNull = true;
    node->TokenType = etBINARY;
    // There is no separate operator for IS: x IS NULL becomes eoEQ and x IS NOT NULL becomes eoNE,
    // each against a null constant.
    node->TokenOperator = negated ? eoNE : eoEQ;
    node->DataType = dtBoolean;
    node->LeftExpToken = left.release();
    node->RightExpToken = null_constant;
    NextToken();
    return node.release();
  }
  // This NOT follows the left operand, as in a NOT LIKE b; one in front of the operand belongs to
  // Expression3.
  const bool negated = CheckTokenSymbol("NOT");
  const auto is_predicate_word = [this] {
    return CheckTokenSymbol("BETWEEN") || CheckTokenSymbol("LIKE") || CheckTokenSymbol("IN");
  };
  if (!negated && !is_predicate_word()) return left.release();
  CheckForAllFields(left.get());
  MarkSaveToken();
  if (!(options & pmAllowExtPredicates)) InvalidExpressionError(negated);
  if (negated) {
    NextToken();
    if (!is_predicate_word()) ExpectedExpressionError("expression");
  }
  TExpTokenTree node(GetNewExpToken());
  node->TokenType = etEXTBINARY;
  node->DataType = dtBoolean;
  // Slot 0 holds the tested value; bounds, pattern or list entries start at slot 1.
  node->SetArgumentExpToken(0, left.release());
  if (CheckTokenSymbol("BETWEEN")) {
    node->TokenOperator = negated ? eoNOTBETWEEN : eoBETWEEN;
    NextToken();
    // Bounds are read at the additive level, which stops before AND. In a BETWEEN 1 AND 2 AND b
    // the first AND thus separates the bounds and the second is left to Expression2.
    node->SetArgumentExpToken(1, Expression5(sub));
    ErrorIfNotSymbol("AND");
    NextToken();
    node->SetArgumentExpToken(2, Expression5(sub));
  } else if (CheckTokenSymbol("LIKE")) {
    node->TokenOperator = negated ? eoNOTLIKE : eoLIKE;
    NextToken();
    node->SetArgumentExpToken(1, Expression5(sub));
    if (CheckTokenSymbol("ESCAPE")) {
      NextToken();
      node->SetArgumentExpToken(2, Expression8(sub));
    }
  } else {
    node->TokenOperator = negated ? eoNOTIN : eoIN;
    NextToken();
    ErrorIfNotSkipToken('(');
    if (CheckTokenSymbol("SELECT")) {
      // A sub-select needs both the caller's permission and an owner that can parse statements.
      if (!(options & pmAllowSubSelects) || FOwner == nullptr) InvalidExpressionError();
      node->TokenOperator = negated ? eoNOTSUBIN : eoSUBIN;
      MarkSaveToken();
      TExpToken* select = GetNewExpToken();
      select->TokenType = etFIELD;
      // The placeholder is attached to its parent before the owner is called, so an error inside
      // the sub-select releases it too.
      node->SetArgumentExpToken(1, select);
      // A sub-select re-enters the statement parser: it counts as a level.
      NestingGuard nesting(*this);
      // The owner has to stop with the closing bracket as the current token, because the check
      // after this branch demands it.
      FOwner->ParseSubSelect(*this, select, options);
    } else {
      for (int32_t i = 1;; ++i) {
        // At least one entry is needed: IN () fails here, since a closing bracket starts no
        // expression.
        node->SetArgumentExpToken(i, Expression5(sub));
        if (!SkipToken(',')) break;
      }
    }
    ErrorIfNotSkipToken(')');
  }
  return node.release();
}

TExpToken* TExpressionParser::Expression5(TParseModifiers options) {
  TExpTokenTree left(Expression6(options));
  while (CheckToken('+') || CheckToken('-') || CheckToken('|')) {
    CheckForAllFields(left.get());
    MarkSaveToken();
    const bool concatenation = CheckToken('|');
    const bool subtraction = CheckToken('-');
    if (concatenation) {
      // Concatenation is written as two bars, which arrive as two tokens. The mark stays on the
      // first, so the node's literal covers both.
      NextToken();
      ErrorIfNotToken('|');
    }
    TExpTokenTree node(GetNewExpToken());
    NextToken();
    node->TokenType = etBINARY;
    // Concatenation shares eoADD with +; the tree tells them apart only by the literal text.
    node->TokenOperator = subtraction ? eoSUB : eoADD;
    // The type must be read before the next line, which empties `left`.
    node->DataType = left->DataType;
    node->LeftExpToken = left.release();
    node->RightExpToken = Expression6(options & ~pmAllowAllFields);
    left = std::move(node);
  }
  return left.release();
}

TExpToken* TExpressionParser::Expression6(TParseModifiers options) {
  TExpTokenTree left(Expression7(options));
  for (;;) {
    TExpOperator op;
    if (CheckToken('*')) {
      op = eoMUL;
    } else if (CheckToken('/')) {
      // All three operators have equal rank and group to the left, so a / b * c is (a / b) * c.
      op = eoDIV;
    } else if (CheckTokenSymbol("MOD")) {
      op = eoMOD;
    } else {
      break;
    }
    CheckForAllFields(left.get());
    MarkSaveToken();
    TExpTokenTree node(GetNewExpToken());
    NextToken();
    node->TokenType = etBINARY;
    node->TokenOperator = op;
    node->DataType = left->DataType;
    node->LeftExpToken = left.release();
    node->RightExpToken = Expression7(options & ~pmAllowAllFields);
    left = std::move(node);
  }
  return left.release();
}

TExpToken* TExpressionParser::Expression7(TParseModifiers options) {
  if (!CheckToken('+') && !CheckToken('-')) return Expression8(options);
  MarkSaveToken();
  TExpTokenTree node(GetNewExpToken());
  const std::string sign = node->TokenLiteral;
  node->TokenType = etUNARY;
  node->TokenOperator = CheckToken('-') ? eoMINUS : eoPLUS;
  NextToken();
  // The sign binds tighter than any binary operator and takes a single primary, so -a * b is (-a)
  // * b and a second sign directly after the first is an error.
  node->LeftExpToken = Expression8(options & ~pmAllowAllFields);
  node->DataType = node->LeftExpToken->DataType;
  // Sign and operand are joined into one text, so -5 reads as -5 and not as a bare minus.
  node->TokenLiteral = sign + node->LeftExpToken->TokenLiteral;
  return node.release();
}

TExpToken* TExpressionParser::Expression8(TParseModifiers options) {
  NestingGuard nesting(*this);
  switch (FToken) {
    case tkIdentifier:
      return ParseIdentifier(options);
    case tkBracketName:
    case tkQuotedName:
      return ParseColumnReference(options);
    case tkString:
    case tkCharacter:
    case tkInteger:
    case tkDecimal:
      return ParseConstant();
    case '(': {
      NextToken();
      // Parentheses restart at the lowest precedence and add no node of their own; the grouping
      // survives only in the shape of the tree.
      TExpTokenTree inner(Expression1(options & ~pmAllowAllFields));
      ErrorIfNotSkipToken(')');
      return inner.release();
    }
    case '*': {
      if (!(options & pmAllowAllFields)) InvalidExpressionError();
      MarkSaveToken();
      TExpTokenTree all(GetNewExpToken());
      all->TokenType = etFIELD;
      all->FieldName = "*";
      NextToken();
      return all.release();
    }
    case '?': {
      if (!(options & pmAllowParameters)) InvalidExpressionError();
      MarkSaveToken();
      TExpTokenTree parameter(GetNewExpToken());
      parameter->TokenType = etCONST;
      // A parameter enters the tree as a null constant without a type. The owner, when there is
      // one, is handed the node itself while the tree keeps ownership.
      parameter->IsNull = true;
      NextToken();
      if (FOwner) FOwner->AddConstantParameter(parameter.get());
      return parameter.release();
    }
    default:
      ExpectedExpressionError("expression");
  }
}

TExpToken* TExpressionParser::ParseConstant() {
  MarkSaveToken();
  TExpTokenTree token(GetNewExpToken());
  token->TokenType = etCONST;
  const std::string raw = TokenLiteralString();
  switch (FToken) {
    case tkString: {
      const std::string text = TokenAsString();
      SetText(*token, text);
      // An empty string literal is marked null, although its one-byte zero-terminated value is
      // still stored.
      token->IsNull = text.empty();
      break;
    }
    case tkCharacter: {
      // Any run of digits, leading zeros included, as long as it names 0..255.
      const std::string digits = raw.substr(1);
      // Without digits the value starts at -1, so the range test below rejects it.
      int value = digits.empty() ? -1 : 0;
      for (const char digit : digits) {
        value = value * 10 + (digit - '0');
        // Stopping past 255 keeps a long run of digits from overflowing: #300 goes 3, 30, 300 and
        // fails, while #0065 gives 65.
        if (value > 255) break;
      }
      if (value < 0 || value > 255) ExpectedExpressionError("character constant");
      token->DataType = dtString;
      token->SetDataSize(3);
      token->Value()[0] = static_cast<uint8_t>(value);
      token->Value()[1] = 0;
      token->Value()[2] = 0;
      break;
    }
    case tkInteger: {
      const char* first = raw.data();
      const char* last = raw.data() + raw.size();
      // The narrowest type that holds the whole number wins: 2147483647 is a 32-bit integer,
      // 2147483648 a 64-bit one and 9223372036854775808 a float. Signs are separate tokens, so the
      // digits of -2147483648 are judged alone and become 64-bit.
      int32_t small = 0;
      int64_t large = 0;
      double real = 0;
      if (auto r = std::from_chars(first, last, small); r.ec == std::errc() && r.ptr == last) {
        SetInteger(*token, small);
      } else if (auto r = std::from_chars(first, last, large); r.ec == std::errc() && r.ptr == last) {
        token->DataType = dtLargeInt;
        token->SetDataSize(8);
        std::memcpy(token->Value(), &large, 8);
      } else if (auto r = std::from_chars(first, last, real); r.ec == std::errc() && r.ptr == last) {
        token->DataType = dtFloat;
        token->SetDataSize(8);
        std::memcpy(token->Value(), &real, 8);
      } else {
        ExpectedExpressionError("numeric expression");
      }
      break;
    }
    default: {  // decimal number; the decimal point is always "."
      double real = 0;
      const char* last = raw.data() + raw.size();
      auto r = std::from_chars(raw.data(), last, real);
      // The conversion must use the entire token; for 1.2.3 it stops after 1.2 and the number is
      // refused.
      if (r.ec != std::errc() || r.ptr != last) ExpectedExpressionError("numeric expression");
      token->DataType = dtFloat;
      token->SetDataSize(8);
      std::memcpy(token->Value(), &real, 8);
      break;
    }
  }
  NextToken();
  return token.release();
}

TExpToken* TExpressionParser::ParseIdentifier(TParseModifiers options) {
  TExpTokenTree node;
  // The order settles name clashes: built-in functions come first, then TRUE, FALSE and NULL, then
  // custom functions, and what is left is a column. A column that shares one of those names has to
  // be written in brackets or double quotes, which bypasses this method.
  if (ParseKeywordFunction(node, options)) return node.release();
  if (CheckTokenSymbol("TRUE") || CheckTokenSymbol("FALSE")) {
    MarkSaveToken();
    node.reset(GetNewExpToken());
    node->TokenType = etCONST;
    node->DataType = dtBoolean;
    // Booleans are stored as a two-byte 0 or 1.
    node->SetDataSize(2);
    const uint16_t value = CheckTokenSymbol("TRUE") ? 1 : 0;
    std::memcpy(node->Value(), &value, 2);
    NextToken();
    return node.release();
  }
  if (CheckTokenSymbol("NULL")) {
    MarkSaveToken();
    node.reset(GetNewExpToken());
    node->TokenType = etCONST;
    node->IsNull = true;
    NextToken();
    return node.release();
  }
  if (const TFunctionDefinition* definition = DataEngine()->GetFunctionDefinitionByName(TokenLiteralString())) {
    MarkSaveToken();
    node.reset(GetNewExpToken());
    node->TokenType = etFUNC;
    node->TokenOperator = eoCUSTOMFUNC;
    node->DataType = definition->ResultType;
    node->SubType = definition->ResultSubType;
    node->SetDataSize(DefaultTypeSize(node->DataType, node->SubType));
    NextToken();
    ErrorIfNotSkipToken('(');
    // Exactly the declared number of arguments is read, and the brackets are required even when
    // that number is zero. Each argument may be a full condition, unlike most built-in functions.
    const int32_t count = definition->ParamCount;
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) ErrorIfNotSkipToken(',');
      node->SetArgumentExpToken(i, Expression1(options & ~pmAllowAllFields));
    }
    ErrorIfNotSkipToken(')');
    return node.release();
  }
  return ParseColumnReference(options);
}

TExpToken* TExpressionParser::ParseColumnReference(TParseModifiers options) {
  MarkSaveToken();
  TExpTokenTree node(GetNewExpToken());
  node->TokenType = etFIELD;
  // Blanks are the characters 1 to 32, as between tokens.
  auto trimmed = [](const std::string& name) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
    size_t first = 0, last = name.size();
    while (first < last && blank(name[first])) ++first;
    while (last > first && blank(name[last - 1])) --last;
    return name.substr(first, last - first);
  };
  // Only quoted and bracketed names can contain blanks, so a plain identifier needs no trimming.
  node->FieldName = FToken == tkIdentifier ? TokenLiteralString() : trimmed(TokenAsString());
  NextToken();
  // Until a dot is seen, the first name is taken as the column; with a dot it turns out to be the
  // table qualifier and is moved to SourceAlias below.
  if (!CheckToken('.')) return node.release();
  if (!(options & pmAllowTableQualifier)) InvalidExpressionError();
  NextToken();
  std::string field;
  if (CheckToken('*')) {
    if (!(options & pmAllowAllFields)) InvalidExpressionError();
    field = "*";
  } else if (TokenIsSymbol()) {
    field = FToken == tkIdentifier ? TokenLiteralString() : trimmed(TokenAsString());
  } else {
    ExpectedExpressionError("identifier");
  }
  // The qualifier names a table: drop any folder and the data-file extension.
  std::string alias = node->FieldName;
  // With a data extension of .dat, the qualifier "C:\data\orders.dat" shrinks to orders.dat here
  // and to orders below. A name that consists of nothing but the extension is kept whole.
  const size_t slash = alias.find_last_of("\\/:");
  if (slash != std::string::npos) alias.erase(0, slash + 1);
  const std::string& extension = DataEngine()->DataExtension();
  if (!extension.empty() && alias.size() > extension.size() &&
      OSCompareFileNames(std::string_view(alias).substr(alias.size() - extension.size()), extension) == 0)
    alias.resize(alias.size() - extension.size());
  node->SourceAlias = alias;
  node->FieldName = field;
  // Taken again while the column is the current token, so that it spans qualifier, dot and column.
  node->TokenLiteral = SaveTokenLiteralString();
  NextToken();
  return node.release();
}

void TExpressionParser::RequireWordOrComma(const char* word, const char* what) {
  if (!SkipWordOrComma(word)) ExpectedExpressionError(what);
}

bool TExpressionParser::SkipWordOrComma(const char* word) {
  // The word and the comma are interchangeable, so POS(a IN b) and POS(a, b) give the same
  // arguments.
  if (!CheckTokenSymbol(word) && !CheckToken(',')) return false;
  NextToken();
  return true;
}

bool TExpressionParser::ParseKeywordFunction(TExpTokenTree& node, TParseModifiers options) {
  // Returns false with the current token and `node` untouched when the word is no built-in
  // function, so ParseIdentifier can try its other readings of the same token.
  const std::string word = Upper(TokenLiteralString());
  const TParseModifiers sub = options & ~pmAllowAllFields;
  // Creates the function node and moves past its name. It must run before any argument is parsed,
  // because arguments move the mark.
  auto begin = [&](TExpOperator op) {
    MarkSaveToken();
    node.reset(GetNewExpToken());
    node->TokenType = etFUNC;
    node->TokenOperator = op;
    NextToken();
  };
  auto typed = [&](uint8_t data_type, int32_t size) {
    node->DataType = data_type;
    if (size) node->SetDataSize(size);
  };
  auto argument = [&](int32_t index, TExpToken* token) { node->SetArgumentExpToken(index, token); };

  for (const SimpleFunction& f : kSimpleFunctions) {
    if (word != f.word) continue;
    begin(f.op);
    typed(f.data_type, f.data_size);
    switch (f.shape) {
      case Shape::One:
        ErrorIfNotSkipToken('(');
        // Arguments are read at the additive level, so a comparison or AND inside them needs its
        // own parentheses.
        argument(0, Expression5(sub));
        break;
      case Shape::TwoJoined:
        ErrorIfNotSkipToken('(');
        argument(0, Expression5(sub));
        RequireWordOrComma(f.join, f.join_text);
        argument(1, Expression5(sub));
        break;
      case Shape::TwoComma:
        ErrorIfNotSkipToken('(');
        argument(0, Expression5(sub));
        ErrorIfNotSkipToken(',');
        argument(1, Expression5(sub));
        break;
      case Shape::NoneOrEmpty:
        // PI and PI() are both complete here, so this shape returns early and skips the
        // closing-bracket check that the others share.
        if (SkipToken('(')) ErrorIfNotSkipToken(')');
        return true;
    }
    ErrorIfNotSkipToken(')');
    return true;
  }

  static const std::pair<const char*, TExpOperator> kAggregates[] = {
      {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
      {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
  };
  for (const auto& [name, op] : kAggregates) {
    if (word != name) continue;
    // An aggregate name where aggregates are not allowed is an error; it does not fall back to a
    // column of that name.
    if (!(options & pmAllowAggregates)) InvalidExpressionError();
    begin(op);
    ErrorIfNotSkipToken('(');
    // COUNT gets the star permission back, which makes COUNT(*) valid while SUM(*) is refused. No
    // result type is set for any aggregate here.
    argument(0, Expression5(op == eoCOUNT ? sub | pmAllowAllFields : sub));
    if (op == eoLIST && SkipToken(',')) argument(1, Expression5(sub));
    ErrorIfNotSkipToken(')');
    return true;
  }

  if (word == "SUBSTRING") {
    begin(eoSUBSTRING);
    typed(dtString, 0);
    ErrorIfNotSkipToken('(');
    argument(0, Expression5(sub));
    RequireWordOrComma("FROM", "FROM or ,");
    argument(1, Expression5(sub));
    if (SkipWordOrComma("FOR")) argument(2, Expression5(sub));
  } else if (word == "REPLACE") {
    begin(eoREPLACE);
    typed(dtString, 0);
    ErrorIfNotSkipToken('(');
    argument(0, Expression5(sub));
    RequireWordOrComma("WITH", "WITH or ,");
    argument(1, Expression5(sub));
    RequireWordOrComma("IN", "IN or ,");
    // Slots follow the written order: the text to search comes last, after IN.
    argument(2, Expression5(sub));
  } else if (word == "CAST") {
    begin(eoCAST);
    ErrorIfNotSkipToken('(');
    argument(0, Expression1(sub));
    RequireWordOrComma("AS", "AS or ,");
    // Sets the target type on the CAST node itself and puts any length, or precision and scale, in
    // slots 1 and 2, behind the value in slot 0.
    ParseDataTypeExpression(node.get(), sub, false);
  } else if (word == "TRIM") {
    begin(eoTRIMBOTH);
    typed(dtString, 0);
    ErrorIfNotSkipToken('(');
    if (CheckTokenSymbol("LEADING")) {
      node->TokenOperator = eoTRIMLEADING;
    } else if (CheckTokenSymbol("TRAILING")) {
      node->TokenOperator = eoTRIMTRAILING;
    } else if (!CheckTokenSymbol("BOTH")) {
      // One of the three words is required; the eoTRIMBOTH set at the start is not a default for a
      // missing word.
      ExpectedExpressionError("LEADING, TRAILING, or BOTH");
    }
    NextToken();
    argument(0, Expression8(sub));
    RequireWordOrComma("FROM", "FROM or ,");
    argument(1, Expression5(sub));
  } else if (word == "LTRIM" || word == "RTRIM" || word == "ALLTRIM") {
    begin(word == "LTRIM" ? eoTRIMLEADING : word == "RTRIM" ? eoTRIMTRAILING : eoTRIMBOTH);
    typed(dtString, 0);
    auto* blank = new TExpToken;
    // Attached at once, so a later error releases it. The result matches the long form: LTRIM(x)
    // builds the same arguments as TRIM(LEADING ' ' FROM x).
    argument(0, blank);
    blank->TokenType = etCONST;
    blank->TokenLiteral = "' '";
    blank->Line = node->Line;
    blank->Column = node->Column;
    blank->SourceObject = ObjectContext;
    SetText(*blank, " ");
    ErrorIfNotSkipToken('(');
    argument(1, Expression5(sub));
  } else if (word == "EXTRACT") {
    begin(eoEXTRACTYEAR);
    typed(dtInteger, 4);
    ErrorIfNotSkipToken('(');
    bool found = false;
    for (size_t i = 0; i < std::size(kExtractParts) && !found; ++i) {
      if (CheckTokenSymbol(kExtractParts[i])) {
        // The operator set at the start is only a base; the index of the part is added to it.
        node->TokenOperator = static_cast<TExpOperator>(eoEXTRACTYEAR + i);
        found = true;
      }
    }
    if (!found)
      ExpectedExpressionError("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND");
    NextToken();
    RequireWordOrComma("FROM", "FROM or ,");
    argument(0, Expression5(sub));
  } else if (word == "ROUND" || word == "TRUNCATE" || word == "TRUNC") {
    begin(word == "ROUND" ? eoROUND : eoTRUNCATE);
    ErrorIfNotSkipToken('(');
    argument(0, Expression5(sub));
    if (SkipWordOrComma("TO")) argument(1, Expression8(sub));
  } else if (word == "RAND") {
    begin(eoRAND);
    typed(dtFloat, 8);
    // RAND is accepted bare, as RAND() and with an argument that the word RANGE may precede. The
    // bare form has no bracket to close, hence the early return.
    if (!SkipToken('(')) return true;
    if (!CheckToken(')')) {
      if (CheckTokenSymbol("RANGE")) NextToken();
      argument(0, Expression5(sub));
    }
  } else if (word == "IF" || word == "IFNULL") {
    begin(word == "IF" ? eoIF : eoIFNULL);
    // IF allows IS NULL, BETWEEN, LIKE and IN in all three arguments even where the surrounding
    // expression does not; IFNULL keeps the caller's permissions.
    const TParseModifiers inner = word == "IF" ? (sub | pmAllowExtPredicates) : sub;
    ErrorIfNotSkipToken('(');
    argument(0, Expression1(inner));
    RequireWordOrComma("THEN", "THEN or ,");
    argument(1, Expression1(inner));
    RequireWordOrComma("ELSE", "ELSE or ,");
    argument(2, Expression1(inner));
  } else if (word == "NULLIF") {
    begin(eoNULLIF);
    ErrorIfNotSkipToken('(');
    argument(0, Expression1(sub));
    if (!SkipToken(',')) ExpectedExpressionError(",");
    argument(1, Expression1(sub));
  } else if (word == "COALESCE") {
    begin(eoCOALESCE);
    ErrorIfNotSkipToken('(');
    int32_t index = 0;
    do {
      // The first argument is read before any comma is looked for, so an empty list is an error.
      argument(index++, Expression1(sub));
    } while (SkipToken(','));
  } else if (word == "CASE") {
    begin(eoCASE);
    // The holder is handed over and refilled with the finished node. CASE closes with END, so it
    // returns before the closing-bracket check.
    node.reset(ParseCase(std::move(node), options));
    return true;
  } else if (word == "TEXTSEARCH" || word == "TEXTOCCURS") {
    begin(word == "TEXTSEARCH" ? eoTEXTSEARCH : eoTEXTOCCURS);
    typed(word == "TEXTSEARCH" ? dtBoolean : dtWord, 0);
    ErrorIfNotSkipToken('(');
    argument(0, Expression5(sub));
    RequireWordOrComma("IN", "IN or ,");
    argument(1, Expression8(sub));
  } else if (word == "LASTAUTOINC" || word == "IDENT_CURRENT") {
    begin(word == "LASTAUTOINC" ? eoLASTAUTOINC : eoIDENTCURRENT);
    typed(dtInteger, 4);
    ErrorIfNotSkipToken('(');
    argument(0, Expression8(sub));
  } else {
    return false;
  }
  ErrorIfNotSkipToken(')');
  return true;
}

TExpToken* TExpressionParser::ParseCase(TExpTokenTree node, TParseModifiers options) {
  const TParseModifiers sub = options & ~pmAllowAllFields;
  auto holder = [&](TExpOperator op) {
    auto* token = new TExpToken;
    token->TokenType = etFUNC;
    token->TokenOperator = op;
    token->TokenLiteral = node->TokenLiteral;
    token->Line = node->Line;
    token->Column = node->Column;
    token->SourceObject = ObjectContext;
    return token;
  };
  // The two holders form parallel lists. CASE WHEN a THEN 1 WHEN b THEN 2 ELSE 3 END gives
  // conditions a, b and results 1, 2, 3: entry i belongs to condition i, and the one extra result
  // is the fallback.
  TExpToken* conditions = holder(eoCASEOPTION);
  node->SetArgumentExpToken(0, conditions);
  TExpToken* results = holder(eoCASERESULT);
  node->SetArgumentExpToken(1, results);

  TExpTokenTree selector;
  // Anything other than WHEN here is the selector of the short form.
  if (!CheckTokenSymbol("WHEN")) selector.reset(Expression1(sub));
  ErrorIfNotSymbol("WHEN");
  int32_t count = 0;
  while (CheckTokenSymbol("WHEN")) {
    MarkSaveToken();
    NextToken();
    TExpTokenTree condition(Expression1(sub));
    if (selector) {
      TExpTokenTree equal(GetNewExpToken());
      equal->TokenLiteral = "=";
      equal->TokenType = etBINARY;
      equal->TokenOperator = eoEQ;
      equal->DataType = dtBoolean;
      // CASE x WHEN 1 becomes the condition x = 1. Every condition gets its own copy of the
      // selector, because a node owns its children; the original is released when this method
      // ends.
      equal->LeftExpToken = CopyExpressionTokens(selector.get());
      equal->RightExpToken = condition.release();
      condition = std::move(equal);
    }
    conditions->SetArgumentExpToken(count, condition.release());
    ErrorIfNotSymbol("THEN");
    NextToken();
    results->SetArgumentExpToken(count, Expression1(sub));
    ++count;
  }
  if (CheckTokenSymbol("ELSE")) {
    NextToken();
    results->SetArgumentExpToken(count, Expression1(sub));
  } else {
    // A missing ELSE is filled in with a null constant, so the result list is one longer than the
    // condition list in both cases.
    auto* null_result = new TExpToken;
    results->SetArgumentExpToken(count, null_result);
    null_result->TokenType = etCONST;
    null_result->TokenLiteral = "NULL";
    null_result->IsNull = true;
    null_result->SourceObject = ObjectContext;
  }
  ErrorIfNotSymbol("END");
  NextToken();
  return node.release();
}

bool TExpressionParser::ParseDataTypeExpression(TExpToken* token, TParseModifiers options, bool ignore_missing) {
  const TParseModifiers sub = options & ~pmAllowAllFields;
  const DataTypeWord* found = nullptr;
  if (FToken == tkIdentifier) {
    const std::string word = Upper(TokenLiteralString());
    for (const DataTypeWord& entry : kDataTypeWords)
      if (word == entry.word) {
        found = &entry;
        break;
      }
  }
  if (!found) {
    // With `ignore_missing` set, an absent type leaves both the token and the scan position
    // unchanged.
    if (ignore_missing) return false;
    ExpectedExpressionError("SQL data type");
  }
  NextToken();
  token->DataType = found->data_type;
  if (found->sub_type >= 0) token->SubType = static_cast<uint8_t>(found->sub_type);
  // INTEGER IDENTITY and INT IDENTITY end up the same as AUTOINC. The subtype test excludes
  // AUTOINC itself, which has that subtype from the table.
  if (found->data_type == dtInteger && found->sub_type < 0 && CheckTokenSymbol("IDENTITY")) {
    token->SubType = stAutoInc;
    NextToken();
  }
  // Column definitions reach here directly, so the sizes get the depth check too.
  if (found->arguments == DataTypeWord::PrecisionScale && SkipToken('(')) {
    // Sizes start at slot 1 because CAST keeps its value in slot 0.
    token->SetArgumentExpToken(1, ParseExpression8(sub));
    ErrorIfNotSkipToken(',');
    token->SetArgumentExpToken(2, ParseExpression8(sub));
    ErrorIfNotSkipToken(')');
  } else if (found->arguments == DataTypeWord::Length) {
    ErrorIfNotSkipToken('(');
    token->SetArgumentExpToken(1, ParseExpression8(sub));
    ErrorIfNotSkipToken(')');
  }
  return true;
}

}  // namespace nuxtor
