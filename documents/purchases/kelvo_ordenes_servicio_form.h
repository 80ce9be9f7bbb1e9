// TKelvoOrdenesServicioForm: the service order (kind 23, counter
// NO_ORDENSERVICIO). It orders services (classification 1) from a supplier
// and goes the purchase order's road unchanged: entry, totals window,
// header, posting open (status 4), printing. It differs in its options
// (OrdenServicioOptions), its product filter and kinds, and the totals
// layout it keeps (entry 14, its own masks).
#pragma once

#include "documents/purchases/kelvo_ordenes_compras_form.h"

class TKelvoOrdenesServicioForm : public TKelvoOrdenesComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoOrdenesServicioForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  void FormCreate() override;
  void SetFilterString(std::string& filter) override;

 protected:
  void CargarOpciones() override;
  void MascarasPorDefecto(int32_t& shown, int32_t& read_only) const override;
  void GuardarMascaras(int32_t shown, int32_t read_only) override;
};
