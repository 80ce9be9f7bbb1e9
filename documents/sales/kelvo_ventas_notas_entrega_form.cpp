/*
 * Lets the window factory build the delivery-note window from its class name, and fixes the kind,
 * menu name and counter that the shared document window works with.
 */
#include "documents/sales/kelvo_ventas_notas_entrega_form.h"

#include "core/shell/window_factory.h"

void RegisterVentasNotasEntregaForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasNotasEntrega",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        // The lambda captures nothing: the modules arrive as an argument.
                        return new TKelvoVentasNotasEntrega(data, request.Owner);
                      }));
}

TKelvoVentasNotasEntrega::TKelvoVentasNotasEntrega(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasDocumentoForm(modules, _NEntregaClientes, "Menu_NotasdeEntrega", "NO_NOTAENTREGA", parent) {
  setObjectName("KelvoVentasNotasEntrega");
}
