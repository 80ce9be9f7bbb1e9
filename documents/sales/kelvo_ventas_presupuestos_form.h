// TKelvoVentasPresupuestosForm: the quote window, "Presupuestos " (kind 9,
// counter "NO_PRESUPUESTO", posted open). With AllowModificarPresupuesto a
// quote built from the lines of an open quote replaces it: it keeps the
// earlier quote's number (printed first without drawing one, posted
// without advancing the counter), and the earlier quote's header, lines and
// composite parts are deleted inside the new quote's posting, once its
// header and lines are written, so a failed print or posting loses nothing.
#pragma once

#include <optional>

#include "documents/sales/kelvo_ventas_documento_form.h"
#include "documents/sales/presupuesto_rules.h"

// Registers the quote window under "TKelvoVentasPresupuestosForm".
void RegisterVentasPresupuestosForm(TKelvoDataModules& modules);

class TKelvoVentasPresupuestosForm : public TKelvoVentasDocumentoForm {
  Q_OBJECT

 public:
  explicit TKelvoVentasPresupuestosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // Decides the replacement: the quote of the first line from an open
  // quote, whose number becomes the header's. Deletes nothing.
  bool ActivarModificacion(std::string& number);
  bool AntesDeImprimir() override;
  bool NumeroPropio() const override { return reemplazo_.has_value(); }
  void PasosFinales(std::vector<std::function<void(PostingRun&)>>& steps) override;
  void CleanTransaccion() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<TPresupuestoOriginal> reemplazo_;
};
