/*
 * Gives the engine a file object that works the same on disk and in memory. Opening, creating,
 * deleting, renaming and copying go through FileRegistry, while reads, writes, seeks and locks go
 * to the FBaseFile that OpenFile or CreateFile obtained, with FHandle naming this object's use of
 * it. Failures reported as negative results or short transfers become engine errors through
 * RaiseFileError. CloseFile clears the base file and handle, after which transfers raise an error
 * and the position, size and lock calls return 0 or false or do nothing.
 */
#include "engine/storage/engine_file.h"

#include <algorithm>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

TEngineFile::~TEngineFile() {
  if (FIsOpen) CloseFile();
}

// Passes this file's name as the one context text. Callers rely on it to throw: they go on to use
// FBaseFile without another test.
void TEngineFile::RaiseFileError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", "", GetProperFileName(), "", "", "", "", "", 0, 0);
}

void TEngineFile::OpenFile() {
  if (!Exists()) RaiseFileError(NUXTOR_OSENOENT);
  FMarkedReadOnly = false;
  // A local copy goes to the registry, so a failed open leaves FReadOnly as the caller set it.
  bool read_only = FReadOnly;
  TBaseFile* base = nullptr;
  const int32_t handle = FileRegistry()->OpenFile(FFileName, FInMemory, base, FMarkedReadOnly, read_only,
                                                  FExclusive, FTemporary, FHidden);
  // A negative handle is an engine error code with its sign turned. The members are set after this
  // test, so a failure does not mark the file as open.
  if (handle < 0) RaiseFileError(static_cast<uint16_t>(-handle));
  FBaseFile = base;
  FHandle = handle;
  FReadOnly = read_only;
  FIsOpen = true;
}

void TEngineFile::CreateFile() {
  TBaseFile* base = nullptr;
  const int32_t handle = FileRegistry()->CreateFile(FFileName, FInMemory, base, FTemporary, FHidden);
  if (handle < 0) RaiseFileError(static_cast<uint16_t>(-handle));
  // The cast holds because FInMemory asked the registry for a memory file; a disk file must not
  // reach it.
  if (FInMemory && !FSpillDirectory.empty()) static_cast<TMemoryFile*>(base)->SetSpillDirectory(FSpillDirectory);
  FBaseFile = base;
  FHandle = handle;
  FReadOnly = false;
  FMarkedReadOnly = false;
  FIsOpen = true;
}

void TEngineFile::CloseFile() {
  // The handle and pointer are tested and then cleared, so a second CloseFile does not release the
  // same handle twice.
  if (FHandle > 0 && FBaseFile != nullptr) FileRegistry()->CloseFile(FBaseFile, FInMemory, FHandle);
  FBaseFile = nullptr;
  FHandle = 0;
  FIsOpen = false;
}

void TEngineFile::DeleteFile() {
  // Works by name and kind and does not touch the handle held here.
  const int32_t result = FileRegistry()->DeleteFile(FFileName, FInMemory);
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
}

void TEngineFile::RenameFile(const std::string& new_name) {
  const int32_t result = FileRegistry()->RenameFile(FFileName, FInMemory, new_name);
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
  // Changed after the registry has succeeded, so on an error the object still names the existing
  // file.
  FFileName = new_name;
}

void TEngineFile::CopyToFile(const std::string& target_name, bool target_in_memory, int32_t compression_level,
                             void* client_data, TFileProgressEvent progress, uint16_t progress_step) {
  // A copy out of a file that is not open counts as a read error, a copy into one as a write
  // error.
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_READERR);
  const int32_t result = FileRegistry()->CopyToFile(FBaseFile, FHandle, target_in_memory, target_name,
                                                    compression_level, client_data, progress, progress_step);
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
}

void TEngineFile::CopyFromFile(const std::string& source_name, bool source_in_memory, void* client_data,
                               TFileProgressEvent progress, uint16_t progress_step) {
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_WRITEERR);
  const int32_t result = FileRegistry()->CopyFromFile(FBaseFile, FHandle, source_in_memory, source_name, client_data,
                                                      progress, progress_step);
  if (result < 0) RaiseFileError(static_cast<uint16_t>(-result));
}

