/*
 * Decides what the purchase browser shows for a kind, a status and a view: captions, key ranges,
 * sharing and which menu items can be picked. The methods are static and keep nothing between
 * calls; menu state and settings arrive as arguments, and Review writes its answer back into the
 * menu. Status numbers, the ranges of indexes 1 to 4 and the currency conversion are delegated to
 * the sales rules, so a change there reaches purchases too.
 */
#include "inquiry/documents/purchase_browser_rules.h"

#include <algorithm>

#include "core/menu_tables.h"
#include "core/startup/user_options.h"
#include "documents/framework/sales_browser_rules.h"

namespace {

// The user-option flag that makes a kind's documents shared (the 23rd).
constexpr size_t kShareFlag = 22;

// The list of kinds ends in a 0 for the hidden item, so without the first test 0 would pass as a
// purchase kind.
bool IsKind(int kind) {
  return kind != 0 &&
         std::find(kPurchaseKindItems.begin(), kPurchaseKindItems.end(), kind) != kPurchaseKindItems.end();
}

}  // namespace

int TPurchaseBrowserRules::StatusNumber(const TDocumentMenuState& menu) {
  return TSalesBrowserRules::StatusNumber(menu);
}

std::string TPurchaseBrowserRules::KindMenuEntry(int kind) {
  switch (kind) {
    case 5: return "Menu_OrdenesCompra";
    case 6: return "Menu_Compras";
    case 7: return "Menu_Devolucion_Compras";
    case 8: return "Menu_NotasProveedor";
    case 23: return "Menu_OrdenServicio";
    default: return {};
  }
}

std::string TPurchaseBrowserRules::KindCaption(int kind) {
  const std::string entry = KindMenuEntry(kind);
  return entry.empty() ? std::string() : MenuCaption(entry);
}

std::string TPurchaseBrowserRules::Caption(const TDocumentMenuState& menu, const std::string& info_periodos) {
  const int kind = TDocumentBrowserRules::KindNumber(menu);
  if (!IsKind(kind)) return std::string(kSinSeleccion);
  return "Información de " + KindCaption(kind) + TSalesBrowserRules::StatusSuffix(StatusNumber(menu)) +
         info_periodos;
}

// An empty result means the kind has no such option, which a caller must keep apart from a flag
// that is false.
std::optional<bool> TPurchaseBrowserRules::ShareFlag(int kind) {
  const TUserOptions& o = UserOptions();
  switch (kind) {
    case 5: return o.OrdenCompraItem[kShareFlag];
    case 6: return o.ComprasItem[kShareFlag];
    case 7: return o.DevComprasItem[kShareFlag];
    case 8: return o.NotaEntregaPItem[kShareFlag];
    case 23: return o.OrdenServicioItem[kShareFlag];
    default: return std::nullopt;
  }
}

std::optional<TDocumentRange> TPurchaseBrowserRules::Range(int active_index, bool shared, int kind, int status,
                                                           int init_user, int end_user, std::string_view text) {
  // Document, date, contact person and supplier range as the sales
  // browser's (a supplier code up to itself followed by one blank); the
  // other indexes on kind and status alone.
  if (active_index >= 1 && active_index <= 4)
    return TSalesBrowserRules::Range(active_index, shared, kind, status, init_user, end_user, text);
  // Position 5 stands in for whatever index falls outside 1 to 4, so an unexpected position still
  // yields the kind and status range.
  return TDocumentBrowserRules::Range(5, shared, kind, status, init_user, end_user, text);
}

bool TPurchaseBrowserRules::TransitoVisible(bool force, int actual, bool inside_load_seriales) {
  // Force wins even inside the serials' chooser; returns (7) get the item by no other way.
  if (force) return true;
  return (actual == 5 || actual == 6 || actual == 8 || actual == 23) && !inside_load_seriales;
}

void TPurchaseBrowserRules::Review(TDocumentMenuState& menu, const TPurchaseViewSettings& settings) {
  const int actual = settings.ActualOperacion;
  const bool processed = menu.Procesadas.Checked;
  // With actual 6 and Procesadas unchecked, kind 5 stays disabled even when EnabledOpt holds it;
  // checking Procesadas lifts that limit but not the one of EnabledOpt.
  auto usual = [&](int kind) {
    menu.Kind(kind).Enabled = settings.EnabledOpt.Contains(kind) && (processed || kind == actual);
  };
  auto off = [&](int kind) {
    menu.Kind(kind).Enabled = false;
    menu.Kind(kind).Checked = false;
  };
  // The first checked view decides, in the order pending, transit, annulled; the last branch takes
  // the rest.
  if (menu.Pendientes.Checked) {
    for (int kind : kPurchaseKindItems) {
      if (kind == 0) continue;
      menu.Kind(kind).Checked = kind == actual;
      usual(kind);
    }
  } else if (menu.Transito.Checked) {
    if (settings.InsideLoadSeriales || settings.InsideReprint) {
      menu.Kind(5).Enabled = actual == 5;
      menu.Kind(23).Enabled = actual == 23;
      menu.Kind(8).Enabled = actual == 8;
    } else {
      // EnabledOpt is not consulted in transit: the operation under way alone decides.
      menu.Kind(5).Enabled = actual != 7;
      menu.Kind(23).Enabled = actual != 7;
      const bool notes = actual == 6 || actual == 7 || actual == 8;
      // With actual 5 kind 8 loses both its check and its availability; with actual 6 it is
      // enabled and an existing check survives.
      menu.Kind(8).Checked = menu.Kind(8).Checked && notes;
      menu.Kind(8).Enabled = notes;
    }
    off(6);
    off(7);
  } else if (menu.Anuladas.Checked) {
    // Only availability changes in this view; the checks stay as the menu had them.
    for (int kind : {5, 8, 23}) menu.Kind(kind).Enabled = true;
    menu.Kind(6).Enabled = false;
    menu.Kind(7).Enabled = false;
  } else {
    for (int kind : kPurchaseKindItems)
      if (kind != 0) usual(kind);
  }
  // The hidden sixth item never counts.
  menu.Kind(0) = TMenuItemState{false, false, false};
}

std::vector<std::string> TPurchaseBrowserRules::ComboItems(int mode) {
  if (mode != 0) return TDocumentBrowserRules::ComboItems(1);
  // A kind is its own position in the list, so the highest one, 23, needs 24 entries; positions
  // without a purchase kind keep the filler.
  std::vector<std::string> items(24, "Nulo");
  for (int kind : kPurchaseKindItems)
    if (kind != 0) items[static_cast<size_t>(kind)] = KindCaption(kind);
  return items;
}

Currency TPurchaseBrowserRules::ConversionMoneda(Currency amount, Currency factor, bool original) {
  return TSalesBrowserRules::ConversionMoneda(amount, factor, original);
}

bool TPurchaseBrowserRules::TieneFormaPago(int kind, int status) { return (kind == 6 || kind == 7) && status == 1; }

bool TPurchaseBrowserRules::PlanillaConValores(const std::array<Currency, 21>& values) {
  return std::any_of(values.begin() + 1, values.end(), [](Currency value) { return value > Currency(); });
}
