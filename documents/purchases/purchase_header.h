// The header a supplier document hands to posting and printing, built
// without a display from the window's values and, for a document being
// posted or printed, from its totals window as the calculator holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/purchases/purchase_totals_calculator.h"
#include "documents/sales/sales_header_builder.h"  // TPorcentMonto

// LocatePorcent: an edit holding "%" gives origin 0, its value as the
// percentage and the amount beside it; any other origin 1, its value as
// the amount and the percentage beside it. The companion number is the
// calculator's.
TPorcentMonto LocatePorcent(const TPurchaseEdit& edit);

// What the order windows (purchase and service order) hold.
struct TOrderHeaderWindow {
  std::string NameDocumento;  // the counter field ("NO_ORDENCOMPRA")
  int32_t DepSource = 0;
  std::string DepSourceName;
  int32_t DepTarget = 0;
  std::string SupplierName;  // the supplier look-up's text
  int32_t MonedaOperacion = 0;
  std::string KeyProveedor;
  bool EnMonedaProveedor = false;  // combo visible and the supplier's currency chosen
  Currency FactorMonedaCurso;
};

// What the totals window gave back.
struct TPurchaseHeaderTotals {
  const PurchaseTotalsCalculator* Calc = nullptr;  // required
  int32_t ClasifyCode = 0;
  std::string Clasificacion;  // the classification look-up's text
  std::string Condiciones, CentroCosto, Contacto, Telefono;
  TDateTime FEmision = 0, FVencimiento = 0;  // 0: left as they are
  int32_t DiasVencimiento = 0;
  std::vector<std::string> Despacho, Comentario;  // the memos' lines
};

// Fills `h` (its StatusOp set): the window's part always; for status 1 or
// 4 a placeholder number (`random`, below 2147483647) the posting replaces
// by the counter's, and the totals' part when `totals` is given. Any other
// status is parked: "PENDIENTE".
void BuildPurchaseHeader(const TOrderHeaderWindow& window, const TPurchaseHeaderTotals* totals, int32_t random,
                         RegEncOperacion& h);
