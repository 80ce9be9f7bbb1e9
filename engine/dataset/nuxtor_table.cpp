// TNUXTORTable: opening, the order, key search and ranges.
#include "engine/dataset/nuxtor_table.h"

#include <algorithm>
#include <cstring>

#include "engine/dataset/data_link.h"
#include "engine/dataset/nuxtor_cursor.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

namespace {

// Both numbers lie at the top of the uint16_t range and stand for key fields named in code, so
// they are tested before any lookup in the field definitions.
constexpr uint16_t kRecordIDFieldNo = 65535;
constexpr uint16_t kRecordHashFieldNo = 65534;

// Folds only A to Z, so bytes of accented letters must match exactly: "Orders" equals "ORDERS",
// but two names that differ in the case of an accented letter stay different.
bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// The link's callbacks capture this, so they hold only as long as the table does; the table owns
// the link through FMasterLink.
TNUXTORTable::TNUXTORTable(TComponent* owner)
    : TNUXTORDBDataSet(owner),
      FIndexDefs(this),
      FNUXTORFieldDefs(this),
      FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

// Closes here because a virtual call made from a base destructor no longer reaches this class's
// overrides. The catch is needed since an exception leaving a destructor ends the program.
TNUXTORTable::~TNUXTORTable() {
  try {
    Close();
  } catch (...) {
    InternalHandleException();
  }
}

// ---- Naming and opening ---------------------------------------------------

void TNUXTORTable::SetTableName(std::string_view value) {
  std::string name(value);
  std::replace(name.begin(), name.end(), '/', '\\');
  if (name == FTableName) return;
  CheckInactive();
  // Splits a path after its last backslash or colon. "C:/data/orders" first becomes
  // "C:\data\orders", then gives the database name "C:\data\" and the table name "orders". A name
  // without a separator leaves the database name as it is.
  const size_t separator = name.find_last_of("\\:");
  if (separator != std::string::npos) {
    SetDatabaseName(name.substr(0, separator + 1));
    name.erase(0, separator + 1);
  }
  FTableName = std::move(name);
  // Another table: the loaded definitions describe the old one.
  FNUXTORFieldDefs.SetUpdated(false);
  FIndexDefs.SetUpdated(false);
  DataEvent(dePropertyChange, 0);
}

void TNUXTORTable::SetExclusive(bool value) {
  if (value == FExclusive) return;
  CheckInactive();
  FExclusive = value;
}

void TNUXTORTable::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  CheckInactive();
  FReadOnly = value;
}

// Name, exclusive and read-only settings go to the cursor before it opens. The index is chosen
// afterwards, because matching a field list needs the definitions of an open cursor.
std::unique_ptr<TDataCursor> TNUXTORTable::CreateHandle() {
  if (FTableName.empty()) DatabaseErrorFmt(kMissingTableNameText, {}, this);
  FIndexDefs.SetUpdated(false);
  // A failed open frees the half-opened cursor with the unique_ptr.
  auto cursor = std::make_unique<TDataCursor>(DBHandle());
  cursor->SetTableName(Utf8ToAnsi(FTableName));
  cursor->SetExclusive(FExclusive);
  cursor->SetReadOnly(FReadOnly);
  cursor->OpenCursor();
  // Takes back the cursor's own setting after the open, so the property shows the mode the cursor
  // reports and not just the one asked for.
  FReadOnly = cursor->GetReadOnly();
  const std::string index_name = GetIndexParams(*cursor);
  if (!index_name.empty()) cursor->SelectIndex(Utf8ToAnsi(index_name));
  return cursor;
}

// Sizes each key buffer to a whole record, since keys are entered through the fields and extracted
// later by BuildKey. GetIndexInfo must precede CheckMasterRange: the link range writes through
// IndexFields, which refuses every index while FIndexFieldCount is 0.
void TNUXTORTable::PrepareCursor() {
  for (TKeyBuffer& buffer : FKeyBuffers) {
    buffer.Data.assign(static_cast<size_t>(RecordSize()), 0);
    ClearKeyBuffer(buffer);
  }
  FKeyBuffer = nullptr;
  GetIndexInfo();
  CheckMasterRange();
  if (FFiltered) ActivateFilters();
}

