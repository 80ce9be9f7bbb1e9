// The price adjustment report's display-free rules: the columns' widths
// and places once the unnamed levels give their room away, and the amount a
// price cell prints.
#pragma once

#include <array>

#include "core/cost_record.h"
#include "core/money.h"

inline constexpr int kPriceReportDescriptionWidth = 435;
inline constexpr int kPriceReportPriceWidth = 100;
inline constexpr int kPriceReportGap = 3;

struct TPriceReportColumns {
  int DescriptionLeft = 0;
  int DescriptionWidth = kPriceReportDescriptionWidth;
  std::array<bool, kPriceLevels> Active{};
  std::array<int, kPriceLevels> PriceLeft{};
  std::array<int, kPriceLevels> PriceWidth{};
};

// The columns for the named levels, the description starting at
// `description_left`: each unnamed level frees its width and gap, which at
// most 11 rounds share out, 10 % of what is left to the description and 6 %
// to each named price, whole points only.
TPriceReportColumns DistribuyeEspacio(const std::array<bool, kPriceLevels>& named, int description_left);

// Whether level `level` (0-based) prints on a row: lot and presentation rows
// carry level 1 only.
inline bool PriceReportPrints(int level, bool lot_or_presentation) { return level == 0 || !lot_or_presentation; }

// The amount a price cell prints: with its taxes when asked.
inline Currency PriceReportAmount(const RegUnPrecio& price, bool con_impuesto) {
  return con_impuesto ? price.SinImpuesto + (price.MtoImpuesto1 + price.MtoImpuesto2) : price.SinImpuesto;
}
