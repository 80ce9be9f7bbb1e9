#include "masters/seller_rules.h"

#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Whether a row passes "field = code"; the filter is cleared on every path.
bool AnyWith(nuxtor::TNUXTORTable& customers, const char* field, const std::string& code) {
  TTableStateGuard guard(customers);
  const nuxtor::TFilterOptions options = customers.FilterOptions();
  struct TClear {
    nuxtor::TNUXTORTable& table;
    nuxtor::TFilterOptions options;
    ~TClear() {
      try {
        table.SetFiltered(false);
        table.SetFilter("");
        table.SetFilterOptions(options);
        table.Refresh();
      } catch (...) {
        // The guard puts back what it can; nothing is reported from here.
      }
    }
  } clear{customers, options};
  customers.SetOnFilterRecord(nullptr);
  customers.SetFilterOptions({nuxtor::foNoPartialCompare});
  customers.SetFilter(std::string(field) + " = " + FilterLiteral(code));
  // What other stations posted, read before the filter applies (refreshing
  // a filtered table would make one more pass over it).
  customers.Refresh();
  customers.SetFiltered(true);
  customers.First();
  return !customers.Eof();
}

}  // namespace

std::string SellerButtonCaption(int tag, const std::string& name_comision, const std::string& text) {
  std::string name = name_comision;
  if (!name.empty() && name.back() == ':') name.pop_back();
  switch (tag) {
    case 10: return "Ventas " + name;
    case 11: return "Cobranzas " + name;
    case 12: return name + " por Volúmen";
    case 13: return "Utilidad " + name;
    default: return text;
  }
}

bool SellerHasCustomers(nuxtor::TNUXTORTable& customers, const std::string& seller) {
  return AnyWith(customers, "FC_VENDEDOR", seller) || AnyWith(customers, "FC_COBRADOR", seller);
}

int DeleteSellerCommissions(nuxtor::TNUXTORTable& commissions, const std::string& seller) {
  TTableStateGuard guard(commissions);
  commissions.SetFiltered(false);
  commissions.SetIndexName("FCU_KEYVENDEDOR");
  commissions.Refresh();
  int deleted = 0;
  try {
    commissions.SetRange({nuxtor::Variant(seller)}, {nuxtor::Variant(seller)});
    for (commissions.First(); !commissions.Eof(); ++deleted) commissions.Delete();
  } catch (...) {
    if (commissions.Ranged()) commissions.CancelRange();
    throw;
  }
  commissions.CancelRange();
  commissions.Refresh();
  return deleted;
}
