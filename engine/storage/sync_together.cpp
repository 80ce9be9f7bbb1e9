#include "engine/storage/sync_together.h"

#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>

#include "engine/storage/data_engine.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/os_layer.h"

namespace nuxtor {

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
  const auto sync = [&](size_t i) {
    const bool done = i < files.size() ? files[i]->BaseFile()->Flush(files[i]->Handle())
                                       : OSFlushDirectory(directories[i - files.size()]);
    if (!done) errors[i] = OSLastError() != 0 ? OSLastError() : -1;
  };
  std::vector<std::thread> helpers;
  size_t started = 1;
  try {
    helpers.reserve(count - 1);
    for (; started < count; ++started) helpers.emplace_back(sync, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the rest run here, one after another.
  } catch (const std::bad_alloc&) {
  }
  sync(0);
  for (size_t i = started; i < count; ++i) sync(i);
  for (std::thread& helper : helpers) helper.join();
  for (size_t i = 0; i < count; ++i) {
    if (errors[i] == 0) continue;
    OSSetLastError(errors[i] > 0 ? errors[i] : 0);
    if (i < files.size()) files[i]->RaiseFileError(NUXTOR_WRITEERR);
    DataEngine()->RaiseError(NUXTOR_WRITEERR, "", "", "", directories[i - files.size()], "", "", "", "", "", 0, 0);
  }
}

}  // namespace nuxtor
