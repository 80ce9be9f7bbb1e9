// PurchaseCurrency: the currency a supplier document is kept in, without
// the window: the local currency, or the supplier's own currency with its
// exchange factor (local units per unit of that currency), the two items of
// the currency combo, which header controls show, and the factor label.
//
// Invariants:
//  1. With the combo hidden the document is in the local currency: factor 1
//     and MonedaOperacion the local code (0 when it is not a number).
//  2. Choosing again a supplier in the same currency keeps the factor the
//     user typed; another currency brings its stored factor. A purchase
//     return (Devolucion) always takes the stored factor.
//  3. The factor edit is enabled only on item 1 and with ChangeFactor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// One row of Smoneda.
struct TMonedaCompra {
  int32_t Code = 0;           // FM_CODE
  std::string Descripcion;    // FM_DESCRIPCION
  std::string Simbolo;        // FM_SIMBOLO
  Currency Factor;            // FM_FACTOR
  bool Status = false;        // FM_STATUS: active
};

// The row of a currency code as it is stored in FP_MONEDA or the settings
// ("2"); nothing for a code that is not a number or not in the table.
using TBuscarMonedaCompra = std::function<std::optional<TMonedaCompra>(const std::string& code)>;

// Finds `code` in `monedas` (Smoneda, open) on its primary index, where the
// table is left.
std::optional<TMonedaCompra> BuscarMoneda(nuxtor::TNUXTORTable& monedas, const std::string& code);

class PurchaseCurrency {
 public:
  // ---- What the choice reads (the company's and the user's settings).
  bool ManageMonedas = false;
  std::string CodigoMonedaLocal;
  bool ChangeFactor = false;  // the user may edit the factor
  bool ShowShadow = false;
  // A purchase return: the currency's stored factor always, and with the
  // supplier's currency inactive only the combo is hidden, its label stays.
  bool Devolucion = false;

  // ---- What the window shows.
  std::array<std::string, 2> Items{"Moneda Local", "Moneda Transacción"};  // ComboMonedas
  int ItemIndex = -1;                 // −1: nothing selected
  bool ComboVisible = false;          // ComboMonedas
  bool LabelVisible = false;          // LabelMonedas ("Moneda :")
  bool ComboShadowVisible = false;    // ShapeMonedas
  bool HeaderGrown = false;           // header taller by the combo, the factor edit and 10
  bool FactorVisible = false;         // Edit_FactorCambio, its caption and Label_FactordeCambio
  bool FactorShadowVisible = false;   // Shape_FactorCambio
  bool FactorEnabled = false;
  Currency FactorEdit = kUno;         // Edit_FactorCambio's value
  std::string LabelFactordeCambio;    // "Factor de Cambio Actual : 36.5 US$"

  // ---- The document's currency.
  int32_t CodeMonedaCurso = 0;        // the supplier's currency when it is the document's, else 0
  std::string SimboloMonedaCurso;
  Currency FactorMonedaCurso = kUno;
  int32_t MonedaOperacion = 0;

  // ActiveGroupMonedas: after a supplier of FP_MONEDA `supplier_currency`
  // is chosen (and before the window shows).
  void ActiveGroupMonedas(const std::string& supplier_currency, const TBuscarMonedaCompra& find);
  // GroupMonedaClick: the document currency by ItemIndex.
  void GroupMonedaClick();
  // ComboMonedasCloseUp: item 0 when nothing is selected.
  void ComboMonedasCloseUp();
  // Edit_FactorCambioExit: the typed factor (kept to four decimals) and the
  // label rewritten.
  void FactorCambioExit(Currency typed);
  // The document is in the supplier's currency (combo shown on item 1).
  bool EnMonedaDelProveedor() const { return ComboVisible && ItemIndex == 1; }

 private:
  int32_t LocalCode() const;
  void RewriteLabel();
};
