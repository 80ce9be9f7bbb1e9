// The price worksheet's computation for one product, lot or presentation:
// the chosen adjustment on the checked levels, the taxes, the rounding of
// the price with tax, the one-cent correction and the margins. No display:
// the window hands in its inputs, the record comes back adjusted.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/cost_record.h"
#include "core/money.h"

// The window's inputs, as the parameter panel fixed them.
struct TPriceAdjustInputs {
  std::array<std::string, kPriceLevels> Amounts{};  // "10%" a percentage, "5" an amount
  std::array<bool, kPriceLevels> Checked{};
  std::array<int, kPriceLevels> BaseLevel{};  // 0-based level an increase starts from
  int BaseCosto = 0;  // 0 average, 1 current, 2 reference, 3 the greatest of them
  bool Redondeo = false;
  int TipoRedondeo = 0;
  Currency FactorCambio;
  int TipoAjuste = 0;  // 0 up, 1 down, 2 margins, 3 cents, else the optional kinds
  int IndexAjusteCambio = -1;
  int IndexAjusteCompuestoBs = -1;
  int IndexAjusteCompuestoDlr = -1;
  bool NoChangeMade = false;
  bool FijarAjustesEnabled = false;
  bool ApplyImportada = false;
  int ActivePrices = kPriceLevels;  // named levels
};

class TPriceAdjuster {
 public:
  // Sums a composite's parts into the record (the part table lives with the
  // worksheet); called for the composite kinds only.
  using CompositeSum = std::function<void(RegCostos&)>;

  TPriceAdjuster(RegCostos& costos, const TPriceAdjustInputs& inputs) : c_(costos), in_(inputs) {}

  // False only when the cents kind found no cents (the row is not inserted).
  bool PerformIncremento(int manejo, const CompositeSum& composite = {});
  // The same on the record's foreign-currency view.
  bool PerformIncrementoEnOtraMoneda(int manejo, const CompositeSum& composite = {});

  void IncrementaPrecio(int sign);
  void IncrementaUtilidad();
  bool EliminarCentimos();
  void IncrementaFactorCambio();
  void AjustarImpuesto(bool round);
  void AplicarRedondeo(int level, int kind, Currency total);
  void AjustaMargenCostoPromedio(bool restore);

  int MaxPrices() const { return max_prices_; }

 private:
  bool Checked(int level) const { return level < max_prices_ && in_.Checked[level]; }
  Currency Margin(const RegUnPrecio& price) const;

  RegCostos& c_;
  const TPriceAdjustInputs& in_;
  int max_prices_ = kPriceLevels;
  Currency costo_promedio_save_;
  Currency total_porcent_;
  Currency total_monto_;
};

// A lot row's stored prices (`Sinvlote`), as the row reads them.
struct TLotPrices {
  Currency Costo, CostoImportado;
  bool PorcentUtilidad = false, PorcentUtilidadImp = false;
  Currency Utilidad, UtilidadImportado, PrecioSinImpuesto, MontoImpuesto1, MontoImpuesto2, Precio, PrecioImportado;
  uint8_t TipoRound = 0;
};

// A presentation row's stored price (`SInvOferta`) and the product's capacity.
struct TPresentationPrice {
  Currency UndDescarga;
  int TipoOferta = 0;  // 1: the units are a fraction of the capacity
  Currency Capacidad;
  Currency PrecioDesc, MtoImpuesto1, MtoImpuesto2;
  bool Impuesto1Visible = false, Impuesto2Visible = false;
  uint8_t TipoRound = 0;
};

// The product's record made a lot row's: its levels cleared, the lot's cost
// as every cost and its stored prices as level 1.
void FillLotePrecios(RegCostos& costos, const TLotPrices& lot);
// The product's record made a presentation row's: the costs are the
// presentation's units of the product's (or, for a lot-managed product, of
// the highest lot cost `mayor_costo_lote`), the stored price level 1.
void FillPresentacion(RegCostos& costos, const TPresentationPrice& presentation, bool lot_managed,
                      Currency mayor_costo_lote);

// An amount edit's text read as its value; `percent` tells whether it holds "%".
Currency AmountOfText(const std::string& text, bool& percent);

// The foreign view's results written back: only the foreign margin, its
// kind and the foreign price of each level change in `target`.
void WriteBackForeign(const RegCostos& computed, RegCostos& target);
