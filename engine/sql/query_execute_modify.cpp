// INSERT, UPDATE and DELETE: the target columns and values checked at
// preparation, the rows written at execution. Changes that touch many rows
// run in a transaction the statement opens itself when none is active,
// committed every so many rows (keeping its locks) and rolled back on an
// error or a stop, so that what was committed at the last interval stays.
// A caller's transaction is never ended by the statement. In its own
// transaction the statement holds the table lock for its whole run when it
// can have it at once, so that no row takes and gives back a lock of its
// own; when another user holds a record, rows are locked one by one as
// before (and that record's lock refuses its change as before).
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/query_execute_support.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

using namespace expression_values;

namespace {

// The statement's transaction and the commit interval rules.
class TStatementTransaction {
 public:
  TStatementTransaction(TDataQuery& query, TDataCursor& cursor) : FQuery(query), FCursor(cursor) {}

  void Begin() {
    TDataDirectory& database = *FCursor.GetDataDirectory();
    FOwn = !database.GetInTransaction();
    FInterval = FQuery.FCommitIntervalSet ? FQuery.FCommitInterval
                : FOwn                    ? DataEngine()->StatementCommitInterval(FCursor.GetPhysicalRecordSize())
                                          : 0;
    FNextDue = FInterval;
    if (!FOwn) return;
    if (!FQuery.FTransactionTables) FQuery.FTransactionTables = std::make_unique<std::vector<std::string>>();
    FQuery.FTransactionTables->clear();
    FQuery.FTransactionTables->push_back(FCursor.GetTableName());
    database.StartTransaction(false, *FQuery.FTransactionTables);
    FActive = true;
    FTableHeld = FCursor.TryLockTableAtOnce();
  }

  // After each changed row.
  void RowChanged() {
    ++FCount;
    TDataDirectory& database = *FCursor.GetDataDirectory();
    // Every FInterval-th row, counted without a divide per row.
    const bool due = FInterval > 0 && FCount == FNextDue;
    if (due) FNextDue += FInterval;
    if (FOwn) {
      if (!due) return;
      database.CommitTransaction(FQuery.FCommitFlush, false, false);
      FCursor.SynchLastUpdateStamps();
      FQuery.FRowsAffected = FCount;
      return;
    }
    FQuery.FRowsAffected = FCount;
    if (FQuery.FCommitIntervalSet && due && database.GetInTransaction())
      database.CommitTransaction(FQuery.FCommitFlush, false, false);
  }

  void Finish(bool stopped) {
    TDataDirectory& database = *FCursor.GetDataDirectory();
    if (!FOwn) {
      FQuery.FRowsAffected = FCount;
      return;
    }
    if (!FActive) return;
    FActive = false;
    ReleaseTable();
    if (stopped) {
      database.RollbackTransaction(false);
      return;
    }
    database.CommitTransaction(FQuery.FCommitFlush, true, false);
    FQuery.FRowsAffected = FCount;
  }

  // On an error: an own transaction goes back to its last interim commit.
  void Fail() noexcept {
    if (!FOwn || !FActive) return;
    FActive = false;
    try {
      ReleaseTable();
    } catch (...) {
      // Inside the transaction the unlock is only deferred: it does not fail.
    }
    try {
      FCursor.GetDataDirectory()->RollbackTransaction(false);
    } catch (...) {
      // The statement's own error is the one to report.
    }
  }

 private:
  // Inside the transaction the unlock is deferred: the commit or rollback
  // that ends it gives the table back.
  void ReleaseTable() {
    if (!FTableHeld) return;
    FTableHeld = false;
    FCursor.UnlockTable();
  }

