/*
 * Runs one built-in report from a filled parameter block to its output and turns each outcome into
 * a result code. Run finds the content for the library and code, reads its dates, selects the rows
 * into a table, lays them out as pages and then previews, prints or writes them. Output 8 skips
 * the layout and is written straight from the table. The windows and the clock are process-wide
 * and replaceable, so they must be installed before the run that should use them. Path and export
 * helpers are free functions, which lets other code compute the same file name the run writes.
 */
#include "reports/runner/report_library_runner.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <cctype>
#include <stdexcept>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "printing/export.h"
#include "printing/report/page_painter.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/report_runner.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_layout.h"
#include "printing/report_margins.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// Kept inside a function so the pointer is built on first use, whatever order other files' static
// objects start in.
std::shared_ptr<TReportRunnerUi>& InstalledUi() {
  static std::shared_ptr<TReportRunnerUi> ui;
  return ui;
}

std::function<QDateTime()>& Clock() {
  static std::function<QDateTime()> clock;
  return clock;
}

// An empty clock function means system time, so passing {} to SetReportClock undoes a fixed clock.
QDateTime Now() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

// The result is either empty or ends in "/", so callers append a file name directly. An empty
// folder stays empty, because adding the slash would point at the file system root.
QString DiskFolder(std::string_view database_path, std::string_view setting) {
  QString folder = QString::fromStdString(ResolvePath(ReportStoredFolder(database_path, setting)));
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  return folder;
}

// A run that cannot go on; what() is the reason shown under the error text.
class EReportRunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Empty bytes count as a failure too, so an output that ExportBytes doesn't handle ends in the
// error message instead of an empty file. The exception is caught in Run.
void WriteOrFail(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty() || !WriteFileReplacing(path, bytes)) {
    throw EReportRunError("No se puede escribir el archivo " + path.toStdString());
  }
}

}  // namespace

void SetReportRunnerUi(std::shared_ptr<TReportRunnerUi> ui) { InstalledUi() = std::move(ui); }

std::unique_ptr<TReportRunnerUi> MakeProgramReportRunnerUi();  // report_runner_ui.cpp

// Builds the program's windows on first use, and again after nullptr was installed. The reference
// is good only while that object stays installed, so don't keep it across SetReportRunnerUi.
TReportRunnerUi& ReportRunnerUi() {
  if (!InstalledUi()) InstalledUi() = MakeProgramReportRunnerUi();
  return *InstalledUi();
}

void SetReportClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }

QString ReportExportExtension(int output) {
  switch (output) {
    case 2: return QStringLiteral(".TXT");
    case 3: return QStringLiteral(".Doc");
    case 4: return QStringLiteral(".Xml");
    case 5: return QStringLiteral(".Html");
    case 6: return QStringLiteral(".Pdf");
    case 8: return QStringLiteral(".TXT");
    default: return {};
  }
}

QByteArray ExportBytes(const PreparedPages& pages, int output) {
  switch (output) {
    case 2: return ExportTextGrid(pages);
    case 3: return ExportRtf(pages);
    case 4: return ExportSpreadsheet(pages);
    case 5: return ExportHtml(pages);
    case 6: return PagePainter::PdfBytes(pages);
    case 7: return pages.ToJson();
    default: return {};
  }
}

// Any suffix in the name counts as an extension: with output 6, "Ventas" becomes "Ventas.Pdf", but
// "Ventas.2024" stays as it is.
QString ReportExportPath(std::string_view database_path, std::string_view report_path, std::string_view name,
                         int output) {
  QString file = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).trimmed();
  if (QFileInfo(file).suffix().isEmpty()) file += ReportExportExtension(output);
  return DiskFolder(database_path, report_path) + file;
}

QString ReportOutputPath(const TReportBlock& block, int output) {
  const std::string database = block.Text(Dll_DATABASEPATH);
  if (output == 7) {
    // Output 7 falls back to the title when no export name was given. Either text passes through
    // SafeFileName, and the configured extension is added even if the name already has one.
    std::string name = block.Text(Dll_FileNameExport);
    if (name.empty()) name = block.Text(Dll_TitleReport);
    return DiskFolder(database, block.Text(Dll_TMPPATH)) + SafeFileName(QString::fromStdString(name)) +
           QString::fromStdString(Settings().EXTSAVEREPORT);
  }
  return ReportExportPath(database, block.Text(Dll_REPORTPATH), block.Text(Dll_FileNameExport), output);
}

TReportLibraryRunner::TReportLibraryRunner(std::string library)
    : library_(std::move(library)), block_(dll_block::kSize, 0) {}

