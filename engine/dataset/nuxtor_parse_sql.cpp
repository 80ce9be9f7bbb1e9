// ParseSQL: the scan that cuts the next statement out of an SQL script and
// replaces its parameter references by "?". It works on the Windows-1252
// form of the script, so positions, lines and columns count the characters
// the engine counts when it reports an error.
#include <string>

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/nuxtor_params.h"

namespace nuxtor {

namespace {

// Characters of an unquoted parameter name.
bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 128 && c <= 254) || c == '!' || c == '$' || c == '@';
}

// A cursor over the script that copies what it passes to the statement and
// keeps the line count and where the current line began.
class ScriptScanner {
 public:
  ScriptScanner(std::string_view text, size_t position, int32_t line)
      : FText(text), FPosition(position), FLine(line) {}

  bool AtEnd() const { return FPosition >= FText.size(); }
  unsigned char Peek(size_t ahead = 0) const {
    return FPosition + ahead < FText.size() ? static_cast<unsigned char>(FText[FPosition + ahead]) : 0;
  }
  bool Next(char expected, size_t ahead = 1) const {
    return FPosition + ahead < FText.size() && FText[FPosition + ahead] == expected;
  }
  size_t Position() const { return FPosition; }
  int32_t Line() const { return FLine; }
  bool CrossedLine() const { return FCrossedLine; }
  size_t LineStart() const { return FLineStart; }
  std::string& Statement() { return FStatement; }

  // Copies one character (a CR LF pair as one line break).
  void Take() {
    const char c = FText[FPosition++];
    FStatement.push_back(c);
    if (c == '\r') {
      if (!AtEnd() && FText[FPosition] == '\n') FStatement.push_back(FText[FPosition++]);
      NewLine();
    } else if (c == '\n') {
      NewLine();
    }
  }
  // Passes one character without copying it.
  void Skip() { ++FPosition; }
  // Copies the run of characters up to the next one that may start a
  // quote, bracket, comment, parameter, statement end or line break.
  void TakePlainRun() {
    const size_t start = FPosition;
    while (FPosition < FText.size() && !IsSpecial(static_cast<unsigned char>(FText[FPosition]))) ++FPosition;
    FStatement.append(FText.substr(start, FPosition - start));
  }

  // Copies a string in `quote`, a doubled quote standing for one; ends at
  // the end of the text when unterminated.
  void TakeQuoted(char quote) {
    Take();
    while (!AtEnd()) {
      if (FText[FPosition] == quote) {
        Take();
        if (AtEnd() || FText[FPosition] != quote) return;
      }
      Take();
    }
  }
  void TakeUpTo(char closing) {
    Take();
    while (!AtEnd()) {
      const bool last = FText[FPosition] == closing;
      Take();
      if (last) return;
    }
  }
  // A comment at the position, if one starts there: copied whole.
  bool TakeComment() {
    if (Peek() == '-' && Next('-')) {
      while (!AtEnd() && FText[FPosition] != '\r' && FText[FPosition] != '\n') Take();
      return true;
    }
    if (Peek() == '/' && Next('*')) {
      Take();
      Take();
      while (!AtEnd()) {
        if (FText[FPosition] == '*' && Next('/')) {
          Take();
          Take();
          return true;
        }
        Take();
      }
      return true;
    }
    return false;
  }

 private:
  static bool IsSpecial(unsigned char c) {
    switch (c) {
      case '\'':
      case '"':
      case '[':
      case ':':
      case ';':
      case '-':
      case '/':
      case '\r':
      case '\n':
        return true;
      default:
        return false;
    }
  }
  void NewLine() {
    ++FLine;
    FLineStart = FPosition;
    FCrossedLine = true;
  }

  std::string_view FText;
  size_t FPosition;  // 0-based
  int32_t FLine;
  size_t FLineStart = 0;  // 0-based position where the current line began
  bool FCrossedLine = false;
  std::string FStatement;
};

// The name of a parameter reference after its colon (the scanner stands on
// the colon, which is passed): quoted, bracketed or a run of name
// characters; empty when none follows.
std::string ReadParamName(ScriptScanner& scanner, std::string_view text) {
  scanner.Skip();
  std::string name;
  if (scanner.Peek() == '"' && !scanner.AtEnd()) {
    scanner.Skip();
    while (!scanner.AtEnd()) {
      const char c = text[scanner.Position()];
      scanner.Skip();
      if (c == '"') {
        if (scanner.AtEnd() || text[scanner.Position()] != '"') return name;
        scanner.Skip();
      }
      name.push_back(c);
    }
    return name;
  }
  if (scanner.Peek() == '[' && !scanner.AtEnd()) {
    scanner.Skip();
    while (!scanner.AtEnd()) {
      const char c = text[scanner.Position()];
      scanner.Skip();
      if (c == ']') return name;
      name.push_back(c);
    }
    return name;
  }
  while (!scanner.AtEnd() && IsNameChar(scanner.Peek())) {
    name.push_back(static_cast<char>(scanner.Peek()));
    scanner.Skip();
  }
  return name;
}

}  // namespace

std::string TNUXTORParams::ParseSQLAnsi(std::string_view sql, int32_t& position, int32_t& line, int32_t& column,
                                        int32_t& statement_line, int32_t& statement_column, bool create) {
  if (create) Clear();
  statement_line = line;
  statement_column = column;
  const size_t start = position < 1 ? 0 : static_cast<size_t>(position) - 1;
  ScriptScanner scanner(sql, start, line);
  std::vector<std::string> names;

  while (!scanner.AtEnd()) {
    const unsigned char c = scanner.Peek();
    if (scanner.TakeComment()) continue;
    if (c == '\'' || c == '"') {
      scanner.TakeQuoted(static_cast<char>(c));
    } else if (c == '[') {
      scanner.TakeUpTo(']');
    } else if (c == ':') {
      std::string name = ReadParamName(scanner, sql);
      scanner.Statement().push_back('?');
      if (create && !name.empty()) names.push_back(std::move(name));
    } else if (c == ';') {
      scanner.Skip();
      // What follows the end of a statement up to the next one belongs to
      // it, so the next scan starts on the next statement's first word.
      while (!scanner.AtEnd()) {
        if (scanner.Peek() < 33)
          scanner.Take();
        else if (!scanner.TakeComment())
          break;
      }
      break;
    } else if (c == '-' || c == '/' || c == '\r' || c == '\n') {
      scanner.Take();
    } else {
      scanner.TakePlainRun();
    }
  }

  for (const std::string& name : names) CreateParam(ftUnknown, AnsiToUtf8(name));
  const size_t end = scanner.Position();
  position = static_cast<int32_t>(end + 1);
  // Without a line break the column moves on from where the scan began, so
  // a third statement on one line still gets its true column.
  column = scanner.CrossedLine() ? static_cast<int32_t>(end - scanner.LineStart() + 1)
                                 : column + static_cast<int32_t>(end - start);
  line = scanner.Line();
  return std::move(scanner.Statement());
}

std::string TNUXTORParams::ParseSQL(std::string_view sql, int32_t& position, int32_t& line, int32_t& column,
                                    int32_t& statement_line, int32_t& statement_column, bool create) {
  std::string ansi;
  if (!Utf8ToAnsiExact(sql, ansi)) DatabaseErrorFmt("SQL text holds characters that Windows-1252 cannot hold", {}, FOwner);
  return AnsiToUtf8(ParseSQLAnsi(ansi, position, line, column, statement_line, statement_column, create));
}

}  // namespace nuxtor
