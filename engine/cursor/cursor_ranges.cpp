// TDataCursor: key ranges, Find (exact, soft and partial), ExactFind and
// CompareFind for the SQL engine, and Locate through an index.
//
// Partial keys. A search over the first f key fields (and the first c
// characters of the next, a text field) keeps those bytes of the search
// key and fills the rest with the lowest bytes a key can hold (the start
// of a range: the highest), so that it sorts before (after) every key with
// the same prefix. Per key field: the not-null byte 0 (0xFF), text bytes
// the locale's lowest (highest) character, other bytes 0 (0xFF), mirrored
// for descending fields, whose comparison is negated; a non-unique key's
// record ID 0 (0xFF). A search then compares the first L bytes only.
//
// A range is the selected index's: its start and end keys live in the
// index tree, which keeps every position within them. Without a start the
// range begins at the first key; without an end it runs to the last.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/index_key.h"
#include "engine/cursor/index_tree.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_file.h"
#include "engine/storage/data_locale.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"
#include "engine/storage/locale_tables.h"

namespace nuxtor {

namespace {

constexpr uint16_t kRequestFind = 350;
constexpr uint16_t kRequestLocate = 360;
constexpr uint16_t kRequestSetRange = 370;
constexpr uint16_t kRequestResetRange = 380;
// Bytes of the field list of a locate request: 128 two-byte numbers.
constexpr size_t kLocateFieldListSize = 256;

// Releases the cursor's read lock when the operation's scope ends.
class TRangeReadSection {
 public:
  explicit TRangeReadSection(TDataCursor& cursor) : FCursor(cursor) { FCursor.CheckForChangeDetection(); }
  ~TRangeReadSection() {
    try {
      FCursor.ReadUnlockTable();
    } catch (...) {
      // The operation's own error, if any, is the one to pass on.
    }
  }
  TRangeReadSection(const TRangeReadSection&) = delete;
  TRangeReadSection& operator=(const TRangeReadSection&) = delete;

