// TStream and TMemoryStream: byte streams with a 64-bit position, through
// which BLOB fields are read and written.
//
// Invariants:
//  1. Position() is never negative: a seek to a negative position raises
//     EDatabaseError and leaves the position as it was.
//  2. A position past the end is allowed; writing there fills the gap with
//     zero bytes (TMemoryStream), reading there gives 0 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/base_file.h"  // TSeekOrigin, the engine's own

namespace nuxtor {

inline constexpr TSeekOrigin soBeginning = SeekFromBeginning;
inline constexpr TSeekOrigin soCurrent = SeekFromCurrent;
inline constexpr TSeekOrigin soEnd = SeekFromEnd;

class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Up to `count` bytes into `buffer`; returns the bytes read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes; returns the bytes written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new one (invariant 1).
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t new_size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t value) { Seek(value, soBeginning); }
  // Read or write exactly `count` bytes, else "Stream read error" /
  // "Stream write error" (EDatabaseError).
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes of `source` from its position (0: all of it from
  // its beginning); returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
  // The rest of the stream from the position.
  std::vector<uint8_t> ReadAll();

 protected:
  // The position `offset` from `origin` for a stream at `position` of
  // `size` bytes; raises for a negative result.
  static int64_t ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  // Grows with zero bytes or cuts; the position stays.
  void SetSize(int64_t new_size) override;

  void Clear();
  // Replaces the contents with all of `stream` (from its beginning); the
  // position becomes 0.
  void LoadFromStream(TStream& stream);
  // Writes all the contents to `stream` at its position.
  void SaveToStream(TStream& stream) const;
  const std::vector<uint8_t>& Memory() const { return FData; }

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

}  // namespace nuxtor
