#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace kelvo_test {

namespace {

std::filesystem::path Parent(TempDir::Place place) {
  if (place == TempDir::Place::Memory) {
    std::error_code error;
    const std::filesystem::path memory = "/dev/shm";
    // A container's folder in memory may be a few megabytes: used only
    // with room for the companies of every test running beside this one.
    constexpr std::uintmax_t kRoom = std::uintmax_t{1} << 30;
    if (std::filesystem::is_directory(memory, error) && ::access(memory.c_str(), W_OK | X_OK) == 0 &&
        std::filesystem::space(memory, error).available >= kRoom && !error)
      return memory;
  }
  return std::filesystem::temp_directory_path();
}

}  // namespace

TempDir::TempDir(Place place) {
  std::string pattern = (Parent(place) / "kelvo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kelvo_test
