// TReconversionSummary: the five control totals of a reconversion run
// (banks, inventory, receivables, payables, bank entries), before and after
// the conversion, and their difference. The run's units collect the figures
// (each unit's are in its journal "fin" line), so a resumed run's totals are
// whole; the summary only adds them up and shows them.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "closing/reconversion_journal.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}
struct TReconversionContext;

// Rows 0 and 1 are fed by the bank and fixed-balances units.
inline constexpr int kResumenCobrar = 2;
inline constexpr int kResumenPagar = 3;
inline constexpr int kResumenConceptos = 4;
inline constexpr int kResumenFilas = 5;

struct TResumenFila {
  int Row = 0;
  std::string Descripcion;
  Currency Antes, Despues;
};

class TReconversionSummary {
 public:
  // The five rows in their order, totals zero.
  TReconversionSummary();

  void CreateNodoResumen(int row, const std::string& description);
  // Phase 0 adds to the before total, 1 to the after total.
  void IncludeResumen(int phase, int row, Currency value);
  // Every row's totals from `total` (the run's sums over its units).
  void Load(const std::function<std::pair<Currency, Currency>(int)>& total);

  const std::vector<TResumenFila>& Rows() const { return rows_; }
  // Before ÷ factor − after.
  static Currency Diferencia(const TResumenFila& row, double factor);
  // The three figures of a row as "%18.2N" prints them, trimmed.
  static std::vector<std::string> Figuras(const TResumenFila& row, double factor);

  // The record's figure for rows 2 to 4 (a receivable of transaction 1-3, a
  // payable of 1, 3 or 5, a bank entry of type 0 below zero, as a positive
  // value) added to the before or after total of `figures`.
  static void AddRecordFigures(nuxtor::TNUXTORTable& record, bool after, TUnitFigures& figures);
  // Row 0's before total: each local-currency account's FX_SALDOMONEDAEXT
  // of its fixed-balances row of type "6" (accounts without one add 0).
  static TUnitFigures BancosAntes(TReconversionContext& context);

 private:
  std::vector<TResumenFila> rows_;
};
