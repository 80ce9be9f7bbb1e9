// The product screen on the demo company (its shipped screens added):
//  - "ProductSave": "Grabar" of a new product whose editors write 20 stock
//    rows, 50 serials and 3 supplier links, beside "BareProductPosts", the
//    same posts (product row, its SFixed row with the cost record and
//    statistics blobs, the stock rows, serials and links) through the bare
//    table components in one transaction. Goal: ratio at most 1.5.
//  - "ProductLoad": a product chosen in the screen (its row into the
//    controls, its SFixed row, cost record and statistics), beside
//    "BareProductReads", the same rows read field by field and the blobs
//    read and decoded. Goal: ratio at most 2.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/data/data_transaction.h"
#include "core/prompt_service.h"
#include "core/schema/master_screens_installer.h"
#include "core/shell/app_exception.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "masters/inventario_file.h"
#include "masters/shipped_screens.h"
#include "tests/masters_windows/product_editor_fakes.h"

namespace {

using nuxtor::Variant;

constexpr int kStockRows = 20;
constexpr int kSerials = 50;
constexpr int kLinks = 3;

using product_fakes::AddLinkRow;
using product_fakes::AddSerialRow;
using product_fakes::AddStockRow;

// The demo company with its master screens and a department that handles
// serials, once.
TKelvoDataModules& ScreenCompany() {
  static bool ready = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (ready) return m;
  ready = true;
  std::string folder = Settings().DATABASEPATH;
  folder.pop_back();
  AddMasterScreens(folder, ShippedMasterScreens());
  nuxtor::TNUXTORTable& departments = m.InventarioFiles.FD_CATEGORIAS;
  departments.SetIndexName("");
  if (departments.FindKey({Variant("GEN")})) {
    departments.Edit();
    departments.FieldByName("FD_SERIALES")->SetAsBoolean(true);
    departments.Post();
  }
  Settings()._MASTERTIMEACTIVE = false;
  return m;
}

// The screen with the benchmark's editors, for one benchmark.
struct TScreen {
  TScreen() {
    BenchApplication();
    TKelvoDataModules& m = ScreenCompany();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      said.push_back(text);
      return mrOk;
    });
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        said.push_back(e.what());
      }
    });
    window = std::make_unique<TInventarioFile>(m);
    // The editors writing the benchmark's rows: one unit in each warehouse.
    product_fakes::GiveFakes(*window, std::vector<Currency>(kStockRows, Currency::FromInteger(1)),
                             Currency::FromInteger(10), kSerials, kLinks);
    window->AfterCreate();
    window->show();
    QApplication::processEvents();
  }
  ~TScreen() {
    window->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetApplicationExceptionHandler(nullptr);
    SetMessageDlgHandler({});
    // The screen closed the company's tables: open again, as the company keeps them.
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    m.SistemaFiles.SistemaOpenFiles();
    m.InventarioFiles.InventarioOpenFiles();
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  }
  void Click(int tag) { window->ToolButton(tag)->click(); }
  // A new product typed, its stock editor shown.
  void NewProduct(const std::string& code) {
    Click(5);
    window->findChild<QLineEdit*>("EditCodigo")->setText(QString::fromStdString(code));
    window->findChild<QLineEdit*>("EditDescripcion")->setText("Producto de prueba");
    auto* department = qobject_cast<TKelvoLookupCombo*>(window->findChild<QWidget*>("EditCategoria"));
    department->SetValue("GEN");
    department->CloseUp(true);
    Click(10);
  }
  void Choose(const std::string& code) {
    window->Url_Users->clear();
    window->SearchSource.clear();
    window->InsertCombo(code, code);
    window->AllowComboEdit = false;
    window->Url_Users->setCurrentIndex(0);
    window->Url_UsersChange();
  }
  std::unique_ptr<TInventarioFile> window;
  std::vector<std::string> said;
};

int product_seed = 0;
double bare_save = 0;  // the comparisons
double bare_load = 0;

