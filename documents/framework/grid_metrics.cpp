/*
 * Reads and writes the grid's width and colour files and fits column widths to a header. Loading
 * sets the defaults first and lays the file's values over them, so a missing or partly unreadable
 * file still leaves usable widths. Saving goes through ReplaceFile, which swaps in a finished
 * file. ResizeGrid works from the loaded widths, or from the sections it is given when there are
 * some, and GridMetrics holds the one instance shared by the program.
 */
#include "documents/framework/grid_metrics.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"

namespace {

// Takes a line only when the number fills it: " 20 " gives 20, "20x" and an empty line are
// refused. `value` is left alone on failure.
bool ParseInteger(std::string line, int32_t& value) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  line = line.substr(start);
  try {
    std::size_t used = 0;
    const long long n = std::stoll(line, &used);
    // Parsed as long long so that a number too large for int32_t is seen here and not cut.
    if (used != line.size() || n < INT32_MIN || n > INT32_MAX) return false;
    value = static_cast<int32_t>(n);
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A file that cannot be opened gives an empty text, which LoadFromText turns into the defaults.
std::string ReadFile(const std::string& stored_path) {
  std::ifstream in(ResolvePath(stored_path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` beside the target and renames it into place.
void ReplaceFile(const std::string& stored_path, const std::string& text) {
  const std::filesystem::path target = ResolvePath(stored_path);
  const std::filesystem::path temporary = target.string() + ".tmp";
  std::error_code error;
  {
    // The inner block closes the stream before the rename, since Windows does not rename a file
    // that is open this way.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed so that a full disk shows in the stream's state before the old file is replaced.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      throw EMetricsWriteError(kConfiguracionNoGrabada);
    }
  }
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw EMetricsWriteError(kConfiguracionNoGrabada);
  }
}

}  // namespace

void TGridMetrics::BuildDefault() {
  ArrayMetrics = {20, 40, 20, 20, 20, 20};
  ColorShape = clWindow;
}

void TGridMetrics::LoadFromText(const std::string& text) {
  BuildDefault();
  int64_t sum = 0;
  int counter = 0;
  for (const std::string& line : SplitLines(text)) {
    int32_t value = 0;
    // Lines are counted whether or not they parse, so a bad line keeps its column's default and
    // does not shift the next ones. The sixth width is not in the file and stays at its default.
    if (counter <= 4) {
      if (ParseInteger(line, value)) {
        ArrayMetrics[counter] = value;
        sum += value;
      }
    } else if (counter == 5) {
      ColorShape = ParseInteger(line, value) ? value : clWindow;
    }
    ++counter;
  }
  if (sum == 0) BuildDefault();
  if (ArrayMetrics[0] == 0) ArrayMetrics[0] = 20;
  if (ArrayMetrics[1] == 0) ArrayMetrics[1] = 40;
}

void TGridMetrics::LoadMetrics(int kind) {
  BuildDefault();
  const std::string file = ChooseFile("Metrics", kind);
  if (!file.empty()) LoadFromText(ReadFile(file));
}

std::string TGridMetrics::MetricsFolder() {
  const TKelvoSettings& s = Settings();
  return s.EXECPATH + s.METRICSPATH;
}

std::string TGridMetrics::ChooseFile(const std::string& base, int kind) {
  const std::string folder = MetricsFolder();
  const std::string own = folder + base + std::to_string(kind) + ".qz";
  if (FileExists(own)) return own;
  const std::string common = folder + base + ".qz";
  if (FileExists(common)) return common;
  return {};
}

std::string TGridMetrics::TargetFile(const std::string& base, int kind, bool individual) {
  return MetricsFolder() + base + (individual ? std::to_string(kind) : std::string()) + ".qz";
}

void TGridMetrics::SaveMetrics(const std::string& stored_path, const std::array<int32_t, 5>& widths, int32_t color) {
  std::string text;
  for (const int32_t width : widths) text += std::to_string(width) + "\r\n";
  // The colour is the sixth line, where LoadFromText expects it.
  text += std::to_string(color) + "\r\n";
  ReplaceFile(stored_path, text);
}

std::vector<std::string> TGridMetrics::LoadDetalle(int kind) {
  const std::string file = ChooseFile("Detalle", kind);
  if (file.empty()) return {};
  return SplitLines(Win1252ToUtf8(ReadFile(file)));
}

void TGridMetrics::SaveDetalle(const std::string& stored_path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += Utf8ToWin1252(line) + "\r\n";
  ReplaceFile(stored_path, text);
}

void TGridMetrics::ResizeGrid(int32_t header_width, double max_porcent_code, const std::vector<std::string>& titles,
                              std::vector<TGridSection>& sections) const {
  const int32_t w_total = header_width;
  int64_t sum = 0;
  if (sections.empty()) {
    for (std::size_t i = 0; i < titles.size(); ++i) {
      int32_t w = i < ArrayMetrics.size() ? ArrayMetrics[i] : 0;
      if (i == 0) {
        // Only the first column is capped: with a header of 600 and a share of 0.25 it gets at
        // most 150.
        const auto cap = static_cast<int32_t>(std::trunc(w_total * max_porcent_code));
        if (cap < w) w = cap;
      }
      TGridSection section;
      section.Text = w > 2 && titles[i].size() > 5 ? titles[i].substr(5) : std::string();
      section.Width = section.MinWidth = section.MaxWidth = w;
      sections.push_back(section);
      sum += w;
    }
  } else {
    for (const TGridSection& section : sections) sum += section.Width;
  }
  // Nothing to spread when the widths already fit, and a sum of 0 would divide by zero below.
  if (sum == w_total || sum == 0) return;
  const bool widen = sum < w_total;
  const int64_t difference = widen ? w_total - sum : sum - w_total;
  int64_t parts = 0;
  for (TGridSection& section : sections) {
    const double share = static_cast<double>(section.Width) / static_cast<double>(sum);
    // Widths 100, 200, 100 in a header of 503 leave 103 to spread: the shares 25.75, 51.5 and
    // 25.75 are cut to 25, 51 and 25.
    const auto part = static_cast<int32_t>(std::trunc(static_cast<double>(difference) * share));
    if (widen) {
      section.MaxWidth += part;
      section.Width = section.MinWidth = section.MaxWidth;
    } else {
      section.MinWidth -= part;
      section.Width = section.MaxWidth = section.MinWidth;
    }
    parts += part;
  }
  if (widen && sum + parts < w_total && !sections.empty()) {
    TGridSection& first = sections.front();
    // Cutting the shares loses a few pixels. In that example 2 remain, and the first column ends
    // at 127, so the widths add up to the header exactly.
    first.MaxWidth += static_cast<int32_t>(w_total - sum - parts);
    first.Width = first.MinWidth = first.MaxWidth;
  }
}

int32_t TGridMetrics::ExtraWidth(const std::vector<TGridSection>& sections) {
  int passed = 0;
  for (const TGridSection& section : sections) {
    // The walk stops at the first narrow or blank section, so a wide one after it does not count.
    if (section.Width < 6 || section.Text.find_first_not_of(' ') == std::string::npos) break;
    ++passed;
  }
  return passed > 3 ? 80 : 0;
}

TGridMetrics& GridMetrics() {
  static TGridMetrics metrics;
  return metrics;
}
