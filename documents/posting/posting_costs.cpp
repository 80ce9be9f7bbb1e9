// Costs and sale prices after a document: the estimated cost of sale of a
// sales document, and for charges, purchases, purchase returns and supplier
// delivery notes the weighted average and last cost of the product (or of
// its lot) with the margins or prices that follow.
//
// The product pass runs inside the stock step with the product's SFixed row
// in edit: the cost record is read when the pass starts and written whole
// when it ends. The lot pass edits and posts the lot row itself.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/stock_poster.h"
#include "inventory/pricing/price_calculator.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::MargenesSobre;
using posting::Monto;
using posting::TIndexRestore;
using posting::TRowWriter;

namespace {

// The margin of `price` over `cost`: the company's scheme for a
// percentage margin, else the difference.
Currency Margen(bool percent, Currency cost, Currency price) {
  // The first argument picks what GetEsquemaUtilidad solves for: 1 the margin here, 0 the price in
  // PrecioImportado and 2 the cost in UpdateRealCostoDeVentas. The value being asked for goes in
  // as zero.
  return percent ? GetEsquemaUtilidad(1, cost, price, Currency()) : price - cost;
}

// The price from a foreign margin over a foreign cost.
Currency PrecioImportado(bool percent, Currency cost, Currency margin) {
  return percent ? GetEsquemaUtilidad(0, cost, Currency(), margin) : cost + margin;
}

// The one weighted average of every cost routine: `stock` units at `old`
// (negative stock counts as none) and `units` entering at `unit_cost` with
// `sign`, over `stock` + `divisor_units` x `sign`. A divisor of 0 or below
// (a return that empties the stock) keeps the previous cost: a cost of 0
// would carry into every margin and price.
Currency CostoPromedio(Currency stock, Currency old, Currency units, Currency unit_cost, Currency divisor_units,
                       int sign) {
  // Worked case: 10 in stock at 5 and 5 entering at 8 give (50 + 40) / 15 = 6. Taking those 5 out
  // again with sign -1, from 15 at 6, gives (90 - 40) / 10 = 5, the earlier cost. A stock of -3
  // counts as 0, so the same entry then gives 40 / 5 = 8.
  const Currency s = std::max(stock, Currency());
  const Currency divisor = divisor_units * static_cast<int64_t>(sign) + s;
  if (divisor <= Currency()) return old;
  return Monto((s * old + units * unit_cost * static_cast<int64_t>(sign)) / divisor);
}

// The working fields of a price set (its margin apart): the calculator's
// result or the prices edited in the purchase; the record's other fields
// stay.
void CopiarPrecio(RegUnPrecio& to, const RegUnPrecio& from) {
  to.PorcUtil = from.PorcUtil;
  to.SinImpuesto = from.SinImpuesto;
  to.MtoImpuesto1 = from.MtoImpuesto1;
  to.MtoImpuesto2 = from.MtoImpuesto2;
  to.TotalPrecio = from.TotalPrecio;
  to.TipoRound = from.TipoRound;
}

bool Difieren(Currency a, Currency b) { return !CompareNumber(a, b, 0); }

}  // namespace

// The prices stay and the margins follow the cost. With an amount margin and a price of 100, a
// cost that goes from 80 to 90 takes the margin from 20 to 10 on that level.
void posting::MargenesSobre(RegCostos& record, Currency cost) {
  for (RegUnPrecio& set : record.Precios) set.Utilidad = Margen(set.PorcUtil, cost, set.SinImpuesto);
}

// ---- Services of the passes.

PriceCalculatorModel& PostingRun::FormUpdateCostos() {
  // Built on first use and kept for the following lines, so a document that recalculates no price
  // does not create a calculator.
  if (!form_update_costos_) {
    form_update_costos_ = std::make_unique<PriceCalculatorModel>();
    form_update_costos_->_Operation = 2;
  }
  return *form_update_costos_;
}

// The cost passes compare the result with 1, which means costs kept per lot. A product that is not
// found gives 0 and so falls to the product pass.
int32_t PostingRun::ManejoInventario(const std::string& product) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TIndexRestore restore(products);
  products.SetIndexName("");
  if (!products.FindKey({Variant(product)})) return 0;
  return products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
}

