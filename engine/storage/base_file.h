// Base files: the one object per file name per process that every user of
// that file shares (through the file registry). It owns the OS handle of a
// disk file or the memory of an in-memory file, hands out numbered logical
// handles and keeps one position per handle.
//
// Invariants:
//  1. Handle numbers count up from 1 and are never reused during the
//     object's life; UseCount() == number of open handles.
//  2. Each handle has its own position; a disk file reads and writes at it
//     with positional I/O, so handles never disturb each other.
//  3. FLocksList (in-memory files) is sorted by BeginOffset and its regions
//     never overlap. Disk files keep their locks in the OS layer, which
//     also excludes other handles of this process.
//  4. A TMemoryFile holds ceil(size / 65,536) or more zero-initialised
//     chunks; bytes past the size are always zero, so growing a file never
//     brings back bytes it had before it was truncated.
//  5. A TPhysicalFile holds an OS handle exactly while UseCount() > 0.
//
// Locking: operations on handles, positions, the size and the data run in
// the file section (re-entrant, so a caller may hold it across several
// calls); Lock/Unlock run in the lock section. The registry calls Open,
// CreateNew, Close, Rename and Delete under its list section; never call
// into the registry while holding a file section.
//
// Failures: Open, CreateNew, Rename and Delete return the negated engine
// code of an OS failure; Read and Write return -1 on an OS failure and
// short counts at the end of file. Nothing here raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/os_layer.h"

namespace nuxtor {

// Seek origins.
enum TSeekOrigin : int32_t { SeekFromBeginning = 0, SeekFromCurrent = 1, SeekFromEnd = 2 };

// One logical handle of a base file.
struct TFileHandleRecord {
  int32_t Handle = 0;   // 1 upwards
  int64_t FilePos = 0;  // this handle's position
};

// One locked byte region of an in-memory file.
struct TLockRecord {
  int64_t BeginOffset = 0;  // first locked byte
  int64_t EndOffset = 0;    // last locked byte, inclusive
  int64_t ByteLength = 0;   // EndOffset - BeginOffset + 1
};

class TFileRegistry;

class TBaseFile {
 public:
  explicit TBaseFile(std::string file_name);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // Current size in bytes; -1 when the OS cannot tell.
  virtual int64_t GetFileSize();
  // Empties the file and issues a new handle at position 0. Handle, or the
  // negated engine code.
  virtual int32_t CreateNew();
  // Issues a new handle at position 0. Handle, or the negated engine code
  // (11012 once 65,535 handles are open).
  virtual int32_t Open();
  // Drops the handle; an unknown handle is ignored. The last close drops
  // every lock still held.
  virtual void Close(int32_t handle);
  // Takes the new name. 0, or the negated engine code.
  virtual int32_t Rename(const std::string& new_name);
  // Removes the file's storage. 0, or the negated engine code.
  virtual int32_t Delete();
  // Reads up to `count` bytes at the handle's position and advances it.
  // Bytes delivered (0 at or past the end, or for an unknown handle), -1 on
  // an OS failure.
  virtual int64_t Read(int32_t handle, void* buffer, int64_t count);
  // Writes `count` bytes at the handle's position, growing the file as
  // needed, and advances it. count == 0 makes the file end at the position.
  // Returns `count` (0 for an unknown handle), -1 on an OS failure.
  virtual int64_t Write(int32_t handle, const void* buffer, int64_t count);
  // Makes written data durable. False on an OS failure.
  virtual bool Flush(int32_t handle);
  // Moves the handle from the origin by the signed distance; returns the
  // new position (0 for an unknown handle).
  virtual int64_t Seek(int32_t handle, int64_t position, int32_t origin);
  // Exclusive lock of [offset, offset + length); false when it overlaps a
  // locked region (whoever holds it) or length <= 0.
  virtual bool Lock(int64_t offset, int64_t length);
  // Releases the region that begins at `offset`; false when none does.
  virtual bool Unlock(int64_t offset, int64_t length);
  // Releases the `count` one-byte regions offset, offset + 1, ... at once;
  // false, releasing none, unless each is locked as such.
  virtual bool UnlockBytes(int64_t offset, int64_t count);

  // Index of the handle in the handle list, -1 when unknown.
  int32_t GetHandlePos(int32_t handle) const;
  // True with `index` at the lock region starting at `offset`; else false
  // with `index` where such a region would be inserted.
  bool FindLock(int64_t offset, int32_t& index) const;

  void LockLockSection() { FLockSection.lock(); }
  void UnlockLockSection() { FLockSection.unlock(); }
  void LockFileSection() { FFileSection.lock(); }
  void UnlockFileSection() { FFileSection.unlock(); }
  // For std::lock_guard over the file section.
  TCriticalSection& FileSection() { return FFileSection; }

