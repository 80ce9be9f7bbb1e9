// TTemplatePrices: the six prices of a sales template without a display.
// A line carries two cost records, the working one (its six levels are the
// line's prices in the template) and the reference one ("Restablecer"
// brings it back); the template's own price set is summed from its lines.
//
// Invariants:
//  1. Every price set handed out for storage has each level's TotalPrecio
//     equal to SinImpuesto + MtoImpuesto1 + MtoImpuesto2 (PriceSetImage).
//  2. An adjustment of a level priced at zero is refused and changes
//     nothing (it would drop every line to 0 and load the target on one).
//  3. Amounts are cut to the amount decimals half up; quantities and
//     products are four-decimal Currency, never binary floating point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"

inline constexpr const char* kMsgAjusteEnCero = "No es posible ajustar un precio en cero.";
inline constexpr size_t kPriceSetSize = kPriceLevels * kRegUnPrecioSize;

using TPriceSet = std::array<RegUnPrecio, kPriceLevels>;

// The company's tax settings and the options the template prices use.
struct TTemplateTaxRules {
  bool Impuesto1 = false, Impuesto2 = false;
  bool PorcentImpuesto1 = true, PorcentImpuesto2 = true;
  Currency MtoIva1, MtoIva2;
  bool SobreBaseImponible = false;  // item taxes on the taxable base
  Currency FactorAplicar;           // foreign currency factor, 0 when none
  // From the company settings (the taxable-base option is the caller's).
  static TTemplateTaxRules FromSettings(bool sobre_base);
};

// A sale presentation of an average-cost product (SInvOferta).
struct TTemplatePresentation {
  int32_t Code = 0;
  std::string Descripcion{};
  Currency Unidades{};  // units per presentation, already divided by the capacity
  Currency PrecioDesc{}, MtoImpuesto1{}, MtoImpuesto2{};
};

// A lot of a product (Sinvlote).
struct TTemplateLot {
  std::string Lote{};
  int32_t Random = 0;
  Currency Costo{}, PrecioSinImpuesto{}, MtoImpuesto1{}, MtoImpuesto2{}, PrecioImportado{};
};

// A product as the template prices read it.
struct TTemplateProduct {
  std::string Codigo{}, Descripcion{};
  int32_t Manejo = 0;  // FI_MANEJOINVENTARIO: 0 average cost, 1 lots, 2 size and colour
  bool Decimales = false;
  Currency Capacidad{};
  RegCostos Costos{};  // the current cost record
};

// One line of a template being edited.
struct TTemplateLine {
  std::string Codigo, Descripcion;
  Currency Cantidad;
  RegCostos CostoProducto;  // working record: its levels are the line's prices
  RegCostos CostoOrigen;    // reference record: what "Restablecer" restores
  std::string CodePresenta;  // presentation number, lot or size/colour text
  int32_t OrigenAutoInc = 0;
  Currency PorcentIVA1, PorcentIVA2;
  int32_t OldNodo = 0;  // stored FPD_AUTO; 0 for a new line
};

// A stored line (SPlantillaVentasDetalle) as the price reads need it.
struct TStoredTemplateLine {
  std::string Producto{};
  Currency Cantidad{};
  std::string CodePresenta{};
  int32_t OrigenAuto = 0;
  TPriceSet Costos{};
  int32_t Auto = 0;
};

// Current product data behind the price reads.
class ITemplatePriceSource {
 public:
  virtual ~ITemplatePriceSource() = default;
  virtual std::optional<TTemplateProduct> Product(const std::string& code) = 0;
  virtual std::optional<TTemplatePresentation> Presentation(const std::string& product, const std::string& code) = 0;
  virtual std::optional<TTemplateLot> Lot(const std::string& product, const std::string& lot, int32_t random) = 0;
};

// Units a presentation discharges: FO_UNDDESCARGA, divided by the capacity
// when the offer kind is not 0 (0 for a capacity of 0).
Currency PresentationUnits(Currency und_descarga, int32_t tipo_oferta, Currency capacidad);

