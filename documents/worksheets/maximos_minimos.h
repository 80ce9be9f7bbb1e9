// The minimum/maximum sheet's computations and its apply, without a
// display: the levels a product has in its balance row of SFixed, the
// automatic levels from its monthly sales, the fill of one row per product
// and the apply of the changed rows.
//
// Invariants:
//  1. Every amount is a fixed-point Currency; the statistics' doubles enter
//     once, per month, through Currency::FromDouble.
//  2. The apply writes every changed row in one transaction: all rows or
//     none. Training mode writes nothing and succeeds.
//  3. A row's maximum is never below its minimum once posted (RaiseMaximo).
#pragma once

#include <cstdint>
#include <string>

#include "core/money.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_totalizar.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

struct TNivelesExistencia {
  Currency ExistMax, ExistMin, DiasEntrega, NoCompras;
  Currency Demanda;     // sum of the positive monthly units sold
  int NumeroMeses = 0;  // months with units sold above 0
  bool Found = false;   // the product has a balance row
};

// Nearest integer, halves to even.
Currency RedondeoPar(Currency value);

// GetMaximosMinimos: the balance row ('B', code) of `fixed`; all 0 when
// there is none. The units of month m are the double at offset
// 24 + 168 × m of FX_ESTADISTICA.
TNivelesExistencia GetMaximosMinimos(nuxtor::TNUXTORTable& fixed, const std::string& code);
// GetMinimosMaximosAutomatico with automatic on: the minimum from the
// delivery days and the demand per month, the maximum from the demand per
// purchase, both halves to even; the minimum at least 1, the maximum at
// least the minimum.
void NivelesAutomaticos(TNivelesExistencia& levels, Currency dias_entrega);
// The before-post rule: the maximum raised to the minimum.
void RaiseMaximo(nuxtor::TNUXTORTable& sheet);
// "Asignar": every row gets `minimo` and `maximo` (raised to the minimum)
// and is marked to be applied. `progress` gets each row's position.
void AsignarMaximosMinimos(nuxtor::TNUXTORTable& sheet, Currency minimo, Currency maximo,
                           const std::function<void(int32_t)>& progress = {});

// The fill of the minimum/maximum sheet: one row per product, lots and
// cells not expanded.
class TMaximosFill : public TWorksheetFill {
 public:
  TMaximosFill(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet);
  bool Automatico = false;  // "Activar Automático"
  bool OkParameters() override;
  void BuildNodoLocal(bool matrix_description, bool filling, const std::string& lot, const std::string& suffix,
                      int32_t lot_number, bool decimals, bool detail, bool lot_row, bool presentation) override;
};

// The apply ("Totalizar" of letter 'B'): every row marked to be applied
// writes its four values into its product's balance row; a product without
// one is skipped. One transaction.
class TMaximosPosting : public IWorksheetPosting {
 public:
  TMaximosPosting(TKelvoDataModules& modules, nuxtor::TNUXTORTable& sheet) : modules_(modules), sheet_(sheet) {}
  bool UpdateTransaccion(RegEncOperacion& header) override;
  // Rows written by the last apply; skipped ones (no balance row).
  int32_t Written = 0, Skipped = 0;
  // Advances per row read (the window's progress).
  std::function<void(int32_t)> Progress;

 private:
  TKelvoDataModules& modules_;
  nuxtor::TNUXTORTable& sheet_;
};
