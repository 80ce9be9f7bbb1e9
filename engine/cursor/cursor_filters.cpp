// TDataCursor: the filter list and the record set it selects.
//
// A filter is an expression prepared by the expression services, or a
// callback of the caller's. The services also take the expression apart
// (TFilterNode) so that the cursor plans it: comparisons of an indexed
// field with constants are answered by key ranges, AND, OR and NOT combine
// the answers, and the rest is evaluated per record (optimisation levels
// full, partial and none; cursor_filter_bitmaps.cpp).
//
// The records that pass every active filter are one bitmap of record
// numbers, within the range when one is set. It is built whole when filters
// are added to the set, leave it or change, when the range or the index
// changes, and when another cursor or process changed the table (change
// detection refreshes it); a write of this cursor's own only judges the
// record it wrote. Under an index the tree steps onto keys whose record is
// in the bitmap; in physical order the record walk skips the others; the
// set's record count is the bitmap's.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/cursor/cursor_filter.h"
#include "engine/cursor/cursor_read_section.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestAddExpressionFilter = 720;
constexpr uint16_t kRequestAddCallbackFilter = 730;
constexpr uint16_t kRequestDropFilter = 740;
constexpr uint16_t kRequestActivateFilter = 750;
constexpr uint16_t kRequestDeactivateFilter = 760;

}  // namespace

void TCursorFilterState::TFilterDeleter::operator()(TFilter* Filter) const {
  if (Filter == nullptr) return;
  try {
    if (Filter->Tokens != nullptr) DataEngine()->ExpressionServices().FreeExpressionTokens(Filter->Tokens);
  } catch (...) {
    // Freeing a tree cannot fail once the services built it; a destructor
    // path must not throw regardless.
  }
  delete Filter;
}

TDataCursor::TFilter* TDataCursor::AddFilter(std::string_view Expression, bool CaseInsensitive, bool NoPartialMatch,
                                            bool CalculateCosts) {
  if (static_cast<int32_t>(FFilters.size()) >= kMaxFilters) RaiseError(NUXTOR_INTERNALLIMIT);
  TExpressionErrorContext errors;
  errors.ErrorCode = NUXTOR_INVALIDFILTER;
  errors.DatabaseName = GetProperDataDirectoryName();
  errors.TableName = GetProperTableName();
  errors.Context = "filter expression";
  std::unique_ptr<TFilter, TFilterDeleter> filter(new TFilter);
  filter->Expression = std::string(Expression);
  filter->CaseInsensitive = CaseInsensitive;
  filter->NoPartialMatch = NoPartialMatch;
  TExpressionServices& services = DataEngine()->ExpressionServices();
  filter->Tokens = services.PrepareCursorFilter(Expression, *this, CaseInsensitive, NoPartialMatch, errors);
  if (GetIsRemote()) {
    // Checked here against the cursor's fields; the server evaluates it.
    const std::vector<uint8_t> packed = services.PackExpressionTokens(filter->Tokens);
    RemoteExchange(
        kRequestAddExpressionFilter,
        [&](TRemoteCodec& codec) {
          codec.PackI32(static_cast<int32_t>(packed.size()));
          codec.Pack(packed.data(), packed.size());
          codec.PackBool(true);   // the server frees its copy of the tokens
          codec.PackBool(false);  // no bitmaps of earlier filters
          codec.PackBool(CalculateCosts);  // the server counts keys to weigh costs
        },
        [&](TReplyReader& reader) {
          filter->RemoteHandle = reader.UnpackI32();
          filter->OptimizeLevel = static_cast<TOptimizeLevel>(std::min<uint8_t>(reader.UnpackU8(), olFull));
        });
    FFilters.push_back(std::move(filter));
    return FFilters.back().get();
  }
  return PlanAndAddFilter(std::move(filter), CalculateCosts);
}

TDataCursor::TFilter* TDataCursor::AddFilter(TExpToken* Tokens, bool CalculateCosts) {
  std::unique_ptr<TFilter, TFilterDeleter> filter(new TFilter);
  filter->Tokens = Tokens;  // owned from here, also when the limit is reached
  if (static_cast<int32_t>(FFilters.size()) >= kMaxFilters) RaiseError(NUXTOR_INTERNALLIMIT);
  return PlanAndAddFilter(std::move(filter), CalculateCosts);
}

