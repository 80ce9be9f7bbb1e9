// A database component "Bench" of the default session on a fresh
// temporary directory, with every default component freed before and
// after; the directory goes with it. And the clocks that
// benchmarks comparing two ways of one work measure.
#pragma once

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"

namespace kelvo_bench {

// Processor time of the process so far (the machine may be busy with other
// work, so ratios are taken on processor time).
inline double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
inline double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
// Wall-clock time, for work that waits on the disk (copies beside `cp`),
// which processor time would not see.
inline double WallSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }

class BenchDatabaseComponent {
 public:
  // `prefix` and `name` make the directory's name unique to the run.
  BenchDatabaseComponent(const std::string& prefix, const std::string& name)
      : directory_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()) + "_" + name)) {
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    OpenDatabase();
  }
  // On a directory that outlives it (tables built once for several
  // benchmarks): opened as it is and left in place.
  explicit BenchDatabaseComponent(std::filesystem::path existing) : directory_(std::move(existing)), keep_(true) {
    OpenDatabase();
  }
  ~BenchDatabaseComponent() {
    nuxtor::FreeDefaultComponents();
    if (!keep_) std::filesystem::remove_all(directory_);
  }
  BenchDatabaseComponent(const BenchDatabaseComponent&) = delete;
  BenchDatabaseComponent& operator=(const BenchDatabaseComponent&) = delete;
  nuxtor::TDataDirectory* Handle() const { return database_->Handle(); }
  const std::filesystem::path& Directory() const { return directory_; }

 private:
  void OpenDatabase() {
    nuxtor::FreeDefaultComponents();
    nuxtor::InstallSessionComponentFactory();
    // The session owns the database component.
    database_ = new nuxtor::TNUXTORDatabase(dynamic_cast<nuxtor::TNUXTORSession*>(nuxtor::Session()));
    database_->SetDatabaseName("Bench");
    database_->SetDirectory(directory_.string());
    database_->Open();
  }

  std::filesystem::path directory_;
  bool keep_ = false;
  nuxtor::TNUXTORDatabase* database_ = nullptr;
};

}  // namespace kelvo_bench
