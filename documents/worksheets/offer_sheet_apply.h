// The offer sheet's writes without a display: "Totalizar" (one new offer
// row per applied sheet row) and the deletion of every offer bearing a
// description.
//
// Invariants:
//  1. Each run writes inside one engine transaction over its tables: a
//     failure or a killed process leaves the offers as they were (and the
//     sheet's rows untouched).
//  2. The point-of-sale change log is open around the writes and closed on
//     every way out; it is not part of the transaction.
//  3. Deleting hides the rows (FO_VISIBLE false), as the product screen
//     removes offers, and deletes their unique-code rows; when an assembly
//     template uses one of the presentations nothing is changed.
//  4. In training mode nothing is written and the run succeeds.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "documents/worksheets/offer_sheet_rules.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

class TOfferSheetApply {
 public:
  TOfferSheetApply(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet) : modules_(modules), sheet_(sheet) {}

  TOfferSheetData Data;
  bool Impuesto1 = false, Impuesto2 = false;
  std::function<void()> OnProgress;  // once per sheet row

  // Inserts the offer of every row marked changed whose offer amount is
  // above 0. Raises after rolling back.
  void Run();

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
};

// The descriptions of the visible, active offers, sorted. `progress` gets
// the share read (0-100) and answers true to stop: the list is then
// incomplete and `cancelled` set.
std::set<std::string> OfferDescriptions(TKelvoDataModules& modules, const std::function<bool(int)>& progress,
                                        bool& cancelled);

enum class TOfferDeletion { Hecho, Ensamblada };

// Hides every visible offer row whose description is `description`, of
// every product, and deletes their unique codes (invariants 1-4).
// Ensamblada: a template of the assemblies uses one of the presentations;
// nothing was changed. Raises after rolling back.
TOfferDeletion DeleteOffersByDescription(TKelvoDataModules& modules, const std::string& description);
