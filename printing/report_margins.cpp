/*
 * Turns the seven-line margin files into TReportMargins and back. Reading starts from the defaults
 * and replaces only the values that parse, so a missing, short or damaged file still gives a
 * complete set-up. Writing builds the whole text in memory before it touches the disk.
 * LoadReportMargins and SaveReportMargins are the same two operations bound to the settings
 * folder.
 */
#include "printing/report_margins.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/storage/currency.h"

namespace {

// A stored number: the program's separator, whatever the file's age.
bool ReadNumber(std::string text, double& value) {
  std::replace(text.begin(), text.end(), FormatSettings().DecimalSeparator, '.');
  Currency parsed;
  // On failure `value` is left untouched, which is how a default survives a bad line. With a comma
  // as separator "0,25" is read as 0.25; "100" and negative numbers are refused.
  if (!Currency::TryParse(text, parsed) || parsed < Currency() || parsed >= Currency::FromInteger(100)) return false;
  value = parsed.ToDouble();
  return true;
}

std::string WriteNumber(double value) {
  return Currency::FromDouble(value).ToPlainString(FormatSettings().DecimalSeparator);
}

}  // namespace

std::string ReportMetricsFolder() {
  std::string folder = ResolvePath(Settings().EXECPATH + Settings().METRICSPATH);
  // Callers append the file name directly, so the slash must be there; an empty folder stays empty
  // instead of becoming the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string ReportMarginsFileName(int number) {
  return number > 0 ? "Margenes" + std::to_string(number) + ".qz" : "Margenes.qz";
}

TReportMargins ReadReportMargins(const std::string& folder, int number) {
  TReportMargins margins;
  std::ifstream file;
  if (number > 0) file.open(folder + ReportMarginsFileName(number), std::ios::binary);
  if (!file.is_open()) file.open(folder + ReportMarginsFileName(0), std::ios::binary);
  if (!file.is_open()) return margins;
  // Index i is the line's place in the file, so this order must match the one WriteReportMargins
  // writes.
  double* numbers[] = {&margins.TopMargin, &margins.LeftMargin, &margins.RightMargin, &margins.BottomMargin,
                       &margins.FontSize};
  std::string line;
  for (int i = 0; i < 7 && std::getline(file, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Win1252ToUtf8(line);
    if (i < 5) {
      ReadNumber(line, *numbers[i]);
    } else if (i == 5) {
      if (!line.empty()) margins.FontName = line;
    } else {
      margins.HideLogo = line == "1";
    }
  }
  // ReadNumber accepts 0, which suits a margin but not a font size, so a 0 here goes back to 6.
  if (margins.FontSize <= 0) margins.FontSize = TReportMargins().FontSize;
  return margins;
}

TReportMargins LoadReportMargins(int number) { return ReadReportMargins(ReportMetricsFolder(), number); }

std::string WriteReportMargins(const std::string& folder, int number, const TReportMargins& m) {
  std::string text;
  try {
    for (const double value : {m.TopMargin, m.LeftMargin, m.RightMargin, m.BottomMargin, m.FontSize})
      text += WriteNumber(value) + "\r\n";
    text += Utf8ToWin1252(m.FontName) + "\r\n";
    text += m.HideLogo ? "1\r\n" : "0\r\n";
  } catch (const std::exception& error) {
    return error.what();  // a value no file can hold
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return WriteFileReplacing(folder + ReportMarginsFileName(number), std::span<const uint8_t>(bytes, text.size()));
}

std::string SaveReportMargins(int number, const TReportMargins& margins) {
  return WriteReportMargins(ReportMetricsFolder(), number, margins);
}
