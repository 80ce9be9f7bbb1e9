// Grouping and aggregates. Groups gather in memory, keyed as the result
// table's "GroupBy" index orders them: each candidate row either starts a
// group or is folded into the group's row in place, and the groups go into
// the canned result table in the order they started, as each would have
// been appended there. Groups that outgrow the engine's record buffer
// space, or rows with BLOB columns, gather in the result table itself:
// each candidate row becomes a result row, is looked up through the index
// and either starts a group or is folded into the group's stored row. AVG and STDDEV carry hidden count and sum columns and are finished
// once every row is in; HAVING then removes groups. Integer totals wrap,
// BCD totals go through currency (four decimals).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/data_query.h"
#include "engine/sql/expression_evaluator.h"
#include "engine/sql/expression_tree_utilities.h"
#include "engine/sql/expression_values.h"
#include "engine/sql/query_execute_support.h"
#include "engine/sql/source_table.h"
#include "engine/sql/value_conversion.h"
#include "engine/storage/bcd.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

using namespace expression_values;

namespace {

constexpr size_t kCellSize = 1024;

// A cell's bytes are read only after ReadCell cleared them (or after a
// vector of cells was value-initialised): a row's cells are not cleared
// whole for every row.
struct TCell {
  bool blank = true;
  uint8_t bytes[kCellSize];
};

void ReadCell(TDataCursor& cursor, uint16_t number, const uint8_t* record, TCell& cell) {
  // The value, a string's terminator, and at least the widest number (a
  // BCD read whole) lie in the bytes cleared.
  const size_t size = static_cast<size_t>(std::max<int32_t>(cursor.GetFieldDefinition(number).DataSize, 0));
  std::memset(cell.bytes, 0, std::min(kCellSize, std::max<size_t>(size + 1, 64)));
  cursor.GetField(number, record, cell.blank, cell.bytes);
}

int32_t I32(const uint8_t* b) {
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}
int64_t I64(const uint8_t* b) {
  int64_t v;
  std::memcpy(&v, b, 8);
  return v;
}
double F64(const uint8_t* b) {
  double v;
  std::memcpy(&v, b, 8);
  return v;
}
void SetI32(uint8_t* b, int32_t v) { std::memcpy(b, &v, 4); }
void SetI64(uint8_t* b, int64_t v) { std::memcpy(b, &v, 8); }
void SetF64(uint8_t* b, double v) { std::memcpy(b, &v, 8); }
int64_t Money(const uint8_t* b) { return TBCDToCurr(ReadTBCD({b, kBCDSize}, 0)); }
void SetMoney(uint8_t* b, int64_t money, int32_t decimals) {
  WriteTBCD({b, kBCDSize}, 0, CurrToTBCD(money, std::clamp(decimals, 0, 32)));
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
int32_t CompareCells(uint8_t type, const uint8_t* a, const uint8_t* b, uint32_t locale) {
  switch (type) {
    case dtString:
      return OSCompareStrings(locale, reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), 0, false);
    case dtDate:
    case dtInteger:
    case dtTime: return (I32(a) > I32(b)) - (I32(a) < I32(b));
    case dtSmallInt: {
      int16_t x, y;
      std::memcpy(&x, a, 2);
      std::memcpy(&y, b, 2);
      return (x > y) - (x < y);
    }
    case dtWord:
    case dtBoolean: {
      uint16_t x, y;
      std::memcpy(&x, a, 2);
      std::memcpy(&y, b, 2);
      return (x > y) - (x < y);
    }
    case dtFloat:
    case dtTimestamp: return (F64(a) > F64(b)) - (F64(a) < F64(b));
    case dtBCD: return (Money(a) > Money(b)) - (Money(a) < Money(b));
    case dtLargeInt: return (I64(a) > I64(b)) - (I64(a) < I64(b));
    default: return 0;
  }
}

// The width of a cell of a fixed-size type (a string's is its value's).
size_t FixedCellWidth(uint8_t type) {
  switch (type) {
    case dtSmallInt:
    case dtWord:
    case dtBoolean: return 2;
    case dtDate:
    case dtInteger:
    case dtTime: return 4;
    case dtBCD: return kBCDSize;
    default: return 8;
  }
}

size_t CellWidth(uint8_t type, const uint8_t* value) {
  return type == dtString ? std::strlen(reinterpret_cast<const char*>(value)) + 1 : FixedCellWidth(type);
}

// One folding step: `g` takes the calculation of itself and `v`.
void ProcessCalculation(TResultCalculation calculation, uint8_t type, bool g_blank, uint8_t* g, const uint8_t* v,
                        int32_t decimals, uint32_t locale) {
  if (calculation == rcCount) {
    SetI32(g, g_blank ? 1 : static_cast<int32_t>(static_cast<uint32_t>(I32(g)) + 1u));
    return;
  }
  if (g_blank) {
    std::memcpy(g, v, std::min(CellWidth(type, v), kCellSize));
    return;
  }
  switch (calculation) {
    case rcSum:
    case rcRunSum:
    case rcAvg:
    case rcStdDev:
    case rcStdDevSum:
      switch (type) {
        case dtDate:
        case dtInteger:
        case dtTime:
          SetI32(g, static_cast<int32_t>(static_cast<uint32_t>(I32(g)) + static_cast<uint32_t>(I32(v))));
          break;
        case dtLargeInt:
          SetI64(g, static_cast<int64_t>(static_cast<uint64_t>(I64(g)) + static_cast<uint64_t>(I64(v))));
          break;
        case dtFloat:
        case dtTimestamp: SetF64(g, F64(g) + F64(v)); break;
        case dtBCD: SetMoney(g, Money(g) + Money(v), decimals); break;
        default: break;
      }
      break;
    case rcMin:
      if (CompareCells(type, v, g, locale) < 0) std::memcpy(g, v, std::min(CellWidth(type, v), kCellSize));
      break;
    case rcMax:
      if (CompareCells(type, v, g, locale) > 0) std::memcpy(g, v, std::min(CellWidth(type, v), kCellSize));
      break;
    default: break;
  }
}

// Converts `value` of `type` (`decimals`) to the column's type into `out`.
bool ConvertCell(const TFieldDefinition& to, uint8_t type, int32_t decimals, const uint8_t* value, uint8_t* out) {
  std::memset(out, 0, kCellSize);
  std::memcpy(out, value, std::min(CellWidth(type, value), kCellSize - 1));
  if (type == to.DataType) return true;
  return ConvertExpression(type, static_cast<int32_t>(CellWidth(type, value)), decimals, to.DataType, to.DataSize,
                           to.DataDecimals, std::span<uint8_t>(out, kCellSize));
}

// Whether a value of `type` goes into the column as it is: the column reads
// from it no more than a converted cell would hold (a narrow string up to its
// end, a fixed-size value whole), so the cell's copy can be skipped.
bool StoresAsIs(const TFieldDefinition& to, uint8_t type) {
  if (to.DataType != type) return false;
  switch (type) {
    case dtString: return to.SubType != stWideChar && to.DataSize <= kCellSize - 1;
    case dtSmallInt:
    case dtWord:
    case dtBoolean:
    case dtDate:
    case dtInteger:
    case dtTime:
    case dtFloat:
    case dtLargeInt:
    case dtTimestamp: return static_cast<size_t>(to.DataSize) == FixedCellWidth(type);
    default: return false;
  }
}

double AsDouble(uint8_t type, const uint8_t* value) {
  return static_cast<double>(ConvertToExtended(type, value));
}

bool HasAggregateExpressions(const TDataQuery& query) {
  return std::any_of(query.FResultFields.begin(), query.FResultFields.end(),
                     [](const auto& field) { return field->FIsAggregateExpression; });
}

// Reads the whole BLOB of an open or stored field of a result row.
std::vector<uint8_t> RowBlob(TDataCursor& cursor, uint16_t number, uint8_t* row) {
  std::vector<uint8_t> contents;
  bool blank = true;
  cursor.GetField(number, row, blank, nullptr);
  if (blank) return contents;
  int32_t size = 0;
  cursor.OpenBlob(number, row, TDataCursor::kBlobRead, false, false, size);
  contents.resize(static_cast<size_t>(std::max(size, 0)));
  int32_t count = 0;
  if (size > 0) cursor.GetBlob(number, row, 0, contents.data(), size, count);
  contents.resize(static_cast<size_t>(std::clamp(count, 0, std::max(size, 0))));
  return contents;
}

}  // namespace

