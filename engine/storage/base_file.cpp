/*
 * Implements files shared by several handles, each with its own position: bookkeeping alone,
 * content in memory, or content on disk. TBaseFile keeps handles, size and a sorted list of locked
 * regions, but moves no data. TMemoryFile lets the base settle how many bytes move, then copies
 * them to or from chunks, or a spill file once the memory budget is exceeded. TPhysicalFile shares
 * one OS descriptor among its handles. Nested calls enter FFileSection again, so it must be
 * re-enterable by its thread; FLockSection guards the locks and is taken second where both are
 * held.
 */
#include "engine/storage/base_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <unistd.h>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

using FileGuard = std::lock_guard<TCriticalSection>;

// The negated engine code of this thread's last OS failure, which the
// engine also keeps for the error raised from it.
int32_t LastOSFailure() { return -DataEngine()->OSError(); }

}  // namespace

// ---------------------------------------------------------------------------
// TBaseFile

TBaseFile::TBaseFile(std::string file_name) : FFileName(std::move(file_name)) {}

TBaseFile::~TBaseFile() = default;

// Callers hold FFileSection. Numbers only go up, so this object does not give out a closed
// handle's number again. Failure is a negative engine code, hence the callers' tests of the sign.
int32_t TBaseFile::AddHandle() {
  if (FUseCount == std::numeric_limits<uint16_t>::max() || FLastHandle == std::numeric_limits<int32_t>::max()) {
    return -static_cast<int32_t>(NUXTOR_OSEMFILE);
  }
  FHandlesList.push_back(TFileHandleRecord{++FLastHandle, 0});
  ++FUseCount;
  return FLastHandle;
}

// The pointer leads into the list, which opening or closing a handle may rearrange: use it only
// while FFileSection is held.
TFileHandleRecord* TBaseFile::FindHandle(int32_t handle) {
  for (TFileHandleRecord& record : FHandlesList) {
    if (record.Handle == handle) return &record;
  }
  return nullptr;
}

int64_t TBaseFile::GetFileSize() {
  FileGuard guard(FFileSection);
  return FFileSize;
}

int32_t TBaseFile::CreateNew() {
  FileGuard guard(FFileSection);
  const int32_t handle = AddHandle();
  if (handle > 0) FFileSize = 0;
  return handle;
}

int32_t TBaseFile::Open() {
  FileGuard guard(FFileSection);
  return AddHandle();
}

void TBaseFile::Close(int32_t handle) {
  FileGuard guard(FFileSection);
  auto found = std::find_if(FHandlesList.begin(), FHandlesList.end(),
                            [handle](const TFileHandleRecord& record) { return record.Handle == handle; });
  if (found == FHandlesList.end()) return;
  FHandlesList.erase(found);
  --FUseCount;
  if (FUseCount == 0) {
    // Like the OS's locks on a closed descriptor: a lock its holder failed
    // to release must not outlive every handle of the file.
    FileGuard locks(FLockSection);
    FLocksList.clear();
  }
}

int32_t TBaseFile::Rename(const std::string& new_name) {
  FileGuard guard(FFileSection);
  FFileName = new_name;
  return 0;
}

int32_t TBaseFile::Delete() { return 0; }

// Moves the position and returns the count without touching the buffer; TMemoryFile copies the
// bytes afterwards. At size 100 and position 90, a request for 30 delivers 10.
int64_t TBaseFile::Read(int32_t handle, void*, int64_t count) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr || count <= 0 || record->FilePos < 0 || record->FilePos > FFileSize) return 0;
  const int64_t delivered = std::min(count, FFileSize - record->FilePos);
  record->FilePos += delivered;
  return delivered;
}

int64_t TBaseFile::Write(int32_t handle, const void*, int64_t count) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr) return 0;
  if (count < 0 || record->FilePos < 0 || count > std::numeric_limits<int64_t>::max() - record->FilePos) {
    OSSetLastError(EINVAL);
    return -1;
  }
  // A write of zero bytes sets the size to the position, shrinking or growing the file.
  if (count == 0) {
    FFileSize = record->FilePos;
    return 0;
  }
  record->FilePos += count;
  FFileSize = std::max(FFileSize, record->FilePos);
  return count;
}

bool TBaseFile::Flush(int32_t) { return true; }

