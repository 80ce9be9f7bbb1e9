/*
 * Runs an SQL script for a dataset: each statement is cut out, prepared, fed its parameters and
 * executed, and the cursor the last one gives becomes the open result. ExecSQL and CreateHandle
 * both end in GetQueryCursor, which loops over SetPrepared, SetCallbacks and ExecuteCurrent. The
 * prepared statement owns its cursor, so a result has to be closed before its statement is freed;
 * two database flags, one for an open result and one for an explicit Prepare, decide how long the
 * statement lives. A master link reopens the query when the master record changes, and the PS
 * methods derive table name and order from the SQL text.
 */
#include "engine/dataset/nuxtor_query.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

namespace {

// The flag of an open result and the one of an explicit Prepare.
constexpr int32_t kOpenFlag = 0;
// Separate from kOpenFlag, so that dropping the open flag leaves an explicitly prepared statement
// alive. SetDBFlag looks at flags 0 to 15, so a new flag has to stay in that range.
constexpr int32_t kPrepareFlag = 1;

// The dataset's statement kinds by the engine's statement type.
constexpr TSQLStatementType kStatementTypes[] = {
    stUnknown, stSelect, stInsert, stUpdate, stDelete, stCreateTable, stAlterTable, stEmptyTable,
    stOptimizeTable, stExportTable, stImportTable, stVerifyTable, stRepairTable, stUpgradeTable, stDropTable,
    stRenameTable, stCreateIndex, stDropIndex, stStartTransaction, stRollbackTransaction, stCommitTransaction,
    stBackup, stRestore,
};

// The statement's callbacks, each turning into the query's event.
void QueryProgressRoutine(void* client, uint16_t percent, bool& abort) {
  // The client pointer is the TNUXTORQuery* that SetCallbacks registered; the cast from void* is
  // valid only for exactly that type.
  auto& query = *static_cast<TNUXTORQuery*>(client);
  // No test for an empty event is needed, because the callback is registered only when the event
  // is assigned. The handler sets abort directly in the engine's variable.
  query.OnQueryProgress(query, percent, abort);
}

// The event is a template argument, so one routine serves every plain percentage event and still
// fits the engine's function pointer type.
template <TNUXTORQuery::TProgressEvent TNUXTORQuery::*Event>
void ProgressRoutine(void* client, uint16_t percent) {
  auto& query = *static_cast<TNUXTORQuery*>(client);
  (query.*Event)(query, percent);
}

template <TNUXTORTable::TSteppedProgressEvent TNUXTORQuery::*Event>
void SteppedProgressRoutine(void* client, const std::string& step, uint16_t percent) {
  auto& query = *static_cast<TNUXTORQuery*>(client);
  (query.*Event)(query, AnsiToUtf8(step), percent);
}

template <TNUXTORTable::TLogEvent TNUXTORQuery::*Event>
void LogRoutine(void* client, const std::string& message) {
  auto& query = *static_cast<TNUXTORQuery*>(client);
  (query.*Event)(query, AnsiToUtf8(message));
}

// Both answers are references handed through to the handler: what it writes to go_on and
// stop_asking is what the engine reads on return.
void DataLostRoutine(void* client, TDataLossCause cause, const std::string& context, bool& go_on,
                     bool& stop_asking) {
  auto& query = *static_cast<TNUXTORQuery*>(client);
  query.OnDataLost(query, cause, AnsiToUtf8(context), go_on, stop_asking);
}

// Skips blanks, then reads one name: a quoted or bracketed one whole, any
// other up to a blank, "(", "," or ";".
std::string NameAt(std::string_view text, size_t at) {
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= ' ') ++at;
  // An empty name means the text has run out; PSGetDefaultOrder ends its list on it.
  if (at >= text.size()) return {};
  const char open = text[at];
  if (open == '"' || open == '[') {
    // Without a closing quote the rest of the text is the name. The quotes themselves are left
    // out, so a caller that needs the end position has to step over them.
    const size_t end = text.find(open == '"' ? '"' : ']', at + 1);
    return std::string(text.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
  }
  size_t end = at;
  // Standing on a "," or ";" gives an empty name at once, which is how PSGetDefaultOrder sees that
  // no ASC or DESC follows a column.
  while (end < text.size() && static_cast<unsigned char>(text[end]) > ' ' && text[end] != '(' && text[end] != ',' &&
         text[end] != ';')
    ++end;
  return std::string(text.substr(at, end - at));
}

// Position just past the first whole word `word` (any case) outside
// quotes, or npos.
size_t AfterWord(std::string_view text, std::string_view word) {
  // Holds the character that will close the current quoted stretch, 0 outside one; a "[" therefore
  // stores "]".
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '[') {
      quote = ']';
      continue;
    }
    if (i + word.size() > text.size()) break;
    bool match = true;
    // Only the text is raised to upper case, so `word` must be given in upper case.
    for (size_t k = 0; k < word.size() && match; ++k)
      match = std::toupper(static_cast<unsigned char>(text[i + k])) == word[k];
    if (!match) continue;
    auto is_name = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    // A match inside a longer name is passed over. In "SELECT a_from FROM t" the "from" at 9
    // follows "_" and is skipped; the one at 14 counts and 18 is returned.
    if ((i > 0 && is_name(text[i - 1])) || (i + word.size() < text.size() && is_name(text[i + word.size()])))
      continue;
    return i + word.size();
  }
  return std::string_view::npos;
}

}  // namespace

