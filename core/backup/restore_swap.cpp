/*
 * Replaces files in a directory through renames that a written plan can undo. Commit plans from
 * the staged names, writes the journal, moves old files out and restored ones in, then deletes the
 * journal, which makes the swap final. RecoverRestore reads the same journal to reverse the moves,
 * also when one fails inside Commit. The order of journal, moves, deletion and folder removal must
 * hold, since recovery judges the state by what it finds on disk.
 */
#include "core/backup/restore_swap.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "core/backup/backup_files.h"
#include "core/text_codec.h"
#include "engine/storage/data_engine.h"

namespace fs = std::filesystem;

namespace {

struct TPlan {
  std::vector<std::string> keep;  // old names moved to the keep folder
  std::vector<std::string> news;  // restored names moved in
};

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void Move(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error) throw std::runtime_error("No se pudo mover " + from + " a " + to + ": " + error.message());
}

std::string Journal(const std::string& target) { return target + "/" + kJournalFile; }

// An unknown line or a missing "end" raises before Undo has moved anything; a journal that cannot
// be opened yields no "end" either. From "keep\tA.DAT", dropping 5 characters leaves "A.DAT".
TPlan ReadPlan(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  TPlan plan;
  std::string line;
  bool ended = false;
  while (std::getline(file, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    if (line.rfind("keep\t", 0) == 0) {
      plan.keep.push_back(line.substr(5));
    } else if (line.rfind("new\t", 0) == 0) {
      plan.news.push_back(line.substr(4));
    } else {
      throw std::runtime_error("Diario de recuperación dañado: " + path);
    }
  }
  if (!ended) throw std::runtime_error("Diario de recuperación incompleto: " + path);
  return plan;
}

void WritePlan(const std::string& target, const TPlan& plan) {
  std::string text;
  for (const std::string& name : plan.keep) text += "keep\t" + name + "\n";
  for (const std::string& name : plan.news) text += "new\t" + name + "\n";
  text += "end\n";
  const std::string temporary = Journal(target) + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("No se pudo crear el diario de recuperación");
  // A short write counts as a failure, so a cut plan is not renamed into place.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) throw std::runtime_error("No se pudo escribir el diario de recuperación");
  Move(temporary, Journal(target));
  SyncDirectory(target);
}

void Undo(const std::string& target, const TPlan& plan) {
  const std::string staging = target + "/" + kStagingFolder;
  const std::string keep = target + "/" + kKeepFolder;
  std::error_code error;
  fs::create_directory(staging, error);
  // Restored files must leave before kept ones return. After a stop with the new A.DAT moved in
  // and B.DAT still staged, A.DAT goes back to staging, B.DAT is skipped, and the old A.DAT
  // returns. In the other order the old A.DAT would overwrite the new one and then be moved out in
  // its place.
  for (const std::string& name : plan.news) {
    if (!Exists(staging + "/" + name) && Exists(target + "/" + name)) Move(target + "/" + name, staging + "/" + name);
  }
  for (const std::string& name : plan.keep) {
    if (Exists(keep + "/" + name)) Move(keep + "/" + name, target + "/" + name);
  }
  SyncDirectory(target);
}

void RemoveFolders(const std::string& target) {
  std::error_code error;
  fs::remove_all(target + "/" + kKeepFolder, error);
  fs::remove_all(target + "/" + kStagingFolder, error);
  SyncDirectory(target);
}

}  // namespace

bool IsLockFileName(const std::string& name) { return AnsiSameText(name, nuxtor::DataEngine()->LockFileName()); }

void RecoverRestore(const std::string& target) {
  std::error_code error;
  // A leftover temporary plan was never renamed, so no file had been moved under it and it can go
  // unread.
  fs::remove(Journal(target) + ".tmp", error);
  if (Exists(Journal(target))) {
    Undo(target, ReadPlan(Journal(target)));
    // The journal goes before the folders: with staging gone first, a repeated Undo would take the
    // old files for restored ones and move them out.
    fs::remove(Journal(target), error);
    if (error) throw std::runtime_error("No se pudo borrar " + Journal(target) + ": " + error.message());
    SyncDirectory(target);
  }
  RemoveFolders(target);
}

TRestoreSwap::TRestoreSwap(std::string target) : target_(std::move(target)) {}

std::string TRestoreSwap::Begin() {
  staging_ = target_ + "/" + kStagingFolder;
  std::error_code error;
  fs::remove_all(staging_, error);
  fs::create_directory(staging_, error);
  if (error) throw std::runtime_error("No se pudo crear " + staging_ + ": " + error.message());
  return staging_;
}

void TRestoreSwap::Commit() {
  TPlan plan;
  for (const std::string& name : ListFiles(staging_)) {
    if (IsLockFileName(name)) continue;
    // Several old names can match one restored name: both "A.DAT" and "a.dat" make way for
    // "A.DAT".
    for (const std::string& old : SameNames(target_, name)) {
      std::error_code error;
      if (fs::is_regular_file(target_ + "/" + old, error)) plan.keep.push_back(old);
    }
    plan.news.push_back(name);
  }
  // The journal holds one name per line, so a line break inside a name would split its entry.
  for (const std::string& name : plan.keep) {
    if (name.find('\n') != std::string::npos) throw std::runtime_error("Nombre de archivo no válido: " + name);
  }
  for (const std::string& name : plan.news) {
    if (name.find('\n') != std::string::npos) throw std::runtime_error("Nombre de archivo no válido: " + name);
  }
  SyncDirectory(staging_);
  WritePlan(target_, plan);
  Step("journal");
  const std::string keep = target_ + "/" + kKeepFolder;
  try {
    std::error_code error;
    fs::create_directory(keep, error);
    if (error) throw std::runtime_error("No se pudo crear " + keep + ": " + error.message());
    for (const std::string& name : plan.keep) {
      Move(target_ + "/" + name, keep + "/" + name);
      Step("move");
    }
    for (const std::string& name : plan.news) {
      Move(staging_ + "/" + name, target_ + "/" + name);
      Step("move");
    }
    // The moves must be on disk before the journal that can undo them is deleted.
    SyncDirectory(keep);
    SyncDirectory(target_);
  } catch (const std::runtime_error&) {
    RecoverRestore(target_);
    throw;
  }
  std::error_code error;
  fs::remove(Journal(target_), error);
  if (error) {
    RecoverRestore(target_);
    throw std::runtime_error("No se pudo borrar " + Journal(target_) + ": " + error.message());
  }
  SyncDirectory(target_);
  Step("journal-deleted");
  // The restored files already stand, so a folder that cannot be removed raises nothing and is
  // left to the next RecoverRestore.
  RemoveFolders(target_);
}

void TRestoreSwap::Abandon() {
  std::error_code error;
  fs::remove_all(staging_, error);
}
