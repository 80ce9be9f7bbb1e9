/*
 * Runs one SQL statement for a database, either locally or by handing the call to the Remote
 * methods when the directory is remote. Locally, the text is parsed into a tree of query objects,
 * the root query is prepared, parameter values are copied into tokens inside those trees, and the
 * root query is executed. Parser, verifier, root query, token list and plan lines are replaced
 * together, because the token list points into the trees. A statement type of 0 or a null query
 * means there is nothing to execute, so preparing must come before executing. Callers' callbacks
 * are kept with their client objects, and the Do methods forward events to them.
 */
#include "engine/sql/query_statement.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/remote_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// Positions are counted from a starting line and column of at least 1 and
// kept far enough below the 32-bit limit that counting lines cannot wrap.
constexpr int32_t kMaxStatementOffset = 1000000000;

// An offset of 0 or -5 becomes 1, and 2000000000 becomes 1000000000.
int32_t ClampOffset(int32_t offset) { return std::clamp(offset, 1, kMaxStatementOffset); }

}  // namespace

// Registering comes last: if creating the server's statement or the local objects throws, no
// destructor runs, and the database must not be left holding a pointer to a half-built statement.
TQueryStatement::TQueryStatement(TDataDirectory* owner) : FDataDirectory(owner) {
  if (owner->GetIsRemote()) {
    FRemoteID = CreateRemoteStatement(*owner);
  } else {
    CreateLocalObjects();
  }
  owner->AddQueryStatement(this);
}

// Both steps use FDataDirectory, so the database must still exist here.
TQueryStatement::~TQueryStatement() {
  FDataDirectory->RemoveQueryStatement(this);
  Reset();
}

// Also serves to empty a used statement, since assigning new objects frees the old ones.
// References to the former query, parser or verifier are invalid afterwards, so callers read what
// they need first. The row limit is copied from the handle and so survives the exchange.
// FStatementType is left alone; callers set it.
void TQueryStatement::CreateLocalObjects() {
  FDataQuery = std::make_unique<TDataQuery>(this);
  FDataQuery->FMaxNumOfRows = FMaxNumOfRows;
  FConstantParameters.clear();
  FExpressionParser = std::make_unique<TExpressionParser>(this);
  FExpressionVerifier = std::make_unique<TExpressionVerifier>(this);
  FPlan.clear();
}

// The statement type, counts and table name keep their last values. It is the null query that
// makes ExecuteStatement refuse to run, and the null parser that makes ParseStatement build new
// objects.
void TQueryStatement::Reset() {
  if (FDataDirectory->GetIsRemote()) return RemoteReset();
  // The query goes first: its trees hold the parameter tokens.
  FDataQuery.reset();
  FConstantParameters.clear();
  FExpressionParser.reset();
  FExpressionVerifier.reset();
  FPlan.clear();
}

// A kind without a callback keeps its old client object, which is not used until a routine is set,
// and setting one supplies a new object.
void TQueryStatement::CheckCallbacks(void* client_data) {
  if (FAbortProgressCallback) FAbortProgressClientData = client_data;
  if (FProgressCallback) FProgressClientData = client_data;
  if (FSteppedProgressCallback) FSteppedProgressClientData = client_data;
  if (FDataLostCallback) FDataLostClientData = client_data;
  if (FLogCallback) FLogClientData = client_data;
}

TDataSession* TQueryStatement::GetDataSession() const { return FDataDirectory->GetDataSession(); }

std::string TQueryStatement::GetProperDataDirectoryName() const { return FDataDirectory->GetProperDataDirectoryName(); }

uint16_t TQueryStatement::GetProgressPercent() const { return FDataDirectory->GetProgressPercent(); }

void TQueryStatement::CheckForZeroByte(const std::string& text, int32_t line_offset, int32_t column_offset) const {
  const size_t zero = text.find('\0');
  if (zero == std::string::npos) return;
  // Lines are counted as the parser counts them: CR, LF or CR LF.
  int32_t line = line_offset;
  int32_t first_column = column_offset;
  size_t line_start = 0;
  for (size_t i = 0; i < zero; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    // Skips the LF of a CR LF pair so that it counts as one line break; line_start then falls
    // after the LF.
    if (text[i] == '\r' && i + 1 < zero && text[i + 1] == '\n') ++i;
    ++line;
    first_column = 1;
    line_start = i + 1;
  }
  // Both terms are at most 1000000000, so the sum stays within 32 bits.
  const int32_t column = static_cast<int32_t>(std::min<size_t>(zero - line_start, kMaxStatementOffset)) + first_column;
  DataEngine()->RaiseError(NUXTOR_SQLPARSE, "", "", GetProperDataDirectoryName(), "", "", "",
                           "Invalid expression #0 found  in SQL statement", "", "", line, column);
}

