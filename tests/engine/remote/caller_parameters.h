// A statement caller's parameters as TQueryStatement::ExecuteStatement
// takes them, for tests of the remote statement.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"

namespace remote_test {

// Caller's parameters: 768-byte definitions and a buffer holding each slot
// at its definition's offset (a BLOB's: length, padding, and at 8 an 8-byte
// pointer).
struct TCallerParameters {
  std::vector<std::vector<uint8_t>> Definitions;
  std::vector<const uint8_t*> Pointers;
  std::vector<uint8_t> Buffer;
  void Add(uint8_t type, uint8_t sub_type, int32_t size, const std::vector<uint8_t>& slot) {
    nuxtor::TFieldDefinition field;
    field.DataType = type;
    field.SubType = sub_type;
    field.DataSize = size;
    field.Offset = static_cast<int32_t>(Buffer.size());
    Definitions.emplace_back(768);
    nuxtor::PackFieldDefinition(field, Definitions.back().data(), nuxtor::TFieldPacking::Complete);
    Buffer.insert(Buffer.end(), slot.begin(), slot.end());
  }
  void AddBlob(uint8_t sub_type, const std::string* text) {
    std::vector<uint8_t> slot(17, 0);
    if (text != nullptr) {
      slot[0] = 1;
      const int32_t length = static_cast<int32_t>(text->size());
      const char* data = text->data();
      std::memcpy(&slot[1], &length, 4);
      std::memcpy(&slot[9], &data, sizeof data);
    }
    Add(3, sub_type, 16, slot);
  }
  const uint8_t* const* Table() {
    Pointers.clear();
    for (const std::vector<uint8_t>& definition : Definitions) Pointers.push_back(definition.data());
    return Pointers.data();
  }
};

}  // namespace remote_test
