// TNUXTORRecordDataSet and TNUXTORRecord: a borrowed engine record as fields.
#include "engine/dataset/nuxtor_record_dataset.h"

#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_defs.h"

namespace nuxtor {

// Close has to run here, while this class's overrides are still in force; from the base destructor
// the virtual calls would no longer reach the InternalClose of this class. An exception leaving a
// destructor would end the program, so it is handed to InternalHandleException instead.
TNUXTORRecordDataSet::~TNUXTORRecordDataSet() {
  try {
    Close();
  } catch (...) {
    InternalHandleException();
  }
}

int32_t TNUXTORRecordDataSet::RecordSize() const { return FHandle != nullptr ? FHandle->GetRecordSize() : 0; }

int32_t TNUXTORRecordDataSet::RecordID() const {
  // Reads the ID straight from the current-values buffer, so it needs no cursor; without a buffer
  // the result is 0.
  return FRecordBuffer != nullptr ? TDataCursor::GetRecordID(FRecordBuffer) : 0;
}

std::string TNUXTORRecordDataSet::RecordHash() const {
  if (FHandle == nullptr || FRecordBuffer == nullptr) return {};
  TMD5Digest digest{};
  FHandle->CalcRecordHash(FRecordBuffer, digest);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The high half of each byte comes first: 0xA7 gives "A7", and 0x05 gives "05" with its leading
  // zero kept.
  for (uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// ---- Opening -------------------------------------------------------------------

void TNUXTORRecordDataSet::InternalClearFieldDefs() { FieldDefs().Clear(); }

// The steps depend on each other: the definitions must exist before CreateFields can make default
// fields from them, and the fields must exist before BindFields. FPosition ends at 0, before the
// record, so that the first gmNext lands on it.
void TNUXTORRecordDataSet::InternalOpen() {
  if (FHandle == nullptr) return;
  FieldDefs().SetUpdated(false);
  InternalInitFieldDefs();
  FieldDefs().SetUpdated(true);
  ReadIndexInformation();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FPosition = 0;
}

void TNUXTORRecordDataSet::InternalInitFieldDefs() {
  InternalClearFieldDefs();
  if (FHandle == nullptr) return;
  const int32_t count = FPhysicalFields ? FHandle->GetPhysicalFieldCount() : FHandle->GetFieldCount();
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& definition =
        FPhysicalFields ? FHandle->GetPhysicalFieldDefinitionByPos(position) : FHandle->GetFieldDefinition(position);
    // A hidden field is skipped but still uses up its position: with position 2 hidden,
    // definitions are added for 1 and 3, not 1 and 2.
    if (definition.Hidden) continue;
    int32_t field_no = 0;
    std::string name, default_value, min_value, max_value, description;
    TFieldType data_type = ftUnknown;
    int32_t size = 0;
    bool required = false;
    TFieldCharCase char_case = fcNoChange;
    uint8_t compression = 0;
    DecodeFieldDefinition(definition, field_no, name, data_type, size, required, default_value, min_value, max_value,
                          description, char_case, compression);
    AddFieldDefinition(position, name, data_type, size, required);
  }
}

void TNUXTORRecordDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  // A count of 0 is enough to forget the index: IsIndexField then searches an empty range and
  // never sees the numbers still in FIndexFieldMap.
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
}

void TNUXTORRecordDataSet::ReadIndexInformation() {
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  FIndexFieldMap.fill(0);
  if (FHandle == nullptr) return;
  // An index position outside the definition slots falls back to slot 0, which keeps the lookup
  // below within range.
  const uint8_t position = FHandle->GetIndexPos() < kIndexSlotCount ? FHandle->GetIndexPos() : 0;
  const TIndexDefinition& definition = FHandle->GetIndexDefinition(position);
  FCaseInsIndex = definition.KeyCaseInsensitive;
  FIndexFieldCount = definition.KeyFieldCount;
  // Copies the whole map, used or not; FIndexFieldCount says how many leading entries count.
  std::copy_n(definition.KeyFields.begin(), FIndexFieldMap.size(), FIndexFieldMap.begin());
  FKeySize = definition.KeySize;
}

bool TNUXTORRecordDataSet::IsIndexField(const TField& field) const {
  if (field.FieldNo() <= 0) return false;
  // The limit of 128 is the size of FIndexFieldMap, so a larger count cannot push the search past
  // its end.
  const auto end = FIndexFieldMap.begin() + std::min<int32_t>(FIndexFieldCount, 128);
  return std::find(FIndexFieldMap.begin(), end, static_cast<uint16_t>(field.FieldNo())) != end;
}

// ---- Buffers: always the engine's (invariant 1) -----------------------------------

std::unique_ptr<uint8_t[]> TNUXTORRecordDataSet::AllocRecordBuffer() {
  // The unique_ptr only satisfies the base class's signature; it does not own the memory. Several
  // buffers may point at the same engine record. Each must come back through FreeRecordBuffer,
  // because letting one destroy itself would call delete[] on the engine's memory.
  return std::unique_ptr<uint8_t[]>(FRecordBuffer);
}

void TNUXTORRecordDataSet::FreeRecordBuffer(std::unique_ptr<uint8_t[]>& buffer) {
  // Lets go of the pointer without deleting it, which leaves the caller's buffer null and the
  // engine's record untouched.
  [[maybe_unused]] uint8_t* engines = buffer.release();
}

uint8_t* TNUXTORRecordDataSet::GetActiveRecBuf() const {
  return State() == dsOldValue ? FOldRecordBuffer : FRecordBuffer;
}

uint8_t* TNUXTORRecordDataSet::CalcFieldArea(uint8_t* buffer) const { return buffer + RecordSize(); }

// Ignores the buffer passed in, as it already is the engine's record, and only moves FPosition.
// From 0, gmNext gives 1 and grOK, and another gives 2 and grEOF; gmPrior then returns to 1 with
// grOK, and once more to 0 with grBOF.
TGetResult TNUXTORRecordDataSet::GetRecord(uint8_t*, TGetMode mode, bool) {
  if (FHandle == nullptr) return grError;
  switch (mode) {
    case gmCurrent:
      return FPosition == 1 ? grOK : FPosition > 1 ? grEOF : grBOF;
    case gmNext:
      ++FPosition;
      return FPosition <= 1 ? grOK : grEOF;
    case gmPrior:
      --FPosition;
      return FPosition < 1 ? grBOF : grOK;
  }
  return grError;
}

void TNUXTORRecordDataSet::ShowRecord() {
  // The window's buffers still point at the last record's memory.
  ReallocateBuffers();
  Refresh();
}

// ---- Field values --------------------------------------------------------------------

bool TNUXTORRecordDataSet::GetStoredFieldData(const uint8_t* buffer, const TField& field, void* destination) {
  if (FHandle == nullptr || buffer == nullptr) return false;
  bool blank = true;
  // For a BLOB only the blank flag is asked for; its contents are read through GetBlobFieldData or
  // a stream, so the destination is not written.
  uint8_t* target = field.IsBlob() ? nullptr : static_cast<uint8_t*>(destination);
  if (FPhysicalFields) FHandle->GetPhysicalField(field.FieldNo(), buffer, blank, target);
  else FHandle->GetField(field.FieldNo(), buffer, blank, target);
  return !blank;
}

void TNUXTORRecordDataSet::PutStoredFieldData(uint8_t* buffer, const TField& field, const void* value) {
  // Fields with a number of 0 or less have no place in the engine's record, so nothing is stored
  // for them.
  if (FHandle == nullptr || field.FieldNo() <= 0) return;
  if (field.IsBlob()) {
    // Contents go through the stream; clearing empties the value.
    if (value == nullptr) TNUXTORBlobStream(const_cast<TField*>(&field), bmWrite);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  if (FPhysicalFields) FHandle->PutPhysicalField(field.FieldNo(), buffer, bytes);
  else FHandle->PutField(field.FieldNo(), buffer, bytes);
}

void TNUXTORRecordDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  if (state == dsOldValue) return;
  TNUXTORBaseDataSet::SetStateFieldValue(state, field, value);
}

int64_t TNUXTORRecordDataSet::GetBlobFieldData(int32_t field_no, std::vector<uint8_t>& bytes) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer == nullptr || FHandle == nullptr) return 0;
  int32_t size = 0;
  // Once opened, the BLOB must be freed on both ways out, the normal one and the exception, with
  // the same field number, buffer and numbering mode.
  FHandle->OpenBlob(field_no, buffer, TDataCursor::kBlobRead, FPhysicalFields, false, size);
  try {
    if (size > 0) {
      // The vector grows but never shrinks: a 4-byte BLOB read into a 10-byte vector returns 4 and
      // leaves the last 6 bytes as they were, so callers must go by the returned size.
      if (bytes.size() < static_cast<size_t>(size)) bytes.resize(static_cast<size_t>(size));
      int32_t count = 0;
      FHandle->GetBlob(field_no, buffer, 0, bytes.data(), size, count, FPhysicalFields);
    }
  } catch (...) {
    FHandle->FreeBlob(field_no, buffer, FPhysicalFields);
    throw;
  }
  FHandle->FreeBlob(field_no, buffer, FPhysicalFields);
  return size;
}

