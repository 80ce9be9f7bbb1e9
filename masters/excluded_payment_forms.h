// TExcludedPaymentForms: the payment forms a customer may not pay with, as
// a list of every payment form with a check per item, without its window.
// An exclusion is a row of SUsersFlag ("CLT" + customer code, "3", origin
// + "-" + code); the classic payment window refuses such a form for that
// customer.
//
// Invariants:
//  1. The list is the five fixed forms, then the SFormasPago rows that apply
//     to sales in table order; a row whose PG_CODE is not a whole number is
//     left out (the payment lines keep the code as a number).
//  2. HasChanged marks an item checked or unchecked since the list was last
//     cleared; loading and saving leave it as it is, and a save touches only
//     such items: showing another customer's list writes nothing.
#pragma once

#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

struct TNodoFormaPago {
  int Code = 0;
  int OrigenPago = 0;  // 0 the fixed forms, 1 a row of SFormasPago
  std::string Descripcion;
  bool HasChanged = false;
  bool Checked = false;  // excluded for the customer

  // FU_CODE: origin and code as decimal integers without padding ("1-7").
  std::string Key() const { return std::to_string(OrigenPago) + "-" + std::to_string(Code); }
};

// FU_CODEUSER of a customer's exclusions.
std::string ExclusionOwner(const std::string& customer_code);
inline constexpr const char* kExclusionKind = "3";

class TExcludedPaymentForms {
 public:
  std::vector<TNodoFormaPago> Items;

  // LoadFormasPago: the list afresh (invariant 1), nothing checked.
  // REQUIRES: `formas_pago` is open on SFormasPago.
  void LoadFormasPago(nuxtor::TNUXTORTable& formas_pago);
  // DisplayFormasDePago: each item checked exactly when its row exists.
  // REQUIRES: `flags` is open on SUsersFlag.
  void DisplayFormasDePago(nuxtor::TNUXTORTable& flags, const std::string& code);
  // SaveFormasDePago: for each changed item, deletes its row when it is
  // unchecked, inserts it when it is checked and missing.
  void SaveFormasDePago(nuxtor::TNUXTORTable& flags, const std::string& code);
  // CleanListaPagos: every item unchecked and unchanged.
  void CleanListaPagos();
  // ListaPagosClickCheck: the user set one item.
  void SetChecked(int index, bool checked);
  // Marcartodos1Click by tag: 0 uncheck, 1 check, 2 invert; every item
  // marked as changed.
  void Marcartodos(int tag);
};
