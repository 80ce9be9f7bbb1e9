/*
 * Builds finished document lines from sales templates or from a customer's automatic charges and
 * puts them in the grid ahead of the empty entry row. Both entry points check that the form can be
 * used, show it, walk the ticked nodes and build one line at a time, passing a single insert
 * position along by reference so lines keep the order of the lists. A template line depends on
 * call order: cost record, product data, lot or offer, costs, prices, discounts, composite parts,
 * insertion. CostosProducto carries the cost record between those steps, while charges bring their
 * own record in the node. keys_ holds the line keys that tie composite parts to their line.
 */
#include "documents/sales/sales_template_loader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/kelvo_library.h"
#include "core/price_level_image.h"
#include "core/settings.h"

namespace {

// cut(x): an amount cut to the amount decimals.
Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// The level is clamped before it becomes an index, so 0 reads the first level and a level past
// kPriceLevels reads the last; at() is not reached with a bad level.
const RegUnPrecio& Nivel(const RegCostos& costs, int32_t level) {
  return costs.Precios.at(static_cast<std::size_t>(std::clamp(level, 1, kPriceLevels) - 1));
}

}  // namespace

// The last entry is the empty entry row, so new lines go in at its index: with three lines and the
// entry row, size 4 gives position 3.
int32_t SalesTemplateLoader::InsertPosition() {
  const TDocumentEntries& entries = window_.Entries();
  return entries.empty() ? 0 : static_cast<int32_t>(entries.size()) - 1;
}

// The set is filled from the grid only while it is empty; from then on this method adds to it and
// Insert removes the keys of refused lines.
int32_t SalesTemplateLoader::NewRandomPosTran() {
  if (keys_.empty())
    for (const TDocumentEntry& entry : window_.Entries())
      if (entry.Item) keys_.insert(entry.Item->RandomPosTran);
  int32_t key = 0;
  do {
    key = RandomAllow(1, std::numeric_limits<int32_t>::max() - 1);
  } while (keys_.count(key) > 0);
  // The key is recorded before the line reaches the grid, because the grid is not read again for
  // the next draw.
  keys_.insert(key);
  return key;
}

// A tax switched off in the settings gets a zero IVA amount, while its percent and exempt flags
// are still copied. The pricing steps test IVA1 and IVA2 against zero to decide whether to take a
// tax amount, so this has to run before them.
void SalesTemplateLoader::ApplyTaxSettings(RegItemsProducto& line, const RegCostos& costs) {
  const TKelvoSettings& s = Settings();
  line.IVA1 = s.Impuesto1 ? costs.MImpuesto1 : Currency();
  line.IVA1PORCENT = costs.PorcentImp1;
  line.IVA1EXENTO = costs.Excento1;
  line.IVA2 = s.Impuesto2 ? costs.MImpuesto2 : Currency();
  line.IVA2PORCENT = costs.PorcentImp2;
  line.IVA2EXENTO = costs.Excento2;
}

// Must come first for a template line: the later cost and price steps read CostosProducto and
// would otherwise use the record of the previous product.
void SalesTemplateLoader::InitRegistroFixed(RegItemsProducto& line, const std::string& code) {
  CostosProducto = source_.Costos(code);
  ApplyTaxSettings(line, CostosProducto);
}

