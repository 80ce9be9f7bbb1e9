// The process's registry of base files: one object per file name, shared by
// every engine file, session and thread that names it, plus whole-file
// copies (plain, or compressed in chunks) between files and handles.
//
// Invariants:
//  1. Each list is sorted by OSCompareFileNames of the trimmed names and
//     holds at most one object per name.
//  2. The disk list holds exactly the disk files with open handles.
//     The memory list holds every in-memory file until it is deleted, its
//     last handle of a temporary file is closed, or the lists are freed.
//  3. A file open exclusively has exactly one handle; a created file is
//     open exclusively by its creator.
//
// Lock order: a list section, then a file section. Never call the registry
// while holding a file section; the copies take their file sections only
// after opening or creating the file they need.
//
// Results: a handle (> 0) or 0 on success, a negated engine code on
// failure (-11010 missing, -11013 in use, or the OS failure's code). The
// copies raise engine errors (9217, 9218, 15001, 15002) instead.
//
// Compressed copy format: the 16-byte MD5 of "NUXTOR_COMP", one level byte
// (1-9), then chunks: a 4-byte signed little-endian length n (1 .. 131,072)
// and n bytes of one zlib stream holding the next up to 65,536 file bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/base_file.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

// Progress of a copy: the client data, the name of the file being read
// (copies to) or written (copies from), and 0-100 percent.
using TFileProgressEvent = void (*)(void* client_data, const std::string& file_name, uint16_t percent);

// Bytes of source file held by one compressed chunk.
inline constexpr int64_t CopyChunkSize = 65536;
// Largest stored chunk a reader accepts.
inline constexpr int64_t CopyMaxStoredChunk = 131072;
// Size of the compressed copy header (marker and level).
inline constexpr int64_t CopyHeaderSize = 17;

class TFileRegistry {
 public:
  TFileRegistry();
  ~TFileRegistry();
  TFileRegistry(const TFileRegistry&) = delete;
  TFileRegistry& operator=(const TFileRegistry&) = delete;

  // Binary search of the chosen list: true with the object's index, or
  // false with the insertion index. REQUIRES: the list's section is held.
  bool FindFile(const std::string& name, bool in_memory, int32_t& index) const;
  // In memory: registered. On disk: registered or present on disk.
  bool FileExists(const std::string& name, bool in_memory, bool hidden);
  // dir (with a separator added when it has none) + the first five digits
  // of |thread id| + counter + extension, for the first counter (from 0)
  // whose name does not exist.
  std::string GetTempFileName(const std::string& directory, const std::string& extension, bool in_memory,
                              bool hidden);

  // Creates (or empties) the file and opens it exclusively; `file` receives
  // the object. -11013 when the file has open handles.
  int32_t CreateFile(const std::string& name, bool in_memory, TBaseFile*& file, bool temporary, bool hidden);
  // Opens the file; `marked_read_only` and `read_only` receive the object's
  // flags (`read_only` is also the request). -11013 when asked exclusively
  // while open, or while it is open exclusively; -11010 for an in-memory
  // file never created.
  int32_t OpenFile(const std::string& name, bool in_memory, TBaseFile*& file, bool& marked_read_only,
                   bool& read_only, bool exclusive, bool temporary, bool hidden);
  // Closes the handle; the last close of a disk file or a temporary file
  // drops the object (deleting a temporary one). 0 or -11010.
  int32_t CloseFile(TBaseFile* file, bool in_memory, int32_t handle);
  // Renames a file that is not open. 0 or negated code.
  int32_t RenameFile(const std::string& old_name, bool in_memory, const std::string& new_name);
  // Deletes a file that is not open. 0 or negated code.
  int32_t DeleteFile(const std::string& name, bool in_memory);
  // Replaces `list` with the names matching the mask.
  void GetFileNames(bool in_memory, const std::string& mask, bool include_path, bool include_extension,
                    std::vector<std::string>& list);

  void LockPhysicalFileList() { FPhysicalFileListSection.lock(); }
  void UnlockPhysicalFileList() { FPhysicalFileListSection.unlock(); }
  void LockMemoryFileList() { FMemoryFileListSection.lock(); }
  void UnlockMemoryFileList() { FMemoryFileListSection.unlock(); }
  // Free every object of a list (engine reset). REQUIRES: no engine file
  // still holds one of them.
  void FreePhysicalFiles();
  void FreeMemoryFiles();

  // Copies the whole source to a new file `target_name` (created, then
  // closed), compressed when level > 0. 0 or the create's negated code.
  int32_t CopyToFile(TBaseFile* source, int32_t source_handle, bool target_in_memory, const std::string& target_name,
                     int32_t compression_level, void* client_data, TFileProgressEvent progress,
                     uint16_t progress_step);
  // Replaces the target's contents from the file `source_name` (plain or
  // compressed, detected by the marker). 0 or the open's negated code.
  int32_t CopyFromFile(TBaseFile* target, int32_t target_handle, bool source_in_memory,
                       const std::string& source_name, void* client_data, TFileProgressEvent progress,
                       uint16_t progress_step);
  // Appends a copy of the whole source at the target handle's position.
  int32_t CopyToHandle(TBaseFile* source, int32_t source_handle, TBaseFile* target, int32_t target_handle,
                       int32_t compression_level, void* client_data, TFileProgressEvent progress,
                       uint16_t progress_step);
  // Replaces the target's contents with the piece of `size` bytes stored at
  // the source handle's position, leaving the source just past it.
  int32_t CopyFromHandle(TBaseFile* target, int32_t target_handle, TBaseFile* source, int32_t source_handle,
                         int64_t size, void* client_data, TFileProgressEvent progress, uint16_t progress_step);
  // Moves the source handle past the piece of `size` bytes stored there.
  int32_t SkipFromHandle(TBaseFile* source, int32_t source_handle, int64_t size);

 private:
  using TFileList = std::vector<std::unique_ptr<TBaseFile>>;

  TFileList& List(bool in_memory) { return in_memory ? FMemoryFileList : FPhysicalFileList; }
  const TFileList& List(bool in_memory) const { return in_memory ? FMemoryFileList : FPhysicalFileList; }
  TCriticalSection& Section(bool in_memory) {
    return in_memory ? FMemoryFileListSection : FPhysicalFileListSection;
  }

  TCriticalSection FPhysicalFileListSection;  // guards FPhysicalFileList
  TCriticalSection FMemoryFileListSection;    // guards FMemoryFileList
  TFileList FPhysicalFileList;                // see invariant 2
  TFileList FMemoryFileList;                  // see invariant 2
};

// The process-wide registry.
TFileRegistry* FileRegistry();

}  // namespace nuxtor
