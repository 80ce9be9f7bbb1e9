/*
 * Holds the table work and captions behind the seller screen as free functions with no shared
 * state. The tables come from the caller, and a failure leaves as an exception.
 */
#include "masters/seller_rules.h"

#include "core/data/table_state_guard.h"
#include "masters/master_in_use.h"
#include "engine/dataset/nuxtor_table.h"


std::string SellerButtonCaption(int tag, const std::string& name_comision, const std::string& text) {
  std::string name = name_comision;
  // A single colon is cut: "Zona:" with tag 10 gives "Ventas Zona", while "Zona::" would keep one.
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
  return AnyRowWith(customers, "FC_VENDEDOR", seller) || AnyRowWith(customers, "FC_COBRADOR", seller);
}

int DeleteSellerCommissions(nuxtor::TNUXTORTable& commissions, const std::string& seller) {
  TTableStateGuard guard(commissions);
  commissions.SetFiltered(false);
  commissions.SetIndexName("FCU_KEYVENDEDOR");
  commissions.Refresh();
  int deleted = 0;
  try {
    commissions.SetRange({nuxtor::Variant(seller)}, {nuxtor::Variant(seller)});
    // The loop has no Next(): deleting a row brings the following one under the cursor, so
    // stepping as well would skip rows.
    for (commissions.First(); !commissions.Eof(); ++deleted) commissions.Delete();
  } catch (...) {
    if (commissions.Ranged()) commissions.CancelRange();
    throw;
  }
  commissions.CancelRange();
  commissions.Refresh();
  return deleted;
}
