/*
 * Converts price-level amounts and percentages between table columns and edit texts, and works out
 * where the edit rows go. Loading reads the bit set first, because each bit decides whether its
 * value's text carries "%"; saving takes the numbers and the bits back out of the texts. Both
 * value classes add to one bit set that the caller owns and stores itself, so neither save writes
 * the bit column. The layout functions depend only on the level names, the edit height and the
 * settings.
 */
#include "masters/price_level_values.h"

#include <stdexcept>

#include "core/edit_rules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/dataset.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "masters/range_table_editor.h"

namespace {

constexpr int kUtilidadFirstBit = 0;
constexpr int kDescuentoFirstBit = 6;
constexpr int kActivoFirstBit = 12;

bool Bit(uint32_t bits, int bit) { return (bits >> bit) & 1u; }
uint32_t Mask(int bit) { return 1u << bit; }

// Column('D', "_INDEXPORCENT") gives "FD_INDEXPORCENT".
std::string Column(char letter, std::string_view suffix) { return std::string("F") + letter + std::string(suffix); }

uint32_t ReadBits(nuxtor::TDataSet& table, const std::string& column) {
  // The cast keeps the bit pattern: a stored -2147483648 becomes 0x80000000, which is bit 31
  // alone.
  return static_cast<uint32_t>(table.FieldByName(column)->AsInteger());
}

// Arrays count from 0 and column names from 1, so index 0 gives "1".
std::string Level(int index) { return std::to_string(index + 1); }

}  // namespace

std::string LevelValueText(Currency value, bool percent) {
  TKelvoNumberObject range;
  range.SetDecimales(2);
  return NumberDisplayText(value, range, percent ? Porcentaje : Numero, false, "", FormatSettings());
}

Currency LevelTextValue(std::string_view text) {
  // The display mask is taken off before parsing, which uses the same decimal separator setting as
  // the rest of the program.
  const std::string plain = Convert_Mask(text, 1);
  Currency value;
  if (!Currency::TryParse(plain, value, FormatSettings().DecimalSeparator)) {
    throw std::invalid_argument("El valor " + std::string(text) + " no es un número válido.");
  }
  return value;
}

void CheckPorcent(uint32_t bits, std::string& text, int bit) {
  // With bit 18 set, "5.00" becomes "5.00%"; with it clear, "5.00%" becomes "5.00". A text that
  // already agrees with its bit is left alone.
  const auto at = text.find('%');
  if (Bit(bits, bit) && at == std::string::npos) text.push_back('%');
  if (!Bit(bits, bit) && at != std::string::npos) text.erase(at, 1);
}

// --- Commissions ---

void TComisionValues::LoadData(nuxtor::TDataSet& table, char letter) {
  const uint32_t bits = ReadBits(table, Column(letter, "_INDEXPORCENT"));
  for (int i = 0; i < kComisiones; ++i) {
    const Currency value = table.FieldByName(Column(letter, kComisionSuffixes[i]))->AsCurrency();
    // The suffix order fixes the bit: i = 6 reads "_COMISIONVTAMIN" with bit 24, and i = 13 reads
    // "_COMISIONCOBMIN" with bit 31. Reordering the suffixes would change the meaning of stored
    // rows.
    Texts[i] = LevelValueText(value, Bit(bits, kComisionFirstBit + i));
  }
  if (Tolerancia == nullptr) return;
  // Only the flag and the sales rows of this column are the editor's.
  TRangeTableEditor loaded;
  // Read into a scratch editor, so that the owner's other fields are not overwritten by what the
  // column holds.
  loaded.LoadData(table, Column(letter, "_TOLERANCIA"));
  Tolerancia->CheckPorcentaje = loaded.CheckPorcentaje;
  Tolerancia->VentasDesde = loaded.VentasDesde;
  Tolerancia->VentasHasta = loaded.VentasHasta;
  Tolerancia->VentasResult = loaded.VentasResult;
}

void TComisionValues::SaveData(nuxtor::TDataSet& table, uint32_t& bits, char letter) const {
  std::array<Currency, kComisiones> values;
  // All texts are parsed before the first column is set, so a bad one raises with the row and
  // `bits` still untouched.
  for (int i = 0; i < kComisiones; ++i) values[i] = LevelTextValue(Texts[i]);
  for (int i = 0; i < kComisiones; ++i) {
    table.FieldByName(Column(letter, kComisionSuffixes[i]))->SetAsCurrency(values[i]);
    // The column keeps only the number, so the "%" has to survive as a bit: "3.50%" in Texts[0]
    // sets bit 18.
    if (Texts[i].find('%') != std::string::npos) bits |= Mask(kComisionFirstBit + i);
  }
  // A tolerance editor that was not shown leaves the stored column as it was.
  if (Tolerancia == nullptr || !Tolerancia->HasShow) return;
  // The flag and sales rows; the range flag and the second table stay zero.
  TRangeTableEditor written;
  written.HasShow = true;
  // Comes before the copies below, so that its reset cannot undo them.
  written.CleanForm();
  written.CheckPorcentaje = Tolerancia->CheckPorcentaje;
  written.CheckUtilidad = false;
  written.VentasDesde = Tolerancia->VentasDesde;
  written.VentasHasta = Tolerancia->VentasHasta;
  written.VentasResult = Tolerancia->VentasResult;
  written.SaveData(table, Column(letter, "_TOLERANCIA"));
}

