/*
 * Moves a discount table between three forms: the 488-byte image in a BLOB field, the record, and
 * the four column arrays an editor works on. LoadData goes from field to image to record to
 * columns, and SaveData goes back the same way through Record. Both image functions rely on the
 * same offsets, so a change of layout has to be made in the two together. Typed values enter
 * through SetCell, which refuses bad ones, while RebuildData and CheckValue hand the day columns
 * to the shared range helpers.
 */
#include "masters/descuentos_record.h"

#include <vector>

#include "core/edit_rules.h"
#include "core/pascal_format.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/dataset/dataset.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "masters/range_table_editor.h"

namespace {

// With 15 rows the last one starts at 8 + 32 × 14 = 456 and ends at 488, exactly the size of the
// image.
constexpr std::size_t kRowsOffset = 8;
constexpr std::size_t kRowSize = 32;

}  // namespace

RegTablasDescuento TablasDescuentoFromImage(std::span<const uint8_t> image) {
  // Reading from a full-size zeroed copy keeps every fixed offset below in bounds. A 72-byte image
  // yields rows 0 and 1 and zeros from row 2 on; an empty one yields Porcent false and no ranges.
  std::array<uint8_t, kRegTablasDescuentoSize> padded{};
  const std::size_t size = std::min(image.size(), padded.size());
  std::copy_n(image.begin(), size, padded.begin());
  RegTablasDescuento record;
  record.Porcent = ReadBoolean(padded, 0);
  for (int i = 0; i < kTablaRows; ++i) {
    const std::size_t at = kRowsOffset + kRowSize * static_cast<std::size_t>(i);
    EjesTabla& row = record.EjesDescuento[static_cast<std::size_t>(i)];
    row.Eje1 = ReadCurrency(padded, at);
    row.Eje2 = ReadCurrency(padded, at + 8);
    row.EjeZ = ReadCurrency(padded, at + 16);
    row.EjeZ1 = ReadCurrency(padded, at + 24);
  }
  return record;
}

std::array<uint8_t, kRegTablasDescuentoSize> TablasDescuentoImage(const RegTablasDescuento& record) {
  // The zero fill supplies bytes 1 to 7, which nothing below writes.
  std::array<uint8_t, kRegTablasDescuentoSize> image{};
  WriteBoolean(image, 0, record.Porcent);
  for (int i = 0; i < kTablaRows; ++i) {
    const std::size_t at = kRowsOffset + kRowSize * static_cast<std::size_t>(i);
    const EjesTabla& row = record.EjesDescuento[static_cast<std::size_t>(i)];
    WriteCurrency(image, at, row.Eje1);
    WriteCurrency(image, at + 8, row.Eje2);
    WriteCurrency(image, at + 16, row.EjeZ);
    WriteCurrency(image, at + 24, row.EjeZ1);
  }
  return image;
}

void TDescuentosTable::Load(const RegTablasDescuento& record) {
  // Values come in unchecked, without SetCell's rules. HasShow is left alone, so loading alone
  // does not enable SaveData.
  CheckPorcentaje = record.Porcent;
  for (std::size_t i = 0; i < kTablaRows; ++i) {
    DescuentoDesde[i] = record.EjesDescuento[i].Eje1;
    DescuentoHasta[i] = record.EjesDescuento[i].Eje2;
    DescuentoResult[i] = record.EjesDescuento[i].EjeZ;
    DescuentoResult2[i] = record.EjesDescuento[i].EjeZ1;
  }
}

RegTablasDescuento TDescuentosTable::Record() const {
  RegTablasDescuento record;
  record.Porcent = CheckPorcentaje;
  for (std::size_t i = 0; i < kTablaRows; ++i)
    record.EjesDescuento[i] = {DescuentoDesde[i], DescuentoHasta[i], DescuentoResult[i], DescuentoResult2[i]};
  return record;
}

void TDescuentosTable::LoadData(nuxtor::TDataSet& table, std::string_view field) {
  std::vector<uint8_t> image;
  {
    nuxtor::TNUXTORBlobStream stream(table.FieldByName(field), nuxtor::bmRead);
    image.resize(kRegTablasDescuentoSize);
    // The buffer shrinks to the count actually read, so a short field reaches the decoder at its
    // true length.
    image.resize(static_cast<std::size_t>(stream.Read(image.data(), kRegTablasDescuentoSize)));
  }
  Load(TablasDescuentoFromImage(image));
}

void TDescuentosTable::SaveData(nuxtor::TDataSet& table, std::string_view field) const {
  if (!HasShow) return;
  const auto image = TablasDescuentoImage(Record());
  nuxtor::TNUXTORBlobStream stream(table.FieldByName(field), nuxtor::bmWrite);
  stream.Write(image.data(), static_cast<int64_t>(image.size()));
}

void TDescuentosTable::CleanForm() {
  for (Column* column : {&DescuentoDesde, &DescuentoHasta, &DescuentoResult, &DescuentoResult2})
    column->fill(Currency());
  CheckPorcentaje = true;
}

TDescuentosTable::Column& TDescuentosTable::Of(TColumn column) {
  // The enum values are grid columns with gaps (0, 2, 3, 5), so they cannot serve as an array
  // index.
  switch (column) {
    case kDesde: return DescuentoDesde;
    case kHasta: return DescuentoHasta;
    case kResult: return DescuentoResult;
    case kResult2: break;
  }
  return DescuentoResult2;
}

Currency TDescuentosTable::Cell(TColumn column, int row) const {
  // Of gives a mutable reference, hence the cast; the cell is only read. The row is not checked,
  // so it must lie within 0 to kTablaRows - 1.
  return const_cast<TDescuentosTable*>(this)->Of(column)[static_cast<std::size_t>(row)];
}

bool TDescuentosTable::SetCell(TColumn column, int row, std::string_view text) {
  if (InsideHelp || row < 0 || row >= kTablaRows || column == kDesde) return false;
  Currency value;
  bool blank = true;
  // Empty text and text of spaces alone both stay blank, skip the number parsing and store zero.
  for (char ch : text) blank = blank && ch == ' ';
  if (!blank && !NumberTextValue(text, FormatSettings(), value)) return false;
  if (value < Currency()) return false;
  if (column == kHasta) {
    // "####": whole days of up to four digits.
    if (value != value.TruncTo(0) || value > Curr("9999")) return false;
  } else {
    // Extra decimals are refused, not rounded away: with two decimals, 12.345 differs from its
    // rounded value. The limit of 100 applies to percentages alone, and 100 itself passes.
    if (value != value.RoundTo(Settings().DecimalAllowMto)) return false;
    if (CheckPorcentaje && value > Curr("100")) return false;
  }
  Of(column)[static_cast<std::size_t>(row)] = value;
  return true;
}

void TDescuentosTable::RebuildData() { RebuildRanges(DescuentoDesde, DescuentoHasta); }

void TDescuentosTable::CheckValue(int mode, int row) { ProposeRange(DescuentoDesde, DescuentoHasta, row, mode == 1); }

std::string TDescuentosTable::DiscountTitle() const {
  return CheckPorcentaje ? "% Descuento" : Settings().MonedaLocal + " Descuento";
}