// Hands out the vector's own storage, which the caller fills in before RunReport reads it. The
// vector must not be resized after this, or the caller's pointer would dangle.
void TReportLibraryRunner::GetDllData(void** block) { *block = block_.data(); }

int16_t TReportLibraryRunner::RunReport(void*, int32_t code, uint8_t output, bool flag) {
  return Run(library_, TReportBlock(block_), code, output, flag);
}

int16_t TReportLibraryRunner::Run(std::string_view library, const TReportBlock& block, int32_t code, uint8_t output,
                                  bool flag) {
  const std::string title = block.Text(Dll_TitleReport);
  std::unique_ptr<TReportContent> content = CreateReportContent(library, code);
  if (!content) {
    MessageDlg("Reporte no disponible en esta versión: " + title, mtInformation, mbOK);
    return kReportFailed;
  }
  const bool is_file = (output >= 2 && output <= 8);
  if (output > 8) return kReportFailed;
  try {
    TReportRequest request{block, code, flag, std::nullopt};
    // A content without date fields leaves request.Dates empty and the run goes on; only a date
    // that was asked for and can't be read stops it.
    if (const auto fields = content->DateFields()) {
      std::string wrong;
      request.Dates = ReadReportDates(block, fields->first, fields->second, wrong);
      if (!request.Dates) {
        MessageDlg("Fecha no válida: " + wrong, mtWarning, mbOK);
        return kReportFailed;
      }
    }

    // Read once, so the sheet and the page footers show the same moment even when a run crosses
    // midnight.
    const QDateTime now = Now();
    PreparedPages pages;
    TReportTable table;
    TReportSheet sheet;
    {
      // The inner block ends the life of the progress strip before the preview, the printer window
      // or the file writing begins.
      std::unique_ptr<TReportProgress> progress = ReportRunnerUi().StartProgress(title);
      table = content->Select(request, *progress);
      // Tested before Empty, so a selection stopped with no rows yet returns 2 and not 1.
      if (progress->Cancelled()) return kReportCancelled;
      if (table.Empty()) {
        // Closes the strip first, so that it isn't still up behind the message.
        progress.reset();
        UsersMessage(9);
        return kReportNoRows;
      }
      sheet = MakeReportSheet(block, content->SheetLines(request), request.Dates, now);
      if (output != 8) {
        const TReportPageSetup setup(LoadReportMargins(MarginsFileNumber(library, code, block)));
        FontTextMeasurer measurer;
        int64_t step = 0;
        // Step answers false to stop while Prepare expects true to cancel, hence the negation.
        pages = content->Prepare(table, sheet, setup, measurer, now,
                                 [&progress, &step] { return !progress->Step(++step, -1); });
        if (pages.Cancelled || progress->Cancelled()) return kReportCancelled;
      }
    }

    const QString document = QString::fromStdString(title);
    if (output == 0) {
      std::function<void()> print_again;
      if (block.Flag(Dll_AllowPrinter)) {
        // Captures pages and document by reference, so the preview must be finished with this
        // function before Run returns. Without Dll_AllowPrinter it stays empty, and that is what
        // the preview receives.
        print_again = [&pages, &document] { TPrinterCatalogue::Shared().PrintPages(pages, {}, document); };
      }
      if (!ShowPreview(pages, document, true, std::move(print_again))) {
        throw EReportRunError("Vista preliminar no disponible.");
      }
      return kReportDone;
    }
    if (output == 1) {
      QString printer;
      int copies = 1, from = 0, to = 0;
      // Without the flag the window is skipped and the defaults stand: no printer name, one copy
      // and 0, 0 for all pages.
      if (block.Flag(Dll_AllowSelectPrinter) && !ReportRunnerUi().SelectPrinter(printer, copies, from, to)) {
        return kReportCancelled;
      }
      TPrinterCatalogue::Shared().PrintPages(pages, printer, document, copies, from, to);
      return kReportDone;
    }
    if (is_file) {
      const QString path = ReportOutputPath(block, output);
      if (output == 8) {
        WriteOrFail(path, ReportDataLines(table, sheet));
      } else if (output >= 2 && output <= 7) {
        WriteOrFail(path, ExportBytes(pages, output));
      }
    }
    return kReportDone;
  } catch (const std::exception& error) {
    // Failures thrown while selecting, laying out, printing or writing all end here, so the caller
    // gets result 3 and not an exception.
    MessageDlg(std::string(kReportErrorText) + "\r" + error.what(), mtError, mbOK);
    return kReportFailed;
  }
}