  const std::string& FileName() const { return FFileName; }
  bool Exclusive() const { return FExclusive; }
  bool ReadOnly() const { return FReadOnly; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  bool Hidden() const { return FHidden; }
  uint16_t UseCount() const { return FUseCount; }
  virtual bool InMemory() const = 0;

 protected:
  friend class TFileRegistry;

  // Adds a handle record; the shared part of Open and CreateNew.
  int32_t AddHandle();
  // The handle's record, or nullptr.
  TFileHandleRecord* FindHandle(int32_t handle);

  TCriticalSection FLockSection;  // guards FLocksList
  TCriticalSection FFileSection;  // guards handles, positions, size, data
  bool FExclusive = false;        // opened for exclusive use
  bool FReadOnly = false;         // opened read-only
  bool FMarkedReadOnly = false;   // read-only on disk
  bool FTemporary = false;        // deleted when its last handle closes
  bool FHidden = false;           // create/open as hidden
  std::string FFileName;          // full name as the registry knows it
  int64_t FFileSize = 0;          // logical size (in-memory files)
  std::vector<TLockRecord> FLocksList;          // see invariant 3
  uint16_t FUseCount = 0;                       // open handles
  std::vector<TFileHandleRecord> FHandlesList;  // open handles
  int32_t FLastHandle = 0;                      // last number issued
};

// A file that lives only in memory, in chunks of 65,536 bytes. A spillable
// one (a result table's) counts its chunks against the process's result
// memory budget: when growing it would pass the budget, its bytes move to
// a nameless file in its spill folder (created and unlinked at once, so
// nothing is left behind) and every later read and write goes there.
// Callers see the same bytes, sizes and handles either way.
class TMemoryFile : public TBaseFile {
 public:
  static constexpr int64_t ChunkSize = 65536;

  explicit TMemoryFile(std::string file_name);
  ~TMemoryFile() override;

  int32_t CreateNew() override;
  int64_t Read(int32_t handle, void* buffer, int64_t count) override;
  int64_t Write(int32_t handle, const void* buffer, int64_t count) override;
  bool InMemory() const override { return true; }

  // Bytes of storage held (a multiple of ChunkSize).
  int64_t FileBufferSize() const { return static_cast<int64_t>(FFileBuffers.size()) * ChunkSize; }

  // Makes the file spillable into `directory` (with its separator).
  void SetSpillDirectory(std::string directory);
  // The bytes live in the spill file.
  bool Spilled() const { return FSpillHandle >= 0; }
  // Bytes that spillable files of this process hold in memory.
  static int64_t HeldResultBytes();

 private:
  // Grows the chunks to hold new_size bytes (never shrinks); new_size <= 0
  // frees them all. A spillable file past the budget spills instead; false
  // when the spill failed (the OS failure is set).
  bool ResizeFileBuffer(int64_t new_size);
  // Zeroes the bytes from `from` to the end of the held chunks.
  void ClearFrom(int64_t from);
  // Drops chunks from the end down to `chunks`, returning them to the budget.
  void DropChunks(size_t chunks);
  // Moves the bytes to the spill file; false (the OS failure set) when it
  // cannot be made or written, the bytes still in memory.
  bool Spill();

  std::vector<std::unique_ptr<uint8_t[]>> FFileBuffers;  // the chunks, in order
  bool FSpillable = false;
  std::string FSpillDirectory;
  int32_t FSpillHandle = -1;  // OS handle of the spill file, -1 while in memory
};

// A file on disk, opened once at the OS level however many handles it has.
class TPhysicalFile : public TBaseFile {
 public:
  explicit TPhysicalFile(std::string file_name);
  ~TPhysicalFile() override;

  int64_t GetFileSize() override;
  int32_t CreateNew() override;
  // The first open asks for the read-only attribute and opens the OS file
  // (read-only after a refused read-write open).
  int32_t Open() override;
  void Close(int32_t handle) override;
  int32_t Rename(const std::string& new_name) override;
  int32_t Delete() override;
  int64_t Read(int32_t handle, void* buffer, int64_t count) override;
  int64_t Write(int32_t handle, const void* buffer, int64_t count) override;
  bool Flush(int32_t handle) override;
  bool Lock(int64_t offset, int64_t length) override;
  bool Unlock(int64_t offset, int64_t length) override;
  bool UnlockBytes(int64_t offset, int64_t count) override;
  bool InMemory() const override { return false; }

 private:
  int32_t FPhysicalHandle = -1;  // OS handle, -1 when closed
};

}  // namespace nuxtor