int64_t TBaseFile::Seek(int32_t handle, int64_t position, int32_t origin) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr) return 0;
  int64_t base = 0;
  switch (origin) {
    case SeekFromBeginning: base = 0; break;
    case SeekFromCurrent: base = record->FilePos; break;
    // Asks GetFileSize and not FFileSize, because TPhysicalFile takes its size from the OS and
    // does not maintain the field.
    case SeekFromEnd: base = GetFileSize(); break;
    default: return record->FilePos;
  }
  int64_t target = 0;
  // An overflowing target leaves the position as it was. A target below zero is stored, and reads
  // from there deliver 0 bytes.
  if (__builtin_add_overflow(base, position, &target)) return record->FilePos;
  record->FilePos = target;
  return target;
}

// On false, `index` is the place where a region starting at `offset` keeps the list sorted; Lock
// inserts there. FLockSection must be held.
bool TBaseFile::FindLock(int64_t offset, int32_t& index) const {
  auto place = std::lower_bound(FLocksList.begin(), FLocksList.end(), offset,
                                [](const TLockRecord& record, int64_t value) { return record.BeginOffset < value; });
  index = static_cast<int32_t>(place - FLocksList.begin());
  return place != FLocksList.end() && place->BeginOffset == offset;
}

bool TBaseFile::Lock(int64_t offset, int64_t length) {
  FileGuard guard(FLockSection);
  if (length <= 0 || offset < 0 || length - 1 > std::numeric_limits<int64_t>::max() - offset) return false;
  const int64_t last = offset + (length - 1);
  int32_t index = 0;
  // Regions are sorted and disjoint, so checking the two neighbours is enough. With 100-109
  // locked, 105-107 gets index 1 and meets the end 109, 90-100 gets index 0 and meets the start
  // 100, and 110 is free. No owner is recorded, so locking one's own region again fails too.
  if (FindLock(offset, index)) return false;
  if (index > 0 && FLocksList[index - 1].EndOffset >= offset) return false;
  if (index < static_cast<int32_t>(FLocksList.size()) && last >= FLocksList[index].BeginOffset) return false;
  FLocksList.insert(FLocksList.begin() + index, TLockRecord{offset, last, length});
  return true;
}

// The region is found by its start alone and released whole; the length is ignored.
bool TBaseFile::Unlock(int64_t offset, int64_t) {
  FileGuard guard(FLockSection);
  int32_t index = 0;
  if (!FindLock(offset, index)) return false;
  FLocksList.erase(FLocksList.begin() + index);
  return true;
}

// Releases `count` one-byte regions in a row or none, as the loop checks them all before anything
// is erased. With bytes 5, 6 and 7 locked singly, offset 5 and count 3 free all three; a gap or a
// longer region among them leaves the list alone.
bool TBaseFile::UnlockBytes(int64_t offset, int64_t count) {
  FileGuard guard(FLockSection);
  int32_t index = 0;
  if (count <= 0 || !FindLock(offset, index) || count > static_cast<int64_t>(FLocksList.size()) - index) return false;
  // Sorted and never overlapping: the bytes are the next `count` regions.
  for (int64_t i = 0; i < count; ++i) {
    const TLockRecord& region = FLocksList[static_cast<size_t>(index + i)];
    if (region.BeginOffset != offset + i || region.EndOffset != offset + i) return false;
  }
  FLocksList.erase(FLocksList.begin() + index, FLocksList.begin() + index + count);
  return true;
}

