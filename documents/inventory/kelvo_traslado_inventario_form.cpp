/*
 * Registers the transfer window with the window factory and builds it for kind _Traslados on top
 * of TKelvoInventarioDocumento, adding one user option when the form is created.
 */
#include "documents/inventory/kelvo_traslado_inventario_form.h"

#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"

void RegisterTrasladoInventarioForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoTrasladoInventarioForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoTrasladoInventarioForm(data, request.Owner);
                      }));
}

TKelvoTrasladoInventarioForm::TKelvoTrasladoInventarioForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoInventarioDocumento(modules, _Traslados, parent) {
  setObjectName("KelvoTrasladoInventarioForm");
}

void TKelvoTrasladoInventarioForm::FormCreate() {
  TKelvoInventarioDocumento::FormCreate();
  // The base FormCreate runs on each call, but AllowDetallados is read from the options once, so a
  // later call does not overwrite it.
  if (traslado_created_) return;
  traslado_created_ = true;
  AllowDetallados = UserOptions().TrasladosItemSpecial[5];
}
