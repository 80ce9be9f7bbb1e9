#include "engine/storage/table_journal.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <span>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/file_section_lock.h"

namespace nuxtor {
namespace {

constexpr size_t kSignatureAt = 0;
constexpr size_t kVersionAt = 16;
constexpr size_t kStampAt = 20;
constexpr size_t kLengthAt = 24;
constexpr size_t kSizesAt = 32;
constexpr size_t kCountAt = 56;
constexpr size_t kRegionsAt = 60;
constexpr size_t kRegionHeaderSize = 13;  // file, position, length
constexpr size_t kCheckSize = 8;
constexpr uint8_t kJournalVersion = 1;
// A journal of a commit of several tables: the commit journal's name (a
// length byte and its characters) stands between the count and the regions.
constexpr uint8_t kCommitJournalVersion = 2;
// A part of a commit of several tables that keeps no old contents: the
// commit journal's name and the stamp before the commit, no regions.
constexpr uint8_t kCommitPartVersion = 3;
// Far beyond any flush (a flush writes the dirty blocks of one table's
// caches); a longer length is damage, never an allocation.
constexpr int64_t kMaxJournalLength = int64_t{1} << 31;
// Contents' area kept between flushes.
constexpr size_t kKeptContents = 256 * 1024;

std::atomic<TFlushStepHook> step_hook{nullptr};

}  // namespace

// The journal's check value: four interleaved multiply-rotate lanes over
// 64-bit little-endian words. It only has to tell a journal written whole
// from one cut short or mixed with older bytes, and must cost little beside
// the writes it guards.
uint64_t JournalCheck(std::span<const uint8_t> bytes) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const auto word = [&](size_t at) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
  };
  const auto step = [](uint64_t lane, uint64_t value) { return std::rotl(lane ^ value, 29) * kMultiplier; };
  // The lanes in registers, two rounds a turn: the compiler kept them in
  // memory and counted the inner loop, twice the work per word.
  uint64_t lane0 = 0x243F6A8885A308D3ull;
  uint64_t lane1 = 0x13198A2E03707344ull;
  uint64_t lane2 = 0xA4093822299F31D0ull;
  uint64_t lane3 = 0x082EFA98EC4E6C89ull;
  size_t at = 0;
  for (; at + 64 <= bytes.size(); at += 64) {
    lane0 = step(step(lane0, word(at)), word(at + 32));
    lane1 = step(step(lane1, word(at + 8)), word(at + 40));
    lane2 = step(step(lane2, word(at + 16)), word(at + 48));
    lane3 = step(step(lane3, word(at + 24)), word(at + 56));
  }
  if (at + 32 <= bytes.size()) {
    lane0 = step(lane0, word(at));
    lane1 = step(lane1, word(at + 8));
    lane2 = step(lane2, word(at + 16));
    lane3 = step(lane3, word(at + 24));
    at += 32;
  }
  uint64_t lanes[4] = {lane0, lane1, lane2, lane3};
  for (; at < bytes.size(); ++at) lanes[at % 4] = step(lanes[at % 4], bytes[at]);
  uint64_t check = bytes.size();
  for (uint64_t lane : lanes) check = std::rotl(check ^ lane, 31) * kMultiplier;
  return check ^ (check >> 32);
}

namespace {

constexpr auto Before = [](const TFileRegion& a, const TFileRegion& b) { return a.Position < b.Position; };

}  // namespace

void SetFlushStepHook(TFlushStepHook hook) { step_hook.store(hook); }

void ReachFlushStep(TFlushStep step) {
  if (TFlushStepHook hook = step_hook.load()) hook(step);
}

TTableJournal::TTableJournal(std::array<TBufferedFile*, 3> files) : FFiles(files) {}

void TTableJournal::SetFileName(const std::string& name, bool read_only) {
  FFile.SetFileName(name);
  FFile.SetReadOnly(read_only);
}

void TTableJournal::DeleteFile(const std::string& name, bool in_memory) {
  TEngineFile file;
  file.SetFileName(name);
  file.SetInMemory(in_memory);
  if (file.Exists()) file.DeleteFile();
}

bool TTableJournal::OpenFile(bool create) {
  if (FFile.IsOpen()) return true;
  // No removal runs meanwhile (see the rule in the header): what exists
  // now still exists at the open.
  if (!FFile.Exists()) {
    if (!create) return false;
    FFile.CreateFile();
    FFile.CloseFile();
  }
  FFile.OpenFile();
  return true;
}

void TTableJournal::RemoveIfVoid(bool in_memory) {
  bool needed = true;
  try {
    needed = Load();
  } catch (const ENUXTOREngineError&) {
    // Unreadable: kept for whoever opens the table next.
  }
  FFile.CloseFile();
  Clear();
  // Refused while another open, of this process or another, has it: that
  // open's last close removes it.
  if (!needed) FileRegistry()->DeleteFile(FFile.FileName(), in_memory);
}

bool TTableJournal::MayBelongToCommit(const std::string& name, const std::string& commit_name) {
  TTableJournal journal({nullptr, nullptr, nullptr});
  journal.SetFileName(name, true);
  bool complete = true;
  try {
    complete = journal.Load();
  } catch (const ENUXTOREngineError&) {
    // Load checks the regions against open files, which a look from
    // outside the table has not: a complete journal raises there, its
    // commit's name already read. Any other failure tells nothing.
    if (journal.CommitName().empty()) return true;
  }
  return complete && journal.CommitName() == commit_name;
}

// ---- One flush ---------------------------------------------------------------------

void TTableJournal::Clear() {
  for (auto& regions : FRegions) regions.clear();
  FSizes.fill(-1);
  // The contents' area is kept for the next flush, unless a large one.
  if (FContents.capacity() > kKeptContents) FContents = {};
  FLength = 0;
  FImages.clear();
  FNewDataStamp = 0;
  FCommitPart = false;
  FCommitName.clear();
}

void TTableJournal::AddRegion(TTableFileKind kind, const TFileRegion& region) {
  if (region.Length > 0) FRegions[Slot(kind)].push_back(region);
}

void TTableJournal::MergeRegions() {
  for (std::vector<TFileRegion>& regions : FRegions) {
    if (regions.empty()) continue;
    // Sorted and merged: the files' write guard searches them, and an
    // overlap would keep a region's old contents twice.
    // A change walking the file in order queues its blocks in order, the
    // header last: then only the unsorted tail is sorted and merged in.
    const auto tail = std::is_sorted_until(regions.begin(), regions.end(), Before);
    if (tail != regions.end()) {
      std::sort(tail, regions.end(), Before);
      std::inplace_merge(regions.begin(), tail, regions.end(), Before);
    }
    size_t kept = 0;
    for (size_t i = 1; i < regions.size(); ++i) {
      TFileRegion& last = regions[kept];
      if (regions[i].Position <= last.Position + last.Length) {
        last.Length = std::max(last.Length, regions[i].Position + regions[i].Length - last.Position);
      } else {
        regions[++kept] = regions[i];
      }
    }
    regions.resize(kept + 1);
  }
}

void TTableJournal::Write(int32_t new_data_stamp, bool sync) {
  FNewDataStamp = new_data_stamp;
  FImages.clear();
  FSizes.fill(-1);
  const size_t regions_at = kRegionsAt + (FCommitName.empty() ? 0 : 1 + FCommitName.size());
  size_t length = regions_at;
  MergeRegions();
  for (size_t k = 0; k < FRegions.size(); ++k) {
    const std::vector<TFileRegion>& regions = FRegions[k];
    if (regions.empty()) continue;
    FSizes[k] = FFiles[k]->StoredSize();
    for (const TFileRegion& region : regions) {
      const int64_t image = std::clamp<int64_t>(FSizes[k] - region.Position, 0, region.Length);
      FImages.push_back({k, region.Position, length + kRegionHeaderSize, image});
      length += kRegionHeaderSize + static_cast<size_t>(image);
    }
  }
  length += kCheckSize;
  if (static_cast<int64_t>(length) > kMaxJournalLength) FFile.RaiseFileError(NUXTOR_WRITEERR);

  if (FContents.size() < length) FContents.resize(length);
  FLength = length;
  std::span<uint8_t> bytes(FContents.data(), length);
  std::fill_n(FContents.begin(), regions_at, 0);
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  WriteBytes(bytes, kSignatureAt, signature.data(), signature.size());
  WriteU8(bytes, kVersionAt, FCommitName.empty() ? kJournalVersion : kCommitJournalVersion);
  if (!FCommitName.empty()) {
    WriteU8(bytes, kRegionsAt, static_cast<uint8_t>(FCommitName.size()));
    WriteBytes(bytes, kRegionsAt + 1, FCommitName.data(), FCommitName.size());
  }
  WriteI32(bytes, kStampAt, new_data_stamp);
  WriteI64(bytes, kLengthAt, static_cast<int64_t>(length));
  for (size_t k = 0; k < FSizes.size(); ++k) WriteI64(bytes, kSizesAt + 8 * k, FSizes[k]);
  WriteU32(bytes, kCountAt, static_cast<uint32_t>(FImages.size()));
  for (const TImage& image : FImages) {
    const size_t at = image.Offset - kRegionHeaderSize;
    WriteU8(bytes, at, static_cast<uint8_t>(image.File));
    WriteI64(bytes, at + 1, image.Position);
    WriteU32(bytes, at + 9, static_cast<uint32_t>(image.Length));
    TBufferedFile& file = *FFiles[image.File];
    uint8_t* dest = FContents.data() + image.Offset;
    if (image.Length == 0 || file.CopyStoredHeader(image.Position, image.Length, dest)) continue;
    TFileSectionLock section(file);
    file.Seek(image.Position, SeekFromBeginning);
    file.TEngineFile::Read(dest, image.Length);
  }
  WriteU64(bytes, length - kCheckSize, JournalCheck(bytes.first(length - kCheckSize)));

  OpenFile(true);
  {
    TFileSectionLock section(FFile);
    FFile.Seek(0, SeekFromBeginning);
    FFile.Write(FContents.data(), static_cast<int64_t>(FLength));
  }
  if (sync) FFile.Flush();
}

