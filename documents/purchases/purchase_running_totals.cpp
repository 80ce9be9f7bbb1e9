#include "documents/purchases/purchase_running_totals.h"

#include "core/even_rounding.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/tax_rates.h"

namespace {

// An amount as the header shows it: "%20." + amount decimals + "N", trimmed.
std::string HeaderAmount(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

// The tax of `amount` (cost × quantity): a percentage cut to the amount
// decimals, or a fixed amount per unit.
Currency LineTax(Currency amount, Currency quantity, Currency rate, bool percent) {
  if (percent) return TruncDecimalAllow(true, MulDivEven(amount, rate, kCien), 0, true);
  return MulEven(rate, quantity);
}

}  // namespace

std::string PurchaseRunningTotals::OrigenTag(int32_t kind, const std::string& document) {
  switch (kind) {
    case 5: return "OC:" + document + "/";
    case 8: return "NE:" + document + "/";
    case 23: return "OS:" + document + "/";
    default: return {};
  }
}

void PurchaseRunningTotals::UpdateStatusCosto(const TDocumentEntries& entries, const TPurchaseTotalsSwitches& switches,
                                              TTransaccionData& data) {
  data.CostoOperacion = data.CostoOperacionMonedaLocal = Currency();
  data.Impuesto1Operacion = data.Impuesto2Operacion = Currency();
  data.BaseImponibleOperacion = data.BaseImponibleOperacion2 = Currency();
  data.ChainOrdenCompra.clear();
  if (switches.AfectaFleteCosto) FleteFree = kCien;
  Items = Currency();
  TTaxByRate rates1, rates2;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RegItemsProducto* line = entries[i].Item.get();
    if (line == nullptr) continue;
    const Currency amount = MulEven(line->CostoPrecio, line->Cantidad);
    Items += line->Cantidad;
    // Without the split nothing is assigned: the figure would only drift.
    if (switches.AfectaFleteCosto) FleteFree -= line->PorcentFleteItem;
    data.CostoOperacion += amount;
    data.CostoOperacionMonedaLocal +=
        switches.MontoEnMonedaNacional ? switches.MontoEnMonedaNacional(static_cast<int>(i), amount) : amount;
    data.Impuesto1Operacion += LineTax(amount, line->Cantidad, line->IVA1, line->IVA1PORCENT);
    data.Impuesto2Operacion += LineTax(amount, line->Cantidad, line->IVA2, line->IVA2PORCENT);
    if (line->IVA1 > Currency()) data.BaseImponibleOperacion += amount;
    if (line->IVA2 > Currency()) data.BaseImponibleOperacion2 += amount;
    rates1.Add(line->IVA1 > Currency(), line->IVA1PORCENT, line->IVA1, line->IVA1, line->Cantidad, amount);
    rates2.Add(line->IVA2 > Currency(), line->IVA2PORCENT, line->IVA2, line->IVA2, line->Cantidad, amount);
    if (line->OrigenStatus == 4 && !line->DocumentoOrigen.str().empty()) {
      const std::string tag = OrigenTag(line->OrigenTrans, line->DocumentoOrigen.str());
      if (!tag.empty() && data.ChainOrdenCompra.find(tag) == std::string::npos) data.ChainOrdenCompra += tag;
    }
  }
  data.TasaImpuesto1 = data.Impuesto1Operacion == Currency() ? Currency() : rates1.Tasa();
  data.TasaImpuesto2 = data.Impuesto2Operacion == Currency() ? Currency() : rates2.Tasa();

  const TKelvoSettings& s = Settings();
  LabelCostoPrefix.clear();
  if (switches.ComboVisible && switches.ComboIndex == 0) LabelCostoPrefix = s.SimboloMonedaLocal + " ";
  if (switches.ComboVisible && switches.ComboIndex == 1) LabelCostoPrefix = switches.SimboloMonedaCurso + " ";

  // The reference box speaks of local amounts: a document kept in the
  // supplier's currency hides it.
  GroupDivisasVisible = false;
  MontoRe = Currency();
  if (switches.ComboVisible && switches.ComboIndex == 1) return;
  if (s.FactorAplicar <= 0) return;
  if (LabelDivisasRe.empty()) LabelDivisasRe = s.NameFactorAplicar;
  const Currency total = data.CostoOperacion + data.Impuesto1Operacion + data.Impuesto2Operacion;
  MontoRe = MulDivEven(total, kUno, Currency::FromDouble(s.FactorAplicar)).RoundTo(s.DecimalAllowMto);
  GroupDivisasVisible = true;
}

std::string PurchaseRunningTotals::LabelCostoText(const TTransaccionData& data) const {
  return LabelCostoPrefix + HeaderAmount(data.CostoOperacion);
}

std::string PurchaseRunningTotals::LabelItemsText() const {
  if (Items.Scaled() % Currency::kScale != 0) return "Items: " + HeaderAmount(Items);
  return "Items: " + std::to_string(Items.Scaled() / Currency::kScale);
}

std::string PurchaseRunningTotals::MontoReText() const { return HeaderAmount(MontoRe); }