void TDataQuery::PutCalculatedValue(const TResultField& column, uint8_t* row, uint8_t type, const uint8_t* value) {
  TDataCursor& result = *FResultTable;
  const uint16_t number = column.FResultNum;
  uint8_t cell[kCellSize];
  const int32_t one = 1;
  switch (column.FCalculationType) {
    case rcCount: result.PutField(number, row, reinterpret_cast<const uint8_t*>(&one)); return;
    case rcStdDev: {
      const double v = AsDouble(type, value);
      const double square = v * v;
      result.PutField(number, row, reinterpret_cast<const uint8_t*>(&square));
      if (column.FSumNum != 0) result.PutField(column.FSumNum, row, reinterpret_cast<const uint8_t*>(&v));
      if (column.FCountNum != 0) result.PutField(column.FCountNum, row, reinterpret_cast<const uint8_t*>(&one));
      return;
    }
    case rcList: {
      const std::string text = type == dtString ? std::string(reinterpret_cast<const char*>(value)) : std::string();
      WriteResultBlob(result, number, row, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int32_t>(text.size()), false);
      return;
    }
    default: break;
  }
  const TFieldDefinition& to = result.GetFieldDefinition(number);
  if (to.DataType == dtBlob) {
    const char* text = reinterpret_cast<const char*>(value);
    WriteResultBlob(result, number, row, value, static_cast<int32_t>(strnlen(text, kCellSize)), false);
    return;
  }
  if (StoresAsIs(to, type)) {
    result.PutField(number, row, value);
  } else {
    if (!ConvertCell(to, type, column.FDataDecimals, value, cell)) return;
    result.PutField(number, row, cell);
  }
  if (column.FCalculationType == rcAvg && column.FCountNum != 0)
    result.PutField(column.FCountNum, row, reinterpret_cast<const uint8_t*>(&one));
}

