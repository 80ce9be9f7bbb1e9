// The reports tests' fixture: a company folder in a temporary directory,
// Spanish number separators, a fixed clock, a message recorder, a fake
// printer list, a preview recorder, and a content registered for
// ("QZDLL25.DLL", 990) whose rows the test sets.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <string>
#include <vector>

#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/module_registry.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_library_runner.h"
#include "tests/core/installed_company.h"
#include "tests/support/temp_dir.h"

namespace reports_test {

// Together with kCode this is the registry key; the fixture registers and unregisters its content
// under the same pair.
inline constexpr const char* kLibrary = "QZDLL25.DLL";
inline constexpr int32_t kCode = 990;

struct TRowSpec {
  std::string Group;
  std::string Code;
  // A bare pointer that Select converts with Curr, so the text must still exist when the report
  // runs, as a string literal does.
  const char* Amount;
};

// The test content: one text and one amount column, grouped by "Grupo";
// its selection asks the progress once per row and stops when told.
class TTestContent : public TReportContent {
 public:
  // Static because the registered factory makes a new content object each time; a test has no
  // instance to fill, and the values outlive a test until they are set again.
  static inline std::vector<TRowSpec> Rows;
  static inline int64_t Generated = 0;  // rows made up on the fly (cancel test)
  // Counts the step that was refused as well, and restarts with each Select.
  static inline int64_t StepsTaken = 0;

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{dll_block::Dll_FiltroDesde, dll_block::Dll_FiltroHasta};
  }
  // Reads request.Dates without testing it, so the request must carry its dates by the time this
  // is called.
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    return {"Desde: " + request.Dates->DesdeText + " Hasta: " + request.Dates->HastaText,
            "Opciones: Totales por cada Grupo"};
  }
  TReportTable Select(const TReportRequest&, TReportProgress& progress) override {
    TReportTable table;
    table.Columns = {{"Código", TReportColumnKind::Text, 30}, {"Monto", TReportColumnKind::Amount, 14}};
    table.GroupLevels = {"Grupo"};
    StepsTaken = 0;
    // A positive Generated takes precedence and Rows is then ignored.
    const int64_t total = Generated > 0 ? Generated : static_cast<int64_t>(Rows.size());
    for (int64_t i = 0; i < total; ++i) {
      ++StepsTaken;
      // The question comes before the row is added. With a stop after 2, steps 1 and 2 add rows
      // and step 3 is refused: StepsTaken is 3 and the table, still returned, holds 2 rows.
      if (!progress.Step(i + 1, total)) break;
      if (Generated > 0) {
        // Every generated row falls in group "A" with amount 1, so the total equals the number of
        // rows.
        table.AddRow({{"A", ""}}, {{"P" + std::to_string(i), {}}, {{}, Currency::FromInteger(1)}});
      } else {
        const TRowSpec& row = Rows[static_cast<std::size_t>(i)];
        table.AddRow({{row.Group, ""}}, {{row.Code, {}}, {{}, Curr(row.Amount)}});
      }
    }
    return table;
  }
};

// A progress that stops when asked to, after a number of steps.
class TScriptedProgress : public TReportProgress {
 public:
  explicit TScriptedProgress(int64_t stop_after) : stop_after_(stop_after) {}
  bool Step(int64_t done, int64_t) override {
    // A negative limit never stops, while 0 refuses the very first step. Once set, the cancelled
    // state stays.
    if (stop_after_ >= 0 && done > stop_after_) cancelled_ = true;
    return !cancelled_;
  }
  bool Cancelled() const override { return cancelled_; }

 private:
  int64_t stop_after_;
  bool cancelled_ = false;
};

// Stands in for the user: a test sets the public fields before the run and reads the call count
// afterwards.
class TScriptedUi : public TReportRunnerUi {
 public:
  int64_t StopAfter = -1;  // -1: never
  bool ChoosePrinter = true;
  int SelectPrinterCalls = 0;
  std::unique_ptr<TReportProgress> StartProgress(const std::string&) override {
    // StopAfter is copied into the new progress here, so changing it later has no effect on a run
    // already started.
    return std::make_unique<TScriptedProgress>(StopAfter);
  }
  bool SelectPrinter(QString& printer, int& copies, int&, int&) override {
    ++SelectPrinterCalls;
    // The printer and copies are filled in even when the answer is a refusal; the last two numbers
    // keep the caller's values.
    printer = QStringLiteral("PDF");
    copies = 1;
    return ChoosePrinter;
  }
};

class TFakePrinters : public TPrinterSource {
 public:
  explicit TFakePrinters(QStringList printers) : printers_(std::move(printers)) {}
  QStringList Printers() const override { return printers_; }
  // On an empty list value(0) gives an empty name instead of failing, so a machine without
  // printers can be played too.
  QString DefaultPrinter() const override { return printers_.value(0); }

 private:
  QStringList printers_;
};

