// TKelvoDevComprasForm: the return of purchased goods to their supplier
// (kind 7), the purchase window with the return's differences: its counter
// ("NO_NOTASDEBITOPROV" when returns share the supplier debit notes'
// numbers, else "NO_DEVOLUCIONCOMPRA"), its options, the origin documents
// of its lines, the supervisor's question for a document already returned
// to the same supplier, and its totalling (no period override, payment
// references of module 7, no advance, the debit note by "EmitirCheque").
#pragma once

#include "documents/purchases/kelvo_compras_mercancia_form.h"

class TKelvoDevComprasForm : public TKelvoComprasMercanciaForm {
  Q_OBJECT

 public:
  explicit TKelvoDevComprasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // OkPasswordOperacion: false when the origin was returned already to the
  // supplier and the supervisor refused.
  bool OkPasswordOperacion() override;
  // The supervisor's window with `caption`, authorisation kind 3.
  virtual bool SupervisorDevolucion(const std::string& caption);
};
