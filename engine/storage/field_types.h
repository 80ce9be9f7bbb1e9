// Field-type rules shared by the table files and the cursor: the size a
// field takes in a record and in a key, and which constant texts a field
// of a type accepts as default, minimum or maximum.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/field_definition.h"

namespace nuxtor {

// Subtypes that change how a field is treated.
inline constexpr uint8_t kWideStringSubType = 32;
inline constexpr uint8_t kMemoSubType = 22;
inline constexpr uint8_t kAutoIncSubType = 29;

// The bytes a field's value takes in a record by DataType, SubType and
// Length, counted in 32 bits: a wide text of 40,000 characters needs
// 80,001, which no 16-bit DataSize can hold.
int32_t CalculateFieldDataSize(const TFieldDefinition& field);
// Sets DataSize from CalculateFieldDataSize, held at 65,535 when larger
// (never wrapped), so a record-length check still sees a field too large
// for any record.
void UpdateFieldSize(TFieldDefinition& field);
// Copies Decimals into DataDecimals.
void UpdateFieldDecimals(TFieldDefinition& field);
// Bytes of the field's value in an index key (its not-null byte excluded):
// 8 for DECIMAL, else DataSize.
int32_t GetIndexedSize(const TFieldDefinition& field);
// True when `text` is a valid constant of the type `data_type` for a
// default, minimum or maximum (empty texts always are).
bool VerifyBasicExpression(std::string_view text, uint8_t data_type);

}  // namespace nuxtor
