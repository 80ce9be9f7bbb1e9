/*
 * Turns a chosen product into a ready panel and the remaining values of its new row, or into a
 * refusal code. Stock handling and status are tested first; then the customer's level supplies
 * price and taxes, converted if the customer is billed in foreign currency, and the panel computes
 * the totals. A refusal leaves Panel null, so Message has to be checked before it is used.
 */
#include "documents/batch/preliminary_insert.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "documents/batch/batch_lines.h"
#include "documents/batch/charge_lines.h"

namespace {

Currency Round(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

TInsertChoice ChooseInsertProduct(const TBatchProduct& product, const TInsertCustomer& customer) {
  TInsertChoice choice;
  if (product.ManejoInventario != 0) {
    choice.Message = 74;
    return choice;
  }
  if (!product.Status) {
    choice.Message = 47;
    return choice;
  }
  const TKelvoSettings& s = Settings();
  const RegCostos& costos = product.Costos;
  // Levels outside the range are pulled to the nearest end, so 0 reads the first entry of the
  // array.
  const RegUnPrecio& level = costos.Precios[static_cast<size_t>(std::clamp(customer.Nivel, 1, kPriceLevels) - 1)];
  const bool uses1 = s.Impuesto1 && !costos.Excento1 && !customer.Exento;
  const bool uses2 = s.Impuesto2 && !costos.Excento2 && !customer.Exento;
  Currency price = level.SinImpuesto;
  Currency factor = kUno;
  // A fixed tax is its amount; a percentage tax its rate.
  Currency rate1 = costos.PorcentImp1 ? costos.MImpuesto1 : level.MtoImpuesto1;
  Currency rate2 = costos.PorcentImp2 ? costos.MImpuesto2 : level.MtoImpuesto2;
  if (customer.Importado) {
    if (product.Moneda == customer.Moneda) {
      price = level.TotalPrecioEx;
    } else {
      factor = customer.FactorMoneda > Currency() ? customer.FactorMoneda : kUno;
      // Amounts are divided by the factor, 360 at 36 giving 10.00, but a percentage holds in any
      // currency and stays as it is.
      price = Round(price / factor);
      if (!costos.PorcentImp1) rate1 = Round(rate1 / factor);
      if (!costos.PorcentImp2) rate2 = Round(rate2 / factor);
    }
  }
  // An unused tax gets rate zero as well as Shown false, because the panel's arithmetic looks at
  // the rate alone.
  TPanelTax tax1{uses1 ? rate1 : Currency(), costos.PorcentImp1, uses1};
  TPanelTax tax2{uses2 ? rate2 : Currency(), costos.PorcentImp2, uses2};
  choice.Panel = std::make_unique<TPreliminaryEdit>(tax1, tax2);
  choice.Panel->SetCantidad(kUno);
  choice.Panel->SetPrecio(price);
  TInsertedLine& line = choice.Line;
  line.Codigo = product.Codigo;
  line.Descripcion = product.Descripcion;
  line.Decimales = product.ExistDecimal;
  line.UsaDepositos = product.Depositos;
  line.Iva = uses1 ? costos.MImpuesto1 : Currency();
  line.Ial = uses2 ? costos.MImpuesto2 : Currency();
  line.PIva1 = costos.PorcentImp1;
  line.PIva2 = costos.PorcentImp2;
  // Uses the same factor as the price, which is one unless a conversion took place.
  line.CostoVenta = Round(costos.CostoPromedioBs / factor);
  line.PriceForComision = customer.Nivel;
  if (product.SujetoAComision) {
    line.ComisionFija = product.MontoComision;
    line.ComisionFijaP = product.MontoComisionP;
  }
  if (product.VendedorFijoActivo) line.Vendedor = product.VendedorFijo;
  if (customer.Importado) {
    line.Moneda = customer.CodigoMoneda;
    line.Factor = factor;
  } else if (std::optional<int32_t> local = WholeNumberOf(s.CodigoMonedaLocal)) {
    line.Moneda = *local;
  }
  return choice;
}
