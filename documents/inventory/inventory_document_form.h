// TKelvoInventarioDocumento: what the transfer, discharge and charge
// windows add alike to the item editor: entry in detailed units (the
// "Detallado" switch and the line's completion), the stock check that
// counts detailed units (transfer and discharge; the charge keeps the
// editor's), the "Detalle de Item" button on the window's item memo, and
// their tool bar of ten images.
#pragma once

#include "documents/framework/kelvo_traslados_form.h"

class TKelvoInventarioDocumento : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  TKelvoInventarioDocumento(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent = nullptr);

  QToolButton* B_DetalleItem = nullptr;
  QAction* MenuDetalleItem = nullptr;
  QAction* MenuDetallado = nullptr;  // the switch from the keyboard (menu "It&ems")
  // The mouse went down on "Detallado": its click has toggled it already.
  bool MouseActivo = false;

  void FormCreate() override;
  void LoadIconosFromResource() override;
  // Counts detailed units apart (transfer and discharge).
  Currency InsideTheList(const std::string& code, int32_t detail, int32_t warehouse, bool flag) override;
  void CheckExistenciaItems(Currency quantity, bool& ok) override;
  // Completes the accepted line with its detailed units.
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  void ActiveBotonesProductos() override;

  void B_DetalladoClick();
  void B_DetalladoMouseDown() { MouseActivo = true; }
  void B_DetalleItemClick();
  // The window's product (the look-up it was chosen in); nullptr when none.
  nuxtor::TNUXTORTable* ProductoElegido();

 protected:
  // Whether the stock check counts detailed units (the charge: no).
  virtual bool ChequeoDetallado() const { return true; }
  // Whether a detailed line's cost is divided by the capacity.
  virtual bool DivideCosto() const { return true; }
  // After the switch changed (the charge shows the unit's cost).
  virtual void DetalladoCambiado(bool down, Currency capacity) { (void)down, (void)capacity; }
  // Shows "Detallado" per AllowDetallados, disabled (FormShow).
  void MostrarDetallado();
  // The window's own part of its first showing (after the editor's).
  virtual void FormShowInventario() { MostrarDetallado(); }
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  bool inventario_created_ = false;
  bool inventario_shown_ = false;
};
