#include "masters/currency_use.h"

#include "engine/dataset/nuxtor_table.h"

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
  // A filter hiding the rows that name the currency must not let it go.
  if (table.Filtered()) table.SetFiltered(false);
  if (index != previous) table.SetIndexName(index);
  return table.FindKey({nuxtor::Variant(key)});
}

bool CurrencyInUse(const std::string& code, const std::string& local, nuxtor::TNUXTORTable& products,
                   nuxtor::TNUXTORTable& customers, nuxtor::TNUXTORTable& suppliers) {
  if (code == local) return true;
  return ChecksFilter(products, "FI_KEYMONEDA", code) || ChecksFilter(customers, "FC_KEYMONEDA", code) ||
         ChecksFilter(suppliers, "FP_KEYMONEDA", code);
}
