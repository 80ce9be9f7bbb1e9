// NumberingService: the one service that gives out document, receipt and
// voucher numbers. Each counter is an integer field of the settings table
// SSistema (F_CONFIGINIT) holding the next number to give; the table has one
// row per series, the first row being the default series.
//
// Invariants:
//  1. A counter is read only after its row is in edit mode (record lock,
//     row re-read), and written back in the same edit: two stations never
//     draw the same value.
//  2. The drawn value is the stored one; the stored value moves on by
//     exactly one.
//  3. Inside an engine transaction the row's lock lasts to the commit, so a
//     rolled-back posting gives its number back and nobody draws it in the
//     meantime (the other station waits or fails with the engine's lock
//     error).
//  4. An unknown counter raises the table's field-not-found error before
//     anything is locked or changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

// `value` as a decimal zero-padded to `width` digits; longer values whole.
std::string FormatNumeroDocumento(int64_t value, int32_t width);

class NumberingService {
 public:
  // `sistema` must outlive the service.
  explicit NumberingService(TSistemaFiles& sistema) : sistema_(sistema) {}
  NumberingService(const NumberingService&) = delete;
  NumberingService& operator=(const NumberingService&) = delete;

  // Draws from `counter` on the row whose key is `series`, or on the first
  // row when `series` is empty or has no row; formatted to LenDocument
  // digits. Opens SSistema when it is closed and closes it again. Raises the
  // engine's error (field not found, lock) with nothing changed.
  std::string Draw(const std::string& counter, const std::string& series);
  // Whether SSistema has a field `counter` (a pending counter such as
  // "NO_FACTURAPENDIENTE").
  bool Has(const std::string& counter);
  // Sets `counter` of the first row to `value`, the next number it gives.
  // Only a different value is written, under the row's record lock (the
  // row re-read there); answers whether it wrote. Raises the engine's error
  // (field not found, lock) with nothing changed.
  bool SetCounter(const std::string& counter, int32_t value);

  // Draws from the integer field `counter` of the row of `table` found by
  // `key` in the table's current index (a counter kept in a row of its own,
  // such as a withholding type's voucher counter), under the same
  // invariants. Answers the drawn value, or nothing when no row has the key
  // (nothing locked or changed). The table must be open; its position moves
  // to the row.
  static std::optional<int32_t> DrawFromRow(nuxtor::TNUXTORTable& table, const nuxtor::TKeyValues& key,
                                            const std::string& counter);

 private:
  TSistemaFiles& sistema_;
};
