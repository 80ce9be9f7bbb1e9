// TTaxRateChange: what the tax-rate sheet does to one cost record when it
// is applied, without a display. Tax 1 or 2 takes a new rate or amount and
// every price level is worked again: "Ajustar precios de Venta" keeps the
// prices without tax and lets the totals follow; "Mantener precios de
// Venta" keeps the totals and works the prices without tax back from them.
// A level with a rounding kind has its total rounded, its price without
// tax derived from the rounded total and a one-cent remainder corrected;
// margins are on the price, cut to the margin decimals.
//
// Lots and offers are worked through the same record: their stored
// figures are put on level 1 (FillLote, FillOferta) and read back from it.
#pragma once

#include <array>

#include "core/cost_record.h"
#include "core/money.h"

// The figures of a lot row (Sinvlote) the sheet reads (not the price
// worksheet's TLotPrices, which holds other fields).
struct TTaxLotPrices {
  Currency Costo;          // FL_COSTO
  bool PorcentUtilidad = false;
  Currency Utilidad;
  Currency SinImpuesto;    // FL_PRECIOSINIMPUESTO
  Currency Impuesto1, Impuesto2;
  Currency Precio;         // FL_PRECIO
  int TipoRound = 0;
};

// The figures of an offer row (SInvOferta) the sheet reads.
struct TOfferPrices {
  Currency PrecioDesc;  // FO_PRECIODESC
  Currency Impuesto1, Impuesto2;
  Currency Total;       // FO_MTOTOTAL
  int TipoRound = 0;
};

class TTaxRateChange {
 public:
  int Tax = 1;             // the tax changed: 1 or 2
  Currency Value;          // "Nuevo Valor :"
  bool Percent = true;     // its text carries "%"
  bool Mantener = false;   // "Mantener precios de Venta"
  bool Impuesto1 = false;  // the company's taxes that are on
  bool Impuesto2 = false;
  // The levels that have a name (PreciosInv); the others are left alone.
  std::array<bool, kPriceLevels> Levels{true, true, true, true, true, true};

  // The sheet's filter: an exempt product needs `exentos`, one not exempt
  // whose rate is 0 needs `todos`.
  static bool Listed(const RegCostos& record, int tax, bool exentos, bool todos);

  // Tax `Tax` of `record` set (applying, not exempt, the new value) and
  // every named level worked again (see above).
  void Apply(RegCostos& record) const;

  // The lot's costs and level 1 put on `record` (its other levels stay).
  static void FillLote(RegCostos& record, const TTaxLotPrices& lot);
  // The offer's level 1 put on `record`, its costs 0.
  static void FillOferta(RegCostos& record, const TOfferPrices& offer);

 private:
  struct TTotals {
    Currency Monto;    // the fixed tax amounts that apply
    Currency Porcent;  // the percentages that apply
  };
  TTotals ActiveTaxes(const RegCostos& record) const;
  // Both taxes of `level` from its price without tax, its total, and with
  // `round` its rounding kind applied.
  void AjustarImpuesto(RegCostos& record, bool round, int level) const;
  void AplicarRedondeo(RegCostos& record, int level, const TTotals& totals) const;
  void AjustaMargenCostoPromedio(RegCostos& record, int level) const;
};

// The price without tax inside `total`: the fixed amounts taken off, then
// divided by 1 + the percentages, cut to the amount decimals.
Currency PriceWithoutTaxes(Currency total, Currency monto, Currency porcent);
