/*
 * Builds exact-length transfers, copying and size queries on the virtual Read, Write and Seek, and
 * implements those three over a byte vector for the memory stream. Every transfer starts at the
 * current position and advances it, so callers seek first when they need another place.
 */
#include "engine/dataset/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/engine_error.h"

namespace nuxtor {

int64_t TStream::Size() {
  // Measures by seeking to the end, so the old position is noted first and restored afterwards.
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count never reaches Read, so the buffer may then be null. On a short read the bytes
  // already obtained stay consumed.
  if (count != 0 && Read(buffer, count) != count) throw EDatabaseError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EDatabaseError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer holds at most 64 KiB: 150000 bytes travel as 65536, 65536 and 18928.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(count, 64 * 1024)));
  int64_t copied = 0;
  while (copied < count) {
    const int64_t part = std::min<int64_t>(count - copied, static_cast<int64_t>(chunk.size()));
    source.ReadBuffer(chunk.data(), part);
    WriteBuffer(chunk.data(), part);
    copied += part;
  }
  return copied;
}

std::vector<uint8_t> TStream::ReadAll() {
  // A position past the end would give a negative rest, hence the floor of 0.
  const int64_t rest = std::max<int64_t>(0, Size() - Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  bytes.resize(static_cast<size_t>(Read(bytes.data(), rest)));
  return bytes;
}

int64_t TStream::ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size) {
  int64_t base = 0;
  if (origin == soCurrent) base = position;
  if (origin == soEnd) base = size;
  // The overflow test comes first so that the sum is evaluated only when it fits; with a
  // non-negative base, a negative offset cannot overflow.
  if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
    throw EDatabaseError("Invalid stream position");
  return base + offset;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  if (count <= 0 || FPosition >= size) return 0;
  const int64_t bytes = std::min(count, size - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(bytes));
  FPosition += bytes;
  return bytes;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t end = FPosition + count;
  // Grows only when the write passes the end. With 3 bytes stored and position 5, writing 2 gives
  // size 7, with bytes 3 and 4 zero.
  if (end > Size()) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = ResolveSeek(offset, origin, FPosition, Size());
  return FPosition;
}

void TMemoryStream::SetSize(int64_t new_size) {
  if (new_size < 0) throw EDatabaseError("Invalid stream size");
  FData.resize(static_cast<size_t>(new_size));
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  // Reads into a separate vector, so a failed read leaves the old contents and position intact.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream.ReadBuffer(data.data(), size);
  FData = std::move(data);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
  stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

}  // namespace nuxtor
