// TDueBrackets: the due-date brackets of the aging reports, without the
// panel: EditVence1 (fixed 1) to EditVence7, the review that keeps them
// rising, the defaults, and the side's file METRICSPATH + "SVence" + "C" or
// "P" + ".qz" (six whole numbers, one a line, CR LF).
#pragma once

#include <array>
#include <string>

class TDueBrackets {
 public:
  static constexpr std::array<int, 7> kDefaults{1, 30, 31, 60, 61, 90, 91};
  static constexpr int kMaximum = 9999;

  // Field 1 to 7 (EditVence1..EditVence7).
  int Value(int field) const { return values_[static_cast<std::size_t>(field - 1)]; }
  // The clerk leaves EditVence2, 4 or 6 with `value`: the next first day
  // follows it, then every later field below its predecessor becomes the
  // predecessor plus 1 (ReviewValores).
  void Leave(int field, int value);
  void Restablecer() { values_ = kDefaults; }
  // The three upper limits, as the block carries them: "30\t60\t90".
  std::string UpperLimits() const;

  // Reading stops at the first line that is missing or not a number; the
  // fields read before it keep their new values. Writing replaces the file
  // whole (a temporary file renamed) and answers the failure, empty when
  // it was written.
  void Load(const std::string& path);
  std::string Save(const std::string& path) const;

  // The side's file in the metrics folder.
  static std::string FileName(bool proveedores);

 private:
  void Set(int field, int value) { values_[static_cast<std::size_t>(field - 1)] = value; }
  std::array<int, 7> values_ = kDefaults;
};
