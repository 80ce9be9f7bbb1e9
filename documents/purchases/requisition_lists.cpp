/*
 * Turns the requisition window's data into what its six lists show: a tag picks the header
 * sections, and the text functions return the cell strings in the same column order. Numbers pass
 * through small formatters that take their decimals from the settings. A column added or moved in
 * the section table has to change in the matching text function too.
 */
#include "documents/purchases/requisition_lists.h"

#include "core/pascal_format.h"
#include "core/settings.h"

namespace {

// The width of 18 pads the number on the left, so the leading blanks are cut off again.
std::string ColNumero(Currency value, int decimals) {
  std::string text = Format("%18." + std::to_string(decimals) + "N", {value});
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// A product that does not handle decimals shows whole quantities, whatever the settings say.
int ColCantidades(const RRNodoSolicitudes& n) { return n.ManejaDecimales ? Settings().DecimalAllowCtd : 0; }
int ColMontos() { return Settings().DecimalAllowMto; }
std::string ColEntero(int32_t value) { return ColNumero(Currency::FromInteger(value), 0); }

std::string ColDescripcion(const RRNodoSolicitudes& n) { return FormatearString(n.Responsable, n.NTallaProducto); }

}  // namespace

const std::vector<TSeccionLista>& SeccionesDeLista(int tag) {
  static const std::vector<TSeccionLista> listas[6] = {
      {{"Número", 75, false}, {"Fecha", 75, false}, {"Responsable", 200, false}},
      {{"Item", 125, false}, {"Descripción", 275, false}, {"Cantidad", 97, true}, {"Días Entrega", 100, true},
       {"Costo", 100, true}},
      {{"Item", 125, false}, {"Descripción", 300, false}, {"Proveedor", 300, false}, {"Cantidad", 105, true},
       {"Días Entrega", 105, true}, {"Costo", 110, true}},
      {{"Descripción", 612, false}, {"Total Items", 150, true}, {"Dias Entrega", 135, true}, {"Total Costo", 150, true}},
      {{"Item", 125, false}, {"Descripción", 275, false}, {"Cantidad Orden", 97, true}, {"Disponible", 100, true},
       {"Despachar", 100, true}},
      {{"Item", 125, false}, {"Descripción", 275, false}, {"Transacciones", 100, true}, {"Cantidad Orden", 97, true},
       {"Disponible", 100, true}},
  };
  return listas[tag];
}

std::vector<std::string> TextosDeDocumento(const TDocumentoPendiente& d) {
  // A date of zero gives an empty cell instead of the calendar's base date.
  return {d.Numero, d.FechaOp > 0 ? FormatDateTime("dd/mm/yyyy", d.FechaOp) : std::string(), d.Responsable};
}

std::vector<std::string> TextosDeEntrada(int tag, const RRNodoSolicitudes& n) {
  const int q = ColCantidades(n);
  const std::string proveedor = FormatearString(n.NumeroProveedor, n.StringProveedores);
  switch (tag) {
    case 1: return {n.Numero, ColDescripcion(n), ColNumero(n.Cantidad, q), ColEntero(n.NDiasEntrega), ColNumero(n.Costo, ColMontos())};
    case 2:
      return {n.Numero, ColDescripcion(n), proveedor, ColNumero(n.Cantidad, q), ColEntero(n.NDiasEntrega), ColNumero(n.Costo, ColMontos())};
    // A supplier summary entry reuses line fields: NAutoInc holds the number shown under Total
    // Items.
    case 3: return {proveedor, ColEntero(n.NAutoInc), ColEntero(n.NDiasEntrega), ColNumero(n.Costo, ColMontos())};
    case 4: return {n.Numero, ColDescripcion(n), ColNumero(n.CantidadOrg, q), ColNumero(n.Disponible, q), ColNumero(n.Cantidad, q)};
    // Here NDiasEntrega is the count of merged lines, shown under Transacciones, not a number of
    // days.
    case 5: return {n.Numero, ColDescripcion(n), ColEntero(n.NDiasEntrega), ColNumero(n.Cantidad, q), ColNumero(n.Disponible, q)};
    default: return {};
  }
}

bool EntradaEnRojo(int tag, const RRNodoSolicitudes& n, bool enabled) {
  // Equality is not red: 5 asked of 5 available stays normal, 6 of 5 turns red.
  return tag == 5 && enabled && n.Cantidad > n.Disponible;
}