// The 1,920-byte image of a price set, totals recomputed first, and back
// (a shorter image reads as padded with zeros).
std::vector<uint8_t> PriceSetImage(TPriceSet set);
TPriceSet PriceSetFromImage(std::span<const uint8_t> image);
// Each level's total := price + both tax amounts.
void RecomputeTotals(TPriceSet& set);
// The totals of every level agree after cutting to the amount decimals.
bool SameTotals(const TPriceSet& a, const TPriceSet& b);

class TTemplatePrices {
 public:
  explicit TTemplatePrices(TTemplateTaxRules rules) : rules_(rules) {}
  const TTemplateTaxRules& Rules() const { return rules_; }

  enum class TAjuste { Ajustado, SinCambio, PrecioEnCero, SinLineas };

  // Tax k (1, 2) of `price` under the product's settings in `costs`.
  Currency GetImpuesto(const RegCostos& costs, int k, Currency price) const;
  // Tax k of `price` under the company's settings with the line's `rate`.
  Currency CalcularImpuesto(int k, Currency rate, Currency price) const;

  // A new line of `product` (plain or size/colour), `cantidad` cut to a
  // whole number when the product takes no decimals.
  TTemplateLine NewLine(const TTemplateProduct& product, Currency cantidad) const;
  // The presentation's prices on every level (taxes only where the product
  // has them when `reloaded`), the average cost times its units.
  void SetPresentation(TTemplateLine& line, const TTemplatePresentation& p, bool reloaded) const;
  // The lot's cost and prices (the foreign price converted when there is a
  // factor); a new line gets them in both records, a reloaded one in its
  // reference record only.
  void SetLot(TTemplateLine& line, const TTemplateLot& lot, bool reloaded) const;
  // A stored line loaded for a modification: the reference record from
  // current data (the presentation or lot when found), the working record
  // the stored set in manual price mode, else the reference prices.
  TTemplateLine ReloadLine(const TTemplateProduct& product, const TStoredTemplateLine& row,
                           const TTemplatePresentation* presentation, const TTemplateLot* lot, bool manual) const;
  // Price and taxes of a lot for a product of `costs` (the foreign price
  // times FactorAplicar when both are above 0).
  RegUnPrecio LotLevel(const RegCostos& costs, const TTemplateLot& lot) const;

  // The template's price set from its lines (UpgradePrecioPlantilla).
  TPriceSet UpgradePrecioPlantilla(const std::vector<TTemplateLine>& lines) const;
  // The sum of quantity times average cost.
  Currency CostoPromedio(const std::vector<TTemplateLine>& lines) const;

  // Adjusts level `level` (0-based) of the lines to reach `target`
  // (RecalcularPrecioPlantilla); refuses a current price of zero.
  TAjuste RecalcularPrecioPlantilla(std::vector<TTemplateLine>& lines, int level, Currency target) const;
  // Takes the difference `f` off one line of level `level`; false when no
  // line can take it.
  bool AsignarMtoCuadre(std::vector<TTemplateLine>& lines, int level, Currency f) const;
  // Every line's working prices back from its reference record.
  void RestablecerPrecios(std::vector<TTemplateLine>& lines) const;

  // A listed template's price set from the current prices of its stored
  // lines (LoadPreciosActuales).
  TPriceSet LoadPreciosActuales(const std::vector<TStoredTemplateLine>& lines, ITemplatePriceSource& source) const;
  // A stored line's current per-unit price set (LoadPreciosParte); null
  // when its product is gone.
  std::optional<TPriceSet> LoadPreciosParte(const TStoredTemplateLine& line, ITemplatePriceSource& source) const;

 private:
  Currency Cut(Currency value) const;
  bool Uses(int k) const { return k == 1 ? rules_.Impuesto1 : rules_.Impuesto2; }
  bool Percent(int k) const { return k == 1 ? rules_.PorcentImpuesto1 : rules_.PorcentImpuesto2; }
  Currency Rate(int k) const { return k == 1 ? rules_.MtoIva1 : rules_.MtoIva2; }

  TTemplateTaxRules rules_;
};