void TQueryStatement::ParseStatement(const std::string& sql_text, int32_t sql_line_offset,
                                     int32_t sql_column_offset) {
  if (!FExpressionParser) CreateLocalObjects();
  // An open query keeps its trees and parameter tokens; replacing them here would pull them from
  // under its result.
  if (FDataQuery->FIsOpen) return;
  const int32_t line_offset = ClampOffset(sql_line_offset);
  const int32_t column_offset = ClampOffset(sql_column_offset);
  // A text parsed before is parsed anew into an empty query.
  if (FDataQuery->FQueryType != 0) CreateLocalObjects();
  CheckForZeroByte(sql_text, line_offset, column_offset);

  // The references are taken only now, because CreateLocalObjects above may have replaced both
  // objects.
  TExpressionParser& parser = *FExpressionParser;
  parser.ErrorCode = NUXTOR_SQLPARSE;
  parser.ErrorDBName = GetProperDataDirectoryName();
  parser.ErrorTableName.clear();
  parser.ErrorContext = "SQL statement";
  // ParseSubSelect reads this pointer to find the query that a sub-select belongs to.
  parser.ObjectContext = FDataQuery.get();
  TExpressionVerifier& verifier = *FExpressionVerifier;
  verifier.ErrorCode = NUXTOR_SQLPARSE;
  verifier.ErrorDBName = parser.ErrorDBName;
  verifier.ErrorTableName.clear();
  verifier.ErrorContext = "SQL statement";
  // Cleared before parsing, so that a syntax error leaves type 0 and ExecuteStatement reports the
  // statement as not prepared. The token list fills again through AddConstantParameter.
  FConstantParameters.clear();
  FParametersCount = 0;
  FStatementType = 0;
  FTableName.clear();
  try {
    parser.SetExpression(sql_text, line_offset, column_offset);
    // Moves to the first token, from which ParseQuery starts; the null argument marks a query
    // without a parent.
    parser.NextToken();
    FDataQuery->ParseQuery(nullptr);
  } catch (ENUXTOREngineError& error) {
    // A syntax error always names a place in the text: one raised at a
    // token that lost its position points at the parser's current token.
    if (error.ErrorCode == NUXTOR_SQLPARSE && (error.ErrorLine < 1 || error.ErrorColumn < 1)) {
      // Both coordinates are replaced even if only one was missing, so they name one place. This
      // must happen before CreateLocalObjects frees the parser. The error is caught by reference,
      // so the rethrow carries the new position.
      error.ErrorLine = std::max(parser.CurLine(), 1);
      error.ErrorColumn = std::max(parser.CurColumn(), 1);
    }
    // The partial query goes, and with it the parameter tokens it held.
    CreateLocalObjects();
    throw;
  } catch (...) {
    CreateLocalObjects();
    throw;
  }
  TDataQuery& query = *FDataQuery;
  FStatementType = query.FQueryType;
  if (FStatementType == kStatementSelect) {
    query.FWantLiveResult = FWantLiveResult;
    query.FMaxNumOfRows = FMaxNumOfRows;
  } else {
    // The handle's settings apply to a SELECT only: a row limit of 10 reaches a SELECT as 10, but
    // an UPDATE as -1.
    query.FWantLiveResult = true;
    query.FMaxNumOfRows = -1;
  }
  FIsLiveResult = query.FLiveResult;
  FInplaceResult = query.FInPlaceResult;
  FSelectAllColumns = query.FSelectAllColumns;
  FParametersCount = static_cast<int32_t>(FConstantParameters.size());
  if ((FStatementType == kStatementInsert || FStatementType == kStatementUpdate ||
       FStatementType == kStatementDelete) &&
      !query.FSourceTables.empty()) {
    // The first source table is taken as the table being changed. Without source tables the name
    // stays empty.
    FTableName = query.FSourceTables.front()->GetTableName();
  }
}

