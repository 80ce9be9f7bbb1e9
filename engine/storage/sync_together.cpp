#include "engine/storage/sync_together.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

// The process's sync helpers, started as first needed and kept waiting
// for the next set: a forced commit starting a thread per sync spent a
// twentieth of its processor time on starting them.
class TSyncHelpers {
 public:
  // A set of syncs handed out together: done when `Left` reaches zero.
  struct TBatch {
    size_t Left = 0;
    std::condition_variable Done;
  };

  // The helpers of this process: a child made by fork has none of its
  // parent's threads, and gets helpers of its own (the parent's are left
  // as they are, never used there).
  static TSyncHelpers& Get() {
    static std::mutex made_mutex;
    static TSyncHelpers* helpers = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> made(made_mutex);
    if (helpers == nullptr || owner != getpid()) {
      // Kept to the end of the process: its threads wait on it. A
      // parent's stays reachable from the child's, as it was.
      TSyncHelpers* const parent = helpers;
      helpers = new TSyncHelpers;
      helpers->FParent = parent;
      owner = getpid();
    }
    return *helpers;
  }

  // Runs `task` for every index below `count`, the first on the calling
  // thread and the rest on helpers side by side; returns when all have
  // ended. Those no helper took by then run here.
  void RunAll(size_t count, const std::function<void(size_t)>& task) {
    TBatch batch;
    std::unique_lock<std::mutex> lock(FMutex);
    batch.Left = count - 1;
    for (size_t i = 1; i < count; ++i) FJobs.push_back({&batch, &task, i});
    // One helper per queued job that no idle one takes.
    while (FIdle + FStarting < FJobs.size() && FThreads < kMostThreads && Start()) {
    }
    FWork.notify_all();
    lock.unlock();
    task(0);
    lock.lock();
    // Jobs of this set that nobody took yet run here.
    for (auto it = FJobs.begin(); it != FJobs.end();) {
      if (it->Batch != &batch) {
        ++it;
        continue;
      }
      const TJob job = *it;
      it = FJobs.erase(it);
      lock.unlock();
      (*job.Task)(job.Index);
      lock.lock();
      --batch.Left;
      it = FJobs.begin();
    }
    batch.Done.wait(lock, [&] { return batch.Left == 0; });
  }

 private:
  struct TJob {
    TBatch* Batch;
    const std::function<void(size_t)>* Task;
    size_t Index;
  };

  // Starts one more helper (FMutex held); false when none can be had.
  bool Start() {
    try {
      std::thread(&TSyncHelpers::Serve, this).detach();
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    ++FStarting;
    ++FThreads;
    return true;
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(FMutex);
    --FStarting;
    for (;;) {
      ++FIdle;
      FWork.wait(lock, [&] { return !FJobs.empty(); });
      --FIdle;
      const TJob job = FJobs.front();
      FJobs.pop_front();
      lock.unlock();
      (*job.Task)(job.Index);
      lock.lock();
      if (--job.Batch->Left == 0) job.Batch->Done.notify_all();
    }
  }

  // Beyond this many, the syncs of a set run on its caller.
  static constexpr size_t kMostThreads = 32;

  std::mutex FMutex;
  std::condition_variable FWork;
  std::deque<TJob> FJobs;
  size_t FIdle = 0;
  size_t FStarting = 0;
  size_t FThreads = 0;
  TSyncHelpers* FParent = nullptr;
};

}  // namespace

void TSyncSet::AddFile(TEngineFile* file) {
  if (file != nullptr && file->BaseFile() != nullptr) FFiles.push_back(file);
}

void TSyncSet::AddDirectory(const std::string& directory) { FDirectories.push_back(directory); }

void TSyncSet::SyncAll() {
  std::vector<TEngineFile*> files;
  std::vector<std::string> directories;
  files.swap(FFiles);
  directories.swap(FDirectories);
  const size_t count = files.size() + directories.size();
  if (count == 0) return;
  // Each sync's outcome: 0 when done, else its OS error (-1 without one).
  std::vector<int32_t> errors(count, 0);
  const std::function<void(size_t)> sync = [&](size_t i) {
    const bool done = i < files.size() ? files[i]->BaseFile()->Flush(files[i]->Handle())
                                       : OSFlushDirectory(directories[i - files.size()]);
    if (!done) errors[i] = OSLastError() != 0 ? OSLastError() : -1;
  };
  if (count == 1) {
    sync(0);
  } else {
    TSyncHelpers::Get().RunAll(count, sync);
  }
  for (size_t i = 0; i < count; ++i) {
    if (errors[i] == 0) continue;
    OSSetLastError(errors[i] > 0 ? errors[i] : 0);
    if (i < files.size()) files[i]->RaiseFileError(NUXTOR_WRITEERR);
    DataEngine()->RaiseError(NUXTOR_WRITEERR, "", "", "", directories[i - files.size()], "", "", "", "", "", 0, 0);
  }
}

}  // namespace nuxtor
