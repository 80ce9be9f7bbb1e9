/*
 * Converts local amounts to the sale's currency, formats amounts, weighs a line and tags its
 * source document, with CutMonto as the rounding step of the conversion.
 */
#include "documents/sales/sales_currency.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"

Currency CutMonto(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

std::string MontoText(Currency value) {
  return TrimI(Format("%20.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

Currency TSaleCurrency::ReturnPrecioImportado(int32_t currency, Currency local, Currency foreign) const {
  // A price already in the transaction currency is returned as it stands, without CutMonto.
  if (currency == CodeMonedaCurso) return foreign;
  return ToTransaccion(local);
}

Currency TSaleCurrency::ToTransaccion(Currency local) const { return CutMonto(DivCero(local, FactorCambio)); }

Currency GetRealPesoOperacion(const RegItemsProducto& line) {
  const Currency weight = line.PesoUnitario * line.Cantidad * line.CantDescarga;
  if (!line.VentaDetallada) return weight;
  return DivCero(weight, line.Capacity);
}

std::string NoRepitDocumento(int32_t kind, const std::string& document, const std::string& chain) {
  const char* prefix = "";
  switch (kind) {
    case 9: prefix = "PRE:"; break;
    case 10: prefix = "PED:"; break;
    case 13: prefix = "N/E:"; break;
    case 14: prefix = "APA:"; break;
    default: break;
  }
  std::string tag = prefix + document + "/";
  // The closing slash keeps "PED:1/" from being found inside "PED:12/".
  if (chain.find(tag) != std::string::npos) return {};
  return tag;
}
