// nxtool sql <dir> "<statement>" [--plan] and nxtool sql <dir> --file <script>:
// runs SQL statements on the database in <dir>. A SELECT prints its result
// names on the first line, then one line per row, tab-separated (NULL for a
// blank, ISO dates); any other statement prints "<n> rows affected". With
// --plan the execution plan follows. Statements given together, separated
// by ';', run in turn as those of a script do. A script runs in one session, so a
// transaction may span statements; it is split where each statement ends
// (a ';' outside texts and comments), and each statement is prepared with
// its own line and column, so errors point into the script. Result tables
// go to a private directory the tool removes afterwards.
// Exit codes: 0 done, 1 an engine error, 2 a usage error.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/ansi_codec.h"
#include "tools/nxtool/command.h"

namespace nxtool {
namespace {

using namespace nuxtor;

// One statement of a script and where it starts.
struct ScriptStatement {
  std::string text;
  int32_t line = 1;
  int32_t column = 1;
};

// Splits at each ';' outside quotes, brackets and comments; blank pieces are
// dropped.
std::vector<ScriptStatement> SplitScript(const std::string& script) {
  std::vector<ScriptStatement> statements;
  ScriptStatement current;
  int32_t line = 1, column = 1;
  bool started = false;
  char quote = 0;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    const auto advance = [&](char ch) {
      if (ch == '\n') {
        ++line;
        column = 1;
      } else if (ch != '\r') {
        ++column;
      }
    };
    if (!started && quote == 0 && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';')) {
      advance(c);
      continue;
    }
    if (!started) {
      started = true;
      current = ScriptStatement{"", line, column};
    }
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') {
        current.text += script[i];
        advance(script[i]);
        ++i;
      }
      if (i < script.size()) {
        current.text += '\n';
        advance('\n');
      }
      continue;
    } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      const size_t end = script.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? script.size() : end + 2;
      for (; i < stop; ++i) {
        current.text += script[i];
        advance(script[i]);
      }
      --i;
      continue;
    } else if (c == ';') {
      statements.push_back(current);
      started = false;
      advance(c);
      continue;
    }
    current.text += c;
    advance(c);
  }
  if (started && current.text.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(current);
  return statements;
}

std::string ValueText(TDataCursor& cursor, int32_t number, uint8_t* record) {
  const TFieldDefinition& field = cursor.GetFieldDefinition(number);
  bool blank = true;
  std::vector<uint8_t> value(static_cast<size_t>(field.DataSize) + 1024, 0);
  cursor.GetField(number, record, blank, field.DataType == kFieldTypeBlob ? nullptr : value.data());
  if (blank) return "NULL";
  switch (field.DataType) {
    case kFieldTypeString: return std::string(reinterpret_cast<const char*>(value.data()));
    case kFieldTypeBlob: {
      int32_t size = 0;
      cursor.OpenBlob(number, record, TDataCursor::kBlobRead, false, true, size);
      std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
      int32_t count = 0;
      if (size > 0) cursor.GetBlob(number, record, 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
      cursor.FreeBlob(number, record, false, true);
      text.resize(static_cast<size_t>(std::max(count, 0)));
      if (field.SubType == stMemo) return text;
      static const char kDigits[] = "0123456789ABCDEF";
      std::string hex;
      for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
      }
      return hex;
    }
    case kFieldTypeBoolean: return value[0] != 0 || value[1] != 0 ? "TRUE" : "FALSE";
    default: {
      ConvertExpression(field.DataType, field.DataSize, field.DataDecimals, kFieldTypeString, 512, 0, value);
      return std::string(reinterpret_cast<const char*>(value.data()));
    }
  }
}

void PrintResult(TDataCursor& cursor) {
  std::vector<int32_t> visible;
  std::string head;
  for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(number);
    if (field.Hidden) continue;
    if (!visible.empty()) head += '\t';
    head += field.FieldName;
    visible.push_back(number);
  }
  std::cout << head << "\n";
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string line;
    for (size_t i = 0; i < visible.size(); ++i) {
      if (i > 0) line += '\t';
      line += ValueText(cursor, visible[i], record.data());
    }
    std::cout << line << "\n";
  }
  cursor.SetToBegin();
}

