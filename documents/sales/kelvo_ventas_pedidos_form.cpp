/*
 * Registers the order window by class name and gives the shared document window its kind and
 * counter.
 */
#include "documents/sales/kelvo_ventas_pedidos_form.h"

#include "core/shell/window_factory.h"

void RegisterVentasPedidosForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasPedidosForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasPedidosForm(data, request.Owner);
                      }));
}

TKelvoVentasPedidosForm::TKelvoVentasPedidosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasDocumentoForm(modules, _Pedidos, "Menu_Pedidos", "NO_PEDIDO", parent) {
  setObjectName("KelvoVentasPedidosForm");
}

void TKelvoVentasPedidosForm::showEvent(QShowEvent* event) {
  TKelvoVentasDocumentoForm::showEvent(event);
  // Comes after the base handler, so the base's show steps have already run, and repeats with each
  // show event.
  PrepareModificarCorrelativo();
}