// Sets what depends on the product alone; quantity, costs and prices are left to the caller.
// DetalleItem and the commission are starting values that LoadItemsPlantilla may replace.
// RealCode, not Code, is what the lot and parts lookups use.
void SalesTemplateLoader::DatosDelProducto(RegItemsProducto& line, const TProductoPlantilla& p) {
  line.Code = p.Clave;
  line.RealCode = p.Codigo;
  line.Descripcion = p.Descripcion;
  line.DetalleDescr = p.Descripcion;
  line.DetalleItem = 1;
  line.CantDescarga = Currency::FromInteger(1);
  line._Decimal = p.Decimal;
  line.TipoProducto = p.Clasificacion;
  line._SourceItem = static_cast<uint8_t>(p.Manejo);
  line.UsaSeriales = p.Seriales;
  line.UsaDepositos = p.Depositos;
  line.RandomPosTran = NewRandomPosTran();
  line.DepositoUpdateS = state_.DepParticularOrigen;
  line.DepositoUpdateD = state_.DepParticularDestino;
  line.MonedaOriginalProd = p.Moneda;
  line.PesoUnitario = p.Peso;
  line.CategoriaProducto = p.Categoria;
  line.Capacity = p.Capacidad;
  line.EsImportado = p.Moneda != state_.MonedaLocal;
  line.CostoIndex = line.PriceForComision = state_.MasterPrices;
  if (p.VendedorFijoActivo) line.VendedorAsignado = p.VendedorFijo;
  if (p.SujetoComision) {
    line.Comision_Fija = p.MontoComision;
    line.Comision_FijaP = p.ComisionPorcent;
  }
}

// Has to be called again after any change to the discounted price or the taxes. With a price of
// 100 and taxes of 16 and 0, PrecioDeVenta is 116, and CostoPrecio is 116 when DisplayIVAGrid is
// set, else 100.
void SalesTemplateLoader::SetCostoPrecio(RegItemsProducto& line) {
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
  line.CostoPrecio = state_.DisplayIVAGrid ? line.PrecioDeVenta : line.PrecioConDescuento;
}

// Lots (handling 1) take their cost from the lot row, so NloteMatriz and RandomLote must already
// be on the line; when the lot is not found, the costs stay as they were. Other handlings,
// matrices included, use the product's cost record.
void SalesTemplateLoader::GetCostosyPrecios(RegItemsProducto& line, int32_t handling) {
  ApplyTaxSettings(line, CostosProducto);
  if (handling == 1) {
    if (auto lot = source_.Lote(line.RealCode.str(), line.NloteMatriz.str(), line.RandomLote))
      line.CostoReal = line.CostoActualMonedaBs = lot->Costo;
    return;
  }
  line.CostoReal = CostosProducto.CostoPromedioBs;
  line.CostoActualMonedaBs = CostosProducto.CostoActualBs;
}

// The bytes hold the price levels one after another, so level 3 starts at 2 * kRegUnPrecioSize.
// Tax amounts are taken only where ApplyTaxSettings left a positive IVA.
void SalesTemplateLoader::AsignarPreciosManopla(RegItemsProducto& line, const std::vector<uint8_t>& prices) {
  const std::size_t offset = static_cast<std::size_t>(std::clamp(state_.MasterPrices, 1, kPriceLevels) - 1) *
                             kRegUnPrecioSize;
  const std::span<const uint8_t> all(prices);
  // A block too short for the level yields an empty span, since subspan with an offset past the
  // end is undefined.
  const RegUnPrecio level =
      PrecioFromImage(offset < all.size() ? all.subspan(offset) : std::span<const uint8_t>());
  line.PrecioSinDescuento = line.PrecioConDescuento = level.SinImpuesto;
  line.MontoImpuesto1 = line.IVA1 > Currency() ? level.MtoImpuesto1 : Currency();
  line.MontoImpuesto2 = line.IVA2 > Currency() ? level.MtoImpuesto2 : Currency();
  SetCostoPrecio(line);
  ApplyTaxSettings(line, CostosProducto);
}

