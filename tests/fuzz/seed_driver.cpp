// The main of a fuzz target built without libFuzzer (the ordinary build): it
// runs the target's entry point over its seeds,
//   <target> <seed file or folder>...
// Every regular file of a folder is one input, in name order; the empty
// input runs first. A target that crashes or aborts fails the run; files a
// target leaves in the temporary folder go with the run's own folder.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SeedFiles(const fs::path& path) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else if (fs::is_regular_file(path)) {
    files.push_back(path);
  }
  return files;
}

// The run's own temporary folder, removed when the program ends normally.
struct TTemporaryFolder {
  fs::path Path;
  TTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvo_fuzz_seeds_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    Path = pattern;
    ::setenv("TMPDIR", pattern.c_str(), 1);
  }
  ~TTemporaryFolder() {
    std::error_code ignored;
    if (!Path.empty()) fs::remove_all(Path, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <seed file or folder>...\n", argv[0]);
    return 2;
  }
  static TTemporaryFolder temporary;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::vector<fs::path> more = SeedFiles(argv[i]);
    if (more.empty()) {
      std::fprintf(stderr, "no seeds in %s\n", argv[i]);
      return 2;
    }
    files.insert(files.end(), more.begin(), more.end());
  }
  // libFuzzer never passes a null pointer, not even for the empty input.
  static const uint8_t kNothing = 0;
  LLVMFuzzerTestOneInput(&kNothing, 0);
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the file's size, so that a read past the input is caught.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? &kNothing : input.data(), input.size());
  }
  std::printf("%s: %zu seeds\n", fs::path(argv[0]).filename().c_str(), files.size());
  return 0;
}