void TTableJournal::WriteCommitPart(const std::string& commit_name, int32_t old_data_stamp, int32_t new_data_stamp) {
  const size_t name_size = std::min<size_t>(commit_name.size(), 255);
  const size_t length = kRegionsAt + 1 + name_size + 4 + kCheckSize;
  uint8_t contents[kRegionsAt + 1 + 255 + 4 + kCheckSize] = {};
  const std::span<uint8_t> bytes(contents, length);
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  WriteBytes(bytes, kSignatureAt, signature.data(), signature.size());
  WriteU8(bytes, kVersionAt, kCommitPartVersion);
  WriteI32(bytes, kStampAt, new_data_stamp);
  WriteI64(bytes, kLengthAt, static_cast<int64_t>(length));
  for (size_t k = 0; k < 3; ++k) WriteI64(bytes, kSizesAt + 8 * k, -1);
  WriteU32(bytes, kCountAt, 0);
  WriteU8(bytes, kRegionsAt, static_cast<uint8_t>(name_size));
  WriteBytes(bytes, kRegionsAt + 1, commit_name.data(), name_size);
  WriteI32(bytes, kRegionsAt + 1 + name_size, old_data_stamp);
  WriteU64(bytes, length - kCheckSize, JournalCheck(bytes.first(length - kCheckSize)));
  FImages.clear();
  FLength = 0;
  FNewDataStamp = new_data_stamp;
  FCommitName = commit_name;
  FCommitPart = true;
  OpenFile(true);
  TFileSectionLock section(FFile);
  FFile.Seek(0, SeekFromBeginning);
  FFile.Write(contents, static_cast<int64_t>(length));
}

void TTableJournal::Undo(bool sync) {
  // The data header, with the stamp that tells everyone whether this
  // journal still has to be undone, is put back last of all: until then
  // another user finds the flush's stamp and undoes the journal itself
  // before it reads anything (the same bytes), and one that finds the old
  // stamp finds every block old too. Put back first, a reader trusting
  // the old stamp would read blocks not yet put back, and an undo cut
  // short would leave the rest of them for good (the journal no longer
  // matching the stamp).
  const int64_t header_size = FFiles[Slot(TTableFileKind::Data)]->GetHeaderSize();
  const auto put_back = [&](const TImage& image, int64_t from, int64_t to) {
    if (to <= from) return;
    TBufferedFile& file = *FFiles[image.File];
    TFileSectionLock section(file);
    file.Seek(image.Position + from, SeekFromBeginning);
    file.TEngineFile::Write(FContents.data() + image.Offset + from, to - from);
  };
  const auto holds_header = [&](const TImage& image) {
    return image.File == Slot(TTableFileKind::Data) && image.Position < header_size;
  };
  std::array<bool, 3> touched{};
  for (const TImage& image : FImages) {
    // What the file knows of its disk state no longer holds, even when a
    // write below fails.
    if (!touched[image.File]) FFiles[image.File]->ForgetStoredState();
    touched[image.File] = true;
    const int64_t header_part = holds_header(image) ? std::min(image.Length, header_size - image.Position) : 0;
    put_back(image, header_part, image.Length);
  }
  for (size_t k = 0; k < FFiles.size(); ++k) {
    if (!touched[k]) continue;
    TBufferedFile& file = *FFiles[k];
    // Blocks the flush appended go again.
    if (FSizes[k] >= 0 && file.GetSize() > FSizes[k]) {
      TFileSectionLock section(file);
      file.Seek(FSizes[k], SeekFromBeginning);
      file.TEngineFile::Write(nullptr, 0);
    }
    // On disk too, everything else before the header.
    if (sync) file.Flush();
  }
  bool header_written = false;
  for (const TImage& image : FImages) {
    if (!holds_header(image)) continue;
    put_back(image, 0, std::min(image.Length, header_size - image.Position));
    header_written = true;
  }
  if (sync && header_written) FFiles[Slot(TTableFileKind::Data)]->Flush();
}

