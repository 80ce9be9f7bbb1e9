/*
 * Runs one report from a loaded library while the launcher's panel is disabled. Every exit goes
 * through the TEnd guard, and an empty result means that RunReport was not called.
 */
#include "reports/report_run.h"

#include <memory>

#include "core/shell/module_registry.h"

std::string LibraryNotLoadedText(const std::string& library) { return library + " No puede ser Cargado"; }

std::optional<int16_t> TReportRunSequence::Run(const std::string& library, const std::string& caption, int32_t code,
                                               uint8_t output, bool flag, const TBlockFiller& fill) {
  std::unique_ptr<TLoadedReportLibrary> loaded;
  // Step 8 on every path.
  struct TEnd {
    TReportRunUi& ui;
    std::unique_ptr<TLoadedReportLibrary>& loaded;
    ~TEnd() {
      ui.CloseWait();
      ui.ProcessEvents();
      loaded.reset();
      ui.SetPanelEnabled(true);
    }
  } end{ui_, loaded};

  ui_.SetPanelEnabled(false);
  ui_.ShowWait(caption);
  loaded = LoadReportLibrary(library);
  if (!loaded) {
    ui_.CloseWait();
    ui_.ErrorBox(LibraryNotLoadedText(library));
    return std::nullopt;
  }
  void* address = nullptr;
  loaded->GetDllData(&address);
  if (address == nullptr) {
    ui_.CloseWait();
    ui_.ErrorBox(LibraryNotLoadedText(library));
    return std::nullopt;
  }
  TReportBlock block = TReportBlock::FromAddress(address);
  if (fill) fill(block);
  ui_.CloseWait();
  // The type is unsigned, so only the upper bound needs a test.
  if (output > 8) return std::nullopt;
  return loaded->RunReport(ui_.Owner(), code, output, flag);
}