bool TDataQuery::PutStoredValue(const TResultField& column, uint8_t* row, TDataCursor& source,
                                const TFieldDefinition& from, const uint8_t* record) {
  // The pseudo fields keep their value in the header, without a flag byte.
  if (column.FCalculationType != rcNone || from.FieldNum == static_cast<uint16_t>(kRecordIDFieldNum) ||
      from.FieldNum == static_cast<uint16_t>(kRecordHashFieldNum))
    return false;
  TDataCursor& result = *FResultTable;
  const TFieldDefinition& to = result.GetFieldDefinition(column.FResultNum);
  // Of equal size, the column reads no byte past the source field's.
  if (to.DataSize != from.DataSize || !StoresAsIs(to, from.DataType)) return false;
  bool blank = true;
  source.GetPhysicalField(column.FFieldNum, record, blank, nullptr);
  if (!blank) result.PutField(column.FResultNum, row, record + from.Offset + 1);
  return true;
}

TDataQuery::TColumnCopy TDataQuery::PlanColumnCopy(const TResultField& column, size_t row_size) {
  TColumnCopy copy;
  copy.field = &column;
  TSourceTable* table = column.FSourceTable;
  if (column.FIsExpression || column.FCountAll || column.FCalculationType != rcNone || table == nullptr ||
      table->FDataCursor == nullptr || column.FFieldNum == 0)
    return copy;
  TDataCursor& source = *table->FDataCursor;
  TDataCursor& result = *FResultTable;
  // A calculated field of the result is worked out after each value put.
  if (result.GetHasExpressionFields()) return copy;
  const TFieldDefinition& from = source.GetPhysicalFieldDefinition(column.FFieldNum);
  if (from.DataType == dtBlob || from.ExpressionField || from.FieldNum == static_cast<uint16_t>(kRecordIDFieldNum) ||
      from.FieldNum == static_cast<uint16_t>(kRecordHashFieldNum))
    return copy;
  const TFieldDefinition& to = result.GetFieldDefinition(column.FResultNum);
  if (to.ExpressionField || to.DataSize != from.DataSize || !StoresAsIs(to, from.DataType)) return copy;
  // Fields the records do not hold whole, or whose size their type does
  // not give, raise their error the general way.
  if (!source.GetDataTable()->DataFile().FieldInRecord(from) || !result.GetDataTable()->DataFile().FieldInRecord(to) ||
      static_cast<size_t>(to.Offset) + to.DataSize + 1 > row_size ||
      static_cast<size_t>(from.Offset) + from.DataSize + 1 > static_cast<size_t>(source.GetRecordSize()))
    return copy;
  if (to.DataType == dtString) {
    if (to.CharCase == fcLowerCase || to.CharCase == fcUpperCase || to.DataSize < 1) return copy;
    copy.kind = to.SubType == stFixedChar ? TColumnCopy::kFixedText : TColumnCopy::kText;
  } else {
    copy.kind = to.DataType == dtBoolean && to.DataSize >= 2 ? TColumnCopy::kBoolean : TColumnCopy::kBytes;
  }
  copy.table = table;
  copy.from = from.Offset;
  copy.to = to.Offset;
  copy.size = to.DataSize;
  return copy;
}