  TDataQuery& FQuery;
  TDataCursor& FCursor;
  bool FOwn = false;
  bool FActive = false;
  bool FTableHeld = false;
  int32_t FInterval = 0;
  int32_t FCount = 0;
  int32_t FNextDue = 0;
};

// Turns change detection off for the query's cursors of the written table
// and back on whatever happens.
struct TChangeDetectionOff {
  explicit TChangeDetectionOff(TDataQuery& query) : FQuery(query) { FQuery.SetCursorChangeDetection(true); }
  ~TChangeDetectionOff() { FQuery.SetCursorChangeDetection(false); }
  TDataQuery& FQuery;
};

// Runs `body` (the row loop) in the statement's transaction: begun before
// the first change, finished after the loop (rolled back when stopped),
// rolled back on an error; then the final progress. False when stopped.
bool RunInTransaction(TDataQuery& query, TDataCursor& cursor, TDataQuery::TRowProgress& progress,
                      const std::function<void(TStatementTransaction&)>& body) {
  TStatementTransaction transaction(query, cursor);
  try {
    transaction.Begin();
    body(transaction);
    transaction.Finish(progress.stopped);
  } catch (...) {
    transaction.Fail();
    throw;
  }
  query.FinishRowProgress(progress);
  return !progress.stopped;
}

// Whether a change of the statement's target fields leaves every row where
// the cursor reads it: reading in physical order, or through an index none
// of whose keys the change touches (a key of the record's hash changes
// with any field).
bool ReadOrderKept(const TDataCursor& cursor, const std::vector<std::unique_ptr<TUpdateField>>& targets) {
  if (cursor.GetIsPhysicalNavigation()) return true;
  const TIndexDefinition& index = cursor.GetIndexDefinition(cursor.GetIndexPos());
  for (int32_t k = 0; k < index.KeyFieldCount && k < kMaxKeyFields; ++k) {
    const uint16_t key = index.KeyFields[static_cast<size_t>(k)];
    if (key == kRecordHashKeyField) return false;
    for (const auto& target : targets)
      if (target->FFieldNum == key) return false;
  }
  return true;
}

// The rows of an INSERT's SELECT read in blocks, each block one cursor
// call, rather than one call (and one re-read of the current record) per
// row. A source with BLOBs reads row by row: its values are opened through
// the record the cursor stands on. The source is read once: its records
// pass the cache, which keeps to the target's.
class TSourceRowBlocks {
 public:
  TSourceRowBlocks(TDataCursor& source, std::vector<uint8_t>& row) : FSource(source), FRow(row) {
    FBlocks = source.GetBlobFieldCount() == 0;
    if (FBlocks) FSource.SetReadsPassCache(true);
  }
  ~TSourceRowBlocks() {
    if (FBlocks) FSource.SetReadsPassCache(false);
  }
  TSourceRowBlocks(const TSourceRowBlocks&) = delete;
  TSourceRowBlocks& operator=(const TSourceRowBlocks&) = delete;

  void Start() {
    FCount = 0;
    FPos = 0;
    FAtEnd = false;
    FFirst = true;
    if (!FBlocks) FSource.SetToBegin();
  }

  // The next row into the row buffer; false past the last.
  bool Next() {
    if (!FBlocks) return FSource.GetNextRecord(FRow.data()) == 0;
    if (FPos >= FCount && !Fill()) return false;
    const size_t size = FRow.size();
    std::memcpy(FRow.data(), FRecords.data() + static_cast<size_t>(FPos) * size, size);
    ++FPos;
    return true;
  }

 private:
  bool Fill() {
    if (FAtEnd) return false;
    // Small first blocks keep a one-row SELECT cheap; longer ones double up
    // to a fixed budget.
    constexpr int32_t kFirstSlots = 16;
    constexpr size_t kBlockBudget = 256 * 1024;
    const size_t size = std::max<size_t>(FRow.size(), 1);
    const int32_t most = static_cast<int32_t>(std::max<size_t>(1, kBlockBudget / size));
    FSlots = std::min(most, FSlots == 0 ? kFirstSlots : FSlots * 2);
    FRecords.resize(size * static_cast<size_t>(FSlots));
    FBookmarks.resize(static_cast<size_t>(std::max(FSource.GetBookmarkSize(), 1)) * static_cast<size_t>(FSlots));
    int32_t count = FSlots;
    const uint16_t code = FFirst ? FSource.ReadFirstRecordBlock(count, FRecords.data(), FBookmarks.data())
                                 : FSource.ReadNextRecordBlock(count, FRecords.data(), FBookmarks.data());
    FFirst = false;
    FAtEnd = code != 0;
    FCount = count;
    FPos = 0;
    return count > 0;
  }

