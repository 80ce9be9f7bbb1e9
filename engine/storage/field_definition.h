// TFieldDefinition: one field of a table, as callers describe it, as the
// data file stores it and as remote requests carry it (768 bytes).
//
// In memory it is a plain struct; it crosses a file or a socket only through
// PackFieldDefinition / UnpackFieldDefinition, which place every field at its
// fixed offset.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {

// Case conversion of a string field on write (TFieldDefinition::CharCase).
enum TFieldCharCase : uint8_t { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };

inline constexpr int32_t kFieldDefinitionSize = 768;
inline constexpr int32_t kMaxFieldCount = 1024;
inline constexpr int32_t kMaxBlobFieldCount = 128;

// Field type codes.
inline constexpr uint8_t kFieldTypeString = 1;
inline constexpr uint8_t kFieldTypeDate = 2;
inline constexpr uint8_t kFieldTypeBlob = 3;
inline constexpr uint8_t kFieldTypeBoolean = 4;
inline constexpr uint8_t kFieldTypeSmallInt = 5;
inline constexpr uint8_t kFieldTypeInteger = 6;
inline constexpr uint8_t kFieldTypeFloat = 7;
inline constexpr uint8_t kFieldTypeBCD = 8;
inline constexpr uint8_t kFieldTypeBytes = 9;
inline constexpr uint8_t kFieldTypeTime = 10;
inline constexpr uint8_t kFieldTypeTimeStamp = 11;
inline constexpr uint8_t kFieldTypeWord = 12;
inline constexpr uint8_t kFieldTypeVarBytes = 15;
inline constexpr uint8_t kFieldTypeLargeInt = 18;

struct TFieldDefinition {
  uint16_t FieldNum = 0;
  std::string FieldName;  // at most 60 characters on disk
  std::string Description;  // at most 100
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t DataSize = 0;  // bytes of the value in the record (not-null byte excluded)
  uint8_t DataDecimals = 0;
  uint16_t Offset = 0;  // of the not-null byte within the record
  bool Required = false;
  uint8_t CharCase = 0;
  std::string Minimum;  // at most 100 each
  std::string Maximum;
  std::string Default;
  uint8_t Compression = 0;
  bool ExpressionField = false;
  const void* ExpressionTokens = nullptr;  // compiled calculation; never leaves the process
  bool Hidden = false;
  std::string FieldOrigin;  // at most 100
  uint16_t OriginFieldNum = 0;
  uint16_t FieldPos = 0;
  std::string FieldDatabaseOrigin;  // at most 100
};

// Which fields travel: the data file keeps only the stored ones (the
// expression, origin and position fields are written as zero); remote
// requests carry all of them except the in-process expression tokens.
enum class TFieldPacking { Stored, Complete };

// Writes `definition` into the 768 bytes at `area`; texts longer than their
// capacity are cut, unused bytes are zero.
void PackFieldDefinition(const TFieldDefinition& definition, uint8_t* area, TFieldPacking packing);

// Reads the 768 bytes at `area`; fields that `packing` does not keep come
// back cleared, and a length byte beyond a text's capacity is cut to it.
TFieldDefinition UnpackFieldDefinition(const uint8_t* area, TFieldPacking packing);

}  // namespace nuxtor
