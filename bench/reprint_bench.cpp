// The reprint of 1,000 stored invoices with two formats each, every print
// exported to PDF: documents per second of the run, whose layouts come from
// the layout cache (the file read and parsed once per format), beside the
// same run with every engine parsing its layout again (counter x_parse,
// the run's time over the parsing run's).
#include <benchmark/benchmark.h>

#include <QDir>
#include <chrono>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/print_job.h"
#include "printing/reprint_run.h"
#include "printing/report/layout_cache.h"

namespace {

constexpr int kInvoices = 1000;

std::string Numero(int n) {
  std::string text = std::to_string(n);
  return "R" + std::string(7 - text.size(), '0') + text;
}

// Two formats of the invoices' folder sent to disk, each a title with 40
// labels and a line band.
void WriteFormats() {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.REPORTCONFIGPATH + PrintFormatFolder(11, 0);
  QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
  LayoutDocument layout;
  const int title = layout.AddBand(LayoutBand{"Titulo", BandType::Title, 0, 400, false, {}, {}});
  for (int i = 0; i < 40; ++i) {
    LayoutComponent label;
    label.Name = QStringLiteral("T%1").arg(i);
    label.Caption = QStringLiteral("Texto del encabezado %1").arg(i);
    label.Left = (i % 4) * 180;
    label.Top = (i / 4) * 20;
    label.Width = 170;
    label.Height = 16;
    layout.AddComponent(title, label);
  }
  for (const std::string name : {"Factura", "Copia"}) {
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = 1;
    config.EstaActivo = true;
    config.SalidaADisco = true;
    config.EsUnFormatoPrincipal = name == "Factura";
    WriteConfigPrint(folder + name + ".PFG", config);
    layout.SaveToFile(QString::fromStdString(ResolvePath(folder + name + ".SPR")));
  }
}

void StoreInvoices(TKelvoDataModules& m) {
  nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& lines = m.DataModuleTrans.FTI_ITEMSVTA;
  for (int n = 1; n <= kInvoices; ++n) {
    headers.Append();
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString(Numero(n));
    headers.FieldByName("FTI_TIPO")->SetAsInteger(11);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    headers.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    headers.Post();
    const int32_t key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    for (int line = 1; line <= 2; ++line) {
      lines.Append();
      lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
      lines.FieldByName("FDI_LINEA")->SetAsInteger(line);
      lines.FieldByName("FDI_DOCUMENTO")->SetAsString(Numero(n));
      lines.FieldByName("FDI_CODIGO")->SetAsString(line == 1 ? "P0001" : "P0002");
      lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
      lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
      lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(line);
      lines.FieldByName("FDI_MONEDA")->SetAsInteger(1);
      lines.Post();
    }
  }
}

// One run; `parse` makes every engine parse its layout again.
double TimedRun(TKelvoDataModules& m, bool parse, int& printed) {
  ReprintSelection selection;
  selection.Mode = 1;
  selection.Kind = 11;
  selection.Desde = Numero(1);
  selection.Hasta = Numero(kInvoices);
  ReprintRun run(m, selection);
  run.Message = [](int) {};
  run.Inform = [](const std::string&) {};
  if (parse) {
    run.ShowEngine = [&m](RegLoadFormatos& format, const ReprintRun::TFill& fill) {
      LayoutCache::Shared().Clear();
      TPrintJob job(PrintJobOptions{&format, true, 0}, &m);
      fill(job);
      ReprintRun::TOutcome outcome;
      outcome.Shown = job.OkCondicionales();
      if (outcome.Shown) job.Run();
      outcome.OkImpresion = job.OkImpresion;
      outcome.ContinuarImpresion = job.ContinuarImpresion;
      return outcome;
    };
  }
  LayoutCache::Shared().Clear();
  const auto start = std::chrono::steady_clock::now();
  run.ElaborarReimpresion();
  printed = run.DocumentsPrinted;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReprintRun(benchmark::State& state) {
  BenchApplication();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  static const bool prepared = [&m] {
    m.BancosFiles.BancosOpenFiles();  // the currencies, as the reprint window opens them
    WriteFormats();
    StoreInvoices(m);
    return true;
  }();
  (void)prepared;
  double ours = 0;
  double parsing = 0;
  int printed = 0;
  for (auto _ : state) {
    ours += TimedRun(m, false, printed);
    parsing += TimedRun(m, true, printed);
  }
  state.counters["documents"] = printed;
  state.counters["documents_per_s"] = ours > 0 ? printed * static_cast<double>(state.iterations()) / ours : 0;
  state.counters["x_parse"] = parsing > 0 ? ours / parsing : 0;
}
BENCHMARK(BM_ReprintRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
