/*
 * Turns a parameter block into codec items and back. Packing walks the definitions twice, first to
 * send them all and then to send each one's slot from the record, with a BLOB's bytes right behind
 * its slot. Unpacking relies on that order: the definitions give the record's size before the
 * first slot is read. BLOB slots are relinked on arrival, so an index needs to be valid only
 * within its own block, and a failed read hands back an empty block.
 */
#include "engine/storage/parameter_block.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "engine/storage/byte_order.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_request.h"

namespace nuxtor {

namespace {

// A BLOB slot: null flag, 4-byte length, 4-byte index into the BLOB copies.
constexpr size_t kBlobLengthOffset = 1;
constexpr size_t kBlobIndexOffset = 5;
constexpr size_t kBlobSlotSize = 9;

// Appends to the definitions and BLOBs, so the block must come in empty. An error can leave it
// half filled; UnpackParameterBlock clears it then.
void ReadBlock(TRemoteCodec& codec, TParameterBlock& block) {
  const uint16_t count = codec.UnpackU16();
  // Each definition is a 4-byte length and 768 bytes: a count the request
  // cannot hold is damage, not a reason to allocate.
  if (count > kMaxBlockParameters ||
      static_cast<int64_t>(count) * (kFieldDefinitionSize + 4) > std::max<int64_t>(codec.RemainingReplySize(), 0)) {
    NUXTORError(NUXTOR_UNCOMPRESS);
  }
  std::vector<uint8_t> area;
  size_t record_size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (codec.UnpackBytes(area) != kFieldDefinitionSize) NUXTORError(NUXTOR_UNCOMPRESS);
    block.Definitions.push_back(UnpackFieldDefinition(area.data(), TFieldPacking::Complete));
    // The extra byte is the null flag: data sizes 4 and 8 give slots of 5 and 9 bytes and a record
    // of 14.
    record_size += static_cast<size_t>(block.Definitions.back().DataSize) + 1;
  }
  // Every slot travels in the block.
  if (record_size > static_cast<size_t>(std::max<int64_t>(codec.RemainingReplySize(), 0))) {
    NUXTORError(NUXTOR_UNCOMPRESS);
  }
  block.Record.assign(record_size, 0);
  std::vector<uint8_t> slot;
  for (const TFieldDefinition& definition : block.Definitions) {
    const size_t slot_size = static_cast<size_t>(definition.DataSize) + 1;
    if (static_cast<size_t>(codec.UnpackBytes(slot)) != slot_size ||
        !FieldFits(record_size, definition.Offset, slot_size)) {
      NUXTORError(NUXTOR_UNCOMPRESS);
    }
    if (definition.DataType == kFieldTypeBlob) {
      if (slot_size < kBlobSlotSize) NUXTORError(NUXTOR_UNCOMPRESS);
      std::vector<uint8_t> blob;
      codec.UnpackBytes(blob);
      WriteI32(slot, kBlobLengthOffset, static_cast<int32_t>(blob.size()));
      // BLOBs arrive in slot order, so the sender's index gives way to the place the bytes take
      // here: the first BLOB gets 0 even if it was sent as 3.
      WriteI32(slot, kBlobIndexOffset, static_cast<int32_t>(block.Blobs.size()));
      block.Blobs.push_back(std::move(blob));
    }
    std::memcpy(block.Record.data() + definition.Offset, slot.data(), slot_size);
  }
}

}  // namespace

void PackParameterBlock(TRemoteCodec& codec, const TParameterBlock& block) {
  codec.PackU16(static_cast<uint16_t>(block.Definitions.size()));
  uint8_t area[kFieldDefinitionSize];
  for (const TFieldDefinition& definition : block.Definitions) {
    PackFieldDefinition(definition, area, TFieldPacking::Complete);
    codec.Pack(area, sizeof area);
  }
  for (const TFieldDefinition& definition : block.Definitions) {
    const size_t slot_size = static_cast<size_t>(definition.DataSize) + 1;
    if (!FieldFits(block.Record.size(), definition.Offset, slot_size)) NUXTORError(NUXTOR_COMPRESS);
    const uint8_t* slot = block.Record.data() + definition.Offset;
    if (definition.DataType != kFieldTypeBlob) {
      codec.Pack(slot, slot_size);
      continue;
    }
    // The slot names its BLOB by index; the length travels as the copy's own.
    if (slot_size < kBlobSlotSize) NUXTORError(NUXTOR_COMPRESS);
    const int32_t index = ReadI32(std::span<const uint8_t>(slot, slot_size), kBlobIndexOffset);
    static const std::vector<uint8_t> kNoBlob;
    // A null slot or an index outside the copies sends an empty BLOB, because the reader expects
    // an item after each BLOB slot.
    const std::vector<uint8_t>& blob = slot[0] != 0 && index >= 0 && static_cast<size_t>(index) < block.Blobs.size()
                                           ? block.Blobs[static_cast<size_t>(index)]
                                           : kNoBlob;
    // The length is patched in a copy, as the block is const.
    std::vector<uint8_t> copy(slot, slot + slot_size);
    WriteI32(copy, kBlobLengthOffset, static_cast<int32_t>(blob.size()));
    codec.Pack(copy.data(), copy.size());
    codec.Pack(blob.data(), blob.size());
  }
}

void UnpackParameterBlock(TRemoteCodec& codec, TParameterBlock& block) {
  block = TParameterBlock{};
  try {
    ReadBlock(codec, block);
  } catch (...) {
    block = TParameterBlock{};
    throw;
  }
}

}  // namespace nuxtor
