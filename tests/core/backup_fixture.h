// What the backup and restore tests share: removable disks of a fixed
// capacity that fill up as a real medium does, a script of answers to the
// message boxes (recording each text), small trees of files, and table
// files with a known number of records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/backup/backup_volumes.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace backup_test {

// Drive "A:" holds one of a numbered set of disks (directories under
// `root`), or none. Free space is the capacity less the bytes of the disk's
// files; writes beyond it are cut short and then refused with ENOSPC.
// `overstated` bytes are added to the free space reported (a medium whose
// own bookkeeping takes room the count does not show).
class FakeDisks : public TBackupVolumes {
 public:
  FakeDisks(std::string root, uint64_t capacity) : root_(std::move(root)), capacity_(capacity) {}

  std::string Disk(int number);
  void Insert(int number) { current_ = number; }
  int Current() const { return current_; }
  uint64_t Used(int number);

  std::string MountPoint(char drive) override;
  uint64_t FreeBytes(const std::string& directory) override;
  ssize_t Write(int fd, const uint8_t* data, std::size_t size) override;

  uint64_t overstated = 0;

 private:
  std::string root_;
  uint64_t capacity_;
  int current_ = 0;  // 0: no disk
};

// One recorded message box.
struct TShown {
  std::string text;
  TMsgDlgButtons buttons;
};

class BackupTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Answers every box: `answer` decides (default: OK/Yes, and a disk
  // request inserts the disk it names).
  void Script(std::function<TModalResult(const std::string& text, TMsgDlgButtons buttons)> answer);
  // The disk number a request "Inserte disco No. n ..." names, or 0.
  static int RequestedDisk(const std::string& text);
  int CountShown(const std::string& prefix) const;

  kelvo_test::TempDir dir;
  std::unique_ptr<FakeDisks> disks;
  std::vector<TShown> shown;
  std::function<TModalResult(const std::string&, TMsgDlgButtons)> answer_;
};

// Writes `bytes` bytes of a pattern seeded by `seed` into `path`.
void WritePattern(const std::string& path, std::size_t bytes, int seed);
std::string ReadAll(const std::string& path);
// Every regular file under `directory` (relative name → contents), hidden
// folders included.
std::map<std::string, std::string> Tree(const std::string& directory);

// A table "name" in `directory` with one string field and `records` rows.
void CreateTable(const std::string& directory, const std::string& name, int records, const std::string& tag);
// The rows of that table (each row's text), or throws when it cannot open.
std::vector<std::string> TableRows(const std::string& directory, const std::string& name);

}  // namespace backup_test