void BM_BareProductPosts(benchmark::State& state) {
  TKelvoDataModules& m = ScreenCompany();
  TInventarioFiles& inv = m.InventarioFiles;
  nuxtor::TNUXTORTable& products = inv.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  const auto costs = FixedCostosImage(RegCostos());
  const std::string statistics = TStatisticsRecord().ToBlob();
  double seconds = 0;
  for (auto _ : state) {
    const std::string code = "BB" + std::to_string(++product_seed);
    const double start = kelvo_bench::ProcessSeconds();
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI,
                                 {&products, &fixed, &inv.FT_INVDEPO, &inv.FS_SERIALES, &inv.FTP_PROVEEDOR});
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto de prueba");
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_MONEDA")->SetAsString("1");
    products.FieldByName("FI_STATUS")->SetAsBoolean(true);
    products.FieldByName("FI_SERIALES")->SetAsBoolean(true);
    products.FieldByName("FI_DEPOSITOS")->SetAsBoolean(true);
    products.FieldByName("FI_INVENTARIOINICIALUNIDADES")->SetAsCurrency(Currency::FromInteger(kStockRows));
    products.FieldByName("FI_INVENTARIOINICIALCOSTO")->SetAsCurrency(Currency::FromInteger(10 * kStockRows));
    products.Post();
    for (int n = 1; n <= kLinks; ++n) AddLinkRow(inv.FTP_PROVEEDOR, code, n, 1);
    for (int n = 1; n <= kSerials; ++n) AddSerialRow(inv.FS_SERIALES, code, n);
    for (int warehouse = 1; warehouse <= kStockRows; ++warehouse)
      AddStockRow(inv.FT_INVDEPO, code, warehouse, Currency::FromInteger(1));
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(Currency::FromInteger(kStockRows));
    fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Currency::FromInteger(10 * kStockRows));
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({costs.begin(), costs.end()});
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes({statistics.begin(), statistics.end()});
    fixed.Post();
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_save = seconds / static_cast<double>(state.iterations());
  state.counters["per_save"] = bare_save;
}

void BM_ProductSave(benchmark::State& state) {
  TScreen screen;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    screen.NewProduct("BN" + std::to_string(++product_seed));
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    screen.Click(8);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!screen.said.empty()) {
      state.SkipWithError(("save refused: " + screen.said.front()).c_str());
      break;
    }
  }
  const double per_save = seconds / static_cast<double>(state.iterations());
  state.counters["per_save"] = per_save;
  if (bare_save > 0) state.counters["ratio"] = per_save / bare_save;
}

// The product the load benchmarks read: P0001 with its statistics.
const char* const kLoaded = "P0001";

void BM_BareProductReads(benchmark::State& state) {
  TKelvoDataModules& m = ScreenCompany();
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    products.SetIndexName("");
    fixed.SetIndexName("");
    size_t bytes = 0;
    if (products.FindKey({Variant(kLoaded)}))
      for (int i = 0; i < products.FieldCount(); ++i)
        if (!products.Fields()[i]->IsBlob()) bytes += products.Fields()[i]->AsString().size();
    // No refresh first: under the company's strict change detection the
    // find itself sees what other processes wrote.
    if (fixed.FindKey({Variant("B"), Variant(kLoaded)})) {
      for (int i = 0; i < fixed.FieldCount(); ++i) {
        nuxtor::TField* field = fixed.Fields()[i];
        bytes += field->IsBlob() ? field->AsBytes().size() : field->AsString().size();
      }
      RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
      ReadFixedCostos(costs);
      benchmark::DoNotOptimize(costs);
    }
    benchmark::DoNotOptimize(bytes);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_load = seconds / static_cast<double>(state.iterations());
  state.counters["per_load"] = bare_load;
}

void BM_ProductLoad(benchmark::State& state) {
  TScreen screen;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (screen.window->Operacion == 2) {
      bool can_close = true;
      screen.window->CancelarOperacion(0, can_close);
    }
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    screen.Choose(kLoaded);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (screen.window->Operacion != 2 || !screen.said.empty()) {
      state.SkipWithError(screen.said.empty() ? "not loaded" : screen.said.front().c_str());
      break;
    }
  }
  const double per_load = seconds / static_cast<double>(state.iterations());
  state.counters["per_load"] = per_load;
  if (bare_load > 0) state.counters["ratio"] = per_load / bare_load;
}

BENCHMARK(BM_BareProductPosts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareProductReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductLoad)->Unit(benchmark::kMillisecond);

}  // namespace
