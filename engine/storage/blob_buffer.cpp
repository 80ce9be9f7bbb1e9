/*
 * Resizes, loads and converts a BLOB value while keeping FSize equal to the length of FBuffer.
 * Compress and Decompress replace the bytes in place and record no form, so callers must pair them
 * and set the field definition first; neither touches the dirty flag.
 */
#include "engine/storage/blob_buffer.h"

#include <cstdint>
#include <utility>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

TBlobBuffer::TBlobBuffer(TDataCursor* data_cursor) : FDataCursor(data_cursor) {}

void TBlobBuffer::SetSize(int32_t size) {
  if (size < 0) size = 0;
  if (size == FSize) return;
  FIsDirty = true;
  FBuffer.resize(static_cast<size_t>(size), 0);
  if (size < FSize) FBuffer.shrink_to_fit();
  FSize = size;
}

void TBlobBuffer::IncUseCount() {
  // Stops at 65,535 instead of wrapping to 0, which would make a value in use look unused.
  if (FUseCount < UINT16_MAX) ++FUseCount;
}

void TBlobBuffer::DecUseCount() {
  if (FUseCount > 0) --FUseCount;
}

void TBlobBuffer::SaveBuffer() {
  FOldBuffer = FBuffer;
  FOldSize = FSize;
}

int32_t TBlobBuffer::CompressionLevel() const {
  return FFieldDefinition != nullptr ? FFieldDefinition->Compression : 0;
}

void TBlobBuffer::TakeStored(std::vector<uint8_t> stored, uint16_t error_code) {
  // A value is addressed with 32-bit sizes everywhere after this.
  if (stored.size() > static_cast<size_t>(INT32_MAX)) NUXTORError(error_code);
  // The size is taken before the move, which leaves the source vector without its bytes.
  FSize = static_cast<int32_t>(stored.size());
  FBuffer = std::move(stored);
}

void TBlobBuffer::Compress() {
  const int32_t level = CompressionLevel();
  if (level == 0 || FSize <= 0) return;
  TakeStored(DataEngine()->Compress(FBuffer.data(), static_cast<size_t>(FSize), level), NUXTOR_COMPRESS);
}

void TBlobBuffer::Decompress() {
  if (CompressionLevel() == 0 || FSize <= 0) return;
  TakeStored(DataEngine()->Decompress(FBuffer.data(), static_cast<size_t>(FSize)), NUXTOR_UNCOMPRESS);
}

void TBlobBuffer::LoadValue(std::vector<uint8_t> value) {
  TakeStored(std::move(value), NUXTOR_MEMOCORRUPT);
  FIsDirty = false;
}

}  // namespace nuxtor