  TDataCursor& FSource;
  std::vector<uint8_t>& FRow;
  std::vector<uint8_t> FRecords;
  std::vector<uint8_t> FBookmarks;
  bool FBlocks = true;
  bool FFirst = true;
  bool FAtEnd = false;
  int32_t FSlots = 0;
  int32_t FCount = 0;
  int32_t FPos = 0;
};

// A column of an INSERT's SELECT whose stored bytes can go into the
// target field as they are: the same type and width, neither a text (its
// case and blanks are the field's to set), a BLOB nor a Boolean (its value
// is normalised on the way in), both fields inside their records. Reading
// the value out and putting it back would store exactly these bytes.
struct TDirectColumn {
  bool on = false;
  int32_t from = 0;  // offset of the source field's null flag
  int32_t to = 0;    // offset of the target field's null flag
  size_t size = 0;   // bytes of the value
};

// A field stored in the cursor's records at the width its type gives (no
// calculated or pseudo field): its not-null byte, then the value's bytes.
bool StoredInRecord(TDataCursor& cursor, const TFieldDefinition& field) {
  return !field.ExpressionField && field.FieldNum != kRecordIDFieldNum && field.FieldNum != kRecordHashFieldNum &&
         cursor.GetDataTable()->DataFile().FieldInRecord(field);
}

bool PlainStoredField(TDataCursor& cursor, const TFieldDefinition& field) {
  switch (field.DataType) {
    case kFieldTypeString:
    case kFieldTypeBlob:
    case kFieldTypeBoolean:
      return false;
    default:
      break;
  }
  return field.DataSize <= kMaxStringSize && StoredInRecord(cursor, field);
}

TDirectColumn DirectColumn(TDataCursor& source, int32_t source_number, TDataCursor& target, int32_t target_number) {
  TDirectColumn column;
  if (target.GetHasExpressionFields()) return column;
  if (source_number < 1 || source_number > source.GetFieldCount()) return column;
  if (target_number < 1 || target_number > target.GetFieldCount()) return column;
  const TFieldDefinition& from = source.GetFieldDefinition(source_number);
  const TFieldDefinition& to = target.GetFieldDefinition(target_number);
  if (from.DataType != to.DataType || from.DataSize != to.DataSize) return column;
  if (!PlainStoredField(source, from) || !PlainStoredField(target, to)) return column;
  column.on = true;
  column.from = from.Offset;
  column.to = to.Offset;
  column.size = to.DataSize;
  return column;
}

// A blank source (any flag but 1) leaves the field blank and zeroed.
void CopyDirectColumn(const TDirectColumn& column, const uint8_t* row, uint8_t* record) {
  uint8_t* to = record + column.to;
  if (row[column.from] == 1) {
    to[0] = 1;
    std::memcpy(to + 1, row + column.from + 1, column.size);
  } else {
    to[0] = 0;
    std::memset(to + 1, 0, column.size);
  }
}

std::string ValueText(const TExpToken* expression) {
  if (expression == nullptr) return "";
  if (!expression->TokenLiteral.empty()) return expression->TokenLiteral;
  return BuildExpressionLiteral(expression);
}

}  // namespace

void TDataQuery::SetCursorChangeDetection(bool off) {
  TSourceTable* master = GetMasterSourceTable();
  if (master == nullptr) return;
  for (const auto& table : FSourceTables) {
    if (table->FDataCursor == nullptr) continue;
    if (table.get() != master && (OSCompareFileNames(table->FTableName, master->FTableName) != 0 ||
                                  OSCompareFileNames(table->FDirectoryName, master->FDirectoryName) != 0))
      continue;
    table->FDataCursor->SetNoCursorChangeDetection(off);
  }
}

// ---- Checking targets and values ----------------------------------------------------------