// Gives the handle's index in FHandlesList, not its position in the file.
int32_t TBaseFile::GetHandlePos(int32_t handle) const {
  if (FUseCount == 0) return -1;
  for (size_t i = 0; i < FHandlesList.size(); ++i) {
    if (FHandlesList[i].Handle == handle) return static_cast<int32_t>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// TMemoryFile

std::atomic<int64_t> gHeldResultBytes{0};

TMemoryFile::TMemoryFile(std::string file_name) : TBaseFile(std::move(file_name)) {}

// Chunks go through DropChunks so that their bytes leave gHeldResultBytes, which outlives this
// file.
TMemoryFile::~TMemoryFile() {
  DropChunks(0);
  if (FSpillHandle >= 0) OSFileClose(FSpillHandle);
}

int64_t TMemoryFile::HeldResultBytes() { return gHeldResultBytes.load(); }

// Chunks already held are counted here, because DropChunks subtracts them once FSpillable is set;
// a second call must not count them again. The directory is joined to the file name as it stands,
// so it has to end with a separator.
void TMemoryFile::SetSpillDirectory(std::string directory) {
  FileGuard guard(FFileSection);
  if (FSpillable) return;
  FSpillable = true;
  FSpillDirectory = std::move(directory);
  gHeldResultBytes += FileBufferSize();
}

void TMemoryFile::DropChunks(size_t chunks) {
  if (chunks >= FFileBuffers.size()) return;
  if (FSpillable) gHeldResultBytes -= static_cast<int64_t>(FFileBuffers.size() - chunks) * ChunkSize;
  FFileBuffers.resize(chunks);
}

// Moves the content to a temporary file and only then frees the chunks. On failure the chunks, the
// size and the byte count are unchanged, so the file stays usable in memory.
bool TMemoryFile::Spill() {
  static std::atomic<uint32_t> counter{0};
  const std::string name = FSpillDirectory + "kelvo-spill-" + std::to_string(OSGetProcessID()) + "-" +
                           std::to_string(counter++) + ".tmp";
  const int32_t fd = OSFileCreate(name, true, false);
  if (fd < 0) return false;
  ::unlink(name.c_str());  // nameless from the start: nothing outlives the process
  int64_t position = 0;
  for (const auto& chunk : FFileBuffers) {
    const int64_t span = std::min(ChunkSize, FFileSize - position);
    if (span <= 0) break;
    if (OSFileWriteAt(fd, position, chunk.get(), span) != span) {
      // Saved because closing the descriptor may change the last error, which should still tell
      // why the write failed.
      const int32_t error_number = OSLastError();
      OSFileClose(fd);
      OSSetLastError(error_number);
      return false;
    }
    position += span;
  }
  FSpillHandle = fd;
  DropChunks(0);
  return true;
}

// Only makes room: a smaller size above zero frees nothing, which is left to DropChunks. It may
// switch the file to its spill file, so callers must look at FSpillHandle afterwards. False comes
// only from a failed Spill; lack of memory is thrown.
bool TMemoryFile::ResizeFileBuffer(int64_t new_size) {
  if (FSpillHandle >= 0) return true;
  if (new_size <= 0) {
    DropChunks(0);
    return true;
  }
  const int64_t chunks = (new_size + ChunkSize - 1) / ChunkSize;
  const int64_t more = chunks - static_cast<int64_t>(FFileBuffers.size());
  if (more <= 0) return true;
  if (FSpillable) {
    if (gHeldResultBytes.load() + more * ChunkSize > DataEngine()->ResultMemoryBudget()) return Spill();
    gHeldResultBytes += more * ChunkSize;
  }
  try {
    while (static_cast<int64_t>(FFileBuffers.size()) < chunks) {
      FFileBuffers.push_back(std::make_unique<uint8_t[]>(ChunkSize));  // zero-filled
    }
  } catch (const std::bad_alloc&) {
    // Gives back only what was charged but not allocated. Growing from 2 chunks to 5 charges 3; if
    // the second allocation fails, 3 chunks are held and 2 are refunded.
    if (FSpillable) gHeldResultBytes -= (chunks - static_cast<int64_t>(FFileBuffers.size())) * ChunkSize;
    throw;
  }
  return true;
}

void TMemoryFile::ClearFrom(int64_t from) {
  const int64_t end = FileBufferSize();
  while (from < end) {
    const int64_t offset = from % ChunkSize;
    const int64_t span = ChunkSize - offset;
    std::memset(FFileBuffers[from / ChunkSize].get() + offset, 0, static_cast<size_t>(span));
    from += span;
  }
}

int32_t TMemoryFile::CreateNew() {
  FileGuard guard(FFileSection);
  // With a spill handle left open, ResizeFileBuffer would return at once and the new content would
  // go into the old spill file.
  if (FSpillHandle >= 0) {
    OSFileClose(FSpillHandle);
    FSpillHandle = -1;
  }
  ResizeFileBuffer(0);
  return TBaseFile::CreateNew();
}

int64_t TMemoryFile::Read(int32_t handle, void* buffer, int64_t count) {
  FileGuard guard(FFileSection);
  const int64_t delivered = TBaseFile::Read(handle, buffer, count);
  if (delivered <= 0) return delivered;
  // The base has already advanced the position, so the data starts `delivered` bytes back.
  int64_t position = FindHandle(handle)->FilePos - delivered;
  auto* out = static_cast<uint8_t*>(buffer);
  if (FSpillHandle >= 0) {
    // Bytes past the spill file's end (a write that grew the size but not
    // the file) read as zeros, as in memory.
    const int64_t got = OSFileReadAt(FSpillHandle, position, out, delivered);
    if (got < 0) {
      FindHandle(handle)->FilePos = position;
      return -1;
    }
    if (got < delivered) std::memset(out + got, 0, static_cast<size_t>(delivered - got));
    return delivered;
  }
  int64_t done = 0;
  // A read may cross chunks: 30 bytes starting 10 before a chunk's end copy 10, then 20 from
  // offset 0 of the next.
  while (done < delivered) {
    const int64_t offset = position % ChunkSize;
    const int64_t span = std::min(delivered - done, ChunkSize - offset);
    std::memcpy(out + done, FFileBuffers[position / ChunkSize].get() + offset, static_cast<size_t>(span));
    done += span;
    position += span;
  }
  return delivered;
}

int64_t TMemoryFile::Write(int32_t handle, const void* buffer, int64_t count) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr) return 0;
  const int64_t old_size = FFileSize;
  const int64_t start = record->FilePos;
  if (count > 0 && start >= 0 && count <= std::numeric_limits<int64_t>::max() - start) {
    try {
      // Room is made while size and position still have their old values: a failure needs no
      // undoing, and a Spill from here writes just the old content.
      if (!ResizeFileBuffer(start + count)) return -1;
    } catch (const std::bad_alloc&) {
      OSSetLastError(ENOMEM);
      return -1;
    }
  }
  const int64_t taken = TBaseFile::Write(handle, buffer, count);
  if (taken < 0) return taken;
  if (count == 0) {
    const int64_t end = record->FilePos;
    if (FSpillHandle >= 0) {
      if (!OSSetFileSize(FSpillHandle, std::max<int64_t>(end, 0))) {
        FFileSize = old_size;
        return -1;
      }
    } else if (end <= 0) {
      ResizeFileBuffer(0);
    } else if (end < old_size) {
      // Drop whole chunks past the end and zero the rest of the last one,
      // so that growing the file again reads zeros, not old bytes.
      DropChunks(static_cast<size_t>((end + ChunkSize - 1) / ChunkSize));
      ClearFrom(end);
    } else {
      bool resized = false;
      try {
        // FFileSize is already the new, larger size, so a Spill from here writes the held chunks
        // whole, and the remainder reads as zeros.
        resized = ResizeFileBuffer(end);
      } catch (const std::bad_alloc&) {
        OSSetLastError(ENOMEM);
      }
      if (!resized) {
        FFileSize = old_size;
        return -1;
      }
    }
    return 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (FSpillHandle >= 0) {
    // A partial write counts as a failure here and restores position and size, whereas
    // TPhysicalFile returns the shorter count.
    if (OSFileWriteAt(FSpillHandle, start, in, taken) != taken) {
      record->FilePos = start;
      FFileSize = old_size;
      return -1;
    }
    return taken;
  }
  int64_t position = start;
  int64_t done = 0;
  while (done < taken) {
    const int64_t offset = position % ChunkSize;
    const int64_t span = std::min(taken - done, ChunkSize - offset);
    std::memcpy(FFileBuffers[position / ChunkSize].get() + offset, in + done, static_cast<size_t>(span));
    done += span;
    position += span;
  }
  return taken;
}

// ---------------------------------------------------------------------------
// TPhysicalFile

TPhysicalFile::TPhysicalFile(std::string file_name) : TBaseFile(std::move(file_name)) {}

TPhysicalFile::~TPhysicalFile() {
  if (FPhysicalHandle >= 0) OSFileClose(FPhysicalHandle);
}

int64_t TPhysicalFile::GetFileSize() {
  FileGuard guard(FFileSection);
  if (FPhysicalHandle < 0) return 0;
  return OSFileSize(FPhysicalHandle);
}

int32_t TPhysicalFile::CreateNew() {
  FileGuard guard(FFileSection);
  // Creating now would replace the descriptor that the open handles share.
  if (FUseCount > 0) return -static_cast<int32_t>(NUXTOR_OSEACCES);
  const int32_t fd = OSFileCreate(FFileName, FTemporary, FHidden);
  if (fd < 0) return LastOSFailure();
  FPhysicalHandle = fd;
  FReadOnly = false;
  FMarkedReadOnly = false;
  return TBaseFile::CreateNew();
}

int32_t TPhysicalFile::Open() {
  FileGuard guard(FFileSection);
  // Only the first handle opens the descriptor; later ones share it, along with its read-only
  // state and sharing mode.
  if (FUseCount == 0) {
    FMarkedReadOnly = false;
    const int32_t attributes = OSFileAttr(FFileName);
    if (attributes < 0) return LastOSFailure();
    if (attributes == 1) {
      FReadOnly = true;
      FMarkedReadOnly = true;
    }
    int32_t fd = OSFileOpen(FFileName, FReadOnly, FExclusive, FTemporary, FHidden);
    // Read-only only when it cannot be written: a sharing refusal (an
    // exclusive open elsewhere, often a moment's) refuses a reading open
    // too, and one let go of just then must not leave this open unable to
    // write.
    if (fd < 0 && !FReadOnly && OSLastError() != EAGAIN) {
      fd = OSFileOpen(FFileName, true, FExclusive, FTemporary, FHidden);
      if (fd >= 0) FReadOnly = true;
    }
    if (fd < 0) return LastOSFailure();
    FPhysicalHandle = fd;
  }
  const int32_t handle = TBaseFile::Open();
  // Closes the descriptor only when no other handle uses it, that is, when this call opened it.
  if (handle < 0 && FUseCount == 0) {
    OSFileClose(FPhysicalHandle);
    FPhysicalHandle = -1;
  }
  return handle;
}

void TPhysicalFile::Close(int32_t handle) {
  FileGuard guard(FFileSection);
  // Has to run first, since it lowers FUseCount. The descriptor stays open while a handle is left.
  TBaseFile::Close(handle);
  if (FUseCount == 0 && FPhysicalHandle >= 0) {
    OSFileClose(FPhysicalHandle);
    FPhysicalHandle = -1;
  }
}

int32_t TPhysicalFile::Rename(const std::string& new_name) {
  FileGuard guard(FFileSection);
  // FFileName follows only after the OS has renamed the file, because later opens and deletes go
  // by it.
  if (!OSFileRename(FFileName, new_name)) return LastOSFailure();
  return TBaseFile::Rename(new_name);
}

int32_t TPhysicalFile::Delete() {
  FileGuard guard(FFileSection);
  if (!OSFileDelete(FFileName)) return LastOSFailure();
  return 0;
}

int64_t TPhysicalFile::Read(int32_t handle, void* buffer, int64_t count) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr || count <= 0 || record->FilePos < 0) return 0;
  // Reads at an explicit offset, because the handles share one descriptor but keep their own
  // positions.
  const int64_t delivered = OSFileReadAt(FPhysicalHandle, record->FilePos, buffer, count);
  if (delivered > 0) record->FilePos += delivered;
  return delivered;
}

