// The customer screen on the demo company (its shipped screens added):
//  - "CustomerDelete": "Eliminar" of a customer with 20,000 price-history
//    rows, 500 agreements and 100 flag rows (the whole cascade in one
//    transaction), beside "BareCustomerCascade", the same ranges, the
//    customer row and its SFixed row deleted through the bare table
//    components in one transaction. Goal: ratio at most 1.3.
//  - "CustomerStepping": 1,000 customers stepped through with the "next"
//    button, beside "BareCustomerReads", the same customers' rows read
//    field by field with their discount table and statistics BLOBs.
//    Goal: ratio at most 2.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/data_transaction.h"
#include "core/prompt_service.h"
#include "core/schema/master_screens_installer.h"
#include "core/shell/app_exception.h"
#include "core/statistics_record.h"
#include "masters/clientes_file.h"
#include "masters/descuentos_record.h"
#include "masters/shipped_screens.h"

namespace {

using nuxtor::Variant;

constexpr int kHistoryRows = 20000;
constexpr int kAgreements = 500;
constexpr int kFlagRows = 100;
constexpr int kStepped = 1000;

// The demo company with its master screens and 1,000 customers "BS0000"
// … "BS0999", each with a discount table and statistics, once.
TKelvoDataModules& CustomerCompany() {
  static bool ready = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (ready) return m;
  ready = true;
  std::string folder = Settings().DATABASEPATH;
  folder.pop_back();
  AddMasterScreens(folder, ShippedMasterScreens());
  Settings()._MASTERTIMEACTIVE = false;
  m.ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  RegTablasDescuento table;
  table.EjesDescuento[0] = {Currency(), Currency::FromInteger(15), Currency::FromInteger(5), Currency()};
  const auto image = TablasDescuentoImage(table);
  const std::vector<uint8_t> discounts(image.begin(), image.end());
  std::string statistics = TStatisticsRecord().ToBlob();
  statistics[10] = 0x11;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&customers, &fixed});
  for (int n = 0; n < kStepped; ++n) {
    char code[8];
    std::snprintf(code, sizeof code, "BS%04d", n);
    customers.Append();
    customers.FieldByName("FC_CODIGO")->SetAsString(code);
    customers.FieldByName("FC_DESCRIPCION")->SetAsString(std::string("Cliente ") + code);
    customers.FieldByName("FC_RIF")->SetAsString("J-" + std::to_string(30000000 + n));
    customers.FieldByName("FC_DIRECCION1")->SetAsString("Calle " + std::to_string(n));
    customers.FieldByName("FC_DESCUENTOPRONTOPAGO")->SetAsBytes(discounts);
    customers.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString(kFixedCustomerType);
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes({statistics.begin(), statistics.end()});
    fixed.Post();
  }
  transaction.Commit();
  return m;
}

// "P00042": the companions' keys sort as they are written. Each delete
// frees the rows' slots and the next customer takes them again; with keys
// in written order the rows lie in one run of slots, in the same order,
// for every customer of either benchmark. Keys that sort otherwise ("P10"
// before "P2") scatter them differently from one customer to the next,
// and the record locks of a scattered run cost several times more: the
// ratio then told which benchmark ran first, not what the screen costs.
std::string Key(const char* prefix, int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%s%05d", prefix, n);
  return key;
}

