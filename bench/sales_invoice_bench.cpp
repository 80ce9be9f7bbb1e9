// The shipped "Factura" format over a 500-line invoice with 2,000 serials,
// through the whole job (band events, company and sales values), beside a
// bare QPainter pass drawing the same texts at the same places (counter
// x_painter, the ratio to that pass; pages_per_s the job's own rate).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>

#include "bench/bare_texts.h"
#include "bench/bench_application.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/page_painter.h"
#include "printing/report/text_measurer.h"
#include "printing/sales_variables.h"
#include "printing/variable_registry.h"

namespace {

// Builds an invoice of 500 lines and 2,000 serials in memory and measures how long a print job
// takes to lay it out with a format file and paint the pages. The job gets pointers to the
// invoice's lists and hands its prepared pages to a sink; the same pages then go to BareTexts for
// the comparison, so a run must come before its bare pass. Paths, settings, registered variables
// and the layout cache are shared by the process, hence the set-up before the loop and the
// clean-up after it.
struct SerialInvoice {
  TDocumentEntries items;
  std::vector<TNodosSeriales> serials;
  RegEncOperacion header;

  SerialInvoice() {
    header.NumeroDocumento = std::string("00000500");
    header.Total_PersonaContacto = "CLIENTE DE PRUEBA";
    for (int n = 0; n < 500; ++n) {
      auto line = std::make_shared<RegItemsProducto>();
      line->Code = line->RealCode = "P" + std::to_string(n);
      line->DetalleDescr = "Producto " + std::to_string(n);
      line->Cantidad = Currency::FromInteger(1 + n % 4);
      line->PrecioConDescuento = line->CostoPrecio = Currency::FromInteger(10 + n % 7);
      line->IVA1 = Currency::FromInteger(16);
      line->RandomPosTran = n + 1;
      line->UsaSeriales = true;
      // Line n = 5 adds 15 * 2 = 30; the tax is left out, so net equals gross below.
      header.Total_Bruto += line->PrecioConDescuento * line->Cantidad;
      items.push_back({"linea", line});
    }
    items.push_back({"A", nullptr});
    header.Total_Neto = header.Total_Bruto;
    for (int n = 0; n < 2000; ++n)
      serials.push_back({"P", {}, 0, 1 + n % 500, false, false, {0, "SN" + std::to_string(100000 + n), false, 0, false}});
  }
};

void BM_ShippedInvoiceFormat(benchmark::State& state) {
  BenchApplication();
  QTemporaryDir dir;
  ResetPathMapper();
  PathMapper().SetBaseDirectory(dir.path().toStdString());
  Settings().DATABASEPATH.clear();
  const QString path =
      QString::fromStdString(PathMapper().ToNative(Settings().REPORTCONFIGPATH + "FACTURAS\\Factura.SPR"));
  // QFile::copy does not create folders, so the path must exist first.
  QDir().mkpath(QFileInfo(path).path());
  QFile::copy(QStringLiteral(KELVO_SHIPPED_FORMATS "/FACTURAS/Factura.SPR"), path);
  RegLoadFormatos entry;
  entry.FileName = "FACTURAS\\Factura.SPR";
  entry.DataFile.NCopias = 1;
  InstallBandEvents();
  RegisterCompanyVariables();
  RegisterSalesVariables();
  const FontTextMeasurer measurer;
  SerialInvoice invoice;
  const auto run = [&](PreparedPages& pages) {
    const auto start = std::chrono::steady_clock::now();
    TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
    job.SourceOpePrint = 11;
    job.Measurer = &measurer;
    job.FormatEnc = invoice.header;
    job.ArrayItems = &invoice.items;
    job.ArraySeriales = &invoice.serials;
    // The copy keeps the pages after the job, which is local to this lambda, is gone.
    job.PrintSink = [&pages](const PreparedPages& prepared, const QString&, const QString&, int) { pages = prepared; };
    job.Run();
    for (const PreparedPage& page : pages.Pages) benchmark::DoNotOptimize(PagePainter::RenderImage(page, 96));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // One untimed pass of each: caches both sides fill once.
  PreparedPages warm;
  run(warm);
  BareTexts(warm);
  double ours = 0, bare = 0;
  int pages_done = 0;
  for (auto _ : state) {
    PreparedPages pages;
    ours += run(pages);
    bare += BareTexts(pages);
    pages_done += pages.PageCount();
    state.counters["pages"] = pages.PageCount();
  }
  state.counters["pages_per_s"] = pages_done / ours;
  state.counters["x_painter"] = ours / bare;
  TVariableRegistry& registry = TVariableRegistry::Shared();
  // The registrations are process-wide and would otherwise reach benchmarks run later.
  for (const int kind : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 17, 27, 30, 31}) registry.Unregister(kind);
  registry.RegisterGlobals(nullptr);
  SetBandBinder(nullptr);
  // The format was read from the temporary folder, which goes when this function ends, so nothing
  // cached from it is kept.
  LayoutCache::Shared().Clear();
  ResetPathMapper();
  ResetSettings();
}
BENCHMARK(BM_ShippedInvoiceFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
