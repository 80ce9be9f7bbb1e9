// TGridMetrics: the column widths of a document window's item grid and the
// colour of its entry row, read from the metrics files, and the sizing of the
// grid's column header over plain widths and texts.
//
// Files, in EXECPATH + METRICSPATH: "Metrics" + kind + ".qz" (one kind) is
// preferred to "Metrics.qz" (every kind). Text, CR LF, one value a line: the
// widths of the code, description, quantity, cost/price and total columns,
// then the colour (a stored TColor, signed decimal). The default comment
// files "Detalle" + kind + ".qz" and "Detalle.qz" follow the same choice and
// hold memo lines in Windows-1252.
//
// Writers never cut a file short: the new text goes to a temporary file that
// replaces the old one only once it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The stored TColor of the system window colour.
inline constexpr int32_t clWindow = -16777211;

// "La configuración no puede ser grabada."
inline constexpr const char* kConfiguracionNoGrabada = "La configuración no puede ser grabada.";

class EMetricsWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One section of a grid's column header.
struct TGridSection {
  int32_t Width = 0;
  int32_t MinWidth = 0;
  int32_t MaxWidth = 0;
  std::string Text;
};

class TGridMetrics {
 public:
  std::array<int32_t, 6> ArrayMetrics{20, 40, 20, 20, 20, 20};
  int32_t ColorShape = clWindow;

  // Widths 20, 40, 20, 20, 20, 20 and clWindow.
  void BuildDefault();
  // LoadMetrics(kind): defaults, then the chosen file's values (a line that
  // is no integer keeps its default; five zero widths give the defaults
  // again, colour included; a code width of 0 becomes 20, a description
  // width of 0 becomes 40). A missing file keeps the defaults.
  void LoadMetrics(int kind);
  // The same from `text` (a file's content).
  void LoadFromText(const std::string& text);

  // EXECPATH + METRICSPATH.
  static std::string MetricsFolder();
  // The stored path of `base` + kind + ".qz" when it exists, else of
  // `base` + ".qz" when that exists, else empty.
  static std::string ChooseFile(const std::string& base, int kind);
  // The file the dialogs write: the common one, or the kind's.
  static std::string TargetFile(const std::string& base, int kind, bool individual);
  // Writes the five widths (each cut to an integer by the caller) and the
  // colour, CR LF after each. Raises EMetricsWriteError; the old file stays.
  static void SaveMetrics(const std::string& stored_path, const std::array<int32_t, 5>& widths, int32_t color);
  // The lines of the chosen Detalle file (UTF-8), none when there is none.
  static std::vector<std::string> LoadDetalle(int kind);
  // Writes memo lines (UTF-8, stored in Windows-1252), CR LF after each.
  static void SaveDetalle(const std::string& stored_path, const std::vector<std::string>& lines);

  // ResizeGrid over plain values: with no sections yet, one per title
  // (titles are a five-digit number followed by the caption; the code
  // column at most trunc(header_width x max_porcent_code); a width of 2 or
  // less leaves the column untitled); then the difference to
  // `header_width` spread over the columns by their share, the first
  // column taking what widening leaves over.
  void ResizeGrid(int32_t header_width, double max_porcent_code, const std::vector<std::string>& titles,
                  std::vector<TGridSection>& sections) const;
  // 80 when more than 3 sections are passed before the first one narrower
  // than 6 or with blank text; else 0.
  static int32_t ExtraWidth(const std::vector<TGridSection>& sections);
};

// The metrics of the program (ArrayMetrics, ColorShape), loaded by
// LoadMetrics before each document window is created.
TGridMetrics& GridMetrics();
