/*
 * Decides which department settings may go together, puts locked ones back, and counts or totals a
 * department's products. The structure and printer helpers work on plain values; only the count
 * and the statistics sum touch tables. Both of those range the product table on its department
 * index, under a guard, and cancel the range before they return. The sum hands each product's
 * stored bytes to a TDepartmentStatistics, which keeps fixed-point totals in one flat vector and
 * turns them into a record at the end.
 */
#include "masters/department_rules.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <QString>

#include "core/data/table_state_guard.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr int kComposite = 2;
constexpr int kService = 1;
constexpr int kBatches = 1;

// Flat position of a figure in sums_, where a row is 13 columns wide: year 1, row 2, column 3
// gives (kRows + 2) * 13 + 3. The stored record has kColumns per row, so blob offsets are computed
// apart in Add.
std::size_t Slot(int year, int row, int column) {
  return (static_cast<std::size_t>(year) * TStatisticsRecord::kRows + static_cast<std::size_t>(row)) *
             TDepartmentStatistics::kSummedColumns +
         static_cast<std::size_t>(column);
}

}  // namespace

int CheckDepartmentStructure(TDepartmentStructure& s) {
  // An unset kind equals neither constant, so a layout without that control skips the whole block.
  if (s.Clasificacion == kComposite || s.Clasificacion == kService) {
    if (s.ManejoInventario.has_value() && *s.ManejoInventario != 0) return 6;
    if (s.Seriales.value_or(false)) return 7;
    if (s.Depositos.value_or(false)) s.Depositos = false;
  }
  // Tested for every kind. A service that came through the block above with handling 0 is refused
  // here if expiry is on, since 0 is not kBatches.
  if (s.Vencimiento.value_or(false) && s.ManejoInventario != kBatches) return 8;
  return 0;
}

bool RestoreDepartmentStructure(TDepartmentStructure& current, const TDepartmentStructure& remembered) {
  bool restored = false;
  // One generic lambda serves the int and the bool settings. Both sides must hold a value: a
  // control that is missing now, or was missing when the edit began, is left alone. Kind 2 now
  // against a remembered 0 becomes 0 and sets the result.
  auto put_back = [&](auto& value, const auto& before) {
    if (value.has_value() && before.has_value() && value != before) {
      value = before;
      restored = true;
    }
  };
  put_back(current.Clasificacion, remembered.Clasificacion);
  put_back(current.ManejoInventario, remembered.ManejoInventario);
  put_back(current.Depositos, remembered.Depositos);
  put_back(current.Seriales, remembered.Seriales);
  return restored;
}

bool DepartmentAllowsMatrices(std::optional<int> clasificacion) {
  return !clasificacion.has_value() || *clasificacion == 0 || *clasificacion == 3;
}

std::string ReviewMatrixItem(const std::string& item, const std::string& list_name, const std::string& name_matrices) {
  if (QString::fromStdString(list_name).toUpper() != QStringLiteral("TIPO_DE_COSTO")) return item;
  // The match is on part of the text but the replacement is whole: "Costo matriz" comes back as
  // name_matrices alone.
  return QString::fromStdString(item).toUpper().contains(QStringLiteral("MATRIZ")) ? name_matrices : item;
}

int DepartmentProductCount(nuxtor::TNUXTORTable& products, const std::string& department) {
  TTableStateGuard guard(products);
  const nuxtor::TFilterOptions options = products.FilterOptions();
  try {
    // The count has to cover the whole department, so no filter may stay on while the table is
    // ranged.
    products.SetFiltered(false);
    products.SetFilter("");
    products.SetIndexName("FI_KEYCAT_CODIGO");
    products.Refresh();
    // The same key at both ends keeps just the entries of this department.
    products.SetRange({nuxtor::Variant(department)}, {nuxtor::Variant(department)});
    const int count = products.RecordCount();
    products.CancelRange();
    products.SetFilterOptions(options);
    return count;
  } catch (...) {
    // The failure may come before SetRange, so the range is cancelled only if one is set.
    if (products.Ranged()) products.CancelRange();
    products.SetFilterOptions(options);
    throw;
  }
}

TStatisticsRecord SumDepartmentStatistics(nuxtor::TNUXTORTable& products, nuxtor::TNUXTORTable& fixed,
                                          const std::string& department, const std::function<void(int)>& begin,
                                          const std::function<void()>& step) {
  TDepartmentStatistics sum;
  TTableStateGuard guard(products);
  products.SetFiltered(false);
  products.SetIndexName("FI_KEYCAT_CODIGO");
  products.Refresh();
  products.SetRange({nuxtor::Variant(department)}, {nuxtor::Variant(department)});
  // The range is already set when this block starts, so the handler can cancel it without asking.
  try {
    // Both callbacks are optional; calling an empty std::function would throw.
    if (begin) begin(products.RecordCount());
    fixed.Refresh();
    nuxtor::TField* code = products.FieldByName("FI_CODIGO");
    for (products.First(); !products.Eof(); products.Next()) {
      const std::string product = code->AsString();
      if (fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(product)})) {
        // The view passed to Add points into this vector, so it has to stay a named local until
        // Add returns.
        const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
        sum.Add(product, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      }
      // Runs for products without a fixed row too, so the steps add up to the number given to
      // `begin`.
      if (step) step();
    }
  } catch (...) {
    products.CancelRange();
    throw;
  }
  products.CancelRange();
  return sum.Result();
}

