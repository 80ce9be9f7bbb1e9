// TDataCursor: the filter list and the record set it selects.
//
// A filter is an expression prepared by the expression services (the
// cursor never looks inside the tree). Activating or dropping a filter
// rebuilds the combined bitmap of the records that pass every active
// filter by evaluating each live record once; the selected index's tree
// then steps only onto keys whose record is in the bitmap, and its record
// count is the bitmap's. Keeping the bitmap current while records change
// is not done here: it holds what the table held when it was built.
//
// A filter that is one equality (or text prefix) of a field with a
// constant, where the field leads an ascending index ordered by bytes with
// the filter's case sensitivity, is answered by that index alone: the keys
// between the lowest and highest key the condition admits are its records
// (optimisation "full"); every other filter is evaluated per record
// ("none").
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_types.h"

namespace nuxtor {

class TDataCursor::TFilter {
 public:
  std::string Expression;
  TExpToken* Tokens = nullptr;  // owned; freed through the services
  bool IsActive = false;
  TOptimizeLevel OptimizeLevel = olNone;
  // With olFull: the index and the key bounds that answer the filter.
  int32_t IndexPos = 0;
  std::vector<uint8_t> LowKey;
  std::vector<uint8_t> HighKey;
};

namespace {

// Finds an index that answers `equality` and fills the filter's bounds.
bool PlanIndexedFilter(TDataCursor& cursor, const TExpressionServices::TFieldEquality& equality, int32_t& index_pos,
                       std::vector<uint8_t>& low, std::vector<uint8_t>& high) {
  const TFieldDefinition& field = cursor.GetFieldDefinition(equality.FieldNumber);
  const bool text = field.DataType == kFieldTypeString;
  if (field.DataSize <= 0) return false;
  std::vector<uint8_t> value(static_cast<size_t>(field.DataSize), 0);
  if (text) {
    // A constant that does not fit the field matches no stored value the
    // way the key would cut it; leave it to the evaluation.
    const size_t length = strnlen(reinterpret_cast<const char*>(equality.Value.data()), equality.Value.size());
    if (length >= value.size()) return false;
    if (equality.PartialLength > 0 && static_cast<size_t>(equality.PartialLength) != length) return false;
    std::memcpy(value.data(), equality.Value.data(), length);
  } else {
    if (equality.PartialLength > 0 || equality.Value.size() != value.size()) return false;
    std::memcpy(value.data(), equality.Value.data(), value.size());
  }
  TDataTable& table = *cursor.GetDataTable();
  const int32_t count = table.GetIndexCount();
  for (int32_t pos = 0; pos <= count && pos < kIndexSlotCount; ++pos) {
    TKeyInformation keys;
    keys.Assign(pos, cursor.GetIndexDefinition(pos), table.DataFile());
    if (keys.KeyFieldCount() < 1 || keys.KeyField(0) != equality.FieldNumber || keys.KeyFieldDescending(0)) {
      continue;
    }
    // Only byte-ordered text keys keep every prefix between two bounds.
    if (text && (keys.LocaleID() != 0 || keys.KeyCaseInsensitive() != equality.CaseInsensitive)) continue;
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
    cursor.InitRecord(record.data());
    cursor.PutField(equality.FieldNumber, record.data(), value.data());
    low.assign(static_cast<size_t>(keys.KeySize()), 0);
    keys.GetKeyValues(record, low);
    high = low;
    // The not-null byte, then the field's key bytes; past the compared part
    // the bounds open to the lowest and the highest bytes.
    const size_t compared =
        1 + (equality.PartialLength > 0 ? static_cast<size_t>(equality.PartialLength)
                                        : static_cast<size_t>(keys.KeyFieldSize(0)));
    for (size_t i = std::min(compared, low.size()); i < low.size(); ++i) {
      low[i] = 0x00;
      high[i] = 0xFF;
    }
    index_pos = pos;
    return true;
  }
  return false;
}

}  // namespace

void TDataCursor::TFilterDeleter::operator()(TFilter* Filter) const {
  if (Filter == nullptr) return;
  try {
    DataEngine()->ExpressionServices().FreeExpressionTokens(Filter->Tokens);
  } catch (...) {
    // Freeing a tree cannot fail once the services built it; a destructor
    // path must not throw regardless.
  }
  delete Filter;
}

TDataCursor::TFilter* TDataCursor::AddFilter(std::string_view Expression, bool CaseInsensitive,
                                            bool NoPartialMatch) {
  if (GetIsRemote()) RemoteRequest(720);
  if (static_cast<int32_t>(FFilters.size()) >= kMaxFilters) RaiseError(NUXTOR_INVALIDFILTER);
  TExpressionErrorContext errors;
  errors.ErrorCode = NUXTOR_INVALIDFILTER;
  errors.DatabaseName = GetProperDataDirectoryName();
  errors.TableName = GetProperTableName();
  errors.Context = "filter expression";
  std::unique_ptr<TFilter, TFilterDeleter> filter(new TFilter);
  filter->Expression = std::string(Expression);
  filter->Tokens =
      DataEngine()->ExpressionServices().PrepareCursorFilter(Expression, *this, CaseInsensitive, NoPartialMatch, errors);
  filter->OptimizeLevel = olNone;
  TExpressionServices::TFieldEquality equality;
  if (DataEngine()->ExpressionServices().DescribeFieldEquality(filter->Tokens, equality) &&
      PlanIndexedFilter(*this, equality, filter->IndexPos, filter->LowKey, filter->HighKey)) {
    filter->OptimizeLevel = olFull;
  }
  FFilters.push_back(std::move(filter));
  return FFilters.back().get();
}

void TDataCursor::DropFilter(TFilter* Filter) {
  bool was_active = false;
  for (auto it = FFilters.begin(); it != FFilters.end();) {
    if (Filter == nullptr || it->get() == Filter) {
      was_active = was_active || (*it)->IsActive;
      it = FFilters.erase(it);
    } else {
      ++it;
    }
  }
  if (was_active && FIsOpen) {
    BuildFilterBitmap();
    SetToBegin();
  }
}

void TDataCursor::ActivateFilter(TFilter* Filter) {
  if (GetIsRemote()) RemoteRequest(740);
  // Physical order has no tree to follow the bitmap; refusing beats showing
  // records the filter excludes.
  if (FIndexTree == nullptr) DataEngine()->RaiseUnsupported("filters in physical order");
  for (auto& filter : FFilters)
    if (Filter == nullptr || filter.get() == Filter) filter->IsActive = true;
  BuildFilterBitmap();
  SetToBegin();
}

void TDataCursor::DeactivateFilter(TFilter* Filter) {
  if (GetIsRemote()) RemoteRequest(750);
  for (auto& filter : FFilters)
    if (Filter == nullptr || filter.get() == Filter) filter->IsActive = false;
  BuildFilterBitmap();
  SetToBegin();
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel(const TFilter* Filter) const { return Filter->OptimizeLevel; }

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel() const {
  bool any = false;
  bool all_full = true;
  bool any_indexed = false;
  for (const auto& filter : FFilters) {
    if (!filter->IsActive) continue;
    any = true;
    all_full = all_full && filter->OptimizeLevel == olFull;
    any_indexed = any_indexed || filter->OptimizeLevel != olNone;
  }
  if (!any || all_full) return olFull;
  return any_indexed ? olPartial : olNone;
}

bool TDataCursor::FilterRecordPasses(TFilter& Filter, const uint8_t* RecordBuffer) {
  return DataEngine()->ExpressionServices().EvaluateCursorFilter(Filter.Tokens, *this, RecordBuffer);
}

void TDataCursor::BuildFilterBitmap() {
  std::vector<TFilter*> active;
  for (auto& filter : FFilters)
    if (filter->IsActive) active.push_back(filter.get());
  FFiltersInEffect = !active.empty();
  if (!FFiltersInEffect) {
    if (FIndexTree != nullptr) FIndexTree->SetFilterBitmap(nullptr, 0);
    FFilterBitmap.SetBitCount(0);
    FFilterRecordCount = 0;
    return;
  }
  TCursorReadSection section(*this);
  const int32_t used = FDataTable->GetPhysicalRecordsUsed();
  FFilterBitmap.SetBitCount(used);
  FFilterBitmap.ClearBits();
  // The indexed filters first: their records, and-ed together.
  std::vector<TFilter*> evaluated;
  bool any_indexed = false;
  for (TFilter* filter : active) {
    if (filter->OptimizeLevel != olFull) {
      evaluated.push_back(filter);
      continue;
    }
    TKeyInformation keys;
    keys.Assign(filter->IndexPos, GetIndexDefinition(filter->IndexPos), FDataTable->DataFile());
    TIndexTree tree(&FDataTable->IndexFile(), filter->IndexPos, &keys, this);
    tree.SetTotalRecordCount(FDataTable->GetRecordCount());
    TDataBitmap found;
    found.SetBitCount(used);
    tree.NavigateIndexedRecords(filter->LowKey.data(), filter->HighKey.data(), found);
    if (any_indexed) {
      FFilterBitmap.AndBits(found);
    } else {
      FFilterBitmap.Assign(found);
      any_indexed = true;
    }
  }
  active = evaluated;
  std::vector<uint8_t> buffer(static_cast<size_t>(FRecordSize));
  for (int32_t number = 1; number <= used && !active.empty(); ++number) {
    if (any_indexed && !FFilterBitmap.BitSet(number)) continue;
    TRecord* record = nullptr;
    // A read that found the table changed took the read lock; the second
    // read is served under it.
    if (!GetRecord(number, true, true, record, 1) && !GetRecord(number, true, true, record, 1)) {
      RaiseError(NUXTOR_HEADERCORRUPT);
    }
    const bool live = record->GetStatus() != kRecordDeleted;
    if (live) {
      std::memset(buffer.data(), 0, buffer.size());
      std::memcpy(buffer.data(), record->Data(), static_cast<size_t>(std::min(record->Size(), FRecordSize)));
    }
    PutRecord(record);
    if (!live) continue;
    if (FHasExpressionFields) CalculateExpressionFields(buffer.data());
    bool passes = true;
    for (TFilter* filter : active) {
      if (!FilterRecordPasses(*filter, buffer.data())) {
        passes = false;
        break;
      }
    }
    if (passes) {
      FFilterBitmap.SetBit(number);
    } else {
      FFilterBitmap.ClearBit(number);
    }
  }
  FFilterRecordCount = FFilterBitmap.TotalBitsSet();
  if (FIndexTree != nullptr) FIndexTree->SetFilterBitmap(&FFilterBitmap, FFilterRecordCount);
}

}  // namespace nuxtor