// ---- TNUXTORQueryDataLink.

void TNUXTORQueryDataLink::ActiveChanged() {
  // When the master closes, RefreshParams finds it inactive and leaves the detail result as it is.
  if (FQuery->Active()) RefreshParams();
}

void TNUXTORQueryDataLink::CheckBrowseMode() {
  if (FQuery->Active()) FQuery->CheckBrowseMode();
}

// A null field stands for a change of the whole record; an edit of a single master field does not
// rerun the query.
void TNUXTORQueryDataLink::RecordChanged(TField* field) {
  if (field == nullptr && FQuery->Active()) RefreshParams();
}

// Closing and opening is what rereads the master: the open runs the statement again, and
// SetCallbacks then takes the unbound parameters from the current master record.
void TNUXTORQueryDataLink::RefreshParams() {
  TDataSet* master = DataSet();
  FQuery->DisableControls();
  // The destructor enables the controls again even when Open raises; otherwise the disable count
  // would stay up.
  struct TEnable {
    TNUXTORQuery& query;
    ~TEnable() { query.EnableControls(); }
  } enable{*FQuery};
  // While the master is in dsSetKey its fields hold search values, not a record, so the detail is
  // not rerun.
  if (master != nullptr && master->Active() && master->State() != dsSetKey) {
    FQuery->Close();
    FQuery->Open();
  }
}

// ---- TNUXTORQuery.

TNUXTORQuery::TNUXTORQuery(TComponent* owner)
    : TNUXTORDBDataSet(owner), FParams(this), FScript(FParams),
      FDataLink(std::make_unique<TNUXTORQueryDataLink>(this)) {}

// An exception must not leave a destructor, so a failing Disconnect is handed to
// InternalHandleException.
TNUXTORQuery::~TNUXTORQuery() {
  try {
    Disconnect();
  } catch (...) {
    InternalHandleException();
  }
}

void TNUXTORQuery::SetSQL(std::vector<std::string> lines) {
  // Assigning the same lines keeps the open result and the prepared statement.
  if (lines == FScript.SQL()) return;
  Disconnect();
  FScript.SetSQL(std::move(lines), Rebuilding());
  DataEvent(dePropertyChange, 0);
}

void TNUXTORQuery::PSSetCommandText(std::string_view text) {
  if (!text.empty()) SetSQLText(text);
}

void TNUXTORQuery::SetSQLText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The "<=" keeps the line after a final line break: "a\n" gives "a" and "", and an empty text
  // gives one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SetSQL(std::move(lines));
}

