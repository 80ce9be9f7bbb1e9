// Record movement and automatic codes of the master window on a table of
// 10,000 customers (automatic, zero-filled codes) in a folder of its own:
//  - "MoverWalk": next, lock (Edit), the record into six controls through
//    TRecordMover, release (Cancel), row by row, beside "BareWalk", the same
//    moves with the six fields read by AsString. Goal: ratio at most 1.5.
//  - "GetAutoCode": the next code under the system semaphore through
//    TAutoCodeReader, beside "BareAutoCode", the semaphore, the primary
//    index, Last and the release alone. Goal: ratio at most 1.2.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/auto_code_reader.h"
#include "masters/record_mover.h"

namespace {

constexpr int kCustomers = 10000;
// Paired by position with kKinds below: the constructor binds field i to a control of kind i, so
// an entry added to one list needs its partner in the other.
const char* const kFields[] = {"FC_CODIGO", "FC_NOMBRE", "FC_ZONA", "FC_LIMITE", "FC_FECHA", "FC_ACTIVO"};
constexpr int kKinds[] = {kControlText, kControlText, kControlText, kControlNumber, kControlDate, kControlCheck};

// A control kept in memory. Only the text and the check mark hold a value; the other setters drop
// theirs and the other getters give fixed answers, so the ratio shows the cost of TRecordMover and
// not of widgets.
class TBenchAccess : public TControlAccess {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& value) override { text = value; }
  int ItemIndex() const override { return -1; }
  void SetItemIndex(int) override {}
  bool Checked() const override { return checked; }
  void SetChecked(bool value) override { checked = value; }
  std::vector<std::string> Lines() const override { return {}; }
  void SetLines(const std::vector<std::string>&) override {}
  std::vector<uint8_t> Picture() const override { return {}; }
  std::string Extension() const override { return {}; }
  void SetPicture(const std::vector<uint8_t>&, const std::string&) override {}
  bool Enabled() const override { return true; }
  void SetEnabled(bool) override {}
  int Tag() const override { return 1; }
  std::string text;
  bool checked = false;
};