void TDataQuery::GroupRecords(uint8_t* row, uint8_t* group) {
  TDataCursor& result = *FResultTable;
  const uint32_t locale = static_cast<uint32_t>(FLocaleID);
  TCell g, v;
  for (const auto& column : FResultFields) {
    const TResultField& field = *column;
    if (field.FCalculationType == rcNone) continue;
    const uint16_t number = field.FResultNum;
    if (field.FCalculationType == rcList) {
      const std::vector<uint8_t> added = RowBlob(result, number, row);
      bool blank = true;
      result.GetField(number, row, blank, nullptr);
      if (blank) continue;
      bool group_blank = true;
      result.GetField(number, group, group_blank, nullptr);
      std::string text = group_blank ? std::string() : field.FListSeparator;
      text.append(added.begin(), added.end());
      AppendToBlob(result, number, group, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<int32_t>(text.size()));
      continue;
    }
    ReadCell(result, number, row, v);
    if (v.blank) continue;
    ReadCell(result, number, group, g);
    const TFieldDefinition& definition = result.GetFieldDefinition(number);
    ProcessCalculation(field.FCalculationType, definition.DataType, g.blank, g.bytes, v.bytes,
                       definition.DataDecimals, locale);
    result.PutField(number, group, g.bytes);
    if (field.FCalculationType == rcStdDev && field.FSumNum != 0) {
      ReadCell(result, field.FSumNum, row, v);
      ReadCell(result, field.FSumNum, group, g);
      if (!v.blank) {
        ProcessCalculation(rcStdDevSum, dtFloat, g.blank, g.bytes, v.bytes, 0, locale);
        result.PutField(field.FSumNum, group, g.bytes);
      }
    }
    if ((field.FCalculationType == rcAvg || field.FCalculationType == rcStdDev) && field.FCountNum != 0) {
      ReadCell(result, field.FCountNum, group, g);
      const int32_t count = g.blank ? 1 : I32(g.bytes) + 1;
      result.PutField(field.FCountNum, group, reinterpret_cast<const uint8_t*>(&count));
    }
  }
}

