// The page set-up a launcher stores for its reports: four margins (inches),
// the detail font's size and name, and whether the company logo is hidden.
// One small text file per launcher number N in the settings folder
// (EXECPATH + METRICSPATH): "Margenes" + N + ".qz", or "Margenes.qz" for
// every launcher. Seven lines in this order: top, left, right, bottom, font
// size, font name, hide logo ("1" or "0"); numbers with the program's
// decimal separator, texts in Windows-1252.
#pragma once

#include <string>

struct TReportMargins {
  double TopMargin = 0.25;
  double LeftMargin = 0.25;
  double RightMargin = 0.25;
  double BottomMargin = 0.25;
  double FontSize = 6;  // the detail font; headings are 2 points larger
  std::string FontName = "MS Serif";
  bool HideLogo = false;
};

// The stored settings folder (EXECPATH + METRICSPATH) on disk, ending in "/".
std::string ReportMetricsFolder();
// The file of launcher `number` ("Margenes5.qz"); 0 or less: "Margenes.qz".
std::string ReportMarginsFileName(int number);

// Reads `folder` + "Margenes" + n + ".qz", else `folder` + "Margenes.qz",
// else gives the defaults. At most seven lines; a number line that is not
// a number (or out of range) keeps its default, an empty font line too.
TReportMargins ReadReportMargins(const std::string& folder, int number);
// The same over the settings folder.
TReportMargins LoadReportMargins(int number);

// Writes `margins` as the file of `number` (0: "Margenes.qz") in `folder`
// through a temporary file and a rename, so a failed write leaves the old
// file. Answers the failure's description, empty on success.
std::string WriteReportMargins(const std::string& folder, int number, const TReportMargins& margins);
std::string SaveReportMargins(int number, const TReportMargins& margins);
