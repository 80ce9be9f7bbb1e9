// nxtool eval <dir> <table> <record> "<expression>": evaluates an expression
// against one record of a table, read through a cursor, and prints its value
// (in the engine's text forms) or NULL. Errors of the expression are the
// filter errors, with their line and column.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_parser.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// Checks its arguments and the table file before a session opens the database, then copies the
// asked record out of the table under a read lock. With the lock released, the expression is
// parsed, its field names are resolved through a record source on the same cursor, and the tree is
// evaluated against the copied bytes. The result is left in the root token, which is turned into
// text and printed. Failures leave as exceptions.
int32_t RecordNumber(const std::string& text) {
  int64_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x" stops at the x and is refused, as is "+5", since
  // from_chars takes no plus sign. Parsing into 64 bits lets 2147483648 be read and then refused
  // by range instead of being cut down.
  if (text.empty() || error != std::errc() || stop != text.data() + text.size() || value < 1 || value > INT32_MAX)
    throw std::invalid_argument("'" + text + "' is not a record number");
  return static_cast<int32_t>(value);
}

// The value as the engine writes it as text; BLOB contents as they are.
std::string ValueText(const TExpToken& token) {
  if (token.IsNull) return "NULL";
  if (token.DataType == dtString || token.DataType == dtBlob) {
    const auto* text = reinterpret_cast<const char*>(token.Value());
    // The length is bounded by both the data size and the buffer, so a value without a terminator
    // is not read past its end; a zero byte ends the text earlier.
    return std::string(text, strnlen(text, static_cast<size_t>(std::min(token.DataSize, token.ValueBufferSize()))));
  }
  // The conversion replaces the value in the buffer it is given, so it works on a copy, made large
  // enough even when the token's own buffer is small.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(token.ValueBufferSize(), kMinValueBufferSize)), 0);
  std::copy_n(token.Value(), token.ValueBufferSize(), buffer.begin());
  if (!ConvertExpression(token.DataType, token.DataSize, token.DataDecimals, dtString, kDefaultStringSize,
                         0, buffer))
    return "?";
  return reinterpret_cast<const char*>(buffer.data());
}

int EvalCommand(const std::vector<std::string>& args) {
  if (args.size() != 4) throw nxtool::UsageError("usage: eval <dir> <table> <record> \"<expression>\"");
  if (!ArgumentHeldExactly(0) || !ArgumentHeldExactly(1) || !ArgumentHeldExactly(3))
    throw std::invalid_argument("an argument holds characters Windows-1252 cannot hold");
  const std::string directory = !args[0].empty() && args[0].back() == '/' ? args[0] : args[0] + "/";
  const std::string& name = args[1];
  // The name is joined to the directory to form a file path, so a separator or dot name would lead
  // outside it.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    throw std::invalid_argument("'" + name + "' is not a table name (a plain name inside the database directory)");
  const int32_t number = RecordNumber(args[2]);

  // A missing table is refused before the database (and its lock file) is opened.
  TEngineFile probe;
  probe.SetFileName(directory + name + DataEngine()->DataExtension());
  if (!probe.Exists())
    DataEngine()->RaiseError(NUXTOR_OSENOENT, "", "", directory, name, "", "", "", "", "", 0, 0);

  TDataSession session(DataEngine());
  TDataDirectory* database = session.OpenDataDirectory(directory, directory, false, false, false);
  auto cursor = std::make_unique<TDataCursor>(database);
  cursor->SetTableName(name);
  // Must be set before OpenCursor.
  cursor->SetReadOnly(true);
  cursor->OpenCursor();

  std::vector<uint8_t> record;
  TDataTable& table = *cursor->GetDataTable();
  table.ReadLockTable();
  try {
    // The record count and the record are read under one lock. RecordNumber has already ruled out
    // numbers below 1.
    const int32_t used = table.DataFile().GetIOBlocksUsed();
    if (number > used)
      throw std::invalid_argument("there is no record " + args[2] + " (the table has " + std::to_string(used) + ")");
    TRecord* stored = nullptr;
    if (!cursor->GetRecord(number, false, false, stored, 0))
      DataEngine()->RaiseError(NUXTOR_FILECORRUPT, "", "", directory, name, "", "", "", "", "", 0, 0);
    // The status and bytes are taken before PutRecord gives the record back; the deleted check
    // throws only afterwards, so the record is not left held.
    const bool deleted = stored->GetStatus() == kRecordDeleted;
    record.assign(stored->Data(), stored->Data() + std::max(stored->Size(), cursor->GetRecordSize()));
    cursor->PutRecord(stored);
    if (deleted) throw std::invalid_argument("record " + args[2] + " is deleted");
    table.ReadUnlockTable();
  } catch (...) {
    table.ReadUnlockTable();
    throw;
  }

  TCursorRecordSource source(*cursor);
  TExpressionParser parser;
  parser.ErrorCode = NUXTOR_INVALIDFILTER;
  parser.ErrorTableName = name;
  parser.ErrorContext = "filter expression";
  parser.SetExpression(args[3], 1, 1);
  parser.NextToken();
  TExpTokenTree tree(parser.ParseExpression1(pmAllowExtPredicates));
  // Parsing may finish before the text does; leftover tokens are refused rather than ignored.
  if (parser.Token() != tkEnd)
    throw std::invalid_argument("unexpected text after the expression: " + parser.TokenLiteralString());
  TExpressionVerifier verifier;
  verifier.ErrorCode = NUXTOR_INVALIDFILTER;
  verifier.ErrorTableName = name;
  verifier.ErrorContext = "filter expression";
  // The verifier needs this callback to resolve field names, so it is set before verification,
  // which in turn precedes evaluation.
  verifier.SetFieldCallback(&source, ResolveRecordField);
  verifier.VerifyExpression(tree.get(), false, true);
  EvaluateExpressionToken(tree.get(), record.data(), &source, ReadRecordField, source.GetLocaleID());
  std::cout << ValueText(*tree) << "\n";
  cursor->CloseCursor();
  return 0;
}

}  // namespace

NXTOOL_COMMAND("eval", "<dir> <table> <record> \"<expression>\"", EvalCommand);

}  // namespace nxtool
