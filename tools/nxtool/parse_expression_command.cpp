// nxtool parse-expression "<text>" [--sql]: parses a filter expression (or,
// with --sql, an SQL expression) and prints its tree and packed bytes, or
// the error with its line and column.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

// Turns the one text argument into an expression tree, prints the tree, then prints its packed
// form as hex. The parser is first set up for either a filter or SQL, and the same tree then feeds
// both the dump and the packing. The exit code is 0 after a successful parse, 2 for wrong
// arguments and 1 for an engine error, which is printed with its position.
int ParseExpressionCommand(const std::vector<std::string>& args) {
  std::string text;
  bool sql = false;
  bool have_text = false;
  for (const std::string& arg : args) {
    if (arg == "--sql") {
      sql = true;
    } else if (!have_text) {
      text = arg;
      have_text = true;
    } else {
      std::cerr << "nxtool parse-expression: unexpected argument " << arg << "\n";
      return 2;
    }
  }
  if (!have_text) {
    std::cerr << "usage: nxtool parse-expression \"<text>\" [--sql]\n";
    return 2;
  }
  nuxtor::TExpressionParser parser;
  parser.ErrorCode = sql ? nuxtor::NUXTOR_SQLPARSE : nuxtor::NUXTOR_INVALIDFILTER;
  parser.ErrorContext = sql ? "SQL statement" : "filter expression";
  // A select-list expression admits everything a single expression can hold.
  const nuxtor::TParseModifiers options =
      sql ? nuxtor::pmAllowAggregates | nuxtor::pmAllowAllFields | nuxtor::pmAllowExtPredicates |
                nuxtor::pmAllowParameters | nuxtor::pmAllowTableQualifier
          : nuxtor::pmAllowExtPredicates;
  try {
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    nuxtor::TExpTokenTree tree(parser.ParseExpression1(options));
    std::cout << "tree: " << nuxtor::DumpExpressionTokens(tree.get()) << "\n";
    // Text left over after a complete expression is reported but is not an error: the part that
    // was parsed is still packed below and the exit code stays 0.
    if (parser.Token() != nuxtor::tkEnd)
      std::cout << "unparsed from line " << parser.CurLine() << ", column " << parser.CurColumn() << ": "
                << parser.TokenLiteralString() << "\n";
    std::vector<uint8_t> block;
    const int32_t size = nuxtor::PackExpressionTokens(tree.get(), block);
    std::cout << "packed: " << size << " bytes\n";
    for (size_t i = 0; i < block.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", block[i]);
      // Prints 32 bytes to a line, so 40 bytes give lines of 32 and 8. The second test ends a
      // short last line; a block of exactly 32 meets both tests at once and still gets a single
      // line break.
      std::cout << hex << ((i % 32 == 31 || i + 1 == block.size()) ? "\n" : " ");
    }
    return 0;
  } catch (const nuxtor::ENUXTOREngineError& error) {
    PrintPositionedError(error);
    return 1;
  }
}

}  // namespace

NXTOOL_COMMAND("parse-expression", "\"<text>\" [--sql]", ParseExpressionCommand);

}  // namespace nxtool