void TQueryStatement::PrepareStatement(const std::string& sql_text, int32_t sql_line_offset,
                                       int32_t sql_column_offset) {
  if (FDataDirectory->GetIsRemote()) return RemotePrepareStatement(sql_text, sql_line_offset, sql_column_offset);
  // ParseStatement would return quietly for an open query, and PrepareQuery would then run on it a
  // second time, so the test is needed here too.
  if (FDataQuery && FDataQuery->FIsOpen) return;
  ParseStatement(sql_text, sql_line_offset, sql_column_offset);
  TDataQuery& query = *FDataQuery;
  TExpressionParser& parser = *FExpressionParser;
  try {
    query.PrepareQuery();
  } catch (ENUXTOREngineError& error) {
    if (error.ErrorCode == NUXTOR_SQLPARSE && (error.ErrorLine < 1 || error.ErrorColumn < 1)) {
      error.ErrorLine = std::max(parser.CurLine(), 1);
      error.ErrorColumn = std::max(parser.CurColumn(), 1);
    }
    // The query goes with its open tables and its temporary result.
    FStatementType = 0;
    CreateLocalObjects();
    throw;
  } catch (...) {
    // CreateLocalObjects leaves a query that is not null, so type 0 is what stops ExecuteStatement
    // from running this empty one.
    FStatementType = 0;
    CreateLocalObjects();
    throw;
  }
  // Read again because the values taken after parsing may have changed during preparation.
  FIsLiveResult = query.FLiveResult;
  FInplaceResult = query.FInPlaceResult;
  FSelectAllColumns = query.FSelectAllColumns;
  // The range test relies on the statement constants from create table to drop index being
  // consecutive.
  if (FStatementType >= kStatementCreateTable && FStatementType <= kStatementDropIndex &&
      query.FResultTable != nullptr)
    FTableName = query.FResultTable->GetTableName();
}

bool TQueryStatement::ExecuteStatement(TDataCursor*& result_set, uint16_t param_count,
                                       const uint8_t* const* param_definitions, const uint8_t* param_buffer,
                                       bool generate_plan, std::string& plan_text, bool want_progress,
                                       bool want_data_lost, bool want_log) {
  if (FDataDirectory->GetIsRemote())
    return RemoteExecuteStatement(result_set, param_count, param_definitions, param_buffer, generate_plan, plan_text,
                                  want_progress, want_data_lost, want_log);
  result_set = nullptr;
  plan_text.clear();
  if (!FDataQuery || FStatementType == 0)
    DataEngine()->RaiseError(NUXTOR_SQLEXEC, "", "", GetProperDataDirectoryName(), "", "", "",
                             "SQL statement not prepared", "", "", 0, 0);
  FGeneratePlan = generate_plan;
  // Values are bound before the query runs. With a count of 0 the tokens are not touched here and
  // keep what an earlier call bound.
  if (param_count > 0) SetStatementParameters(param_count, param_definitions, param_buffer);
  TDataCursor* result = nullptr;
  bool completed = true;
  // The destructor copies time and row count on every way out, so they are also up to date when
  // ExecuteQuery throws.
  struct Times {
    TQueryStatement& statement;
    ~Times() {
      statement.FExecutionTime = statement.FDataQuery->FExecutionTime;
      statement.FRowsAffected = statement.FDataQuery->FRowsAffected;
    }
  } times{*this};
  completed = FDataQuery->ExecuteQuery(result);
  if (FStatementType == kStatementSelect) result_set = result;
  if (generate_plan) {
    for (size_t i = 0; i < FPlan.size(); ++i) {
      // The separator goes between lines only: two lines "a" and "b" give "a", CR LF, "b" with
      // nothing at the end.
      if (i > 0) plan_text += "\r\n";
      plan_text += FPlan[i];
    }
  }
  return completed;
}