void TDataQuery::VerifyUpdateFields(bool star_allowed) {
  TExpressionVerifier& verifier = Verifier();
  TSourceTable* master = GetMasterSourceTable();
  std::vector<std::unique_ptr<TUpdateField>> fields;
  for (auto& field : FUpdateFields) {
    TExpToken* token = field->FExpressionTokens.get();
    if (field->FFieldName == "*") {
      if (!star_allowed) verifier.ExpectedTokenTypesError(token, 1u << etFIELD);
      if (!field->FAliasName.empty() && FindSourceTable(field->FAliasName) != master)
        verifier.GeneralError(token, "Only columns from the table being updated can be assigned a value");
      TDataCursor& cursor = *master->FDataCursor;
      for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
        const TFieldDefinition& definition = cursor.GetFieldDefinition(number);
        if (definition.Hidden) continue;
        auto added = std::make_unique<TUpdateField>(this);
        added->FSourceTable = master;
        added->FFieldName = definition.FieldName;
        added->FFieldNum = static_cast<uint16_t>(number);
        added->FAliasName = master->FAliasName;
        added->FDataType = definition.DataType;
        added->FSubType = definition.SubType;
        added->FDataSize = definition.DataSize;
        added->FDataDecimals = definition.DataDecimals;
        added->FExpressionLiteral = definition.FieldName;
        fields.push_back(std::move(added));
      }
      continue;
    }
    uint16_t number = 0;
    TSourceTable* table = FindSourceTableForField(field->FAliasName, field->FFieldName, number, false);
    if (table == nullptr || number == 0) verifier.ExpectedTokenTypesError(token, 1u << etFIELD);
    if (table != master)
      verifier.GeneralError(token, "Only columns from the table being updated can be assigned a value");
    const TFieldDefinition& definition = master->FDataCursor->GetFieldDefinition(number);
    field->FSourceTable = master;
    field->FFieldNum = number;
    field->FAliasName = master->FAliasName;
    field->FFieldName = definition.FieldName;
    field->FDataType = definition.DataType;
    field->FSubType = definition.SubType;
    field->FDataSize = definition.DataSize;
    field->FDataDecimals = definition.DataDecimals;
    if (token != nullptr) {
      token->DataSource = master;
      token->FieldNumber = number;
      token->DataType = definition.DataType;
      token->SubType = definition.SubType;
      token->SetDataSize(definition.DataSize);
      token->DataDecimals = definition.DataDecimals;
    }
    fields.push_back(std::move(field));
  }
  std::vector<std::unique_ptr<TUpdateField>> stars;
  for (auto& field : FUpdateFields)
    if (field) stars.push_back(std::move(field));
  FUpdateFields = std::move(fields);
  // Stars keep their tokens for the position of errors about the count.
  TExpToken* star_token = stars.empty() ? nullptr : stars.front()->FExpressionTokens.get();
  const size_t values = FSubQueries.empty() || FSubQueries.front()->FSubSelectType != stInsertSelect
                            ? FUpdateValues.size()
                            : 0;
  if (values > 0 && FUpdateFields.size() != values) {
    // More values: at the last column; fewer: at the first column without one.
    const size_t targets = FUpdateFields.size();
    const size_t at = targets < values ? targets - 1 : values;
    TExpToken* token = targets > 0 && at < targets ? FUpdateFields[at]->FExpressionTokens.get() : nullptr;
    if (token == nullptr) token = star_token;
    if (token == nullptr && !FUpdateValues.empty()) token = FUpdateValues.back()->FExpressionTokens.get();
    verifier.GeneralError(FirstPositionToken(token), "The number of columns must match match the number of values");
  }
  FHasBlobFields = FHasBlobFields || std::any_of(FUpdateFields.begin(), FUpdateFields.end(),
                                                 [](const auto& f) { return f->FDataType == dtBlob; });
}

