/*
 * Keeps a cube of doubles as the raw bytes of its BLOB, so loading and storing are plain byte
 * copies. Offset does the bounds check and the addressing for Get and Set, and the column copies
 * and the rotation go through those two.
 */
#include "core/statistics_record.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>

std::size_t TStatisticsRecord::Offset(int year, int row, int column) {
  if (year < 0 || year >= kYears || row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    throw std::out_of_range("Posición de estadística fuera de rango");
  }
  // Position (1, 2, 3) is ((1 × 17 + 2) × 21 + 3) × 8 = 3216; the last one, (2, 16, 20), starts at
  // 8560 and ends the record.
  return ((static_cast<std::size_t>(year) * kRows + row) * kColumns + column) * 8;
}

TStatisticsRecord TStatisticsRecord::FromBlob(std::string_view blob) {
  TStatisticsRecord record;
  std::copy_n(blob.begin(), std::min(blob.size(), kSize), record.bytes_.begin());
  return record;
}

std::string TStatisticsRecord::ToBlob() const { return std::string(bytes_.begin(), bytes_.end()); }

double TStatisticsRecord::Get(int year, int row, int column) const {
  const std::size_t at = Offset(year, row, column);
  std::uint64_t bits = 0;
  // Starts at the highest byte, so the result doesn't depend on the machine's byte order.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes_[at + i];
  return std::bit_cast<double>(bits);
}

void TStatisticsRecord::Set(int year, int row, int column, double value) {
  const std::size_t at = Offset(year, row, column);
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    bytes_[at + i] = static_cast<unsigned char>(bits & 0xFF);
    bits >>= 8;
  }
}

void TStatisticsRecord::Clear() { bytes_.fill(0); }

std::vector<double> TStatisticsRecord::CopyColumnsOut(int last_column) const {
  std::vector<double> values;
  for (int year = 0; year < kYears; ++year)
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column <= last_column; ++column) values.push_back(Get(year, row, column));
  return values;
}

void TStatisticsRecord::CopyColumnsBack(int last_column, const std::vector<double>& values) {
  const std::size_t needed = static_cast<std::size_t>(kYears) * kRows * (last_column + 1);
  // Checked before the first Set, so a refused call changes nothing; last_column 3 needs 3 × 17 ×
  // 4 = 204 values.
  if (last_column < 0 || last_column >= kColumns || values.size() != needed) {
    throw std::invalid_argument("Estadísticas con un número de valores que no corresponde");
  }
  std::size_t next = 0;
  for (int year = 0; year < kYears; ++year)
    for (int row = 0; row < kRows; ++row)
      for (int column = 0; column <= last_column; ++column) Set(year, row, column, values[next++]);
}

void TStatisticsRecord::RotatePeriod() {
  constexpr int kRunning = 16;
  constexpr int kLastClosed = 11;
  for (int column = 0; column < kColumns; ++column) {
    for (int year = kYears - 1; year >= 0; --year) {
      // Year - 1 is rotated after this one: its row 0 is still the old one.
      const double incoming = year == 0 ? Get(0, kRunning, column) : Get(year - 1, 0, column);
      // Rows go upwards so that each is read before it is overwritten.
      for (int row = 0; row < kLastClosed; ++row) Set(year, row, column, Get(year, row + 1, column));
      Set(year, kLastClosed, column, incoming);
    }
    // Cleared last, once year 0 has taken it as its row 11.
    Set(0, kRunning, column, 0);
  }
}