void TNUXTORTable::CloseCursor() {
  // The cursor frees its filters with it.
  FExprFilter = nullptr;
  FFuncFilter = nullptr;
  FInternalFiltered = false;
  // Dropping the buffers also forgets the applied range, so the next open starts with no range to
  // compare against.
  for (TKeyBuffer& buffer : FKeyBuffers) buffer = TKeyBuffer();
  FMasterRanged = false;
  FKeyBuffer = nullptr;
  FIndexFieldCount = 0;
  FIndexFieldMap.fill(0);
  FKeySize = 0;
  FCaseInsIndex = false;
  TNUXTORDBDataSet::CloseCursor();
}

// ---- Index definitions ----------------------------------------------------

void TNUXTORTable::FillIndexDefs(TDataCursor& cursor) {
  // Keeps the earlier value instead of assuming false, so a call made while definitions are
  // already loading does not end the outer load's flag.
  const bool was_loading = FLoadingDefs;
  FLoadingDefs = true;
  // Puts the flag back on every way out, including an exception from the cursor or the definition
  // list.
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{FLoadingDefs, was_loading};
  FIndexDefs.BeginUpdate();
  FIndexDefs.Clear();
  // The loop stops before kFullTextIndexPos, so the full-text index gets no entry in the list.
  for (int32_t position = kPrimaryIndexPos; position < kFullTextIndexPos; ++position) {
    const TIndexDefinition& definition = cursor.GetIndexDefinition(position);
    // An empty name marks an unused slot, except at the primary position, which is listed even
    // without a name.
    if (position != kPrimaryIndexPos && definition.IndexName.empty()) continue;
    std::string fields, desc_fields;
    for (int32_t k = 0; k < definition.KeyFieldCount; ++k) {
      const uint16_t field_no = definition.KeyFields[static_cast<size_t>(k)];
      std::string name;
      if (field_no == kRecordIDFieldNo) name = "RecordID";
      else if (field_no == kRecordHashFieldNo) name = "RecordHash";
      else if (field_no >= 1 && field_no <= cursor.GetFieldCount())
        name = AnsiToUtf8(cursor.GetFieldDefinition(field_no).FieldName);
      else continue;  // beyond the field definitions: skipped
      // Separators are added only before a further name, so skipped fields leave no empty parts.
      // Key fields City and Name, with Name descending, give "City;Name" in fields and "Name" in
      // desc_fields.
      if (!fields.empty()) fields += ';';
      fields += name;
      if (definition.KeyDescendingFields[static_cast<size_t>(k)]) {
        if (!desc_fields.empty()) desc_fields += ';';
        desc_fields += name;
      }
    }
    TIndexOptions options;
    if (position == kPrimaryIndexPos) options.Include(ixPrimary);
    if (definition.KeyUnique) options.Include(ixUnique);
    if (definition.KeyCaseInsensitive) options.Include(ixCaseInsensitive);
    if (definition.KeyDescending) options.Include(ixDescending);
    FIndexDefs.Add(AnsiToUtf8(definition.IndexName), fields, options, desc_fields,
                   static_cast<TIndexCompression>(definition.KeyCompressionType), definition.NoKeyStatistics);
  }
  FIndexDefs.EndUpdate();
  FIndexDefs.SetUpdated(true);
}


std::vector<std::string> TNUXTORTable::GetIndexNames() {
  // Marks the list as outdated first, so that UpdateIndexDefs reads the definitions anew.
  FIndexDefs.SetUpdated(false);
  UpdateIndexDefs();
  std::vector<std::string> names;
  for (int32_t i = 0; i < FIndexDefs.Count(); ++i) names.push_back(FIndexDefs.Items(i)->Name());
  return names;
}

// Yields the name of the index to select. FIndexName holds either an index name or a field list,
// and FFieldsIndex tells which; a field list is resolved against definitions freshly read from the
// cursor. An empty result means no particular index was asked for.
std::string TNUXTORTable::GetIndexParams(TDataCursor& cursor) {
  if (FIndexName.empty()) return {};
  if (!FFieldsIndex) return FIndexName;
  FillIndexDefs(cursor);
  return FIndexDefs.FindIndexForFields(FIndexName)->Name();
}

// ---- Order -----------------------------------------------------------------

void TNUXTORTable::SetIndexName(std::string_view value) { SetIndex(value, false); }

