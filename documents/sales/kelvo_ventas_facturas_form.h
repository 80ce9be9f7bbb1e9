// TKelvoVentasFacturasForm: the invoice window, "Facturas " (kind 11,
// counter "NO_FACTURA"), a thin leaf of the sales entry window: it copies
// the user's invoice policy at creation, shows five grid columns and the
// weight labels, and assigns its function keys at show. Totalling the
// invoice is reached through TotalizaLaTransaccion.
#pragma once

#include "documents/sales/kelvo_ventas_form.h"

// Registers the invoice window under "TKelvoVentasFacturasForm".
void RegisterVentasFacturasForm(TKelvoDataModules& modules);

class TKelvoVentasFacturasForm : public TKelvoVentasForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasFacturasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  void FormCreate() override;
  void ActiveBotones() override;
  // The leaf keeps its maximum discounts: the customer's when above 0,
  // else the user's.
  void InitDescuentosMaximos(Currency maximum) override;
  // Totalling the invoice is not built in this version: the stand-in says so.
  void TotalizaLaTransaccion() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool invoice_created_ = false;
  bool invoice_shown_ = false;
};
