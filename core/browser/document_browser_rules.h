// TDocumentBrowserRules: the document browser's decisions without its
// window: which kind and status the menu selects, the caption, whether the
// kind's documents are shared among users, the key range a search text sets
// on the active index, the filter text, the code-to-text lists and the
// settings handed to the item browser.
//
// The menu's state is a plain record the window copies from its items, so
// every rule here runs (and is tested) without a display.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/document_browser.h"
#include "engine/dataset/variant.h"

// The kind items of the menu, in menu order.
inline constexpr std::array<int, 6> kKindItems = {1, 2, 3, 4, 30, 31};

struct TMenuItemState {
  bool Enabled = false;
  bool Checked = false;
  bool Visible = true;
  bool On() const { return Enabled && Checked; }
};

// The kind and status items of the menu `TipoInventario`.
struct TDocumentMenuState {
  // The kind of each item (a leaf browsing other kinds has its own six).
  std::array<int, kKindItems.size()> KindNumbers = kKindItems;
  std::array<TMenuItemState, kKindItems.size()> Kinds;  // in KindNumbers' order
  TMenuItemState Pendientes, Procesadas, Transito, Anuladas;

  // The item of kind `kind`; REQUIRES: `kind` is one of KindNumbers.
  TMenuItemState& Kind(int kind);
  const TMenuItemState& Kind(int kind) const;
};

// A key range on the header table's active index.
struct TDocumentRange {
  std::vector<nuxtor::Variant> Start;
  std::vector<nuxtor::Variant> End;
};

// The settings the item browser of one document receives.
struct TItemBrowserSettings {
  int NumberOperation = 0;   // the document's key
  int StatusOperation = 0;   // 2·pending + 1·processed + 4·transit + 5·annulled (checked)
  int SourceOperation = 0;   // the document's kind
  bool IncluirLotes = false;
  std::string SubFiltered;   // the document part of the item browser's filter
  std::string SourceName;    // its caption
  bool ActivarFactorCambio = false, IncludeTransito = false, IncluirFactor = false, EsVenta = false;
  bool VisibleStatus = false, VisibleTipo = false;
};

// Opens the item browser of one document; the default shows the
// not-available message (the item browser is not built yet).
using TItemBrowserOpener = std::function<void(const TItemBrowserSettings& settings)>;

inline constexpr std::string_view kSinSeleccion = "Información sin selección";
// The date searches on the date index run up to.
inline constexpr int kLastYear = 6000;

class TDocumentBrowserRules {
 public:
  // S: 2·pending + 1·processed + 4·transit, each counting when enabled and checked.
  static int StatusNumber(const TDocumentMenuState& menu);
  // K: the sum of the enabled and checked kind items' kinds.
  static int KindNumber(const TDocumentMenuState& menu);
  // " Procesadas", " Pendientes", " Tránsito" for S 1, 2, 4; else empty.
  static std::string StatusSuffix(int status);
  // The main-menu caption of kind item `kind` without its "&", one blank after.
  static std::string KindCaption(int kind);
  // "Información de " + kind caption + status suffix + the period browsed,
  // or kSinSeleccion when K is no kind of the menu.
  static std::string Caption(const TDocumentMenuState& menu, const std::string& info_periodos);
  // Kinds 1-3: the user's option flag 22 of the kind; others: none.
  static std::optional<bool> ShareFlag(int kind);
  // `name` with "SHARE" appended (per user) or cut off (shared).
  static std::string ApplyShare(const std::string& name, bool shared);
  // 0 and 2147483647; per user with an active user, that user's number twice.
  static void ConstructUsersFilter(bool allow_share, int& init_user, int& end_user);
  // The one character after the first of `text` in upper case (Windows-1252
  // byte + 1, at most 255), or character 255 when `text` is empty; UTF-8.
  static std::string Succ(std::string_view text);
  // The range index position `active_index` (1-5) gives; none when the
  // range stays as it was (another index, or a text that is no date on 2).
  static std::optional<TDocumentRange> Range(int active_index, bool shared, int kind, int status, int init_user,
                                             int end_user, std::string_view text);
  // The filter expression; `sub_filtered` receives its kind part.
  static std::string Filter(bool private_document, const std::string& active_user, const TDocumentMenuState& menu,
                            std::string& sub_filtered);
  // Code-to-text lists: 0 kinds (32 items), 1 statuses, 2 price origins.
  static std::vector<std::string> ComboItems(int mode);
  // Header index of position 1-5 (plain name), and its key field; empty otherwise.
  static std::string IndexName(int position);
  static std::string IndexField(int position);
  // Positions whose index has a "SHARE" twin.
  static bool HasShareTwin(int position) { return position >= 1 && position <= 4; }
  // The item browser's settings for `row` under `menu`.
  static TItemBrowserSettings ItemBrowser(const RegUnicoOperacion& row, const TDocumentMenuState& menu,
                                          bool activar_factor, bool include_transito, bool incluir_factor,
                                          bool es_venta);
};