// An empty field list is stored as an empty index name, so clearing the order through either
// property ends in the same state.
void TNUXTORTable::SetIndexFieldNames(std::string_view value) { SetIndex(value, !value.empty()); }

// On a closed table this only stores the choice, which CreateHandle applies at the next open. On
// an open table the switch comes first and the properties change only once it has succeeded.
void TNUXTORTable::SetIndex(std::string_view value, bool fields_index) {
  if (Active()) CheckBrowseMode();
  if (value == FIndexName && fields_index == FFieldsIndex) return;
  if (Active()) {
    // GetIndexParams reads the two members, so the new values are put in place just for that call.
    // The old ones return before SwitchToIndex, so a failed switch leaves the properties naming
    // the previous order.
    const std::string saved_name = FIndexName;
    const bool saved_kind = FFieldsIndex;
    FIndexName = std::string(value);
    FFieldsIndex = fields_index;
    std::string index_name;
    try {
      index_name = GetIndexParams(*FHandle);
    } catch (...) {
      FIndexName = saved_name;
      FFieldsIndex = saved_kind;
      throw;
    }
    FIndexName = saved_name;
    FFieldsIndex = saved_kind;
    SwitchToIndex(index_name);
  }
  FIndexName = std::string(value);
  FFieldsIndex = fields_index;
  if (Active()) Resync(0);
}

