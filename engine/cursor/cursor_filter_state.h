// The filters a cursor holds and the record set they select, apart from
// the cursor's operations on them (TDataCursor's filter section,
// cursor_filters.cpp): the filter handle, the caller's callback type, the
// optimiser's estimate, and the state those operations keep.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cursor/key_range.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/expression_services.h"

namespace nuxtor {

class TCursorFilterState {
 public:
  // One filter of the cursor; its handle (cursor_filter.h).
  class TFilter;
  // A filter of the caller's: true keeps the record.
  using TFilterCallback = bool (*)(void* ClientData, int32_t RecordSize, const uint8_t* RecordBuffer,
                                   int32_t RecordNumber);
  // At most 64 per cursor (9482 beyond).
  static constexpr int32_t kMaxFilters = 64;
  // The optimiser's judgement of a filter: its level, whether its AND
  // chain would be reordered, and with costs the records it selects and
  // the bytes read to find them.
  struct TFilterEstimate {
    TOptimizeLevel Level = olNone;
    bool Rewritten = false;
    int32_t Count = 0;
    int64_t Cost = 0;
  };
  // Seconds the last activation took to evaluate its filters.
  double GetFilterExecutionTime() const { return FFilterExecutionTime; }
  // The keys kept of a sparse filtered set (see RebuildFilterKeys); 0 when
  // none are kept.
  int32_t GetFilterKeyCount() const { return static_cast<int32_t>(FFilterKeys.size()); }

 protected:
  // Frees a filter's expression tree through the engine's services.
  struct TFilterDeleter {
    void operator()(TFilter* Filter) const;
  };
  std::vector<std::unique_ptr<TFilter, TFilterDeleter>> FFilters;
  std::vector<TFilterKeyBuffer> FFilterKeys;
  bool FFilterKeysInUse = false;  // FFilterKeys is the whole set's
  TDataBitmap FFilterBitmap;      // records that pass all active filters
  double FFilterExecutionTime = 0;
};

}  // namespace nuxtor
