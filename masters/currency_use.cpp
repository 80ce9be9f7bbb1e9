#include "masters/currency_use.h"

#include <cstdint>
#include <optional>
#include <vector>
#include <strings.h>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/ansi_text.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace {

// The engine's subtype of a text field kept in two-byte characters.
constexpr uint8_t kWideText = 32;

// The position of the table's index `index`, and whether it can be searched
// by a text key on its first field as it stands; nothing otherwise.
std::optional<uint8_t> TextIndexPosition(nuxtor::TDataCursor& cursor, const std::string& index) {
  const std::string wanted = nuxtor::Utf8ToAnsi(index);
  for (int32_t position = nuxtor::kPrimaryIndexPos + 1; position < nuxtor::kIndexSlotCount; ++position) {
    const nuxtor::TIndexDefinition& definition = cursor.GetIndexDefinition(position);
    if (definition.IndexName.size() != wanted.size() || strcasecmp(definition.IndexName.c_str(), wanted.c_str()) != 0)
      continue;
    const uint16_t field = definition.KeyFields[0];
    if (definition.KeyFieldCount == 0 || field < 1 || field > cursor.GetPhysicalFieldCount()) return std::nullopt;
    const nuxtor::TFieldDefinition& key = cursor.GetPhysicalFieldDefinition(field);
    if (key.DataType != nuxtor::kFieldTypeString || key.SubType == kWideText) return std::nullopt;
    return static_cast<uint8_t>(position);
  }
  return std::nullopt;
}

// Whether the index at `position` (not the table's own) holds a row whose
// first key field is `key`. The index is searched without being made the
// table's: switching the table's index and back costs two searches and two
// record reads more than the search itself. Nothing found, the table has
// not moved; found, it stands on that row, as a search by key leaves it.
bool FoundThroughIndex(nuxtor::TNUXTORTable& table, uint8_t position, const std::string& key) {
  nuxtor::TDataCursor& cursor = *table.Handle();
  const nuxtor::TIndexDefinition& definition = cursor.GetIndexDefinition(position);
  const nuxtor::TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(definition.KeyFields[0]);
  std::string text = nuxtor::Utf8ToAnsi(key);
  if (text.size() > field.DataSize) text.resize(field.DataSize);
  text.resize(static_cast<size_t>(field.DataSize) + 1, '\0');
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()), 0);
  cursor.ClearRecord(record.data());
  cursor.PutPhysicalField(field.FieldNum, record.data(), reinterpret_cast<const uint8_t*>(text.data()));
  if (!cursor.IndexLocate(position, record.data(), 1, false, 0, nullptr)) return false;
  table.Resync(nuxtor::rmExact | nuxtor::rmCenter);
  return true;
}

}  // namespace

bool ChecksFilter(nuxtor::TNUXTORTable& table, const std::string& index, const std::string& key) {
  const std::string previous = table.IndexName();
  const bool was_filtered = table.Filtered() || !table.Filter().empty();
  struct TRestore {
    nuxtor::TNUXTORTable& table;
    const std::string& index;
    bool was_filtered;
    ~TRestore() {
      try {
        if (table.Ranged()) table.CancelRange();
        if (was_filtered) {
          table.SetFiltered(false);
          table.Refresh();
          table.SetFilter("");
        }
        if (table.IndexName() != index) table.SetIndexName(index);
      } catch (...) {
        // Nothing can be reported from here; the table stays as far as it got.
      }
    }
  } restore{table, previous, was_filtered};
  // A filter hiding the rows that name the currency must not let it go,
  // nor a range confine the search.
  if (table.Filtered()) table.SetFiltered(false);
  if (table.Ranged()) table.CancelRange();
  table.CheckBrowseMode();
  if (!key.empty() && table.Handle() != nullptr && !table.Handle()->GetIsRemote() && index != previous)
    if (const std::optional<uint8_t> position = TextIndexPosition(*table.Handle(), index);
        position && *position != table.Handle()->GetIndexPos())
      return FoundThroughIndex(table, *position, key);
  if (index != previous) table.SetIndexName(index);
  return table.FindKey({nuxtor::Variant(key)});
}

bool CurrencyInUse(const std::string& code, const std::string& local, nuxtor::TNUXTORTable& products,
                   nuxtor::TNUXTORTable& customers, nuxtor::TNUXTORTable& suppliers) {
  if (code == local) return true;
  return ChecksFilter(products, "FI_KEYMONEDA", code) || ChecksFilter(customers, "FC_KEYMONEDA", code) ||
         ChecksFilter(suppliers, "FP_KEYMONEDA", code);
}