// A customer `code` with the benchmark's companions, written in one
// transaction (outside the measured time).
void AddBigCustomer(TKelvoDataModules& m, const std::string& code) {
  TClientesFiles& cf = m.ClientesFiles;
  cf.ClientesOpenFiles(false);
  m.SistemaFiles.SistemaOpenFiles();
  nuxtor::TNUXTORTable& customers = cf.FC_CLIENTE;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& flags = m.SistemaFiles.FUsersFlag;
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI,
                               {&customers, &fixed, &cf.FHC_HISTORICO, &cf.FCV_CONVENIO, &flags});
  customers.Append();
  customers.FieldByName("FC_CODIGO")->SetAsString(code);
  customers.FieldByName("FC_DESCRIPCION")->SetAsString("Cliente con historia");
  customers.Post();
  fixed.Append();
  fixed.FieldByName("FX_TIPO")->SetAsString(kFixedCustomerType);
  fixed.FieldByName("FX_CODIGO")->SetAsString(code);
  fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  fixed.Post();
  for (int n = 0; n < kHistoryRows; ++n) {
    cf.FHC_HISTORICO.Append();
    cf.FHC_HISTORICO.FieldByName("FHC_Tipo")->SetAsInteger(0);
    cf.FHC_HISTORICO.FieldByName("FHC_CODEPRODUCTO")->SetAsString(Key("P", n));
    cf.FHC_HISTORICO.FieldByName("FHC_CODCLIENTE")->SetAsString(code);
    cf.FHC_HISTORICO.FieldByName("FHC_DOCUMENTO")->SetAsString(std::to_string(n));
    cf.FHC_HISTORICO.Post();
  }
  for (int n = 0; n < kAgreements; ++n) {
    cf.FCV_CONVENIO.Append();
    cf.FCV_CONVENIO.FieldByName("FCV_TIPO")->SetAsInteger(n % 3);
    cf.FCV_CONVENIO.FieldByName("FCV_CLIENTE")->SetAsString(code);
    cf.FCV_CONVENIO.FieldByName("FCV_DPTOPRODUCTO")->SetAsString(Key("P", n));
    cf.FCV_CONVENIO.Post();
  }
  for (int n = 0; n < kFlagRows; ++n) {
    flags.Append();
    flags.FieldByName("FU_CODEUSER")->SetAsString("CLT" + code);
    flags.FieldByName("FU_TIPO")->SetAsString("3");
    flags.FieldByName("FU_CODE")->SetAsString(Key("0-", n));
    flags.Post();
  }
  transaction.Commit();
}

// Deletes every row of `table`'s range `key` on `index`.
void DeleteRange(nuxtor::TNUXTORTable& table, const std::string& index, const nuxtor::TKeyValues& key) {
  table.SetIndexName(index);
  table.SetRange(key, key);
  for (table.First(); !table.Eof();) table.Delete();
  table.CancelRange();
}

// The customer screen with the shipped layout, for one benchmark.
struct TScreen {
  TScreen() {
    BenchApplication();
    TKelvoDataModules& m = CustomerCompany();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      said.push_back(text);
      return mrYes;
    });
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        said.push_back(e.what());
      }
    });
    window = std::make_unique<TClientesFile>(m);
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
  void Choose(const std::string& code) {
    window->Url_Users->clear();
    window->SearchSource.clear();
    window->InsertCombo(code, code);
    window->AllowComboEdit = false;
    window->Url_Users->setCurrentIndex(0);
    window->Url_UsersChange();
  }
  void Cancel() {
    bool can_close = true;
    window->CancelarOperacion(0, can_close);
  }
  std::unique_ptr<TClientesFile> window;
  std::vector<std::string> said;
};

int customer_seed = 0;
double bare_delete = 0;  // the comparisons
double bare_steps = 0;

void BM_BareCustomerCascade(benchmark::State& state) {
  TKelvoDataModules& m = CustomerCompany();
  TClientesFiles& cf = m.ClientesFiles;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string code = "BB" + std::to_string(++customer_seed);
    AddBigCustomer(m, code);
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    nuxtor::TNUXTORTable& customers = cf.FC_CLIENTE;
    nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
    nuxtor::TNUXTORTable& flags = m.SistemaFiles.FUsersFlag;
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI,
                                 {&customers, &fixed, &cf.FHC_HISTORICO, &cf.FCV_CONVENIO, &flags});
    fixed.SetIndexName("");
    if (fixed.FindKey({Variant(kFixedCustomerType), Variant(code)})) fixed.Delete();
    DeleteRange(cf.FCV_CONVENIO, "FCV_KEYCODE", {Variant(code)});
    DeleteRange(cf.FHC_HISTORICO, "FHC_KEYLOAD", {Variant(code)});
    DeleteRange(flags, "", {Variant("CLT" + code)});
    customers.SetIndexName("");
    if (customers.FindKey({Variant(code)})) customers.Delete();
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_delete = seconds / static_cast<double>(state.iterations());
  state.counters["per_delete"] = bare_delete;
}