void TQueryStatement::SetStatementParameters(uint16_t param_count, const uint8_t* const* param_definitions,
                                             const uint8_t* param_buffer) {
  // Surplus values are ignored and surplus tokens keep their former contents: three values for two
  // tokens bind two.
  const size_t count = std::min<size_t>(param_count, FConstantParameters.size());
  for (size_t i = 0; i < count; ++i) {
    TExpToken& token = *FConstantParameters[i];
    const TFieldDefinition definition = UnpackFieldDefinition(param_definitions[i], TFieldPacking::Complete);
    const uint8_t* slot = param_buffer + definition.Offset;
    token.DataType = definition.DataType;
    token.SubType = definition.SubType;
    // A first byte of 0 means null. The data is still copied below, so the slot must be readable
    // at its full size even then.
    token.IsNull = slot[0] == 0;
    if (definition.DataType != kFieldTypeBlob) {
      token.SetDataSize(definition.DataSize);
      token.DataDecimals = definition.DataDecimals;
      // Reserves at least one byte, even for a definition of size 0.
      expression_values::Reserve(token, std::max<int32_t>(definition.DataSize, 1));
      std::memcpy(token.Value(), slot + 1, definition.DataSize);
      continue;
    }
    int32_t length = 0;
    const uint8_t* data = nullptr;
    ReadBlobParameter(slot, length, data);
    const bool memo = definition.SubType == stMemo;
    // A memo counts its closing zero in the size, other BLOBs do not: 5 bytes give size 6 for a
    // memo and 5 otherwise. Both reserve 6 bytes and get the zero at index 5. The bytes are
    // copied, so the caller's pointer need only hold during this call.
    token.SetDataSize(memo ? length + 1 : length);
    token.DataDecimals = 0;
    expression_values::Reserve(token, length + 1);
    if (length > 0) std::memcpy(token.Value(), data, static_cast<size_t>(length));
    token.Value()[length] = 0;
  }
}

void TQueryStatement::ReadBlobParameter(const uint8_t* slot, int32_t& length, const uint8_t*& data) {
  // The 16 bytes the parameter buffer writes after the not-null byte: the
  // 32-bit length, zero padding, and at 8 the pointer to the bytes.
  std::memcpy(&length, slot + 1, 4);
  // The pointer starts 9 bytes into the slot, where it may be unaligned, so it is copied bytewise
  // rather than read through a cast.
  std::memcpy(&data, slot + 1 + 8, sizeof data);
  // A negative length would turn into a huge size when cast for the copy. After this, data may be
  // used only if length is above 0.
  if (length < 0 || (length > 0 && data == nullptr)) length = 0;
}

TDataCursor* TQueryStatement::GetResultTable() const {
  if (FDataDirectory->GetIsRemote()) return FRemoteResultTable;
  return FDataQuery ? FDataQuery->FResultTable : nullptr;
}

// A SELECT also gives 0 while its result is absent or closed, for example after Reset, which keeps
// the type.
int32_t TQueryStatement::GetLocaleID() const {
  if (FStatementType != kStatementSelect) return 0;
  TDataCursor* result = GetResultTable();
  return result != nullptr && result->GetIsOpen() ? result->GetLocaleID() : 0;
}

void TQueryStatement::SaveResultToTable(const std::string& new_data_directory_name, const std::string& new_table_name,
                                        bool send_progress) {
  if (FDataDirectory->GetIsRemote())
    return RemoteSaveResultToTable(new_data_directory_name, new_table_name, send_progress);
  TDataCursor* result = GetResultTable();
  if (result == nullptr || !result->GetIsOpen())
    DataEngine()->RaiseError(NUXTOR_SQLEXEC, "", "", GetProperDataDirectoryName(), "", "", "",
                             "SQL statement has no result set", "", "", 0, 0);
  result->CopyTable(new_data_directory_name, new_table_name, true, false);
}

// Kept in the handle as well, so that queries created later start with the same limit.
void TQueryStatement::SetMaxNumOfRows(int32_t value) {
  FMaxNumOfRows = value;
  if (FDataQuery) FDataQuery->FMaxNumOfRows = value;
}

void TQueryStatement::SetAbortProgressCallback(void* client_data, TStatementAbortProgressCallback callback) {
  FAbortProgressClientData = client_data;
  FAbortProgressCallback = callback;
}

void TQueryStatement::SetProgressCallback(void* client_data, TStatementProgressCallback callback) {
  FProgressClientData = client_data;
  FProgressCallback = callback;
}

