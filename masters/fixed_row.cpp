/*
 * Loads, guards and saves one running-totals row, found by type and code. Load keeps a byte
 * snapshot, and Begin compares it with the stored row before opening that row for a modification.
 * A save then runs Begin, WriteStatistics and Post in that order, with Cancel clearing up after a
 * failure.
 */
#include "masters/fixed_row.h"

#include "core/data/table_state_guard.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

TFixedRow::TFixedRow(nuxtor::TNUXTORTable& fixed, std::string type) : fixed_(fixed), type_(std::move(type)) {}

bool TFixedRow::Find(const std::string& code) {
  fixed_.SetIndexName("");
  return fixed_.FindKey({nuxtor::Variant(type_), nuxtor::Variant(code)});
}

bool TFixedRow::Load(const std::string& code, std::vector<uint8_t>* statistics) {
  Cancel();
  fixed_.Refresh();
  // Reset before the lookup, so a miss cannot leave the previous record's snapshot behind.
  snapshot_ = TFixedSnapshot();
  if (!Find(code)) return false;
  snapshot_ = TProductStore::Snapshot(fixed_);
  if (statistics != nullptr) {
    *statistics = snapshot_.FieldBytes(fixed_.FieldByName("FX_ESTADISTICA")->Index());
    statistics->resize(TStatisticsRecord::kSize, 0);
  }
  return true;
}

void TFixedRow::Forget() { snapshot_ = TFixedSnapshot(); }

bool TFixedRow::TakeChanged() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

bool TFixedRow::Begin(bool including, const std::string& code) {
  const TFixedSnapshot& snapshot = snapshot_;
  Cancel();
  // Rereads the table so the comparison below sees what is stored now.
  fixed_.Refresh();
  const bool found = Find(code);
  bool fresh = false;
  if (including) {
    if (found) {
      fixed_.Edit();
    } else {
      fixed_.Append();
      fresh = true;
    }
  } else if (!found && !snapshot.Found) {
    fixed_.Append();
    fresh = true;
  } else if (!found || TProductStore::Snapshot(fixed_).Bytes != snapshot.Bytes) {
    // Reached when the row vanished or its bytes differ from the snapshot, which includes a row
    // that appeared after a load that found none.
    changed_ = true;
    return false;
  } else {
    fixed_.Edit();
  }
  // A taken-over row also gets these fields, which makes it visible again; a plain modification
  // leaves them as stored.
  if (fresh || including) {
    fixed_.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed_.FieldByName("FX_TIPO")->SetAsString(type_);
    fixed_.FieldByName("FX_CODIGO")->SetAsString(code);
  }
  return true;
}

void TFixedRow::WriteStatistics(const std::vector<uint8_t>& statistics) {
  std::vector<uint8_t> bytes = statistics;
  bytes.resize(TStatisticsRecord::kSize, 0);
  fixed_.FieldByName("FX_ESTADISTICA")->SetAsBytes(bytes);
}

void TFixedRow::Post() {
  try {
    fixed_.Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

void TFixedRow::Cancel() {
  // The state test lets Load, Begin and Delete call this whether or not a row is pending.
  if (fixed_.Active() && Editing(fixed_)) fixed_.Cancel();
}

bool TFixedRow::SaveStatistics(bool including, const std::string& code, const std::vector<uint8_t>& statistics) {
  if (!Begin(including, code)) return false;
  try {
    WriteStatistics(statistics);
  } catch (...) {
    Cancel();
    throw;
  }
  Post();
  return true;
}

void TFixedRow::Delete(const std::string& code) {
  Cancel();
  fixed_.Refresh();
  if (Find(code)) fixed_.Delete();
}
