// The worksheets' printing as the program runs it, straight to the "PDF"
// printer: the shipped formats installed in the company, the printer
// catalogue with the PDF printer only, and a print form that runs the
// print job and keeps the files written.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/framework/print_form.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/inventory_line_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/printer_catalogue.h"
#include "printing/shipped_formats.h"

namespace worksheet_pdf {

class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

class TPdfPrintForm : public IPrintForm {
 public:
  TPdfPrintForm(const RegLoadFormatos& format, bool reprint, TKelvoDataModules& modules, std::vector<QString>& files)
      : entry_(format), reprint_(reprint), modules_(modules), files_(files) {}
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    TPrintJob job(PrintJobOptions{&entry_, true, 0}, &modules_);
    job.SourceOpePrint = SourceOpePrint;
    job.FormatEnc = FormatEnc;
    if (!ArrayItems.empty()) job.ArrayItems = &ArrayItems;  // a document's own lines, as the program's form
    job.FromFileUpdate = FromFileUpdate;
    job.FromFileName = QString::fromStdString(FromFileName);
    job.FromReimpresion = reprint_;
    job.ReimpresionDeAjustes = ReimpresionDeAjustes;
    job.PrintSink = [this](const PreparedPages& pages, const QString&, const QString& name, int copies) {
      files_.push_back(TPrinterCatalogue::Shared().PrintPages(pages, TPrinterCatalogue::kPdfPrinter, name, copies));
    };
    job.Run();
    OkImpresion = job.OkImpresion;
    ErrorPrintMsg = job.ErrorPrintMsg.toStdString();
  }

 private:
  RegLoadFormatos entry_;
  bool reprint_;
  TKelvoDataModules& modules_;
  std::vector<QString>& files_;
};

// The shipped formats in the company, the PDF printer, the print form
// factory writing into `files`. Undone by ResetPrintingSeams.
inline void InstallPdfPrinting(TKelvoDataModules& modules, std::vector<QString>& files) {
  const TKelvoSettings& s = Settings();
  for (const TInstallFile& file : PackShippedFormats(QStringLiteral(KELVO_SHIPPED_FORMATS))) {
    const QString path = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + file.StoredPath));
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
  }
  QDir().mkpath(QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTPATH)));
  LayoutCache::Shared().Clear();
  auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
  catalogue->SetPdfPrinter(true);
  TPrinterCatalogue::SetShared(std::move(catalogue));
  InstallBandEvents();
  RegisterCompanyVariables();
  RegisterInventoryLineVariables();
  SetPrintFormFactory([&modules, &files](const RegLoadFormatos& format, bool reprint, QWidget*, int32_t) {
    return std::make_unique<TPdfPrintForm>(format, reprint, modules, files);
  });
}

// The text of a PDF as pdftotext lays it out.
inline QString PdfText(const QString& file) {
  QProcess tool;
  tool.start("pdftotext", {"-layout", file, "-"});
  if (!tool.waitForFinished(60000)) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

}  // namespace worksheet_pdf
