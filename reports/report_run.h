// TReportRunSequence: the common end of every report launcher. Given the
// library, the code, the output and the block filler, it
//   1. disables the launcher's run panel;
//   2. shows the wait window "Espere cargando, " + caption + " ...";
//   3. loads the library (LoadReportLibrary); when it cannot, closes the
//      wait window and shows library + " No puede ser Cargado";
//   4. takes its two entry points;
//   5. fills the block (GetDllData, then the launcher's filler);
//   6. closes the wait window;
//   7. calls RunReport(owner, code, output, flag) for outputs 0 to 8;
//   8. always, also after an error: lets pending events run, unloads the
//      library and enables the panel again.
// It answers RunReport's result, or nothing when no report ran.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "reports/runner/report_block.h"

// What the sequence needs of its window.
class TReportRunUi {
 public:
  virtual ~TReportRunUi() = default;
  virtual void SetPanelEnabled(bool enabled) = 0;
  // The wait window with "Espere cargando, " + caption + " ...".
  virtual void ShowWait(const std::string& caption) = 0;
  virtual void CloseWait() = 0;
  virtual void ErrorBox(const std::string& text) = 0;
  virtual void ProcessEvents() = 0;
  virtual void* Owner() = 0;
};

// The text of a library that cannot be loaded.
std::string LibraryNotLoadedText(const std::string& library);

class TReportRunSequence {
 public:
  explicit TReportRunSequence(TReportRunUi& ui) : ui_(ui) {}

  using TBlockFiller = std::function<void(TReportBlock& block)>;
  std::optional<int16_t> Run(const std::string& library, const std::string& caption, int32_t code, uint8_t output,
                             bool flag, const TBlockFiller& fill);

 private:
  TReportRunUi& ui_;
};