// No key is searched here: SFixed must already stand on the product's row. A null column is
// decoded from an empty image, so a product without costs still yields a record to work on.
void PostingRun::ReadCostosProducto() {
  nuxtor::TField& field = *modules_.SistemaFiles.FX_FIXED.FieldByName("FX_COSTOS");
  CostosProducto = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(CostosProducto);
}

void PostingRun::WriteCostosProducto() {
  // Sets the column and leaves the post to the stock step. The whole image is replaced, so a
  // change made to the column between the read and this call would be lost.
  const auto image = FixedCostosImage(CostosProducto);
  modules_.SistemaFiles.FX_FIXED.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
}

// Runs `update` with the line's lot row found and in edit, then posts it. The callback must set
// fields without editing, posting or moving the table itself. A closed lot table ends the call
// without an error, just as a lot that is not found does.
void PostingRun::OnLoteDeLinea(int32_t index, const std::function<void(TNUXTORTable&)>& update) {
  const RegItemsProducto& line = Line(index);
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return;
  TIndexRestore restore(lots);
  lots.SetIndexName("");
  lots.Refresh();
  if (!lots.FindKey({Variant(line.RealCode.str()), Variant(line.NloteMatriz.str()), Variant(line.RandomLote)}))
    return;  // a lot that is not there skips the lot pass
  lots.Edit();
  try {
    update(lots);
    lots.Post();
  } catch (...) {
    // An exception from `update` or from the post drops the half-written row before it goes on to
    // the caller. The state is checked because the table may have left edit mode by then.
    if (lots.State() == nuxtor::dsEdit) lots.Cancel();
    throw;
  }
}

// Mode 1 gives the part of `q` that a pending supplier delivery note already brought into stock,
// mode 0 the part that enters the average. For a purchase of 10 with 6 from a note, mode 1 gives 6
// and mode 0 all 10: the caller takes the 6 off the stock so that they are averaged at the
// purchase cost. For a purchase return with the same figures, mode 0 gives 4. CantOrigen above `q`
// is capped in mode 1 and gives 0 in the return.
Currency PostingRun::CantidadSinNotasEntrega(int mode, int32_t index, Currency q) const {
  const RegItemsProducto& line = Line(index);
  const bool from_note =
      line.OrigenTrans == _NEntregaCompras && line.OrigenStatus == StatusPendiente && !line.DocumentoOrigen.str().empty();
  if (mode == 1) return from_note ? std::min(q, line.CantOrigen) : Currency();
  if (from_note && TipoOperacion == _DevCompras) return std::max(Currency(), q - line.CantOrigen);
  return q;
}

Currency PostingRun::AplicarDescuentos(Currency x) const {
  const RegEncOperacion& h = EncabezadoOperacion;
  const Currency hundred = Currency::FromInteger(100);
  // The second discount works on what the first one left: 100 with 10 and 5 percent goes to 90 and
  // then to 85.5, not to 85. Without discounts the amount comes back untouched, not even passed
  // through Monto.
  if (h.Total_Dcto1Porcent > Currency()) x = x - Currency::MulDiv(x, h.Total_Dcto1Porcent, hundred);
  if (h.Total_Dcto2Porcent > Currency()) x = x - Currency::MulDiv(x, h.Total_Dcto2Porcent, hundred);
  if (h.Total_Dcto1Porcent + h.Total_Dcto2Porcent > Currency()) x = Monto(x);
  return x;
}

// ---- Estimated cost of sale.