std::unique_ptr<TStream> TNUXTORRecordDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  return std::make_unique<TNUXTORBlobStream>(field, mode);
}

void TNUXTORRecordDataSet::CloseBlob(TField* field) {
  uint8_t* buffer = GetActiveRecBuf();
  if (buffer != nullptr && FHandle != nullptr) FHandle->FreeBlob(field->FieldNo(), buffer, FPhysicalFields);
}

// ---- TNUXTORRecord ----------------------------------------------------------------------

TNUXTORRecord::TNUXTORRecord() : FRecordDataSet(std::make_unique<TNUXTORRecordDataSet>()) {}

TNUXTORRecord::~TNUXTORRecord() = default;

void TNUXTORRecord::Initialize(TDataCursor* cursor, int32_t record_number, uint8_t* record_buffer,
                               uint8_t* old_record_buffer, bool physical_fields) {
  TNUXTORRecordDataSet& dataset = *FRecordDataSet;
  // Another cursor, or another numbering, has other fields: they are made
  // again. The same one keeps its fields and only shows the new buffers.
  if (dataset.Active() && (dataset.Handle() != cursor || dataset.PhysicalFields() != physical_fields))
    dataset.Close();
  // Has to follow the Close above, so that the fields of the old cursor are unbound while FHandle
  // still refers to it.
  dataset.SetHandle(cursor, physical_fields);
  dataset.SetRecordNumber(record_number);
  dataset.SetRecordBuffer(record_buffer);
  dataset.SetOldRecordBuffer(old_record_buffer);
  // All the buffers are set by now, since both ShowRecord and Open read the record through them.
  if (dataset.Active()) dataset.ShowRecord();
  else dataset.Open();
}

void TNUXTORRecord::StartUpdateableTrigger() { FRecordDataSet->Edit(); }

void TNUXTORRecord::EndUpdateableTrigger() {
  if (FRecordDataSet->State() != dsEdit) return;
  // The written values are already in the engine's buffer either way; the choice only decides how
  // the edit state ends.
  if (FRecordDataSet->Modified()) FRecordDataSet->Post();
  else FRecordDataSet->Cancel();
}

bool TNUXTORRecord::Updating() const { return FRecordDataSet->State() == dsEdit; }

void TNUXTORRecord::GetFieldNames(std::vector<std::string>& list) const {
  list.clear();
  for (TField* field : FRecordDataSet->Fields()) list.push_back(field->FieldName());
}

}  // namespace nuxtor
