/*
 * Computes the price shown beside each product in the look-ups. Value asks Costos for the
 * product's record, which comes from the cache or, on first use, through the reader; it then picks
 * the price level and the currency. For products handled by lots, the first visible lot replaces
 * the prices of the record before it is cached. Those cached prices already include the effect of
 * FactorAplicar and the tax switches, so set these before the first look-up and call Clear after
 * changing them.
 */
#include "documents/sales/lookup_prices.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<RegCostos> TLookupPriceTables::ReadCostos(const std::string& code) {
  nuxtor::TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return std::nullopt;
  // The guard puts the shared table back on every way out, so the index change and the search
  // below do not disturb other users of it.
  TTableStateGuard guard(fixed);
  if (fixed.IndexName() != "") fixed.SetIndexName("");
  if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) return std::nullopt;
  const std::vector<uint8_t> image = fixed.FieldByName("FX_COSTOS")->AsBytes();
  RegCostos record = CostosFromImage(image);
  ReadFixedCostos(record);
  return record;
}

std::optional<TLotePrecio> TLookupPriceTables::PrimerLote(const std::string& code) {
  nuxtor::TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return std::nullopt;
  TTableStateGuard guard(lots);
  if (lots.IndexName() != "") lots.SetIndexName("");
  // Limits the walk to this product's lots; hidden ones are passed over and the first visible one
  // ends it.
  lots.SetRange({nuxtor::Variant(code)}, {nuxtor::Variant(code)});
  for (lots.First(); !lots.Eof(); lots.Next()) {
    if (!lots.FieldByName("FL_VISIBLE")->AsBoolean()) continue;
    TLotePrecio lot;
    lot.PrecioSinImpuesto = lots.FieldByName("FL_PRECIOSINIMPUESTO")->AsCurrency();
    lot.MontoImpuesto1 = lots.FieldByName("FL_MONTOIMPUESTO1")->AsCurrency();
    lot.MontoImpuesto2 = lots.FieldByName("FL_MONTOIMPUESTO2")->AsCurrency();
    lot.PrecioImportado = lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency();
    lot.Impuesto1Visible = lots.FieldByName("FL_IMPUESTO1VISIBLE")->AsBoolean();
    lot.Impuesto2Visible = lots.FieldByName("FL_IMPUESTO2VISIBLE")->AsBoolean();
    return lot;
  }
  return std::nullopt;
}

// An inactive or exempt tax gives zero and a fixed one is returned whatever the price. A
// percentage of 18 on 580 gives 104.40.
Currency TLookupPrices::GetImpuesto(const RegCostos& record, int tax, Currency price) const {
  const bool active = tax == 1 ? Impuesto1 : Impuesto2;
  const bool exempt = tax == 1 ? record.Excento1 : record.Excento2;
  if (!active || exempt) return Currency();
  const Currency rate = tax == 1 ? record.MImpuesto1 : record.MImpuesto2;
  const bool percent = tax == 1 ? record.PorcentImp1 : record.PorcentImp2;
  if (!percent) return rate;
  return CutMonto(price * rate / Currency::FromInteger(100));
}

Currency TLookupPrices::CalcImpuesto(const RegCostos& record, Currency price) const {
  if (!Impuesto1 || record.Excento1 || !DisplayIVAGrid) return Currency();
  if (record.PorcentImp1 && record.MImpuesto1 > Currency())
    return CutMonto(price * record.MImpuesto1 / Currency::FromInteger(100));
  return record.MImpuesto1;
}

const RegCostos& TLookupPrices::Costos(const TLookupProduct& product) {
  auto found = cache_.find(product.Codigo);
  if (found != cache_.end()) return found->second;
  ++reads_;
  // A product without a record is cached as an empty one, so it is not read again each time the
  // column is drawn.
  RegCostos record = reader_.ReadCostos(product.Codigo).value_or(RegCostos{});
  if (product.ManejoInventario == 1) {
    if (const std::optional<TLotePrecio> lot = reader_.PrimerLote(product.Codigo)) {
      for (RegUnPrecio& set : record.Precios) {
        set.SinImpuesto = lot->PrecioSinImpuesto;
        set.MtoImpuesto1 = lot->Impuesto1Visible ? lot->MontoImpuesto1 : Currency();
        set.MtoImpuesto2 = lot->Impuesto2Visible ? lot->MontoImpuesto2 : Currency();
        set.TotalPrecio = set.SinImpuesto + set.MtoImpuesto1 + set.MtoImpuesto2;
        set.TotalPrecioEx = lot->PrecioImportado;
        // ReviewPrecioDolares: the imported price by the company's factor.
        if (FactorAplicar > Currency() && set.TotalPrecioEx > Currency()) {
          // An imported price replaces the lot's local one: 10 at factor 58 gives 580, and both
          // taxes are then recomputed from 580.
          set.SinImpuesto = CutMonto(FactorAplicar * set.TotalPrecioEx);
          set.MtoImpuesto1 = GetImpuesto(record, 1, set.SinImpuesto);
          set.MtoImpuesto2 = GetImpuesto(record, 2, set.SinImpuesto);
          set.TotalPrecio = set.SinImpuesto + set.MtoImpuesto1 + set.MtoImpuesto2;
        }
      }
    }
  }
  // References to unordered_map elements survive later insertions, so the returned record stays
  // valid until Clear.
  return cache_.emplace(product.Codigo, std::move(record)).first->second;
}

Currency TLookupPrices::Value(const TLookupProduct& product) {
  const RegCostos& record = Costos(product);
  // The level is clamped, so 0 reads the first price set and 9 the sixth.
  const RegUnPrecio& set = record.Precios[static_cast<std::size_t>(std::clamp(Level, 1, 6) - 1)];
  if (!Moneda.LaVentaEsImportada()) return DisplayIVAGrid ? set.TotalPrecio : set.SinImpuesto;
  // A product already priced in the sale's currency uses its imported price directly. Others
  // divide the local price by the factor: 580 at 58 shows 10.
  if (product.Moneda == Moneda.CodeMonedaCurso) return set.TotalPrecioEx + CalcImpuesto(record, set.TotalPrecioEx);
  return CutMonto(DivCero(DisplayIVAGrid ? set.TotalPrecio : set.SinImpuesto, Moneda.FactorCambio));
}

std::string TLookupPrices::Text(const TLookupProduct& product) {
  return Format("%16.*N", {Decimales, Value(product)});
}
