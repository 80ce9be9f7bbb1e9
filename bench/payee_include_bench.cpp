// The payee screen on the demo company (its shipped screens added), its
// codes automatic and zero-filled:
//  - "PayeeInclude": "Grabar" of a new payee typed in include mode (the
//    code taken again under the system semaphore, the payee and its SFixed
//    row posted in one transaction, the announcement, the screen back in
//    include mode with the next code proposed), beside "BarePayeePosts":
//    the semaphore, the payees' range, Last and the release, then the same
//    two rows posted through the bare table components in one transaction.
//    Goal: ratio at most 1.5.
// The counter "ratio" is the processor time over the bare one's, measured
// in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/data/bancos_files.h"
#include "core/data/data_transaction.h"
#include "core/prompt_service.h"
#include "core/schema/master_screens_installer.h"
#include "core/shell/app_exception.h"
#include "core/statistics_record.h"
#include "masters/auto_code.h"
#include "masters/beneficiarios_form.h"
#include "masters/shipped_screens.h"

namespace {

using nuxtor::Variant;

constexpr int kCodeLength = 20;  // the shipped layout's code edit

// The demo company with its master screens, payee codes automatic and
// filled, once.
TKelvoDataModules& PayeeCompany() {
  static bool ready = false;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  if (ready) return m;
  ready = true;
  std::string folder = Settings().DATABASEPATH;
  folder.pop_back();
  AddMasterScreens(folder, ShippedMasterScreens());
  TKelvoSettings& s = Settings();
  s._MASTERTIMEACTIVE = false;
  s.AutoCodeBeneficiario = true;
  s.FillCodeBeneficiario = true;
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  if (!sistema.Active()) m.SistemaFiles.SistemaOpenFiles();
  sistema.First();
  sistema.Edit();
  sistema.FieldByName("FILLCODEBENEFICIARIO")->SetAsBoolean(true);
  sistema.Post();
  m.BancosFiles.BancosOpenFiles();
  return m;
}

double bare_include = 0;  // the comparison

void BM_BarePayeePosts(benchmark::State& state) {
  TKelvoDataModules& m = PayeeCompany();
  nuxtor::TNUXTORTable& payees = m.BancosFiles.FBB_BENEFICIA;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& sistema = m.SistemaFiles.F_CONFIGINIT;
  const std::string statistics = TStatisticsRecord().ToBlob();
  const std::string low(kCodeLength, '0');
  const std::string high(kCodeLength, '9');
  double seconds = 0;
  for (auto _ : state) {
    const double start = kelvo_bench::ProcessSeconds();
    if (!sistema.LockSemaphore(1)) {
      state.SkipWithError("semaphore taken");
      break;
    }
    payees.SetIndexName("");
    payees.Refresh();
    payees.SetRange({Variant(low)}, {Variant(high)});
    payees.Last();
    std::optional<std::string> last;
    if (!(payees.Eof() && payees.Bof())) last = payees.FieldByName("FBB_CODIGO")->AsString();
    payees.CancelRange();
    sistema.UnlockSemaphore(1);
    const std::string code = NextAutoCode(last, "", kCodeLength, true, 0);
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&payees, &fixed});
    payees.Append();
    payees.FieldByName("FBB_CODIGO")->SetAsString(code);
    payees.FieldByName("FBB_DESCRIPCION")->SetAsString("Beneficiario de prueba");
    payees.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("7");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes({statistics.begin(), statistics.end()});
    fixed.Post();
    transaction.Commit();
    seconds += kelvo_bench::ProcessSeconds() - start;
  }
  bare_include = seconds / static_cast<double>(state.iterations());
  state.counters["per_include"] = bare_include;
}

void BM_PayeeInclude(benchmark::State& state) {
  BenchApplication();
  TKelvoDataModules& m = PayeeCompany();
  std::vector<std::string> said;
  SetMessageDlgHandler([&said](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    said.push_back(text);
    return mrYes;
  });
  SetApplicationExceptionHandler([&said](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      said.push_back(e.what());
    }
  });
  {
    TBeneficiariosForm window(m);
    window.AfterCreate();
    window.show();
    QApplication::processEvents();
    auto* description = window.findChild<QLineEdit*>("EditDescripcion");
    window.ToolButton(5)->click();
    double seconds = 0;
    for (auto _ : state) {
      state.PauseTiming();
      said.clear();
      description->setText("Beneficiario de prueba");
      state.ResumeTiming();
      const double start = kelvo_bench::ProcessSeconds();
      window.ToolButton(8)->click();
      seconds += kelvo_bench::ProcessSeconds() - start;
      if (said.size() != 1 || said.front().rfind("El nuevo registro creado es el : ", 0) != 0 ||
          window.Operacion != 1) {
        static std::string why;
        why = said.empty() ? "not saved" : said.front();
        state.SkipWithError(why.c_str());
        break;
      }
    }
    const double per_include = seconds / static_cast<double>(state.iterations());
    state.counters["per_include"] = per_include;
    if (bare_include > 0) state.counters["ratio"] = per_include / bare_include;
    bool can_close = true;
    window.CancelarOperacion(0, can_close);
    window.close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetApplicationExceptionHandler(nullptr);
  SetMessageDlgHandler({});
  // The screen closed the company's tables: open again, as the company keeps them.
  m.SistemaFiles.SistemaOpenFiles();
  m.BancosFiles.BancosOpenFiles();
}

BENCHMARK(BM_BarePayeePosts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PayeeInclude)->Unit(benchmark::kMicrosecond);

}  // namespace
