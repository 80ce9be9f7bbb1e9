// The dataset's states, events and the small enumerations shared by the
// dataset, its fields and its links, plus the guard through which the
// dataset enters a temporary state.
#pragma once

#include <cstdint>
#include <vector>

namespace nuxtor {

enum TDataSetState : uint8_t {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, dsCurValue,
  dsBlockRead, dsInternalCalc, dsOpening
};

// What the dataset tells its data sources and links.
enum TDataEvent : uint8_t {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord, deUpdateState,
  deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll, deConnectChange,
  deReconcileError, deDisabledStateChange
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };
// The answer of an error event: raise the error, abort silently, or run the
// operation again.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };
enum TResyncModeItem : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;  // an or of TResyncModeItem

// A position as the record source defines it, as raw bytes; empty is none.
using TBookmark = std::vector<uint8_t>;

// True in the states where fields may be written.
inline bool IsWriteState(TDataSetState state) {
  return state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
         state == dsFilter || state == dsNewValue || state == dsInternalCalc;
}
inline bool IsEditState(TDataSetState state) { return state == dsEdit || state == dsInsert; }

}  // namespace nuxtor