void TNUXTORQuery::SetPrepared(bool value) {
  if (!value) {
    if (!FPrepared) return;
    // A shown result belongs to the statement.
    if (Handle() != nullptr) CheckInactive();
    // The members are reset before the delete, so nothing reached from the statement's destructor
    // finds a half-destroyed statement through the query.
    TQueryStatement* statement = FStmtHandle;
    FStmtHandle = nullptr;
    FPrepared = false;
    // The database frees its statements when it goes first.
    if (TSafeObject::IsObject(static_cast<TSafeObject*>(statement))) delete statement;
    return;
  }
  CheckInactive();
  if (FPrepared) return;
  if (FScript.StatementEmpty()) DatabaseErrorFmt(kNoSQLStatementText, {}, this);
  if (DBHandle() == nullptr) DatabaseErrorFmt(kCreateHandleText, {}, this);
  // The unique_ptr owns the statement until PrepareStatement has succeeded; if that raises, the
  // statement is freed and the query stays unprepared.
  auto statement = std::make_unique<TQueryStatement>(DBHandle());
  statement->SetWantLiveResult(FRequestLive);
  statement->SetMaxNumOfRows(FMaxRowCount);
  statement->PrepareStatement(FScript.AnsiText(), FScript.SQLLastTextLine(), FScript.SQLLastTextColumn());
  FStmtHandle = statement.release();
  FPrepared = true;
}

void TNUXTORQuery::Prepare() {
  // The flag goes up first because SetPrepared refuses to work without DBHandle(); a failed
  // preparation takes it back.
  SetDBFlag(kPrepareFlag, true);
  try {
    SetPrepared(true);
  } catch (...) {
    SetDBFlag(kPrepareFlag, false);
    throw;
  }
}

void TNUXTORQuery::UnPrepare() {
  SetPrepared(false);
  SetDBFlag(kPrepareFlag, false);
}

void TNUXTORQuery::SetDBFlag(int32_t flag, bool value) {
  // The statement lives on the database: it goes before the last flag.
  if (!value && DBFlag(flag)) {
    bool last = true;
    // Example: with flags 0 and 1 set, clearing 0 finds 1 still set and keeps the statement;
    // clearing 1 afterwards finds no other and frees it before the base class drops the flag.
    for (int32_t other = 0; other < 16 && last; ++other) last = other == flag || !DBFlag(other);
    if (last) SetPrepared(false);
  }
  TNUXTORDBDataSet::SetDBFlag(flag, value);
}

void TNUXTORQuery::Disconnect() {
  // Close comes first, since SetPrepared(false) runs CheckInactive while a handle exists.
  Close();
  UnPrepare();
}

void TNUXTORQuery::SetDatabaseName(std::string_view value) {
  // The prepared statement was created on the old database's handle, so a real change of name
  // drops it.
  if (value != DatabaseName()) {
    CheckInactive();
    SetPrepared(false);
  }
  TNUXTORDBDataSet::SetDatabaseName(value);
}

void TNUXTORQuery::SetSessionName(std::string_view value) {
  if (value != SessionName()) {
    CheckInactive();
    SetPrepared(false);
  }
  TNUXTORDBDataSet::SetSessionName(value);
}

void TNUXTORQuery::SetRequestLive(bool value) {
  if (value == FRequestLive) return;
  // Stored for the next preparation and passed on to a statement that is already prepared.
  FRequestLive = value;
  if (FStmtHandle != nullptr) FStmtHandle->SetWantLiveResult(value);
}

void TNUXTORQuery::SetMaxRowCount(int32_t value) {
  FMaxRowCount = value;
  if (FStmtHandle != nullptr) FStmtHandle->SetMaxNumOfRows(value);
}

void TNUXTORQuery::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

bool TNUXTORQuery::ResultIsLive() const { return FStmtHandle != nullptr && FStmtHandle->GetIsLiveResult(); }

TSQLStatementType TNUXTORQuery::SQLStatementType() const {
  if (FStmtHandle == nullptr) return stUnknown;
  const uint8_t type = FStmtHandle->GetStatementType();
  // The engine's number is an index into kStatementTypes, whose order must follow it; a number
  // past the table gives stUnknown.
  return type < std::size(kStatementTypes) ? kStatementTypes[type] : stUnknown;
}

std::string TNUXTORQuery::TableName() const {
  return FStmtHandle == nullptr ? std::string() : AnsiToUtf8(FStmtHandle->GetTableName());
}

int32_t TNUXTORQuery::LocaleID() const { return FStmtHandle == nullptr ? 0 : FStmtHandle->GetLocaleID(); }

