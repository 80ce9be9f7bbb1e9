// TNUXTORTable: filters, record search, locate and lookup, and the saving
// of range and filters around cached updates.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

using TFilter = TDataCursor::TFilter;

// The header keeps filter handles as void pointers; the cast back holds only for handles that
// AddFilter or AddCallbackFilter returned. Null stays null.
TFilter* AsFilter(void* handle) { return static_cast<TFilter*>(handle); }


// Restores a flag on every exit.
class TFlagGuard {
 public:
  // FSaved takes the old value in the initialiser list, before the body overwrites the flag, so
  // nested guards on one flag unwind in the right order.
  TFlagGuard(bool& flag, bool value) : FFlag(flag), FSaved(flag) { FFlag = value; }
  ~TFlagGuard() { FFlag = FSaved; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace

// ---- Creating and installing filters ----------------------------------------

TNUXTORTable::TCursorFilter* TNUXTORTable::CreateExprFilter(const std::string& text, TFilterOptions options) {
  // No text or no cursor gives null, which SetFilterHandle takes as "leave the slot empty".
  if (text.empty() || FHandle == nullptr) return nullptr;
  return FHandle->AddFilter(Utf8ToAnsi(text), options.Contains(foCaseInsensitive),
                            options.Contains(foNoPartialCompare));
}

TNUXTORTable::TCursorFilter* TNUXTORTable::CreateFuncFilter() {
  if (!FOnFilterRecord || FHandle == nullptr) return nullptr;
  // The lambda captures nothing, so it can serve as a plain callback; the table travels as the
  // client pointer. The filter must therefore not be used by the cursor once the table is gone.
  return FHandle->AddCallbackFilter(this, [](void* client, int32_t record_size, const uint8_t* record, int32_t) {
    return static_cast<TNUXTORTable*>(client)->RecordFilter(record, record_size);
  });
}

bool TNUXTORTable::RecordFilter(const uint8_t* record, int32_t record_size) {
  // A copy, so that a handler writing a field never touches the cursor's
  // record.
  FFilterRecord.assign(record, record + std::max(record_size, RecordSize()));
  // A handler that leaves accept alone keeps the record, and without a handler every record
  // passes.
  bool accept = true;
  TDataSetStateGuard guard(*this, dsFilter);
  // The previous buffer is put back rather than null: LocateRecord points FFilterBuffer at its key
  // while the cursor searches, and an event filter tested during that search must not lose it.
  uint8_t* const saved = FFilterBuffer;
  FFilterBuffer = FFilterRecord.data();
  try {
    if (FOnFilterRecord) FOnFilterRecord(*this, accept);
  } catch (...) {
    // The pass goes on; the record is judged by Accept as it stood.
    InternalHandleException();
  }
  FFilterBuffer = saved;
  return accept;
}

void TNUXTORTable::TimedActivate(TCursorFilter* filter) {
  const auto start = std::chrono::steady_clock::now();
  FHandle->ActivateFilter(AsFilter(filter));
  FFilterExecutionTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TNUXTORTable::SetFilterHandle(TCursorFilter*& slot, TCursorFilter* filter) {
  // Rows may appear or vanish only while a filter flag is set; otherwise the exchange of inactive
  // filters leaves the position valid.
  if (FFiltered || FInternalFiltered) CursorPosChanged();
  if (slot != nullptr) FHandle->DropFilter(AsFilter(slot));
  // The slot takes the filter before activation, so when TimedActivate throws the slot already
  // holds the new handle. SetFilterData relies on this in its cleanup.
  slot = filter;
  if ((FFiltered || FInternalFiltered) && filter != nullptr) TimedActivate(filter);
}

// Both filters are built anew even if the slots hold inactive ones, because the setters only store
// text, options and handler while the table is unfiltered. The caller must set FFiltered or
// FInternalFiltered first, or SetFilterHandle stores the filters without activating them.
void TNUXTORTable::ActivateFilters() {
  FFilterExecutionTime = 0;
  SetFilterHandle(FExprFilter, CreateExprFilter(FFilter, FFilterOptions));
  SetFilterHandle(FFuncFilter, CreateFuncFilter());
  CursorPosChanged();
}

// The filters stay in their slots, merely inactive; the next ActivateFilters drops and replaces
// them.
void TNUXTORTable::DeactivateFilters() {
  if (FHandle == nullptr) return;
  if (FFuncFilter != nullptr) FHandle->DeactivateFilter(AsFilter(FFuncFilter));
  if (FExprFilter != nullptr) FHandle->DeactivateFilter(AsFilter(FExprFilter));
  CursorPosChanged();
}

void TNUXTORTable::InternalSetFiltered(bool value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (value == FInternalFiltered) return;
  // The flag goes first because SetFilterHandle reads it to decide whether to activate. On failure
  // it is turned back before whatever was already activated is switched off.
  FInternalFiltered = value;
  try {
    if (value) ActivateFilters();
    else DeactivateFilters();
  } catch (...) {
    FInternalFiltered = !value;
    if (value) DeactivateFilters();
    throw;
  }
}

// ---- Setters -----------------------------------------------------------------

void TNUXTORTable::SetFilterData(std::string_view text, TFilterOptions options) {
  const bool live = Active() && FFiltered;
  if (live) {
    CheckBrowseMode();
    // Setting the same text and options again keeps the existing filter and its measured time, but
    // still moves to the first record below.
    if (text != FFilter || !(options == FFilterOptions)) {
      // The new filter is made before the old one goes, so a text that
      // does not parse leaves the table as it was.
      TCursorFilter* filter = CreateExprFilter(std::string(text), options);
      FFilterExecutionTime = 0;
      try {
        SetFilterHandle(FExprFilter, filter);
      } catch (...) {
        // After a failed activation the slot already points at the new filter. It is emptied
        // before the drop so that no later call uses a freed handle.
        if (FExprFilter == filter) FExprFilter = nullptr;
        FHandle->DropFilter(AsFilter(filter));
        throw;
      }
    }
  }
  // Reached only once the new filter is in place, so after an exception FFilter still has its
  // former text. SetFilterOptions passes a view of FFilter itself, hence the separate string built
  // before the assignment. On an unfiltered or closed table the text is not parsed here; errors in
  // it show up on activation.
  FFilter = std::string(text);
  FFilterOptions = options;
  if (live) First();
}

void TNUXTORTable::SetFilter(std::string_view value) { SetFilterData(value, FFilterOptions); }

void TNUXTORTable::SetFilterOptions(TFilterOptions value) { SetFilterData(FFilter, value); }

void TNUXTORTable::SetFiltered(bool value) {
  // A closed table has no cursor to filter, so only the wish is recorded.
  if (!Active()) {
    FFiltered = value;
    return;
  }
  CheckBrowseMode();
  if (value != FFiltered) {
    // Set before ActivateFilters, which activates only under a set flag, and turned back if that
    // fails.
    FFiltered = value;
    try {
      if (value) ActivateFilters();
      else DeactivateFilters();
    } catch (...) {
      FFiltered = !value;
      if (value) DeactivateFilters();
      throw;
    }
  }
  First();
}

void TNUXTORTable::SetOnFilterRecord(TFilterRecordEvent value) {
  if (!Active() || !FFiltered) {
    FOnFilterRecord = std::move(value);
    return;
  }
  CheckBrowseMode();
  FOnFilterRecord = std::move(value);
  FFilterExecutionTime = 0;
  // An empty handler makes CreateFuncFilter return null, so the old event filter is dropped and
  // the slot stays empty.
  SetFilterHandle(FFuncFilter, CreateFuncFilter());
  First();
}

TFilterOptimizeLevel TNUXTORTable::FilterOptimizeLevel() const {
  CheckActive();
  // An open dataset without a cursor, like any level other than partial or full, reports foNone.
  if (FHandle == nullptr) return foNone;
  switch (FHandle->GetFilterOptimizeLevel()) {
    case olPartial:
      return foPartial;
    case olFull:
      return foFull;
    default:
      return foNone;
  }
}

// ---- Record search -------------------------------------------------------------

bool TNUXTORTable::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = false;
  CursorPosChanged();
  const bool internal = !FFiltered;
  // Stands outside the try block: a failed activation undoes itself in InternalSetFiltered, so
  // there is nothing to switch off here.
  if (internal) InternalSetFiltered(true);
  try {
    if (FHandle != nullptr) {
      uint16_t code = 0;
      if (restart) {
        if (go_forward) {
          // The cursor is set before the first record, so the step that follows lands on it;
          // SetToEnd mirrors this. The null buffer means only the position is wanted.
          FHandle->SetToBegin();
          code = FHandle->GetNextRecord(nullptr);
        } else {
          FHandle->SetToEnd();
          code = FHandle->GetPriorRecord(nullptr);
        }
      } else {
        UpdateCursorPos();
        // The record shown may lie outside a filter applied for this search
        // only: the cursor then stands on the next record of the set, which
        // is the one a forward search wants.
        bool on_shown = true;
        if (const uint8_t* shown = ActiveBuffer(); shown != nullptr && !IsEmpty()) {
          const TBookmark wanted = GetBookmarkData(shown);
          TBookmark reached(wanted.size());
          if (!FHandle->GetBOF() && !FHandle->GetEOF()) FHandle->GetBookmark(reached.data());
          on_shown = !FHandle->GetBOF() && !FHandle->GetEOF() && FHandle->CompareBookmarks(reached.data(), wanted.data()) == 0;
        }
        // Say the filter accepts 10, 20 and 30. With 20 shown, a forward search steps to 30. With
        // 15 shown, the cursor already stands on 20, and stepping would skip it, so the current
        // record is taken. A backward search steps in both cases and finds 10.
        if (go_forward) code = on_shown ? FHandle->GetNextRecord(nullptr) : FHandle->GetCurrentRecord(nullptr);
        else code = FHandle->GetPriorRecord(nullptr);
      }
      if (code == 0) {
        try {
          Resync(rmExact | rmCenter);
          found = true;
        } catch (const ENUXTOREngineError& error) {
          // The record reached may be gone by the time it is read; that counts as not found, while
          // other engine errors go on to the caller.
          if (error.ErrorCode != NUXTOR_NOCURRREC) throw;
        }
      }
    }
  } catch (...) {
    if (internal) {
      // A second exception here goes to the handler, so the caller receives the one that ended the
      // search.
      try {
        InternalSetFiltered(false);
      } catch (...) {
        InternalHandleException();
      }
    }
    throw;
  }
  if (internal) {
    InternalSetFiltered(false);
    // Switching the filter off moved the cursor, and the buffers around the
    // record were read under the filter: both follow the found record.
    if (found) {
      UpdateCursorPos();
      Resync(rmExact | rmCenter);
    }
  }
  if (found) DoAfterScroll();
  return found;
}

// ---- Locate and lookup ------------------------------------------------------------

bool TNUXTORTable::LocateRecord(std::string_view key_fields, const Variant& key_values, TLocateOptions options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  for (const std::string& name : SplitNameList(key_fields)) fields.push_back(FieldByName(name));
  if (fields.empty()) DatabaseErrorFmt(kNoLocateFieldsText, {}, this);
  if (fields.size() > 128) DatabaseErrorFmt(kTooManyLocateFieldsText, {}, this);
  for (TField* field : fields)
    if (field->IsBlob()) DatabaseErrorFmt(kBlobLocateFieldText, {field->DisplayName()}, this);

  // One buffer serves twice: it holds the key image going into the search and is also passed as
  // the target for the found record, which Lookup then reads from TempBuffer.
  uint8_t* const key = TempBuffer();
  const bool found = [&] {
    // In the filter state field reads and writes go to FFilterBuffer, so assigning the key values
    // fills the key image and not the record shown.
    TDataSetStateGuard guard(*this, dsFilter);
    uint8_t* const saved = FFilterBuffer;
    FFilterBuffer = key;
    struct TRestore {
      uint8_t*& buffer;
      uint8_t* saved;
      ~TRestore() { buffer = saved; }
    } restore{FFilterBuffer, saved};
    FHandle->ClearRecord(key);
    for (size_t i = 0; i < fields.size(); ++i) {
      Variant value;
      // Missing values become null and surplus ones are ignored. For "A;B", both the plain value 5
      // and the array [5] search for A = 5 with B null.
      if (key_values.IsArray()) {
        if (i < key_values.Items().size()) value = key_values.Items()[i];
        else value = Variant::Null();
      } else {
        value = i == 0 ? key_values : Variant::Null();
      }
      TField* field = fields[i];
      if (value.IsClear()) field->Clear();
      else if (field->DataType() == ftLargeint) field->SetAsLargeInt(value.AsInt64());
      else if (field->DataType() == ftString || field->DataType() == ftFixedChar) field->SetAsString(value.AsString());
      else field->SetAsVariant(value);
    }
    // The partial length counts characters of the stored (one byte per
    // character) text, never UTF-8 bytes.
    uint16_t partial = 0;
    TField* last = fields.back();
    // Only the last field can match partially, and only if it is a non-null ftString; otherwise
    // the length stays 0. "Mü" takes three bytes in UTF-8 but gives a length of 2.
    if (options.Contains(loPartialKey) && last->DataType() == ftString && !last->IsNull())
      partial = static_cast<uint16_t>(Utf8ToAnsi(last->AsString()).size());
    std::vector<uint16_t> numbers;
    for (TField* field : fields) {
      // The cursor identifies fields by their physical number, so a field without a physical
      // definition, such as a calculated one, raises an error here.
      TFieldDefinition* definition = FHandle->GetPhysicalFieldDefinitionForFieldName(Utf8ToAnsi(field->FieldName()));
      if (definition == nullptr) DatabaseErrorFmt(kFieldNotFoundText, {field->FieldName()}, this);
      numbers.push_back(definition->FieldNum);
    }
    numbers.push_back(0);
    return FHandle->Locate(static_cast<uint16_t>(fields.size()), numbers.data(), key,
                           options.Contains(loCaseInsensitive), partial, key);
  }();
  return found;
}

bool TNUXTORTable::Locate(std::string_view key_fields, const Variant& key_values, TLocateOptions options) {
  CheckActive();
  DoBeforeScroll();
  // On a miss the displayed record stays; LocateRecord has already marked the cursor position as
  // changed.
  if (!LocateRecord(key_fields, key_values, options)) return false;
  bool result = true;
  try {
    Resync(rmExact | rmCenter);
  } catch (const ENUXTOREngineError& error) {
    if (error.ErrorCode != NUXTOR_NOCURRREC) throw;
    result = false;
  }
  if (result) DoAfterScroll();
  return result;
}

Variant TNUXTORTable::Lookup(std::string_view key_fields, const Variant& key_values, std::string_view result_fields) {
  CheckActive();
  Variant result = Variant::Null();
  if (!LocateRecord(key_fields, key_values, {})) return result;
  FLookupResultNames = SplitNameList(result_fields);
  FLookupResults.clear();
  // Still holds the record LocateRecord found, so nothing between the two may use TempBuffer.
  uint8_t* const found = TempBuffer();
  if (HasCalcFields()) {
    // The values are taken while the found record's calculated fields are
    // computed (DoOnCalcFields), so calculated results are included.
    TFlagGuard pending(FLookupPending, true);
    GetCalcFields(found);
  } else {
    TDataSetStateGuard guard(*this, dsFilter);
    uint8_t* const saved = FFilterBuffer;
    FFilterBuffer = found;
    try {
      for (const std::string& name : FLookupResultNames) FLookupResults.push_back(FieldByName(name)->AsVariant());
    } catch (...) {
      FFilterBuffer = saved;
      throw;
    }
    FFilterBuffer = saved;
  }
  // The cursor moved; the next operation that needs it brings it back.
  CursorPosChanged();
  // One result field gives a plain value and several give an array in the order named; with none
  // the result stays Null.
  if (FLookupResults.size() == 1) result = FLookupResults.front();
  else if (FLookupResults.size() > 1) result = Variant::Array(FLookupResults);
  FLookupResults.clear();
  return result;
}

void TNUXTORTable::DoOnCalcFields() {
  TNUXTORDBDataSet::DoOnCalcFields();
  if (!FLookupPending) return;
  // Cleared before the fields are read, so a further calculation set off by reading them does not
  // collect the results twice. The base call comes first because it computes the values.
  FLookupPending = false;
  for (const std::string& name : FLookupResultNames) FLookupResults.push_back(FieldByName(name)->AsVariant());
}

// ---- Saving and restoring range and filters ------------------------------------

void TNUXTORTable::SaveRangeAndFilterData() {
  auto saved = std::make_unique<TSavedFilterData>();
  saved->Filtered = FFiltered;
  saved->InternalFiltered = FInternalFiltered;
  saved->FilterText = FFilter;
  saved->FilterOptions = FFilterOptions;
  saved->ExprFilter = FExprFilter;
  saved->FuncFilter = FFuncFilter;
  saved->ExecutionTime = FFilterExecutionTime;
  // The saved filters stay on the cursor and are not dropped. Emptying the slots keeps later
  // setters from dropping them, and the flags are assigned directly so that no setter deactivates
  // them.
  FExprFilter = nullptr;
  FFuncFilter = nullptr;
  FFilterExecutionTime = 0;
  FInternalFiltered = false;
  FFiltered = false;
  FFilter.clear();
  FFilterOptions = {};
  for (size_t i = 0; i < FKeyBuffers.size(); ++i) {
    saved->KeyBuffers[i] = FKeyBuffers[i];
    ClearKeyBuffer(FKeyBuffers[i]);
  }
  saved->MasterFields = MasterFields();
  saved->MasterSource = MasterSource();
  FSaved = std::move(saved);
  // Cut only after the key buffers, field names and source are saved, since unlinking can change
  // the range.
  if (MasterSource() != nullptr) {
    SetMasterFields("");
    SetMasterSource(nullptr);
  }
}

void TNUXTORTable::ClearRangeAndFilterData() {
  // With both filter flags off first, the two setters below only store empty values and build no
  // filter.
  SetFiltered(false);
  InternalSetFiltered(false);
  SetOnFilterRecord(nullptr);
  SetFilterData("", {});
  ResetCursorRange();
}

void TNUXTORTable::RestoreRangeAndFilterData() {
  if (!FSaved) return;
  // Moved out of the member, so a second restore without a new save does nothing.
  std::unique_ptr<TSavedFilterData> saved = std::move(FSaved);
  // Filters made while the saved ones were away are dropped, so the cursor
  // holds exactly the saved ones again.
  if (FHandle != nullptr) {
    if (FExprFilter != nullptr) FHandle->DropFilter(AsFilter(FExprFilter));
    if (FFuncFilter != nullptr) FHandle->DropFilter(AsFilter(FFuncFilter));
  }
  FExprFilter = saved->ExprFilter;
  FFuncFilter = saved->FuncFilter;
  FInternalFiltered = saved->InternalFiltered;
  FFilterExecutionTime = saved->ExecutionTime;
  FFilter = saved->FilterText;
  FFilterOptions = saved->FilterOptions;
  FFiltered = saved->Filtered;
  // The master link first: giving it back re-applies its own range.
  if (saved->MasterSource != nullptr) {
    SetMasterFields(saved->MasterFields);
    SetMasterSource(saved->MasterSource);
  }
  // Copied after the link is back, so the saved buffers replace whatever range the link wrote on
  // its return.
  for (size_t i = 0; i < FKeyBuffers.size(); ++i) FKeyBuffers[i] = saved->KeyBuffers[i];
  // The range applied to the cursor counts as none, so it is applied again.
  ClearKeyBuffer(FKeyBuffers[kiCurRangeStart]);
  ClearKeyBuffer(FKeyBuffers[kiCurRangeEnd]);
  SetCursorRange();
}

}  // namespace nuxtor
