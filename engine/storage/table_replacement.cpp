// Safe replacement of a table's files.
//
// Names, for the table T in its directory and each kind k of file (data,
// index, BLOB, with the engine's extensions): T.k the table's file, T.k.new
// the new file beside it, the aside name of the old file (T + the kind's
// backup extension, or T.k.old when backups are suppressed), and the
// marker T.replace.
//
// States of one replacement on disk:
//   1. New files written: every T.k.new is complete and flushed and the
//      directory is flushed; no marker. The table is the old one; a T.k.new
//      without a marker is a leftover the next replacement deletes.
//   2. Marker written: T.replace holds what recovery needs and is flushed
//      (directory too). The replacer keeps it open exclusively to the end,
//      so an open of the table meanwhile is refused (11013).
//   3. Old aside: each existing T.k renamed to its aside name (an older
//      backup of that name deleted first), the data file first.
//   4. New in place: each T.k.new renamed to T.k, the data file last; the
//      directory flushed.
//   5. Marker removed: the table is the new one. Then suppressed aside
//      files are deleted (a leftover T.k.old goes with the next replacement).
//
// Recovery rule: a marker left behind (only a killed process leaves one)
// makes the next open of the table, in any process, finish the replacement
// under the marker's exclusive open before reading anything: for each kind
// the new table has, while T.k.new exists T.k is old (or absent): it goes
// aside and T.k.new takes its place; for a kind the new table lacks, T.k is
// old and goes aside. Both directions keep "while T.k.new exists, T.k is
// absent or old", so this holds from every state between 2 and 5, and from
// a rollback stopped half-way. A marker that is short or fails its digest
// was never completed, so no rename had begun: it goes, with the T.k.new
// files, and the table stays the old one.
//
// Failures in this process: before the marker is durable the new files are
// deleted; after it the new files go back to T.k.new and the old ones to
// T.k, then the marker and the new files are deleted. When putting back
// fails too, the marker stays and the next open finishes the replacement.
//
// In memory nothing outlives the process: plain renames, no marker.
//
// Marker layout (little-endian), 802 bytes:
//     0  16  MD5 of the engine signature
//    16   1  layout version (1)
//    17   1  flags: 1 the new table has a BLOB file, 2 aside files are
//            deleted at the end (backups suppressed)
//    18 256  aside name of the data file (short string, no directory)
//   274 256  aside name of the index file
//   530 256  aside name of the BLOB file
//   786  16  MD5 of bytes 0 .. 785
#include "engine/storage/table_replacement.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/file_registry.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/path_helpers.h"

