/*
 * Passes a request to show a master record on to the single display held in a function-local
 * static, or reports the option as under construction while none is set.
 */
#include "core/browser/master_record_display.h"

#include "core/under_construction.h"

namespace {
TMasterRecordDisplay& Installed() {
  static TMasterRecordDisplay display;
  return display;
}
constexpr int kMasterFilesSubsystem = 13;
}  // namespace

void SetMasterRecordDisplay(TMasterRecordDisplay display) { Installed() = std::move(display); }

void ShowMasterRecord(QWidget* owner, char kind, const std::string& code) {
  if (!Installed()) {
    OpcionEnConstruccion(kMasterFilesSubsystem);
    return;
  }
  Installed()(owner, kind, code);
}
