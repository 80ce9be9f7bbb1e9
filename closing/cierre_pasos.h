// The period closing's row steps as this build has them: the running
// totals, agreements, lots and offers (TCierreTotales). The documents, cash
// closings, receivables, payables and withholdings (rows 2, 3, 10 and the
// purges after the rows) are not built yet: Missing() names them, so the
// closing refuses before writing anything.
#pragma once

#include "closing/cierre_steps.h"
#include "closing/cierre_totales.h"

class TCierrePasos : public TCierreSteps {
 public:
  explicit TCierrePasos(TSistemaFiles& sistema) : totales_(sistema) {}
  std::string Missing() const override { return "documentos, cierres de caja, cuentas por cobrar y por pagar"; }
  std::vector<std::string> Tables() const override { return {}; }
  void Row(int index, TCierreContext& context) override;
  void AfterRows(TCierreContext&) override {}
  TCierreTotales& Totales() { return totales_; }

 private:
  TCierreTotales totales_;
};