void PostingRun::UpdateRealCostoDeVentas() {
  if (!TransaccionesDeVentas.Contains(TipoOperacion)) return;
  RegEncOperacion& h = EncabezadoOperacion;
  const Currency factor = h.Total_FactorCambio;
  // Both current-cost totals start from zero and are summed again from the lines, so a repeated
  // call does not double them.
  h.Total_CostoActualBs = Currency();
  h.Total_CostoActualDolar = Currency();
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  std::optional<posting::TTableOpen> open_fixed;
  // A table opened here is held by the optional until the function ends; one that was already open
  // is left to its owner.
  if (!fixed.Active()) open_fixed.emplace(modules_.SistemaFiles, fixed, "SFixed" + Settings().PREFIJOINV);
  std::map<std::string, std::optional<RegCostos>> costs_of;  // by product; empty: no SFixed row
  for (TDocumentEntry& entry : ListUpdate) {
    if (!entry.Item) continue;
    RegItemsProducto& line = *entry.Item;
    h.Total_CostoActualBs += line.CostoActualMonedaBs * line.Cantidad;
    if (factor != kUno) {
      // The line keeps its own foreign cost if the product's currency is the document's and its
      // type is not 2. Otherwise the cost is derived from the local one: 360 at a factor of 36
      // gives 10.
      if (line.TipoProducto == 2 || line.MonedaOriginalProd != h.MonedaOp)
        line.CostoActualMonedaUS = DivCero(line.CostoActualMonedaBs, factor);
      h.Total_CostoActualDolar += line.CostoActualMonedaUS * line.Cantidad;
    } else {
      line.CostoActualMonedaUS = Currency();
    }
    // A line that already carries a real cost is not estimated again. The range check on
    // PosIndexPrices also protects the access to Precios further down.
    if (line.RealCostoEnVentas != Currency() || line.PosIndexPrices < 0 || line.PosIndexPrices >= kPriceLevels)
      continue;
    // Read once per product: this step writes nothing, so the lines of one
    // product share its record.
    const std::string code = line.RealCode.str();
    auto known = costs_of.find(code);
    if (known == costs_of.end()) {
      std::optional<RegCostos> read;
      TIndexRestore restore(fixed);
      fixed.SetIndexName("");
      fixed.Refresh();
      if (fixed.FindKey({Variant("B"), Variant(code)})) {
        nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
        read = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
        ReadFixedCostos(*read);
      }
      // A failed search is stored too, as an empty optional, so the next line of that product does
      // not search again.
      known = costs_of.emplace(code, std::move(read)).first;
    }
    if (!known->second) continue;
    const RegUnPrecio& set = known->second->Precios[static_cast<std::size_t>(line.PosIndexPrices)];
    // Without a positive margin no cost can be derived and the line keeps its zero. An amount
    // margin is divided by the exchange factor before it is taken from the price in the document's
    // currency: price 20, margin 180 and factor 36 give 20 - 5 = 15.
    if (!(set.Utilidad > Currency())) continue;
    // A percentage margin gives the cost by the company's margin scheme
    // (on the price or on the cost), not always as a share of the price.
    const Currency cost = set.PorcUtil ? Monto(GetEsquemaUtilidad(2, Currency(), line.PrecioConDescuento, set.Utilidad))
                                       : line.PrecioConDescuento - DivCero(set.Utilidad, factor);
    line.CostoReal = cost;
    line.RealCostoEnVentas = cost;
    // This total is not reset above: it receives just the lines estimated here. A second call
    // finds RealCostoEnVentas filled and skips them, so their cost is not added twice.
    h.Total_CostoDeVenta += cost * line.Cantidad;
  }
}

// ---- Stock charges.

void PostingRun::UpdateCostoOperacion(int32_t index, bool lot) {
  // The `lot` flag names the pass, and a product is handled in one of the two: per-lot products in
  // the lot pass, all others in the product pass. The wrong pass returns before it changes
  // anything.
  RegItemsProducto& line = Line(index);
  if (line.Cantidad == Currency()) return;
  const std::string product = line.RealCode.str();
  const bool per_lot = ManejoInventario(product) == 1;
  const Currency q = line.Cantidad;
  // On a detailed line the cost is per detail unit while the stock and its cost are per package,
  // so the value uses `q` and the divisor uses packages. With 2 packages at 20 in stock, 24 units
  // at 2 and a capacity of 12, the average is (40 + 48) / (2 + 2) = 22.
  const Currency divisor_units = line.VentaDetallada ? DivCero(q, line.Capacity) : q;
  if (lot) {
    if (!per_lot) return;
    OnLoteDeLinea(index, [&](TNUXTORTable& lots) {
      const Currency old = lots.FieldByName("FL_COSTO")->AsCurrency();
      // The line keeps the cost from before this document, so it must be taken before the new
      // average is worked out and stored.
      line.CostoReal = old;
      const Currency stock =
          StockPoster().FindExistencia(index, true, line.RandomLote, line.NloteMatriz.str(), product, line.Capacity);
      NewCosto = CostoPromedio(stock, old, q, line.CostoPrecio, divisor_units, SignoCosto);
      CalcularPreciosRedondeoLotes(NewCosto);
    });
    return;
  }
  if (per_lot) return;
  ReadCostosProducto();
  RegCostos& c = CostosProducto;
  const Currency stock = StockPoster().FindExistencia(index, true, 0, "", product, line.Capacity);
  const Currency old = c.CostoPromedioBs;
  // Whole-package lines also move the previous, last and reference costs. A detailed line changes
  // the average alone, because its CostoPrecio is the cost of one detail unit and not of the
  // package those fields describe.
  if (!line.VentaDetallada) {
    c.CostoAnteriorBs = old;
    line.CostoReal = old;
    NewCosto = CostoPromedio(stock, old, q, line.CostoPrecio, q, SignoCosto);
    c.CostoPromedioBs = NewCosto;
    c.CostoActualBs = line.CostoPrecio;
    c.CostoReferencia = line.CostoPrecio.ToDouble();
  } else {
    c.CostoPromedioBs = CostoPromedio(stock, old, q, line.CostoPrecio, divisor_units, SignoCosto);
  }
  MargenesSobre(c, c.CostoPromedioBs);
  WriteCostosProducto();
}

