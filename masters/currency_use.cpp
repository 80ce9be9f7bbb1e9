#include "masters/currency_use.h"

#include "engine/dataset/nuxtor_table.h"

bool ChecksFilter(nuxtor::TNUXTORTable& table, const std::string& index, const std::string& key) {
  const std::string previous = table.IndexName();
  struct TRestore {
    nuxtor::TNUXTORTable& table;
    const std::string& index;
    ~TRestore() {
      try {
        table.CancelRange();
        table.SetFiltered(false);
        table.Refresh();
        table.SetFilter("");
        table.SetIndexName(index);
      } catch (...) {
        // Nothing can be reported from here; the table stays as far as it got.
      }
    }
  } restore{table, previous};
  // A filter hiding the rows that name the currency must not let it go.
  table.SetFiltered(false);
  table.SetIndexName(index);
  table.SetRange({nuxtor::Variant(key)}, {nuxtor::Variant(key)});
  table.First();
  return !table.Eof();
}

bool CurrencyInUse(const std::string& code, const std::string& local, nuxtor::TNUXTORTable& products,
                   nuxtor::TNUXTORTable& customers, nuxtor::TNUXTORTable& suppliers) {
  if (code == local) return true;
  return ChecksFilter(products, "FI_KEYMONEDA", code) || ChecksFilter(customers, "FC_KEYMONEDA", code) ||
         ChecksFilter(suppliers, "FP_KEYMONEDA", code);
}