TDataCursor::TFilter* TDataCursor::PlanAndAddFilter(std::unique_ptr<TFilter, TFilterDeleter> filter,
                                                    bool CalculateCosts) {
  DataEngine()->ExpressionServices().DescribeFilter(filter->Tokens, filter->Description);
  filter->CalculateCosts = CalculateCosts;
  filter->Plan = PlanFilterNode(*this, filter->Description, CalculateCosts, filter->Rewritten);
  filter->OptimizeLevel = filter->Plan.Level;
  FFilters.push_back(std::move(filter));
  return FFilters.back().get();
}

TDataCursor::TFilter* TDataCursor::AddCallbackFilter(void* ClientData, TFilterCallback Callback) {
  if (static_cast<int32_t>(FFilters.size()) >= kMaxFilters) RaiseError(NUXTOR_INTERNALLIMIT);
  if (Callback == nullptr) {
    DataEngine()->RaiseError(NUXTOR_INVALIDFILTER, "", "", GetProperDataDirectoryName(), GetProperTableName(), "",
                             "", "invalid filter specified", "", "", 0, 0);
  }
  std::unique_ptr<TFilter, TFilterDeleter> filter(new TFilter);
  filter->IsCallback = true;
  filter->Callback = Callback;
  filter->ClientData = ClientData;
  filter->Plan.Node = &filter->Description;
  filter->OptimizeLevel = olNone;
  if (GetIsRemote()) {
    // The server asks the cursor about each record (callback type 1).
    RemoteExchange(
        kRequestAddCallbackFilter,
        [&](TRemoteCodec& codec) {
          codec.PackBool(false);  // no bitmaps of earlier filters
          codec.PackBool(false);  // no key counts
        },
        [&](TReplyReader& reader) { filter->RemoteHandle = reader.UnpackI32(); });
  }
  FFilters.push_back(std::move(filter));
  return FFilters.back().get();
}

TDataCursor::TFilter* TDataCursor::FindFilter(const TFilter* Filter) const {
  for (const auto& filter : FFilters)
    if (filter.get() == Filter) return filter.get();
  RaiseError(NUXTOR_NOSUCHFILTER);
}

bool TDataCursor::HoldsOnlyFilter(const TFilter* Filter, std::string_view Expression, bool CaseInsensitive,
                                  bool NoPartialMatch) const {
  if (Filter == nullptr || FFilters.size() != 1 || FFilters.front().get() != Filter) return false;
  return !Filter->IsCallback && !Filter->CalculateCosts && Filter->Expression == Expression &&
         Filter->CaseInsensitive == CaseInsensitive && Filter->NoPartialMatch == NoPartialMatch;
}

void TDataCursor::DropFilter(TFilter* Filter) {
  if (Filter != nullptr) FindFilter(Filter);
  if (GetIsRemote()) {
    for (auto it = FFilters.begin(); it != FFilters.end();) {
      if (Filter == nullptr || it->get() == Filter) {
        RemoteFilterRequest(kRequestDropFilter, **it);
        it = FFilters.erase(it);
      } else {
        ++it;
      }
    }
    FFiltersInEffect = std::any_of(FFilters.begin(), FFilters.end(), [](const auto& f) { return f->IsActive; });
    return;
  }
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
  if (Filter != nullptr) FindFilter(Filter);
  if (GetIsRemote()) return RemoteSwitchFilters(Filter, true);
  for (auto& filter : FFilters)
    if (Filter == nullptr || filter.get() == Filter) filter->IsActive = true;
  const auto start = std::chrono::steady_clock::now();
  BuildFilterBitmap();
  FFilterExecutionTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetToBegin();
}

void TDataCursor::DeactivateFilter(TFilter* Filter) {
  if (Filter != nullptr) FindFilter(Filter);
  if (GetIsRemote()) return RemoteSwitchFilters(Filter, false);
  for (auto& filter : FFilters)
    if (Filter == nullptr || filter.get() == Filter) filter->IsActive = false;
  BuildFilterBitmap();
  SetToBegin();
}

void TDataCursor::RemoteFilterRequest(uint16_t Code, TFilter& Filter) {
  RemoteExchange(
      Code,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        codec.PackI32(Filter.RemoteHandle);
      },
      [&](TReplyReader& reader) {
        if (Code == kRequestActivateFilter) reader.UnpackDouble();  // the server's execution time
        UnpackCursorInfo(reader);
      });
}