 private:
  TDataCursor& FCursor;
};

// Key bytes of the first `fields` key fields.
int32_t FieldsLength(const TKeyInformation& keys, int32_t fields) {
  int32_t length = 0;
  for (int32_t i = 0; i < fields && i < keys.KeyFieldCount(); ++i) length += keys.KeyFieldSize(i);
  return length;
}

// How many leading bytes a search over `fields` fields and `partial`
// characters compares; 0 for an exact search over the whole key.
int32_t CompareLength(const TKeyInformation& keys, int32_t fields, uint16_t partial) {
  const int32_t key_fields = keys.KeyFieldCount();
  fields = std::clamp(fields, 0, key_fields);
  const bool is_partial = (fields > 0 && fields < key_fields) || !keys.KeyUnique() || (fields == 0 && partial > 0);
  if (!is_partial) return 0;
  if (!keys.KeyUnique() && fields == 0 && partial == 0) fields = key_fields;
  int32_t length = FieldsLength(keys, fields);
  // The characters of the next field, after its not-null byte; a count past
  // the field's bytes is the whole field.
  if (partial > 0 && fields < key_fields) length += std::min<int32_t>(partial + 1, keys.KeyFieldSize(fields));
  return std::min(length, keys.KeySize());
}

// The fill rule of the file comment: every byte from `from` on becomes the
// lowest (or, with `high`, the highest) a key can hold there.
void FillKeyFrom(TDataCursor& cursor, const TKeyInformation& keys, uint8_t* key, int32_t from, bool high) {
  const TLocaleList* locales = EngineLocaleList(*DataEngine());
  const uint8_t* char_map = locales != nullptr ? locales->GetLocaleCharMap(keys.LocaleID()) : kAnsiCharMap;
  int32_t start = 0;
  for (int32_t i = 0; i < keys.KeyFieldCount(); ++i) {
    const int32_t size = keys.KeyFieldSize(i);
    const uint16_t number = keys.KeyField(i);
    bool text = false;
    if (number != kRecordIDKeyField && number != kRecordHashFieldNum) {
      const TFieldDefinition& field = cursor.GetPhysicalFieldDefinitionByNumber(number);
      text = field.DataType == kFieldTypeString && field.SubType != kWideStringSubType;
    }
    const bool up = high != keys.KeyFieldDescending(i);
    for (int32_t at = std::max(start, from); at < start + size; ++at) {
      if (at == start) {
        key[at] = up ? 0xFF : 0x00;
      } else if (text) {
        key[at] = up ? char_map[255] : char_map[0];
      } else {
        key[at] = up ? 0xFF : 0x00;
      }
    }
    start += size;
  }
  for (int32_t at = std::max(start, from); at < keys.KeySize(); ++at) key[at] = high ? 0xFF : 0x00;
}

// Steps of a search on `tree`: a partial search fills the key's tail with
// the lowest bytes and seeks softly, found when the key reached begins
// like the search key; an exact one seeks as asked. `length` becomes the
// compared length (0: the whole key).
bool SearchTree(TDataCursor& cursor, TIndexTree& tree, const TKeyInformation& keys, uint8_t* key, int32_t fields,
                uint16_t partial, bool soft_seek, int32_t& length) {
  length = CompareLength(keys, fields, partial);
  if (length == 0) return tree.FindIndexKey(key, soft_seek, false);
  FillKeyFrom(cursor, keys, key, length, false);
  tree.FindIndexKey(key, true, false);
  return tree.GetRecordNumber() > 0 && !tree.IsEOF() && keys.CompareKeys(tree.GetKey(), key, length) == 0;
}

}  // namespace

// ---- Ranges -----------------------------------------------------------------------

bool TDataCursor::GetRangeInEffect() const {
  if (GetIsRemote()) return FRangeInEffect;
  return FIndexTree != nullptr && FIndexTree->RangeInEffect();
}

void TDataCursor::SetBeginIndexRange(const uint8_t* Key) {
  if (FIndexTree != nullptr) FIndexTree->SetBeginIndexRange(Key);
}

void TDataCursor::SetEndIndexRange(const uint8_t* Key) {
  if (FIndexTree != nullptr) FIndexTree->SetEndIndexRange(Key);
}

void TDataCursor::ActivateRange() {
  if (FIndexTree == nullptr) return;  // physical order has no key to range over
  FIndexTree->ActivateRange();
  FRangeInEffect = true;
}

void TDataCursor::CancelRange() {
  FRangeInEffect = false;
  if (FIndexTree != nullptr) FIndexTree->CancelRange();
}

void TDataCursor::UpdateRange() {
  if (FIndexTree == nullptr) return;
  SyncRecordCount();
  FIndexTree->UpdateRange();
}

void TDataCursor::RefreshRangeAndFilters() {
  UpdateRange();
  // Records written since the filters were applied are judged again.
  if (FFiltersInEffect) BuildFilterBitmap();
}

void TDataCursor::SetRange(bool KeysProvided, const uint8_t* StartBuffer, int32_t StartFieldCount,
                           const uint8_t* EndBuffer, int32_t EndFieldCount, bool Reposition) {
  if (GetIsRemote()) {
    const std::vector<uint8_t> begin = RemoteKey(KeysProvided, StartBuffer);
    const std::vector<uint8_t> end = RemoteKey(KeysProvided, EndBuffer);
    RemotePositioning(kRequestSetRange, [&](TRemoteCodec& codec) {
      PackPosition(codec);
      codec.Pack(begin.data(), static_cast<size_t>(GetKeySize()));
      codec.PackI32(StartFieldCount);
      codec.Pack(end.data(), static_cast<size_t>(GetKeySize()));
      codec.PackI32(EndFieldCount);
    });
    FRangeInEffect = true;
    return;
  }
  TRangeReadSection section(*this);
  if (FIndexTree != nullptr) {
    const size_t key_size = static_cast<size_t>(GetKeySize());
    const auto values = [&](const uint8_t* buffer, std::vector<uint8_t>& key) {
      key.assign(key_size, 0);
      if (KeysProvided) {
        std::memcpy(key.data(), buffer, key_size);
      } else {
        GetKeyValues(buffer, key.data());
      }
    };
    const auto tail = [&](int32_t field_count, bool high, std::vector<uint8_t>& key) {
      const int32_t key_fields = FKeyInformation.KeyFieldCount();
      if ((field_count > 0 && field_count < key_fields) || !FKeyInformation.KeyUnique()) {
        const int32_t fields = field_count <= 0 ? key_fields : std::min(field_count, key_fields);
        FillKeyFrom(*this, FKeyInformation, key.data(), FieldsLength(FKeyInformation, fields), high);
      }
    };
    const auto bound = [&](const uint8_t* buffer, int32_t field_count, bool high, std::vector<uint8_t>& key) {
      if (buffer == nullptr) {
        key.assign(key_size, 0);
        FillKeyFrom(*this, FKeyInformation, key.data(), 0, high);
        return;
      }
      values(buffer, key);
      tail(field_count, high, key);
    };
    std::vector<uint8_t>& begin = FRangeStartKey;
    std::vector<uint8_t>& end = FRangeEndKey;
    if (StartBuffer != nullptr && StartBuffer == EndBuffer && StartFieldCount == EndFieldCount) {
      // Both ends from one record (an equality): its key values once.
      values(StartBuffer, begin);
      end.assign(begin.begin(), begin.end());
      tail(StartFieldCount, false, begin);
      tail(EndFieldCount, true, end);
    } else {
      bound(StartBuffer, StartFieldCount, false, begin);
      bound(EndBuffer, EndFieldCount, true, end);
    }
    SetBeginIndexRange(begin.data());
    SetEndIndexRange(end.data());
    ActivateRange();
    RefreshRangeAndFilters();
  }
  if (Reposition) RepositionCurrentRecord();
}

void TDataCursor::ResetRange() {
  if (GetIsRemote()) {
    RemotePositioning(kRequestResetRange, [&](TRemoteCodec& codec) { PackPosition(codec); });
    FRangeInEffect = false;
    return;
  }
  TRangeReadSection section(*this);
  CancelRange();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

// ---- Find -------------------------------------------------------------------------

bool TDataCursor::Find(bool KeyProvided, const uint8_t* Buffer, int32_t FieldCount, bool SoftSeek,
                       uint16_t PartialLength, uint8_t* FoundRecord) {
  if (Buffer == nullptr) return false;
  if (GetIsRemote()) {
    const std::vector<uint8_t> key = RemoteKey(KeyProvided, Buffer);
    return RemoteFind(
        kRequestFind,
        [&](TRemoteCodec& codec) {
          codec.Pack(key.data(), static_cast<size_t>(GetKeySize()));
          codec.PackI32(FieldCount);
          codec.PackBool(SoftSeek);
          codec.PackU16(PartialLength);
        },
        FoundRecord);
  }
  TRangeReadSection section(*this);
  std::vector<uint8_t> key(static_cast<size_t>(std::max<int32_t>(GetBookmarkSize(), 4)), 0);
  int32_t length = 0;
  bool found = false;
  if (FIndexTree != nullptr) {
    if (KeyProvided) {
      std::memcpy(key.data(), Buffer, static_cast<size_t>(GetKeySize()));
    } else {
      GetKeyValues(Buffer, key.data());
    }
    SyncRecordCount();
    found = SearchTree(*this, *FIndexTree, FKeyInformation, key.data(), FieldCount, PartialLength, SoftSeek, length);
  } else {
    // Physical order: the key is a record number (a bookmark).
    const int32_t number = KeyProvided ? [&] {
      int32_t value = 0;
      std::memcpy(&value, Buffer, sizeof value);
      return value;
    }()
                                       : GetRecordNo(Buffer);
    std::memcpy(key.data(), &number, sizeof number);
    found = FindIndexKey(key.data(), SoftSeek, false);
  }
  RefreshCurrentRecord(1, true);
  VerifyCurrentRecord(1);
  if (GetEOF()) {
    GotoLastIndexPosition();
    RefreshCurrentRecord(2, true);
    VerifyCurrentRecord(2);
  }
  // Verification may have moved the cursor off the key it found.
  if (found && !SoftSeek && GetPhysicalRecordNumber() != 0) {
    if (FIndexTree == nullptr) {
      found = CompareCurrentRecordToKey(key.data());
    } else {
      std::vector<uint8_t> current(key.size(), 0);
      GetKeyValues(FCurrentRecord->Data(), current.data());
      found = FKeyInformation.CompareKeys(current.data(), key.data(), length == 0 ? GetKeySize() : length) == 0;
    }
  }
  if (FoundRecord != nullptr) std::memcpy(FoundRecord, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  return found;
}

bool TDataCursor::ExactFind(const uint8_t* RecordBuffer, uint8_t* FoundRecord) {
  if (RecordBuffer == nullptr) return false;
  // Over every key field, without a soft seek.
  if (GetIsRemote()) return Find(false, RecordBuffer, 0, false, 0, FoundRecord);
  TRangeReadSection section(*this);
  bool found = false;
  if (FIndexTree != nullptr) {
    std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()), 0);
    GetKeyValues(RecordBuffer, key.data());
    SyncRecordCount();
    found = FIndexTree->FindExactIndexKey(key.data());
  } else {
    const int32_t number = GetRecordNo(RecordBuffer);
    uint8_t key[4];
    std::memcpy(key, &number, sizeof number);
    found = FindIndexKey(key, false, false);
  }
  if (!found) return false;
  RefreshCurrentRecord(0);
  if (FoundRecord != nullptr) std::memcpy(FoundRecord, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  return true;
}

bool TDataCursor::CompareFind(const uint8_t* RecordBuffer, int32_t FieldCount) {
  if (RecordBuffer == nullptr) return false;
  if (GetIsRemote()) return Find(false, RecordBuffer, FieldCount, true, 0, nullptr);
  TRangeReadSection section(*this);
  bool result = false;
  if (FIndexTree == nullptr) {
    const int32_t number = GetRecordNo(RecordBuffer);
    uint8_t key[4];
    std::memcpy(key, &number, sizeof number);
    result = FindIndexKey(key, true, false);
  } else {
    std::vector<uint8_t> key(static_cast<size_t>(GetKeySize()), 0);
    GetKeyValues(RecordBuffer, key.data());
    SyncRecordCount();
    const int32_t key_fields = FKeyInformation.KeyFieldCount();
    if (FieldCount > 0 && FieldCount < key_fields) {
      const int32_t length = FieldsLength(FKeyInformation, FieldCount);
      FillKeyFrom(*this, FKeyInformation, key.data(), length, false);
      FIndexTree->FindIndexKey(key.data(), true, false);
      // The soft seek stands on the first key not below the search key:
      // it matches when it does not lie above it over the given fields.
      // Past the last key nothing matches.
      result = FIndexTree->GetRecordNumber() > 0 && !FIndexTree->IsEOF() &&
               FKeyInformation.CompareKeys(FIndexTree->GetKey(), key.data(), length) <= 0;
    } else {
      result = FIndexTree->FindIndexKey(key.data(), true, false);
    }
  }
  if (GetEOF()) GotoLastIndexPosition();
  RefreshCurrentRecord(0);
  return result;
}

// ---- Locate -----------------------------------------------------------------------

bool TDataCursor::CompareIndexDefinitions(const TIndexDefinition& First, const TIndexDefinition& Second,
                                          bool CompareDescending, bool IgnoreFieldCount) {
  int32_t fields = 0;
  bool has_text = false;
  while (fields < kMaxKeyFields && First.KeyFields[static_cast<size_t>(fields)] != 0) {
    const uint16_t number = First.KeyFields[static_cast<size_t>(fields)];
    if (number != kRecordIDKeyField && number != kRecordHashFieldNum &&
        GetPhysicalFieldDefinitionByNumber(number).DataType == kFieldTypeString) {
      has_text = true;
    }
    ++fields;
  }
  if (!IgnoreFieldCount && First.KeyFieldCount != Second.KeyFieldCount) return false;
  if (CompareDescending && First.KeyDescending != Second.KeyDescending) return false;
  if (has_text && First.KeyCaseInsensitive != Second.KeyCaseInsensitive) return false;
  // Only the key fields the second definition really has take part: the
  // entries past its count are not part of its key.
  if (fields > Second.KeyFieldCount) return false;
  for (int32_t i = 0; i < fields; ++i) {
    const auto at = static_cast<size_t>(i);
    if (Second.KeyFields[at] != First.KeyFields[at]) return false;
    if (CompareDescending && Second.KeyDescendingFields[at] != First.KeyDescendingFields[at]) return false;
  }
  return true;
}

bool TDataCursor::IndexAvailableForFields(uint16_t FieldCount, const uint16_t* FieldList, bool CaseInsensitive,
                                          bool CompareDescending, uint8_t& IndexPos) {
  TIndexDefinition wanted;
  int32_t count = 0;
  while (count < FieldCount && count < kMaxKeyFields && FieldList[count] != 0) {
    wanted.KeyFields[static_cast<size_t>(count)] = FieldList[count];
    ++count;
  }
  if (count == 0) return false;
  wanted.KeyFieldCount = static_cast<uint8_t>(std::min(count, 255));
  wanted.KeyCaseInsensitive = CaseInsensitive;
  const int32_t indexes = FDataTable->GetIndexCount();
  for (int32_t position = kPrimaryIndexPos; position <= indexes; ++position) {
    if (CompareIndexDefinitions(wanted, GetIndexDefinition(position), CompareDescending, true)) {
      IndexPos = static_cast<uint8_t>(position);
      return true;
    }
  }
  return false;
}

bool TDataCursor::Locate(uint16_t FieldCount, const uint16_t* FieldList, const uint8_t* RecordBuffer,
                         bool CaseInsensitive, uint16_t PartialLength, uint8_t* FoundRecord) {
  if (RecordBuffer == nullptr) return false;
  if (GetIsRemote()) {
    // The server chooses the index (or the filter) itself.
    std::vector<uint8_t> numbers(kLocateFieldListSize, 0);
    for (size_t i = 0; i < FieldCount && i < numbers.size() / 2; ++i) {
      numbers[2 * i] = static_cast<uint8_t>(FieldList[i]);
      numbers[2 * i + 1] = static_cast<uint8_t>(FieldList[i] >> 8);
    }
    return RemoteFind(
        kRequestLocate,
        [&](TRemoteCodec& codec) {
          codec.PackU16(FieldCount);
          codec.Pack(numbers.data(), numbers.size());
          codec.Pack(RecordBuffer, static_cast<size_t>(FRecordSize));
          codec.PackBool(CaseInsensitive);
          codec.PackU16(PartialLength);
        },
        FoundRecord);
  }
  int32_t fields = 0;
  while (fields < FieldCount && fields < kMaxKeyFields && FieldList[fields] != 0) ++fields;
  uint8_t position = 0;
  if (IndexAvailableForFields(FieldCount, FieldList, CaseInsensitive, false, position) &&
      (!GetRangeInEffect() || position == FIndexPos)) {
    if (PartialLength > 0) return IndexLocate(position, RecordBuffer, fields - 1, true, PartialLength, FoundRecord);
    return IndexLocate(position, RecordBuffer, fields, false, 0, FoundRecord);
  }
  // Without a fitting index the search is a temporary filter, and the
  // cursor's filters are not built yet.
  DataEngine()->RaiseUnsupported("Locate without an index over the located fields");
}

bool TDataCursor::IndexLocate(uint8_t IndexPos, const uint8_t* RecordBuffer, int32_t FieldCount, bool SoftSeek,
                              uint16_t PartialLength, uint8_t* FoundRecord) {
  if (RecordBuffer == nullptr) return false;
  if (GetIsRemote()) {
    // The index's leading key fields, the partly compared one included.
    const TIndexDefinition& index = GetIndexDefinition(IndexPos);
    const int32_t wanted = FieldCount <= 0 ? kMaxKeyFields : FieldCount + (PartialLength > 0 ? 1 : 0);
    std::vector<uint16_t> fields;
    for (int32_t i = 0; i < kMaxKeyFields && i < wanted && index.KeyFields[static_cast<size_t>(i)] != 0; ++i)
      fields.push_back(index.KeyFields[static_cast<size_t>(i)]);
    return Locate(static_cast<uint16_t>(fields.size()), fields.data(), RecordBuffer, index.KeyCaseInsensitive,
                  PartialLength, FoundRecord);
  }
  if (IndexPos == FIndexPos) {
    if (!Find(false, RecordBuffer, FieldCount, SoftSeek, PartialLength, nullptr)) return false;
    if (FoundRecord != nullptr) std::memcpy(FoundRecord, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
    return true;
  }
  TRangeReadSection section(*this);
  // Another index is searched through a tree of its own, so that the
  // cursor keeps its index and, when nothing is found, its position.
  TKeyInformation keys;
  keys.Assign(IndexPos, GetIndexDefinition(IndexPos), FDataTable->DataFile());
  TIndexTree tree(&FDataTable->IndexFile(), IndexPos, &keys, this);
  tree.SetTotalRecordCount(FDataTable->GetRecordCount());
  std::vector<uint8_t> key(static_cast<size_t>(keys.KeySize()), 0);
  keys.GetKeyValues({RecordBuffer, static_cast<size_t>(FRecordSize)}, key);
  int32_t length = 0;
  if (!SearchTree(*this, tree, keys, key.data(), FieldCount, PartialLength, SoftSeek, length)) return false;
  const int32_t record_number = tree.GetPhysicalRecordNumber();
  if (record_number == 0) return false;
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize), 0);
  ReadRecordInto(record_number, record.data(), 0);
  std::vector<uint8_t> own_key(static_cast<size_t>(std::max<int32_t>(GetBookmarkSize(), 4)), 0);
  if (FIndexTree != nullptr) {
    GetKeyValues(record.data(), own_key.data());
  } else {
    std::memcpy(own_key.data(), &record_number, sizeof record_number);
  }
  FindIndexKey(own_key.data(), true, false);
  RefreshCurrentRecord(0);
  if (!CompareCurrentRecordToKey(own_key.data())) return false;
  if (FoundRecord != nullptr) std::memcpy(FoundRecord, FCurrentRecord->Data(), static_cast<size_t>(FRecordSize));
  return true;
}

}  // namespace nuxtor