// ---- Purchases and purchase returns.

void PostingRun::UpdateCostoOperacionCompras(int32_t index, bool lot) {
  // Same split between lot and product pass as in UpdateCostoOperacion, but the entering cost is
  // first converted to local money and loaded with the other costs, and units from a delivery note
  // are taken out of the stock.
  RegItemsProducto& line = Line(index);
  if (line.Cantidad == Currency()) return;
  const std::string product = line.RealCode.str();
  const bool per_lot = ManejoInventario(product) == 1;
  const bool detailed = line.VentaDetallada;
  const Currency capacity = line.Capacity;
  const Currency others = OtrosCostos(index, true);
  // Units that enter now and units already in stock through a note; for
  // detailed-unit lines in packages, at the package cost and freight.
  Currency k = CantidadSinNotasEntrega(0, index, line.Cantidad);
  Currency in_stock = CantidadSinNotasEntrega(1, index, line.Cantidad);
  Currency price = line.CostoPrecio;
  Currency freight = others;
  if (detailed) {
    // All four values are scaled together so that the total stays the same: 24 units at 2 with a
    // capacity of 12 become 2 packages at 24, and other costs of 0.5 per unit become 6 per
    // package.
    k = DivCero(k, capacity);
    in_stock = DivCero(in_stock, capacity);
    price = line.CostoPrecio * capacity;
    freight = others * capacity;
  }
  const Currency local = FactorCambioXCostoOperacion(index, price);
  // The freight is added last because OtrosCostos with `true` is summed in local money; neither
  // the exchange factor nor the deduction may touch it.
  const Currency unit_cost = local - DG(local) + freight;
  if (lot) {
    if (!per_lot) return;
    OnLoteDeLinea(index, [&](TNUXTORTable& lots) {
      const Currency old = lots.FieldByName("FL_COSTO")->AsCurrency();
      line.CostoReal = old;
      // Set before the comparison so that the price steps below have a cost to work with even if
      // the average does not move.
      NewCosto = old;
      const Currency stock =
          StockPoster().FindExistencia(index, true, line.RandomLote, line.NloteMatriz.str(), product, capacity) -
          in_stock;
      // Averaging units at the cost the stock already has gives that same cost, so the step is
      // skipped and no rounding can creep in.
      if (Difieren(unit_cost, old)) NewCosto = CostoPromedio(stock, old, k, unit_cost, k, SignoCosto);
      if (detailed) {
        CalcularPreciosRedondeoLotes(NewCosto);
      } else {
        // CheckCostosImportados writes to the lot row besides answering, so HasCreate has to be
        // tested first: a lot created by this line must not reach it.
        const bool imported = !line.HasCreate && CheckCostosImportados(index, true);
        if (!UpdatePrecios)
          CalcularPreciosRedondeoLotes(NewCosto);
        else if (!line.HasCreate)
          UpdatePreciosDeVenta(true, imported, index);
      }
    });
    return;
  }
  if (per_lot) return;
  ReadCostosProducto();
  RegCostos& c = CostosProducto;
  const Currency stock = StockPoster().FindExistencia(index, true, 0, "", product, capacity) - in_stock;
  const Currency old = c.CostoPromedioBs;
  line.CostoReal = old;
  if (!detailed) {
    c.CostoAnteriorBs = old;
    if (Difieren(unit_cost, old)) c.CostoPromedioBs = CostoPromedio(stock, old, k, unit_cost, k, SignoCosto);
    NewCosto = c.CostoPromedioBs;
    // The last cost is the line's cost after the header discounts, in local money and without
    // freight. It must be set before CheckCostosImportados, which replaces it for a product bought
    // in its own currency.
    c.CostoActualBs = FactorCambioOperacion(index) * AplicarDescuentos(line.CostoPrecio);
    const bool imported = CheckCostosImportados(index, false);
    if (UpdatePrecios)
      UpdatePreciosDeVenta(false, imported, index);
    else
      MargenesSobre(c, c.CostoPromedioBs);
  } else if (Difieren(unit_cost, old)) {
    // A detailed line does not recalculate sale prices, even with UpdatePrecios on: the margins
    // are adjusted to the new average instead. Its last cost moves on a purchase but not on a
    // return, and uses the package price.
    c.CostoPromedioBs = CostoPromedio(stock, old, k, unit_cost, k, SignoCosto);
    NewCosto = c.CostoPromedioBs;
    if (TipoOperacion == _Compras) c.CostoActualBs = FactorCambioOperacion(index) * AplicarDescuentos(price);
    MargenesSobre(c, c.CostoPromedioBs);
  }
  WriteCostosProducto();
}

