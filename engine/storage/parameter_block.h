// The parameter block of server procedures and remote statements, and its
// wire form, read and written the same way by the client and the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/field_definition.h"

namespace nuxtor {

class TRemoteCodec;

// Parameters of a server procedure or a statement: definitions, a record
// buffer holding each slot at its definition's offset, and the BLOB copies
// that BLOB slots point to by index (bytes 5-8 of the 9-byte slot).
struct TParameterBlock {
  std::vector<TFieldDefinition> Definitions;
  std::vector<uint8_t> Record;
  std::vector<std::vector<uint8_t>> Blobs;
};

// Most parameters a block read from the wire may hold.
inline constexpr uint16_t kMaxBlockParameters = 1024;

// The count (2 bytes), one 768-byte definition item per parameter, then per
// parameter its slot (data size + 1 bytes) and, for a BLOB, an item with the
// BLOB's bytes. A slot outside the record raises 15001.
void PackParameterBlock(TRemoteCodec& codec, const TParameterBlock& block);
// Reads what PackParameterBlock wrote; every count and size is checked
// against the bytes left, and a count above kMaxBlockParameters, a short
// item or a slot outside the record raises 15002 (`block` left empty).
void UnpackParameterBlock(TRemoteCodec& codec, TParameterBlock& block);

}  // namespace nuxtor
