// The document browser's paging beside the bare table, over 200,000
// document headers (100,000 processed transfers, 100,000 processed
// charges) keyed as the header table is. "ThumbMiddle" is a thumb release
// at the middle of the transfers: the pager steps 50,000 rows from the
// first row shown and reads a page; its twin moves the raw table by the
// same distance with one MoveBy and reads the same page (expected within
// 1.3x). "KindSwitch" is a switch between the two kinds and its first
// page: the rules' range, SetRange and the pager's page; its twin sets the
// same range and reads the page (expected within 2x). The counter "ratio"
// is each case's processor time over its twin's, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_database.h"
#include "core/date_time.h"
#include "core/pascal_format.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/document_browser_rules.h"
#include "core/browser/document_pager.h"

namespace {

constexpr int kPerKind = 100'000;
constexpr int kPage = 27;
constexpr int kMiddle = kPerKind / 2;

class Headers {
 public:
  Headers() {
    folder_ = (std::filesystem::temp_directory_path() / ("document_browser_bench_" + std::to_string(getpid())));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    table.SetDatabaseName(folder_.string() + "/");
    table.SetTableName("SOperacionInv");
    auto& defs = table.NUXTORFieldDefs();
    defs.Add("FTI_AUTOINCREMENT", nuxtor::ftAutoInc, 0);
    defs.Add("FTI_DOCUMENTO", nuxtor::ftString, 30);
    defs.Add("FTI_TIPO", nuxtor::ftInteger, 0);
    defs.Add("FTI_STATUS", nuxtor::ftInteger, 0);
    defs.Add("FTI_VISIBLE", nuxtor::ftBoolean, 0);
    defs.Add("FTI_FECHAEMISION", nuxtor::ftDateTime, 0);
    defs.Add("FTI_USER", nuxtor::ftInteger, 0);
    defs.Add("FTI_RESPONSABLE", nuxtor::ftString, 100);
    defs.Add("FTI_TOTALITEMS", nuxtor::ftInteger, 0);
    defs.Add("FTI_TOTALCOSTO", nuxtor::ftCurrency, 0);
    table.IndexDefs().Add("", "FTI_AUTOINCREMENT", {nuxtor::ixPrimary, nuxtor::ixUnique});
    table.IndexDefs().Add("FTI_KEYDOCUMENTO", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO", {});
    table.CreateTable();
    table.Open();
    const TDateTime first = EncodeDate(2026, 1, 1);
    for (int kind : {1, 2}) {
      for (int i = 0; i < kPerKind; ++i) {
        table.Append();
        table.FieldByName("FTI_DOCUMENTO")->SetAsString(Format("%8.8d", {i + 1}));
        table.FieldByName("FTI_TIPO")->SetAsInteger(kind);
        table.FieldByName("FTI_STATUS")->SetAsInteger(1);
        table.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
        table.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(first + i % 365);
        table.FieldByName("FTI_USER")->SetAsInteger(1 + i % 3);
        table.FieldByName("FTI_RESPONSABLE")->SetAsString("Responsable " + std::to_string(i % 50));
        table.FieldByName("FTI_TOTALITEMS")->SetAsInteger(i % 20);
        table.FieldByName("FTI_TOTALCOSTO")->SetAsCurrency(Currency::FromScaled(int64_t{i} * 12345));
        table.Post();
      }
    }
    table.SetIndexName("FTI_KEYDOCUMENTO");
  }
  ~Headers() {
    table.Close();
    std::filesystem::remove_all(folder_);
  }
  // Every column of the current row as text (what a page shows).
  size_t ReadRow() {
    size_t bytes = 0;
    for (int f = 0; f < table.FieldCount(); ++f) bytes += table.Fields()[f]->AsString().size();
    return bytes;
  }

  nuxtor::TNUXTORTable table;

 private:
  std::filesystem::path folder_;
};

Headers& Data() {
  static Headers headers;
  return headers;
}

void Range(Headers& data, int kind) {
  const auto range = TDocumentBrowserRules::Range(1, true, kind, 1, 0, 0, "");
  data.table.SetRange(range->Start, range->End);
}

double thumb_bare = 0;
double switch_bare = 0;

void BM_DocumentBrowser_ThumbMiddle_x_table(benchmark::State& state) {
  Headers& data = Data();
  Range(data, 1);
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    data.table.First();
    data.table.MoveBy(kMiddle);
    size_t bytes = 0;
    for (int row = 0; row < kPage && !data.table.Eof(); ++row, data.table.Next()) bytes += data.ReadRow();
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(bytes);
  }
  thumb_bare = seconds / static_cast<double>(state.iterations());
}

void BM_DocumentBrowser_ThumbMiddle(benchmark::State& state) {
  Headers& data = Data();
  Range(data, 1);
  TDocumentPager pager;
  pager.Table = &data.table;
  pager.PageRows = kPage;
  int steps = 0;
  pager.OnStep = [&steps](int) { return ++steps < 0; };  // the window asks its probe here
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    pager.Reset();
    pager.StepFrom(kMiddle);
    pager.ShowFromHere();
    size_t bytes = 0;
    pager.ReadPage([&](int) { bytes += data.ReadRow(); });
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(bytes);
  }
  if (thumb_bare > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / thumb_bare;
}

void BM_DocumentBrowser_KindSwitch_x_table(benchmark::State& state) {
  Headers& data = Data();
  int kind = 1;
  double seconds = 0;
  for (auto _ : state) {
    kind = 3 - kind;
    const double start = kelvo_bench::ProcessSeconds();
    data.table.SetRange({nuxtor::Variant(kind), nuxtor::Variant(1)}, {nuxtor::Variant(kind), nuxtor::Variant(1)});
    data.table.First();
    size_t bytes = 0;
    for (int row = 0; row < kPage && !data.table.Eof(); ++row, data.table.Next()) bytes += data.ReadRow();
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(bytes);
  }
  switch_bare = seconds / static_cast<double>(state.iterations());
}

void BM_DocumentBrowser_KindSwitch(benchmark::State& state) {
  Headers& data = Data();
  TDocumentPager pager;
  pager.Table = &data.table;
  pager.PageRows = kPage;
  TDocumentMenuState menu;
  for (int kind : kKindItems) menu.Kind(kind).Enabled = true;
  menu.Procesadas = {true, true};
  int kind = 1;
  double seconds = 0;
  for (auto _ : state) {
    kind = 3 - kind;
    const double start = kelvo_bench::ProcessSeconds();
    for (int other : kKindItems) menu.Kind(other).Checked = other == kind;
    const auto range = TDocumentBrowserRules::Range(1, true, TDocumentBrowserRules::KindNumber(menu),
                                                    TDocumentBrowserRules::StatusNumber(menu), 0, 0, "");
    data.table.SetRange(range->Start, range->End);
    pager.Reset();
    size_t bytes = 0;
    pager.ReadPage([&](int) { bytes += data.ReadRow(); });
    seconds += kelvo_bench::ProcessSeconds() - start;
    benchmark::DoNotOptimize(bytes);
  }
  if (switch_bare > 0) state.counters["ratio"] = seconds / static_cast<double>(state.iterations()) / switch_bare;
}

BENCHMARK(BM_DocumentBrowser_ThumbMiddle_x_table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentBrowser_ThumbMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentBrowser_KindSwitch_x_table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentBrowser_KindSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace
