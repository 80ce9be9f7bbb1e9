// What the report benchmarks share: a progress that never stops a run, and
// fixed-width codes for the rows they write.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "reports/runner/report_content.h"

namespace kelvo_bench {

class TNoProgress : public TReportProgress {
 public:
  bool Step(int64_t, int64_t) override { return true; }
  bool Cancelled() const override { return false; }
};

// `n` written by the printf `format` ("P%05d").
inline std::string Code(const char* format, int n) {
  char text[24];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

}  // namespace kelvo_bench