void TNUXTORTable::SwitchToIndex(const std::string& index_name) {
  // Refuse an unknown name before the range or the position is touched.
  const std::string engine_name = Utf8ToAnsi(index_name);
  // An empty name and the exact spelling "Primary" pass without a lookup; other names are compared
  // with the slots, ignoring ASCII case.
  bool known = engine_name.empty() || engine_name == "Primary";
  for (int32_t position = kPrimaryIndexPos; !known && position < kIndexSlotCount; ++position)
    known = SameTextAscii(FHandle->GetIndexDefinition(position).IndexName, engine_name);
  if (!known) NUXTORError(NUXTOR_INVALIDINDEXNAME);

  // The range keys were built for the old index and mean nothing in the new one, so the range goes
  // before the order changes.
  ResetCursorRange();
  UpdateCursorPos();
  // The record shown stays the current one in the new order.
  std::vector<uint8_t> record;
  // Copies the record, because the search below needs its values after the index has been
  // switched. An empty table has no record to return to, and the search is skipped.
  if (const uint8_t* active = ActiveBuffer(); active != nullptr && !IsEmpty())
    record.assign(active, active + RecordSize());
  FHandle->SelectIndex(engine_name);
  if (!record.empty()) FHandle->ExactFind(record.data(), nullptr);
  FIndexFieldCount = 0;
  FIndexFieldMap.fill(0);
  FKeySize = 0;
  FCaseInsIndex = false;
  ClearBuffers();
  // The bookmark is the index key, so the buffer layout follows the index.
  InitBufferPointers(true);
  // Without buffers of the new layout the table cannot stay open, so a failure here closes it
  // before the exception goes on to the caller.
  try {
    ReallocateBuffers();
  } catch (...) {
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  // The key fields of the new index must be loaded before the master link's range is rebuilt on
  // them.
  GetIndexInfo();
  CheckMasterRange();
}

// Starts from zero and returns there if no cursor is open or the position is outside the index
// slots. A count of 0 makes SetKeyFields refuse keys and FieldInCurrentIndex accept any field.
void TNUXTORTable::GetIndexInfo() {
  FIndexFieldCount = 0;
  FIndexFieldMap.fill(0);
  FKeySize = 0;
  FCaseInsIndex = false;
  if (FHandle == nullptr || FHandle->GetIndexPos() >= kIndexSlotCount) return;
  const TIndexDefinition& definition = FHandle->GetIndexDefinition(FHandle->GetIndexPos());
  FCaseInsIndex = definition.KeyCaseInsensitive;
  FIndexFieldCount = definition.KeyFieldCount;
  // Copies the map at its full size, so entries from FIndexFieldCount onward are not key fields;
  // readers must stop at the count.
  std::copy_n(definition.KeyFields.begin(), FIndexFieldMap.size(), FIndexFieldMap.begin());
  FKeySize = FHandle->GetKeySize();
}

// Maps a position in the key to the field object with that field number. A key field with no such
// object cannot be read or written, so the call raises an error that names it.
TField* TNUXTORTable::IndexFields(int32_t index) const {
  if (index < 0 || index >= FIndexFieldCount) DatabaseErrorFmt(kFieldIndexRangeText, {}, this);
  const uint16_t field_no = FIndexFieldMap[static_cast<size_t>(index)];
  for (TField* field : Fields())
    if (field->FieldNo() == field_no) return field;
  std::string name;
  if (field_no == kRecordIDFieldNo) name = "RecordID";
  else if (field_no == kRecordHashFieldNo) name = "RecordHash";
  else if (FHandle != nullptr) name = AnsiToUtf8(FHandle->GetFieldDefinition(field_no).FieldName);
  DatabaseErrorFmt(kIndexFieldAccessText, {name}, this);
}

void TNUXTORTable::SetIndexFields(int32_t index, TField* value) { IndexFields(index)->SetAsVariant(value->Value()); }

bool TNUXTORTable::FieldInCurrentIndex(const TField& field) const {
  if (FIndexFieldCount == 0) return true;
  // Must come before the cast below: a field number of -1 would turn into 65535, which is
  // kRecordIDFieldNo, and could match a key field by accident.
  if (field.FieldNo() <= 0) return false;
  const auto end = FIndexFieldMap.begin() + FIndexFieldCount;
  return std::find(FIndexFieldMap.begin(), end, static_cast<uint16_t>(field.FieldNo())) != end;
}

void TNUXTORTable::NotifyFieldChange(TField* field) {
  // A value written into a key buffer makes it count as given.
  if (State() == dsSetKey && FKeyBuffer != nullptr) FKeyBuffer->Modified = true;
  TNUXTORDBDataSet::NotifyFieldChange(field);
}

// ---- Key buffers -----------------------------------------------------------

void TNUXTORTable::ClearKeyBuffer(TKeyBuffer& buffer) const {
  buffer.Modified = false;
  buffer.FieldCount = 0;
  std::fill(buffer.Data.begin(), buffer.Data.end(), 0);
  // The zero fill alone does not make a blank record; the cursor sets that up. A closed table has
  // no cursor and empty buffers, so the step is skipped.
  if (FHandle != nullptr && !buffer.Data.empty()) FHandle->ClearRecord(buffer.Data.data());
}

// Fills one key buffer through the ordinary field setters, which is why the table is put into
// dsSetKey with FKeyBuffer chosen first. Values belong to key fields by position, and one value
// too many raises the range error of IndexFields.
void TNUXTORTable::SetKeyFields(TKeyIndex index, const TKeyValues& values, bool carry_modified) {
  if (FIndexFieldCount == 0) DatabaseErrorFmt(kNoIndexFieldsText, {}, this);
  TDataSetStateGuard guard(*this, dsSetKey);
  FKeyBuffer = &FKeyBuffers[index];
  ClearKeyBuffer(*FKeyBuffer);
  for (size_t i = 0; i < values.size(); ++i) {
    TField* field = IndexFields(static_cast<int32_t>(i));
    const Variant& value = values[i];
    // A 64-bit value for a 64-bit field is handed over directly as an integer, without passing
    // through the general variant setter.
    if (value.VarType() == varInt64 && field->DataType() == ftLargeint) field->SetAsLargeInt(value.AsInt64());
    else field->SetAsVariant(value);
  }
  // Fewer values than key fields make a partial key: two values on a three-field index give a
  // FieldCount of 2.
  FKeyBuffer->FieldCount = static_cast<int32_t>(values.size());
  // Decides the flag last, over whatever the field writes left. With carry_modified an empty list
  // still counts as given, which SetRange uses for its end key.
  FKeyBuffer->Modified = !values.empty() || carry_modified;
}

void TNUXTORTable::SetKeyBuffer(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  FKeyBuffer = &FKeyBuffers[index];
  // Saves the buffer before it is cleared, so Cancel can bring back the key as it was before
  // SetKey or EditKey.
  FKeyBuffers[kiSave] = *FKeyBuffer;
  if (clear) ClearKeyBuffer(*FKeyBuffer);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

void TNUXTORTable::SetKey() { SetKeyBuffer(kiLookup, true); }
void TNUXTORTable::EditKey() { SetKeyBuffer(kiLookup, false); }
void TNUXTORTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }
void TNUXTORTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }
void TNUXTORTable::EditRangeStart() { SetKeyBuffer(kiRangeStart, false); }
void TNUXTORTable::EditRangeEnd() { SetKeyBuffer(kiRangeEnd, false); }