void TNUXTORQuery::ExecSQL() {
  CheckInactive();
  SetDBFlag(kOpenFlag, true);
  TDataCursor* result = nullptr;
  try {
    result = GetQueryCursor();
  } catch (...) {
    SetDBFlag(kOpenFlag, false);
    throw;
  }
  // With nothing to show, dropping the flag also frees the statement unless Prepare holds its own
  // flag. Rows affected and execution time survive, being kept in the query.
  if (result == nullptr || SQLStatementType() != stSelect) {
    SetDBFlag(kOpenFlag, false);
    return;
  }
  // The script ran: the opening shows its result instead of running it
  // again. A failed open lets go of the flag itself.
  FExecResult = result;
  try {
    Open();
  } catch (...) {
    // A cursor left here would be handed out by the next CreateHandle, although its statement may
    // be gone by then.
    FExecResult = nullptr;
    throw;
  }
  FExecResult = nullptr;
}

std::unique_ptr<TDataCursor> TNUXTORQuery::CreateHandle() {
  if (FExecResult != nullptr) {
    TDataCursor* result = FExecResult;
    // Cleared on taking, so the cursor is used for one opening and later ones run the script.
    FExecResult = nullptr;
    return std::unique_ptr<TDataCursor>(result);
  }
  if (FScript.Empty()) DatabaseErrorFmt(kNoSQLStatementText, {}, this);
  // A result set stays the statement's: the bridge lets go of it.
  return std::unique_ptr<TDataCursor>(GetQueryCursor());
}

TDataCursor* TNUXTORQuery::GetQueryCursor() {
  // After a script has run, its last statement stays prepared while the script stands at its first
  // again. The prepared statement is then the wrong one to start with.
  if (FPrepared && !FScript.AtEnd()) SetPrepared(false);
  TDataCursor* result = nullptr;
  // ExecuteCurrent adds to both totals, so they cover the whole script: updates of 3 and 4 rows
  // give 7.
  FRowsAffected = 0;
  FExecutionTime = 0;
  // Remembers that some statement had others after it. At the last statement AtEnd() is true, so
  // it could not be asked then whether the script needs a restart.
  bool script = false;
  bool script_transaction = false;
  try {
    for (;;) {
      try {
        // Returns at once when a single statement is already prepared. It stands inside the try,
        // so a preparation error reaches OnQueryError just as an execution error does.
        SetPrepared(true);
        if (!FScript.AtEnd()) script = true;
        SetCallbacks(script_transaction);
        result = ExecuteCurrent();
      } catch (const EAbort&) {
        // An abort is not offered to OnQueryError; it goes to the outer handler, which still
        // restarts a script.
        throw;
      } catch (const std::exception& error) {
        result = nullptr;
        if (!OnQueryError) {
          RollbackScriptTransaction(script_transaction);
          throw;
        }
        // A handler that leaves the action alone lets the script go on with its next statement.
        TQueryErrorAction action = qeaContinue;
        OnQueryError(*this, error, action);
        if (action == qeaAbort) {
          RollbackScriptTransaction(script_transaction);
          Abort();
        }
        if (action == qeaRetry) FScript.RestorePositions();
      }
      // Also fires after an error that OnQueryError let pass.
      if (AfterExecute) AfterExecute(*this);
      if (FScript.AtEnd()) break;
      FScript.ParseParams(Rebuilding());
      // Leaving here, before the statement is dropped, keeps the last cursor when nothing
      // executable follows.
      if (FScript.StatementEmpty()) break;
      // The cursor belongs to the statement freed on the next line, so only the last statement's
      // result can be returned. Without that release SetPrepared(true) would return early and run
      // the old statement again.
      result = nullptr;
      SetPrepared(false);
    }
  } catch (...) {
    // A failed script is wound back too, so the next run begins with its first statement.
    if (script) FScript.Restart(Rebuilding());
    throw;
  }
  if (result != nullptr && result->GetReadOnly()) FReadOnly = true;
  if (script) FScript.Restart(Rebuilding());
  return result;
}