namespace nuxtor {
namespace {

constexpr size_t kKinds = 3;  // data, index, BLOB
constexpr size_t kBlobKind = 2;
// The data file goes aside first and comes in last: an open that looked
// for the marker just before it was written finds the whole old table (and
// the first rename fails with 11013), no data file, or the whole new one,
// never a data file beside an index file of the other table.
constexpr std::array<size_t, kKinds> kAsideOrder = {0, 1, 2};
constexpr std::array<size_t, kKinds> kInOrder = {1, 2, 0};

constexpr size_t kSignatureAt = 0;
constexpr size_t kVersionAt = 16;
constexpr size_t kFlagsAt = 17;
constexpr size_t kAsideNamesAt = 18;
constexpr size_t kNameCapacity = 255;
constexpr size_t kNameFieldSize = kNameCapacity + 1;
constexpr size_t kDigestAt = kAsideNamesAt + kKinds * kNameFieldSize;  // 786
constexpr size_t kMarkerSize = kDigestAt + 16;                          // 802
constexpr uint8_t kMarkerVersion = 1;
constexpr uint8_t kFlagNewBlob = 1;
constexpr uint8_t kFlagDeleteAside = 2;

constexpr const char* kMarkerExtension = ".replace";
constexpr const char* kStagedSuffix = ".new";
constexpr const char* kSuppressedSuffix = ".old";

std::atomic<TReplacementStepHook> step_hook{nullptr};

void Step(TReplacementStep step, const std::string& file_name) {
  if (TReplacementStepHook hook = step_hook.load()) hook(step, file_name);
}

// The part of `name` after its directory.
std::string WithoutDirectory(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One replacement of one table: its names and how far it has come.
class TTableReplacement {
 public:
  explicit TTableReplacement(const TReplacementTarget& target, TKeptNames kept = TKeptNames::Backup);
  TTableReplacement(const TTableReplacement&) = delete;
  TTableReplacement& operator=(const TTableReplacement&) = delete;

  void Replace(const TReplacementFiles& files, bool suppress_backups);
  void Complete();

 private:
  void ReplaceInMemory(const std::array<std::string, kKinds>& sources);
  // State 1: the new files flushed and set beside the table as T.k.new.
  void StageNewFiles(const std::array<std::string, kKinds>& sources);
  // State 2; a marker that could not be completed is deleted again.
  void WriteMarker();
  // States 3 and 4, recording each move for a rollback.
  void SwapFiles();
  // Puts the old files back after a failure in SwapFiles; true when the
  // marker could go, false when it must stay for the next open.
  bool RollBack();
  // State 5 and the deletion of suppressed aside files.
  void Finish();
  // Removes what an earlier replacement left behind without a marker
  // (but not the new files, which a caller may have built as T.k.new).
  void RemoveLeftovers(const std::array<std::string, kKinds>& sources);
  void DeleteStagedFiles();

  bool Exists(const std::string& name) const;
  void Rename(const std::string& from, const std::string& to) const;
  void Delete(const std::string& name) const;
  // For clean-up after a failure or at the end: a file that stays is a
  // leftover the next replacement removes; false when it stayed.
  bool TryDelete(const std::string& name) const;
  bool TryRename(const std::string& from, const std::string& to) const;
  void FlushDirectory() const;
  [[noreturn]] void RaiseError(uint16_t code) const;

  std::vector<uint8_t> PackMarker() const;
  // False for a marker that was never completed.
  bool UnpackMarker(const std::vector<uint8_t>& bytes);

  TReplacementTarget FTarget;
  std::array<std::string, kKinds> FFinalNames;   // T.k
  std::array<std::string, kKinds> FStagedNames;  // T.k.new
  std::array<std::string, kKinds> FAsideNames;   // backup or T.k.old
  std::array<std::string, kKinds> FBackupNames;  // T + backup extension
  std::string FMarkerName;
  std::array<bool, kKinds> FHasNew{};            // the new table has this file
  bool FDeleteAside = false;                     // backups suppressed
  std::array<bool, kKinds> FMovedAside{};        // old file now under its aside name
  std::array<bool, kKinds> FMovedIn{};           // new file now under the table's name
  TEngineFile FMarker;                           // open exclusively from state 2 to 5
};

TTableReplacement::TTableReplacement(const TReplacementTarget& target, TKeptNames kept) : FTarget(target) {
  const TDataEngine& engine = *DataEngine();
  const std::array<const std::string*, kKinds> extensions = {&engine.DataExtension(), &engine.IndexExtension(),
                                                             &engine.BlobExtension()};
  const std::array<const std::string*, kKinds> backup_extensions =
      kept == TKeptNames::Upgrade
          ? std::array<const std::string*, kKinds>{&engine.DataUpgradeExtension(), &engine.IndexUpgradeExtension(),
                                                   &engine.BlobUpgradeExtension()}
          : std::array<const std::string*, kKinds>{&engine.DataBackupExtension(), &engine.IndexBackupExtension(),
                                                   &engine.BlobBackupExtension()};
  for (size_t k = 0; k < kKinds; ++k) {
    FFinalNames[k] = target.Directory + EnsureFileExt(target.TableName, *extensions[k], *extensions[k]);
    FStagedNames[k] = FFinalNames[k] + kStagedSuffix;
    FBackupNames[k] = target.Directory + EnsureFileExt(target.TableName, engine.DataExtension(), *backup_extensions[k]);
  }
  FMarkerName = target.Directory + EnsureFileExt(target.TableName, engine.DataExtension(), kMarkerExtension);
  FMarker.SetFileName(FMarkerName);
  FMarker.SetExclusive(true);
}

// ---- File operations ------------------------------------------------------------

bool TTableReplacement::Exists(const std::string& name) const {
  return FileRegistry()->FileExists(name, FTarget.InMemory, false);
}

void TTableReplacement::Rename(const std::string& from, const std::string& to) const {
  TEngineFile file;
  file.SetFileName(from);
  file.SetInMemory(FTarget.InMemory);
  file.RenameFile(to);
}

void TTableReplacement::Delete(const std::string& name) const {
  TEngineFile file;
  file.SetFileName(name);
  file.SetInMemory(FTarget.InMemory);
  file.DeleteFile();
}

bool TTableReplacement::TryDelete(const std::string& name) const {
  return !Exists(name) || FileRegistry()->DeleteFile(name, FTarget.InMemory) == 0;
}

bool TTableReplacement::TryRename(const std::string& from, const std::string& to) const {
  return FileRegistry()->RenameFile(from, FTarget.InMemory, to) == 0;
}

void TTableReplacement::FlushDirectory() const {
  if (!OSFlushDirectory(FTarget.Directory)) RaiseError(NUXTOR_WRITEERR);
}

void TTableReplacement::RaiseError(uint16_t code) const {
  DataEngine()->RaiseError(code, "", "", FTarget.DatabaseName, FTarget.TableName, "", "", "", "", "", 0, 0);
}

void TTableReplacement::DeleteStagedFiles() {
  for (const std::string& name : FStagedNames) TryDelete(name);
}

// ---- Marker ----------------------------------------------------------------------

std::vector<uint8_t> TTableReplacement::PackMarker() const {
  std::vector<uint8_t> bytes(kMarkerSize, 0);
  const std::span<uint8_t> b(bytes);
  const TMD5Digest signature = DataEngine()->SignatureDigest();
  WriteBytes(b, kSignatureAt, signature.data(), signature.size());
  WriteU8(b, kVersionAt, kMarkerVersion);
  WriteU8(b, kFlagsAt,
          static_cast<uint8_t>((FHasNew[kBlobKind] ? kFlagNewBlob : 0) | (FDeleteAside ? kFlagDeleteAside : 0)));
  for (size_t k = 0; k < kKinds; ++k) {
    const std::string name = WithoutDirectory(FAsideNames[k]);
    // A name the field cannot hold whole would send recovery elsewhere.
    if (WriteShortString(b, kAsideNamesAt + k * kNameFieldSize, kNameCapacity, name) != name.size()) {
      RaiseError(NUXTOR_OSENOENT);
    }
  }
  const TMD5Digest digest = MD5Buffer(bytes.data(), kDigestAt);
  WriteBytes(b, kDigestAt, digest.data(), digest.size());
  return bytes;
}

bool TTableReplacement::UnpackMarker(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != kMarkerSize) return false;
  const std::span<const uint8_t> b(bytes);
  TMD5Digest stored{};
  ReadBytes(b, kDigestAt, stored.data(), stored.size());
  if (!MD5DigestCompare(stored, MD5Buffer(bytes.data(), kDigestAt))) return false;
  if (ReadU8(b, kVersionAt) != kMarkerVersion) return false;
  TMD5Digest signature{};
  ReadBytes(b, kSignatureAt, signature.data(), signature.size());
  // Tables of another signature cannot be opened here either.
  if (!MD5DigestCompare(signature, DataEngine()->SignatureDigest()) &&
      !MD5DigestCompare(signature, TDataEngine::DefaultSignatureDigest())) {
    RaiseError(NUXTOR_BADSIGNATURE);
  }
  const uint8_t flags = ReadU8(b, kFlagsAt);
  FHasNew = {true, true, (flags & kFlagNewBlob) != 0};
  FDeleteAside = (flags & kFlagDeleteAside) != 0;
  for (size_t k = 0; k < kKinds; ++k) {
    const std::string name = ReadShortString(b, kAsideNamesAt + k * kNameFieldSize, kNameCapacity);
    // Only a plain name beside the table: never a path elsewhere.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") return false;
    FAsideNames[k] = FTarget.Directory + name;
  }
  return true;
}

void TTableReplacement::WriteMarker() {
  const std::vector<uint8_t> bytes = PackMarker();
  FMarker.CreateFile();
  try {
    FMarker.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    FMarker.Flush();
    FlushDirectory();
  } catch (...) {
    FMarker.CloseFile();
    TryDelete(FMarkerName);
    throw;
  }
}

// ---- Replacement -----------------------------------------------------------------

void TTableReplacement::Replace(const TReplacementFiles& files, bool suppress_backups) {
  const std::array<std::string, kKinds> sources = {files.Data, files.Index, files.Blob};
  FHasNew = {true, true, !files.Blob.empty()};
  // In memory a backup would only last as long as the process anyway; the
  // choice stays the caller's.
  FDeleteAside = suppress_backups;
  for (size_t k = 0; k < kKinds; ++k) {
    FAsideNames[k] = suppress_backups ? FFinalNames[k] + kSuppressedSuffix : FBackupNames[k];
  }
  if (FTarget.InMemory) {
    // Nothing is staged: the new files move straight from where they are.
    for (size_t k = 0; k < kKinds; ++k) FStagedNames[k] = sources[k];
    ReplaceInMemory(sources);
    return;
  }
  try {
    // A replacement a killed process left half done is finished first, so
    // that its files are not taken for leftovers.
    TTableReplacement(FTarget).Complete();
    RemoveLeftovers(sources);
    StageNewFiles(sources);
    WriteMarker();
  } catch (...) {
    for (size_t k = 0; k < kKinds; ++k) {
      if (FHasNew[k]) TryDelete(sources[k]);
    }
    DeleteStagedFiles();
    throw;
  }
  Step(TReplacementStep::MarkerWritten, FMarkerName);
  try {
    SwapFiles();
  } catch (...) {
    if (RollBack()) DeleteStagedFiles();
    throw;
  }
  Finish();
}

void TTableReplacement::RemoveLeftovers(const std::array<std::string, kKinds>& sources) {
  for (size_t k = 0; k < kKinds; ++k) {
    const bool source = std::find(sources.begin(), sources.end(), FStagedNames[k]) != sources.end();
    if (!source && Exists(FStagedNames[k])) Delete(FStagedNames[k]);
    const std::string old = FFinalNames[k] + kSuppressedSuffix;
    if (Exists(old)) Delete(old);
  }
}

void TTableReplacement::StageNewFiles(const std::array<std::string, kKinds>& sources) {
  for (size_t k = 0; k < kKinds; ++k) {
    if (!FHasNew[k]) continue;
    TEngineFile file;
    file.SetFileName(sources[k]);
    file.OpenFile();
    file.Flush();
    file.CloseFile();
    if (sources[k] != FStagedNames[k]) Rename(sources[k], FStagedNames[k]);
  }
  FlushDirectory();
  Step(TReplacementStep::NewFilesBeside, FStagedNames[0]);
}

void TTableReplacement::SwapFiles() {
  for (size_t k : kAsideOrder) {
    if (!Exists(FFinalNames[k])) continue;
    if (Exists(FAsideNames[k])) Delete(FAsideNames[k]);
    Rename(FFinalNames[k], FAsideNames[k]);
    FMovedAside[k] = true;
    Step(TReplacementStep::OldFileAside, FAsideNames[k]);
  }
  for (size_t k : kInOrder) {
    if (!FHasNew[k]) continue;
    Rename(FStagedNames[k], FFinalNames[k]);
    FMovedIn[k] = true;
    Step(TReplacementStep::NewFileInPlace, FFinalNames[k]);
  }
  if (!FTarget.InMemory) FlushDirectory();
}

bool TTableReplacement::RollBack() {
  Step(TReplacementStep::RollingBack, FMarkerName);
  // Each move undone in the reverse order, new files first, so that no old
  // file meets a new one under its name.
  bool restored = true;
  for (size_t i = kKinds; restored && i-- > 0;) {
    const size_t k = kInOrder[i];
    if (FMovedIn[k]) restored = TryRename(FFinalNames[k], FStagedNames[k]);
  }
  for (size_t i = kKinds; restored && i-- > 0;) {
    const size_t k = kAsideOrder[i];
    if (FMovedAside[k]) restored = TryRename(FAsideNames[k], FFinalNames[k]);
  }
  if (FTarget.InMemory) return restored;
  restored = restored && OSFlushDirectory(FTarget.Directory);
  FMarker.CloseFile();
  // A marker that cannot go is the same as one a crash left: the next open
  // finishes the replacement.
  return restored && TryDelete(FMarkerName);
}

void TTableReplacement::Finish() {
  FMarker.CloseFile();
  // Another opener may have taken the marker after the close and found
  // nothing left to do; it deletes the marker itself then.
  TryDelete(FMarkerName);
  Step(TReplacementStep::MarkerRemoved, FMarkerName);
  if (!FDeleteAside) return;
  for (const std::string& name : FAsideNames) TryDelete(name);
}

void TTableReplacement::ReplaceInMemory(const std::array<std::string, kKinds>& sources) {
  try {
    SwapFiles();
  } catch (...) {
    RollBack();
    for (size_t k = 0; k < kKinds; ++k) {
      if (FHasNew[k]) TryDelete(sources[k]);
    }
    throw;
  }
  if (!FDeleteAside) return;
  for (const std::string& name : FAsideNames) TryDelete(name);
}

// ---- Recovery --------------------------------------------------------------------

void TTableReplacement::Complete() {
  if (FTarget.InMemory || !OSFileExists(FMarkerName)) return;
  try {
    FMarker.OpenFile();
  } catch (const ENUXTOREngineError& error) {
    // Gone meanwhile: whoever held it finished.
    if (error.ErrorCode == NUXTOR_OSENOENT) return;
    throw;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(FMarker.GetSize(), kMarkerSize + 1)));
  bool complete = false;
  try {
    FMarker.Seek(0, SeekFromBeginning);
    FMarker.Read(bytes.data(), static_cast<int64_t>(bytes.size()), true);
    complete = UnpackMarker(bytes);
    if (complete) {
      for (size_t k : kAsideOrder) {
        // While T.k.new exists, T.k is old; without it, T.k is new unless
        // the new table has no such file.
        const bool old = !FHasNew[k] || Exists(FStagedNames[k]);
        if (!old || !Exists(FFinalNames[k])) continue;
        if (Exists(FAsideNames[k])) Delete(FAsideNames[k]);
        Rename(FFinalNames[k], FAsideNames[k]);
      }
      for (size_t k : kInOrder) {
        if (FHasNew[k] && Exists(FStagedNames[k])) Rename(FStagedNames[k], FFinalNames[k]);
      }
      FlushDirectory();
    }
  } catch (...) {
    FMarker.CloseFile();
    throw;
  }
  FMarker.CloseFile();
  if (!complete) {
    // Written only partly: no rename had begun, so the table is the old one.
    DeleteStagedFiles();
    TryDelete(FMarkerName);
    return;
  }
  TryDelete(FMarkerName);
  if (!FDeleteAside) return;
  for (const std::string& name : FAsideNames) TryDelete(name);
}

}  // namespace

void ReplaceTableFiles(const TReplacementTarget& target, const TReplacementFiles& files, bool suppress_backups,
                       TKeptNames kept) {
  TTableReplacement(target, kept).Replace(files, suppress_backups);
}

void CompleteTableReplacement(const TReplacementTarget& target) {
  if (target.InMemory) return;
  TTableReplacement(target).Complete();
}

void SetReplacementStepHook(TReplacementStepHook hook) { step_hook.store(hook); }

}  // namespace nuxtor