// Answers whether the line was bought in the product's own currency and, if so, stores the foreign
// costs. The lot pass needs the lot row in edit; the product pass needs CostosProducto already
// read.
bool PostingRun::CheckCostosImportados(int32_t index, bool lot) {
  const RegItemsProducto& line = Line(index);
  const RegEncOperacion& h = EncabezadoOperacion;
  // Bought in its own currency: the document's currency is the product's
  // and, without an import sheet, not the local one (a local purchase has
  // no foreign costs, and its last cost keeps the header discounts).
  if (h.MonedaOp != line.MonedaOriginalProd) return false;
  if (!line.NewPlanill && (h.Total_FactorCambio == Currency() ||
                           std::to_string(h.MonedaOp) == Settings().CodigoMonedaLocal))
    return false;
  const Currency cost = line.CostoPrecio + OtrosCostos(index, false);
  if (lot) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TRowWriter w{lots};
    w.C("FL_COSTOIMPORTADO", cost);
    // With UpdatePrecios on, the margin is left alone here because UpdatePreciosDeVenta, called
    // next, works from it or replaces it. The same holds for the product levels below.
    if (!UpdatePrecios) {
      const bool percent = lots.FieldByName("FL_PORCENTUTILIDADIMP")->AsBoolean();
      w.C("FL_UTILIDADIMPORTADO", Margen(percent, cost, lots.FieldByName("FL_PRECIOIMPORTADO")->AsCurrency()));
    }
    return true;
  }
  RegCostos& c = CostosProducto;
  // The outgoing last cost has to be saved before the next statement overwrites it.
  c.CostoAnteriorEx = c.CostoActualEx;
  c.CostoActualEx =
      line.NewPlanill ? Monto(DivCero(line.NewPlanill->ValorPlanilla[1], line.NewPlanill->_Cantidad)) : cost;
  // The foreign average is not weighted with the stock: this line's cost replaces it. At a factor
  // of 36, a cost of 10 also makes the local last cost 360.
  c.CostoPromedioEx = cost;
  c.CostoActualBs = h.Total_FactorCambio * c.CostoPromedioEx;
  c.CostoReferencia = c.CostoActualBs.ToDouble();
  if (!UpdatePrecios)
    for (RegUnPrecio& set : c.Precios) set.UtilidadEx = Margen(set.PorcUtilEx, c.CostoPromedioEx, set.TotalPrecioEx);
  return true;
}

// ---- Sale prices after a cost change.

