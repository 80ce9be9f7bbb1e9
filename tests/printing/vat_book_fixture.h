// Fixture of the VAT book tests: a book layout, and a temporary company
// whose book formats print to recorded prepared pages.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "printing/band_events.h"
#include "printing/company_variables.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/vat_book.h"
#include "printing/vat_book_variables.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/printing/vat_book_source.h"
#include "tests/printing/print_job_fixture.h"
#include "tests/support/temp_dir.h"

namespace vat_book_test {

// A value label of group 1 ("Label_<tag>_1_<variable>").
inline LayoutComponent BookLabel(const QString& tag, int variable, const QString& hint = {}, double left = 0) {
  LayoutComponent label;
  // BookLabel("b", 14, "5") gives the name "Label_b_1_14" with hint "5". The tests look a printed
  // value up by this exact name, so the tag must differ between labels that show the same
  // variable.
  label.Name = QStringLiteral("Label_%1_1_%2").arg(tag).arg(variable);
  label.Hint = hint;
  label.Left = left;
  label.Width = 90;
  label.Height = 14;
  return label;
}

// A book layout: the row band "DetalledeOperaciones_4", the withholding
// band "DetalledeRetenciones_5" under it, and the summary "Resumen".
inline LayoutDocument BookLayout(const std::vector<LayoutComponent>& row,
                                 const std::vector<LayoutComponent>& withholding,
                                 const std::vector<LayoutComponent>& summary) {
  LayoutDocument document;
  document.Page.Landscape = true;
  const auto add = [&document](const QString& name, BandType type, int tag, const QString& master,
                               const std::vector<LayoutComponent>& components) {
    LayoutBand band;
    band.Name = name;
    band.Type = type;
    band.Tag = tag;
    band.Master = master;
    band.Height = 16;
    // The band has to be in the document first: its index says which band each component below
    // goes to.
    const int n = document.AddBand(band);
    double left = 0;
    for (LayoutComponent component : components) {
      // A Left of 0 means "after the previous one". Three labels 90 wide with no Left land at 0,
      // 92 and 184, while one set to 300 keeps its place and sends the next to 392. The loop
      // variable is a copy, so the caller's labels stay unchanged.
      if (component.Left == 0) component.Left = left;
      left = component.Left + component.Width + 2;
      document.AddComponent(n, component);
    }
  };
  // The row band is added even when it has no components, because the withholding band names it as
  // its master. The other two bands are left out when empty.
  add("DetalledeOperaciones_4", BandType::SubDetail, 4, {}, row);
  if (!withholding.empty())
    add("DetalledeRetenciones_5", BandType::SubDetail, 5, "DetalledeOperaciones_4", withholding);
  if (!summary.empty()) add("Resumen", BandType::Summary, 0, {}, summary);
  return document;
}

// The texts of one component over every page, in print order, trimmed.
inline QStringList Column(const PreparedPages& pages, const QString& component) {
  // Text items match on the full component name. A component that never printed gives an empty
  // list, not an error.
  QStringList texts;
  for (const PreparedPage& page : pages.Pages)
    for (const PageItem& item : page.Items)
      if (item.Component == component && item.ItemKind == PageItem::Kind::Text) texts << item.Text.trimmed();
  return texts;
}

// Reports no printers and no default, so the tests do not depend on what the machine running them
// has installed.
class NoPrinters : public TPrinterSource {
 public:
  QStringList Printers() const override { return {}; }
  QString DefaultPrinter() const override { return {}; }
};

// A company folder with the band events and the book variables installed.
class BookCompany {
 public:
  // Settings, number formats and paths are process-wide, so they are reset first. The base
  // directory and the two decimals are set after that, or the resets could undo them.
  BookCompany() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(dir_.path());
    Settings().DecimalAllowMto = 2;
    // Tests reuse names such as "Libro.SPR", so a layout cached by an earlier test must not stand
    // in for the one written now.
    LayoutCache::Shared().Clear();
    auto catalogue = std::make_unique<TPrinterCatalogue>(std::make_unique<NoPrinters>());
    catalogue->SetPdfPrinter(true);
    TPrinterCatalogue::SetShared(std::move(catalogue));
    InstallBandEvents();
    RegisterCompanyVariables();
    RegisterVatBookVariables();
    // The seam keeps a pointer to this object, which is why copying is deleted. Each preview is
    // recorded, and printing follows from inside the call when print_from_preview is set.
    SetPreviewSeam([this](const PreparedPages& pages, const QString&, bool, std::function<void()> print_again) {
      previews.push_back(pages);
      if (print_from_preview) print_again();
    });
  }
  ~BookCompany() {
    // The body runs before the members are destroyed, so the temporary folder still exists during
    // the reset.
    print_job_test::ResetPrintingGlobals({1, 2, 3, 4, 17, 25, 26, 30, 31});
  }
  BookCompany(const BookCompany&) = delete;
  BookCompany& operator=(const BookCompany&) = delete;

  QString Native(const std::string& stored) const { return QString::fromStdString(ResolvePath(stored)); }

  // Writes `layout` as the format "Libro" of the kind's folder; the entry
  // that lists it.
  RegLoadFormatos Format(int kind, const LayoutDocument& layout, bool always_nacional = false) {
    // Kind 25 goes to the purchase folder and any other kind to the sales folder. Format(26, ...)
    // lists "LIBRODEVENTAS\Libro.SPR", and a second call for the same folder overwrites its files.
    const std::string folder = std::string(kind == 25 ? "LIBRODECOMPRAS" : "LIBRODEVENTAS") + "\\";
    QDir().mkpath(Native(Settings().REPORTCONFIGPATH + folder));
    RegLoadFormatos entry;
    entry.FileName = folder + "Libro.SPR";
    entry.DataFile.NameReport = std::string("Libro");
    entry.DataFile.NCopias = 1;
    entry.DataFile.EstaActivo = true;
    entry.DataFile.AlwaysMonedaNacional = always_nacional;
    layout.SaveToFile(Native(Settings().REPORTCONFIGPATH + entry.FileName));
    WriteConfigPrint(Settings().REPORTCONFIGPATH + folder + "Libro.PFG", entry.DataFile);
    return entry;
  }

  // Runs `book` on `entry` (printing, or a preview first); the printed
  // passes go to `printed`.
  void Run(TVatBook& book, RegLoadFormatos& entry, bool preview = false) {
    // The job holds a pointer to `entry`, so flags changed during the run are seen by the caller.
    TPrintJob job(PrintJobOptions{&entry, true, 0}, nullptr);
    Prepare(job, book);
    job.BeforePreview = preview;
    job.Run();
    // A fatal assertion returns from this helper alone; the calling test goes on to its next
    // statement.
    ASSERT_TRUE(job.OkImpresion) << job.ErrorPrintMsg.toStdString();
  }
  void Prepare(TPrintJob& job, TVatBook& book) {
    job.SourceOpePrint = book.Kind();
    job.LibroIVA = &book;
    // Width 16 pads the number with leading blanks, which is why Column trims: 800 is compared as
    // "800.00".
    job.FormatNumero = QStringLiteral("%16.2N");
    job.PrintSink = [this](const PreparedPages& pages, const QString&, const QString&, int) {
      printed.push_back(pages);
    };
  }

  // Passes pile up over several runs of one fixture, oldest first.
  std::vector<PreparedPages> printed;
  std::vector<PreparedPages> previews;
  bool print_from_preview = false;

 private:
  kelvo_test::TempDir dir_;
};

}  // namespace vat_book_test
