#include "documents/sales/kelvo_ventas_facturas_form.h"

#include <QLabel>

#include "core/widgets/kelvo_lookup_combo.h"

#include "core/menu_tables.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_prop.h"

void RegisterVentasFacturasForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasFacturasForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasFacturasForm(data, request.Owner);
                      }));
}

void TKelvoVentasFacturasForm::FormCreate() {
  TKelvoVentasForm::FormCreate();
  if (invoice_created_) return;
  invoice_created_ = true;
  PrxDocumento = "NO_FACTURA";
  SourceOperacion = _Ventas;
  setWindowTitle(QString::fromStdString(MenuCaption("Menu_Facturas")));
  Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
  ApplyPolicy(TSalesPolicy::FromUserOptions(_Ventas));
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  TitElementos = 5;
  PrepareGrid();
  DisplayPesoTransaccion();
}

bool TKelvoVentasFacturasForm::NoShowModule(bool argument) {
  // The fiscal menu right after creation; a damaged station file raises to
  // the shell's handler and the window does not open.
  InitMenuFiscal(true);
  return TKelvoVentasForm::NoShowModule(argument);
}

void TKelvoVentasFacturasForm::ActiveBotones() {
  TKelvoVentasForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuCaption("Menu_Facturas")));
}

void TKelvoVentasFacturasForm::InitDescuentosMaximos(Currency maximum) {
  if (maximum > Currency()) {
    MaxDescuentoParcial = MaxDescuentoGlobal = maximum;
    return;
  }
  const RegUsersOtros& r = UserOptions().SpecialFacturaItem;
  MaxDescuentoParcial = r.T_MaxDescuentoParcial;
  MaxDescuentoGlobal = r.T_MaxDescuentoGlobal;
}

void TKelvoVentasFacturasForm::showEvent(QShowEvent* event) {
  TKelvoVentasForm::showEvent(event);
  if (invoice_shown_) return;
  invoice_shown_ = true;
  LoadBotonesSource(false, true, ComponentTag(this));
}
