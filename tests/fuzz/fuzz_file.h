// The fuzz targets' bytes put in a file of its own folder in the temporary
// folder, under the name a reader looks for, for readers that take a path
// or a folder as the program hands them. File and folder go when the object
// does.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TFuzzFile {
 public:
  // The file `name` holding `data`; Path() is empty when it could not be made.
  TFuzzFile(const uint8_t* data, size_t size, const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvo_fuzz_XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    const std::string path = folder + "/" + name;
    if (!Write(path, data, size)) return;
    path_ = path;
  }
  ~TFuzzFile() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  TFuzzFile(const TFuzzFile&) = delete;
  TFuzzFile& operator=(const TFuzzFile&) = delete;

  // Another file `name` beside it; false when it could not be written.
  bool Add(const std::string& name, const void* data, size_t size) const {
    if (folder_.empty()) return false;
    return Write(folder_ + "/" + name, static_cast<const uint8_t*>(data), size);
  }

  const std::string& Path() const { return path_; }
  // The file's folder, with a trailing "/".
  std::string Folder() const { return folder_ + "/"; }

 private:
  static bool Write(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::close(fd);
    return written == size;
  }

  std::string folder_;
  std::string path_;
};