void TDataCursor::RemoteSwitchFilters(const TFilter* Filter, bool Active) {
  for (auto& filter : FFilters) {
    if (Filter != nullptr && filter.get() != Filter) continue;
    RemoteFilterRequest(Active ? kRequestActivateFilter : kRequestDeactivateFilter, *filter);
    filter->IsActive = Active;
  }
  FFiltersInEffect = std::any_of(FFilters.begin(), FFilters.end(), [](const auto& f) { return f->IsActive; });
}

bool TDataCursor::HasCallbackFilters() const {
  return std::any_of(FFilters.begin(), FFilters.end(),
                     [](const auto& filter) { return filter->IsActive && filter->IsCallback; });
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel(const TFilter* Filter) const {
  return FindFilter(Filter)->OptimizeLevel;
}

bool TDataCursor::GetFilterRewritten(const TFilter* Filter) const { return FindFilter(Filter)->Rewritten; }

int32_t TDataCursor::GetFilterOptimizeCount(const TFilter* Filter) const { return FindFilter(Filter)->Plan.Count; }

int64_t TDataCursor::GetFilterOptimizeCost(const TFilter* Filter) const { return FindFilter(Filter)->Plan.Cost; }

TDataCursor::TFilterEstimate TDataCursor::EstimateFilter(const TExpressionServices::TFilterNode& description,
                                                        bool CalculateCosts) {
  TFilterEstimate estimate;
  const TFilterPlan plan = PlanFilterNode(*this, description, CalculateCosts, estimate.Rewritten);
  estimate.Level = plan.Level;
  estimate.Count = plan.Count;
  estimate.Cost = plan.Cost;
  return estimate;
}

TOptimizeLevel TDataCursor::GetFilterOptimizeLevel() const {
  if (FFilters.empty()) return olNone;
  TOptimizeLevel level = FFilters.front()->OptimizeLevel;
  for (size_t i = 1; i < FFilters.size(); ++i) level = AndOptimizeLevels(level, FFilters[i]->OptimizeLevel);
  return level;
}

void TDataCursor::PublishFilterBitmap() {
  if (FIndexTree == nullptr) return;
  FIndexTree->SetFilterBitmap(FFiltersInEffect ? &FFilterBitmap : nullptr, FFilterRecordCount);
  FIndexTree->SetFilterKeys(FFiltersInEffect && FFilterKeysInUse ? &FFilterKeys : nullptr);
}

void TDataCursor::RebuildFilterKeys() {
  FFilterKeys.clear();
  FFilterKeysInUse = false;
  const int64_t used = FDataTable->GetPhysicalRecordsUsed();
  if (!FFiltersInEffect || FIndexTree == nullptr || FIndexTree->RangeInEffect() || used <= 0 ||
      FFilterRecordCount <= 0 ||
      int64_t{FFilterRecordCount} * 100 > int64_t{DataEngine()->FilterIndexThreshhold()} * used) {
    return;
  }
  FFilterKeys.reserve(static_cast<size_t>(FFilterRecordCount));
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  int32_t number = 0;
  while (FFilterBitmap.NextBitSet(number)) {
    ReadRecordInto(number, record.data(), 1);
    TFilterKeyBuffer entry;
    entry.KeyBuffer.resize(static_cast<size_t>(GetKeySize()));
    entry.RecordNumber = number;
    GetKeyValues(record.data(), entry.KeyBuffer.data());
    FFilterKeys.push_back(std::move(entry));
  }
  std::sort(FFilterKeys.begin(), FFilterKeys.end(), [&](const TFilterKeyBuffer& a, const TFilterKeyBuffer& b) {
    return FKeyInformation.CompareKeys(a.KeyBuffer.data(), b.KeyBuffer.data(), GetKeySize()) < 0;
  });
  FFilterKeysInUse = true;
}

void TDataCursor::UpdateRecordFilterKey(int32_t RecordNumber, const uint8_t* RecordBuffer, bool InSet) {
  if (!FFilterKeysInUse) return;
  std::erase_if(FFilterKeys, [&](const TFilterKeyBuffer& entry) { return entry.RecordNumber == RecordNumber; });
  if (!InSet || RecordBuffer == nullptr) return;
  TFilterKeyBuffer entry;
  entry.KeyBuffer.resize(static_cast<size_t>(GetKeySize()));
  entry.RecordNumber = RecordNumber;
  GetKeyValues(RecordBuffer, entry.KeyBuffer.data());
  const auto at = std::upper_bound(FFilterKeys.begin(), FFilterKeys.end(), entry,
                                   [&](const TFilterKeyBuffer& a, const TFilterKeyBuffer& b) {
                                     return FKeyInformation.CompareKeys(a.KeyBuffer.data(), b.KeyBuffer.data(),
                                                                        GetKeySize()) < 0;
                                   });
  FFilterKeys.insert(at, std::move(entry));
}

void TDataCursor::BuildFilterBitmap() {
  std::vector<TFilter*> active;
  for (auto& filter : FFilters)
    if (filter->IsActive) active.push_back(filter.get());
  FFiltersInEffect = !active.empty();
  if (!FFiltersInEffect) {
    FFilterBitmap.SetBitCount(0);
    FFilterRecordCount = 0;
    FFilterKeys.clear();
    FFilterKeysInUse = false;
    PublishFilterBitmap();
    return;
  }
  TCursorReadSection section(*this);
  const int32_t used = FDataTable->GetPhysicalRecordsUsed();
  // The best-answered filters first: each later one only judges the
  // records the earlier ones let through.
  std::stable_sort(active.begin(), active.end(),
                   [](const TFilter* a, const TFilter* b) { return a->OptimizeLevel > b->OptimizeLevel; });
  TDataBitmap passing;
  bool first = true;
  if (FIndexTree != nullptr && FIndexTree->RangeInEffect()) {
    // Only the records inside the range are candidates.
    passing.SetBitCount(used);
    FIndexTree->NavigateIndexedRecords(FIndexTree->BeginRangeKey(), FIndexTree->EndRangeKey(), passing);
    first = false;
  }
  for (TFilter* filter : active) {
    TDataBitmap result;
    EvaluateFilterRecords(*this, *filter, used, first ? nullptr : &passing, result);
    passing.Assign(result);
    first = false;
  }
  FFilterBitmap.Assign(passing);
  FFilterBitmap.SetBitCount(used);
  FFilterRecordCount = FFilterBitmap.TotalBitsSet();
  RebuildFilterKeys();
  PublishFilterBitmap();
}

void TDataCursor::RefreshAfterWrite(int32_t RecordNumber, const uint8_t* RecordBuffer) {
  UpdateRange();
  if (!FFiltersInEffect) return;
  // Slots beyond the bitmap are records this cursor just added.
  FFilterBitmap.SetBitCount(FDataTable->GetPhysicalRecordsUsed());
  bool passes = RecordBuffer != nullptr;
  if (passes && FIndexTree != nullptr && FIndexTree->RangeInEffect()) {
    std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()));
    GetKeyValues(RecordBuffer, key.data());
    passes = FKeyInformation.CompareKeys(key.data(), FIndexTree->BeginRangeKey(), GetKeySize()) >= 0 &&
             FKeyInformation.CompareKeys(key.data(), FIndexTree->EndRangeKey(), GetKeySize()) <= 0;
  }
  if (passes) {
    std::vector<uint8_t> record(RecordBuffer, RecordBuffer + FRecordSize);
    if (FHasExpressionFields) CalculateExpressionFields(record.data());
    for (auto& filter : FFilters) {
      if (!filter->IsActive) continue;
      if (!FilterAcceptsRecord(*this, *filter, RecordNumber, record.data())) {
        passes = false;
        break;
      }
    }
  }
  const bool was_in = FFilterBitmap.BitSet(RecordNumber);
  if (passes && !was_in) {
    FFilterBitmap.SetBit(RecordNumber);
    ++FFilterRecordCount;
  } else if (!passes && was_in) {
    FFilterBitmap.ClearBit(RecordNumber);
    --FFilterRecordCount;
  }
  UpdateRecordFilterKey(RecordNumber, RecordBuffer, passes);
  PublishFilterBitmap();
}

bool TDataCursor::FilterAdmits(int32_t RecordNumber) const {
  return !FFiltersInEffect || FFilterBitmap.BitSet(RecordNumber);
}

}  // namespace nuxtor
