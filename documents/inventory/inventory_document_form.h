// TKelvoInventarioDocumento: what the transfer, discharge and charge
// windows add alike to the item editor: entry in detailed units (the
// editor's "Detallado" switch shown, and the line's completion), the stock check that
// counts detailed units (transfer and discharge; the charge keeps the
// editor's), the "Detalle de Item" button on the window's item memo, and
// their tool bar of ten images.
#pragma once

#include "documents/framework/kelvo_traslados_form.h"

class TKelvoInventarioDocumento : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  TKelvoInventarioDocumento(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);

  QAction* MenuDetalleItem = nullptr;
  QAction* MenuDetallado = nullptr;  // the switch from the keyboard (menu "It&ems")

  void FormCreate() override;
  void LoadIconosFromResource() override;
  // Counts detailed units apart (transfer and discharge).
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) override;
  void CheckExistenciaItems(Currency quantity, bool& ok) override;
  // Completes the accepted line with its detailed units.
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  void ActiveBotonesProductos() override;

  // The window's product (the look-up it was chosen in); nullptr when none.
  nuxtor::TNUXTORTable* ProductoElegido();

 protected:
  // Whether the stock check counts detailed units (the charge: no).
  virtual bool ChequeoDetallado() const { return true; }
  // Whether a detailed line's cost is divided by the capacity (the charge's
  // cost field shows the unit's cost already).
  virtual bool DivideCosto() const { return true; }
  // Shows "Detallado" per AllowDetallados, disabled (FormShow).
  void MostrarDetallado();
  // The window's own part of its first showing (after the editor's).
  virtual void FormShowInventario() { MostrarDetallado(); }
  void showEvent(QShowEvent* event) override;

 private:
  bool inventario_created_ = false;
  bool inventario_shown_ = false;
};