void TDataQuery::CalculateGroupRecord(uint8_t* group) {
  TDataCursor& result = *FResultTable;
  TCell value, count_cell, sum_cell;
  for (const auto& column : FResultFields) {
    const TResultField& field = *column;
    if (field.FCalculationType != rcAvg && field.FCalculationType != rcStdDev) continue;
    ReadCell(result, field.FResultNum, group, value);
    if (value.blank) continue;
    ReadCell(result, field.FCountNum, group, count_cell);
    const int64_t c = count_cell.blank ? 0 : I32(count_cell.bytes);
    const TFieldDefinition& definition = result.GetFieldDefinition(field.FResultNum);
    if (field.FCalculationType == rcAvg) {
      switch (definition.DataType) {
        case dtDate:
        case dtInteger:
        case dtTime: SetI32(value.bytes, c == 0 ? 0 : static_cast<int32_t>(I32(value.bytes) / c)); break;
        case dtFloat:
        case dtTimestamp: SetF64(value.bytes, c == 0 ? 0 : F64(value.bytes) / static_cast<double>(c)); break;
        case dtLargeInt: SetI64(value.bytes, c == 0 ? 0 : I64(value.bytes) / c); break;
        case dtBCD: {
          int64_t quotient = 0;
          if (c != 0) {
            const int64_t total = Money(value.bytes);
            quotient = total / c;
            const int64_t remainder = total % c;
            // Rounded to the nearest ten-thousandth, ties to even.
            const int64_t twice = std::llabs(remainder) * 2;
            if (twice > std::llabs(c) || (twice == std::llabs(c) && (quotient % 2 != 0)))
              quotient += ((total < 0) != (c < 0)) ? -1 : 1;
          }
          SetMoney(value.bytes, quotient, definition.DataDecimals);
          break;
        }
        default: break;
      }
    } else {
      ReadCell(result, field.FSumNum, group, sum_cell);
      const double s = sum_cell.blank ? 0 : F64(sum_cell.bytes);
      const double q = F64(value.bytes);
      const double m = c == 0 ? 0 : s * s / static_cast<double>(c);
      // Rounding can leave q - s²/n a little below zero for equal values.
      const double d = std::max(q - m, 0.0);
      SetF64(value.bytes, c <= 1 ? 0 : std::sqrt(d / static_cast<double>(c - 1)));
    }
    result.PutField(field.FResultNum, group, value.bytes);
  }
}

void TDataQuery::RunSumRecords() {
  TDataCursor& result = *FResultTable;
  const uint8_t previous = result.GetIndexPos();
  result.InternalSetIndexPos(0);
  std::vector<const TResultField*> columns;
  for (const auto& field : FResultFields)
    if (field->FCalculationType == rcRunSum) columns.push_back(field.get());
  std::vector<TCell> totals(columns.size());
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  TCell value;
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0) {
    result.GetCurrentRecord(row.data(), true);
    for (size_t i = 0; i < columns.size(); ++i) {
      const TFieldDefinition& definition = result.GetFieldDefinition(columns[i]->FResultNum);
      ReadCell(result, columns[i]->FResultNum, row.data(), value);
      if (!value.blank) {
        ProcessCalculation(rcSum, definition.DataType, totals[i].blank, totals[i].bytes, value.bytes,
                           definition.DataDecimals, static_cast<uint32_t>(FLocaleID));
        totals[i].blank = false;
      }
      if (!totals[i].blank) result.PutField(columns[i]->FResultNum, row.data(), totals[i].bytes);
    }
    result.ModifyRecord(row.data());
  }
  result.InternalSetIndexPos(previous);
}

void TDataQuery::EvaluateAggregateResultFields(uint8_t* group) {
  for (const auto& column : FResultFields) {
    TResultField& field = *column;
    if (!field.FIsAggregateExpression || !field.FExpressionTokens) continue;
    TExpToken& expression = *field.FExpressionTokens;
    EvaluateExpressionToken(&expression, group, this, EvaluateResultFieldData, static_cast<uint32_t>(FLocaleID));
    PutResultValue(field.FResultNum, group, expression);
  }
}

bool TDataQuery::HavingRecord(const uint8_t* group) {
  TExpToken* condition = FHavingExpressionTokens.get();
  if (condition == nullptr) return true;
  EvaluateExpressionToken(condition, group, this, EvaluateResultFieldData, static_cast<uint32_t>(FLocaleID));
  return !condition->IsNull && ReadWordValue(*condition) != 0;
}

