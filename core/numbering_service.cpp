/*
 * Numbers are handed out by locking a row, reading its counter, storing the next value and
 * posting; one helper does this for the settings table and for tables the caller keeps open. Draw
 * resolves the field first, picks the series row, draws and formats. SetCounter uses the same
 * edit, post and cancel pattern to store a chosen value, comparing once before the lock and again
 * under it.
 */
#include "core/numbering_service.h"

#include <cstdio>

#include "core/data/sistema_open.h"
#include "core/settings.h"

namespace {

// Invariants 1 and 2 on the row `table` is on: edit (locked, re-read), read,
// write the next value, post; an error cancels the edit and passes on.
int32_t DrawOnCurrentRow(nuxtor::TNUXTORTable& table, nuxtor::TField& field) {
  // Outside the try: when the lock is refused there is no edit to cancel.
  table.Edit();
  try {
    const int32_t value = field.AsInteger();
    field.SetAsInteger(value + 1);
    table.Post();
    return value;
  } catch (...) {
    // Post may already have ended the edit when the error arrives, so the state is tested before
    // cancelling.
    if (table.State() == nuxtor::dsEdit) table.Cancel();
    throw;
  }
}

}  // namespace

std::string FormatNumeroDocumento(int64_t value, int32_t width) {
  // Zero-padded to `width`, however wide: a number is never cut.
  const std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                       : static_cast<unsigned long long>(value));
  // The sign takes one place of the width: -42 at width 6 gives three zeros and "-00042".
  const std::size_t sign = value < 0 ? 1 : 0;
  const std::size_t wanted = width < 0 ? 0 : static_cast<std::size_t>(width);
  const std::size_t zeros = wanted > digits.size() + sign ? wanted - digits.size() - sign : 0;
  return std::string(sign, '-') + std::string(zeros, '0') + digits;
}

std::string NumberingService::Draw(const std::string& counter, const std::string& series) {
  TSistemaOpen open(sistema_);
  nuxtor::TNUXTORTable& table = open.Table();
  table.Refresh();
  nuxtor::TField* field = table.FieldByName(counter);  // invariant 4
  // An empty series skips the search; a series without a row falls back to the first row as well.
  if (series.empty() || !table.FindKey({nuxtor::Variant(series)})) table.First();
  const int32_t value = DrawOnCurrentRow(table, *field);
  table.First();
  return FormatNumeroDocumento(value, Settings().LenDocument);
}

std::optional<int32_t> NumberingService::DrawFromRow(nuxtor::TNUXTORTable& table, const nuxtor::TKeyValues& key,
                                                     const std::string& counter) {
  nuxtor::TField* field = table.FieldByName(counter);  // invariant 4
  table.Refresh();
  if (!table.FindKey(key)) return std::nullopt;
  return DrawOnCurrentRow(table, *field);
}

bool NumberingService::SetCounter(const std::string& counter, int32_t value) {
  TSistemaOpen open(sistema_);
  nuxtor::TNUXTORTable& table = open.Table();
  table.Refresh();
  nuxtor::TField* field = table.FieldByName(counter);  // invariant 4
  table.First();
  // An equal value returns here without taking the record lock.
  if (field->AsInteger() == value) return false;
  table.Edit();
  try {
    // Another station may have moved the counter since the read above.
    if (field->AsInteger() == value) {
      table.Cancel();
      return false;
    }
    field->SetAsInteger(value);
    table.Post();
    return true;
  } catch (...) {
    if (table.State() == nuxtor::dsEdit) table.Cancel();
    throw;
  }
}

bool NumberingService::Has(const std::string& counter) {
  TSistemaOpen open(sistema_);
  return open.Table().FindField(counter) != nullptr;
}
