// Fixture of the print-job tests: a layout root in a temporary company
// folder with formats of the invoice kind, layouts whose title shows the
// pass's mark, a binder that writes the mark and counts passes, a fake
// printer list as the program's catalogue, and a recorder of printer jobs, previews and mails.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/print_job.h"
#include "printing/variable_registry.h"
#include "printing/report/layout_cache.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "tests/support/temp_dir.h"

namespace print_job_test {

class FakePrinters : public TPrinterSource {
 public:
  explicit FakePrinters(QStringList printers) : printers_(std::move(printers)) {}
  QStringList Printers() const override { return printers_; }
  QString DefaultPrinter() const override { return printers_.value(0); }

 private:
  QStringList printers_;
};

// One job sent to a printer.
struct PrintedJob {
  QString mark;  // the title's text on page 1
  QString printer;
  QString document;
  int copies = 0;
  int pages = 0;
};

class RecordingMailer : public TDocumentMailer {
 public:
  bool EnviarCorreo(const QString& folder, const QString& document_name, const QString& file,
                    const QString& recipients) override {
    calls.push_back(folder + "|" + document_name + "|" + file + "|" + recipients);
    return true;
  }
  std::vector<QString> calls;
};

// A layout: a title band "Titulo" with the label "Marca", then a SubDetail
// "Filas" of `rows` rows of 20 units (ForceNewPage with `page_per_row`).
inline LayoutDocument MarkLayout(int rows = 0, bool page_per_row = false) {
  LayoutDocument document;
  LayoutBand title;
  title.Name = "Titulo";
  title.Type = BandType::Title;
  title.Height = 40;
  const int title_band = document.AddBand(title);
  LayoutComponent label;
  label.Name = "Marca";
  label.Width = 300;
  label.Height = 20;
  document.AddComponent(title_band, label);
  if (rows > 0) {
    LayoutBand band;
    band.Name = "Filas";
    band.Type = BandType::SubDetail;
    band.Height = 20;
    band.ForceNewPage = page_per_row;
    const int rows_band = document.AddBand(band);
    LayoutComponent row;
    row.Name = "Fila";
    row.Caption = "fila";
    row.Width = 100;
    row.Height = 16;
    document.AddComponent(rows_band, row);
  }
  return document;
}

// Leaves the printing seams as a fresh process has them: the variables of
// `kinds` and the globals unregistered, band binder, preview seam and
// printer catalogue unset, the layout cache cleared. Settings and paths
// stay (a fixture of another area may still need them).
inline void ResetPrintingSeams(std::initializer_list<int> kinds) {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  for (const int kind : kinds) registry.Unregister(kind);
  registry.RegisterGlobals(nullptr);
  SetBandBinder(nullptr);
  SetPreviewSeam(nullptr);
  TPrinterCatalogue::SetShared(nullptr);
  LayoutCache::Shared().Clear();
}

// Paths, format settings and settings as a fresh process has them.
inline void ResetPrintingSettings() {
  ResetPathMapper();
  ResetFormatSettings();
  ResetSettings();
}

// Leaves the printing globals as a fresh process has them: seams and
// caches (ResetPrintingSeams) and settings.
inline void ResetPrintingGlobals(std::initializer_list<int> kinds) {
  ResetPrintingSeams(kinds);
  ResetPrintingSettings();
}

class PrintJobFixture {
 public:
  PrintJobFixture() {
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
    LayoutCache::Shared().Clear();
    TPrinterCatalogue::SetShared(std::make_unique<TPrinterCatalogue>(
        std::make_unique<FakePrinters>(QStringList{"Epson FX-890", "EPSON LX-350", "HP LaserJet"})));
    SetBandBinder([this](TPrintJob& job, ReportRunner& runner) {
      const int title = runner.Document().FindBand("Titulo");
      runner.SetBandBeforePrint(title, [this, &job](LayoutBand& band, bool&) {
        band.Components[0].Caption = job.FuenteDocumento;
        ++before_prints;
        if (OnTitle) OnTitle(job);
      });
      const int rows = runner.Document().FindBand("Filas");
      if (rows >= 0) {
        auto row = std::make_shared<int>(0);
        runner.SetNeedData(rows, [this, row](bool& more) {
          more = *row < rows_wanted;
          ++*row;
        });
        const auto previous = runner.BeforePrint;
        runner.BeforePrint = [row, previous](ReportRunner& r) {
          *row = 0;
          previous(r);
        };
      }
      if (OnStartPage) {
        const auto previous = runner.OnStartPage;
        runner.OnStartPage = [this, &job, previous](ReportRunner& r) {
          previous(r);
          OnStartPage(job, r.PageNumber());
        };
      }
    });
    SetPreviewSeam([this](const PreparedPages& pages, const QString&, bool modal, std::function<void()> print_again) {
      previews.push_back(pages.TextsOf(0, "Titulo").join(""));
      EXPECT_TRUE(modal);
      if (print_from_preview) print_again();
    });
    TDocumentMailer::Install(&mailer);
  }
  ~PrintJobFixture() {
    SetBandBinder(nullptr);
    SetPreviewSeam(nullptr);
    TDocumentMailer::Install(nullptr);
    TPrinterCatalogue::SetShared(nullptr);
    LayoutCache::Shared().Clear();
    ResetPathMapper();
    ResetSettings();
  }
  PrintJobFixture(const PrintJobFixture&) = delete;
  PrintJobFixture& operator=(const PrintJobFixture&) = delete;