void TComisionValues::CleanForm() {
  for (std::string& text : Texts) text = LevelValueText(Currency(), true);
}

// --- Margins and discounts ---

void TUtilidadDescuentoValues::LoadData(nuxtor::TDataSet& table) {
  const uint32_t bits = ReadBits(table, "FD_INDEXPORCENT");
  for (int i = 0; i < 6; ++i) {
    Utilidad[i] = LevelValueText(table.FieldByName("FD_PORCENTAJEUTILIDAD" + Level(i))->AsCurrency(),
                                 Bit(bits, kUtilidadFirstBit + i));
    Descuento[i] = LevelValueText(table.FieldByName("FD_PORCENTAJEDESCUENTO" + Level(i))->AsCurrency(),
                                  Bit(bits, kDescuentoFirstBit + i));
    // Level 3 (i = 2) uses bit 2 for its margin, bit 8 for its discount and bit 14 for this box.
    Activo[i] = Bit(bits, kActivoFirstBit + i);
  }
}

void TUtilidadDescuentoValues::SaveData(nuxtor::TDataSet& table, uint32_t& bits) const {
  std::array<Currency, 6> margins, discounts;
  for (int i = 0; i < 6; ++i) {
    // Margins and discounts are both parsed in full first; a bad sixth discount therefore stops
    // the save before the first margin is written.
    margins[i] = LevelTextValue(Utilidad[i]);
    discounts[i] = LevelTextValue(Descuento[i]);
  }
  for (int i = 0; i < 6; ++i) {
    table.FieldByName("FD_PORCENTAJEUTILIDAD" + Level(i))->SetAsCurrency(margins[i]);
    table.FieldByName("FD_PORCENTAJEDESCUENTO" + Level(i))->SetAsCurrency(discounts[i]);
    if (Utilidad[i].find('%') != std::string::npos) bits |= Mask(kUtilidadFirstBit + i);
    if (Descuento[i].find('%') != std::string::npos) bits |= Mask(kDescuentoFirstBit + i);
    // An inactive level adds nothing, so its bit stays clear only if the caller passed it clear.
    if (Activo[i]) bits |= Mask(kActivoFirstBit + i);
  }
}

void TUtilidadDescuentoValues::CleanForm() {
  for (std::string& text : Utilidad) text = LevelValueText(Currency(), true);
  for (std::string& text : Descuento) text = LevelValueText(Currency(), true);
  Activo.fill(true);
}

// --- Row layout ---

namespace {

std::string Hint(const char* what, const std::string& level_name) {
  return std::string("Indique ") + what + " (" + Settings().MonedaLocal + " o %) para " + SinPuntos(level_name);
}

// A name of blanks alone counts as unnamed.
bool Named(const std::string& name) { return !TrimI(name, false, '\0').empty(); }

}  // namespace

TComisionLayout ComisionRowLayout(const std::array<std::string, 6>& precios_inv) {
  TComisionLayout layout;
  int top = 0;
  for (int row = 0; row < 7; ++row) {
    TLevelRow& out = layout.Rows[row];
    // Row 6, the offers, has no level name and is always shown; testing it first also keeps
    // precios_inv[6] from being read, as the array ends at 5.
    out.Visible = row == 6 || Named(precios_inv[row]);
    // `top` counts visible rows only, so a hidden row shares the place of the next visible one.
    // With levels 1 and 3 named, they go to 16 and 45 and the offers to 75.
    out.Top = kComisionTops[top];
    if (!out.Visible) continue;
    if (row < 6) out.Hint = Hint("comisiones", precios_inv[row]);
    ++top;
  }
  // Hidden commission rows take no height off the window.
  return layout;
}

TUtilidadLayout UtilidadRowLayout(const std::array<std::string, 6>& precios_inv, int edit_height) {
  TUtilidadLayout layout;
  int top = 0;
  for (int level = 0; level < 6; ++level) {
    const bool visible = Named(precios_inv[level]);
    // A level's margin and discount sit side by side, so they share one height and one visibility.
    for (TLevelRow* row : {&layout.Margins[level], &layout.Discounts[level]}) {
      row->Visible = visible;
      row->Top = kUtilidadTops[top];
    }
    if (visible) {
      layout.Margins[level].Hint = Hint("utilidad", precios_inv[level]);
      layout.Discounts[level].Hint = Hint("descuento", precios_inv[level]);
      ++top;
    } else {
      // Each unnamed level takes one edit and a 5 pixel gap off the window. Two of them with edits
      // 24 high give 58, so the window becomes 264 and the group 159.
      layout.ActiveHeight += edit_height + 5;
    }
  }
  layout.WindowHeight = 322 - layout.ActiveHeight;
  layout.GroupHeight = 217 - layout.ActiveHeight;
  return layout;
}
