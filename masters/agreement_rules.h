// A customer's price agreements without their window: the list line of an
// Sconvenios row and back, the reading of the line editor, the default-price
// choices, the values a new product line takes from its cost record, and
// the load, insert and rewrite of a customer's rows.
//
// A line's kind lives in its node's flags: EditPrice for a product or the
// general line, EnPresenta as well for the general line. Its value has two
// slots, national (_RegCCosto.CostoPromedioBs) and foreign
// (_RegCCosto.CostoActualEx); the one of the customer's agreement currency
// (0 national, 1 foreign) is shown, edited and stored. A percentage is the
// same in both currencies, so it is kept in both slots.
//
// Invariants:
//  1. A stored row is never deleted here: a row no line matches is hidden
//     (FCV_VISIBLE false) and shows again when its kind and code come back.
//  2. Writing changes no line, so a save rolled back can be run again and
//     writes the same rows; a row that cannot be written raises.
//  3. Values are fixed point with four decimals, read from the typed
//     decimals, never through binary floating point.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/money.h"
#include "inventory/pricing/related_items.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr int kConvenioCategoria = 0;
inline constexpr int kConvenioProducto = 1;
inline constexpr int kConvenioGeneral = 2;
// FCV_DPTOPRODUCTO's size: longer product or category codes do not fit.
inline constexpr int kConvenioCodigoLongitud = 20;
// A new line holds for ten years.
inline constexpr int kConvenioDias = 3650;
inline constexpr std::string_view kConvenioGeneralTexto = "Convenio General";

int TipoConvenio(const RegPartes& line);
void SetTipoConvenio(RegPartes& line, int tipo);
// The value in currency `moneda` (0 national, 1 foreign).
Currency ValorConvenio(const RegPartes& line, int moneda);
// Stores `value` in `moneda`'s slot; a percentage line gets it in both.
void SetValorConvenio(RegPartes& line, int moneda, Currency value);

// The refusal of a code too long for the agreements' table, empty when it
// fits.
std::string CodigoConvenioExcedido(const std::string& code);

// BuildNodo's values of a new line of `tipo` and `code`: quantity 1, a
// category or general line a discount, a product line a price, valid until
// today + 3,650 days.
void NuevaLineaConvenio(RegPartes& line, int tipo, const std::string& code, TDateTime today);
// A product price line's values from its cost record: price `precio`'s
// amount without tax (national) and its foreign total; `precio` outside
// 1..6 changes nothing.
void PrecioDeProducto(RegPartes& line, const RegCostos& costos, int precio);

// The default-price combo: the non-empty price names (trailing colon
// dropped), each with its price number 1 to 6 (NPosPrice).
struct TPrecioDefecto {
  std::string Caption;
  int Numero = 0;
};
std::vector<TPrecioDefecto> PreciosDefecto(const std::array<std::string, 6>& names);
// The price number behind combo item `item`, 0 when none.
int NumeroDePrecio(const std::vector<TPrecioDefecto>& precios, int item);

// The line editor's texts: the value as typed back ("5%", "12.5"), and the
// list's value column ("%20.nN" with `decimals`, "%" appended).
std::string TextoEdicionConvenio(const RegPartes& line, int moneda);
std::string TextoValorConvenio(const RegPartes& line, int moneda, int decimals);

// DisableList's reading of the line editor. `numero` may carry thousands
// separators, blanks and a "%" (a percentage); `fecha` an unreadable date
// gives `today`. The line changes only when accepted; the refusal's
// message otherwise (a negative value, "%" on a price line, a percentage
// over 100, text that is no number), empty when stored.
std::string LeerConvenio(RegPartes& line, int moneda, bool descuento, std::string_view numero,
                         std::string_view fecha, TDateTime today);

// The description of a loaded line's code: (kind, code) -> text.
using TDescribeConvenio = std::function<std::string(int tipo, const std::string& code)>;

// The visible rows of `customer` as lines (sorted by their numbers), values
// read into `moneda`'s slot; `list` is emptied first. The table's index and
// range are restored.
void CargarConvenios(nuxtor::TNUXTORTable& convenios, const std::string& customer, int moneda,
                     const TDescribeConvenio& describe, RelatedItemsList& list);
// Inserts a row for every line not OldItem and not in `skip` (indexes of
// lines already written); a code too long for the table raises.
void InsertarConvenios(nuxtor::TNUXTORTable& convenios, const RelatedItemsList& list, const std::string& customer,
                       int moneda, const std::vector<bool>& skip = {});
// Rewrites every row of `customer` from the first line of the same kind and
// code (hidden when none matches), then inserts the lines no row matched.
// The table's index and range are restored, also on an error.
void ReconstruirConvenios(nuxtor::TNUXTORTable& convenios, const RelatedItemsList& list, const std::string& customer,
                          int moneda);
