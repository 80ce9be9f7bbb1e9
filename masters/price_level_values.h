// The values per price level that a department or a seller row keeps as
// plain columns, each an amount or a percentage: the fourteen commissions
// (sales per level, offers, collections) and a department's six margins,
// six discounts and six discount flags. One Integer column per row,
// "F" + letter + "_INDEXPORCENT", holds a bit per value: set = percentage.
//
//   bits 0-5   margins 1-6          bits 18-23 sales commissions 1-6
//   bits 6-11  discounts 1-6        bit 24     offers commission
//   bits 12-17 discount 1-6 active  bits 25-30 collection commissions 1-6
//                                   bit 31     minimum collection commission
//
// Values are held as the texts their edits show; "%" in a text is its bit.
// Saving only ORs bits into the caller's set (the owner starts from 0, so
// stale bits never survive); the set is a uint32_t, stored in the signed
// column through a cast, since bit 31 is the Integer's sign.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/money.h"

namespace nuxtor {
class TDataSet;
}

class TRangeTableEditor;

inline constexpr int kComisiones = 14;
inline constexpr int kComisionFirstBit = 18;

// Column suffixes of the fourteen commissions, in bit order.
inline constexpr const char* kComisionSuffixes[kComisiones] = {
    "_COMISIONVTA1", "_COMISIONVTA2", "_COMISIONVTA3", "_COMISIONVTA4", "_COMISIONVTA5",
    "_COMISIONVTA6", "_COMISIONVTAMIN", "_COMISIONCOB1", "_COMISIONCOB2", "_COMISIONCOB3",
    "_COMISIONCOB4", "_COMISIONCOB5", "_COMISIONCOB6", "_COMISIONCOBMIN"};

// The text an edit of two decimals shows for `value`, "%" when `percent`.
std::string LevelValueText(Currency value, bool percent);
// The value of an edit's text; raises std::invalid_argument with
// "El valor " + text + " no es un número válido." when it is not a number.
Currency LevelTextValue(std::string_view text);
// Adds or removes the text's "%" to follow the bit.
void CheckPorcent(uint32_t bits, std::string& text, int bit);

// The commission editor's data (controls Ventas1-6, VentasMinima,
// Cobros1-6, CobrosMinimo, in bit order) and its overdue-documents table.
class TComisionValues {
 public:
  std::array<std::string, kComisiones> Texts;  // as the edits show them
  // The owner's tolerance editor (nullptr: the "_TOLERANCIA" column is left
  // alone, the commissions are still handled).
  TRangeTableEditor* Tolerancia = nullptr;

  TComisionValues() { CleanForm(); }
  // Texts from the row's columns and bits 18-31; the tolerance table's
  // flag and sales rows from "_TOLERANCIA".
  void LoadData(nuxtor::TDataSet& table, char letter);
  // The fourteen columns from the texts; ORs bits 18-31 into `bits`; once
  // the tolerance editor was shown, "_TOLERANCIA" rewritten with its flag
  // and sales rows only. REQUIRES: the row is in insert or edit state.
  // Raises for a text that is not a number before writing anything.
  void SaveData(nuxtor::TDataSet& table, uint32_t& bits, char letter) const;
  // Every value 0 with "%".
  void CleanForm();
};

// The margins and discounts editor's data: Utilidad1-6, Descuento1-6 and
// the six "Activo" boxes.
class TUtilidadDescuentoValues {
 public:
  std::array<std::string, 6> Utilidad;
  std::array<std::string, 6> Descuento;
  std::array<bool, 6> Activo{};

  TUtilidadDescuentoValues() { CleanForm(); }
  // From FD_INDEXPORCENT, FD_PORCENTAJEUTILIDAD1-6, FD_PORCENTAJEDESCUENTO1-6.
  void LoadData(nuxtor::TDataSet& table);
  // The twelve columns; ORs bits 0-17 into `bits`. Raises like
  // TComisionValues::SaveData.
  void SaveData(nuxtor::TDataSet& table, uint32_t& bits) const;
  // Every value 0 with "%", every discount active.
  void CleanForm();
};

// Where the rows of the two editors go: rows of unnamed price levels are
// hidden and the visible ones close up.
struct TLevelRow {
  bool Visible = false;
  int Top = 0;       // pixels from the top of the group box
  std::string Hint;  // the edit's hint
};
struct TComisionLayout {
  std::array<TLevelRow, 7> Rows;  // levels 1-6, then offers
  int ActiveHeight = 0;
  int WindowHeight = 358;
  int GroupHeight = 228;
};
struct TUtilidadLayout {
  std::array<TLevelRow, 6> Margins;
  std::array<TLevelRow, 6> Discounts;
  int ActiveHeight = 0;
  int WindowHeight = 322;
  int GroupHeight = 217;
};
inline constexpr int kComisionTops[] = {16, 45, 75, 104, 133, 163, 192};
inline constexpr int kUtilidadTops[] = {24, 54, 85, 115, 146, 176};
TComisionLayout ComisionRowLayout(const std::array<std::string, 6>& precios_inv);
// `edit_height` is the height of Utilidad1.
TUtilidadLayout UtilidadRowLayout(const std::array<std::string, 6>& precios_inv, int edit_height);
