/*
 * Recomputes a sale's totals, taxes, weights and box labels from its lines in one pass, then
 * settles the taxes. UpdateStatusCosto clears its sums first, so it can run after every change
 * without carrying amounts over. The taxes pass through ordered stages: sums by line, optional
 * recomputation on the taxable bases, adjustment and exemption, and last the clearing of rates
 * without tax. The labels come after these stages because the total and the reference-currency
 * amount are built from them. The two text methods format what the last run left.
 */
#include "documents/sales/sales_running_totals.h"

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/tax_rates.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Whether a line is in the taxable base of a tax: it carries the tax, or
// its rate is set and the tax of one unit would be below 0.01.
bool EnLaBase(Currency tax_amount, Currency rate, Currency price) {
  // `rate` is a percentage, so price × rate below 1 means a unit tax below 0.01. A price of 0.05
  // at 16 gives 0.80, a tax of 0.008, and the line counts even if its tax amount is 0. A price of
  // 10 gives 160, so there a tax amount of 0 keeps the line out.
  return tax_amount > Currency() || (rate > Currency() && price * rate < Currency::FromInteger(1));
}

}  // namespace

void TSalesRunningTotals::UpdateStatusCosto(const TDocumentEntries& entries, const TSalesTotalsSwitches& switches,
                                            TTransaccionData& data) {
  const TKelvoSettings& settings = Settings();
  data.CostoOperacion = data.CostoOperacionMonedaLocal = Currency();
  data.Impuesto1Operacion = data.Impuesto2Operacion = Currency();
  data.BaseImponibleOperacion = data.BaseImponibleOperacion2 = Currency();
  data.ChainOrdenCompra.clear();
  Items = PesoItem = PesoTotal = Currency();
  const bool importada = switches.Moneda.LaVentaEsImportada();
  const int decimals = settings.DecimalAllowMto;
  TTaxByRate tax1, tax2;
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr) continue;
    const Currency q = line->Cantidad;
    Items += q;
    // Overwritten on each pass, so after the loop it holds the weight of the last entry that has a
    // line.
    PesoItem = line->PesoUnitario == Currency() ? Currency() : GetRealPesoOperacion(*line);
    PesoTotal += PesoItem;
    const Currency amount = line->PrecioConDescuento * q;
    // Each line is cut before it is added, so the operation's amount and the taxable bases are
    // sums of cut amounts. The local-currency amount below starts from the uncut one.
    const Currency cut_amount = TruncDecimalAllow(true, amount, decimals, true);
    data.CostoOperacion += cut_amount;
    data.CostoOperacionMonedaLocal += importada ? amount * switches.Moneda.FactorCambio : amount;
    const bool base1 = EnLaBase(line->MontoImpuesto1, line->IVA1, line->PrecioConDescuento);
    const bool base2 = EnLaBase(line->MontoImpuesto2, line->IVA2, line->PrecioConDescuento);
    if (base1) data.BaseImponibleOperacion += cut_amount;
    if (base2) data.BaseImponibleOperacion2 += cut_amount;
    tax1.Add(base1, line->IVA1PORCENT, line->IVA1, line->MontoImpuesto1, q, cut_amount);
    tax2.Add(base2, line->IVA2PORCENT, line->IVA2, line->MontoImpuesto2, q, cut_amount);
    // Only lines with OrigenStatus 4 and a source number join the chain. The chain built so far
    // goes into the call so that a document shared by several lines can be recognised.
    const int32_t kind = line->OrigenTrans;
    if (line->OrigenStatus == 4 && (kind == 9 || kind == 10 || kind == 13 || kind == 14) &&
        !line->DocumentoOrigen.str().empty())
      data.ChainOrdenCompra += NoRepitDocumento(kind, line->DocumentoOrigen.str(), data.ChainOrdenCompra);
  }

  data.Impuesto1Operacion = tax1.Total();
  data.Impuesto2Operacion = tax2.Total();
  data.TasaImpuesto1 = tax1.Tasa();
  data.TasaImpuesto2 = tax2.Tasa();

  LabelCosto = CutMonto(data.CostoOperacion);
  LabelCostoPrefix.clear();
  if (switches.Moneda.SelectorVisible)
    LabelCostoPrefix = (switches.Moneda.SelectorIndex == 0 ? settings.SimboloMonedaLocal : switches.SimboloMonedaCurso) + " ";

  // Replaces the line-by-line tax sums with one computation on the whole base, and the rate with
  // the company's. Each tax needs both of its settings on; otherwise its sum from the lines stays.
  if (switches.ImpuestoSBaseImponible) {
    if (settings.Impuesto1 && settings.PorcentImpuesto1) {
      data.Impuesto1Operacion = CutMonto(Currency::MulDiv(data.BaseImponibleOperacion, settings.MtoIva1, kCien));
      data.TasaImpuesto1 = settings.MtoIva1;
    }
    if (settings.Impuesto2 && settings.PorcentImpuesto2) {
      data.Impuesto2Operacion = CutMonto(Currency::MulDiv(data.BaseImponibleOperacion2, settings.MtoIva2, kCien));
      data.TasaImpuesto2 = settings.MtoIva2;
    }
  }
  if (settings.ModoAjusteIVAVTA == 0) {
    if (switches.ExcentoImpuestos) data.Impuesto1Operacion = Currency();
  } else if (settings.ModoAjusteIVAVTA == 1) {
    // Whole units, one more from a fraction of 0.5.
    const Currency whole = data.Impuesto1Operacion.TruncTo(0);
    // 12.50 leaves 0.50 over 12 and becomes 13, while 12.49 becomes 12. Only the first tax is
    // adjusted this way.
    const Currency adjusted = data.Impuesto1Operacion - whole >= Curr("0.5") ? whole + Currency::FromInteger(1) : whole;
    data.Impuesto1Operacion = switches.ExcentoImpuestos ? Currency() : adjusted;
  }
  if (switches.ExcentoImpuestos) data.Impuesto2Operacion = Currency();
  // Must follow the adjustments: a tax of 0.40 taken to whole units becomes 0, and its rate has to
  // go with it.
  if (data.Impuesto1Operacion == Currency()) data.TasaImpuesto1 = Currency();
  if (data.Impuesto2Operacion == Currency()) data.TasaImpuesto2 = Currency();

  LabelImpuesto1 = CutMonto(data.Impuesto1Operacion);
  LabelImpuesto2 = CutMonto(data.Impuesto2Operacion);
  LabelTotalOperacion = LabelCosto + LabelImpuesto1 + LabelImpuesto2;
  // The weights are rounded only now, so the total does not gather a rounding error from each
  // line.
  PesoItem = PesoItem.RoundTo(settings.DecimalAllowMto);
  PesoTotal = PesoTotal.RoundTo(settings.DecimalAllowMto);

  GroupDivisasVisible = false;
  MontoRe = Currency();
  // The amount is the shown total divided by the factor: 155.00 with a factor of 50 gives 3.10. An
  // imported sale, or a factor of 0 or less, leaves the group hidden and the amount at 0. A name
  // already in LabelDivisasRe is kept.
  if (!importada && settings.FactorAplicar > 0) {
    GroupDivisasVisible = true;
    if (LabelDivisasRe.empty()) LabelDivisasRe = settings.NameFactorAplicar;
    MontoRe = DivCero(LabelTotalOperacion, Currency::FromDouble(settings.FactorAplicar)).RoundTo(settings.DecimalAllowMto);
  }
}

std::string TSalesRunningTotals::LabelCostoText() const { return LabelCostoPrefix + MontoText(LabelCosto); }

std::string TSalesRunningTotals::LabelItemsText() const {
  // Items adds up quantities, so it can have a fraction; only then is it written as an amount. A
  // whole count is printed without decimals.
  if (Items.Scaled() % Currency::kScale != 0) return "Items: " + MontoText(Items);
  return "Items: " + std::to_string(Items.Scaled() / Currency::kScale);
}