void TEngineFile::CopyTo(TEngineFile& target, int32_t compression_level, void* client_data,
                         TFileProgressEvent progress, uint16_t progress_step) {
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_READERR);
  // Raised through the target so that the error names the target's file and not this one.
  if (target.FBaseFile == nullptr) target.RaiseFileError(NUXTOR_WRITEERR);
  FileRegistry()->CopyToHandle(FBaseFile, FHandle, target.FBaseFile, target.FHandle, compression_level, client_data,
                               progress, progress_step);
}

void TEngineFile::CopyFrom(TEngineFile& source, int64_t size, void* client_data, TFileProgressEvent progress,
                           uint16_t progress_step) {
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_WRITEERR);
  if (source.FBaseFile == nullptr) source.RaiseFileError(NUXTOR_READERR);
  FileRegistry()->CopyFromHandle(FBaseFile, FHandle, source.FBaseFile, source.FHandle, size, client_data, progress,
                                 progress_step);
}

void TEngineFile::SkipFrom(TEngineFile& source, int64_t size) {
  if (source.FBaseFile == nullptr) source.RaiseFileError(NUXTOR_READERR);
  FileRegistry()->SkipFromHandle(source.FBaseFile, source.FHandle, size);
}

int64_t TEngineFile::Read(void* buffer, int64_t count, bool allow_short) {
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_READERR);
  const int64_t got = FBaseFile->Read(FHandle, buffer, count);
  // A negative count is an error in any case; fewer bytes than asked for, even none at the end of
  // the file, pass when allow_short is set.
  if (got < 0 || (got != count && !allow_short)) RaiseFileError(NUXTOR_READERR);
  return got;
}

void TEngineFile::ReadString(std::string& text, bool allow_short) {
  uint8_t length = 0;
  // The length byte must be there even when the text itself may be short.
  Read(&length, 1, false);
  text.assign(length, '\0');
  const int64_t got = Read(text.data(), length, allow_short);
  // Drops the filler zeros after a short read: a length of 10 with 4 bytes left gives a text of 4.
  text.resize(static_cast<size_t>(got));
}

void TEngineFile::Write(const void* buffer, int64_t count) {
  if (FBaseFile == nullptr) RaiseFileError(NUXTOR_WRITEERR);
  // A partial write is an error as well, though some of the bytes may have been written by then.
  if (FBaseFile->Write(FHandle, buffer, count) != count) RaiseFileError(NUXTOR_WRITEERR);
}

void TEngineFile::WriteString(const std::string& text) {
  // The length is stored in one byte, so a text of 300 bytes is cut to its first 255; ReadString
  // reads this same form.
  const uint8_t length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
  Write(&length, 1);
  if (length > 0) Write(text.data(), length);
}

void TEngineFile::Flush() {
  if (FBaseFile == nullptr) return;
  // A flush the OS could not make is a lost write, not a success.
  if (!FBaseFile->Flush(FHandle)) RaiseFileError(NUXTOR_WRITEERR);
}

int64_t TEngineFile::Seek(int64_t position, int32_t origin) {
  if (FBaseFile == nullptr) return 0;
  return FBaseFile->Seek(FHandle, position, origin);
}

// Moves by nothing from the current position and takes the offset that comes back; 0 when the file
// is not open.
int64_t TEngineFile::GetPos() { return Seek(0, SeekFromCurrent); }

int64_t TEngineFile::GetSize() {
  if (FBaseFile == nullptr) return 0;
  const int64_t size = FBaseFile->GetFileSize();
  // Keeps a failed size query from passing as a length; a file that is not open reports 0 instead.
  if (size < 0) RaiseFileError(NUXTOR_READERR);
  return size;
}

bool TEngineFile::LockRegion(int64_t offset, int64_t length, bool locking) {
  // False here means no lock was taken, so callers have to check the result.
  if (FBaseFile == nullptr) return false;
  return locking ? FBaseFile->Lock(offset, length) : FBaseFile->Unlock(offset, length);
}

bool TEngineFile::UnlockBytes(int64_t offset, int64_t count) {
  return FBaseFile != nullptr && FBaseFile->UnlockBytes(offset, count);
}

void TEngineFile::LockFile() {
  if (FBaseFile != nullptr) FBaseFile->LockFileSection();
}

void TEngineFile::UnlockFile() {
  if (FBaseFile != nullptr) FBaseFile->UnlockFileSection();
}

// Asks by name and needs no open handle, which lets OpenFile call it first and report a missing
// file with its own code.
bool TEngineFile::Exists() { return FileRegistry()->FileExists(FFileName, FInMemory, FHidden); }

}  // namespace nuxtor