void TDataQuery::VerifyUpdateValues(bool allow_unknown_types) {
  TExpressionVerifier& verifier = Verifier();
  const bool insert_values = FQueryType == kStatementInsert;
  for (size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
    TExpToken* value = FUpdateValues[i]->FExpressionTokens.get();
    if (value == nullptr) continue;
    verifier.SetFieldCallback(insert_values ? nullptr : this,
                              insert_values ? nullptr : TDataQuery::VerifyExpressionFieldData);
    verifier.VerifyExpression(value, false, allow_unknown_types);
    TExpToken* target = FUpdateFields[i]->FExpressionTokens.get();
    if (target == nullptr) continue;
    verifier.VerifyDateTimeLiteral(target, value);
    verifier.CheckArgumentTypes(target, value, allow_unknown_types);
  }
}

// ---- Writing values ---------------------------------------------------------------------------

namespace {

void WriteTargetValue(TDataQuery& query, TDataCursor& cursor, const TUpdateField& target, uint8_t* record,
                      const TExpToken& value, const TExpToken* expression, bool update) {
  if (!PutValue(cursor, target.FFieldNum, record, value, update))
    query.ExecuteError("Internal error: type mismatch between column " +
                       cursor.GetFieldDefinition(target.FFieldNum).FieldName + " and constant value " +
                       ValueText(expression) + (update ? " in UPDATE statement" : " in INSERT statement"));
}

// A value of the form column, constant, or column or constant +, - or *
// column or constant, whose operands and result are 32-bit integers read
// from the table's current row: worked out from the row's bytes as the
// evaluation would (a blank side makes it blank, overflow wraps), without
// evaluating the expression tree for every row. Anything else is left to
// the evaluation.
class TPlainIntegerValue {
 public:
  // Whether `value` has that form for `target`, reading columns of `table`.
  bool Plan(TDataCursor& cursor, const TUpdateField& target, const TExpToken* value, const TSourceTable& table) {
    FUsable = false;
    if (value == nullptr || cursor.GetIsRemote() || target.FDataType != dtInteger) return false;
    const TFieldDefinition& field = cursor.GetFieldDefinition(target.FFieldNum);
    // The field's bytes are written as putting the value into the field
    // would: its flag, then the value or zeros; no calculated field to
    // work out again behind it.
    if (!IsPlainIntegerField(cursor, field) || cursor.GetHasExpressionFields()) return false;
    FTargetOffset = field.Offset;
    if (value->TokenType == etBINARY) {
      if (value->TokenOperator != eoADD && value->TokenOperator != eoSUB && value->TokenOperator != eoMUL)
        return false;
      if (value->DataType != dtInteger || !PlanOperand(value->LeftExpToken, table, FLeft) ||
          !PlanOperand(value->RightExpToken, table, FRight))
        return false;
      FOperator = value->TokenOperator;
    } else {
      if (value->DataType != dtInteger || !PlanOperand(value, table, FLeft)) return false;
      FOperator = eoNOTDEFINED;
    }
    FUsable = true;
    return true;
  }

  bool Usable() const { return FUsable; }

  // Writes the value for the current row into `record`.
  void Write(uint8_t* record) const {
    uint8_t* field = record + FTargetOffset;
    int32_t a = 0;
    int32_t b = 0;
    if (!Read(FLeft, a) || (FOperator != eoNOTDEFINED && !Read(FRight, b))) {
      std::memset(field, 0, 5);
      return;
    }
    if (FOperator != eoNOTDEFINED) {
      const uint32_t ua = static_cast<uint32_t>(a);
      const uint32_t ub = static_cast<uint32_t>(b);
      a = static_cast<int32_t>(FOperator == eoADD ? ua + ub : FOperator == eoSUB ? ua - ub : ua * ub);
    }
    field[0] = 1;
    StoreI32(field + 1, a);
  }

 private:
  // A constant (its value fixed for the execution, a parameter's too) or
  // a column of the table's current row.
  struct TOperand {
    bool Constant = false;
    bool ConstantBlank = false;
    int32_t ConstantValue = 0;
    const TSourceTable* Table = nullptr;
    int32_t Offset = 0;
  };