int64_t TPhysicalFile::Write(int32_t handle, const void* buffer, int64_t count) {
  FileGuard guard(FFileSection);
  TFileHandleRecord* record = FindHandle(handle);
  if (record == nullptr) return 0;
  if (count == 0) return OSSetFileSize(FPhysicalHandle, record->FilePos) ? 0 : -1;
  const int64_t taken = OSFileWriteAt(FPhysicalHandle, record->FilePos, buffer, count);
  if (taken > 0) record->FilePos += taken;
  return taken;
}

bool TPhysicalFile::Flush(int32_t) {
  FileGuard guard(FFileSection);
  return OSFileFlush(FPhysicalHandle);
}

// The OS layer keeps the regions on the shared descriptor, so FLocksList plays no part in this
// class.
bool TPhysicalFile::Lock(int64_t offset, int64_t length) {
  FileGuard guard(FLockSection);
  return OSFileLock(FPhysicalHandle, offset, length);
}

bool TPhysicalFile::Unlock(int64_t offset, int64_t length) {
  FileGuard guard(FLockSection);
  return OSFileUnlock(FPhysicalHandle, offset, length);
}

bool TPhysicalFile::UnlockBytes(int64_t offset, int64_t count) {
  FileGuard guard(FLockSection);
  return OSFileUnlockBytes(FPhysicalHandle, offset, count);
}

}  // namespace nuxtor