TDepartmentStatistics::TDepartmentStatistics() { Clear(); }

void TDepartmentStatistics::Clear() {
  sums_.assign(static_cast<std::size_t>(TStatisticsRecord::kYears) * TStatisticsRecord::kRows * kSummedColumns,
               Currency());
}

void TDepartmentStatistics::Add(const std::string& product, const TStatisticsRecord& record) {
  // The view below needs this string alive. Going through the blob gives both overloads the same
  // checks.
  const std::string blob = record.ToBlob();
  Add(product, std::string_view(blob));
}

void TDepartmentStatistics::Add(const std::string& product, std::string_view blob) {
  // Checked whole before anything is added: a bad record leaves the sum as
  // it was. Most figures are 0 and cost one load.
  std::vector<std::pair<std::size_t, Currency>> values;
  for (int year = 0; year < TStatisticsRecord::kYears; ++year)
    for (int row = 0; row < TStatisticsRecord::kRows; ++row)
      for (int column = 0; column < kSummedColumns; ++column) {
        // Byte offset of an 8-byte figure in the blob: year 0, row 1, column 2 is at (kColumns +
        // 2) * 8.
        const std::size_t at =
            ((static_cast<std::size_t>(year) * TStatisticsRecord::kRows + static_cast<std::size_t>(row)) *
                 TStatisticsRecord::kColumns +
             static_cast<std::size_t>(column)) *
            8;
        // All 8 bytes must be there: a 20-byte blob yields the figures at 0 and 8, while the one
        // at 16 would end at 24 and is skipped.
        if (at + 8 > blob.size()) continue;  // a short record reads as zeros
        std::uint64_t bits = 0;
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(&bits, blob.data() + at, 8);
        } else {
          // The blob is little-endian; going from the last byte down to the first leaves byte 0
          // lowest whatever the host's order.
          for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(blob[at + static_cast<std::size_t>(i)]);
        }
        // The shift drops the sign bit, so both zeros are caught without a floating-point compare.
        if ((bits << 1) == 0) continue;  // 0 or -0
        const double value = std::bit_cast<double>(bits);
        // Past 9e14 the four decimals no longer fit the fixed-point amount.
        if (!std::isfinite(value) || std::fabs(value) > 9e14)
          throw std::runtime_error("Las estadísticas del producto " + product + " no son válidas.");
        const std::size_t slot = Slot(year, row, column);
        // A slot comes up once per record, so adding to the old total is enough; no pending value
        // for it can exist.
        const Currency sum = sums_[slot] + Currency::FromDouble(value);
        // The total has the same limit: 6e14 on top of 6e14 is refused although each passes alone,
        // and the error names the product that went over.
        if (std::fabs(sum.ToDouble()) > 9e14)
          throw std::runtime_error("Las estadísticas del producto " + product + " no son válidas.");
        values.emplace_back(slot, sum);
      }
  for (const auto& [slot, sum] : values) sums_[slot] = sum;
}

TStatisticsRecord TDepartmentStatistics::Result() const {
  TStatisticsRecord record;
  for (int year = 0; year < TStatisticsRecord::kYears; ++year)
    for (int row = 0; row < TStatisticsRecord::kRows; ++row)
      for (int column = 0; column < kSummedColumns; ++column)
        record.Set(year, row, column, sums_[Slot(year, row, column)].ToDouble());
  return record;
}

std::vector<std::string> DepartmentPrinterItems(const std::vector<std::string>& printers) {
  // "<Ninguna>" takes position 0, the one DepartmentPrinterIndex falls back to.
  std::vector<std::string> items{kNingunaImpresora};
  items.insert(items.end(), printers.begin(), printers.end());
  return items;
}

int DepartmentPrinterIndex(const std::vector<std::string>& items, const std::string& stored) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == stored) return static_cast<int>(i);
  return 0;
}

std::string DepartmentPrinterToStore(const std::vector<std::string>& items, int chosen, int shown,
                                     const std::string& stored) {
  // With a stored "LaserA" that is not listed, the combo shows 0; saving with 0 still chosen keeps
  // "LaserA", while choosing 2 stores item 2.
  if (chosen == shown && !stored.empty()) return stored;
  // A combo with nothing selected reports -1, which must be caught before the cast turns it into a
  // huge index.
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= items.size()) return kNingunaImpresora;
  return items[static_cast<std::size_t>(chosen)];
}
