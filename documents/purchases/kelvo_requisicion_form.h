// TKelvoRequisicionForm: the requisition (kind 30, counter
// "NO_REQUISICION"), an internal request for goods. A leaf of the item
// editor that differs from a transfer in: one warehouse, the first active
// one by description, chosen before the window shows and never shown; its
// own product filter (products and assemblies); lines in whole or detailed
// units with their long description; "Cargar" only from requisitions and
// quotation requests; and posting with status 4, which changes no stock:
// the document waits for its processing.
//
// The quotation request (TKelvoSolicitudCotizacionForm) derives from it.
#pragma once

#include "documents/framework/kelvo_traslados_form.h"

// Registers the window under "TKelvoRequisicionForm".
void RegisterRequisicionForm(TKelvoDataModules& modules);

// The product look-ups' filter: active products (all without `status_p`)
// that are products or assemblies, then `sub_filter`.
std::string FiltroProductosRequisicion(bool status_p, const std::string& sub_filter);

class TKelvoRequisicionForm : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  explicit TKelvoRequisicionForm(TKelvoDataModules& modules, QWidget* parent = nullptr,
                                 TOpInventario kind = _Requisiciones);

  void FormCreate() override;
  // Steps 1-7 of the set-up: the warehouse, the filters, the look-ups;
  // true (after message 9) without products, or without warehouses while
  // products without warehouse control are not allowed.
  bool NoShowModule(bool argument) override;
  // The quantity listed in the unit mode `flag` (InsideTheListDetallado).
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) override;
  void ActiveBotones() override;
  // The line's unit mode, factor 1 and capacity; a detailed line costs one
  // detailed unit. Always accepts.
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  int GetRealStatusOperacion() override { return 4; }
  void ActiveBotonesProductos() override;
  // "Cargar" offers requisitions and quotation requests only.
  void OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) override;
  void LoadIconosFromResource() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // The caption of the menu entry that opens the window.
  virtual std::string MenuEntry() const { return "Requisicion_Emitir"; }

 private:
  void FormShow();
  bool requisicion_created_ = false;
  bool requisicion_shown_ = false;
};
