/*
 * Prints the purchase or sales VAT book from a launcher's choices. The dates are settled first,
 * then the selection collects the rows under a progress display, and the print job reads the
 * matching records through tables opened just for it. A missing format, an invalid date, a stopped
 * selection or a selection error ends the run early with an empty result.
 */
#include "reports/launcher_vat_book.h"

#include <memory>

#include "core/data/data_modules.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/vat_book_job.h"
#include "printing/vat_book_tables.h"
#include "reports/runner/report_library_runner.h"

namespace {

// A box's date, else the period's; false (said) when the text is no date.
// `own` is the box's own date, 0 when empty.
bool BoxDate(const std::string& text, const std::string& period, TDateTime& out, TDateTime& own) {
  if (!TryStrToDate(text.empty() ? period : text, out)) {
    MessageDlg("Fecha no válida: " + text, mtError, mbOK);
    return false;
  }
  own = text.empty() ? 0 : out;
  return true;
}

}  // namespace

TVatBookResult PrintLauncherVatBook(TKelvoDataModules& modules, TLauncherVatBook book) {
  if (!book.Format) return {};
  const TKelvoSettings& s = Settings();
  // `book` is a by-value copy, so writing through this reference leaves the caller's options
  // alone. The dates BoxDate stores in the filters are read again below for the print request.
  TVatBookSelectionOptions& options = book.Options;
  const bool purchases = options.Side == TVatBookSide::Compras;
  TVatBookFilters& f = options.Filters;
  // Purchase vouchers are matched by date only where a box holds one.
  if (!BoxDate(book.DesdeText, s.FechaInitPeriodo, f.Desde, options.RetencionDesde) ||
      !BoxDate(book.HastaText, s.FechaFinPeriodo, f.Hasta, options.RetencionHasta))
    return {};
  options.Prefix = s.PREFIXHISTORICO;
  std::unique_ptr<TReportProgress> progress = ReportRunnerUi().StartProgress(book.Title);
  // Captures the local pointer by reference, so it may only be called while `progress` is set,
  // that is during Run.
  options.Progress = [&progress](int percent) { return progress->Step(percent, 100); };

  TVatBookSelection selection(modules);
  try {
    if (!selection.Run(options)) return {};  // stopped by the user: nothing more
  } catch (const std::exception& error) {
    // The progress is ended before the message, so it does not stay up behind the error.
    progress.reset();
    MessageDlg(error.what(), mtError, mbOK);
    return {};
  }
  progress.reset();

  // The rows' records, each table a cursor of the book's own.
  nuxtor::TNUXTORTable documents, entries, parties;
  TSistemaFiles& files = modules.SistemaFiles;
  const std::string history = s.DATABASEPATH + s.HISTORIADATAPATH;
  files.Openfiles(documents, s.PREFIXHISTORICO + "SOperacionInv" + s.EXTDATOS, history, &files.qzDataBaseIII, true);
  // Purchases read the payable accounts and suppliers, sales the receivable accounts and clients.
  files.Openfiles(entries, s.PREFIXHISTORICO + (purchases ? "Scuentasxpagar" : "Scuentasxcobrar") + s.EXTDATOS,
                  history, &files.qzDataBaseIII, true);
  files.Openfiles(parties, std::string(purchases ? "Sproveedor" : "Sclientes") + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                  &files.qzDataBaseI, true);
  TVatBookResult result;
  {
    // The inner scope ends this source, which holds pointers to the three tables, before they are
    // closed below.
    TVatBookTables source(&documents, &entries, &parties, purchases ? "FCP" : "FCC");
    TVatBookRequest request;
    request.Kind = purchases ? 25 : 26;
    request.Format = book.Format;
    request.Source = &source;
    request.Rows = std::move(selection.Rows);
    // Passed as a pointer, unlike the rows, which are moved; `selection` therefore has to stay
    // alive until the job returns.
    request.Retenciones = &selection.Retenciones();
    request.Serie = book.Serie;
    request.LoadRetenciones = book.LoadRetenciones;
    request.Desde = f.Desde;
    request.Hasta = f.Hasta;
    request.Settings = std::move(book.Settings);
    // Output 0 previews, 1 sets neither flag, and 2 or more writes to a file, with the same number
    // passed on as FileOutput.
    request.Preview = book.Output == 0;
    request.ToFile = book.Output >= 2;
    request.FileName = QString::fromStdString(book.FileName);
    request.FileOutput = book.Output;
    request.Data = &modules;
    request.Prepare = book.Prepare;
    // Catching here lets the tables below be closed after a failed print, and the result stays
    // empty.
    try {
      result = VatBookJob(std::move(request));
    } catch (const std::exception& error) {
      MessageDlg("Se ha presentado un error durante la impresión del documento\r" + std::string(error.what()),
                 mtInformation, mbOK);
    }
  }
  parties.Close();
  entries.Close();
  documents.Close();
  return result;
}
