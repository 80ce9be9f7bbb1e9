/*
 * Converts the range table record to and from its stored image field by field, so the memory
 * layout of the structs does not matter. Reading and writing share the offsets and row size below
 * and must change together.
 */
#include "core/range_table_record.h"

#include <algorithm>

#include "core/record_bytes.h"

namespace {

constexpr std::size_t kVentasOffset = 8;
constexpr std::size_t kCobrosOffset = 488;
constexpr std::size_t kRowSize = 32;

void ReadRows(std::span<const uint8_t> image, std::size_t offset, std::array<EjesTabla, kTablaRows>& rows) {
  for (int i = 0; i < kTablaRows; ++i) {
    // Row 2 of the first block starts at 8 + 64 = 72, which puts its EjeZ at 88.
    const std::size_t row = offset + kRowSize * i;
    rows[i].Eje1 = ReadCurrency(image, row);
    rows[i].Eje2 = ReadCurrency(image, row + 8);
    rows[i].EjeZ = ReadCurrency(image, row + 16);
    // Zeroed because the record's comparison includes this field.
    rows[i].EjeZ1 = Currency();
  }
}

void WriteRows(std::span<uint8_t> image, std::size_t offset, const std::array<EjesTabla, kTablaRows>& rows) {
  for (int i = 0; i < kTablaRows; ++i) {
    const std::size_t row = offset + kRowSize * i;
    WriteCurrency(image, row, rows[i].Eje1);
    WriteCurrency(image, row + 8, rows[i].Eje2);
    WriteCurrency(image, row + 16, rows[i].EjeZ);
    WriteCurrency(image, row + 24, Currency());
  }
}

}  // namespace

RegTablasToleran TablasToleranFromImage(std::span<const uint8_t> image) {
  // The zeroed full-size copy keeps the fixed offsets below within bounds, however short the
  // stored image is.
  std::array<uint8_t, kRegTablasToleranSize> full{};
  std::copy_n(image.begin(), std::min(image.size(), full.size()), full.begin());
  RegTablasToleran record;
  record.EjeXPorcent = ReadBoolean(full, 0);
  record.EjeYPorcent = ReadBoolean(full, 1);
  ReadRows(full, kVentasOffset, record.EjesVentas);
  ReadRows(full, kCobrosOffset, record.EjesCobros);
  return record;
}

std::array<uint8_t, kRegTablasToleranSize> TablasToleranImage(const RegTablasToleran& record) {
  std::array<uint8_t, kRegTablasToleranSize> image{};
  WriteBoolean(image, 0, record.EjeXPorcent);
  WriteBoolean(image, 1, record.EjeYPorcent);
  WriteRows(image, kVentasOffset, record.EjesVentas);
  WriteRows(image, kCobrosOffset, record.EjesCobros);
  return image;
}
