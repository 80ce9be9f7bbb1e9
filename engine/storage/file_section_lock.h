// TFileSectionLock: holds an engine file's file section for a scope, so that
// a seek and the read or write after it are not split by another thread
// using the same base file.
#pragma once

#include "engine/storage/engine_file.h"

namespace nuxtor {

class TFileSectionLock {
 public:
  // Enters the section (nothing when the file is closed).
  explicit TFileSectionLock(TEngineFile& file) : FFile(file) { FFile.LockFile(); }
  ~TFileSectionLock() { FFile.UnlockFile(); }
  TFileSectionLock(const TFileSectionLock&) = delete;
  TFileSectionLock& operator=(const TFileSectionLock&) = delete;

 private:
  TEngineFile& FFile;
};

}  // namespace nuxtor
