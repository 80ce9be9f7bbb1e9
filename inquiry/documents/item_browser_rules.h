// TItemBrowserRules: the item-line browser's decisions without its window:
// which line table a document kind keeps its lines in, the columns shown
// for a document (titles keep their trailing blanks), the text after the
// product's description, the amounts in local currency and the detail
// items offered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/money.h"

// One column of the item browser (a searchable-field descriptor).
struct TItemColumn {
  int Kind = 0;  // TNewControlKind
  std::string Title;
  std::string Field;
  int Length = 0;
  std::string Table, Index, Key, Shown;  // look-ups
  int ComboMode = 0;                     // code combos
  std::string Name;                      // a quantity's decimals flag field
};

// What the columns depend on besides the document.
struct TItemColumnContext {
  int SourceOperation = 0;
  bool EsVenta = false, IncludeTransito = false, IncluirFactor = false;
  // The fixed-charges and the authorised-persons tables both have rows.
  bool AutorizadosConFilas = false;
  std::string NameAutorizados;
  bool Impuesto1 = false, Impuesto2 = false;
  std::string TituloImpuesto1, TituloImpuesto2;
  std::string InventoryCaption;  // the inventory menu caption, one blank after
  std::string PrefijoInv;        // the inventory tables' suffix
  // The warehouse menu caption (one blank after) when the menu is visible
  // and Sdepositos has rows; empty otherwise.
  std::string WarehouseCaption;
};

// One entry of the detail menu.
struct TItemDetail {
  std::string Caption;
  int Tag = 0;
};

inline constexpr int kTagSeriales = 50;
inline constexpr int kTagCompuestos = 60;
inline constexpr int kTagCostos = 70;
inline constexpr int kTagPlanilla = 80;

class TItemBrowserRules {
 public:
  // "SDetalleVenta" for sales kinds, "SDetalleCompra" for purchase kinds,
  // else "SDetalleInv".
  static std::string LineTableName(int kind);
  static std::vector<TItemColumn> Columns(const TItemColumnContext& context);
  // Appended to the product column's description: " -  " + the code.
  static std::string ExtraField(std::string_view field_name, const std::string& code);
  // The amount a cell shows: an adjustment's unit cost is its cost over its
  // quantity (0 at quantity 0); in local currency the nine amount columns
  // are multiplied by the line's factor; anything else unchanged.
  static Currency ConversionMoneda(std::string_view field_name, int line_kind, Currency value, Currency quantity,
                                   Currency factor, bool activar_factor);
  static std::vector<TItemDetail> DetailItems(int kind, bool activar_seriales, bool activar_compuestos,
                                              bool manage_monedas);
  // The sale prices the per-item import sheet shows: 4 for a line with a lot.
  static int NMaxIndex(int lote_random) { return lote_random > 0 ? 4 : 6; }
};