void TQueryStatement::SetSteppedProgressCallback(void* client_data, TSteppedProgressCallback callback) {
  FSteppedProgressClientData = client_data;
  FSteppedProgressCallback = callback;
}

void TQueryStatement::SetDataLostCallback(void* client_data, TStatementDataLostCallback callback) {
  FDataLostClientData = client_data;
  FDataLostCallback = callback;
}

void TQueryStatement::SetLogCallback(void* client_data, TLogCallback callback) {
  FLogClientData = client_data;
  FLogCallback = callback;
}

// Without a callback abort is left as it came, so the caller must initialise it.
void TQueryStatement::DoAbortProgress(uint16_t percent_done, bool& abort) {
  if (FAbortProgressCallback) FAbortProgressCallback(FAbortProgressClientData, percent_done, abort);
}

void TQueryStatement::DoProgress(uint16_t percent_done) {
  if (FProgressCallback) FProgressCallback(FProgressClientData, percent_done);
}

void TQueryStatement::DoSteppedProgress(const std::string& step, uint16_t percent_done) {
  if (FSteppedProgressCallback) FSteppedProgressCallback(FSteppedProgressClientData, step, percent_done);
}

// Both answers keep the caller's values when no callback is set, so those values act as the
// defaults.
void TQueryStatement::DoDataLost(TDataLossCause cause, const std::string& context_info, bool& continue_,
                                 bool& stop_asking) {
  if (FDataLostCallback) FDataLostCallback(FDataLostClientData, cause, context_info, continue_, stop_asking);
}

void TQueryStatement::DoLog(const std::string& message) {
  if (FLogCallback) FLogCallback(FLogClientData, message);
}

// Line and column are 0 because an execution error names no place in the text.
void TQueryStatement::ExecuteError(const std::string& message) const {
  DataEngine()->RaiseError(NUXTOR_SQLEXEC, "", "", GetProperDataDirectoryName(), "", "", "", message, "", "", 0, 0);
}

// The position in this list is the parameter's number: SetStatementParameters binds value i to
// entry i.
void TQueryStatement::AddConstantParameter(TExpToken* token) { FConstantParameters.push_back(token); }

void TQueryStatement::ParseSubSelect(TExpressionParser& parser, TExpToken* token, TParseModifiers) {
  // The context is an untyped pointer, so whoever sets it must store a TDataQuery. During a nested
  // parse it is the enclosing child, so a sub-select within a sub-select attaches to that child
  // and not to the root.
  auto* outer = static_cast<TDataQuery*>(parser.ObjectContext);
  if (outer == nullptr) outer = FDataQuery.get();
  auto sub_query = std::make_unique<TDataQuery>(this);
  TDataQuery* inner = sub_query.get();
  inner->FWantLiveResult = true;
  inner->FSubSelectType = stSubSelect;
  // The outer query takes ownership before the parse, so an error leaves the inner query in the
  // tree to be freed with it. The raw pointer was taken earlier because the move empties
  // sub_query.
  outer->AddSubQuery(std::move(sub_query));
  token->SourceObject = inner;
  ParseChildQuery(inner, outer);
  token->TokenLiteral = inner->FStatementText;
}

void TQueryStatement::ParseChildQuery(TDataQuery* child, TDataQuery* parent) {
  // The child's keywords become the error context while it is parsed; the
  // parent's contexts, object and statement mark come back afterwards, also
  // on error.
  struct Restore {
    TExpressionParser& parser;
    TExpressionVerifier& verifier;
    // Members are initialised in the order declared, so parser and verifier must stay above the
    // fields that read them.
    void* object = parser.ObjectContext;
    size_t statement_mark = parser.StatementMark();
    std::string parser_context = parser.ErrorContext;
    std::string verifier_context = verifier.ErrorContext;
    // When ParseQuery throws, this runs during unwinding, before the handler in ParseStatement
    // frees the parser and verifier it refers to. Nested children restore innermost first.
    ~Restore() {
      parser.ObjectContext = object;
      parser.RestoreStatementMark(statement_mark);
      parser.ErrorContext = parser_context;
      verifier.ErrorContext = verifier_context;
    }
  } restore{*FExpressionParser, *FExpressionVerifier};
  FExpressionParser->ObjectContext = child;
  child->ParseQuery(parent);
}

}  // namespace nuxtor
