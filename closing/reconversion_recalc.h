// The recalculations after the conversion (steps 7, 8, 10 and 11 of a
// run), on the folder being converted. Each deletes, clears or recomputes
// from converted rows, so it can be redone after a stop with the same
// result: the run makes each one a unit of its journal and a resume redoes
// an unfinished one.
#pragma once

#include <string>

#include "closing/reconversion_journal.h"

namespace nuxtor {
class TNUXTORTable;
}
struct TReconversionContext;

// The summary row of the banks.
inline constexpr int kResumenBancos = 0;

class TReconversionRecalc {
 public:
  explicit TReconversionRecalc(TReconversionContext& context) : context_(context) {}

  // 7: the open quotes, orders, purchase orders and service orders chosen
  // "Eliminar": their items hidden, their headers deleted.
  void AnularOperacionesEnTransito();
  // 8: the committed quantities of deleted orders and purchase orders.
  void AnularExistenciaTransito();
  // 10: every account's balances from its transactions; the after figure of
  // the banks' row covers the accounts in the local currency.
  TUnitFigures RecalcularSaldosDeBanco();
  // 11: the rounding difference of each bank voucher's lines.
  void RecalcularComprobantesContables();

 private:
  bool Open(nuxtor::TNUXTORTable& table, const std::string& name) const;
  void Line(const std::string& text) const;

  TReconversionContext& context_;
};
