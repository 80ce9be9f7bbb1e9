// TOfferSheetFill: how the offer sheet is filled. One row per product
// (lots and size/colour cells are not expanded) whose category allows
// offers, holding the offer's price set worked on the product's cost
// record and the offer amount shown in the sheet.
#pragma once

#include "core/cost_record.h"
#include "documents/worksheets/offer_sheet_rules.h"
#include "documents/worksheets/worksheet_fill.h"

class TOfferSheetFill : public TWorksheetFill {
 public:
  TOfferSheetFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet);

  // Set by the window before each fill.
  TOfferSheetRules Rules;
  // The current product's cost record (zero when it has none).
  RegCostos Costos;

  bool OkParameters() override;
  void BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot, const std::string& suffix,
                      int32_t lot_number, bool decimals, bool detail, bool lot_row, bool presentation) override;
};
