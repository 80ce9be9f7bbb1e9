// TKelvoVentasPedidosForm: the sales order window, "Pedidos " (kind 10,
// counter "NO_PEDIDO", posted open), with the number-change button.
#pragma once

#include "documents/sales/kelvo_ventas_documento_form.h"

// Registers the order window under "TKelvoVentasPedidosForm".
void RegisterVentasPedidosForm(TKelvoDataModules& modules);

class TKelvoVentasPedidosForm : public TKelvoVentasDocumentoForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasPedidosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};