namespace {

// The groups held in memory: rows in the order their groups started, found
// by their "GroupBy" key under the index's own comparison.
class TGroupRows {
 public:
  explicit TGroupRows(TDataCursor& result)
      : FResult(result),
        FKeySize(result.GetKeySize()),
        FCompared(result.GetKeyInformation().KeyUnique() ? FKeySize : FKeySize - 4),
        FIndex(TKeyLess{&result.GetKeyInformation(), FCompared}) {
    const int64_t per_group = static_cast<int64_t>(result.GetRecordSize()) + FKeySize + kGroupOverhead;
    FCapacity = std::max<int64_t>(DataEngine()->MaxDataBufferSize() / per_group, 1);
  }

  // The row of `filled`'s group, or null when it starts one (then kept).
  // REQUIRES: the result table on its "GroupBy" index.
  uint8_t* Find(const uint8_t* filled) {
    FKey.assign(FKeySize, 0);
    FResult.GetKeyValues(filled, FKey.data());
    const auto found = FIndex.find(FKey);
    if (found != FIndex.end()) return FRows[found->second].data();
    FIndex.emplace(FKey, FRows.size());
    FRows.emplace_back(filled, filled + FResult.GetRecordSize());
    return nullptr;
  }

  bool Full() const { return static_cast<int64_t>(FRows.size()) >= FCapacity; }

  // Appends the groups to the result table in the order they started.
  void Store() {
    TUnpositionedAppends unpositioned(FResult);
    TResultRowBatch batch(FResult, true);
    for (auto& row : FRows) batch.Add(row.data());
    batch.Flush();
    FRows.clear();
    FIndex.clear();
  }

 private:
  // What the map spends per group beside the row and the key.
  static constexpr int64_t kGroupOverhead = 96;

  struct TKeyLess {
    const TKeyInformation* keys;
    int32_t length;
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
      return keys->CompareKeys(a.data(), b.data(), length) < 0;
    }
  };

  TDataCursor& FResult;
  int32_t FKeySize;
  int32_t FCompared;
  std::map<std::vector<uint8_t>, size_t, TKeyLess> FIndex;
  std::vector<std::vector<uint8_t>> FRows;
  std::vector<uint8_t> FKey;
  int64_t FCapacity = 1;
};

}  // namespace

bool TDataQuery::ExecuteGroupedSelectQuery() {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  std::vector<uint8_t> group(row.size());
  TRowProgress progress;
  result.InternalSetIndexPos(1);
  std::unique_ptr<TGroupRows> in_memory;
  if (result.GetBlobFieldCount() == 0 && !result.GetIsRemote()) in_memory = std::make_unique<TGroupRows>(result);
  ReadResultRows(row, progress, [&](uint8_t* filled) {
    if (result.GetIndexPos() != 1) result.InternalSetIndexPos(1);
    if (in_memory) {
      if (uint8_t* held = in_memory->Find(filled)) {
        GroupRecords(filled, held);
        return;
      }
      if (!in_memory->Full()) return;
      // Past the memory allowed, the groups so far go into the table and
      // the rest gather there.
      in_memory->Store();
      in_memory.reset();
      return;
    }
    if (!result.ExactFind(filled, group.data())) {
      AppendResultRow(result, filled, true);
      return;
    }
    result.GetCurrentRecord(group.data(), true);
    try {
      GroupRecords(filled, group.data());
      result.ModifyRecord(group.data());
    } catch (...) {
      result.CancelRecord();
      FreeRowBlobs(result, group.data());
      FreeRowBlobs(result, filled);
      throw;
    }
    FreeRowBlobs(result, group.data());
    FreeRowBlobs(result, filled);
  });
  if (in_memory) in_memory->Store();
  if (!progress.stopped) {
    const bool expressions = HasAggregateExpressions(*this);
    if (FHasRunSums) RunSumRecords();
    if (expressions || FHasAvgs || FHasStdDevs) {
      result.InternalSetIndexPos(1);
      result.SetToBegin();
      while (result.GetNextRecord(group.data()) == 0) {
        result.GetCurrentRecord(group.data(), true);
        if (FHasAvgs || FHasStdDevs) CalculateGroupRecord(group.data());
        if (expressions) EvaluateAggregateResultFields(group.data());
        result.ModifyRecord(group.data());
        FreeRowBlobs(result, group.data());
      }
    }
    if (FHavingExpressionTokens) {
      std::vector<int32_t> failing;
      result.SetToBegin();
      while (result.GetNextRecord(group.data()) == 0)
        if (!HavingRecord(group.data())) failing.push_back(TDataCursor::GetRecordNo(group.data()));
      DeletePhysicalRecords(result, failing);
    }
    if (FTopRows >= 0 && FMergeQueries.empty())
      TrimToTopRows();
    else
      result.InternalSetIndexPos(0);
  }
  FinishRowProgress(progress);
  FLastPercent = progress.last;
  return !progress.stopped;
}

