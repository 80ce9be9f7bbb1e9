/*
 * Turns a prepared query into readable text and counts the rows its plan lets through. The dump
 * places the filters with plan collection switched on, takes the table counts, reads the rows
 * through ReadPlacedRows and then prints what the query object holds, so most of the text shows
 * the state after placement and reading. ReadPlannedRows offers the same placing and reading
 * without the text. The order of calls matters: filters are placed before any row is read, and the
 * counts are taken between the two.
 */
#include "engine/sql/query_plan_dump.h"

#include <sstream>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_tokens.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/sql/source_table_filter.h"
#include "engine/sql/statement_read_locks.h"
#include "engine/storage/data_table.h"

namespace nuxtor {

namespace {

const char* JoinTypeName(TJoinType type) {
  switch (type) {
    case jtNone: return "CARTESIAN";
    case jtInner: return "INNER";
    case jtLeftOuter: return "LEFT OUTER";
    case jtRightOuter: return "RIGHT OUTER";
    case jtFullOuter: return "FULL OUTER";
  }
  // Outside the switch, so a value that is none of the listed types still yields printable text.
  return "?";
}

const char* LevelName(TOptimizeLevel level) {
  switch (level) {
    case olFull: return "OPTIMIZED";
    case olPartial: return "PARTIALLY-OPTIMIZED";
    // olNone leaves the switch and shares the final return with any value outside the enumeration.
    case olNone: break;
  }
  return "UN-OPTIMIZED";
}

std::string KeyFieldText(uint16_t field) {
  // The key field is an unsigned 16-bit number, so the constants are narrowed to the same type
  // first; a negative constant compared as int would never equal the promoted field.
  if (field == static_cast<uint16_t>(kRecordIDFieldNum)) return "-1";
  if (field == static_cast<uint16_t>(kRecordHashFieldNum)) return "-2";
  return std::to_string(field);
}

// Plan entries hold CR LF inside wrapped lines; the dump indents every line.
std::string IndentedPlanEntry(const std::string& text) {
  // The first indent is written here and the later ones after each line feed: "a", CR, LF, "b"
  // becomes "  a", LF, "  b".
  std::string out = "  ";
  for (char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

}  // namespace

int64_t ReadPlannedRows(TDataQuery& query, const std::function<void()>& row) {
  // Under the read locks an execution holds, taken before its filters.
  const TStatementReadLocks locks(query);
  query.PlaceFilters();
  // ReadPlacedRows creates its own lock object on the same query, so the two nest here; the outer
  // one also spans the placement and is released last.
  return ReadPlacedRows(query, row);
}

int64_t ReadPlacedRows(TDataQuery& query, const std::function<void()>& row) {
  const TStatementReadLocks locks(query);
  int64_t rows = 0;
  for (bool found = query.FirstRecordRead(); found; found = query.NextRecordRead()) {
    // A rejected row goes on to NextRecordRead through the loop header. The temp scan expression
    // is evaluated only for rows that pass the scan expression.
    if (!query.EvaluateScanExpression() || !query.EvaluateTempScanExpression()) continue;
    ++rows;
    // With the default argument the function object is empty, and the rows are just counted.
    if (row) row();
  }
  return rows;
}

std::string DumpPreparedStatement(TQueryStatement& statement) {
  TDataQuery& query = *statement.GetDataQuery();
  std::ostringstream out;
  out << "statement: " << InternalStatementTypeToString(statement.GetStatementType()) << "\n";
  const bool reads = query.FQueryType == kStatementSelect || query.FQueryType == kStatementUpdate ||
                     query.FQueryType == kStatementDelete;
  int64_t rows = 0;
  // Filled in the order of FSourceTables, so counts[i] below belongs to table i.
  std::vector<int32_t> counts;
  if (reads && !query.FSourceTables.empty()) {
    // Switched on before the placement and off after the reading, so plan lines from both steps
    // are collected.
    statement.SetGeneratePlan(true);
    // Placing and reading are separate calls here, not one ReadPlannedRows, because the counts
    // have to be taken between them.
    query.PlaceFilters();
  }
  // Counts after the WHERE filters, before any join filter narrows a table.
  for (const auto& table : query.FSourceTables) counts.push_back(table->GetFilteredRecordCount());
  if (reads && !query.FSourceTables.empty()) {
    rows = ReadPlacedRows(query);
    statement.SetGeneratePlan(false);
  }
  if (!query.FSourceTables.empty()) {
    out << "tables:\n";
    for (size_t i = 0; i < query.FSourceTables.size(); ++i) {
      const TSourceTable& table = *query.FSourceTables[i];
      out << "  " << table.FJoinOrder << " " << table.FTableName << " (" << table.FAliasName << ") rows "
          << counts[i] << "\n";
    }
    bool any_join = false;
    for (const auto& table : query.FSourceTables) any_join = any_join || !table->FJoins.empty();
    if (any_join) out << "joins:\n";
    for (const auto& table : query.FSourceTables) {
      for (const auto& join : table->FJoins) {
        out << "  " << table->FAliasName << " -> " << join->FTargetTable->FAliasName << " "
            << JoinTypeName(join->FJoinType);
        // A join without a condition prints its type alone, such as "a -> b CARTESIAN"; the level
        // appears only together with a condition.
        if (join->GetJoinTokens())
          out << " " << LevelName(join->FJoinOptimizeLevel) << ": " << BuildExpressionLiteral(join->GetJoinTokens());
        out << "\n";
      }
    }
    for (const auto& table : query.FSourceTables)
      if (table->FJoinScanTokens)
        out << "join scan " << table->FAliasName << ": " << BuildExpressionLiteral(table->FJoinScanTokens.get())
            << "\n";
    for (const auto& table : query.FSourceTables)
      for (const TSourceTableFilter* filter : table->Filters())
        out << "filter " << table->FAliasName << ": " << LevelName(filter->Level()) << "\n";
  }
  if (query.FWhereExpressionTokens)
    out << "where: " << BuildExpressionLiteral(query.FWhereExpressionTokens.get()) << "\n";
  if (query.FScanExpressionTokens)
    out << "scan: " << BuildExpressionLiteral(query.FScanExpressionTokens.get()) << "\n";
  if (query.FTempScanExpressionTokens)
    out << "row by row: " << BuildExpressionLiteral(query.FTempScanExpressionTokens.get()) << "\n";
  if (query.FHavingExpressionTokens)
    out << "having: " << BuildExpressionLiteral(query.FHavingExpressionTokens.get()) << "\n";
  if (query.FQueryType == kStatementSelect) {
    out << "result: " << (query.FLiveResult ? "live" : "canned");
    // The cast makes the position print as a number; an 8-bit integer would be streamed as a
    // character.
    if (query.FOrderByExistingIndex) out << ", ordered by index " << static_cast<int>(query.FOrderByIndexPos);
    out << "\n";
    TDataCursor* result = query.FResultTable;
    // For an in-place result, PrepareSelectQuery makes the result cursor the master table's own,
    // so there is no separate result table to describe.
    if (result != nullptr && result->GetIsOpen() && !query.FInPlaceResult) {
      out << "result fields:\n";
      for (int32_t number = 1; number <= result->GetFieldCount(); ++number) {
        const TFieldDefinition& field = result->GetFieldDefinition(number);
        out << "  " << field.FieldNum << " " << field.FieldName << " " << DataTypeName(field.DataType, field.SubType)
            << (field.Hidden ? " hidden" : "") << "\n";
      }
      out << "result indexes:\n";
      const int32_t index_count = result->GetDataTable()->GetIndexCount();
      // The upper bound is inclusive: with an index count of 2, slots 0, 1 and 2 are visited. The
      // second condition keeps the loop off the last slot whatever the count.
      for (int32_t pos = 0; pos <= index_count && pos < kIndexSlotCount - 1; ++pos) {
        const TIndexDefinition& index = result->GetIndexDefinition(pos);
        // A slot without key fields holds no index definition worth a line.
        if (index.KeyFieldCount == 0) continue;
        out << "  " << pos << " " << (index.IndexName.empty() ? "(primary)" : index.IndexName)
            << (index.KeyUnique ? " unique" : "") << (index.KeyCaseInsensitive ? " nocase" : "") << ":";
        // A case-insensitive index by_name in slot 1 over field 2 and descending field 3 reads "1
        // by_name nocase: 2 3 desc".
        for (int32_t k = 0; k < index.KeyFieldCount; ++k)
          out << " " << KeyFieldText(index.KeyFields[k]) << (index.KeyDescendingFields[k] ? " desc" : "");
        out << "\n";
      }
    }
  }
  if (reads && !query.FSourceTables.empty()) out << "planned rows: " << rows << "\n";
  if (!statement.GetPlan().empty()) {
    out << "plan:\n";
    for (const std::string& line : statement.GetPlan()) out << IndentedPlanEntry(line) << "\n";
  }
  return out.str();
}

}  // namespace nuxtor
