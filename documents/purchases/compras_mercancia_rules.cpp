/*
 * Scans a document's entries for a line that blocks storing, multiplies imported amounts by an
 * exchange factor and numbers the heading's rows. The static functions keep no state: callers pass
 * in entries, amounts and flags.
 */
#include "documents/purchases/compras_mercancia_rules.h"

#include <algorithm>

#include "core/import_sheet_record.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/text_codec.h"

std::optional<std::string> TComprasMercanciaRules::SaveRefusal(const TDocumentEntries& entries,
                                                                std::initializer_list<int> kinds) {
  if (entries.size() < 2) return std::nullopt;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    const RegItemsProducto* line = entries[i].Item.get();
    if (line == nullptr || line->DocumentoOrigen.str().empty() || line->OrigenStatus != 4) continue;
    const int kind = line->OrigenTrans;
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    // The caption keeps its trailing blank before " pendiente".
    const std::string entry = MenuCaption(kind == 8 ? "Menu_NotasProveedor" : "Menu_OrdenesCompra");
    return "La transacción no puede ser guardada ya que contiene una operación de " + AnsiLowerCase(entry) +
           " pendiente por su procesamiento.";
  }
  return std::nullopt;
}

Currency TComprasMercanciaRules::MontoEnMonedaNacional(const RegItemsProducto* line, Currency amount, bool importada,
                                                       Currency factor_moneda_curso) {
  if (!importada) return amount;
  // A cost record without a sheet falls back to factor_moneda_curso, as does a null line. With a
  // factor of 36.5, an amount of 10 becomes 365.
  const Currency factor =
      line != nullptr && line->NewCostos && line->NewPlanill ? line->NewPlanill->_FactorCambio : factor_moneda_curso;
  return (amount * factor).RoundTo(4);
}

std::string TComprasMercanciaRules::Monto(Currency amount, int decimals) {
  return TrimI(Format("%20.*N", {decimals, amount}), false, '\0');
}

// With only the second tax shown, Impuesto1 stays -1, Impuesto2 is 0, Total is 1 and Rows is 2.
THeadingRows::THeadingRows(bool impuesto1, bool impuesto2) {
  int row = 0;
  if (impuesto1) Impuesto1 = row++;
  if (impuesto2) Impuesto2 = row++;
  Total = row++;
  Rows = row;
}
