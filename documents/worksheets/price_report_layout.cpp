/*
 * Lays out the report's columns in two passes: the room of unnamed levels is first shared out as
 * extra width, then the named prices are placed left to right after the description.
 */
#include "documents/worksheets/price_report_layout.h"

TPriceReportColumns DistribuyeEspacio(const std::array<bool, kPriceLevels>& named, int description_left) {
  TPriceReportColumns columns;
  columns.DescriptionLeft = description_left;
  int free = 0, active = 0;
  for (int i = 0; i < kPriceLevels; ++i) {
    columns.Active[i] = named[i];
    columns.PriceWidth[i] = kPriceReportPriceWidth;
    if (named[i]) {
      ++active;
    } else {
      free += kPriceReportPriceWidth + kPriceReportGap;
    }
  }
  for (int round = 0; round < 11 && free > 0; ++round) {
    // Integer division drops fractions: 206 free points give 20 to the description and 12 to each
    // named price. Below 10 points both gains are zero and the rest stays unused.
    const int description_gain = free * 10 / 100, price_gain = free * 6 / 100;
    columns.DescriptionWidth += description_gain;
    for (int i = 0; i < kPriceLevels; ++i) {
      if (columns.Active[i]) columns.PriceWidth[i] += price_gain;
    }
    free -= description_gain + price_gain * active;
  }
  int left = description_left + columns.DescriptionWidth + kPriceReportGap;
  for (int i = 0; i < kPriceLevels; ++i) {
    if (!columns.Active[i]) continue;
    columns.PriceLeft[i] = left;
    left += columns.PriceWidth[i] + kPriceReportGap;
  }
  return columns;
}
