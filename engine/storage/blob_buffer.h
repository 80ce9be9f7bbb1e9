// TBlobBuffer: one BLOB value held in memory for a cursor, handed out as a
// BLOB handle. It holds the value, the copy taken when it was opened, the
// chain it came from, and compresses or decompresses the stored bytes at
// the field's compression level.
//
// States: clean (as read) -> dirty (changed by SetSize or its holder) ->
// clean again when its owner wrote it. The use count never goes below 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/safe_object.h"

namespace nuxtor {

class TDataCursor;

class TBlobBuffer : public TSafeObject {
 public:
  explicit TBlobBuffer(TDataCursor* data_cursor);
  ~TBlobBuffer() override = default;

  // Resizes the value when `size` differs (growing zero-fills, shrinking
  // frees the tail; 0 or less empties it) and marks it dirty.
  void SetSize(int32_t size);
  void IncUseCount();
  void DecUseCount();
  // Keeps a copy of the value as the old value.
  void SaveBuffer();
  // Replaces the value by its compressed form when the field compresses
  // and the value is not empty (15001 on failure).
  void Compress();
  // Replaces the stored bytes by the value when the field compresses and
  // they are not empty (15002 on failure).
  void Decompress();
  // Takes `value` as the value just read: clean afterwards.
  void LoadValue(std::vector<uint8_t> value);

  TDataCursor* DataCursor() const { return FDataCursor; }
  bool IsDirty() const { return FIsDirty; }
  void SetDirty(bool value) { FIsDirty = value; }
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t value) { FSignature = value; }
  const TFieldDefinition* FieldDefinition() const { return FFieldDefinition; }
  void SetFieldDefinition(const TFieldDefinition* value) { FFieldDefinition = value; }
  int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(int32_t value) { FBlockNumber = value; }
  int32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(int32_t value) { FRecordNumber = value; }
  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  int32_t Size() const { return FSize; }
  const uint8_t* OldBuffer() const { return FOldBuffer.data(); }
  int32_t OldSize() const { return FOldSize; }
  uint8_t OpenMode() const { return FOpenMode; }
  void SetOpenMode(uint8_t value) { FOpenMode = value; }
  uint16_t UseCount() const { return FUseCount; }
  bool EngineAllocated() const { return FEngineAllocated; }
  void SetEngineAllocated(bool value) { FEngineAllocated = value; }
  int32_t RemoteID() const { return FRemoteID; }
  void SetRemoteID(int32_t value) { FRemoteID = value; }

 private:
  // The field's compression level, 0 when it stores values as they are.
  int32_t CompressionLevel() const;
  void TakeStored(std::vector<uint8_t> stored, uint16_t error_code);

  TDataCursor* FDataCursor;
  bool FIsDirty = false;
  int32_t FSignature = 0;
  const TFieldDefinition* FFieldDefinition = nullptr;
  int32_t FBlockNumber = 0;
  int32_t FRecordNumber = 0;
  std::vector<uint8_t> FBuffer;
  int32_t FSize = 0;
  std::vector<uint8_t> FOldBuffer;
  int32_t FOldSize = 0;
  uint8_t FOpenMode = 0;
  uint16_t FUseCount = 0;
  bool FEngineAllocated = false;
  int32_t FRemoteID = 0;
};

}  // namespace nuxtor
