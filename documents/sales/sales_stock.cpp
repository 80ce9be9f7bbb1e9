/*
 * Decides from figures the window has gathered whether a sale's quantities fit the stock.
 * InsideTheList and InsideCompuesto measure what the document already takes, and
 * CheckExistenciaItems and OkChequeo set that against the stock. Both bring packages and loose
 * units to one unit first: a loose sale turns packages into units, a package sale turns the loose
 * excess into whole packages through PaquetesExcedidos. The functions keep no state between calls,
 * so each result depends on the arguments alone.
 */
#include "documents/sales/sales_stock.h"

#include <algorithm>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "documents/framework/document_lines.h"

namespace {

// Kinds whose own stock limits the sale. PuedeIncluirElProducto tests kind 2 through its parts and
// lets kind 1 pass without a stock test.
bool KeepsStock(int32_t kind) { return kind == 0 || kind == 3; }

}  // namespace

std::string PalabraExistencia(const std::string& name_existencia) { return SinPuntos(name_existencia); }

std::string AvisoExistenciaVentasText(const std::string& name_existencia, bool show_stock,
                                      const std::string& warehouse, Currency remaining) {
  std::string text = "La cantidad supera " + PalabraExistencia(name_existencia) + " Disponible." + "\r";
  if (show_stock) text += "Disponible en " + warehouse + ": " + remaining.ToPlainString();
  return text;
}

std::string ItemSinExistenciaText(const std::string& name_existencia) {
  return "Item sin " + PalabraExistencia(name_existencia) + ". Transacción no autorizada.";
}

std::string NoCumplePoliticasText(const std::string& description) {
  return "El producto <" + Format("%15s", {description}) + "> no cumple las políticas establecidas.";
}

Currency CantidadAProbar(int32_t window_kind, const RegItemsProducto* line, Currency quantity) {
  if (window_kind != 11 || line == nullptr || line->OrigenStatus != 4 || line->OrigenTrans != 13) return quantity;
  // With 8 units in the source note, an invoice line of 10 tests 2 and a line of 5 tests 0.
  return std::max(Currency(), quantity - line->CantOrigen);
}

Currency TSalesStock::ConvertCantidad(const RegItemsProducto& line, int mode) {
  // A line counts in just one of the two modes, so the package and loose sums never include the
  // same line twice.
  if (line.VentaDetallada != (mode == 1)) return Currency();
  return line.Cantidad * line.CantDescarga;
}

Currency TSalesStock::InsideTheList(const TDocumentLines& lines, const std::string& code, int32_t variant, int mode,
                                    int32_t warehouse) {
  Currency sum;
  for (const RegItemsProducto* line : lines.LinesOfCode(code)) {
    if (line->SameNodo || line->DepositoUpdateS != warehouse) continue;
    if (variant >= 0 && line->DetalleItem != variant) continue;
    sum += ConvertCantidad(*line, mode);
  }
  return sum;
}

// ParteXcantidad is added as it stands, without multiplying by the composite line's quantity. The
// warehouse compared is the part's own, not that of the line.
Currency TSalesStock::InsideCompuesto(const std::vector<TNodosCompuestos>& parts, const TDocumentLines& lines,
                                      const std::string& code, int32_t warehouse) {
  Currency sum;
  for (const TNodosCompuestos& part : parts) {
    if (part.SubProducto != code || part.DepOrigenComp != warehouse) continue;
    for (const RegItemsProducto* line : lines.LinesOfCode(part.ProductoOrigen)) {
      if (line->SameNodo || line->RandomPosTran != part.RandomTrans) continue;
      sum += part.ParteXcantidad;
      // Stops at the first matching line, so a part is counted once even if several lines share
      // its key.
      break;
    }
  }
  return sum;
}

Currency TSalesStock::ExistenciaEnOtrasOperaciones(Currency pedidos, Currency apartados, bool incluir_pedidos,
                                                   bool incluir_apartados) {
  Currency held;
  if (incluir_pedidos) held += pedidos;
  if (incluir_apartados) held += apartados;
  return held.RoundTo(4);
}

void TSalesStock::GetExistDetallada(const std::vector<TRegDetallePrecios>& options, Currency& loose_stock,
                                    Currency& capacity) {
  // Cleared first so that a product without a loose option gives a capacity of 0, which
  // PaquetesExcedidos takes as no packages to add.
  loose_stock = capacity = Currency();
  for (const TRegDetallePrecios& option : options) {
    if (!option.EsDetallada) continue;
    loose_stock = option.ExistDetalle;
    capacity = option.UndCapacidad;
    return;
  }
}

Currency TSalesStock::CantidadPromocion(const std::vector<TRegDetallePrecios>& options, int32_t selected) {
  // An index outside the list counts as no selection; 1 leaves the quantity unchanged where
  // CheckExistenciaItems multiplies by it.
  if (selected < 0 || selected >= static_cast<int32_t>(options.size())) return Currency::FromInteger(1);
  return options[selected].UndDescarga;
}