// Reprices a lot from its imported price; without a positive factor and imported price the lot's
// own price stands. An imported price of 10 with factor 36.5 gives 365, and a 16 percent tax on it
// 58.40. PrecioDeVenta is not touched here, so the caller adds it up afterwards.
void SalesTemplateLoader::ReviewPrecioPlantilla(RegItemsProducto& line, const TLotePlantilla& lot) {
  if (!(state_.FactorAplicar > Currency()) || !(lot.PrecioImportado > Currency())) return;
  const Currency price = Cut(lot.PrecioImportado * state_.FactorAplicar);
  line.PrecioSinDescuento = line.PrecioConDescuento = price;
  // `amount` is the tax already on the line and serves only as a switch: zero means the tax does
  // not apply. The lot's tax amounts must therefore be assigned before this runs. A rate that is
  // not a percentage is returned as a fixed amount.
  auto tax = [&price](Currency amount, Currency rate, bool percent, bool exempt) {
    if (!(amount > Currency()) || exempt) return Currency();
    return percent ? Cut(Currency::MulDiv(price, rate, Currency::FromInteger(100))) : rate;
  };
  line.MontoImpuesto1 = tax(line.MontoImpuesto1, line.IVA1, line.IVA1PORCENT, line.IVA1EXENTO);
  line.MontoImpuesto2 = tax(line.MontoImpuesto2, line.IVA2, line.IVA2PORCENT, line.IVA2EXENTO);
}

void SalesTemplateLoader::GetPreciosAutomaticos(RegItemsProducto& line, int32_t offer_id) {
  if (line._SourceItem == 1) {
    const auto lot = source_.Lote(line.RealCode.str(), line.NloteMatriz.str(), line.RandomLote);
    if (lot) {
      line.PrecioSinDescuento = line.PrecioConDescuento = lot->PrecioSinImpuesto;
      line.MontoImpuesto1 = line.IVA1 > Currency() ? lot->MontoImpuesto1 : Currency();
      line.MontoImpuesto2 = line.IVA2 > Currency() ? lot->MontoImpuesto2 : Currency();
      // An ordinary product with an offer id falls through both branches and keeps the prices
      // already on the line; only the sale price below is added up again.
      ReviewPrecioPlantilla(line, *lot);
    }
  } else if (!(line._SourceItem == 0 && offer_id > 0)) {
    const RegUnPrecio& level = Nivel(CostosProducto, state_.MasterPrices);
    line.RoundDesctParcial = level.TipoRound;
    line.PrecioSinDescuento = line.PrecioConDescuento = level.SinImpuesto;
    line.MontoImpuesto1 = line.IVA1 > Currency() ? level.MtoImpuesto1 : Currency();
    line.MontoImpuesto2 = line.IVA2 > Currency() ? level.MtoImpuesto2 : Currency();
  }
  line.PrecioDeVenta = line.PrecioConDescuento + line.MontoImpuesto1 + line.MontoImpuesto2;
}

// Needs the line's key, quantity and origin deposit to be set already. Node quantities cover the
// whole line, but costs are for one composite: two parts at 5 and one at 4 cost 14, and a line of
// 3 needs 6 of the first. The sums replace earlier costs, so a composite without parts ends at
// zero.
void SalesTemplateLoader::LeerPartesDelCompuesto(RegItemsProducto& line) {
  if (line.TipoProducto != 2) return;
  Currency cost, current;
  std::vector<TNodosCompuestos>& nodes = window_.ItemsCompuesto();
  for (const TPartePlantilla& part : source_.Partes(line.RealCode.str())) {
    line.PartesUsanSeriales = part.Seriales;
    TNodosCompuestos node;
    node.ProductoOrigen = line.RealCode.str();
    node.SubProducto = part.Codigo;
    node.RandomTrans = line.RandomPosTran;
    node.ParteXcantidad = part.Cantidad * line.Cantidad;
    node.DepOrigenComp = line.DepositoUpdateS;
    node.PCantidad = part.Cantidad;
    node.PUsaSeriales = part.Seriales;
    node.PUsaDecimal = part.Decimal;
    node.PClasificacion = part.Clasificacion;
    node.PDescripcion = part.Descripcion;
    node.PCostoPromedioBs = part.Costos.CostoPromedioBs;
    nodes.push_back(std::move(node));
    cost += part.Cantidad * part.Costos.CostoPromedioBs;
    current += part.Cantidad * part.Costos.CostoActualBs;
  }
  line.CostoReal = line.RealCostoEnVentas = cost;
  line.CostoActualMonedaBs = current;
}

