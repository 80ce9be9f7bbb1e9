// TEngineFile: what one table file, lock file or backup holds. It names the
// file, carries the open flags, holds one logical handle on the shared base
// file from the registry, and turns every failure into an engine error
// whose table context is GetProperFileName().
//
// States: closed (no base file, handle 0) -> open (OpenFile / CreateFile)
// -> closed (CloseFile, or the destructor). Set the name and the flags
// while closed.
//
// Every handle has its own position, so a Seek and the Read or Write after
// it are not disturbed by other engine files on the same base file. A
// caller that shares one engine file between threads holds LockFile around
// the pair.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/base_file.h"
#include "engine/storage/file_registry.h"

namespace nuxtor {

class TEngineFile {
 public:
  TEngineFile() = default;
  // Closes the file when open.
  virtual ~TEngineFile();
  TEngineFile(const TEngineFile&) = delete;
  TEngineFile& operator=(const TEngineFile&) = delete;

  // The name used in error messages.
  virtual std::string GetProperFileName() const { return FFileName; }

  // Opens the named file. Raises 11010 when it does not exist, 11013 when
  // it is in use exclusively (or asked exclusively while in use), or the
  // OS failure's code. Afterwards ReadOnly()/MarkedReadOnly() tell how.
  virtual void OpenFile();
  // Closes; harmless when closed.
  virtual void CloseFile();
  // Creates (or empties) the file, open exclusively. Raises like OpenFile.
  virtual void CreateFile();
  // Deletes the named file. REQUIRES: this engine file is closed.
  virtual void DeleteFile();
  // Renames the named file and takes the new name. REQUIRES: closed.
  virtual void RenameFile(const std::string& new_name);
  // Copies the whole file to a new file (of the same kind), compressed
  // when level > 0. The target lives in memory when `target_in_memory`
  // (its database's choice, not this file's).
  virtual void CopyToFile(const std::string& target_name, bool target_in_memory, int32_t compression_level,
                          void* client_data = nullptr, TFileProgressEvent progress = nullptr,
                          uint16_t progress_step = 0);
  // Replaces the contents from a file made by CopyToFile, which lives in
  // memory when `source_in_memory`.
  virtual void CopyFromFile(const std::string& source_name, bool source_in_memory, void* client_data = nullptr,
                            TFileProgressEvent progress = nullptr, uint16_t progress_step = 0);
  // The same, for a copy stored where this file is (both in memory or both
  // on disk).
  void CopyToFile(const std::string& target_name, int32_t compression_level, void* client_data = nullptr,
                  TFileProgressEvent progress = nullptr, uint16_t progress_step = 0) {
    CopyToFile(target_name, FInMemory, compression_level, client_data, progress, progress_step);
  }
  void CopyFromFile(const std::string& source_name, void* client_data = nullptr, TFileProgressEvent progress = nullptr,
                    uint16_t progress_step = 0) {
    CopyFromFile(source_name, FInMemory, client_data, progress, progress_step);
  }
  // Appends a copy of this whole file at the target's position.
  virtual void CopyTo(TEngineFile& target, int32_t compression_level, void* client_data = nullptr,
                      TFileProgressEvent progress = nullptr, uint16_t progress_step = 0);
  // Replaces the contents with the piece of `size` bytes at the source's
  // position (made by CopyTo), leaving the source past it.
  virtual void CopyFrom(TEngineFile& source, int64_t size, void* client_data = nullptr,
                        TFileProgressEvent progress = nullptr, uint16_t progress_step = 0);
  // Moves the source's position past the piece of `size` bytes stored there.
  virtual void SkipFrom(TEngineFile& source, int64_t size);

  // Reads `count` bytes at the position. Raises 9217 when not open, on an
  // OS failure, or on a short read unless allow_short. Returns the count.
  virtual int64_t Read(void* buffer, int64_t count, bool allow_short = false);
  // Reads a length byte and that many characters. Raises 9217 as Read (a
  // missing length byte always).
  void ReadString(std::string& text, bool allow_short = false);
  // Writes `count` bytes at the position; count 0 ends the file there.
  // Raises 9218 when not open or not all was written.
  virtual void Write(const void* buffer, int64_t count);
  // Writes a length byte (at most 255) and that many characters.
  void WriteString(const std::string& text);
  // Makes written data durable. Raises 9218 when the OS fails to.
  virtual void Flush();
  // Moves the position; returns it (0 when not open).
  int64_t Seek(int64_t position, int32_t origin);
  int64_t GetPos();
  // Size in bytes; the position is kept. 0 when not open.
  int64_t GetSize();
  // Locks or unlocks a byte region of the file; false when refused or not
  // open.
  bool LockRegion(int64_t offset, int64_t length, bool locking);
  // Lets go of `count` one-byte regions from `offset` at once (see
  // TBaseFile::UnlockBytes).
  bool UnlockBytes(int64_t offset, int64_t count);
  // Enter / leave the base file's file section (nothing when not open).
  void LockFile();
  void UnlockFile();
  // The file exists (registered, or on disk).
  bool Exists();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& name) { FFileName = name; }
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool value) { FInMemory = value; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool value) { FHidden = value; }
  bool IsOpen() const { return FIsOpen; }
  // An in-memory file created while this is set counts against the result
  // memory budget and spills into this folder beyond it.
  void SetSpillDirectory(std::string directory) { FSpillDirectory = std::move(directory); }
  TBaseFile* BaseFile() const { return FBaseFile; }
  int32_t Handle() const { return FHandle; }

  // Raises `code` with this file's proper name as table context.
  [[noreturn]] void RaiseFileError(uint16_t code) const;

 private:
  bool FInMemory = false;        // lives in the in-memory registry
  TBaseFile* FBaseFile = nullptr;  // shared base file while open
  std::string FFileName;         // full name
  int32_t FHandle = 0;           // logical handle, 0 when closed
  bool FExclusive = false;       // open for exclusive use
  bool FReadOnly = false;        // open (or asked to open) read-only
  bool FMarkedReadOnly = false;  // read-only on disk
  bool FIsOpen = false;
  bool FTemporary = false;       // deleted at its last close
  bool FHidden = false;
  std::string FSpillDirectory;   // empty: never spills
};

}  // namespace nuxtor
