// TReportLibraryRunner: a report library built into the program. Each load
// is a fresh instance with a zeroed block; RunReport decodes the block the
// launcher filled, finds the content registered for the code, and:
//
//   1. checks the dates (rule 5: "Fecha no válida: " + text, nothing printed);
//   2. selects the rows under the progress strip (a key or click asks
//      "Cancelar operación. Confirme su selección ?");
//   3. no rows: system message 9, nothing output;
//   4. lays the table out (reports/runner/report_layout.h) and sends the
//      pages to the output:
//        0 the modal preview ("Imprimir" only with Dll_AllowPrinter)
//        1 the printer (the printer window first with Dll_AllowSelectPrinter)
//        2-6, 8 the file ReportOutputPath names, written whole or not at all
//        7 the prepared pages as JSON in TMPPATH
//
// Results: 0 done, 1 no rows, 2 cancelled, 3 failed. A failure is shown as
// "Se ha presentado un error durante la impresión del documento" + CR +
// the reason. A code nobody registered shows "Reporte no disponible en esta
// versión: " + Dll_TitleReport and writes nothing (result 3).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/module_registry.h"
#include "printing/report/prepared_pages.h"
#include "reports/runner/report_block.h"
#include "reports/runner/report_content.h"

enum TReportResult : int16_t { kReportDone = 0, kReportNoRows = 1, kReportCancelled = 2, kReportFailed = 3 };

inline constexpr const char* kReportErrorText = "Se ha presentado un error durante la impresión del documento";
inline constexpr const char* kReportCancelQuestion = "Cancelar operación. Confirme su selección ?";

// The windows a run uses; the program's are installed by default, tests
// install their own.
class TReportRunnerUi {
 public:
  virtual ~TReportRunnerUi() = default;
  // The progress strip and the stop question while rows are selected.
  virtual std::unique_ptr<TReportProgress> StartProgress(const std::string& title) = 0;
  // Output 1 with Dll_AllowSelectPrinter: the printer, copies and pages
  // (0, 0 all); false when the user cancels.
  virtual bool SelectPrinter(QString& printer, int& copies, int& from, int& to) = 0;
};
// Installs the windows of the runs (nullptr: the program's own).
void SetReportRunnerUi(std::shared_ptr<TReportRunnerUi> ui);
TReportRunnerUi& ReportRunnerUi();
// The clock of "Emitido:" and the page footers (tests fix it).
void SetReportClock(std::function<QDateTime()> clock);

// The extension an output adds when the name has none: ".TXT", ".Doc",
// ".Xml", ".Html", ".Pdf" for 2-6, ".TXT" for 8; empty otherwise.
QString ReportExportExtension(int output);
// The one export file of a run: the report folder (REPORTPATH, taken from
// DATABASEPATH when relative), resolved to disk, + the name + the output's
// extension when the name has none. The launcher's message and mail use
// the same path the runner writes.
QString ReportExportPath(std::string_view database_path, std::string_view report_path, std::string_view name,
                         int output);
QString ReportOutputPath(const TReportBlock& block, int output);
// The file of outputs 2-7 written from prepared pages (empty for others).
QByteArray ExportBytes(const PreparedPages& pages, int output);

class TReportLibraryRunner : public TBuiltInReportLibrary {
 public:
  explicit TReportLibraryRunner(std::string library);
  void GetDllData(void** block) override;
  int16_t RunReport(void* owner, int32_t code, uint8_t output, bool flag) override;

  // A run over a block the caller holds.
  static int16_t Run(std::string_view library, const TReportBlock& block, int32_t code, uint8_t output, bool flag);

 private:
  std::string library_;
  std::vector<uint8_t> block_;
};
