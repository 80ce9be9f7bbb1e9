// TqzFormasPagoClienteForm ("Excluir Formas de Pago"): the check list of
// every payment form for one customer, a view over TExcludedPaymentForms; a
// checked form is excluded. The customer's agreements editor creates it,
// loads it (DisplayFormasDePago), shows it, saves it inside the customer's
// save and frees it.
#pragma once

#include <string>

#include "core/widgets/eform.h"
#include "masters/excluded_payment_forms.h"

class QListWidget;
class QMenu;

namespace nuxtor {
class TNUXTORTable;
}

class TqzFormasPagoClienteForm : public TEForm {
  Q_OBJECT

 public:
  // The tables must be open on SFormasPago and SUsersFlag and outlive the
  // window.
  TqzFormasPagoClienteForm(nuxtor::TNUXTORTable& formas_pago, nuxtor::TNUXTORTable& users_flag,
                           QWidget* parent = nullptr);

  TExcludedPaymentForms& Forms() { return forms_; }
  QListWidget* ListaPagos = nullptr;
  QMenu* PopupMenu1 = nullptr;

  void LoadFormasPago();
  void DisplayFormasDePago(const std::string& code);
  void SaveFormasDePago(const std::string& code);
  void CleanListaPagos();
  // The pop-up menu's entries by tag: 0 uncheck, 1 check, 2 invert.
  void Marcartodos1Click(int tag);

 private:
  void ShowChecks();
  TExcludedPaymentForms forms_;
  nuxtor::TNUXTORTable& formas_pago_;
  nuxtor::TNUXTORTable& users_flag_;
  bool showing_ = false;
};