// The customers and the system table, made once per process.
struct TRecordsFolder {
  // Creates the tables, fills them, then builds the controls that the mover loads. Fields and
  // indexes must be defined before CreateTable, and rows need the table open.
  TRecordsFolder() {
    char pattern[] = "/tmp/kelvo-records-bench-XXXXXX";
    folder = mkdtemp(pattern);
    sistema.SetSessionName("");
    sistema.SetDatabaseName(folder + "/");
    sistema.SetTableName("SSistema");
    sistema.NUXTORFieldDefs().Add("FILLCODECLIENTE", nuxtor::ftBoolean, 0, false);
    sistema.CreateTable();
    sistema.Open();
    sistema.Append();
    sistema.FieldByName("FILLCODECLIENTE")->SetAsBoolean(true);
    sistema.Post();
    clientes.SetSessionName("");
    clientes.SetDatabaseName(folder + "/");
    clientes.SetTableName("Sclientes");
    auto& defs = clientes.NUXTORFieldDefs();
    defs.Add("FC_CODIGO", nuxtor::ftString, 10, true);
    defs.Add("FC_NOMBRE", nuxtor::ftString, 60, false);
    defs.Add("FC_ZONA", nuxtor::ftString, 10, false);
    defs.Add("FC_LIMITE", nuxtor::ftCurrency, 0, false);
    defs.Add("FC_FECHA", nuxtor::ftDate, 0, false);
    defs.Add("FC_ACTIVO", nuxtor::ftBoolean, 0, false);
    clientes.IndexDefs().Add("", "FC_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    clientes.CreateTable();
    clientes.Open();
    for (int i = 1; i <= kCustomers; ++i) {
      // Codes as the automatic codes of the company make them.
      const std::string number = std::to_string(10000000000LL + i).substr(1);
      // For i = 42, 10000000042 without its first digit is 0000000042: ten digits, the full width
      // of FC_CODIGO. With equal widths text order is number order, so Last() on this key lands on
      // customer 10,000.
      clientes.Append();
      clientes.FieldByName("FC_CODIGO")->SetAsString(number);
      clientes.FieldByName("FC_NOMBRE")->SetAsString("Cliente número " + number);
      clientes.FieldByName("FC_ZONA")->SetAsString("Z" + std::to_string(i % 7));
      clientes.FieldByName("FC_LIMITE")->SetAsCurrency(Currency::FromScaled(int64_t{i} * 12345));
      clientes.FieldByName("FC_FECHA")->SetAsDateTime(45000.0 + i % 300);
      clientes.FieldByName("FC_ACTIVO")->SetAsBoolean(i % 2 == 0);
      clientes.Post();
    }
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
      accesses.push_back(std::make_unique<TBenchAccess>());
      TNewControl entry;
      entry._Tipo = kKinds[i];
      entry.NameCampo = kFields[i];
      // The entry takes a bare pointer while accesses owns the object. Each object has its own
      // allocation, so the pointer stays good when the vector grows.
      entry.Access = accesses.back().get();
      controls.push_back(entry);
    }
  }
  ~TRecordsFolder() {
    // Closed before deleting, since the table members outlive this body; a failure to delete goes
    // into error and does not throw.
    clientes.Close();
    sistema.Close();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  std::string folder;
  nuxtor::TNUXTORTable sistema, clientes;
  std::vector<std::unique_ptr<TBenchAccess>> accesses;
  std::vector<TNewControl> controls;
};

// Made on the first call and shared from then on; the benchmarks call it before their loops, so
// filling 10,000 rows is not timed.
TRecordsFolder& Folder() {
  static TRecordsFolder folder;
  return folder;
}

// Left by the bare benchmarks for their partners, in processor seconds per iteration; zero means
// not run yet.
double bare_walk_seconds = 0;
double bare_code_seconds = 0;

void BM_BareWalk(benchmark::State& state) {
  nuxtor::TNUXTORTable& table = Folder().clientes;
  double seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    for (table.First(); !table.Eof(); table.Next()) {
      // Edit followed by Cancel takes and frees the row lock without writing, so each pass finds
      // the same records.
      table.Edit();
      for (const char* field : kFields) bytes += table.FieldByName(field)->AsString().size();
      table.Cancel();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(bytes);
  bare_walk_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_MoverWalk(benchmark::State& state) {
  TRecordsFolder& folder = Folder();
  nuxtor::TNUXTORTable& table = folder.clientes;
  // Built once over the shared controls; each row then overwrites the values that the row before
  // left in them.
  TRecordMover mover(folder.controls, table, FormatSettings().DecimalSeparator);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    for (table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      if (mover.Load(false) != 0) state.SkipWithError("a control did not load");
      table.Cancel();
    }
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  if (bare_walk_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_walk_seconds;
}

void BM_BareAutoCode(benchmark::State& state) {
  TRecordsFolder& folder = Folder();
  double seconds = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    // The semaphore is held from before the index is chosen until the code is read. Last() goes by
    // the active index, so the index must be set first, and Refresh() comes before the move.
    folder.sistema.LockSemaphore(1);
    folder.clientes.SetIndexName("");
    folder.clientes.Refresh();
    folder.clientes.Last();
    bytes += folder.clientes.FieldByName("FC_CODIGO")->AsString().size();
    folder.sistema.UnlockSemaphore(1);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  benchmark::DoNotOptimize(bytes);
  bare_code_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_GetAutoCode(benchmark::State& state) {
  TRecordsFolder& folder = Folder();
  TAutoCodeReader reader(folder.clientes, folder.sistema);
  // A fixed number in place of a random one keeps the passes alike.
  reader.Random = [] { return 7; };
  // The request names the flag in the system table and the code field. No customer is posted in
  // the loop, so each pass starts from the same last code, 0000010000.
  const TAutoCodeRequest request{"", true, "FILLCODECLIENTE", 0, "FC_CODIGO"};
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    const std::optional<std::string> code = reader.GetAutoCode(request);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!code) state.SkipWithError("no code");
  }
  if (bare_code_seconds > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / bare_code_seconds;
}

BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoverWalk)->Unit(benchmark::kMillisecond);
// One code takes a move to the last key and not a walk of 10,000 rows, so these two are shown in
// microseconds. The bare one again runs first.
BENCHMARK(BM_BareAutoCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAutoCode)->Unit(benchmark::kMicrosecond);

}  // namespace