// Runs after preparation, because the statement type is known only then, and before execution, so
// the callbacks and parameter values are in place.
void TNUXTORQuery::SetCallbacks(bool& script_transaction) {
  TQueryStatement& statement = *FStmtHandle;
  switch (statement.GetStatementType()) {
    case kStatementSelect:
    case kStatementInsert:
    case kStatementUpdate:
    case kStatementDelete:
      if (OnQueryProgress) statement.SetAbortProgressCallback(this, QueryProgressRoutine);
      // OnGetParams comes before the master source: parameters it binds are skipped by
      // SetParamsFromCursor, so its values win.
      if (OnGetParams && FParams.Count() > 0) OnGetParams(*this);
      if (DataSource() != nullptr) SetParamsFromCursor();
      break;
    case kStatementAlterTable:
      if (OnAlterProgress) statement.SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnAlterProgress>);
      if (OnDataLost) statement.SetDataLostCallback(this, DataLostRoutine);
      break;
    case kStatementOptimizeTable:
      if (OnOptimizeProgress)
        statement.SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnOptimizeProgress>);
      break;
    case kStatementExportTable:
      if (OnExportProgress) statement.SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnExportProgress>);
      break;
    case kStatementImportTable:
      if (OnImportProgress) statement.SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnImportProgress>);
      break;
    case kStatementVerifyTable:
      if (OnVerifyProgress)
        statement.SetSteppedProgressCallback(this, SteppedProgressRoutine<&TNUXTORQuery::OnVerifyProgress>);
      if (OnVerifyLog) statement.SetLogCallback(this, LogRoutine<&TNUXTORQuery::OnVerifyLog>);
      break;
    case kStatementRepairTable:
      if (OnRepairProgress)
        statement.SetSteppedProgressCallback(this, SteppedProgressRoutine<&TNUXTORQuery::OnRepairProgress>);
      if (OnRepairLog) statement.SetLogCallback(this, LogRoutine<&TNUXTORQuery::OnRepairLog>);
      break;
    case kStatementUpgradeTable:
      if (OnUpgradeProgress)
        statement.SetSteppedProgressCallback(this, SteppedProgressRoutine<&TNUXTORQuery::OnUpgradeProgress>);
      if (OnUpgradeLog) statement.SetLogCallback(this, LogRoutine<&TNUXTORQuery::OnUpgradeLog>);
      break;
    case kStatementCreateIndex:
      if (OnIndexProgress) statement.SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnIndexProgress>);
      if (OnDataLost) statement.SetDataLostCallback(this, DataLostRoutine);
      break;
    case kStatementStartTransaction:
      // Notes a transaction begun by the script itself; a commit or rollback in the script clears
      // it. After an unhandled or aborting error it decides whether to roll back.
      script_transaction = true;
      break;
    case kStatementRollback:
    case kStatementCommit:
      script_transaction = false;
      break;
    default:
      break;
  }
}

void TNUXTORQuery::ClearCallbacks() {
  if (FStmtHandle == nullptr) return;
  FStmtHandle->SetAbortProgressCallback(nullptr, nullptr);
  FStmtHandle->SetProgressCallback(nullptr, nullptr);
  FStmtHandle->SetSteppedProgressCallback(nullptr, nullptr);
  FStmtHandle->SetDataLostCallback(nullptr, nullptr);
  FStmtHandle->SetLogCallback(nullptr, nullptr);
}

TDataCursor* TNUXTORQuery::ExecuteCurrent() {
  // Clears the callbacks on every way out, including an exception from BeforeExecute.
  struct TForget {
    TNUXTORQuery& query;
    ~TForget() { query.ClearCallbacks(); }
  } forget{*this};
  if (BeforeExecute) BeforeExecute(*this);
  FPlan.clear();
  // The native data hold addresses of the BLOB copies in this buffer, so it has to live until
  // ExecuteStatement returns.
  TNativeParamBuffer buffer;
  const int32_t count = FParams.GetNativeBuffer(buffer);
  PackDefinitions(buffer.Definitions);
  TDataCursor* result = nullptr;
  std::string plan;
  TQueryStatement& statement = *FStmtHandle;
  // Adds the totals even when execution raises. Declared after TForget, it is destroyed first.
  struct TTotals {
    TNUXTORQuery& query;
    TQueryStatement& statement;
    ~TTotals() {
      query.FRowsAffected += statement.GetRowsAffected();
      query.FExecutionTime += statement.GetExecutionTime();
    }
  } totals{*this, statement};
  statement.ExecuteStatement(result, static_cast<uint16_t>(count), FDefinitionPointers.data(),
                             buffer.Data.empty() ? nullptr : buffer.Data.data(), FGeneratePlan, plan,
                             statement.HasProgressCallback(), statement.HasDataLostCallback(),
                             statement.HasLogCallback());
  FPlan.clear();
  size_t start = 0;
  // "Scan\r\nSort" breaks at 4, the next piece starts at 6. A final line break adds no empty line,
  // because the start then equals the size.
  while (FGeneratePlan && start < plan.size()) {
    size_t end = plan.find("\r\n", start);
    if (end == std::string::npos) end = plan.size();
    FPlan.push_back(AnsiToUtf8(plan.substr(start, end - start)));
    start = end + 2;
  }
  return result;
}

