// Syncs side by side: sets handed to the process's kept helpers from
// several threads at once and from a child made by fork (which has none
// of its parent's threads), and a failure on any sync of a set raised by
// that set alone.
#include "engine/storage/sync_together.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer_faults.h"
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;
using storage_test::ErrorOf;

namespace {

// `count` files written in `dir`, open, each named after `prefix`.
std::vector<std::unique_ptr<TEngineFile>> WrittenFiles(const kelvo_test::TempDir& dir, const std::string& prefix,
                                                       int count) {
  std::vector<std::unique_ptr<TEngineFile>> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(std::make_unique<TEngineFile>());
    files.back()->SetFileName(dir.File(prefix + std::to_string(i) + ".dat"));
    files.back()->CreateFile();
    files.back()->Write("datos", 5);
  }
  return files;
}

void SyncEvery(const std::vector<std::unique_ptr<TEngineFile>>& files) {
  TSyncSet syncs;
  for (const auto& file : files) syncs.AddFile(file.get());
  syncs.SyncAll();
  EXPECT_TRUE(syncs.Empty());
}

class SyncTogetherTest : public ::testing::Test {
 protected:
  // The engine started here is put back, so that the next suite of the
  // program finds it as it was (some settings refuse an active engine).
  void SetUp() override {
    started_engine_ = !DataEngine()->Initialized();
    if (started_engine_) DataEngine()->Initialize("");
  }
  void TearDown() override {
    OSClearFaults();
    if (started_engine_) DataEngine()->Reset();
  }
  bool started_engine_ = false;
  kelvo_test::TempDir dir_{kelvo_test::TempDir::Place::Memory};
};

}  // namespace

TEST_F(SyncTogetherTest, SetsFromSeveralThreadsAndFromAForkedChildAllEnd) {
  std::vector<std::thread> committers;
  for (int t = 0; t < 4; ++t) {
    committers.emplace_back([&, t] {
      const auto files = WrittenFiles(dir_, "t" + std::to_string(t) + "_", 5);
      for (int round = 0; round < 20; ++round) SyncEvery(files);
    });
  }
  for (std::thread& committer : committers) committer.join();
  // The parent's helpers wait on; the child's sets start helpers of its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto files = WrittenFiles(dir_, "hijo", 4);
    for (int round = 0; round < 5; ++round) {
      TSyncSet syncs;
      for (const auto& file : files) syncs.AddFile(file.get());
      syncs.AddDirectory(dir_.path());
      syncs.SyncAll();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SyncTogetherTest, AFailedSyncAnywhereInTheSetIsRaisedAndTheNextSetSyncs) {
  const auto files = WrittenFiles(dir_, "f", 4);
  for (int skip = 0; skip < 5; ++skip) {
    SCOPED_TRACE(skip);
    OSFailAfter(kOSFaultFlush, skip);
    TSyncSet syncs;
    for (const auto& file : files) syncs.AddFile(file.get());
    syncs.AddDirectory(dir_.path());
    EXPECT_EQ(ErrorOf([&] { syncs.SyncAll(); }), NUXTOR_WRITEERR);
    EXPECT_FALSE(OSFaultArmed(kOSFaultFlush));
    OSClearFaults();
    EXPECT_EQ(ErrorOf([&] { SyncEvery(files); }), 0);
  }
}
