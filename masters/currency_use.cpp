#include "masters/currency_use.h"

#include <optional>
#include <strings.h>

#include "engine/cursor/data_cursor.h"
#include "engine/dataset/ansi_text.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/index_definition.h"

namespace {

// The first key field of the table's index `index`, and whether that index
// ignores case; nothing when the table has no such index.
struct TLeadingField {
  std::string Name;
  bool CaseInsensitive = false;
};

std::optional<TLeadingField> LeadingField(nuxtor::TNUXTORTable& table, const std::string& index) {
  nuxtor::TDataCursor* cursor = table.Handle();
  if (cursor == nullptr || index.empty()) return std::nullopt;
  const std::string wanted = nuxtor::Utf8ToAnsi(index);
  for (int32_t position = nuxtor::kPrimaryIndexPos + 1; position < nuxtor::kIndexSlotCount; ++position) {
    const nuxtor::TIndexDefinition& definition = cursor->GetIndexDefinition(position);
    if (definition.IndexName.size() != wanted.size() || strcasecmp(definition.IndexName.c_str(), wanted.c_str()) != 0)
      continue;
    const uint16_t field = definition.KeyFields[0];
    if (definition.KeyFieldCount == 0 || field < 1 || field > cursor->GetFieldCount()) return std::nullopt;
    return TLeadingField{nuxtor::AnsiToUtf8(cursor->GetFieldDefinition(field).FieldName), definition.KeyCaseInsensitive};
  }
  return std::nullopt;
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
  // Looked up through the index without making it the table's own: a
  // switch of the table's index, and back, costs two searches and two
  // record reads more than the look-up itself. The table keeps its index
  // and the row it stands on.
  // (A look-up compares case; an index that ignores it is switched to.)
  if (!key.empty())
    if (const std::optional<TLeadingField> field = LeadingField(table, index); field && !field->CaseInsensitive)
      return !table.Lookup(field->Name, nuxtor::Variant(key), field->Name).IsClear();
  if (index != previous) table.SetIndexName(index);
  return table.FindKey({nuxtor::Variant(key)});
}

bool CurrencyInUse(const std::string& code, const std::string& local, nuxtor::TNUXTORTable& products,
                   nuxtor::TNUXTORTable& customers, nuxtor::TNUXTORTable& suppliers) {
  if (code == local) return true;
  return ChecksFilter(products, "FI_KEYMONEDA", code) || ChecksFilter(customers, "FC_KEYMONEDA", code) ||
         ChecksFilter(suppliers, "FP_KEYMONEDA", code);
}
