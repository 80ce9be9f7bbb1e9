/*
 * Keeps the bracket days of the aging reports rising as they are edited, and stores fields 2 to 7
 * in a small text file. Load and Save must walk the fields in the same order, since a value's line
 * is its only label.
 */
#include "reports/due_brackets.h"

#include <algorithm>
#include <fstream>
#include <span>

#include "core/atomic_file.h"
#include "printing/report_margins.h"

void TDueBrackets::Leave(int field, int value) {
  if (field < 2 || field > 6) return;
  Set(field, std::clamp(value, 0, kMaximum));
  if (field % 2 == 0) Set(field + 1, std::min(Value(field) + 1, kMaximum));
  // The lift runs forward, so each test sees the field just corrected: the defaults with 70
  // entered in field 2 become 1, 70, 71, 72, 73, 90, 91.
  for (int f = field; f <= 7; ++f) {
    if (Value(f) < Value(f - 1)) Set(f, std::min(Value(f - 1) + 1, kMaximum));
  }
}

std::string TDueBrackets::UpperLimits() const {
  return std::to_string(Value(2)) + "\t" + std::to_string(Value(4)) + "\t" + std::to_string(Value(6));
}

void TDueBrackets::Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return;
  std::string line;
  for (int field = 2; field <= 7; ++field) {
    if (!std::getline(file, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t used = 0;
    int value = 0;
    try {
      value = std::stoi(line, &used);
    } catch (const std::exception&) {
      return;
    }
    // stoi stops quietly at the first character it cannot use, so used must cover the whole line:
    // "30x" is refused.
    if (used != line.size() || value < 0 || value > kMaximum) return;
    Set(field, value);
  }
}

std::string TDueBrackets::Save(const std::string& path) const {
  std::string text;
  for (int field = 2; field <= 7; ++field) text += std::to_string(Value(field)) + "\r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return WriteFileReplacing(path, std::span<const uint8_t>(bytes, text.size()));
}

std::string TDueBrackets::FileName(bool proveedores) {
  return ReportMetricsFolder() + "SVence" + (proveedores ? "P" : "C") + ".qz";
}