class ReportFixture : public ::testing::Test {
 protected:
  // Global state is reset first and then filled, since the resets would wipe the values. The base
  // directory must be set before the ResolvePath calls below, or the folders would not be made
  // under the temporary directory.
  ReportFixture() {
    ResetSettings();
    ResetFormatSettings();
    ResetPathMapper();
    ResetModuleRegistry();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    PathMapper().SetBaseDirectory(dir_.path());
    TKelvoSettings& s = Settings();
    s.Nombre_Empresa = "Comercial Demo, C.A.";
    s.Direccion01 = "Av. Principal";
    s.RIF = "J-12345678-9";
    s.ActiveUser = "1";
    s.ActiveUserName = "ADMIN";
    s.FechaSistema = "15/03/2026";
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.EXECPATH = dir_.path() + "/";
    QDir().mkpath(QString::fromStdString(ResolvePath(s.REPORTPATH)));
    QDir().mkpath(QString::fromStdString(ResolvePath(s.TMPPATH)));
    // The clock shows the same day as FechaSistema, so a report's output does not depend on when
    // the test runs.
    SetReportClock([] { return QDateTime(QDate(2026, 3, 15), QTime(10, 30, 0)); });
    ui_ = std::make_shared<TScriptedUi>();
    SetReportRunnerUi(ui_);
    // The handler reads the answer member at each call, so a test can change the reply at any
    // time. The earlier handler is kept for the destructor to put back.
    previous_handler_ = SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(text);
      return answer;
    });
    TPrinterCatalogue::SetShared(
        std::make_unique<TPrinterCatalogue>(std::make_unique<TFakePrinters>(QStringList{"HP LaserJet"})));
    // Records the preview instead of showing it. Only the presence of the print-again callback is
    // kept, as a flag; it is never called here.
    SetPreviewSeam([this](const PreparedPages& pages, const QString& title, bool modal, std::function<void()> again) {
      previews.push_back(pages);
      preview_titles.push_back(title);
      EXPECT_TRUE(modal);
      preview_could_print.push_back(static_cast<bool>(again));
    });
    RegisterReportContent(kLibrary, kCode, [] { return std::make_unique<TTestContent>(); });
    // The default rows give 12.50 for group A, 7.25 for group B and 19.75 overall. They are set
    // for each test because the static members would otherwise keep the last test's values.
    TTestContent::Rows = {{"A", "P1", "10.00"}, {"A", "P2", "2.50"}, {"B", "P3", "7.25"}};
    TTestContent::Generated = 0;
  }
  // The message and preview hooks capture this object, so they must be removed before its members
  // go away. The resets come last, undoing the settings, paths and formats for the next test.
  ~ReportFixture() override {
    UnregisterReportContent(kLibrary, kCode);
    SetPreviewSeam(nullptr);
    TPrinterCatalogue::SetShared(nullptr);
    SetMessageDlgHandler(previous_handler_);
    SetReportRunnerUi(nullptr);
    SetReportClock(nullptr);
    ResetModuleRegistry();
    ResetPathMapper();
    ResetFormatSettings();
    ResetSettings();
  }

  // Works on a copy of the shared company `kind` (made once by `install`).
  void UseSharedCompany(const std::string& kind, const std::function<void(const std::string&)>& install) {
    // Copying lets a test change its company freely without touching the shared one. Existing
    // files are overwritten and the folders made by the constructor are merged into.
    std::filesystem::copy(kelvo_test::SharedCompany(kind, install), dir_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    UseCompany(dir_.path());
    Settings().EXECPATH = dir_.path() + "/";
  }

  // The disk path of a stored folder setting + name.
  std::string Disk(const std::string& stored, const std::string& name = {}) const {
    return ResolvePath(stored) + name;
  }
  QByteArray ReadFile(const std::string& path) const {
    QFile file(QString::fromStdString(path));
    // The marker text tells a file that cannot be opened from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<ausente>");
  }
  std::vector<std::string> ReportFiles() const {
    std::vector<std::string> names;
    // Hidden and system files are listed as well, so a stray one shows up, and sorting by name
    // keeps comparisons stable.
    for (const QString& name : QDir(QString::fromStdString(Disk(Settings().REPORTPATH)))
                                   .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
      names.push_back(name.toStdString());
    return names;
  }

  // Declared first, so the directory exists before the constructor body uses it and is destroyed
  // after the other members.
  kelvo_test::TempDir dir_;
  std::shared_ptr<TScriptedUi> ui_;
  TMessageDlgHandler previous_handler_;
  std::vector<std::string> messages;
  // The reply given to every message dialog; OK unless a test changes it.
  TModalResult answer = mrOk;
  std::vector<PreparedPages> previews;
  std::vector<QString> preview_titles;
  // Runs parallel to previews and preview_titles: the same index means the same preview.
  std::vector<bool> preview_could_print;
};

}  // namespace reports_test
