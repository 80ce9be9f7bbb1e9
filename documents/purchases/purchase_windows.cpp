/*
 * Ties window class names to the code that creates the purchase windows. One call hands the window
 * factory a name and a creator for five forms, then registers the import sheets. A later request
 * that names one of these classes can be answered with a new form over the shared data modules.
 */
#include "documents/purchases/purchase_windows.h"

#include "core/shell/window_factory.h"
#include "documents/purchases/kelvo_compras_mercancia_form.h"
#include "documents/purchases/kelvo_dev_compras_form.h"
#include "documents/purchases/kelvo_nentrega_proveedor_form.h"
#include "documents/purchases/kelvo_ordenes_compras_form.h"
#include "documents/purchases/kelvo_ordenes_servicio_form.h"
#include "documents/purchases/planilla_importacion_form.h"

void RegisterPurchaseWindows(TKelvoDataModules& modules) {
  // The string is the key for this class, so it has to agree with the name that callers put in
  // their request. The lambda captures nothing: the modules and the request reach it as arguments
  // when it runs, and the form is created with request.Owner.
  RegisterWindowClass("TKelvoComprasMercanciaForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoComprasMercanciaForm(data, request.Owner);
                      }));
  RegisterWindowClass("TKelvoDevComprasForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoDevComprasForm(data, request.Owner);
                      }));
  RegisterWindowClass("TKelvoOrdenesComprasForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoOrdenesComprasForm(data, request.Owner);
                      }));
  RegisterWindowClass("TKelvoOrdenesServicioForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoOrdenesServicioForm(data, request.Owner);
                      }));
  RegisterWindowClass("TKelvoNEntregaProveedorForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoNEntregaProveedorForm(data, request.Owner);
                      }));
  // The purchase browsers show stored sheets through these.
  RegisterImportSheets();
}
