// The display-free rules of the inventory totals window (TKelvoTotales) and
// of the totalling of the item editor: the stacking of the basic page's
// rows, the centring of its buttons, the cost split of a transformation, the
// default comment, the header's comment lines and the next document number.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// A classification typed that is not in the list: added to Sclasificacion
// (FCL_NOMBRE, trimmed) and its new code (FCL_CODIGO) answered; none for an
// empty name or one that cannot be stored (nothing is left half-written).
std::optional<int32_t> NuevaClasificacion(nuxtor::TNUXTORTable& clasificaciones, const std::string& name);

// The rows of the basic page, from the top of the cost-centre edit.
struct TTotalesRow {
  bool Visible = true;
  int Top = 0;  // of the edit; the label sits 2 pixels lower
};
struct TTotalesLayout {
  // Cost centre, issue date, responsible, authoriser, purpose, series, comment.
  std::vector<TTotalesRow> Rows;
  int Hidden = 0;
  int Height = 0;  // the window's
};
// 30 pixels per visible row from `top`; the series row is hidden (the window
// has no active series).
TTotalesLayout ArrangeTotalesRows(int top, int standard_height, bool centro_costo);

// The left edges of buttons of `widths`, centred on one line 5 pixels apart
// in a window `window_width` wide (halves truncated toward zero).
std::vector<int> CentrarBotones(int window_width, const std::vector<int>& widths);

// The sum of the listed percentages.
Currency TotalPorcent(const std::vector<TNodoTotales>& nodes);
// The percentages reach 99.95 once both are rounded to the amount decimals.
bool TransformacionCompleta(const std::vector<TNodoTotales>& nodes);
// "Debe distribuir el 100% del costo para procesar la transacción."
inline constexpr const char* kDistribuirCien = "Debe distribuir el 100% del costo para procesar la transacción.";

// At most the first 9 lines of the default comment of `kind`.
std::vector<std::string> DetalleTotales(int kind);

// The memo's lines into a header's 21 comment lines of at most 100 characters.
void LoadMemo(const std::vector<std::string>& lines, ArrayDetalle& out);

// The counter zero-padded to `width` digits ("%w.wd").
std::string NumeroConAncho(int32_t counter, int32_t width);

// ---- A quotation request's suppliers (kind 31).

// Whether a supplier code was added by hand (ends with "»"): it is asked
// for every product.
bool ProveedorIncluidoAMano(const std::string& code);
// TodosTienenProveedor's check over the request's `lines`: with a ticked
// supplier added by hand every product is covered (nothing marked, none
// answered). Otherwise each line's EsCuota tells whether a ticked supplier
// of `suppliers` carries its product (`carries`); the products none
// carries, distinct by code and at most 15, are answered as "code-description".
std::vector<std::string> ProductosSinProveedor(
    const TDocumentEntries& lines, const std::vector<std::string>& suppliers,
    const std::function<bool(const std::string& product, const std::string& supplier)>& carries);
// "Los siguientes productos no tienen " + `caption` (the suppliers menu
// caption with its blank) + " asignados." + CR + one product per line.
std::string SinProveedoresText(const std::string& caption, const std::vector<std::string>& products);
// "Debe indicar " + `caption` + " para realizar la transacción."
std::string IndicarProveedoresText(const std::string& caption);
