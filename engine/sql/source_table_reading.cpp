// Source tables opened and read: the cursor behind each table, the filters
// placed on it, the join filters that lead into a joined table, and the
// nested-loop reading of a join tree forwards and backwards.
#include <algorithm>
#include <utility>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/cursor_record_source.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_record.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_verifier.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/filter_preparation.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_session.h"
#include "engine/storage/type_names.h"

namespace nuxtor {

namespace {

const TSourceTable* FieldTable(TExpToken* side) {
  const TExpToken* field = GetFieldToken(side);
  return field ? static_cast<const TSourceTable*>(field->DataSource) : nullptr;
}

// A copy of the node alone: operands and arguments start empty.
TExpToken* CopyNode(const TExpToken* token) {
  auto* copy = new TExpToken;
  copy->Copy(*token);
  copy->CopyValue(*token);
  copy->Line = token->Line;
  copy->Column = token->Column;
  copy->FunctionDefinition = token->FunctionDefinition;
  copy->LeftExpToken = nullptr;
  copy->RightExpToken = nullptr;
  copy->UpperExpToken = nullptr;
  copy->ArgumentExpTokens.clear();
  return copy;
}

void Attach(TExpToken* parent, TExpToken*& slot, TExpToken* child) {
  slot = child;
  if (child) child->UpperExpToken = parent;
}

}  // namespace

// ---- Opening ------------------------------------------------------------------------

void TSourceTable::Open(bool want_live) {
  TDataSession* session = FDataQuery->GetDataSession();
  TDataDirectory* statement_database = FDataQuery->GetDataDirectory();
  const bool keep_open = statement_database->GetKeepTablesOpen();
  if (FDataDirectory == nullptr) {
    if (session->GetIsServer()) {
      std::string path;
      session->DoGetPath(FDirectoryName, path);
      FDataDirectory = session->OpenDataDirectory(FDirectoryName, path, keep_open, false, true);
      uint32_t rights = 0;
      session->DoGetRights(FDirectoryName, rights);
      session->DoCheckRights(FDataDirectory, drRead);
    } else if (FDirectoryName == kMemoryDatabaseName) {
      std::string path;
      session->DoGetPath(FDirectoryName, path);
      FDataDirectory = session->OpenDataDirectory(kMemoryDatabaseName, path, keep_open, false, false);
    } else {
      FDataDirectory = session->OpenDataDirectory(statement_database->GetName(), FDirectoryName, keep_open, false,
                                                  false);
    }
  }
  if (FDataCursor == nullptr) FDataCursor = new TDataCursor(FDataDirectory);
  FDataCursor->SetTableName(FTableName);
  FDataCursor->SetReadOnly(!want_live);
  FDataCursor->SetExclusive(FExclusive);
  FDataCursor->SetSourceTable(true);
  FDataCursor->OpenCursor();
  FLive = want_live;
  DropReadAhead();
  FCurRecordBuffer.clear();
  FRecordSize = 0;
}

int32_t TSourceTable::FindField(const std::string& name) const {
  if (FDataCursor == nullptr || !FDataCursor->GetIsOpen()) return 0;
  const TCursorRecordSource source(*FDataCursor);
  return FindRecordField(source, name);
}

void TSourceTable::FindFirstFieldName(uint16_t& number, std::string& name) const {
  number = 0;
  name.clear();
  if (FDataCursor == nullptr || !FDataCursor->GetIsOpen() || FDataCursor->GetFieldCount() < 1) return;
  number = 1;
  name = FDataCursor->GetFieldDefinition(1).FieldName;
}

void TSourceTable::InitializeCurRecordBuffer() {
  FRecordSize = static_cast<uint16_t>(std::min(FDataCursor->GetRecordSize(), 65535));
  FCurRecordBuffer.assign(static_cast<size_t>(FDataCursor->GetRecordSize()), 0);
}

void TSourceTable::VerifyJoins(bool allow_unknown_types) {
  for (const auto& join : FJoins)
    if (join->GetJoinTokens()) FDataQuery->VerifyJoinExpression(join->GetJoinTokens(), allow_unknown_types);
  // A condition between tables tested on this table's rows may hold
  // parameters, typed again with their values as the join conditions are.
  if (FJoinScanTokens) FDataQuery->VerifyJoinExpression(FJoinScanTokens.get(), allow_unknown_types);
}

bool TSourceTable::EvaluateJoinScanExpression() {
  TExpToken* scan = FJoinScanTokens.get();
  if (scan == nullptr) return true;
  EvaluateExpressionToken(scan, nullptr, FDataQuery, TDataQuery::EvaluateExpressionFieldData,
                          static_cast<uint32_t>(FDataQuery->FLocaleID));
  return !scan->IsNull && expression_values::ReadWordValue(*scan) != 0;
}

// ---- Filters ------------------------------------------------------------------------

void TSourceTable::AddFilter(TSourceTableFilter* filter) { FFilters.push_back(filter); }

void TSourceTable::RemoveFilter(TSourceTableFilter* filter) {
  FFilters.erase(std::remove(FFilters.begin(), FFilters.end(), filter), FFilters.end());
}

void TSourceTable::ClearFilters() {
  DropReadAhead();
  FRangeFilter = nullptr;
  FFilters.clear();
  if (FDataCursor == nullptr || !FDataCursor->GetIsOpen() || !FDataCursor->GetRangeInEffect()) return;
  // Every reading places its own range and goes to the start or end of the
  // set: finding the current record again in the whole index would be a
  // descent for nothing. A remote cursor's range is the server's.
  if (FDataCursor->GetIsRemote()) {
    FDataCursor->ResetRange();
  } else {
    FDataCursor->CancelRange();
  }
}

bool TSourceTable::UseFilterRange(TSourceTableFilter& filter) {
  TDataCursor& cursor = *FDataCursor;
  const int32_t pos = filter.RangeIndexPos();
  // Planning counts through the same range the reading then uses: setting
  // it again would walk the index twice more for nothing.
  if (FRangeFilter == &filter && FRangeVersion == filter.ValuesVersion() && cursor.GetIndexPos() == pos &&
      cursor.GetRangeInEffect())
    return true;
  FRangeFilter = nullptr;
  if (cursor.GetIndexPos() != pos) {
    if (cursor.GetRangeInEffect()) cursor.CancelRange();
    cursor.InternalSetIndexPos(static_cast<uint8_t>(pos));
  }
  if (!filter.ApplyRange(false)) return false;
  FRangeFilter = &filter;
  FRangeVersion = filter.ValuesVersion();
  return true;
}

void TSourceTable::ApplyFilters() {
  TDataCursor& cursor = *FDataCursor;
  for (TSourceTableFilter* filter : FFilters) {
    const int32_t pos = filter->RangeIndexPos();
    if (pos < 0 || (FKeepIndexPos >= 0 && pos != FKeepIndexPos)) continue;
    // Every caller goes to the start or end of the set next.
    if (UseFilterRange(*filter)) return;
  }
  FRangeFilter = nullptr;
  if (cursor.GetRangeInEffect()) cursor.ResetRange();
  if (FKeepIndexPos >= 0 && cursor.GetIndexPos() != FKeepIndexPos)
    cursor.InternalSetIndexPos(static_cast<uint8_t>(FKeepIndexPos));
}

int32_t TSourceTable::GetFilteredRecordCount() {
  ApplyFilters();
  const bool evaluate = std::any_of(FFilters.begin(), FFilters.end(), [](const TSourceTableFilter* filter) {
    return filter->Level() != olFull;
  });
  if (!evaluate && FFilters.size() <= 1) return FDataCursor->GetRecordCount();
  if (FCurRecordBuffer.empty()) InitializeCurRecordBuffer();
  DropReadAhead();
  int32_t count = 0;
  FDataCursor->SetToBegin();
  while (FDataCursor->GetNextRecord(FCurRecordBuffer.data()) == 0) {
    if (TDataCursor::GetRecordStatus(FCurRecordBuffer.data()) != 0) continue;
    const TSourceTableFilter* exact = ExactRangeFilter();
    if (std::all_of(FFilters.begin(), FFilters.end(),
                    [&](TSourceTableFilter* filter) { return filter == exact || filter->Passes(*FDataQuery); }))
      ++count;
  }
  return count;
}

// ---- Reading one table --------------------------------------------------------------

bool TSourceTable::RecordQualifies(bool through_range) {
  if (TDataCursor::GetRecordStatus(FCurRecordBuffer.data()) != 0) return false;
  const TSourceTableFilter* exact = through_range ? ExactRangeFilter() : nullptr;
  for (TSourceTableFilter* filter : FFilters)
    if (filter != exact && !filter->Passes(*FDataQuery)) return false;
  return EvaluateJoinScanExpression();
}

// The filter whose range the cursor reads through, when that range admits
// exactly what the filter does: the records the range yields need no test.
const TSourceTableFilter* TSourceTable::ExactRangeFilter() const {
  const TSourceTableFilter* filter = FRangeFilter;
  if (filter == nullptr || !filter->RangeIsExact() || FRangeVersion != filter->ValuesVersion()) return nullptr;
  const TDataCursor& cursor = *FDataCursor;
  if (!cursor.GetRangeInEffect() || cursor.GetIndexPos() != filter->RangeIndexPos()) return nullptr;
  return filter;
}

// Only a cursor nobody else positions may run ahead of the rows handed
// out: a live result edits the cursor's current record, and so does a
// statement changing rows as it reads them. A remote cursor reads record
// by record through its requests.
bool TSourceTable::ReadAheadAllowed() const { return !FLive && !FStepByStep && !FDataCursor->GetIsRemote(); }

void TSourceTable::DropReadAhead() {
  FReadAheadCount = 0;
  FReadAheadPos = 0;
  FReadAheadSlots = 0;
  FReadAheadAtEnd = false;
  FReadAheadInStep = true;
  FReadAheadFromStart = false;
}

bool TSourceTable::FillReadAhead() {
  // Small first blocks keep a lookup of one row cheap; a long walk doubles
  // them up to a fixed memory budget.
  constexpr int32_t kFirstSlots = 16;
  constexpr size_t kBlockBudget = 256 * 1024;
  const size_t record_size = FCurRecordBuffer.size();
  const int32_t most = static_cast<int32_t>(std::max<size_t>(1, kBlockBudget / std::max<size_t>(record_size, 1)));
  FReadAheadSlots = std::min(most, FReadAheadSlots == 0 ? kFirstSlots : FReadAheadSlots * 2);
  const size_t bookmark_size = static_cast<size_t>(FDataCursor->GetBookmarkSize());
  if (FReadAhead.size() < record_size * static_cast<size_t>(FReadAheadSlots))
    FReadAhead.resize(record_size * static_cast<size_t>(FReadAheadSlots));
  if (FReadAheadBookmarks.size() < bookmark_size * static_cast<size_t>(FReadAheadSlots))
    FReadAheadBookmarks.resize(bookmark_size * static_cast<size_t>(FReadAheadSlots));
  int32_t count = FReadAheadSlots;
  // The first block of a walk starts the set itself: one cursor operation
  // instead of setting to the start and then reading.
  const uint16_t code =
      FReadAheadFromStart ? FDataCursor->ReadFirstRecordBlock(count, FReadAhead.data(), FReadAheadBookmarks.data())
                          : FDataCursor->ReadNextRecordBlock(count, FReadAhead.data(), FReadAheadBookmarks.data());
  FReadAheadFromStart = false;
  FReadAheadCount = count;
  FReadAheadPos = 0;
  FReadAheadAtEnd = code != 0;
  return count > 0;
}

void TSourceTable::SyncCursorPosition() {
  if (FReadAheadCount > 0 && !FReadAheadInStep) {
    const size_t bookmark_size = static_cast<size_t>(FDataCursor->GetBookmarkSize());
    const uint8_t* bookmark = FReadAheadBookmarks.data() + static_cast<size_t>(FReadAheadPos - 1) * bookmark_size;
    FDataCursor->SetToBookmark(bookmark, true, false);
  }
  DropReadAhead();
}

bool TSourceTable::ReadNextRecords() {
  if (!ReadAheadAllowed()) {
    for (;;) {
      const uint16_t code = FDataCursor->GetNextRecord(FCurRecordBuffer.data());
      if (code != 0) {
        FEndOfTable = true;
        return false;
      }
      if (RecordQualifies()) return true;
    }
  }
  const size_t record_size = FCurRecordBuffer.size();
  for (;;) {
    if (FReadAheadPos >= FReadAheadCount && (FReadAheadAtEnd || !FillReadAhead())) {
      // Single reads would have stepped off the end as well.
      FReadAheadInStep = true;
      FReadAheadCount = 0;
      FReadAheadPos = 0;
      FDataCursor->ClearRecord(FCurRecordBuffer.data());
      FEndOfTable = true;
      return false;
    }
    std::copy_n(FReadAhead.data() + static_cast<size_t>(FReadAheadPos) * record_size, record_size,
                FCurRecordBuffer.data());
    ++FReadAheadPos;
    // The cursor stands on the last record of the block unless the block
    // ran into the end of the set.
    FReadAheadInStep = FReadAheadPos == FReadAheadCount && !FReadAheadAtEnd;
    if (RecordQualifies()) return true;
  }
}

bool TSourceTable::ReadPriorRecords() {
  for (;;) {
    const uint16_t code = FDataCursor->GetPriorRecord(FCurRecordBuffer.data());
    if (code != 0) {
      FBeginOfTable = true;
      return false;
    }
    if (RecordQualifies()) return true;
  }
}

bool TSourceTable::FirstRecord() {
  if (FCurRecordBuffer.empty()) InitializeCurRecordBuffer();
  DropReadAhead();
  ApplyFilters();
  FBeginOfTable = false;
  FEndOfTable = false;
  if (ReadAheadAllowed()) {
    FReadAheadFromStart = true;
  } else {
    FDataCursor->SetToBegin();
  }
  return ReadNextRecords();
}

bool TSourceTable::LastRecord() {
  if (FCurRecordBuffer.empty()) InitializeCurRecordBuffer();
  DropReadAhead();
  ApplyFilters();
  FBeginOfTable = false;
  FEndOfTable = false;
  FDataCursor->SetToEnd();
  return ReadPriorRecords();
}

bool TSourceTable::NextRecord() {
  FBeginOfTable = false;
  return ReadNextRecords();
}

bool TSourceTable::PriorRecord() {
  FEndOfTable = false;
  SyncCursorPosition();
  return ReadPriorRecords();
}

bool TSourceTable::RefreshRecord() {
  if (FCurRecordBuffer.empty()) InitializeCurRecordBuffer();
  SyncCursorPosition();
  // The record as it is now may have left the range: test it whole.
  if (FDataCursor->GetCurrentRecord(FCurRecordBuffer.data()) == 0 && RecordQualifies(false)) return true;
  return ReadNextRecords();
}

// ---- Reading a join tree ------------------------------------------------------------

bool TSourceTable::InitializeJoins(bool stop_at_failure, bool backward) {
  bool all = true;
  for (const auto& join : FJoins) {
    if (join->InitializeJoin(backward)) continue;
    all = false;
    if (stop_at_failure) break;
  }
  return all;
}

bool TSourceTable::FirstRecordRead(TJoinType) {
  if (!FirstRecord()) {
    FNullRowJoinsHold = true;
    if (this != FDataQuery->GetMasterSourceTable() && !FJoins.empty()) FNullRowJoinsHold = InitializeJoins(false);
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (InitializeJoins(false)) return true;
    if (!NextRecord()) {
      // Past the last row the record is all nulls: the row a left outer
      // join into this table gives, if the joins below hold for it.
      FNullRowJoinsHold = this == FDataQuery->GetMasterSourceTable() || InitializeJoins(false);
      return false;
    }
  }
}

bool TSourceTable::LastRecordRead(TJoinType) {
  if (!LastRecord()) {
    FNullRowJoinsHold = FJoins.empty() || InitializeJoins(false, true);
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (InitializeJoins(false, true)) return true;
    if (!PriorRecord()) {
      FNullRowJoinsHold = InitializeJoins(false, true);
      return false;
    }
  }
}

bool TSourceTable::RefreshRecordRead() {
  if (!RefreshRecord()) {
    if (!FJoins.empty()) InitializeJoins(true);
    return false;
  }
  if (FJoins.empty()) return true;
  for (;;) {
    if (InitializeJoins(true)) return true;
    if (!NextRecord()) return false;
  }
}

bool TSourceTable::NextRecordRead() {
  if (FJoins.empty()) return NextRecord();
  bool found = PriorJoinReadNext(static_cast<int32_t>(FJoins.size()) - 1);
  while (!found) {
    if (!NextRecord()) return false;
    found = InitializeJoins(true);
  }
  return true;
}

bool TSourceTable::PriorRecordRead() {
  if (FJoins.empty()) return PriorRecord();
  bool found = PriorJoinReadPrior(static_cast<int32_t>(FJoins.size()) - 1);
  while (!found) {
    if (!PriorRecord()) return false;
    found = InitializeJoins(true, true);
  }
  return true;
}

bool TSourceTable::PriorJoinReadNext(int32_t join_pos) {
  if (join_pos < 0) return false;
  TJoin& join = *FJoins[static_cast<size_t>(join_pos)];
  if (join.FTargetTable->NextRecordRead()) return true;
  if (!PriorJoinReadNext(join_pos - 1)) return false;
  // An earlier join moved on: this one starts again from its first row.
  join.BuildJoinFilter();
  return join.Holds(join.FTargetTable->FirstRecordRead(join.FJoinType));
}

bool TSourceTable::PriorJoinReadPrior(int32_t join_pos) {
  if (join_pos < 0) return false;
  TJoin& join = *FJoins[static_cast<size_t>(join_pos)];
  if (join.FTargetTable->PriorRecordRead()) return true;
  if (!PriorJoinReadPrior(join_pos - 1)) return false;
  join.BuildJoinFilter();
  return join.Holds(join.FTargetTable->LastRecordRead(join.FJoinType));
}

// ---- Join filters -------------------------------------------------------------------

TExpToken* TJoin::BuildNextJoinFilter(TExpToken* token) {
  if (token == nullptr) return nullptr;
  TDataQuery& query = *FSourceTable->FDataQuery;
  const uint32_t locale = static_cast<uint32_t>(query.FLocaleID);
  const auto constant_of = [&](TExpToken* destination, TExpToken* source, bool linked) {
    TExpToken* constant =
        EvaluateConstant(destination, source, nullptr, &query, TDataQuery::EvaluateExpressionFieldData, locale);
    if (linked) constant->ParamExpToken = source;
    return constant;
  };
  const auto general = [&](TExpToken* t) {
    return BuildNextFilterExpression(t, &query, TDataQuery::EvaluateExpressionFieldData, locale, false, true);
  };
  TExpTokenTree copy;
  if (token->TokenType == etUNARY && token->TokenOperator == eoNOT && ContainsFieldTokens(token->LeftExpToken)) {
    copy.reset(CopyNode(token));
    Attach(copy.get(), copy->LeftExpToken, BuildNextJoinFilter(token->LeftExpToken));
    return copy.release();
  }
  if (token->TokenType == etBINARY && !IsCompareOperator(token->TokenOperator)) {
    copy.reset(CopyNode(token));
    Attach(copy.get(), copy->LeftExpToken, BuildNextJoinFilter(token->LeftExpToken));
    Attach(copy.get(), copy->RightExpToken, BuildNextJoinFilter(token->RightExpToken));
    return copy.release();
  }
  if (IsComparison(token)) {
    const bool left_fields = ContainsFieldTokens(token->LeftExpToken);
    const bool right_fields = ContainsFieldTokens(token->RightExpToken);
    if (left_fields && right_fields) {
      const TSourceTable* left_table = FieldTable(token->LeftExpToken);
      const TSourceTable* right_table = FieldTable(token->RightExpToken);
      if (left_table != right_table) {
        copy.reset(CopyNode(token));
        copy->TokenOperator = MirroredCompareOperator(token->TokenOperator);
        Attach(copy.get(), copy->LeftExpToken, BuildNextJoinFilter(token->RightExpToken));
        Attach(copy.get(), copy->RightExpToken, constant_of(token->RightExpToken, token->LeftExpToken, true));
        if (IsCaseInsensitiveField(token->LeftExpToken) && IsCaseInsensitiveField(token->RightExpToken) &&
            token->LeftExpToken->TokenOperator == token->RightExpToken->TokenOperator)
          copy->CaseInsensitive = true;
        return copy.release();
      }
      if (left_table != FTargetTable) {
        copy.reset(CopyNode(token));
        Attach(copy.get(), copy->LeftExpToken, constant_of(token->LeftExpToken, token->LeftExpToken, true));
        Attach(copy.get(), copy->RightExpToken, constant_of(token->LeftExpToken, token->RightExpToken, true));
        return copy.release();
      }
      return general(token);
    }
    if (right_fields && !left_fields) {
      std::swap(token->LeftExpToken, token->RightExpToken);
      token->TokenOperator = MirroredCompareOperator(token->TokenOperator);
    }
    const TSourceTable* left_table = FieldTable(token->LeftExpToken);
    if (left_table != nullptr && left_table != FTargetTable) {
      copy.reset(CopyNode(token));
      Attach(copy.get(), copy->LeftExpToken, constant_of(token->LeftExpToken, token->LeftExpToken, true));
      Attach(copy.get(), copy->RightExpToken, constant_of(token->LeftExpToken, token->RightExpToken, false));
      return copy.release();
    }
    return general(token);
  }
  if (token->TokenType == etEXTBINARY && token->ArgumentCount() > 0) {
    TExpToken* first = token->GetArgumentExpToken(0);
    const TSourceTable* first_table = FieldTable(first);
    if (first_table != nullptr && first_table != FTargetTable) {
      copy.reset(CopyNode(token));
      for (int32_t i = 0; i < token->ArgumentCount(); ++i) {
        TExpToken* argument = token->GetArgumentExpToken(i);
        if (argument == nullptr) continue;
        TExpToken* constant = constant_of(first, argument, i == 0 || ContainsFieldTokens(argument));
        constant->UpperExpToken = copy.get();
        copy->SetArgumentExpToken(i, constant);
      }
      return copy.release();
    }
  }
  return general(token);
}

void TJoin::FreeJoinFilterHandle() {
  if (FJoinFilter) FTargetTable->RemoveFilter(FJoinFilter.get());
  FJoinFilter.reset();
  FJoinFilterHandle = nullptr;
}

void TJoin::BuildJoinFilter() {
  if (!FJoinTokens) return;
  TDataQuery& query = *FSourceTable->FDataQuery;
  if (FJoinFilter) {
    FJoinFilter->ResetData(query);
    return;
  }
  FJoinFilter = std::make_unique<TSourceTableFilter>(FTargetTable, BuildNextJoinFilter(FJoinTokens.get()));
  FJoinFilterHandle = FJoinFilter.get();
  FJoinOptimizeLevel = FJoinFilter->Level();
  FTargetTable->AddFilter(FJoinFilter.get());
  if (!query.GetGeneratePlan()) return;
  if (ContainsTextSearch(FJoinTokens.get())) {
    query.Plan("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O "
               "costs");
    query.Plan("");
  }
  if (ContainsNots(FJoinTokens.get())) {
    query.Plan("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to the "
               "need for an additional record scan to remove deleted records");
    query.Plan("");
  }
  query.Plan("The expression:");
  query.Plan("");
  query.Plan(BuildExpressionLiteral(FJoinTokens.get()));
  query.Plan("");
  std::string level = std::string("is ") + GetOptimizeLevelText(FJoinFilter->Level());
  if (query.FJoinOptimizeCosts) {
    const int64_t cost = static_cast<int64_t>(FTargetTable->FDataCursor->GetRecordSize());
    level += " and is estimated to cost " + std::to_string(cost) + " bytes per candidate row";
  }
  query.Plan(level);
  query.Plan("");
}

void TJoin::GenerateJoinScanTokensPlan() {
  if (FScanTokensGenerated || !FTargetTable->FJoinScanTokens) return;
  FScanTokensGenerated = true;
  TDataQuery& query = *FSourceTable->FDataQuery;
  if (!query.GetGeneratePlan()) return;
  query.Plan("The expression:");
  query.Plan("");
  query.Plan(BuildExpressionLiteral(FTargetTable->FJoinScanTokens.get()));
  query.Plan("");
  query.Plan("is UN-OPTIMIZED");
  query.Plan("");
}

bool TJoin::InitializeJoin(bool backward) {
  BuildJoinFilter();
  GenerateJoinScanTokensPlan();
  // Reading backwards, a new source row meets its partners from the last:
  // starting them at the first would skip every partner but that one.
  const bool found = backward ? FTargetTable->LastRecordRead(FJoinType) : FTargetTable->FirstRecordRead(FJoinType);
  return Holds(found);
}

bool TJoin::Holds(bool found) const {
  // A left outer join without a partner row gives the row of nulls, and
  // the inner joins hanging from that row must hold for it as for any
  // other: "A LEFT JOIN B ON ... JOIN C ON C.x = B.x" has no row whose B
  // part is null unless C has a row matching those nulls.
  return found || (FJoinType == jtLeftOuter && FTargetTable->FNullRowJoinsHold);
}

}  // namespace nuxtor
