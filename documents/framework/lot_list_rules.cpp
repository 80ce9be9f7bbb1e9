/*
 * Builds the display texts and pixel columns of the lot list and the stock look-ups from plain
 * values, with no widget involved. Columnas takes its settings from the context, asks MuestraCosto
 * whether the amount is a cost or a price, and lays the columns from left to right. The functions
 * keep no state, so the same arguments give the same texts.
 */
#include "documents/framework/lot_list_rules.h"

#include "core/document_kinds.h"
#include "core/pascal_format.h"

namespace {

// Strips blanks only, not tabs; text made of blanks alone gives an empty string. It removes the
// padding that the fixed widths in the Format calls leave.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Cantidad(Currency amount, int decimals) { return Trim(Format("%15.*N", {decimals, amount})); }

// Whole pixels of `percent` of `width`.
int Part(int width, int percent) { return width * percent / 100; }

}  // namespace

std::string TLotListRules::PrimeraEntrada(int count) {
  return count > 1 ? "**** Elaborar nueva selección ***" : "**** Opción no disponible.Elabore nueva selección ***";
}

bool TLotListRules::MuestraCosto(int kind) {
  return kind == _Cargos || kind == _OrdenCompra || kind == _Compras || kind == _DevCompras ||
         kind == _NEntregaCompras || kind == _OrdenServicio;
}

std::vector<TLotColumn> TLotListRules::Columnas(const RegItemCombo* node, int count, int width,
                                                const TLotListContext& context) {
  std::vector<TLotColumn> columns;
  if (node == nullptr) {
    columns.push_back({0, width, PrimeraEntrada(count)});
    return columns;
  }
  int left = 0;
  // Each call moves `left`, so the order of the calls is the order on screen. The last column
  // takes width - left and absorbs the rounding: 333 pixels with stock split into 133, 83, 66 and
  // 51.
  auto add = [&](int w, std::string text) {
    columns.push_back({left, w, std::move(text)});
    left += w;
  };
  const std::string stock = Cantidad(node->Existencia, node->_ShowDecimal ? context.DecimalesCantidad : 0);
  if (node->_Source == 1) {
    std::string lot = "Lote : " + node->NLote;
    // A date of 0 or less counts as no expiry and adds no text.
    if (node->Vencimiento > 0) lot += ", Vcto : " + DateToStr(node->Vencimiento);
    add(Part(width, 40), lot);
    Currency amount = MuestraCosto(context.Kind) ? node->Costo : node->Precio;
    // Taxes are added to a price, never to a cost, and each one needs its own company switch as
    // well.
    if (!MuestraCosto(context.Kind) && context.DisplayIVAGrid && !context.ExcentoImpuestos) {
      if (context.Impuesto1) amount += node->Iva1;
      if (context.Impuesto2) amount += node->Iva2;
    }
    add(Part(width, 25), Trim(Format("%15.*M", {context.DecimalesMonto, amount})));
    if (context.ShowExistencia) add(Part(width, 20), stock);
    add(width - left, node->Descripcion);
    return columns;
  }
  add(Part(width, 50), node->NLote);
  if (context.ShowExistencia) add(Part(width, 20), stock);
  add(width - left, node->Descripcion);
  return columns;
}

std::string TLotListRules::ExistenciaProducto(int clasificacion, bool depositos, int decimals, Currency warehouse,
                                              Currency total, bool mostrar_todos) {
  // Other classes get an empty text rather than a zero.
  if (clasificacion != 0 && clasificacion != 3) return {};
  auto text = [decimals](Currency amount) { return Trim(Format("%10.*f", {decimals, amount})); };
  // Equal figures collapse into one: 8 and 8 show "8", while 5 and 8 without decimals show "5 /
  // 8", or "5" when `mostrar_todos` is false.
  if (!depositos || warehouse == total) return text(total);
  if (!mostrar_todos) return text(warehouse);
  return text(warehouse) + " / " + text(total);
}

std::string TLotListRules::ExistenciaDeposito(bool lotes, int decimals, Currency warehouse, Currency total) {
  auto text = [decimals](Currency amount) { return Trim(Format("%14.*f", {decimals, amount})); };
  // With no decimals, 5 in the warehouse and 8 in total show "5 Total : 8".
  if (lotes && warehouse != total) return text(warehouse) + " Total : " + text(total);
  return text(warehouse);
}
