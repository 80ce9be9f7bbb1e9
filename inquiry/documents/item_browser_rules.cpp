/*
 * Turns a document's kind and the caller's settings into what the item-line browser shows: the
 * table its lines are in, its columns, the amount in a cell and the detail entries on offer. The
 * functions depend only on their arguments and on constants, so they share no state and may be
 * called in any order. Columns and ConversionMoneda are linked by field name: the conversion is
 * chosen by the name of the column's field.
 */
#include "inquiry/documents/item_browser_rules.h"

#include <algorithm>
#include <array>

#include "core/document_kinds.h"
#include "core/widgets/new_control.h"
#include "documents/framework/sales_browser_rules.h"

namespace {

constexpr int kAjuste = 4;

// The columns shown in local currency: times the line's exchange factor.
constexpr std::array<std::string_view, 9> kMontos = {
    "FDI_COSTOTOTAL",         "FDI_COSTOOPERACION",     "FDI_ALICUOTAFLETEOTROS",
    "FDI_PRECIOSINDESCUENTO", "FDI_DESCUENTOPARCIAL",   "FDI_PRECIOCONDESCUENTO",
    "FDI_MONTOIMPUESTO1",     "FDI_MONTOIMPUESTO2",     "FDI_PRECIODEVENTA",
};

}  // namespace

std::string TItemBrowserRules::LineTableName(int kind) {
  // Sales are tested first and win if a kind were in both sets; a kind in neither, even an unknown
  // one, falls through to SDetalleInv.
  if (TransaccionesDeVentas.Contains(kind)) return "SDetalleVenta";
  if (TransaccionesdeCompras.Contains(kind)) return "SDetalleCompra";
  return "SDetalleInv";
}

std::vector<TItemColumn> TItemBrowserRules::Columns(const TItemColumnContext& c) {
  std::vector<TItemColumn> columns;
  // `name` is the field that flags a quantity's decimals; amounts leave it empty.
  auto number = [&](const std::string& title, const char* field, const char* name = "") {
    TItemColumn column;
    column.Kind = kControlNumber;
    column.Title = title;
    column.Field = field;
    column.Name = name;
    columns.push_back(column);
  };
  auto lookup = [&](const std::string& title, const char* field, int length, const std::string& table,
                    const char* key, const char* shown) {
    // The values are matched to TItemColumn by position, so reordering that struct's members means
    // changing this list and the ones further down.
    columns.push_back({kControlLookup, title, field, length, table, {}, key, shown, 0, {}});
  };
  lookup(c.InventoryCaption, "FDI_CODIGO", 0, "Sinventario" + c.PrefijoInv, "FI_CODIGO",
         "FI_DESCRIPCION;FI_CODIGO;FI_STATUS");
  if (c.EsVenta && c.AutorizadosConFilas)
    lookup(TSalesBrowserRules::TituloAutorizados(c.NameAutorizados), "FDI_AUTORIZADO", 40, "Sautorizados",
           "FCA_CODIGOAUTORIZADO", "FCA_DESCRIPCION;FCA_CEDULA;FCA_STATUS");
  // Each quantity has its own decimals flag, so the pending one is paired with FDI_DECIMALESPEN,
  // not FDI_DECIMALES.
  if (c.IncludeTransito) {
    number("Cantidad Original", "FDI_CANTIDAD", "FDI_DECIMALES");
    number("Cantidad Pendiente", "FDI_CANTIDADPENDIENTE", "FDI_DECIMALESPEN");
  } else {
    number("Cantidad", "FDI_CANTIDAD", "FDI_DECIMALES");
  }
  if (c.IncluirFactor) number("Factor de Cambio", "FDI_FACTORCAMBIO");
  if (c.EsVenta) {
    number("Precio Unitario", "FDI_PRECIOSINDESCUENTO");
    number("Descuento Unitario ", "FDI_DESCUENTOPARCIAL");
    number("Precio - Descuento", "FDI_PRECIOCONDESCUENTO");
    if (c.Impuesto1) number(c.TituloImpuesto1, "FDI_MONTOIMPUESTO1DCTO");
    if (c.Impuesto2) number(c.TituloImpuesto2, "FDI_MONTOIMPUESTO2");
    // Shown when at least one tax is active; with neither, the price less discount is the last
    // price column.
    if (c.Impuesto1 || c.Impuesto2) number("Precio Final", "FDI_PRECIODEVENTADCTO");
  } else {
    number("Costo Unitario", "FDI_COSTOOPERACION");
    number("Descuento Unitario ", "FDI_DESCUENTOPARCIAL");
    number("Costo Total", "FDI_COSTOTOTAL");
    if (c.SourceOperation == _Compras || c.SourceOperation == _DevCompras)
      number("Otros Costos Unitarios", "FDI_ALICUOTAFLETEOTROS");
  }
  if (!c.WarehouseCaption.empty()) {
    const char* shown = "FDP_DESCRIPCION;FDP_CODIGO;FDP_STATUS";
    lookup(c.WarehouseCaption + " Origen", "FDI_DEPOSITOSOURCE", 0, "Sdepositos", "FDP_CODIGO", shown);
    // Only transfers also get the target warehouse.
    if (c.SourceOperation == _Traslados)
      lookup(c.WarehouseCaption + " Destino", "FDI_DEPOSITOTARGET", 0, "Sdepositos", "FDP_CODIGO", shown);
  }
  columns.push_back({kControlText, "Detalle", "FDI_LOTE", 50, {}, {}, {}, {}, 0, {}});
  if (c.EsVenta) {
    columns.push_back({kControlItems, "Precio Origen             ", "FDI_ORIGENPRICE", 0, {}, {}, {}, {}, 2, {}});
    columns.push_back({kControlItems, "Descripción de la Oferta o Presentación                 ",
                       "FDI_DESCRIPCIONOFERTA", 0, {}, {}, {}, {}, 2, {}});
  }
  return columns;
}