  // The disk path of a stored path below the company folder.
  std::string Native(const std::string& stored) const { return ResolvePath(stored); }

  // Writes format `base` of the invoices' folder: settings, a layout (none
  // with `layout` empty; raw bytes with `raw`), and its condition lines.
  void WriteFormat(const std::string& base, const RegConfigPrint& config, const LayoutDocument* layout,
                   const std::vector<std::string>* conditions = nullptr, const QByteArray* raw = nullptr) {
    const std::string folder = Settings().REPORTCONFIGPATH + "FACTURAS\\";
    QDir().mkpath(QString::fromStdString(Native(folder)));
    WriteConfigPrint(folder + base + ".PFG", config);
    const QString spr = QString::fromStdString(Native(folder + base + ".SPR"));
    if (layout) layout->SaveToFile(spr);
    if (raw) {
      QFile file(spr);
      if (file.open(QIODevice::WriteOnly)) file.write(*raw);
    }
    if (conditions) {
      QFile file(QString::fromStdString(Native(folder + base + ".CON")));
      if (file.open(QIODevice::WriteOnly))
        for (const std::string& line : *conditions) file.write(QByteArray::fromStdString(line + "\r\n"));
    }
  }

  static RegConfigPrint Config(int copies, const std::string& name = "Factura") {
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = copies;
    config.EstaActivo = true;
    config.PrinterName = "EPSON";
    return config;
  }

  // A job over `entry` set up as the document windows do; its printer jobs
  // go to `printed`.
  std::unique_ptr<TPrintJob> Job(RegLoadFormatos& entry, bool suppress_confirmation = true, int copies = 0) {
    auto job = std::make_unique<TPrintJob>(PrintJobOptions{&entry, suppress_confirmation, copies}, nullptr);
    job->SourceOpePrint = 11;
    job->FormatEnc.NumeroDocumento = "00000041";
    job->PrintSink = [this](const PreparedPages& pages, const QString& printer, const QString& document, int n) {
      printed.push_back({pages.TextsOf(0, "Titulo").join(""), printer, document, n, pages.PageCount()});
    };
    return job;
  }

  TPrinterCatalogue& Catalogue() { return TPrinterCatalogue::Shared(); }

  std::vector<PrintedJob> printed;
  QStringList previews;
  RecordingMailer mailer;
  int before_prints = 0;
  int rows_wanted = 0;
  bool print_from_preview = false;
  std::function<void(TPrintJob&)> OnTitle;
  std::function<void(TPrintJob&, int page)> OnStartPage;

 private:
  kelvo_test::TempDir dir_;
};

}  // namespace print_job_test