void BM_CustomerDelete(benchmark::State& state) {
  TScreen screen;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string code = "BD" + std::to_string(++customer_seed);
    AddBigCustomer(*kelvo_bench::Company().modules, code);
    screen.Choose(code);
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    screen.Click(7);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (!screen.said.empty()) screen.said.erase(screen.said.begin());  // the confirmation
    nuxtor::TNUXTORTable& history = kelvo_bench::Company().modules->ClientesFiles.FHC_HISTORICO;
    history.SetIndexName("FHC_KEYLOAD");
    history.SetRange({Variant(code)}, {Variant(code)});
    const int left = history.RecordCount();
    history.CancelRange();
    if (!screen.said.empty() || left != 0) {
      state.SkipWithError(screen.said.empty() ? "history rows left" : screen.said.front().c_str());
      break;
    }
  }
  const double per_delete = seconds / static_cast<double>(state.iterations());
  state.counters["per_delete"] = per_delete;
  if (bare_delete > 0) state.counters["ratio"] = per_delete / bare_delete;
}

void BM_BareCustomerReads(benchmark::State& state) {
  TKelvoDataModules& m = CustomerCompany();
  nuxtor::TNUXTORTable& customers = m.ClientesFiles.FC_CLIENTE;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    customers.SetIndexName("");
    fixed.SetIndexName("");
    size_t bytes = 0;
    customers.FindKey({Variant("BS0000")});
    for (int n = 0; n < kStepped && !customers.Eof(); ++n, customers.Next()) {
      for (int i = 0; i < customers.FieldCount(); ++i) {
        nuxtor::TField* field = customers.Fields()[i];
        bytes += field->IsBlob() ? field->AsBytes().size() : field->AsString().size();
      }
      const RegTablasDescuento table =
          TablasDescuentoFromImage(customers.FieldByName("FC_DESCUENTOPRONTOPAGO")->AsBytes());
      benchmark::DoNotOptimize(table);
      if (fixed.FindKey({Variant(kFixedCustomerType), customers.FieldByName("FC_CODIGO")->AsString()}))
        for (int i = 0; i < fixed.FieldCount(); ++i) {
          nuxtor::TField* field = fixed.Fields()[i];
          bytes += field->IsBlob() ? field->AsBytes().size() : field->AsString().size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_steps = seconds / static_cast<double>(state.iterations());
  state.counters["per_1000"] = bare_steps;
}

void BM_CustomerStepping(benchmark::State& state) {
  TScreen screen;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (screen.window->Operacion == 2) screen.Cancel();
    state.ResumeTiming();
    const double start = kelvo_bench::ProcessSeconds();
    screen.Choose("BS0000");
    for (int n = 1; n < kStepped; ++n) screen.Click(1);
    seconds += kelvo_bench::ProcessSeconds() - start;
    if (screen.window->GetActiveCode() != "BS0999" || !screen.said.empty()) {
      static std::string why;
      why = screen.said.empty() ? "stopped at " + screen.window->GetActiveCode() : screen.said.front();
      state.SkipWithError(why.c_str());
      break;
    }
  }
  const double per_1000 = seconds / static_cast<double>(state.iterations());
  state.counters["per_1000"] = per_1000;
  if (bare_steps > 0) state.counters["ratio"] = per_1000 / bare_steps;
}

BENCHMARK(BM_BareCustomerCascade)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CustomerDelete)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareCustomerReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerStepping)->Unit(benchmark::kMillisecond);

}  // namespace