int32_t TNUXTORTable::KeyFieldCount() const {
  if (State() != dsSetKey || FKeyBuffer == nullptr) DatabaseErrorFmt(kNotEditingTableText, {}, this);
  return FKeyBuffer->FieldCount;
}

void TNUXTORTable::SetKeyFieldCount(int32_t value) {
  if (State() != dsSetKey || FKeyBuffer == nullptr) DatabaseErrorFmt(kNotEditingTableText, {}, this);
  FKeyBuffer->FieldCount = value;
}

// In dsSetKey there is no record to write. The values already sit in the key buffer, so leaving
// the state is enough to keep them.
void TNUXTORTable::Post() {
  if (State() != dsSetKey) {
    TNUXTORDBDataSet::Post();
    return;
  }
  DataEvent(deCheckBrowseMode, 0);
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

// While a key is being entered, restores the copy that SetKeyBuffer saved; otherwise it cancels a
// record edit as the base class does.
void TNUXTORTable::Cancel() {
  if (State() != dsSetKey) {
    TNUXTORDBDataSet::Cancel();
    return;
  }
  DataEvent(deCheckBrowseMode, 0);
  *FKeyBuffer = FKeyBuffers[kiSave];
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

// Extracts the index key from a record-shaped buffer. The size is at least one byte, so the key
// pointer is valid even when FKeySize is 0.
std::vector<uint8_t> TNUXTORTable::BuildKey(const TKeyBuffer& buffer) const {
  std::vector<uint8_t> key(std::max<size_t>(FKeySize, 1), 0);
  FHandle->GetKeyValues(buffer.Data.data(), key.data());
  return key;
}

// ---- Key search ------------------------------------------------------------

bool TNUXTORTable::FindKey(const TKeyValues& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  return GotoKey();
}

// Searches with the lookup key as it stands, whether FindKey filled it or SetKey and EditKey did.
// Without a match it returns false before the Resync, so the buffers are not reread and
// DoAfterScroll does not run.
bool TNUXTORTable::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  const TKeyBuffer& buffer = FKeyBuffers[kiLookup];
  const std::vector<uint8_t> key = BuildKey(buffer);
  if (!FHandle->Find(true, key.data(), buffer.FieldCount, false, 0, nullptr)) return false;
  bool result = true;
  try {
    Resync(rmExact | rmCenter);
  } catch (const ENUXTOREngineError& error) {
    // The record vanished between the search and the read.
    if (error.ErrorCode != NUXTOR_NOCURRREC) throw;
    result = false;
  }
  DoAfterScroll();
  return result;
}

void TNUXTORTable::FindNearest(const TKeyValues& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  GotoNearest();
}

// Differs from GotoKey in the fourth argument of Find, which allows a near match. The result is
// ignored and Resync runs without rmExact, since a neighbouring record is a valid outcome.
void TNUXTORTable::GotoNearest() {
  CheckBrowseMode();
  CursorPosChanged();
  const TKeyBuffer& buffer = FKeyBuffers[kiLookup];
  const std::vector<uint8_t> key = BuildKey(buffer);
  FHandle->Find(true, key.data(), buffer.FieldCount, true, 0, nullptr);
  Resync(rmCenter);
  DoAfterScroll();
}

// ---- Ranges ----------------------------------------------------------------

void TNUXTORTable::SetRange(const TKeyValues& start_values, const TKeyValues& end_values) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, start_values);
  // The start key has to be set first, as its Modified flag is passed on. Start values {5} with no
  // end values give an end buffer that counts as given, with a FieldCount of 0.
  SetKeyFields(kiRangeEnd, end_values, FKeyBuffers[kiRangeStart].Modified);
  ApplyRange();
}

void TNUXTORTable::ApplyRange() {
  CheckBrowseMode();
  // Moves to the first record only if the range really changed; applying the same range again
  // keeps the position.
  if (SetCursorRange()) First();
}

