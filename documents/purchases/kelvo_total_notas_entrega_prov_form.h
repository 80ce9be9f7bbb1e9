// TKelvoTotalNotasEntregaProvForm: the totals window of the supplier
// delivery note. On the supplier documents' totals window it asks for the
// supplier's document and control numbers, shows the open documents the
// lines came from, and calls the issue date the reception date. Both
// numbers are required, also for a preliminary print.
#pragma once

#include "documents/purchases/kelvo_total_compras_form.h"

class TKelvoTotalNotasEntregaProvForm : public TKelvoTotalComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoTotalNotasEntregaProvForm(TKelvoDataModules* modules, QWidget* parent = nullptr);

  QLineEdit *Edit_Documento, *Edit_OrdenCompra, *Edit_Control;
  QLabel* Label_Proveedor = nullptr;

  void InitFields() override;
  bool OkUpdate(bool force_true) override;

 protected:
  std::unique_ptr<TKelvoTotalComprasForm> NewInstance(QWidget* parent) override;
};
