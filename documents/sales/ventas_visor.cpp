// The customer pole display and the cash drawer of the sales window, over
// the display-free PoleDisplay and CashDrawer.
#include "core/settings.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/pole_display.h"
#include "fiscal/serial_port.h"

// Drives the two devices lazily: the display chain of port, line and PoleDisplay is built on first
// use, in that order because each takes a reference to the one before. A VisorVentas of 0 turns
// the display wrappers into no-ops.
PoleDisplay& TKelvoVentasForm::Visor() {
  if (visor_ == nullptr) {
    com_visor_ = std::make_unique<TSerialPort>();
    visor_line_ = std::make_unique<TSerialDeviceLine>(*com_visor_, PoleDisplay::kBaud, VisorVentas);
    visor_ = std::make_unique<PoleDisplay>(*visor_line_, VisorVentas);
  }
  return *visor_;
}

void TKelvoVentasForm::InitVisor() {
  if (VisorVentas != 0) Visor().InitVisor();
}

void TKelvoVentasForm::CloseVisor() {
  if (VisorVentas != 0) Visor().CloseVisor();
}

void TKelvoVentasForm::OutStringVisor(int line, const std::string& text) {
  if (VisorVentas != 0) Visor().OutString(line, text);
}

void TKelvoVentasForm::ActiveItemsVisor(bool flag, int line) {
  if (VisorVentas == 0) return;
  // The flag sends an empty item with zero amounts; without it, a line out of range or with no
  // item leaves the display alone.
  if (flag || line < 0 || line >= Lines.Count() || Lines.Entries[line].Item == nullptr) {
    if (flag) Visor().ActiveItemsVisor(true, "", Currency(), Currency());
    return;
  }
  const RegItemsProducto& item = *Lines.Entries[line].Item;
  Visor().ActiveItemsVisor(false, item.DetalleDescr.str(), item.Cantidad, item.PrecioDeVenta);
}

void TKelvoVentasForm::OpenGaveta(bool by_key) {
  CashDrawer drawer(GavetaDinero);
  if (drawer.PortFor(by_key) == 0) return;
  if (port_gaveta_ == nullptr) port_gaveta_ = std::make_unique<TSerialPort>();
  // The line is held in a member so the returned reference outlives the lambda; each call replaces
  // it over the same port object.
  drawer.OpenGaveta(by_key, [this](int port) -> TDeviceLine& {
    gaveta_line_ = std::make_unique<TSerialDeviceLine>(*port_gaveta_, CashDrawer::kBaud, port);
    return *gaveta_line_;
  });
}