// The kiCurRange buffers mirror what the cursor was last given. If both ends equal them there is
// nothing to do, and the result is false.
bool TNUXTORTable::SetCursorRange() {
  if (FHandle == nullptr) return false;
  const TKeyBuffer& start = FKeyBuffers[kiRangeStart];
  const TKeyBuffer& end = FKeyBuffers[kiRangeEnd];
  if (start == FKeyBuffers[kiCurRangeStart] && end == FKeyBuffers[kiCurRangeEnd]) return false;
  std::vector<uint8_t> start_key, end_key;
  if (start.Modified) start_key = BuildKey(start);
  if (end.Modified) end_key = BuildKey(end);
  // A null pointer stands for an end that was not given. The copies below are updated only after
  // this call returns, so an exception leaves them describing the earlier range.
  FHandle->SetRange(true, start.Modified ? start_key.data() : nullptr, start.FieldCount,
                    end.Modified ? end_key.data() : nullptr, end.FieldCount);
  FKeyBuffers[kiCurRangeStart] = start;
  FKeyBuffers[kiCurRangeEnd] = end;
  return true;
}

// Clears the requested and the applied keys together, so the same range can be set again later
// without being taken for the one in effect. Returns false if no range was active, which lets
// CancelRange skip its Resync.
bool TNUXTORTable::ResetCursorRange() {
  if (FHandle == nullptr || !FHandle->GetRangeInEffect()) return false;
  FHandle->ResetRange();
  FMasterRanged = false;
  for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd}) ClearKeyBuffer(FKeyBuffers[index]);
  return true;
}

void TNUXTORTable::CancelRange() {
  CheckBrowseMode();
  // Places the cursor on the record shown while the range still holds, so the Resync after the
  // reset starts from that record.
  UpdateCursorPos();
  if (ResetCursorRange()) Resync(0);
}

bool TNUXTORTable::Ranged() const { return FHandle != nullptr && FHandle->GetRangeInEffect(); }

// ---- Master/detail ---------------------------------------------------------

TDataSource* TNUXTORTable::MasterSource() const { return FMasterLink->DataSource(); }

// Follows the masters upward from the proposed source. If A is already the master of B, giving A a
// source on B leads from B to A's own source and back to A, which raises the error.
void CheckNotCircular(const TDataSource* value, const TDataSet& detail) {
  for (const TDataSource* source = value; source != nullptr;) {
    const TDataSet* dataset = source->DataSet();
    if (dataset == nullptr) break;
    if (dataset == &detail) DatabaseErrorFmt(kCircularDataLinksText, {}, &detail);
    source = dataset->GetDataSource();
    if (source == value) break;  // a loop that does not pass here
  }
}

void TNUXTORTable::SetMasterSource(TDataSource* value) {
  // Checked before the link is touched, so a refused source leaves the previous one connected.
  CheckNotCircular(value, *this);
  FMasterLink->SetDataSource(value);
}

const std::string& TNUXTORTable::MasterFields() const { return FMasterLink->FieldNames(); }

void TNUXTORTable::SetMasterFields(std::string_view value) { FMasterLink->SetFieldNames(std::string(value)); }

// Pairs master fields with key fields by position, not by name. A master value of 42 goes into the
// first key field of both start and end, so the range holds just the detail records whose key
// begins with 42.
void TNUXTORTable::SetLinkRanges(const std::vector<TField*>& master_fields) {
  TDataSetStateGuard guard(*this, dsSetKey);
  FKeyBuffer = &FKeyBuffers[kiRangeStart];
  ClearKeyBuffer(*FKeyBuffer);
  for (size_t i = 0; i < master_fields.size(); ++i)
    IndexFields(static_cast<int32_t>(i))->SetAsVariant(master_fields[i]->Value());
  FKeyBuffer->Modified = true;
  FKeyBuffer->FieldCount = static_cast<int32_t>(master_fields.size());
  FKeyBuffers[kiRangeEnd] = *FKeyBuffer;
  FMasterRanged = true;
}

// Used while opening and while switching the index. It sets the range on the cursor directly,
// without the browse check and the move to the first record that ApplyRange brings.
void TNUXTORTable::CheckMasterRange() {
  if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
    SetLinkRanges(FMasterLink->Fields());
    SetCursorRange();
  }
}

void TNUXTORTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges(FMasterLink->Fields());
  // If the master moved to a record with the same link values, the keys compare equal and the
  // detail table keeps its position.
  ApplyRange();
}

