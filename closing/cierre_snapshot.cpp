/*
 * Copies the closing's tables aside before a run and puts them back when it fails, with a line
 * journal to tell which of the two is due. Take writes the journal and the copies, then the run
 * does its work, and Finish or Restore ends it. State reads nothing but the journal, so a later
 * process can decide after a kill. A copied file's line is written after its copy, while the
 * period folder's line goes first so that the folder can be found and removed.
 */
#include "closing/cierre_snapshot.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include "closing/durable_copy.h"
#include "core/backup/backup_files.h"
#include "core/backup/restore_swap.h"
#include "core/line_journal.h"
#include "core/path_mapper.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCarpeta = "carpeta ";
constexpr const char* kArchivo = "archivo ";
constexpr const char* kAusente = "ausente ";
constexpr const char* kRespaldoCompleto = "respaldo completo";
constexpr const char* kFin = "fin";
constexpr const char* kTableJournalExtension = ".jnl";

// "A/B/x.dat" gives "A/B"; a file directly in the data folder gives an empty text.
std::string Folder(const std::string& relative) {
  const std::size_t slash = relative.find_last_of('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string Tail(const std::string& line, const char* head) {
  return line.substr(std::char_traits<char>::length(head));
}

bool Has(const std::vector<std::string>& lines, const char* line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

// A path that does not exist is no error for remove_all, so a removal can be repeated; another
// failure throws and stops the caller before its next step.
void RemoveAll(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) throw std::runtime_error(path + ": " + error.message());
}

}  // namespace

TCierreSnapshot::TCierreSnapshot(std::string data_folder) : data_folder_(std::move(data_folder)) {
  while (data_folder_.size() > 1 && data_folder_.back() == '/') data_folder_.pop_back();
}

TCierreSnapshot::~TCierreSnapshot() = default;

TCierreSnapshot::TState TCierreSnapshot::State() const {
  if (!fs::exists(JournalPath())) return TState::None;
  const std::vector<std::string> lines = ReadJournalLines(JournalPath());
  // The end mark is tested first because a finished journal holds both marks.
  if (Has(lines, kFin)) return TState::Finished;
  if (Has(lines, kRespaldoCompleto)) return TState::Unfinished;
  return TState::Unchanged;
}

std::vector<std::string> TCierreSnapshot::Files() const {
  std::vector<std::string> files;
  for (const std::string& line : ReadJournalLines(JournalPath()))
    if (line.starts_with(kArchivo)) files.push_back(Tail(line, kArchivo));
  return files;
}

void TCierreSnapshot::Take(const std::string& history_folder, const std::vector<std::string>& tables) {
  if (State() != TState::None) throw std::logic_error("cierre: ya existe un diario de cierre");
  // Copies can be left from a clearing that was cut off after its journal had gone; they must not
  // mix with the new ones.
  RemoveAll(SnapshotFolder());
  journal_ = std::make_unique<TLineJournal>(JournalPath());
  journal_->Append(kCarpeta + history_folder);
  Event("journal");
  fs::create_directories(SnapshotFolder());
  std::vector<std::string> folders_made;
  for (const std::string& table : tables) {
    for (const char* extension : {".dat", ".idx", ".blb"}) {
      const std::string wanted = data_folder_ + "/" + table + extension;
      const std::string found = ResolvePath(wanted);
      if (!fs::is_regular_file(found)) {
        // The run may create this file, and Restore has to know that it must then go.
        journal_->Append(kAusente + table + extension);
        continue;
      }
      // The name as found on disk is journaled, not the one asked for. Cutting off the prefix
      // needs ResolvePath to keep the data folder's part unchanged.
      const std::string relative = found.substr(data_folder_.size() + 1);
      const std::string target = SnapshotFolder() + "/" + relative;
      fs::create_directories(fs::path(target).parent_path());
      // The copy, its directory and only then the line: a file named in the journal is already on
      // disk.
      CopyFileDurably(found, target);
      SyncDirectory(fs::path(target).parent_path().string());
      journal_->Append(kArchivo + relative);
      Event("archivo");
    }
  }
  SyncDirectory(SnapshotFolder());
  journal_->Append(kRespaldoCompleto);
  Event("respaldo completo");
}

void TCierreSnapshot::Finish() {
  if (!journal_) journal_ = std::make_unique<TLineJournal>(JournalPath());
  journal_->Append(kFin);
  journal_.reset();
  Event("fin");
  ClearLeftovers();
}

void TCierreSnapshot::ClearLeftovers() {
  journal_.reset();
  std::error_code ignored;
  // The journal goes first: without it the snapshot folder is only waste.
  fs::remove(JournalPath(), ignored);
  // Makes the journal's removal last before the copies go; a power loss could otherwise bring back
  // a journal that asks for copies no longer there.
  SyncDirectory(data_folder_);
  RemoveAll(SnapshotFolder());
}

void TCierreSnapshot::Restore() {
  journal_.reset();
  if (State() != TState::Unfinished) {
    ClearLeftovers();
    return;
  }
  const std::vector<std::string> lines = ReadJournalLines(JournalPath());
  std::string history_folder;
  std::map<std::string, std::vector<std::string>> by_folder;  // folder -> files
  std::vector<std::string> absent;
  for (const std::string& line : lines) {
    if (line.starts_with(kCarpeta)) history_folder = Tail(line, kCarpeta);
    if (line.starts_with(kArchivo)) {
      const std::string relative = Tail(line, kArchivo);
      by_folder[Folder(relative)].push_back(relative);
    }
    if (line.starts_with(kAusente)) absent.push_back(Tail(line, kAusente));
  }
  for (const auto& [folder, files] : by_folder) {
    const std::string target = folder.empty() ? data_folder_ : data_folder_ + "/" + folder;
    // A swap left half done in this folder by an earlier attempt is settled before a new one
    // begins.
    RecoverRestore(target);
    TRestoreSwap swap(target);
    swap.OnStep = [this](const char* step) { Event(std::string("swap ") + step); };
    const std::string staging = swap.Begin();
    for (const std::string& relative : files) {
      // Copied, not moved: a kill between two folders makes the next attempt start again from the
      // first, and it needs the whole snapshot. The bare file name is enough because each swap
      // covers one folder.
      CopyFileDurably(SnapshotFolder() + "/" + relative, staging + "/" + fs::path(relative).filename().string());
    }
    SyncDirectory(staging);
    swap.Commit();
    // A table's own rollback journal belongs to the files just replaced.
    for (const std::string& relative : files) {
      std::error_code ignored;
      fs::path stale = fs::path(target) / fs::path(relative).filename();
      stale.replace_extension(kTableJournalExtension);
      for (const std::string& name : SameNames(target, stale.filename().string())) fs::remove(fs::path(target) / name, ignored);
    }
    Event("swap");
  }
  for (const std::string& relative : absent) {
    const std::string found = ResolvePath(data_folder_ + "/" + relative);
    std::error_code ignored;
    if (fs::is_regular_file(found)) fs::remove(found, ignored);
  }
  if (!history_folder.empty()) RemoveAll(history_folder);
  Event("restaurado");
  ClearLeftovers();
}
