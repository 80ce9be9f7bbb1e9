// The period closing's row steps: the running totals, agreements, lots and
// offers (TCierreTotales); receivables, payables and withholdings
// (TCierreCuentas); documents, cash closings and the purges after the rows
// (TCierreDocumentos).
#pragma once

#include "closing/cierre_cuentas.h"
#include "closing/cierre_documentos.h"
#include "closing/cierre_steps.h"
#include "closing/cierre_totales.h"

class TCierrePasos : public TCierreSteps {
 public:
  explicit TCierrePasos(TSistemaFiles& sistema) : totales_(sistema), cuentas_(sistema), documentos_(sistema) {}
  std::vector<std::string> Tables() const override;
  void Row(int index, TCierreContext& context) override;
  void AfterRows(TCierreContext& context) override { documentos_.AfterRows(context); }
  TCierreTotales& Totales() { return totales_; }
  TCierreCuentas& Cuentas() { return cuentas_; }
  TCierreDocumentos& Documentos() { return documentos_; }

 private:
  TCierreTotales totales_;
  TCierreCuentas cuentas_;
  TCierreDocumentos documentos_;
};
