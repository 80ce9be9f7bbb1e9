// TPurchaseBrowserRules: the purchase-documents browser's decisions without
// its window: the kinds of its menu (orders, service orders, purchases,
// returns, supplier delivery notes), which of them each view offers, the
// status and caption of the menu's choice, whether a kind's documents are
// shared, the key range a search text sets, the amounts in either currency
// and the code-to-text lists of its searchable fields.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"
#include "core/browser/document_browser_rules.h"

// The kind items of the purchase browser's menu, in menu order: purchase
// orders, service orders, purchases, returns, delivery notes; the sixth
// item (the requisitions' entry) stays hidden and counts as no kind.
inline constexpr std::array<int, 6> kPurchaseKindItems = {5, 23, 6, 7, 8, 0};

// What the availability of the kind items depends on besides the menu.
struct TPurchaseViewSettings {
  int ActualOperacion = 0;
  CheckedType EnabledOpt;
  bool InsideLoadSeriales = false;
  bool InsideReprint = false;
};

class TPurchaseBrowserRules {
 public:
  // S: 2·pending + 1·processed + 4·transit + 5·annulled (enabled and checked).
  static int StatusNumber(const TDocumentMenuState& menu);
  // The main-menu entry naming a purchase kind; empty otherwise.
  static std::string KindMenuEntry(int kind);
  // The kind's main-menu caption without its "&", one blank after.
  static std::string KindCaption(int kind);
  // "Información de " + kind caption + status suffix + the period browsed,
  // or "Información sin selección" when K is no purchase kind.
  static std::string Caption(const TDocumentMenuState& menu, const std::string& info_periodos);
  // Flag 22 of the kind's user options; none for other kinds.
  static std::optional<bool> ShareFlag(int kind);
  // The key range of index position `active_index` (1 document, 2 date,
  // 3 contact, 4 supplier, 5 origin); none when the range stays.
  static std::optional<TDocumentRange> Range(int active_index, bool shared, int kind, int status, int init_user,
                                             int end_user, std::string_view text);
  // The kind items each view offers (ReviewOperacionesDisponibles).
  static void Review(TDocumentMenuState& menu, const TPurchaseViewSettings& settings);
  // The in-transit item is offered: forced, or for orders, purchases,
  // delivery notes and service orders outside the serials' chooser.
  static bool TransitoVisible(bool force, int actual, bool inside_load_seriales);
  // Code-to-text lists: 0 kinds (24 items), 1 statuses.
  static std::vector<std::string> ComboItems(int mode);
  // An amount as shown: unchanged in "Moneda Original", else times the
  // document's exchange factor (rounded to four decimals).
  static Currency ConversionMoneda(Currency amount, Currency factor, bool original);
  // A processed purchase or return has payments to show.
  static bool TieneFormaPago(int kind, int status);
  // The import sheet holds something worth showing: a value 1-20 above 0.
  static bool PlanillaConValores(const std::array<Currency, 21>& values);
};
