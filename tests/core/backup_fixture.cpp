/*
 * Stands in for removable disks, message boxes and data files so that backups and restores can run
 * inside a temporary folder. SetUp installs the fake disks and a message handler; the code under
 * test then asks the disks for a path, for free space and for writes, while its disk requests
 * reach the handler, which changes the inserted disk. The number of that disk is the state both
 * sides share. The free functions make and read back the files and tables that are compared.
 */
#include "tests/core/backup_fixture.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/prompt_service.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace fs = std::filesystem;

namespace backup_test {

// The folder is made on first use, so a disk nobody has written to reads as empty.
std::string FakeDisks::Disk(int number) {
  const std::string path = root_ + "/disk" + std::to_string(number);
  fs::create_directories(path);
  return path;
}

// Counted from the files on every call, so erasing a file frees its room at once.
uint64_t FakeDisks::Used(int number) {
  uint64_t used = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Disk(number))) {
    if (entry.is_regular_file()) used += entry.file_size();
  }
  return used;
}

std::string FakeDisks::MountPoint(char drive) {
  if (drive != 'A' || current_ == 0) throw EVolumeError(kUnidadNoDisponible);
  return Disk(current_);
}

// The directory is ignored: a fixed folder gets the same answer as the inserted disk. With no disk
// in, disk0 is measured, which is empty, so the whole capacity is free.
uint64_t FakeDisks::FreeBytes(const std::string&) {
  const uint64_t used = Used(current_);
  return (used >= capacity_ ? 0 : capacity_ - used) + overstated;
}

// With 560 bytes left, a write of 1000 stores 560 and returns that; the next one fails.
ssize_t FakeDisks::Write(int fd, const uint8_t* data, std::size_t size) {
  const uint64_t used = Used(current_);
  const uint64_t free = used >= capacity_ ? 0 : capacity_ - used;
  if (free == 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, std::min<uint64_t>(size, free));
}

void BackupTest::SetUp() {
  CoreTest::SetUp();
  disks = std::make_unique<FakeDisks>(dir.File("media"), 1474560);
  SetBackupVolumes(disks.get());
  Script(nullptr);
}

void BackupTest::TearDown() {
  // The global pointer is cleared before the fixture destroys `disks`, or it would dangle.
  SetBackupVolumes(nullptr);
  // The tables the tests opened went through the default session.
  nuxtor::FreeDefaultComponents();
  CoreTest::TearDown();
}

int BackupTest::RequestedDisk(const std::string& text) {
  const std::string prefix = "Inserte disco No. ";
  if (text.rfind(prefix, 0) != 0) return 0;
  // stoi stops at the first character that is not a digit, so text may follow the number.
  return std::stoi(text.substr(prefix.size()));
}

// A given `answer` replaces the default entirely, so it has to insert the disks itself. `shown` is
// not cleared and keeps growing over several scripts.
void BackupTest::Script(std::function<TModalResult(const std::string&, TMsgDlgButtons)> answer) {
  answer_ = std::move(answer);
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    shown.push_back({text, buttons});
    if (answer_) return answer_(text, buttons);
    // A request without a Cancel button is answered but changes no disk.
    if (const int disk = RequestedDisk(text); disk != 0 && (buttons & mbCancel) != 0) disks->Insert(disk);
    return (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
}

int BackupTest::CountShown(const std::string& prefix) const {
  int count = 0;
  for (const TShown& box : shown) count += box.text.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

void WritePattern(const std::string& path, std::size_t bytes, int seed) {
  std::string data(bytes, '\0');
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after a short period.
    c = static_cast<char>(state >> 24);
  }
  std::ofstream(path, std::ios::binary) << data;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::map<std::string, std::string> Tree(const std::string& directory) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    // Folders get no entry, so an empty one does not show in a comparison.
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), directory).string()] = ReadAll(entry.path());
  }
  return tree;
}

void CreateTable(const std::string& directory, const std::string& name, int records, const std::string& tag) {
  nuxtor::TNUXTORTable table;
  table.SetSessionName("");
  table.SetDatabaseName(directory + "/");
  table.SetTableName(name);
  table.NUXTORFieldDefs().Add("Texto", nuxtor::ftString, 20, true);
  table.CreateTable();
  table.Open();
  for (int i = 0; i < records; ++i) {
    table.Append();
    table.FieldByName("Texto")->SetAsString(tag + std::to_string(i));
    table.Post();
  }
  table.Close();
}

std::vector<std::string> TableRows(const std::string& directory, const std::string& name) {
  nuxtor::TNUXTORTable table;
  table.SetSessionName("");
  table.SetDatabaseName(directory + "/");
  table.SetTableName(name);
  table.Open();
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) rows.push_back(table.FieldByName("Texto")->AsString());
  table.Close();
  return rows;
}

}  // namespace backup_test
