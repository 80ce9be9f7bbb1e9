/*
 * Registers and runs the quote window, including the replacement of an open quote by a new one.
 * ActivarModificacion picks the quote to replace and keeps it in reemplazo_, which the other
 * overrides read. The decision has to be made before printing and posting, because PasosFinales
 * adds its deletion step only when a replacement is held. CleanTransaccion drops it, so the next
 * document starts without one.
 */
#include "documents/sales/kelvo_ventas_presupuestos_form.h"

#include <QProgressBar>
#include <QWidget>

#include "core/data/data_modules.h"
#include "core/shell/window_factory.h"
#include "documents/posting/posting_run.h"

void RegisterVentasPresupuestosForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasPresupuestosForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasPresupuestosForm(data, request.Owner);
                      }));
}

TKelvoVentasPresupuestosForm::TKelvoVentasPresupuestosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasDocumentoForm(modules, _Presupuestos, "Menu_Presupuestos", "NO_PRESUPUESTO", parent) {
  setObjectName("KelvoVentasPresupuestosForm");
}

void TKelvoVentasPresupuestosForm::showEvent(QShowEvent* event) {
  TKelvoVentasDocumentoForm::showEvent(event);
  PrepareModificarCorrelativo();
}

bool TKelvoVentasPresupuestosForm::ActivarModificacion(std::string& number) {
  // Cleared before the checks, so an earlier choice cannot survive a refusal below.
  reemplazo_.reset();
  if (!AllowModificarPresupuesto) return false;
  reemplazo_ = PresupuestoAReemplazar(Lines.Entries);
  if (!reemplazo_) return false;
  // The header takes at most the first 20 characters of the earlier number.
  number = reemplazo_->Numero.substr(0, 20);
  return true;
}

bool TKelvoVentasPresupuestosForm::AntesDeImprimir() {
  std::string number;
  if (ActivarModificacion(number)) PrintEncabezado.NumeroDocumento = number;
  return true;
}

void TKelvoVentasPresupuestosForm::PasosFinales(std::vector<std::function<void(PostingRun&)>>& steps) {
  if (!reemplazo_) return;
  // The step keeps its own copy of the quote, so resetting reemplazo_ before it runs does not
  // change what gets deleted.
  const TPresupuestoOriginal q = *reemplazo_;
  steps.push_back([this, q](PostingRun&) {
    TDataModuleTrans& trans = Modules().DataModuleTrans;
    DeletePresupuestoOriginal(trans.FTI_OPERACIONINV, trans.FTI_ITEMSVTA, &trans.FTI_PARTES, q,
                              [this](int total, int done) { ActiveProgressBar(total, done, windowTitle().toStdString()); });
    PanelProgress->hide();
  });
}

void TKelvoVentasPresupuestosForm::CleanTransaccion() {
  TKelvoVentasDocumentoForm::CleanTransaccion();
  reemplazo_.reset();
}