  static bool IsPlainIntegerField(TDataCursor& cursor, const TFieldDefinition& field) {
    return field.DataType == dtInteger && StoredInRecord(cursor, field);
  }

  static bool PlanOperand(const TExpToken* token, const TSourceTable& table, TOperand& operand) {
    operand = {};
    if (token == nullptr) return false;
    if (token->TokenType == etCONST) {
      // A constant of a narrower integer type widens as the evaluation's does.
      if (token->DataType != dtInteger && token->DataType != dtSmallInt && token->DataType != dtWord) return false;
      operand.Constant = true;
      operand.ConstantBlank = token->IsNull;
      operand.ConstantValue = static_cast<int32_t>(ReadIntegerValue(*token));
      return true;
    }
    if (token->TokenType != etFIELD || token->DataSource != &table || token->DataType != dtInteger) return false;
    TDataCursor* cursor = table.FDataCursor;
    if (cursor == nullptr || cursor->GetIsRemote()) return false;
    const int32_t number = token->FieldNumber;
    if (number < 1 || number > cursor->GetPhysicalFieldCount()) return false;
    const TFieldDefinition& field = cursor->GetPhysicalFieldDefinition(number);
    if (!IsPlainIntegerField(*cursor, field)) return false;
    operand.Table = &table;
    operand.Offset = field.Offset;
    return true;
  }

  // False for a blank value.
  static bool Read(const TOperand& operand, int32_t& value) {
    if (operand.Constant) {
      value = operand.ConstantValue;
      return !operand.ConstantBlank;
    }
    const TSourceTable& table = *operand.Table;
    if (table.FDataCursor == nullptr || !table.FDataCursor->GetIsOpen() || table.FCurRecordBuffer.empty()) return false;
    const uint8_t* field = table.FCurRecordBuffer.data() + operand.Offset;
    if (field[0] != 1) return false;
    value = LoadI32(field + 1);
    return true;
  }

  bool FUsable = false;
  int32_t FTargetOffset = 0;
  TExpOperator FOperator = eoNOTDEFINED;
  TOperand FLeft;
  TOperand FRight;
};

}  // namespace

bool TDataQuery::ExecuteInsertQuery() {
  FRowsAffected = 0;
  if (FQueryStatement->GetParametersCount() > 0) VerifyUpdateValues(true);
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& cursor = *master.FDataCursor;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  cursor.InitRecord(record.data());
  try {
    for (size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
      TExpToken* value = FUpdateValues[i]->FExpressionTokens.get();
      EvaluateExpressionToken(value, nullptr, this, EvaluateExpressionFieldData, static_cast<uint32_t>(FLocaleID));
      WriteTargetValue(*this, cursor, *FUpdateFields[i], record.data(), *value, value, false);
    }
    cursor.AppendRecord(record.data());
  } catch (...) {
    FreeRowBlobs(cursor, record.data());
    throw;
  }
  FreeRowBlobs(cursor, record.data());
  FRowsAffected = 1;
  return true;
}