void PostingRun::UpdatePreciosDeVenta(bool lot, bool imported, int32_t index) {
  const RegItemsProducto& line = Line(index);
  const TKelvoSettings& s = Settings();
  // Prices edited in the purchase win over a recalculation. Both the setting and a record on the
  // line are needed; without either one the stored margins are kept and the prices follow the
  // cost.
  const bool edited = EditPrices && line.NewCostos;
  if (!edited) {
    if (lot)
      CalculalosPreciosLotesManteniendoMargen(imported, index);
    else
      CalculalosPreciosManteniendoMargen(imported, index);
    return;
  }
  const RegCostos& from = *line.NewCostos;
  // The sheet can be null even for an imported line. Since `foreign` requires a line that is not
  // imported, the stored foreign prices and margins then stay as they are.
  const RegPlanillaImportacion* sheet = imported ? line.NewPlanill.get() : nullptr;
  const bool foreign = !imported && s.ManageMonedas && TipoOperacion == _Compras &&
                       std::to_string(line.MonedaOriginalProd) != s.CodigoMonedaLocal &&
                       from.CostoActualEx > Currency();
  if (lot) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TRowWriter w{lots};
    // A lot row has room for one price, so it takes the first level of the edited record.
    const RegUnPrecio& first = from.Precios[0];
    w.C("FL_COSTO", NewCosto);
    w.D("FL_VENCIMIENTO", ReviewDate(from.FechaVencimiento));
    w.B("FL_PORCENTUTILIDAD", first.PorcUtil);
    w.C("FL_PRECIOSINIMPUESTO", first.SinImpuesto);
    w.C("FL_MONTOIMPUESTO1", first.MtoImpuesto1);
    w.C("FL_MONTOIMPUESTO2", first.MtoImpuesto2);
    w.C("FL_PRECIO", first.TotalPrecio);
    w.I("FL_TIPOROUND", first.TipoRound);
    w.B("FL_IMPUESTO1VISIBLE", from.VImpuesto1);
    w.B("FL_IMPUESTO2VISIBLE", from.VImpuesto2);
    // The margin is measured again over the new average, not copied from the edit, which may have
    // been based on another cost: an edited price of 120 over an average of 90 gives an amount
    // margin of 30. The product levels below do the same.
    w.C("FL_UTILIDAD", Margen(first.PorcUtil, NewCosto, first.SinImpuesto));
    if (sheet != nullptr) {
      w.C("FL_COSTOIMPORTADO", OtrosCostos(index, false) + line.CostoPrecio);
      w.C("FL_UTILIDADIMPORTADO", sheet->UtilidadImp[0]);
      w.B("FL_PORCENTUTILIDADIMP", sheet->PorcentUt[0]);
      w.C("FL_PRECIOIMPORTADO", sheet->PreciosImp[0]);
    } else if (foreign) {
      w.C("FL_COSTOIMPORTADO", from.CostoActualEx);
      w.B("FL_PORCENTUTILIDADIMP", first.PorcUtilEx);
      w.C("FL_UTILIDADIMPORTADO", first.UtilidadEx);
      w.C("FL_PRECIOIMPORTADO", first.TotalPrecioEx);
    }
    return;
  }
  RegCostos& c = CostosProducto;
  if (foreign) {
    c.CostoAnteriorEx = from.CostoAnteriorEx;
    c.CostoActualEx = from.CostoActualEx;
    c.CostoPromedioEx = from.CostoPromedioEx;
  }
  for (std::size_t i = 0; i < c.Precios.size(); ++i) {
    RegUnPrecio& set = c.Precios[i];
    const RegUnPrecio& edited_set = from.Precios[i];
    CopiarPrecio(set, edited_set);
    set.Utilidad = Margen(set.PorcUtil, c.CostoPromedioBs, set.SinImpuesto);
    if (sheet != nullptr) {
      set.PorcUtilEx = sheet->PorcentUt[i];
      set.UtilidadEx = sheet->UtilidadImp[i];
      set.TotalPrecioEx = sheet->PreciosImp[i];
    } else if (foreign) {
      set.PorcUtilEx = edited_set.PorcUtilEx;
      set.UtilidadEx = edited_set.UtilidadEx;
      set.TotalPrecioEx = edited_set.TotalPrecioEx;
    }
  }
}

