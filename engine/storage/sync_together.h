// Syncs that may run side by side: a commit of several tables makes a set
// of files durable at once (their journals, then their contents), and
// nothing it does next may start before every one of them is. Issued
// together, the disk serves them with one or two cache flushes instead of
// one each.
#pragma once

#include <string>
#include <vector>

namespace nuxtor {

class TEngineFile;

class TSyncSet {
 public:
  // A file whose written data must become durable (skipped when closed).
  void AddFile(TEngineFile* file);
  // A directory whose entries must become durable.
  void AddDirectory(const std::string& directory);
  bool Empty() const { return FFiles.empty() && FDirectories.empty(); }

  // Syncs everything added, side by side, and empties the set; returns
  // when every sync has ended. Raises the engine's write error of the
  // first one (in the order added) that failed, with its OS error.
  void SyncAll();

 private:
  std::vector<TEngineFile*> FFiles;
  std::vector<std::string> FDirectories;
};

}  // namespace nuxtor
