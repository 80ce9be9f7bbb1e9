/*
 * Holds the program's single statistics window function, empty until assigned.
 */
#include "core/browser/statistics_window.h"

TStatisticsWindow& StatisticsWindow() {
  static TStatisticsWindow window;
  return window;
}
