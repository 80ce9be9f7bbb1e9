/*
 * Keeps one sorted list of file objects for disk and one for memory, each under its own lock, and
 * copies whole files to and from them. Create and open look a name up, get a handle from the
 * object and insert a new object only when that worked; close finds the object again by its
 * pointer and drops it when nothing needs it. The file-name copies run on top of these: they
 * create or open the other file first, then lock both files' sections, move the bytes in chunks,
 * and release those sections before closing.
 */
#include "engine/storage/file_registry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "engine/storage/pattern_match.h"

namespace nuxtor {

namespace {

using Guard = std::lock_guard<TCriticalSection>;

constexpr int32_t kMissing = -static_cast<int32_t>(NUXTOR_OSENOENT);
constexpr int32_t kInUse = -static_cast<int32_t>(NUXTOR_OSEACCES);

// Strips blanks at both ends; an all-blank name becomes empty. For "  a.dat " the first kept index
// is 2 and the last 6, giving 5 characters. The result points into the argument, which must
// outlive it.
std::string_view Trimmed(std::string_view name) {
  const size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Sorting, searching and the duplicate test share this one order, so " a.dat" and "a.dat" are the
// same file.
int32_t CompareNames(std::string_view a, std::string_view b) { return OSCompareFileNames(Trimmed(a), Trimmed(b)); }

// '*' any run of characters, everything else itself ('?' too), case
// ignored.
bool MatchesMask(std::string_view name, std::string_view mask) {
  return MatchString(name, mask, false, "", false);
}

// Length of the directory part, separator included (0 when none).
size_t DirectoryLength(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// Code after a failed check uses its values as good, so control must not come back from here.
[[noreturn]] void RaiseFor(uint16_t code, const std::string& file_name) {
  DataEngine()->RaiseError(code, "", "", "", file_name, "", "", "", "", "", 0, 0);
}

const TMD5Digest& CompressionMarker() {
  static const TMD5Digest marker = MD5String("NUXTOR_COMP");
  return marker;
}

// Reads up to `count` bytes; an OS failure raises 9217.
int64_t ReadSome(TBaseFile* file, int32_t handle, void* buffer, int64_t count) {
  const int64_t got = file->Read(handle, buffer, count);
  if (got < 0) RaiseFor(NUXTOR_READERR, file->FileName());
  return got;
}

// Reads exactly `count` bytes or raises `short_code`.
void ReadAll(TBaseFile* file, int32_t handle, void* buffer, int64_t count, uint16_t short_code) {
  // One read must bring the whole count. `short_code` lets the caller report a short read in its
  // own terms, such as 15002 inside a compressed chunk.
  const int64_t got = ReadSome(file, handle, buffer, count);
  if (got != count) RaiseFor(short_code, file->FileName());
}

void WriteAll(TBaseFile* file, int32_t handle, const void* buffer, int64_t count) {
  if (count == 0) return;  // a zero-byte write would end the file
  if (file->Write(handle, buffer, count) != count) RaiseFor(NUXTOR_WRITEERR, file->FileName());
}

// Reports progress as the whole part of done / total x 100, each time it
// has grown by at least the step, and 100 at the end.
class TCopyProgress {
 public:
  TCopyProgress(void* client_data, TFileProgressEvent event, uint16_t step, std::string file_name, int64_t total)
      : client_data_(client_data), event_(event), step_(step), file_name_(std::move(file_name)), total_(total) {}

  void Start() { Report(0); }
  void Advance(int64_t done) {
    if (event_ == nullptr) return;
    // An empty source is complete from the start.
    const double ratio = total_ <= 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    const auto percent = static_cast<uint16_t>(std::clamp(ratio * 100.0 + 0.5, 0.0, 100.0));
    // With step 10 and 33 reported last, the next report comes at 43 or above. The second test
    // matters for step 0, where the first alone would repeat the same percent after each chunk.
    if (percent >= last_ + step_ && percent > last_) Report(percent);
  }
  void Finish() { Report(100); }

 private:
  void Report(uint16_t percent) {
    last_ = percent;
    if (event_ != nullptr) event_(client_data_, file_name_, percent);
  }

  void* client_data_;
  TFileProgressEvent event_;
  uint16_t step_;
  std::string file_name_;
  int64_t total_;
  uint16_t last_ = 0;
};

// Writes the copy of `source` (from its start) at the target handle's
// position: plain bytes, or marker, level and compressed chunks.
void WriteCopy(TBaseFile* source, int32_t source_handle, TBaseFile* target, int32_t target_handle, int32_t level,
               TCopyProgress& progress) {
  std::vector<uint8_t> buffer(CopyChunkSize);
  // compressBound is zlib's worst case for a full chunk, so data that does not shrink still fits.
  std::vector<uint8_t> packed(compressBound(CopyChunkSize));
  if (level > 0) {
    level = std::min(level, 9);
    const uint8_t level_byte = static_cast<uint8_t>(level);
    WriteAll(target, target_handle, CompressionMarker().data(), 16);
    WriteAll(target, target_handle, &level_byte, 1);
  }
  // The whole source is copied wherever its handle stood, while the target handle stays where the
  // caller put it.
  source->Seek(source_handle, 0, SeekFromBeginning);
  int64_t done = 0;
  for (;;) {
    const int64_t got = ReadSome(source, source_handle, buffer.data(), CopyChunkSize);
    if (got > 0) {
      if (level == 0) {
        WriteAll(target, target_handle, buffer.data(), got);
      } else {
        // compress2 reads the room available from this variable and overwrites it with the packed
        // length, so the capacity must be set again for each chunk.
        uLongf packed_size = static_cast<uLongf>(packed.size());
        if (compress2(packed.data(), &packed_size, buffer.data(), static_cast<uLong>(got), level) != Z_OK) {
          RaiseFor(NUXTOR_COMPRESS, source->FileName());
        }
        uint8_t length[4];
        // Lowest byte first whatever the platform's byte order: 1,000 is stored as E8 03 00 00.
        for (int i = 0; i < 4; ++i) length[i] = static_cast<uint8_t>(packed_size >> (8 * i));
        WriteAll(target, target_handle, length, 4);
        WriteAll(target, target_handle, packed.data(), static_cast<int64_t>(packed_size));
      }
      done += got;
      progress.Advance(done);
    }
    // A short read marks the end. A source of 131,072 bytes takes three reads, the last returning
    // 0 and writing nothing.
    if (got < CopyChunkSize) break;
  }
}

// True when the 17-byte header of a compressed copy starts at the handle's
// position (and skips it); otherwise the position is left unchanged.
bool ReadCompressionHeader(TBaseFile* source, int32_t source_handle) {
  const int64_t start = source->Seek(source_handle, 0, SeekFromCurrent);
  uint8_t header[CopyHeaderSize];
  // Needs all 17 bytes, so a file shorter than that counts as plain. The level byte is passed over
  // unexamined, since inflating does not depend on it.
  if (ReadSome(source, source_handle, header, CopyHeaderSize) == CopyHeaderSize &&
      std::memcmp(header, CompressionMarker().data(), 16) == 0) {
    return true;
  }
  source->Seek(source_handle, start, SeekFromBeginning);
  return false;
}

// Reads the next chunk and inflates it into `out` (ChunkSize bytes), at
// most `limit` bytes of it. Returns the bytes inflated, or 0 when the
// source ends cleanly before a length (only allowed when `end_allowed`).
// A damaged length, a chunk past the end of the source, a stream that does
// not inflate or inflates past the limit raise 15002.
int64_t ReadChunk(TBaseFile* source, int32_t source_handle, std::vector<uint8_t>& packed, uint8_t* out, int64_t limit,
                  bool end_allowed, int64_t& stored) {
  const std::string& name = source->FileName();
  uint8_t length_bytes[4];
  const int64_t got = ReadSome(source, source_handle, length_bytes, 4);
  // `stored` keeps the caller's value here; CopyFromFile sets it to 0 before each call and tests
  // it to find the end.
  if (got == 0 && end_allowed) return 0;
  if (got != 4) RaiseFor(NUXTOR_UNCOMPRESS, name);
  uint32_t raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(length_bytes[i]) << (8 * i);
  // Goes through a signed 32-bit value, so the bytes FF FF FF FF become -1 and fail the lower
  // bound below.
  const int64_t length = static_cast<int32_t>(raw);
  const int64_t position = source->Seek(source_handle, 0, SeekFromCurrent);
  const int64_t remaining = source->GetFileSize() - position;
  // Tested before the read because the callers size `packed` at CopyMaxStoredChunk; a larger
  // length would write past it.
  if (length < 1 || length > CopyMaxStoredChunk || length > remaining) RaiseFor(NUXTOR_UNCOMPRESS, name);
  ReadAll(source, source_handle, packed.data(), length, NUXTOR_UNCOMPRESS);
  stored = length + 4;

  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) RaiseFor(NUXTOR_UNCOMPRESS, name);
  stream.next_in = packed.data();
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = out;
  // Bounds the output by the buffer and by what is still owed: with 18,928 bytes left of a piece,
  // a chunk that inflates to more is refused.
  stream.avail_out = static_cast<uInt>(std::min(limit, CopyChunkSize));
  const int result = inflate(&stream, Z_FINISH);
  const int64_t produced = static_cast<int64_t>(stream.total_out);
  // Bytes left over mean that the stored length was longer than its stream.
  const bool consumed_all = stream.avail_in == 0;
  // Must come before the check below, since raising would skip it and leak zlib's state.
  inflateEnd(&stream);
  // Z_BUF_ERROR here means the output did not fit: more than a chunk, or
  // more than the piece still owes.
  if (result != Z_STREAM_END || !consumed_all) RaiseFor(NUXTOR_UNCOMPRESS, name);
  return produced;
}

// Reads the piece of `size` bytes at the source's position and hands each
// part to `sink`.
template <typename Sink>
void ReadPiece(TBaseFile* source, int32_t source_handle, int64_t size, Sink sink, TCopyProgress* progress) {
  std::vector<uint8_t> packed(CopyMaxStoredChunk);
  std::vector<uint8_t> buffer(CopyChunkSize);
  const bool compressed = ReadCompressionHeader(source, source_handle);
  int64_t total = 0;
  // `size` counts original bytes, not stored ones. A compressed piece of 150,000 bytes written by
  // WriteCopy comes back as parts of 65,536, 65,536 and 18,928.
  while (total < size) {
    int64_t part = 0;
    if (compressed) {
      int64_t stored = 0;
      part = ReadChunk(source, source_handle, packed, buffer.data(), size - total, false, stored);
    } else {
      // Does not ask beyond the piece, so the handle ends just behind it and whatever follows
      // stays unread.
      part = ReadSome(source, source_handle, buffer.data(), std::min(size - total, CopyChunkSize));
      // A piece that ends before its recorded size is damage, not success.
      if (part == 0) RaiseFor(NUXTOR_READERR, source->FileName());
    }
    sink(buffer.data(), part);
    total += part;
    if (progress != nullptr) progress->Advance(total);
  }
}

// Ends the target at its handle's position, so a longer old content does
// not survive behind the copy.
void EndHere(TBaseFile* target, int32_t target_handle) {
  if (target->Write(target_handle, nullptr, 0) != 0) RaiseFor(NUXTOR_WRITEERR, target->FileName());
}

}  // namespace

TFileRegistry::TFileRegistry() = default;
TFileRegistry::~TFileRegistry() = default;

TFileRegistry* FileRegistry() {
  static TFileRegistry registry;
  return &registry;
}

// With a.dat and c.dat listed, b.dat gives false and index 1, where inserting keeps the order. The
// index is good only while the section stays locked.
bool TFileRegistry::FindFile(const std::string& name, bool in_memory, int32_t& index) const {
  const TFileList& list = List(in_memory);
  auto place = std::lower_bound(list.begin(), list.end(), name, [](const auto& file, const std::string& value) {
    return CompareNames(file->FileName(), value) < 0;
  });
  index = static_cast<int32_t>(place - list.begin());
  return place != list.end() && CompareNames((*place)->FileName(), name) == 0;
}

bool TFileRegistry::FileExists(const std::string& name, bool in_memory, bool) {
  Guard guard(Section(in_memory));
  int32_t index = 0;
  if (FindFile(name, in_memory, index)) return true;
  // A disk object leaves the list at its last close, so a closed file has to be looked for on
  // disk; a closed memory file is still listed.
  return !in_memory && OSFileExists(name);
}

std::string TFileRegistry::GetTempFileName(const std::string& directory, const std::string& extension,
                                           bool in_memory, bool hidden) {
  std::string prefix = directory;
  // An empty directory gets no separator, which would turn a relative name into one at the root.
  if (!prefix.empty() && prefix.back() != OSBackSlash && prefix.back() != OSForwardSlash) prefix += OSForwardSlash;
  // Widened to 64 bits before abs, as -2,147,483,648 has no positive 32-bit counterpart. An id of
  // 1234567 gives "12345", and the counter follows directly: 123450, 123451 and so on.
  prefix += std::to_string(std::abs(static_cast<int64_t>(static_cast<int32_t>(OSGetThreadID())))).substr(0, 5);
  for (uint64_t counter = 0;; ++counter) {
    std::string name = prefix + std::to_string(counter) + extension;
    if (!FileExists(name, in_memory, hidden)) return name;
  }
}

int32_t TFileRegistry::CreateFile(const std::string& name, bool in_memory, TBaseFile*& file, bool temporary,
                                  bool hidden) {
  Guard guard(Section(in_memory));
  TFileList& list = List(in_memory);
  int32_t index = 0;
  if (FindFile(name, in_memory, index)) {
    TBaseFile* existing = list[index].get();
    if (existing->UseCount() > 0) return kInUse;
    // A closed memory file keeps its object, so the flags of its last opening have to be replaced.
    existing->FExclusive = true;
    existing->FReadOnly = false;
    existing->FTemporary = temporary;
    existing->FHidden = hidden;
    const int32_t handle = existing->CreateNew();
    if (handle > 0) file = existing;
    return handle;
  }
  // Owned locally until a handle is open: if CreateNew fails, the object is freed on return and
  // the list stays unchanged.
  std::unique_ptr<TBaseFile> created;
  if (in_memory) {
    created = std::make_unique<TMemoryFile>(name);
  } else {
    created = std::make_unique<TPhysicalFile>(name);
  }
  created->FExclusive = true;
  created->FTemporary = temporary;
  created->FHidden = hidden;
  const int32_t handle = created->CreateNew();
  if (handle > 0) {
    file = created.get();
    list.insert(list.begin() + index, std::move(created));
  }
  return handle;
}

int32_t TFileRegistry::OpenFile(const std::string& name, bool in_memory, TBaseFile*& file, bool& marked_read_only,
                                bool& read_only, bool exclusive, bool temporary, bool hidden) {
  Guard guard(Section(in_memory));
  TFileList& list = List(in_memory);
  int32_t index = 0;
  TBaseFile* target = nullptr;
  std::unique_ptr<TBaseFile> created;
  if (FindFile(name, in_memory, index)) {
    target = list[index].get();
    if (target->UseCount() > 0) {
      // Shared openers may join each other, but an exclusive party on either side is refused. The
      // `temporary` and `hidden` of a joining caller are not applied; the flags already in the
      // object stand.
      if (target->FExclusive || exclusive) return kInUse;
      // The object is already open at the OS level: a caller gets read-only
      // when it asks for it or when the file could only be opened so.
      const int32_t handle = target->Open();
      if (handle > 0) {
        file = target;
        marked_read_only = target->FMarkedReadOnly;
        read_only = read_only || target->FReadOnly;
      }
      return handle;
    }
  } else {
    if (in_memory) return kMissing;
    created = std::make_unique<TPhysicalFile>(name);
    target = created.get();
  }
  // No handle is open at this point, so this caller's wishes replace whatever an earlier use left
  // in the object.
  target->FExclusive = exclusive;
  target->FTemporary = temporary;
  target->FHidden = hidden;
  target->FReadOnly = read_only;
  const int32_t handle = target->Open();
  if (handle > 0) {
    file = target;
    marked_read_only = target->FMarkedReadOnly;
    // Taken from the object after Open, because the file may have allowed read-only access
    // although writing was asked for.
    read_only = target->FReadOnly;
    if (created) list.insert(list.begin() + index, std::move(created));
  }
  return handle;
}

int32_t TFileRegistry::CloseFile(TBaseFile* file, bool in_memory, int32_t handle) {
  Guard guard(Section(in_memory));
  TFileList& list = List(in_memory);
  // Found by identity, so a stale pointer is never followed.
  auto found = std::find_if(list.begin(), list.end(), [file](const auto& entry) { return entry.get() == file; });
  if (found == list.end() || file->UseCount() == 0) return kMissing;
  file->Close(handle);
  // The last close drops a disk object, but a memory file exists only through its object and stays
  // unless temporary. Delete needs the object, so it precedes the erase, after which `file`
  // dangles.
  if (file->UseCount() == 0 && (file->FTemporary || !in_memory)) {
    if (file->FTemporary) file->Delete();
    list.erase(found);
  }
  return 0;
}

int32_t TFileRegistry::RenameFile(const std::string& old_name, bool in_memory, const std::string& new_name) {
  Guard guard(Section(in_memory));
  TFileList& list = List(in_memory);
  int32_t index = 0;
  // Also refuses the name of a closed memory file, and a listed file's new name that compares
  // equal to its old one.
  if (FindFile(new_name, in_memory, index)) return kInUse;
  if (FindFile(old_name, in_memory, index)) {
    if (list[index]->UseCount() > 0) return kInUse;
    const int32_t result = list[index]->Rename(new_name);
    if (result == 0) {
      // The object already carries its new name, so it must come out before the search; left in
      // its old place it could break the sort order that FindFile relies on. Renaming a to d in
      // the list a, b, c moves it from index 0 to 2.
      std::unique_ptr<TBaseFile> moved = std::move(list[index]);
      list.erase(list.begin() + index);
      FindFile(new_name, in_memory, index);
      list.insert(list.begin() + index, std::move(moved));
    }
    return result;
  }
  if (in_memory) return kMissing;
  // A disk file without open handles has no listed object, so a short-lived one carries out the
  // rename and is not registered.
  TPhysicalFile unregistered(old_name);
  return unregistered.Rename(new_name);
}

int32_t TFileRegistry::DeleteFile(const std::string& name, bool in_memory) {
  Guard guard(Section(in_memory));
  TFileList& list = List(in_memory);
  int32_t index = 0;
  if (FindFile(name, in_memory, index)) {
    if (list[index]->UseCount() > 0) return kInUse;
    // The result is saved first because the erase frees the object, which leaves the list whatever
    // the result was.
    const int32_t result = list[index]->Delete();
    list.erase(list.begin() + index);
    return result;
  }
  if (in_memory) return kMissing;
  TPhysicalFile unregistered(name);
  return unregistered.Delete();
}

void TFileRegistry::GetFileNames(bool in_memory, const std::string& mask, bool include_path,
                                 bool include_extension, std::vector<std::string>& list) {
  list.clear();
  if (!in_memory) {
    OSListFiles(list, mask, include_extension);
    return;
  }
  const std::string_view mask_view(mask);
  const size_t mask_directory = DirectoryLength(mask_view);
  Guard guard(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string_view name(file->FileName());
    const size_t directory = DirectoryLength(name);
    // A mask with a directory must name the file's directory.
    if (mask_directory > 0 && OSCompareFileNames(name.substr(0, directory - 1),
                                                  mask_view.substr(0, mask_directory - 1)) != 0) {
      continue;
    }
    std::string_view base = name.substr(directory);
    // Matched with the extension still on, so a mask such as *.dat works even when the caller
    // wants names without it.
    if (!MatchesMask(base, mask_view.substr(mask_directory))) continue;
    if (!include_extension) {
      const size_t dot = base.rfind(OSExtSeparator);
      if (dot != std::string_view::npos) base = base.substr(0, dot);
    }
    std::string entry = include_path ? std::string(name.substr(0, directory)) : std::string();
    entry += base;
    list.push_back(std::move(entry));
  }
}

void TFileRegistry::FreePhysicalFiles() {
  Guard guard(FPhysicalFileListSection);
  FPhysicalFileList.clear();
}

void TFileRegistry::FreeMemoryFiles() {
  Guard guard(FMemoryFileListSection);
  FMemoryFileList.clear();
}

// ---------------------------------------------------------------------------
// Copies

int32_t TFileRegistry::CopyToFile(TBaseFile* source, int32_t source_handle, bool target_in_memory,
                                  const std::string& target_name, int32_t compression_level, void* client_data,
                                  TFileProgressEvent progress, uint16_t progress_step) {
  TBaseFile* target = nullptr;
  // An open source named as its own target gives -11013 here, before anything is emptied.
  const int32_t target_handle = CreateFile(target_name, target_in_memory, target, false, false);
  if (target_handle < 0) return target_handle;
  try {
    // Takes both sections together, so two copies running in opposite directions cannot deadlock.
    // The locks end with this block, before CloseFile runs on either path, because CloseFile takes
    // a list section and that must come first in the lock order.
    std::scoped_lock sections(source->FileSection(), target->FileSection());
    TCopyProgress report(client_data, progress, progress_step, source->FileName(), source->GetFileSize());
    report.Start();
    WriteCopy(source, source_handle, target, target_handle, compression_level, report);
    report.Finish();
  } catch (...) {
    // The partly written target remains afterwards: it was created as not temporary, so closing
    // does not delete it.
    CloseFile(target, target_in_memory, target_handle);
    throw;
  }
  CloseFile(target, target_in_memory, target_handle);
  return 0;
}

int32_t TFileRegistry::CopyFromFile(TBaseFile* target, int32_t target_handle, bool source_in_memory,
                                    const std::string& source_name, void* client_data, TFileProgressEvent progress,
                                    uint16_t progress_step) {
  TBaseFile* source = nullptr;
  bool marked_read_only = false;
  bool read_only = true;
  // Asks for exclusive, read-only access: a source with an open handle in the registry gives
  // -11013, and further openings through the registry are refused during the copy.
  const int32_t source_handle =
      OpenFile(source_name, source_in_memory, source, marked_read_only, read_only, true, false, false);
  if (source_handle < 0) return source_handle;
  try {
    std::scoped_lock sections(target->FileSection(), source->FileSection());
    const int64_t size = source->GetFileSize();
    source->Seek(source_handle, 0, SeekFromBeginning);
    const bool compressed = ReadCompressionHeader(source, source_handle);
    // A compressed copy does not record the original size, so progress counts stored bytes. A file
    // of 10,017 bytes has a total of 10,000, which the chunks and their length fields add up to.
    TCopyProgress report(client_data, progress, progress_step, target->FileName(),
                         compressed ? size - CopyHeaderSize : size);
    report.Start();
    target->Seek(target_handle, 0, SeekFromBeginning);
    std::vector<uint8_t> buffer(CopyChunkSize);
    int64_t done = 0;
    if (compressed) {
      std::vector<uint8_t> packed(CopyMaxStoredChunk);
      for (;;) {
        int64_t stored = 0;
        const int64_t part = ReadChunk(source, source_handle, packed, buffer.data(), CopyChunkSize, true, stored);
        // Tests `stored` and not `part`, since a chunk could inflate to nothing without being the
        // end.
        if (stored == 0) break;
        WriteAll(target, target_handle, buffer.data(), part);
        done += stored;
        report.Advance(done);
      }
    } else {
      for (;;) {
        const int64_t got = ReadSome(source, source_handle, buffer.data(), CopyChunkSize);
        WriteAll(target, target_handle, buffer.data(), got);
        done += got;
        report.Advance(done);
        if (got < CopyChunkSize) break;
      }
    }
    EndHere(target, target_handle);
    report.Finish();
  } catch (...) {
    CloseFile(source, source_in_memory, source_handle);
    throw;
  }
  CloseFile(source, source_in_memory, source_handle);
  return 0;
}

// Neither rewinds the target nor ends it, so several copies can follow one another in one file.
// The source's size is not written with the copy: the caller must keep it, as CopyFromHandle and
// SkipFromHandle need it to know where the piece ends.
int32_t TFileRegistry::CopyToHandle(TBaseFile* source, int32_t source_handle, TBaseFile* target,
                                    int32_t target_handle, int32_t compression_level, void* client_data,
                                    TFileProgressEvent progress, uint16_t progress_step) {
  std::scoped_lock sections(source->FileSection(), target->FileSection());
  TCopyProgress report(client_data, progress, progress_step, source->FileName(), source->GetFileSize());
  report.Start();
  WriteCopy(source, source_handle, target, target_handle, compression_level, report);
  report.Finish();
  return 0;
}

int32_t TFileRegistry::CopyFromHandle(TBaseFile* target, int32_t target_handle, TBaseFile* source,
                                      int32_t source_handle, int64_t size, void* client_data,
                                      TFileProgressEvent progress, uint16_t progress_step) {
  std::scoped_lock sections(source->FileSection(), target->FileSection());
  TCopyProgress report(client_data, progress, progress_step, target->FileName(), size);
  report.Start();
  // Only the target is rewound. The source is read from where the caller placed it, so consecutive
  // pieces can be read without seeking.
  target->Seek(target_handle, 0, SeekFromBeginning);
  ReadPiece(
      source, source_handle, size,
      [&](const uint8_t* bytes, int64_t count) { WriteAll(target, target_handle, bytes, count); }, &report);
  EndHere(target, target_handle);
  report.Finish();
  return 0;
}

// A compressed piece does not tell its total stored length, so skipping has to read and inflate it
// chunk by chunk, with a sink that drops the bytes. Damage therefore raises here just as it does
// in CopyFromHandle.
int32_t TFileRegistry::SkipFromHandle(TBaseFile* source, int32_t source_handle, int64_t size) {
  Guard guard(source->FileSection());
  ReadPiece(source, source_handle, size, [](const uint8_t*, int64_t) {}, nullptr);
  return 0;
}

}  // namespace nuxtor
