// FileStamp: what a file's entry in its folder says now (kind, size and
// modification time to the nanosecond), read with one stat and no time-zone
// work, so that caches can ask "has it changed?" cheaply on every use.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

struct FileStamp {
  bool exists = false;
  bool is_file = false;
  int64_t size = 0;
  int64_t modified_ns = 0;

  bool operator==(const FileStamp&) const = default;

  static FileStamp Of(const std::string& path) {
    struct stat st {};
    FileStamp stamp;
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.is_file = S_ISREG(st.st_mode);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
  }
};