// The entry row is not counted, so with a maximum of 3 the third line goes in and the fourth is
// refused. A refused line has already stored its parts, which are removed by key, and its key is
// released.
void SalesTemplateLoader::Insert(int32_t& position, std::shared_ptr<RegItemsProducto> line) {
  const int32_t lines = static_cast<int32_t>(window_.Entries().size()) - 1;
  if (window_.PuedeIncluirElProducto(*line) && lines < state_.MaxNumeroItems) {
    // Copied before the call because the line is moved into it and could not be read reliably
    // there.
    const std::string text = line->DetalleDescr.str();
    window_.InsertLine(position, std::move(line), text);
    ++position;
    return;
  }
  std::erase_if(window_.ItemsCompuesto(),
                [key = line->RandomPosTran](const TNodosCompuestos& node) { return node.RandomTrans == key; });
  keys_.erase(line->RandomPosTran);
}

void SalesTemplateLoader::LoadItemsPlantilla(int32_t& position, const TDetallePlantilla& row, int32_t kind,
                                             Currency commission, const std::string& source_document) {
  // A row whose product is not found is skipped without a message.
  const auto product = source_.Producto(row.CodeProducto);
  if (!product) return;
  auto line = std::make_shared<RegItemsProducto>();
  InitRegistroFixed(*line, product->Codigo);
  DatosDelProducto(*line, *product);
  line->Cantidad = row.Cantidad;
  line->DocumentoOrigen = source_document.substr(0, 20);
  line->OrigenPrice = 3;
  // The sign carries the type: 5 becomes 5 percent, -50 becomes a fixed amount of 50. Zero leaves
  // the product's own commission in place.
  if (commission != Currency()) {
    line->Comision_Fija = commission < Currency() ? -commission : commission;
    line->Comision_FijaP = commission > Currency();
  }
  // The factor scales the cost to the offer or presentation; it goes back to 1 when the lookup
  // fails, in case the call had written to it.
  Currency factor = Currency::FromInteger(1);
  if (product->Manejo != 1 && product->Manejo != 2) {
    if (row.OrigenAuto > 0 &&
        !window_.BuscarOfertasYPresentaciones(row.OrigenAuto, kind == 0, CostosProducto, *line, factor))
      factor = Currency::FromInteger(1);
  } else {
    line->NloteMatriz = row.CodePresenta;
    line->DetalleDescr = line->NloteMatriz.str() + " " + line->Descripcion.str();
    const auto lots = source_.Lotes(product->Codigo, product->Manejo);
    for (std::size_t i = 0; i < lots.size(); ++i)
      if (lots[i].first == row.CodePresenta) {
        // DetalleItem is the one-based place in the sorted list, so a match at index 2 gives 3.
        // RandomLote must be found before GetCostosyPrecios, which looks the lot up with it.
        line->DetalleItem = static_cast<int32_t>(i) + 1;
        line->RandomLote = lots[i].second;
        break;
      }
  }
  GetCostosyPrecios(*line, product->Manejo);
  if (kind == 1) {
    AsignarPreciosManopla(*line, row.Costos);
  } else {
    GetPreciosAutomaticos(*line, row.OrigenAuto);
    // An ordinary product with an offer gets no further discounts. SetCostoPrecio follows because
    // discounts may change the price.
    if (line->_SourceItem != 0 || row.OrigenAuto < 1) window_.CalcularDescuentosDeProductos(*line);
    SetCostoPrecio(*line);
  }
  // CostoReal stays per base unit: with cost 2 and factor 12, RealCostoEnVentas becomes 24.
  // Composite parts come afterwards, so their summed costs are the ones that remain.
  line->RealCostoEnVentas = Cut(line->CostoReal * factor);
  line->CostoActualMonedaBs = Cut(line->CostoActualMonedaBs * factor);
  LeerPartesDelCompuesto(*line);
  Insert(position, std::move(line));
}