bool TDataQuery::ExecuteSubSelectInsertQuery() {
  FRowsAffected = 0;
  RefreshSourceTables();
  TDataQuery& select = *FSubQueries.front();
  TDataCursor& source = *select.FResultTable;
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& cursor = *master.FDataCursor;
  std::vector<const TResultField*> columns;
  for (const auto& field : select.FResultFields)
    if (!field->FIsHidden) columns.push_back(field.get());
  if (columns.size() != FUpdateFields.size())
    ExecuteError("The number of columns must match match the number of values");
  std::vector<uint8_t> row(static_cast<size_t>(source.GetRecordSize()));
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  TCursorRecordSource reader(source);
  // One value per column, described once; each row only reads into it.
  std::vector<TExpToken> values(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const TFieldDefinition& definition = source.GetFieldDefinition(columns[i]->FResultNum);
    values[i].FieldNumber = columns[i]->FResultNum;
    values[i].TokenLiteral = columns[i]->FResultName;
    values[i].DataType = definition.DataType;
    values[i].SubType = definition.SubType;
    values[i].DataDecimals = definition.DataDecimals;
  }
  std::vector<TDirectColumn> direct(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    direct[i] = DirectColumn(source, columns[i]->FResultNum, cursor, FUpdateFields[i]->FFieldNum);
  TRowProgress progress;
  progress.total = source.GetRecordCount();
  int32_t index = 0;
  TSourceRowBlocks rows(source, row);
  return RunInTransaction(*this, cursor, progress, [&](TStatementTransaction& transaction) {
    rows.Start();
    while (!progress.stopped && rows.Next()) {
      StepRowProgress(progress, ++index);
      if (progress.stopped) break;
      if (TDataCursor::GetRecordStatus(row.data()) == 1) continue;
      cursor.InitRecord(record.data());
      try {
        for (size_t i = 0; i < columns.size(); ++i) {
          if (direct[i].on) {
            CopyDirectColumn(direct[i], row.data(), record.data());
            continue;
          }
          TExpToken& value = values[i];
          ReadRecordField(&reader, row.data(), &value);
          if (value.DataType != dtBlob) value.DataSize = source.GetFieldDefinition(value.FieldNumber).DataSize;
          WriteTargetValue(*this, cursor, *FUpdateFields[i], record.data(), value, &value, false);
        }
        cursor.AppendRecord(record.data());
      } catch (...) {
        FreeRowBlobs(cursor, record.data());
        throw;
      }
      FreeRowBlobs(cursor, record.data());
      transaction.RowChanged();
    }
  });
}

void TDataQuery::PrepareChangeRun() {
  if (FQueryStatement->GetParametersCount() > 0) {
    if (FQueryType == kStatementUpdate) VerifyUpdateValues(true);
    if (FWhereExpressionTokens) VerifyWhereExpression(true);
    if (FScanExpressionTokens) VerifyScanExpression(true);
    for (const auto& table : FSourceTables) table->VerifyJoins(true);
  }
  PlaceFilters();
  FRowsAffected = 0;
}

bool TDataQuery::ExecuteUpdateQuery() {
  PrepareChangeRun();
  PlanScanExpression();
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& cursor = *master.FDataCursor;
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  TChangeDetectionOff detection(*this);
  TRowProgress progress;
  progress.total = cursor.GetRecordCount();
  std::vector<TPlainIntegerValue> plain(std::min(FUpdateValues.size(), FUpdateFields.size()));
  for (size_t i = 0; i < plain.size(); ++i)
    plain[i].Plan(cursor, *FUpdateFields[i], FUpdateValues[i]->FExpressionTokens.get(), master);
  const auto change_current = [&](TStatementTransaction& transaction) {
    master.SyncCursorPosition();
    std::memcpy(record.data(), master.FCurRecordBuffer.data(), record.size());
    // Every row is read after the transaction began: under a table lock
    // the statement holds (its own or its caller's), no row read again.
    cursor.GetCurrentRecordUnderTableLock(record.data());
    try {
      for (size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
        if (plain[i].Usable()) {
          plain[i].Write(record.data());
          continue;
        }
        TExpToken* value = FUpdateValues[i]->FExpressionTokens.get();
        EvaluateExpressionToken(value, nullptr, this, EvaluateExpressionFieldData, static_cast<uint32_t>(FLocaleID));
        WriteTargetValue(*this, cursor, *FUpdateFields[i], record.data(), *value, value, true);
      }
      cursor.ModifyRecord(record.data());
    } catch (...) {
      try {
        cursor.CancelRecord();
        FreeRowBlobs(cursor, record.data());
      } catch (...) {
      }
      throw;
    }
    FreeRowBlobs(cursor, record.data());
    transaction.RowChanged();
  };
  return RunInTransaction(*this, cursor, progress, [&](TStatementTransaction& transaction) {
    if (!FJoinedResult) {
      bool found = FirstRecordRead();
      if (found && ReadOrderKept(cursor, FUpdateFields)) {
        // No change moves a row in the read order: each row is changed as
        // it is read, in one pass, the cursor stepping from row to row.
        master.SetStepByStep(true);
        struct TBlocksAgain {
          TSourceTable& table;
          ~TBlocksAgain() { table.SetStepByStep(false); }
        } blocks_again{master};
        master.SyncCursorPosition();
        while (found) {
          StepRowProgress(progress, TDataCursor::GetRecordNo(master.FCurRecordBuffer.data()));
          if (progress.stopped) break;
          if (EvaluateScanExpression() && EvaluateTempScanExpression()) change_current(transaction);
          FreeSourceBlobs();
          found = NextRecordRead();
        }
        return;
      }
      // A change that moves a row ahead in the read order would meet it
      // again, and moving the cursor with the row would skip the rows in
      // between: the rows are chosen first, then changed one by one in
      // physical order, each once.
      std::vector<int32_t> chosen;
      while (found) {
        if (EvaluateScanExpression() && EvaluateTempScanExpression())
          chosen.push_back(TDataCursor::GetRecordNo(master.FCurRecordBuffer.data()));
        FreeSourceBlobs();
        found = NextRecordRead();
      }
      master.ClearFilters();
      cursor.InternalSetIndexPos(kPhysicalOrderPos);
      std::sort(chosen.begin(), chosen.end());
      progress.total = static_cast<int64_t>(chosen.size());
      for (const int32_t physical : chosen) {
        StepRowProgress(progress, physical);
        if (progress.stopped) break;
        cursor.GotoPhysicalRecordNumber(physical);
        if (cursor.GetPhysicalRecordNumber() != physical) continue;
        cursor.RefreshCurrentRecord(0);
        if (cursor.GetCurrentRecord(master.FCurRecordBuffer.data()) != 0) continue;
        change_current(transaction);
        FreeSourceBlobs();
      }
    } else {
      // Joined: the values may read the partners' rows, so each row is
      // changed as it is read; a record changed before and met again after
      // the driver moved on is left alone, while the partners of one
      // driver row change it once each.
      TDataBitmap changed;
      changed.SetBitCount(std::max(cursor.GetPhysicalRecordsUsed(), 1));
      int32_t last_changed = 0;
      for (bool found = FirstRecordRead(); found && !progress.stopped;) {
        const int32_t physical = TDataCursor::GetRecordNo(master.FCurRecordBuffer.data());
        StepRowProgress(progress, physical);
        if (progress.stopped) break;
        const bool again = physical != last_changed && changed.BitSet(physical);
        if (again || !EvaluateScanExpression() || !EvaluateTempScanExpression()) {
          FreeSourceBlobs();
          found = NextRecordRead();
          continue;
        }
        change_current(transaction);
        if (physical > changed.BitCount()) changed.SetBitCount(std::max(physical, changed.BitCount() * 2));
        changed.SetBit(physical);
        last_changed = physical;
        // The source row now reads as written, for the partners still to come.
        cursor.GetCurrentRecord(master.FCurRecordBuffer.data());
        FreeSourceBlobs();
        found = NextRecordRead();
      }
    }
  });
}

bool TDataQuery::ExecuteDeleteQuery() {
  PrepareChangeRun();
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& cursor = *master.FDataCursor;
  TChangeDetectionOff detection(*this);
  TRowProgress progress;
  progress.total = cursor.GetRecordCount();
  return RunInTransaction(*this, cursor, progress, [&](TStatementTransaction& transaction) {
    for (bool found = FirstRecordRead(); found && !progress.stopped;) {
      StepRowProgress(progress, TDataCursor::GetRecordNo(master.FCurRecordBuffer.data()));
      if (progress.stopped) break;
      if (!EvaluateScanExpression() || !EvaluateTempScanExpression()) {
        FreeSourceBlobs();
        found = NextRecordRead();
        continue;
      }
      master.SyncCursorPosition();
      cursor.DeleteRecord(master.FCurRecordBuffer.data(), false);
      transaction.RowChanged();
      FreeSourceBlobs();
      found = master.RefreshRecordRead();
    }
  });
}

}  // namespace nuxtor
