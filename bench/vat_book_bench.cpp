// The sales VAT book through the shipped layout: a period of 20,000
// documents, 5,000 receivable entries and 2,000 withholding vouchers
// (1,000 matched, 1,000 turned into rows) prepared by the print job, in
// pages per second (counter pages_per_s) beside a bare QPainter pass
// drawing the same texts (counter x_painter, the ratio of the times); and
// the time per row of a 20,000-row book beside a 5,000-row one (counter
// x_rows, 1 when a row costs the same however long the book is).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "bench/bare_texts.h"
#include "bench/bench_application.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/vat_book.h"
#include "printing/vat_book_variables.h"
#include "tests/printing/vat_book_source.h"

namespace {

using namespace vat_book_test;

struct BookCompanyBench {
  BookCompanyBench() {
    BenchApplication();
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir.path().toStdString());
    Settings().DecimalAllowMto = 2;
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterVatBookVariables();
    Settings().DATABASEPATH.clear();
    const QString path =
        QString::fromStdString(PathMapper().ToNative(Settings().REPORTCONFIGPATH + "LIBRODEVENTAS\\LibroVentas.SPR"));
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy(QStringLiteral(KELVO_SHIPPED_FORMATS "/LIBRODEVENTAS/LibroVentas.SPR"), path);
    entry.FileName = "LIBRODEVENTAS\\LibroVentas.SPR";
    entry.DataFile.NameReport = std::string("Libro de Ventas");
    entry.DataFile.NCopias = 1;
    entry.DataFile.EstaActivo = true;
  }
  ~BookCompanyBench() {
    SetBandBinder(nullptr);
    LayoutCache::Shared().Clear();
    ResetPathMapper();
    ResetSettings();
  }
  QTemporaryDir dir;
  RegLoadFormatos entry;
};

// A period of `documents` invoices, `entries` debit notes and `vouchers`
// vouchers (every second one for an invoice of the period).
struct Period {
  FakeBookSource source;
  std::vector<TNodoLibro> rows;
  std::vector<TNodoRetencionIVA> vouchers;
};

void BuildPeriod(Period& period, int documents, int entries, int vouchers) {
  for (int c = 0; c < 200; ++c)
    period.source.masters[QStringLiteral("C%1").arg(c)] = {{"FC_CLASIFICACION", c % 10 == 0 ? "2" : "0"},
                                                           {"FC_RIF", QStringLiteral("J-%1").arg(c)},
                                                           {"FC_DESCRIPCION", QStringLiteral("CLIENTE %1").arg(c)}};
  const auto day = [](int i, int count) { return Day(1 + (i * 30) / count); };
  for (int i = 0; i < documents; ++i) {
    Doc d{i + 1, QStringLiteral("C%1").arg(i % 200), QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')),
          day(i, documents), i % 25 == 0 ? 12 : 11, "1160", "1000", "160", "16"};
    period.rows.push_back(AddDocument(period.source, d));
  }
  for (int i = 0; i < entries; ++i) {
    Entry e{i + 1, QStringLiteral("C%1").arg(i % 200), QStringLiteral("ND-%1").arg(i + 1), day(i, entries), 2,
            "116", "100", "16", "16"};
    period.rows.push_back(AddEntry(period.source, "FCC_", e));
  }
  for (int v = 0; v < vouchers; ++v) {
    const int doc = (v * 7) % documents;
    const bool matched = v % 2 == 0;
    period.vouchers.push_back(Voucher(QStringLiteral("C%1").arg(doc % 200),
                                      matched ? period.rows[static_cast<std::size_t>(doc)].DocumentoOrigen
                                              : QStringLiteral("JULIO-%1").arg(v),
                                      "1", day(v, vouchers), QStringLiteral("R%1").arg(v), "160", "75"));
  }
}

// One book: vouchers matched, unmatched ones inserted, the job's pass.
double RunBook(BookCompanyBench& company, Period& period, PreparedPages* out) {
  const auto start = std::chrono::steady_clock::now();
  TVatBookSettings settings;
  settings.ModoIva = "0";
  TVatBook book(26, settings, &period.source);
  book.ListaLibros = period.rows;
  book.ListaOutRetenciones = period.vouchers;
  book.GetRealValorRetencion();
  book.InsertRetencionAsItem();
  TPrintJob job(PrintJobOptions{&company.entry, true, 0}, nullptr);
  job.SourceOpePrint = 26;
  job.LibroIVA = &book;
  job.PrintSink = [out](const PreparedPages& pages, const QString&, const QString&, int) {
    if (out) *out = pages;
  };
  job.Run();
  if (!job.OkImpresion) throw std::runtime_error(job.ErrorPrintMsg.toStdString());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_VatBook(benchmark::State& state) {
  BookCompanyBench company;
  Period period;
  BuildPeriod(period, 20000, 5000, 2000);
  double ours = 0, bare = 0;
  int pages_count = 0;
  for (auto _ : state) {
    PreparedPages pages;
    ours += RunBook(company, period, &pages);
    bare += BareTexts(pages);
    pages_count += pages.PageCount();
  }
  state.counters["pages_per_s"] = pages_count / ours;
  state.counters["x_painter"] = ours / bare;
}
BENCHMARK(BM_VatBook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VatBookRows(benchmark::State& state) {
  BookCompanyBench company;
  Period small, large;
  BuildPeriod(small, 4000, 1000, 400);
  BuildPeriod(large, 16000, 4000, 1600);
  double per_row_small = 0, per_row_large = 0;
  for (auto _ : state) {
    per_row_small += RunBook(company, small, nullptr) / 5000;
    per_row_large += RunBook(company, large, nullptr) / 20000;
  }
  state.counters["x_rows"] = per_row_large / per_row_small;
}
BENCHMARK(BM_VatBookRows)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