void SalesTemplateLoader::B_PlantillasClick() {
  if (state_.MonedaTransaccion) {
    window_.Message(kMsgSoloMonedaLocal, mtInformation);
    return;
  }
  int32_t position = InsertPosition();
  std::unique_ptr<IPlantillaVentasForm> form = window_.CrearPlantillas();
  if (!form) {
    window_.OpcionNoDisponible();
    return;
  }
  if (!form->OkPlantillasDeVenta()) {
    window_.UsersMessage(9);
    return;
  }
  if (form->ShowModal(state_.MasterPrices, true, false)) {
    for (const TNodoPartePlantilla& plantilla : form->ListaSeleccion())
      for (const TDetallePlantilla& row : form->Detalle(plantilla.Codigo))
        LoadItemsPlantilla(position, row, plantilla.OrigenAutoInc, plantilla.ComisionVTA, plantilla.Codigo);
  }
  window_.UpdateStatusCosto();
}

// Charges are recognised by the cut-off date LoadCargosAtomaticos puts on them; entries without an
// item, such as the entry row, are passed over.
bool SalesTemplateLoader::NotExistenGrid() {
  return std::none_of(window_.Entries().begin(), window_.Entries().end(),
                      [](const TDocumentEntry& e) { return e.Item && e.Item->UltimaFechaCorte > 0; });
}

void SalesTemplateLoader::LoadCargosAtomaticos() {
  int32_t position = InsertPosition();
  std::unique_ptr<IPlantillaVentasForm> form = window_.CrearPlantillas();
  if (!form) {
    window_.OpcionNoDisponible();
    return;
  }
  if (!form->OkCargosAutomaticos(state_.KeyCliente)) {
    window_.UsersMessage(9);
    return;
  }
  if (!form->ShowModal(state_.MasterPrices, true, true)) return;
  // Tested once, before the loop: the lines inserted below carry cut-off dates themselves and
  // would fail the same test.
  if (!NotExistenGrid()) {
    window_.Message(kMsgCargosExisten, mtError);
    return;
  }
  const std::vector<TNodoPartePlantilla> prices = form->ListaPrecios();
  for (const TNodoPartePlantilla& period : form->ListaSeleccion()) {
    for (const TNodoPartePlantilla& node : prices) {
      // ListaPrecios covers several periods, so products are matched to the ticked period by
      // OrigenAutoInc.
      if (node.OrigenAutoInc != period.OrigenAutoInc) continue;
      const auto product = source_.Producto(node.Codigo);
      if (!product) continue;
      auto line = std::make_shared<RegItemsProducto>();
      DatosDelProducto(*line, *product);
      line->OrigenPrice = 0;
      line->UltimaFechaCorte = node.FechaCorte;
      line->DetalleMemo[0] = period.Texto.substr(0, 100);
      line->Cantidad = node.Cantidad;
      line->CostoReal = line->RealCostoEnVentas = node.CostoProducto.CostoPromedioBs;
      line->CostoActualMonedaBs = node.CostoProducto.CostoActualBs;
      // Taxes and prices come from the node's own cost record; CostosProducto is neither read nor
      // changed for charges. OldNodo chooses the price level, and no discounts are computed.
      ApplyTaxSettings(*line, node.CostoProducto);
      const RegUnPrecio& level = Nivel(node.CostoProducto, node.OldNodo);
      line->PrecioSinDescuento = line->PrecioConDescuento = level.SinImpuesto;
      line->MontoImpuesto1 = line->IVA1 > Currency() ? level.MtoImpuesto1 : Currency();
      line->MontoImpuesto2 = line->IVA2 > Currency() ? level.MtoImpuesto2 : Currency();
      SetCostoPrecio(*line);
      LeerPartesDelCompuesto(*line);
      Insert(position, std::move(line));
    }
  }
  window_.UpdateStatusCosto();
}
