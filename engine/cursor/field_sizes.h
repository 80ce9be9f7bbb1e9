// The sizes a field takes in a record and in an index key, and the key size
// of an index. Every size is counted in 32 bits: a caller that sums fields
// (a record's running offset, a key's length) sees the true total and can
// refuse it, instead of a 16-bit total that wrapped back into range.
//
// UpdateFieldSize, UpdateFieldDecimals, GetIndexedSize and
// CalculateFieldDataSize live with the table files (field_types.h) and are
// reached through this header too.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/field_types.h"

namespace nuxtor {

// The data size of a value of a type when no field fixes it (results of
// expressions and custom functions): text 513, wide text 256, GUID 39,
// BLOB 513, bytes and var-bytes 513, fixed-size types their size, unknown
// types 0.
int32_t GetDefaultDataSize(uint8_t data_type, uint8_t sub_type);

// Bytes a stored field takes in a record: its null flag and its value.
int32_t GetFieldRecordSize(const TFieldDefinition& field);

// Bytes one key field takes in a key, its not-null byte included:
// 5 for the RecordID pseudo-field (65535), 17 for RecordHash (65534), else
// GetIndexedSize + 1 of `field`.
// REQUIRES: `field` is the definition of `key_field` unless it is a
// pseudo-field number.
int32_t GetKeyFieldSize(uint16_t key_field, const TFieldDefinition* field);

// The largest sum of key-field bytes an index may have with that index page
// size: 4,106, and no more than a third of a page's entry area, so that a
// page always holds three keys.
int32_t GetMaxKeyFieldsSize(int32_t index_page_size);

// The KeySize of an index from the sum of its key-field bytes: a non-unique
// index adds 4 for the record ID that keeps its keys distinct.
int32_t GetKeySize(int32_t key_fields_size, bool unique);

// Raises 10026 (invalid key size) naming the index and table unless
// 1 <= key_fields_size <= GetMaxKeyFieldsSize(index_page_size).
void CheckKeyFieldsSize(int32_t key_fields_size, int32_t index_page_size, std::string_view index_name,
                        std::string_view table_name, std::string_view database_name);

}  // namespace nuxtor