std::string TItemBrowserRules::ExtraField(std::string_view field_name, const std::string& code) {
  return field_name == "FDI_CODIGO" ? " -  " + code : std::string();
}

Currency TItemBrowserRules::ConversionMoneda(std::string_view field_name, int line_kind, Currency value,
                                             Currency quantity, Currency factor, bool activar_factor) {
  // Tested before the factor, so an adjustment's unit cost is never multiplied although its field
  // is in kMontos: a cost of 150 over a quantity of 6 gives 25 whatever the factor. The zero test
  // avoids a division by zero.
  if (line_kind == kAjuste && field_name == "FDI_COSTOOPERACION")
    return quantity == Currency() ? Currency() : value / quantity;
  // A FDI_COSTOTOTAL of 12.50 at factor 40 gives 500; a field not in kMontos, such as a quantity,
  // comes back unchanged.
  if (activar_factor && std::find(kMontos.begin(), kMontos.end(), field_name) != kMontos.end())
    return value * factor;
  return value;
}

std::vector<TItemDetail> TItemBrowserRules::DetailItems(int kind, bool activar_seriales, bool activar_compuestos,
                                                        bool manage_monedas) {
  std::vector<TItemDetail> items;
  if (activar_seriales) items.push_back({"&Seriales", kTagSeriales});
  // A range test, inclusive at both ends, so it depends on the numeric order of the kind
  // constants.
  if (kind >= _Presupuestos && kind <= _Apartados && activar_compuestos)
    items.push_back({"&Partes Compuesto", kTagCompuestos});
  if (kind == _Compras || kind == _DevCompras) {
    items.push_back({"&Costos y Precios", kTagCostos});
    // Nested on purpose: the import sheet is offered only for purchases and their returns, and
    // only with currencies managed.
    if (manage_monedas) items.push_back({"&Planilla de Importación", kTagPlanilla});
  }
  return items;
}

