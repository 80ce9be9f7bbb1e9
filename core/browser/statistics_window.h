// The statistics window as the record browser and the master screens ask
// for it: what to show and, in modify mode, what the user left. The window
// lives in the report windows' library above (printing/windows/estad_form),
// which fills StatisticsWindow() when the program registers its windows;
// until then the browser's statistics tell the user the option is not
// available yet.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TStatisticsRequest {
  std::string caption;            // "ESTADISTICAS " + the record's title
  std::string title;
  std::string currency;           // the local currency's name
  bool hide_decimals = false;
  bool editable = false;
  int last_column = 0;
  std::vector<std::string> column_titles;
  std::vector<double> values;     // years 0-2, rows 0-16, columns 0 … last, in that order
};

// Shows the statistics window modally; true when `values` hold what the
// user left (modify mode only).
using TStatisticsWindow = std::function<bool(QWidget* owner, TStatisticsRequest& request)>;

// The program's statistics window (empty until registered).
TStatisticsWindow& StatisticsWindow();