// Runs one statement; false after an error (printed).
bool RunStatement(TDataDirectory* database, const ScriptStatement& statement, bool plan) {
  TQueryStatement* handle = new TQueryStatement(database);
  struct Owner {
    TQueryStatement* statement;
    ~Owner() { delete statement; }
  } owner{handle};
  try {
    handle->PrepareStatement(statement.text, statement.line, statement.column);
    TDataCursor* result = nullptr;
    std::string plan_text;
    handle->ExecuteStatement(result, 0, nullptr, nullptr, plan, plan_text);
    if (handle->GetStatementType() == kStatementSelect && result != nullptr)
      PrintResult(*result);
    else
      std::cout << handle->GetRowsAffected() << " rows affected\n";
    if (plan) {
      std::string text;
      for (char c : plan_text)
        if (c != '\r') text += c;
      std::cout << text << "\n";
    }
  } catch (const ENUXTOREngineError& error) {
    PrintPositionedError(error);
    return false;
  }
  return true;
}

int SqlCommand(const std::vector<std::string>& args) {
  const auto usage = [] {
    std::cerr << "usage: nxtool sql <dir> \"<statement>\" [--plan]\n"
                 "       nxtool sql <dir> --file <script>\n";
    return 2;
  };
  if (args.size() < 2) return usage();
  std::vector<ScriptStatement> statements;
  bool plan = false;
  if (args[1] == "--file") {
    if (args.size() != 3) return usage();
    // A folder opens as a file here and reads as nothing: no script ran.
    std::error_code ignored;
    std::ifstream in(args[2], std::ios::binary);
    if (!in || std::filesystem::is_directory(args[2], ignored)) {
      std::cerr << "nxtool sql: cannot read " << args[2] << "\n";
      return 2;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
      std::cerr << "nxtool sql: cannot read " << args[2] << "\n";
      return 2;
    }
    statements = SplitScript(Utf8ToAnsi(content.str()));
  } else {
    for (size_t i = 2; i < args.size(); ++i) {
      if (args[i] != "--plan") return usage();
      plan = true;
    }
    // Statements given together run in turn, as in a script: the engine
    // reads one statement up to its ';', and what followed was dropped
    // while the run reported success.
    statements = SplitScript(args[1]);
    if (statements.empty()) statements.push_back(ScriptStatement{args[1], 1, 1});
  }

  std::error_code ignored;
  std::string private_template = (std::filesystem::temp_directory_path(ignored) / "nxtool-sql-XXXXXX").string();
  std::vector<char> name(private_template.begin(), private_template.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::cerr << "nxtool sql: cannot create a private directory\n";
    return 1;
  }
  const std::string private_dir = name.data();
  int code = 0;
  {
    TDataEngine* engine = DataEngine();
    if (!engine->Initialized()) engine->Initialize(engine->LockFileName());
    TDataSession session(engine);
    session.SetPrivateDirectory(private_dir);
    try {
      TDataDirectory* database = OpenToolDatabase(session, "Tool", args[0]);
      for (const ScriptStatement& statement : statements)
        if (!RunStatement(database, statement, plan)) {
          code = 1;
          break;
        }
      // A transaction the script left open is not committed.
      if (database->GetInTransaction()) database->RollbackTransaction(false);
    } catch (const ENUXTOREngineError& error) {
      std::cerr << "error " << error.ErrorCode << ": " << nuxtor::ErrorTextInCodePage(error) << "\n";
      code = 1;
    }
  }
  std::filesystem::remove_all(private_dir, ignored);
  return code;
}

}  // namespace

NXTOOL_COMMAND("sql", "<dir> \"<statement>\" [--plan] | <dir> --file <script>  (run SQL: rows tab-separated, or "
               "\"<n> rows affected\")",
               SqlCommand);

}  // namespace nxtool
