/*
 * Works out byte counts from type codes and field definitions, keeping no state between calls. Key
 * sizes build up in steps: GetKeyFieldSize gives one field's share, the caller adds the shares,
 * and that one sum feeds both CheckKeyFieldsSize and GetKeySize.
 */
#include "engine/cursor/field_sizes.h"

#include <algorithm>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"

namespace nuxtor {
namespace {

constexpr uint8_t kGUIDSubType = 50;
constexpr int32_t kDefaultTextSize = 513;
constexpr int32_t kDefaultWideTextSize = 256;
constexpr int32_t kGUIDTextSize = 39;

}  // namespace

int32_t GetDefaultDataSize(uint8_t data_type, uint8_t sub_type) {
  switch (data_type) {
    case kFieldTypeString:
      // The sub type matters for strings alone; one that matches neither test gets the plain text
      // size.
      if (sub_type == kWideStringSubType) return kDefaultWideTextSize;
      if (sub_type == kGUIDSubType) return kGUIDTextSize;
      return kDefaultTextSize;
    case kFieldTypeBlob:
    case kFieldTypeBytes:
    case kFieldTypeVarBytes:
      return kDefaultTextSize;
    case kFieldTypeDate:
    case kFieldTypeInteger:
    case kFieldTypeTime:
      return 4;
    case kFieldTypeBoolean:
    case kFieldTypeSmallInt:
    case kFieldTypeWord:
      return 2;
    case kFieldTypeFloat:
    case kFieldTypeTimeStamp:
    case kFieldTypeLargeInt:
      return 8;
    case kFieldTypeBCD:
      return 34;
    default:
      return 0;
  }
}

int32_t GetFieldRecordSize(const TFieldDefinition& field) { return CalculateFieldDataSize(field) + 1; }

// The pseudo-field numbers are tested first, so `field` may be null for them; any other number
// dereferences it.
int32_t GetKeyFieldSize(uint16_t key_field, const TFieldDefinition* field) {
  if (key_field == kRecordIDKeyField) return kRecordIDKeyBytes;
  if (key_field == kRecordHashKeyField) return kRecordHashKeyBytes;
  return GetIndexedSize(*field) + 1;
}

// The division rounds down: an entry area of 1,000 bytes allows 333, and from 12,318 bytes up the
// fixed cap decides.
int32_t GetMaxKeyFieldsSize(int32_t index_page_size) {
  return std::min(kMaxKeyFieldBytes, IndexPageBufferSize(index_page_size) / 3);
}

// Expects the bare sum: 20 gives 24 when non-unique, and passing 24 back in would count the record
// ID twice.
int32_t GetKeySize(int32_t key_fields_size, bool unique) { return key_fields_size + (unique ? 0 : 4); }

void CheckKeyFieldsSize(int32_t key_fields_size, int32_t index_page_size, std::string_view index_name,
                        std::string_view table_name, std::string_view database_name) {
  // Both bounds are inclusive, and a sum of 0, as from an empty field list, is refused.
  if (key_fields_size >= 1 && key_fields_size <= GetMaxKeyFieldsSize(index_page_size)) return;
  DataEngine()->RaiseError(NUXTOR_INVALIDKEY, "", "", database_name, table_name, "", index_name, "", "", "", 0, 0);
}

}  // namespace nuxtor