void TNUXTORQuery::PackDefinitions(const std::vector<TFieldDefinition>& definitions) {
  // A statement run again with values of the same types keeps its packing.
  auto same = [](const TFieldDefinition& a, const TFieldDefinition& b) {
    // Whatever PackFieldDefinition writes from a definition must be compared here, or a change in
    // it would leave old packed bytes in use.
    return a.FieldNum == b.FieldNum && a.DataType == b.DataType && a.SubType == b.SubType &&
           a.DataSize == b.DataSize && a.DataDecimals == b.DataDecimals && a.Offset == b.Offset &&
           a.FieldName == b.FieldName;
  };
  // The four-iterator form also compares the lengths, so an added or removed parameter forces a
  // new packing.
  if (std::equal(definitions.begin(), definitions.end(), FPackedDefinitions.begin(), FPackedDefinitions.end(), same))
    return;
  FPackedDefinitions = definitions;
  // Sizing the bytes may move them, so the pointers are taken only afterwards. They stay valid
  // across the early return above, which touches neither.
  FPackedBytes.assign(definitions.size() * kFieldDefinitionSize, 0);
  FDefinitionPointers.resize(definitions.size());
  for (size_t i = 0; i < definitions.size(); ++i) {
    FDefinitionPointers[i] = FPackedBytes.data() + i * kFieldDefinitionSize;
    PackFieldDefinition(definitions[i], FPackedBytes.data() + i * kFieldDefinitionSize, TFieldPacking::Complete);
  }
}

void TNUXTORQuery::RollbackScriptTransaction(bool script_transaction) {
  // A transaction that was open before the script is left to whoever started it, and one that has
  // already ended is not rolled back again.
  if (script_transaction && Database() != nullptr && Database()->InTransaction()) Database()->Rollback();
}

void TNUXTORQuery::SaveToTable(std::string_view new_database_name, std::string_view new_table_name) {
  // The rows come from the statement's own result, so both the statement and the open handle are
  // required.
  if (FStmtHandle == nullptr || Handle() == nullptr) DatabaseErrorFmt(kDataSetClosedText, {}, this);
  if (OnSaveProgress) FStmtHandle->SetProgressCallback(this, ProgressRoutine<&TNUXTORQuery::OnSaveProgress>);
  struct TForget {
    TNUXTORQuery& query;
    ~TForget() { query.ClearCallbacks(); }
  } forget{*this};
  // The engine takes a directory: the query's own database for no name, a
  // connected database of the session by its name, else the text itself.
  std::string directory(new_database_name);
  if (directory.empty()) {
    directory = AnsiToUtf8(DBHandle()->GetDirectory());
  } else if (TNUXTORDatabase* named = DBSession()->FindDatabase(directory);
             named != nullptr && named->Handle() != nullptr) {
    directory = AnsiToUtf8(named->Handle()->GetDirectory());
  }
  FStmtHandle->SaveResultToTable(Utf8ToAnsi(directory), Utf8ToAnsi(std::string(new_table_name)),
                                 static_cast<bool>(OnSaveProgress));
}

// ---- Master data source.

void TNUXTORQuery::SetDataSource(TDataSource* value) {
  // Checked before the link changes, so a refused source leaves the old one in place.
  CheckNotCircular(value, *this);
  FDataLink->SetDataSource(value);
}

