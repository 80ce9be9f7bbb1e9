// TKelvoVentasNotasEntrega: the customer delivery-note window, "Notas de
// Entrega " (kind 13, counter "NO_NOTAENTREGA", posted open): the totals
// window shows the lines' source documents; the browser of earlier
// documents opens on open quotes.
#pragma once

#include "documents/sales/kelvo_ventas_documento_form.h"

// Registers the delivery-note window under "TKelvoVentasNotasEntrega".
void RegisterVentasNotasEntregaForm(TKelvoDataModules& modules);

class TKelvoVentasNotasEntrega : public TKelvoVentasDocumentoForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasNotasEntrega(TKelvoDataModules& modules, QWidget* parent = nullptr);

  bool CadenaEnTotales() const override { return true; }
  void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) override {
    kinds.Include(_Presupuestos);
    statuses.Include(4);
  }
};