void TTableJournal::Forget(TTableFileKind kind) {
  const size_t file = Slot(kind);
  std::erase_if(FImages, [file](const TImage& image) { return image.File == file; });
  FSizes[file] = -1;
}

void TTableJournal::Drop(bool sync) {
  if (!FFile.IsOpen()) return;
  const uint8_t zero[16] = {};
  {
    TFileSectionLock section(FFile);
    FFile.Seek(kSignatureAt, SeekFromBeginning);
    FFile.Write(zero, sizeof zero);
  }
  if (sync) FFile.Flush();
}

// ---- Recovery ------------------------------------------------------------------------

bool TTableJournal::Load() {
  Clear();
  if (!OpenFile(false)) return false;
  uint8_t head[kRegionsAt];
  int64_t got = 0;
  {
    TFileSectionLock section(FFile);
    FFile.Seek(0, SeekFromBeginning);
    got = FFile.Read(head, sizeof head, true);
  }
  const std::span<const uint8_t> header(head, static_cast<size_t>(got));
  const TMD5Digest& signature = DataEngine()->SignatureDigest();
  if (got < static_cast<int64_t>(kRegionsAt) || std::memcmp(head, signature.data(), signature.size()) != 0) {
    return false;
  }
  const uint8_t version = ReadU8(header, kVersionAt);
  if (version != kJournalVersion && version != kCommitJournalVersion && version != kCommitPartVersion) return false;
  const int64_t length = ReadI64(header, kLengthAt);
  if (length < static_cast<int64_t>(kRegionsAt + kCheckSize) || length > kMaxJournalLength ||
      length > FFile.GetSize()) {
    return false;
  }
  if (FContents.size() < static_cast<size_t>(length)) FContents.resize(static_cast<size_t>(length));
  FLength = static_cast<size_t>(length);
  {
    TFileSectionLock section(FFile);
    FFile.Seek(0, SeekFromBeginning);
    FFile.Read(FContents.data(), length);
  }
  const std::span<const uint8_t> bytes(FContents.data(), FLength);
  const size_t end = bytes.size() - kCheckSize;
  if (ReadU64(bytes, end) != JournalCheck(bytes.first(end))) {
    FLength = 0;
    return false;
  }
  size_t at = kRegionsAt;
  if (version != kJournalVersion) {
    const size_t name_length = ReadU8(bytes, kRegionsAt);
    if (kRegionsAt + 1 + name_length > end) FFile.RaiseFileError(NUXTOR_HEADERCORRUPT);
    FCommitName.assign(reinterpret_cast<const char*>(bytes.data() + kRegionsAt + 1), name_length);
    at += 1 + name_length;
  }
  FNewDataStamp = ReadI32(bytes, kStampAt);
  if (version == kCommitPartVersion) {
    // Its commit journal holds the rest; no regions follow.
    if (at + 4 != end || ReadU32(bytes, kCountAt) != 0) FFile.RaiseFileError(NUXTOR_HEADERCORRUPT);
    FCommitPart = true;
    return true;
  }
  for (size_t k = 0; k < FSizes.size(); ++k) FSizes[k] = ReadI64(bytes, kSizesAt + 8 * k);
  const uint32_t count = ReadU32(bytes, kCountAt);
  for (uint32_t i = 0; i < count; ++i) {
    // The check held, so a region out of bounds was written so: damage.
    if (at + kRegionHeaderSize > end) FFile.RaiseFileError(NUXTOR_HEADERCORRUPT);
    const size_t file = ReadU8(bytes, at);
    const int64_t position = ReadI64(bytes, at + 1);
    const int64_t image = ReadU32(bytes, at + 9);
    at += kRegionHeaderSize;
    if (file >= FFiles.size() || position < 0 || image > static_cast<int64_t>(end - at) || FSizes[file] < 0 ||
        FFiles[file] == nullptr || !FFiles[file]->IsOpen()) {
      FFile.RaiseFileError(NUXTOR_HEADERCORRUPT);
    }
    FImages.push_back({file, position, at, image});
    at += static_cast<size_t>(image);
  }
  if (at != end) FFile.RaiseFileError(NUXTOR_HEADERCORRUPT);
  return true;
}

}  // namespace nuxtor
