/*
 * Guards the return of purchased goods: it looks for an earlier return of the same origin document
 * to the same supplier, and any caption found sends the decision to the supervisor.
 */
#include "documents/purchases/kelvo_dev_compras_form.h"

#include <QLineEdit>

#include "core/data/data_modules.h"
#include "core/widgets/password_form.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "documents/purchases/purchase_return_rules.h"
#include "engine/dataset/nuxtor_table.h"

TKelvoDevComprasForm::TKelvoDevComprasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoComprasMercanciaForm(modules, _DevCompras, parent) {
  setObjectName("KelvoDevComprasForm");
}

bool TKelvoDevComprasForm::OkPasswordOperacion() {
  // Without a totals window there is no origin number to look up, so nothing is asked.
  if (TotalesCompra == nullptr) return true;
  const std::string origin = TotalesCompra->Edit_OrdenCompra->text().toStdString();
  nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  std::string caption;
  // The shared table is searched when it is already open; otherwise a private one is opened, and
  // it goes out of scope before the supervisor is asked.
  if (headers.Active()) {
    caption = DevolucionYaHechaCaption(headers, origin, KeyProveedor);
  } else {
    nuxtor::TNUXTORTable own;
    const TKelvoSettings& s = Settings();
    Modules().SistemaFiles.Openfiles(own, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                     &Modules().SistemaFiles.qzDataBaseI, true);
    caption = DevolucionYaHechaCaption(own, origin, KeyProveedor);
  }
  return caption.empty() || SupervisorDevolucion(caption);
}

bool TKelvoDevComprasForm::SupervisorDevolucion(const std::string& caption) {
  // Authorisation kind 3: a document returned again.
  return ::MasterPassWordTransaction(Modules(), caption, 3, SourceOperacion, this);
}