void TNUXTORTable::MasterDisabled() {
  // The flag is set only by SetLinkRanges, so a range applied on a table that was never ranged by
  // its master survives.
  if (FMasterRanged) CancelRange();
}

// Writes the master's link values into the matching key fields of this table, by the same pairing
// as SetLinkRanges but without choosing a key buffer.
void TNUXTORTable::SetMasterValues() {
  if (!FMasterLink->Active()) return;
  const std::vector<TField*>& master_fields = FMasterLink->Fields();
  for (size_t i = 0; i < master_fields.size(); ++i)
    IndexFields(static_cast<int32_t>(i))->SetAsVariant(master_fields[i]->Value());
}

// ---- Positioning by another table -------------------------------------------

namespace {

// The table name as a file name with the data extension.
std::string DataFileName(std::string name) {
  // Looks for the last dot or backslash, so a dot counts only if it comes after the path. "orders"
  // becomes "orders.dat", "a.b\orders" becomes "a.b\orders.dat", and "orders.dat" stays unchanged.
  const size_t dot = name.find_last_of(".\\");
  if (dot == std::string::npos || name[dot] != '.') name += ".dat";
  return name;
}

}  // namespace

void TNUXTORTable::GotoCurrent(TNUXTORTable& table) {
  CheckActive();
  CheckBrowseMode();
  table.CheckBrowseMode();
  // Positions can be shared only within one table. Adding the extension first lets "orders" and
  // "ORDERS.DAT" count as the same.
  if (!SameTextAscii(DatabaseName(), table.DatabaseName()) ||
      !SameTextAscii(DataFileName(FTableName), DataFileName(table.FTableName)))
    DatabaseErrorFmt(kIncompatibleTablesText, {}, this);
  // Brings the other table's cursor to the record it shows before that cursor's position is taken
  // over.
  table.UpdateCursorPos();
  FHandle->SetToDataCursor(*table.FHandle);
  DoBeforeScroll();
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// ---- Table information and locks --------------------------------------------

bool TNUXTORTable::Exists() {
  if (Active()) return true;
  if (FTableName.empty()) return false;
  // The flag is set before DBHandle is asked for and cleared on both ways out, so an exception
  // from the lookup does not leave it behind.
  SetDBFlag(3, true);
  bool result = false;
  try {
    TDataDirectory* database = DBHandle();
    result = database != nullptr && database->DataTableExists(Utf8ToAnsi(FTableName), false, false);
  } catch (...) {
    SetDBFlag(3, false);
    throw;
  }
  SetDBFlag(3, false);
  return result;
}

std::string TNUXTORTable::FullTableName() const {
  CheckActive();
  std::string path = Database()->RemoteDatabase().empty() ? Database()->Directory() : Database()->RemoteDatabase();
  const size_t first = path.find_first_not_of(' ');
  // Trims spaces at both ends: for two spaces, "C:\data" and one space, first is 2 and the last
  // kept position is 8, so 8 - 2 + 1 = 7 characters remain. A path of spaces alone becomes empty,
  // and the result is then just the table name.
  path = first == std::string::npos ? std::string() : path.substr(first, path.find_last_not_of(' ') - first + 1);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + FTableName;
}

int64_t TNUXTORTable::TableSize() const {
  // As in the lock methods below, the active check comes first because FHandle is used without a
  // null test.
  CheckActive();
  return FHandle->GetTableSize();
}

void TNUXTORTable::LockTable() {
  CheckActive();
  FHandle->LockTable();
}

void TNUXTORTable::UnlockTable() {
  CheckActive();
  FHandle->UnlockTable();
}

bool TNUXTORTable::RecordIsLocked() {
  CheckActive();
  // The cursor may stand on another record than the one shown, so it is moved there before the
  // lock is queried.
  UpdateCursorPos();
  return FHandle->RecordIsLocked();
}

bool TNUXTORTable::TableIsLocked() const {
  CheckActive();
  return FHandle->TableIsLocked();
}

bool TNUXTORTable::LockSemaphore(int32_t semaphore) {
  CheckActive();
  return FHandle->LockSemaphore(semaphore);
}

bool TNUXTORTable::UnlockSemaphore(int32_t semaphore) {
  CheckActive();
  return FHandle->UnlockSemaphore(semaphore);
}

}  // namespace nuxtor