Currency TSalesStock::PaquetesExcedidos(Currency loose_in_list, Currency loose_stock, Currency capacity) {
  if (capacity <= Currency() || loose_in_list <= loose_stock) return Currency();
  const Currency excess = loose_in_list - loose_stock;
  // Multiplying back shows a part of a package the quotient's rounding hides.
  const Currency whole = (excess / capacity).TruncTo(0);
  // With 30 loose units in the list, 5 in stock and 12 per package, the excess is 25. The quotient
  // gives 2 packages, 24 units, which is less than 25, so the answer is 3.
  return whole * capacity < excess ? whole + Currency::FromInteger(1) : whole;
}

TStockCheckResult TSalesStock::CheckExistenciaItems(const TStockCheckInput& in) {
  Currency available = in.Available;
  Currency in_list = in.InList;
  // Take 4 packages of 12 and 5 loose units in stock, with 1 package and 10 loose units in the
  // list. A loose option compares 53 with 22 and leaves 31 units. A package option adds 1 opened
  // package for the 5 units in excess and leaves 4 − 2 = 2 packages.
  if (in.OptionLoose) {
    available = in.LooseStock + in.OptionCapacity * available;
    in_list = in.LooseInList + in.OptionCapacity * in_list;
  } else {
    in_list += PaquetesExcedidos(in.LooseInList, in.LooseStock, in.LooseCapacity);
  }
  TStockCheckResult result;
  result.Remaining = available - in_list;
  // Other kinds pass whatever the figures say, but Remaining is still computed for them.
  result.Passes = result.Remaining >= in.CantidadPromocion * in.Quantity || !KeepsStock(in.Kind);
  return result;
}

bool TSalesStock::WarningExistencia(Currency minimo, int32_t margin, Currency remainder) {
  if (margin <= 0 || minimo <= Currency()) return false;
  // With a minimum of 10 and a margin of 3, a remainder of 13 warns and one of 14 does not.
  return minimo >= remainder - Currency::FromInteger(margin);
}

bool TSalesStock::OkChequeo(RegItemsProducto& line, const TChequeoInput& in) {
  Currency stock = in.Stock;
  Currency in_list = in.InList;
  if (line.VentaDetallada) {
    stock = line.Capacity * stock + in.LooseStock;
    in_list = line.Capacity * in_list + in.LooseInList;
  } else {
    in_list += PaquetesExcedidos(in.LooseInList, in.LooseStock, in.ProductCapacity);
  }
  // The smaller of what the line asks for and what is free. With CantDescarga 2 and Cantidad 5 the
  // line asks for 10; if 7 are free, Cantidad becomes 3.5, since nothing here rounds it to whole
  // units.
  const Currency allowed = std::min(line.CantDescarga * line.Cantidad, stock - in_list);
  if (in.NegativeAllowed) return true;
  // Runs before the answer is known, so a refused line has had its Cantidad overwritten as well.
  line.Cantidad = DivCero(allowed, line.CantDescarga);
  return allowed > Currency();
}

bool TSalesStock::IsOrdenCompra(int32_t window_kind, const RegItemsProducto& line, bool mark_partial, bool& consumed,
                                bool& partial) {
  const int32_t source = line.OrigenTrans;
  const bool open = !TrimI(line.DocumentoOrigen.str(), false, '\0').empty() && line.OrigenStatus == 4;
  const bool sale_window = window_kind == 11 || window_kind == 13 || window_kind == 14;
  // Invoice, delivery note and layaway windows consume open quotes, orders and layaways; an order
  // window consumes only quotes.
  consumed = open && ((sale_window && (source == 9 || source == 10 || source == 14)) ||
                      (window_kind == 10 && source == 9));
  partial = mark_partial && (source == 10 || source == 13 || source == 14);
  // An open delivery note in an invoice or return window answers true with `consumed` false, so
  // callers must not take one for the other.
  return consumed || ((window_kind == 11 || window_kind == 12) && open && source == 13);
}

void TSalesStock::RebuildExistenciaVentas(std::vector<TRegDetallePrecios>& options, bool show_existencia,
                                          bool loose_only, Currency loose_stock, Currency stock) {
  if (!show_existencia) return;
  for (TRegDetallePrecios& option : options) {
    if (option.EsDetallada)
      option.ExistDetalle = loose_stock;
    else if (!loose_only)
      option.ExistNormal = stock;
  }
}

bool TSalesStock::PuedeIncluirElProducto(const TInclusionInput& in) {
  // A product kept by warehouse needs the window's warehouse field; one that is not needs
  // ProductosSinDeposito.
  if (in.PorDeposito ? !in.WarehouseFieldVisible : !in.ProductosSinDeposito) return false;
  if (in.StatusP && !in.Active) return false;
  if (in.Kind < 0 || in.Kind > 3) return false;
  // Placed after the warehouse, status and kind tests, so permission for negative stock waives
  // only the quantity tests below.
  if (in.AllowNegative) return true;
  if (KeepsStock(in.Kind)) {
    const Currency wanted = in.Quantity * in.CantDescarga;
    if (in.LineLoose) return (in.Available - in.InList) * in.Capacity + in.LooseStock - in.LooseInList >= wanted;
    return in.Available - in.InList >= wanted;
  }
  if (in.Kind == 2) {
    // One short part refuses the whole composite; an empty list of parts passes.
    for (const TInclusionInput::TParte& part : in.Partes)
      if (part.Available - part.InList < part.ParteXcantidad) return false;
  }
  return true;
}
