// TNUXTORTable: what the platform's data-provider layer asks of a table -
// its name, its default order, its indexes and key fields - and the
// parameters it hands in as a range.
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/db_defs.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_table.h"

namespace nuxtor {

namespace {

// True when the index has a field list and each of its fields is a field
// of `table`.
bool FitsTable(const TNUXTORTable& table, const TNUXTORIndexDef& index) {
  if (index.Options().Contains(ixExpression)) return false;
  const std::vector<std::string> names = SplitNameList(index.Fields());
  if (names.empty()) return false;
  for (const std::string& name : names)
    if (table.FindField(name) == nullptr) return false;
  return true;
}

bool SharesOption(TIndexOptions options, TIndexOptions types) {
  for (TIndexOption option : {ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained})
    if (options.Contains(option) && types.Contains(option)) return true;
  return false;
}

}  // namespace

void TNUXTORTable::PSSetCommandText(std::string_view text) {
  if (!text.empty()) SetTableName(text);
}

std::unique_ptr<TIndexDef> TNUXTORTable::PSGetDefaultOrder() {
  FIndexDefs.Update();
  const TNUXTORIndexDef* chosen = nullptr;
  if (!FIndexName.empty()) {
    if (FFieldsIndex) {
      chosen = FIndexDefs.GetIndexForFields(FIndexName, false);
    } else if (const int32_t position = FIndexDefs.IndexOf(FIndexName); position >= 0) {
      chosen = FIndexDefs.Items(position);
    }
    if (chosen != nullptr && !FitsTable(*this, *chosen)) chosen = nullptr;
  }
  for (TIndexOption wanted : {ixPrimary, ixUnique}) {
    for (int32_t i = 0; chosen == nullptr && i < FIndexDefs.Count(); ++i) {
      const TNUXTORIndexDef& index = *FIndexDefs.Items(i);
      if (index.Options().Contains(wanted) && FitsTable(*this, index)) chosen = &index;
    }
  }
  if (chosen == nullptr) return nullptr;
  auto copy = std::make_unique<TIndexDef>();
  copy->SetName(chosen->Name());
  copy->SetFields(chosen->Fields());
  copy->SetDescFields(chosen->DescFields());
  copy->SetOptions(chosen->Options());
  return copy;
}

void TNUXTORTable::PSGetIndexDefs(TIndexDefs& defs, TIndexOptions types) {
  FIndexDefs.SetUpdated(false);
  FIndexDefs.Update();
  defs.Clear();
  for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    const TNUXTORIndexDef& index = *FIndexDefs.Items(i);
    if (!FitsTable(*this, index) || (!types.Empty() && !SharesOption(index.Options(), types))) continue;
    defs.Add(index.Name(), index.Fields(), index.Options());
    defs.Items(defs.Count() - 1)->SetDescFields(index.DescFields());
  }
}

std::string TNUXTORTable::PSGetKeyFields() {
  if (!Exists()) return {};
  FIndexDefs.Update();
  for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
    const TNUXTORIndexDef& index = *FIndexDefs.Items(i);
    if (index.Options().Contains(ixUnique) && FitsTable(*this, index)) return index.Fields();
  }
  return {};
}

void TNUXTORTable::PSSetParams(const TNUXTORParams& params) {
  if (params.Count() > 0) {
    Open();
    // Key values by index field: a parameter counts for as many leading
    // key fields as it reaches; one naming a field outside the key sets no
    // bound.
    TKeyValues values;
    for (int32_t i = 0; i < params.Count(); ++i) {
      const TNUXTORParam& param = *params.Items(i);
      int32_t position = i;
      if (!param.Name().empty()) {
        position = -1;
        const TField* field = FieldByName(param.Name());
        for (int32_t k = 0; k < IndexFieldCount() && position < 0; ++k)
          if (IndexFields(k) == field) position = k;
        if (position < 0) continue;
      }
      if (position >= IndexFieldCount()) continue;
      if (static_cast<size_t>(position) >= values.size()) values.resize(static_cast<size_t>(position) + 1);
      values[static_cast<size_t>(position)] = param.Value();
    }
    SetRange(values, values);
  } else if (Active()) {
    CancelRange();
  }
  PSReset();
}

}  // namespace nuxtor