void PostingRun::CalculalosPreciosManteniendoMargen(bool imported, int32_t index) {
  RegCostos& c = CostosProducto;
  // The calculator works on a copy, and the working fields and the margin are copied back. The
  // foreign fields of each level are not touched by this.
  RegCostos computed = c;
  RecalcHeadless(FormUpdateCostos(), computed);  // raises before anything changes
  for (std::size_t i = 0; i < c.Precios.size(); ++i) {
    CopiarPrecio(c.Precios[i], computed.Precios[i]);
    c.Precios[i].Utilidad = computed.Precios[i].Utilidad;
  }
  if (imported) {
    // The foreign margin is kept and the foreign price follows the cost: cost 10 with an amount
    // margin of 2 gives 12.
    const Currency cost = Line(index).CostoPrecio + OtrosCostos(index, false);
    for (RegUnPrecio& set : c.Precios) set.TotalPrecioEx = PrecioImportado(set.PorcUtilEx, cost, set.UtilidadEx);
  }
}

void PostingRun::CalculalosPreciosLotesManteniendoMargen(bool imported, int32_t index) {
  TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  TRowWriter w{lots};
  auto value = [&](const char* name) { return lots.FieldByName(name)->AsCurrency(); };
  // The lot's single price is placed in the first level of a temporary record so that the product
  // calculator can be used for it. NewCosto must be set beforehand, as it is the cost behind the
  // prices. The tax rates come from the settings, the visibility flags from the lot.
  RegCostos record;
  record.CostoPromedioBs = NewCosto;
  record.VImpuesto1 = lots.FieldByName("FL_IMPUESTO1VISIBLE")->AsBoolean();
  record.VImpuesto2 = lots.FieldByName("FL_IMPUESTO2VISIBLE")->AsBoolean();
  record.MImpuesto1 = Settings().MtoIva1;
  record.PorcentImp1 = Settings().PorcentImpuesto1;
  record.MImpuesto2 = Settings().MtoIva2;
  record.PorcentImp2 = Settings().PorcentImpuesto2;
  RegUnPrecio& first = record.Precios[0];
  first.TipoRound = static_cast<uint8_t>(lots.FieldByName("FL_TIPOROUND")->AsInteger());
  first.PorcUtil = lots.FieldByName("FL_PORCENTUTILIDAD")->AsBoolean();
  first.Utilidad = value("FL_UTILIDAD");
  first.SinImpuesto = value("FL_PRECIOSINIMPUESTO");
  first.MtoImpuesto1 = value("FL_MONTOIMPUESTO1");
  first.MtoImpuesto2 = value("FL_MONTOIMPUESTO2");
  first.TotalPrecio = value("FL_PRECIO");
  RecalcHeadless(FormUpdateCostos(), record);
  const RegUnPrecio& result = record.Precios[0];
  // Written after the calculator has returned, so an error there leaves the row's fields as they
  // were. The rounding type and the percentage flag are inputs and are not written back.
  w.C("FL_COSTO", NewCosto);
  w.C("FL_UTILIDAD", result.Utilidad);
  w.C("FL_PRECIOSINIMPUESTO", result.SinImpuesto);
  w.C("FL_MONTOIMPUESTO1", result.MtoImpuesto1);
  w.C("FL_MONTOIMPUESTO2", result.MtoImpuesto2);
  w.C("FL_PRECIO", result.TotalPrecio);
  if (imported) {
    const Currency cost = Line(index).CostoPrecio + OtrosCostos(index, false);
    w.C("FL_PRECIOIMPORTADO",
        PrecioImportado(lots.FieldByName("FL_PORCENTUTILIDADIMP")->AsBoolean(), cost, value("FL_UTILIDADIMPORTADO")));
  }
}

// ---- Supplier delivery notes.

void PostingRun::UpdatePreciosNotasEntrega(int32_t index) {
  const RegItemsProducto& line = Line(index);
  // Edited prices are taken from a note only at an exchange factor of 1 and for a line with a
  // quantity; in any other case nothing is read or written.
  if (!EditPrices || !UpdatePrecios || line.Cantidad == Currency() || EncabezadoOperacion.Total_FactorCambio != kUno)
    return;
  if (ManejoInventario(line.RealCode.str()) != 1) {
    ReadCostosProducto();
    UpdatePreciosDeVenta(false, false, index);
    WriteCostosProducto();
    return;
  }
  OnLoteDeLinea(index, [&](TNUXTORTable& lots) {
    // UpdatePreciosDeVenta writes NewCosto back into FL_COSTO, so it must hold this lot's own
    // cost; otherwise the value left by an earlier line would be stored.
    NewCosto = lots.FieldByName("FL_COSTO")->AsCurrency();  // a note does not change the cost
    UpdatePreciosDeVenta(true, false, index);
  });
}
