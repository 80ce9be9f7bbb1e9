/*
 * Keeps one process-wide chooser and forwards each request to it; while none is set, the user gets
 * a notice and the caller an empty key.
 */
#include "core/shell/record_chooser.h"

#include "core/under_construction.h"

namespace {

// Subsystem of the record browser.
constexpr int kInquirySubsystem = 16;

TRecordChooser& Installed() {
  static TRecordChooser chooser;
  return chooser;
}

}  // namespace

void SetRecordChooser(TRecordChooser chooser) { Installed() = std::move(chooser); }

std::string ChooseRecord(QWidget* owner, const TRecordChoice& choice) {
  if (!Installed()) {
    OpcionEnConstruccion(kInquirySubsystem);
    return {};
  }
  return Installed()(owner, choice);
}
