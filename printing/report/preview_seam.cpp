/*
 * Holds one process-wide preview handler that SetPreviewSeam replaces and ShowPreview calls,
 * testing it first because calling an empty std::function throws.
 */
#include "printing/report/preview_seam.h"

#include <utility>

namespace {

PreviewSeam& InstalledSeam() {
  static PreviewSeam seam;
  return seam;
}

}  // namespace

void SetPreviewSeam(PreviewSeam seam) { InstalledSeam() = std::move(seam); }

bool ShowPreview(const PreparedPages& pages, const QString& title, bool modal, std::function<void()> print_again) {
  if (!InstalledSeam()) return false;
  InstalledSeam()(pages, title, modal, std::move(print_again));
  return true;
}
