// A fresh directory per test, removed with everything in it at the end.
#pragma once

#include <string>

namespace kelvo_test {

class TempDir {
 public:
  // Where the directory goes: the system's temporary folder, or a folder
  // in memory (/dev/shm, the temporary folder where there is none) for
  // tests that commit often: every commit syncs its files, which on a
  // disk shared by a busy machine waits longest of all, and a test that
  // kills its processes gains nothing from it (their written pages stay).
  enum class Place { Temporary, Memory };
  explicit TempDir(Place place = Place::Temporary);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing slash.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kelvo_test