bool TDataQuery::ExecuteSingleRowSelectQuery() {
  TDataCursor& result = *FResultTable;
  TSourceTable& master = *GetMasterSourceTable();
  TDataCursor& driver = *master.FDataCursor;
  std::vector<uint8_t> row(static_cast<size_t>(result.GetRecordSize()));
  std::vector<uint8_t> group(row.size());
  result.InitRecord(group.data());
  TRowProgress progress;
  bool have_row = false;
  // The shortcuts answer for the table's filters only: a condition tested
  // row by row (an IN sub-select, an unserved condition) needs the loop.
  const bool scans = FScanExpressionTokens != nullptr || FTempScanExpressionTokens != nullptr;
  const TResultField* only = FResultFields.empty() ? nullptr : FResultFields.front().get();
  if (FSimpleFunctionResult && !scans && only != nullptr && only->FCountAll) {
    const int32_t count = master.GetFilteredRecordCount();
    result.PutField(only->FResultNum, group.data(), reinterpret_cast<const uint8_t*>(&count));
    have_row = true;
  } else if (FSimpleFunctionResult && !scans && only != nullptr && master.Filters().empty() &&
             (only->FCalculationType == rcMin || only->FCalculationType == rcMax)) {
    // The first non-blank value in the index's order is the extreme.
    const uint8_t previous = driver.GetIndexPos();
    struct Back {
      TDataCursor& cursor;
      uint8_t position;
      ~Back() {
        try {
          if (cursor.GetIndexPos() != position) cursor.InternalSetIndexPos(position);
        } catch (...) {
        }
      }
    } back{driver, previous};
    driver.InternalSetIndexPos(FSimpleFunctionIndexPos);
    const bool descending = driver.GetIndexDefinition(FSimpleFunctionIndexPos).KeyDescendingFields[0];
    const bool forward = (only->FCalculationType == rcMin) != descending;
    std::vector<uint8_t>& record = master.FCurRecordBuffer;
    if (forward)
      driver.SetToBegin();
    else
      driver.SetToEnd();
    while ((forward ? driver.GetNextRecord(record.data()) : driver.GetPriorRecord(record.data())) == 0) {
      bool blank = true;
      driver.GetPhysicalField(only->FFieldNum, record.data(), blank);
      if (blank) continue;
      PopulateResultRecord(group.data());
      break;
    }
    // No value at all gives the one row with a blank extreme, as the same
    // query without the index does.
    have_row = true;
  } else {
    ReadResultRows(row, progress, [&](uint8_t* filled) {
      if (!have_row) {
        std::memcpy(group.data(), filled, row.size());
        have_row = true;
        return;
      }
      GroupRecords(filled, group.data());
      FreeRowBlobs(result, filled);
    });
  }
  if (progress.stopped) {
    FreeRowBlobs(result, group.data());
    FLastPercent = progress.last;
    return false;
  }
  if (!have_row) {
    // Nothing qualified: COUNT is 0, every other column blank.
    const int32_t zero = 0;
    for (const auto& field : FResultFields)
      if (field->FCalculationType == rcCount)
        result.PutField(field->FResultNum, group.data(), reinterpret_cast<const uint8_t*>(&zero));
  }
  if (FHasAvgs || FHasStdDevs) CalculateGroupRecord(group.data());
  if (HasAggregateExpressions(*this)) EvaluateAggregateResultFields(group.data());
  AppendResultRow(result, group.data(), true);
  FinishRowProgress(progress);
  FLastPercent = progress.last;
  return true;
}

}  // namespace nuxtor
