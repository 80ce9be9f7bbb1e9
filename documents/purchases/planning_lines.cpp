/*
 * Builds a document line from one planned product. LineaPlanificada copies the product and
 * document data, takes the taxes from the cost record, and then lets a lot or a size/colour cell
 * refine the line. LotePlanificado picks the lot, and CostoPlanificado reduces a local and a
 * foreign cost to the single cost stored. No state is kept between calls and no table is read
 * here, so the caller gathers the records first.
 */
#include "documents/purchases/planning_lines.h"

#include <cstdlib>

#include "core/kelvo_library.h"

Currency CostoPlanificado(const TDocumentoPlan& doc, const std::string& product_currency, Currency replacement,
                          Currency local, Currency foreign) {
  const Currency base = replacement > Currency() ? replacement : local;
  if (!doc.EnMonedaProveedor) return base;
  if (product_currency == doc.MonedaOperacion) return foreign;
  // This test must stay ahead of the division. With a base of 100, a factor of 36.5 and 2 decimals
  // the result is 2.73, cut and not rounded up to 2.74.
  if (doc.Factor == Currency()) return {};
  return (base / doc.Factor).TruncTo(doc.Decimales);
}

int LotePlanificado(const std::vector<RegItemCombo>& lots) {
  for (std::size_t i = 0; i < lots.size(); ++i)
    if (lots[i].Existencia > Currency()) return static_cast<int>(i);
  // An empty list gives 0 - 1 = -1, so a caller must test the result before indexing with it.
  return static_cast<int>(lots.size()) - 1;
}

RegItemsProducto LineaPlanificada(const TProductoPlan& product, const std::optional<RegCostos>& costs,
                                  const std::vector<RegItemCombo>& entries, const std::string& key,
                                  Currency quantity, Currency replacement, const TDocumentoPlan& doc, int32_t random) {
  RegItemsProducto line;
  // Without a cost record the tax fields keep their defaults and the cost starts at 0.
  const RegCostos record = costs.value_or(RegCostos());
  if (costs) {
    line.IVA1 = doc.Impuesto1 ? record.MImpuesto1 : Currency();
    line.IVA1PORCENT = record.PorcentImp1;
    line.IVA1EXENTO = record.Excento1;
    line.IVA2 = doc.Impuesto2 ? record.MImpuesto2 : Currency();
    line.IVA2PORCENT = record.PorcentImp2;
    line.IVA2EXENTO = record.Excento2;
  }
  line.Code = product.Clave;
  line.RealCode = product.Codigo;
  line.Descripcion = product.Descripcion;
  line.DetalleDescr = product.Descripcion;
  line.DetalleItem = 1;
  line.Cantidad = quantity;
  line.CantDescarga = kUno;
  line._Decimal = product.Decimal;
  line.TipoProducto = product.Clasificacion;
  line._SourceItem = static_cast<uint8_t>(product.Manejo);
  line.UsaSeriales = product.Seriales;
  line.UsaDepositos = product.Depositos;
  line.RandomPosTran = random;
  line.DepositoUpdateS = doc.DepOrigen;
  line.DepositoUpdateD = doc.DepDestino;
  line.MonedaOriginalProd = std::atoi(product.Moneda.c_str());
  line.PesoUnitario = product.Peso;
  line.CategoriaProducto = product.Categoria;
  line.Capacity = product.Capacidad;
  line.EsImportado = product.Moneda != doc.MonedaLocal;
  Currency cost = costs ? CostoPlanificado(doc, product.Moneda, replacement, record.CostoActualBs, record.CostoActualEx)
                        : Currency();
  if (product.Manejo == 1 || product.Manejo == 2) {
    line.NloteMatriz = key;
    line.DetalleDescr = key + " " + product.Descripcion;
    if (product.Manejo == 1) {
      const int at = LotePlanificado(entries);
      if (at >= 0) {
        const RegItemCombo& lot = entries[static_cast<std::size_t>(at)];
        line.NloteMatriz = lot.NLote;
        line.DetalleItem = at + 2;
        line.RandomLote = lot.NRandomLote;
        // The lot's own costs replace the cost worked out above, even when the product has no cost
        // record.
        cost = CostoPlanificado(doc, product.Moneda, replacement, lot.CostoActual, lot.CostoDolares);
      }
    } else {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // The first exact match of the label wins. Without one, DetalleItem stays 1; in both cases
        // the cost remains the product's.
        if (entries[i].NLote != key) continue;
        line.DetalleItem = static_cast<int32_t>(i) + 1;
        line.RandomLote = entries[i].NRandomLote;
        break;
      }
    }
  }
  line.CostoPrecio = line.PrecioSinDescuento = cost;
  return line;
}

std::string MaximoItemsText(int dropped) {
  return "Se alcanzó el máximo de items de la transacción: " + std::to_string(dropped) +
         " productos planificados no fueron incluidos.";
}
