// What one report code prints, as the runner sees it. A content issue
// writes a TReportContent for each (library, code) it builds and registers
// a factory for it (RegisterReportContent); the runner creates one per run.
//
// The runner does the rest of every code's rules: it reads and checks the
// dates, prints the parameter sheet (page 1) from SheetLines, lays the
// selected table out (page headers, column headers, groups, totals), and
// sends the pages to the output the launcher asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reports/runner/report_block.h"
#include "reports/runner/report_table.h"

class PreparedPages;
class QDateTime;
class TextMeasurer;
struct TReportPageSetup;
struct TReportSheet;

// How a long selection learns that the user stopped it: Step is called as
// rows are read and answers false once the user confirmed the stop
// ("Cancelar operación. Confirme su selección ?"); the selection then
// returns what it has, and the runner outputs nothing.
class TReportProgress {
 public:
  virtual ~TReportProgress() = default;
  // `total` is -1 when unknown.
  virtual bool Step(int64_t done, int64_t total) = 0;
  virtual bool Cancelled() const = 0;
};

// The working dates of a run (rule 5), as day numbers of QDate (Julian).
struct TReportDates {
  int64_t Desde = 0;  // first day counted
  int64_t Hasta = 0;  // last day counted
  std::string DesdeText;  // "dd/mm/yyyy"
  std::string HastaText;
};

// What a run asks of its content.
struct TReportRequest {
  const TReportBlock& Block;
  int32_t Code = 0;
  bool Flag = true;  // RunReport's flag ("Incluir consolidado" of the departments)
  std::optional<TReportDates> Dates;  // set when the content has DateFields
};

class TReportContent {
 public:
  virtual ~TReportContent() = default;

  // The block's fields holding the "from" and "to" date texts, when the
  // code has dates (most use Dll_FiltroDesde and Dll_FiltroHasta).
  virtual std::optional<std::pair<std::size_t, std::size_t>> DateFields() const { return std::nullopt; }

  // The sheet's lines after "Parámetros del reporte": one per filter set,
  // caption + " " + decoded value, and "Opciones: " with the options on.
  virtual std::vector<std::string> SheetLines(const TReportRequest& request) const = 0;

  // The rows, with every filter of the block applied. Stops early when
  // progress.Step answers false.
  virtual TReportTable Select(const TReportRequest& request, TReportProgress& progress) = 0;

  // The pages of the selected table: the runner's own layout
  // (PrepareReportPages, reports/runner/report_layout.h) unless the content
  // prints through a layout of its own (a shipped JSON layout). `cancelled`
  // is asked between bands.
  virtual PreparedPages Prepare(const TReportTable& table, const TReportSheet& sheet, const TReportPageSetup& setup,
                                const TextMeasurer& measurer, const QDateTime& now,
                                const std::function<bool()>& cancelled);
};

using TReportContentFactory = std::function<std::unique_ptr<TReportContent>()>;

// Registers (or replaces) the content of one code of a library ("QZDLL03.DLL";
// the name is compared without regard to case).
void RegisterReportContent(std::string_view library, int32_t code, TReportContentFactory factory);
void UnregisterReportContent(std::string_view library, int32_t code);
// A new content for the code, or nullptr when none is registered.
std::unique_ptr<TReportContent> CreateReportContent(std::string_view library, int32_t code);

// The report libraries the program answers itself.
inline constexpr const char* kReportLibraryNames[] = {"QZDLL01.DLL", "QZDLL02.DLL", "QZDLL03.DLL",
                                                      "QZDLL04.DLL", "QZDLL05.DLL", "QZDLL06.DLL",
                                                      "QZDLL09.DLL", "QZDLL10.DLL", "QZDLL25.DLL"};

// At start-up: registers the built-in report libraries with the module
// registry (core/shell/module_registry.h), each answering RunReport through
// the runner (reports/runner/report_library_runner.h).
void RegisterReportLibraries();
