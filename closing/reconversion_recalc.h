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
  // 9: the totals of every document not kept in a foreign currency from
  // its items (RecalcularOperacionesInventario).
  void RecalcularOperacionesInventario();
  // RecalcularValoresItems: the header (in edit state) of `headers` from
  // its items in the open `items`, by its category.
  void RecalcularValoresItems(nuxtor::TNUXTORTable& headers, nuxtor::TNUXTORTable& items, int category);
  // ResultTipo: 1 kind 4, 2 purchases, 3 sales, else 0.
  static int ResultTipo(int kind);
  // 10: every account's balances from its transactions; the after figure of
  // the banks' row covers the accounts in the local currency.
  TUnitFigures RecalcularSaldosDeBanco();
  // 11: the rounding difference of each bank voucher's lines.
  void RecalcularComprobantesContables();

 private:
  bool Open(nuxtor::TNUXTORTable& table, const std::string& name) const;
  void Line(const std::string& text) const;

  TReconversionContext& context_;
  // SUMARFLETEIMP1COMPRAS, …2COMPRAS, …1VENTAS, …2VENTAS of SSistema.
  bool flete_[4] = {};
};