void TNUXTORQuery::SetParamsFromCursor() {
  TDataSet* master = FDataLink->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int32_t i = 0; i < FParams.Count(); ++i) {
    TNUXTORParam& param = *FParams.Items(i);
    // A value the user has bound takes precedence over the master's field.
    if (param.Bound()) continue;
    const TField& field = *master->FieldByName(param.Name());
    param.AssignFieldValue(field, field.Value());
    // AssignFieldValue marks the parameter as bound; undoing that lets the next master record
    // replace the value.
    param.SetBound(false);
  }
}

void TNUXTORQuery::GetDetailLinkFields(std::vector<TField*>& master_fields, std::vector<TField*>& detail_fields) {
  master_fields.clear();
  detail_fields.clear();
  TDataSet* master = FDataLink->DataSet();
  if (master == nullptr) return;
  for (int32_t i = 0; i < FParams.Count(); ++i) {
    const std::string& name = FParams.Item(i)->Name();
    TField* field = master->FindField(name);
    // A parameter without a master field is passed over here, whereas SetParamsFromCursor looks
    // its field up with FieldByName.
    if (field == nullptr) continue;
    master_fields.push_back(field);
    if (TField* detail = FindField(name)) detail_fields.push_back(detail);
  }
}

// ---- Provider support.

std::unique_ptr<TNUXTORParams> TNUXTORQuery::PSGetParams() const {
  auto copy = std::make_unique<TNUXTORParams>();
  copy->Assign(FParams);
  return copy;
}

void TNUXTORQuery::PSSetParams(const TNUXTORParams& params) {
  // Values go over by name; an empty list leaves the present ones. The Close after it makes the
  // next opening use the new values.
  if (params.Count() > 0) FParams.AssignValues(params);
  Close();
}

std::string TNUXTORQuery::PSGetTableName() const {
  const std::string& text = FScript.Text();
  // The words are tried in this order, each over the whole text: the first one present decides,
  // wherever it stands.
  for (std::string_view word : {"FROM", "INTO", "UPDATE", "TABLE"}) {
    const size_t at = AfterWord(text, word);
    if (at != std::string_view::npos) return NameAt(text, at);
  }
  return {};
}

std::unique_ptr<TIndexDef> TNUXTORQuery::PSGetDefaultOrder() const {
  const std::string& text = FScript.Text();
  const size_t order = AfterWord(text, "ORDER");
  if (order == std::string_view::npos) return nullptr;
  const size_t by = AfterWord(std::string_view(text).substr(order), "BY");
  if (by == std::string_view::npos) return nullptr;
  std::string fields;
  std::string desc_fields;
  // `by` counts from the end of ORDER, so the two add up to a position in the whole text.
  size_t at = order + by;
  while (at < text.size()) {
    std::string name = NameAt(text, at);
    if (name.empty()) break;
    // NameAt returns no position, so the name is searched again to find its end; the next line
    // steps over a closing quote or bracket.
    at = text.find(name, at) + name.size();
    if (at < text.size() && (text[at] == '"' || text[at] == ']')) ++at;
    // A qualified name orders by its column.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    // A column number names a column of the open result.
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      // At most four digits are converted, which keeps std::stoi in range. A number without a
      // field gives no order at all rather than a partial one.
      const TField* field = name.size() < 5 ? Fields().FieldByNumber(std::stoi(name)) : nullptr;
      if (field == nullptr) return nullptr;
      name = field->FieldName();
    }
    std::string word = NameAt(text, at);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == "ASC" || word == "DESC") at = text.find_first_not_of(" \t\r\n", at) + word.size();
    // "ORDER BY t.Name DESC, City" gives the fields "Name;City" and the descending fields "Name".
    fields += (fields.empty() ? "" : ";") + name;
    if (word == "DESC") desc_fields += (desc_fields.empty() ? "" : ";") + name;
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos || text[at] != ',') break;
    ++at;
  }
  if (fields.empty()) return nullptr;
  auto index = std::make_unique<TIndexDef>();
  index->SetFields(fields);
  index->SetDescFields(desc_fields);
  return index;
}

int32_t TNUXTORQuery::PSExecute() {
  // A SELECT leaves the query open here, as ExecSQL opens its result.
  ExecSQL();
  return FRowsAffected;
}

}  // namespace nuxtor
