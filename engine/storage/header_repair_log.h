// What the header repairs of a table's three files share: the log their
// findings go to (the cursor's log hook while a table is verified or
// repaired) and the rule that every finding is one line and makes the
// result false.
#pragma once

#include <functional>
#include <string>

namespace nuxtor {

// Receives one finding per call; an empty function drops the lines.
using THeaderRepairLog = std::function<void(const std::string& line)>;

// The findings of one header repair.
class THeaderFindings {
 public:
  THeaderFindings(const THeaderRepairLog& log, bool verify_only) : FLog(log), FVerifyOnly(verify_only) {}
  THeaderFindings(const THeaderFindings&) = delete;
  THeaderFindings& operator=(const THeaderFindings&) = delete;

  // Logs the line of a finding; the header is no longer clean.
  void Report(const std::string& line) {
    FClean = false;
    if (FLog) FLog(line);
  }
  // Fixes are applied (not only reported).
  bool Repairing() const { return !FVerifyOnly; }
  // The ending of a line whose fix is applied when repairing.
  const char* Fixed() const { return FVerifyOnly ? "" : ", error fixed"; }
  // Nothing was found.
  bool Clean() const { return FClean; }

 private:
  const THeaderRepairLog& FLog;
  bool FVerifyOnly;
  bool FClean = true;
};

}  // namespace nuxtor
