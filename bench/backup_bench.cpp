// A backup of 2,000 files (200 MB in all) to a directory, against
// std::filesystem::copy of the same tree, in one run. The backup flushes
// every file and renames it into place, so it is expected to cost more than
// the plain copy; the two numbers show how much.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/backup/backup_copier.h"
#include "core/prompt_service.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1024;

// The source tree, made once and removed when the run ends.
struct TTree {
  fs::path root = fs::temp_directory_path() / ("kelvo_backup_bench_" + std::to_string(::getpid()));
  TTree() {
    fs::create_directories(root / "datos");
    std::string data(kFileSize, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
    for (int i = 0; i < kFiles; ++i) {
      std::string name(1, 'T');
      name += std::to_string(i);
      name += ".DAT";
      std::ofstream(root / "datos" / name, std::ios::binary) << data;
    }
  }
  ~TTree() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

const fs::path& Source() {
  static const TTree tree;
  return tree.root;
}

void Fresh(const fs::path& target) {
  fs::remove_all(target);
  fs::create_directories(target);
}

void BM_BackupToDirectory(benchmark::State& state) {
  const fs::path source = Source() / "datos";
  const fs::path target = Source() / "copia";
  std::vector<TBackupEntry> entries;
  for (const auto& entry : fs::directory_iterator(source)) entries.push_back({entry.path().filename().string(), false});
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(target);
    state.ResumeTiming();
    TBackupRun run;
    run.Origen = source.string();
    run.Destino = target.string();
    run.AllF = true;
    run.SourceData = entries;
    if (!run.Run()) state.SkipWithError("backup stopped");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
  SetMessageDlgHandler(nullptr);
}
BENCHMARK(BM_BackupToDirectory)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FilesystemCopy(benchmark::State& state) {
  const fs::path source = Source() / "datos";
  const fs::path target = Source() / "copia";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    fs::copy(source, target, fs::copy_options::recursive);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_FilesystemCopy)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
