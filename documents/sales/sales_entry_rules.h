// The sales entry window's decisions that need no window: the enabling of
// the header by the document's state, the refusals of storing and
// deleting, the "Totalizar" warnings, the price-history switch of the
// customer screen layout, the product filter and look-up column maps, the
// line total of the entry row and the texts of the option list's columns.
// TKelvoVentasForm applies them to its controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/price_context.h"

// What the header's enabling depends on (CheckStatusBotones).
struct TVentasHeaderInput {
  bool HasItems = false;          // the document has lines
  bool CodeEmpty = true;          // the entry row's code field is empty
  bool DroppedDown = false;       // a product list is dropped down
  bool ComboVisible = false;      // the currency combo is shown
  int ComboIndex = 0;             // 1: "Moneda Transacción"
  bool ConvertTagZero = true;     // BotonConvert021's tag is 0
  bool CustomersHaveRows = false;
  bool NoExistenClientes = false;
  bool EntryState = true;         // the entry row works (the window is shown)
  bool SelectPrices = false, ChangeFactor = false;
  bool AllowChangeDeposito = true, AllowChangeCliente = true;
};

struct TVentasHeaderState {
  bool ComboMonedas = false, MasterPrices = false, BotonConvert = false, FactorCambio = false;
  bool Cliente = false, InfoClientes = false;
  bool DepositoKeepsState = true;  // false: the warehouse field is disabled
};

TVentasHeaderState VentasHeaderState(const TVentasHeaderInput& in);

// The customers entry's caption text ("Clientes ", with its blank).
std::string CustomersCaptionText();

// AllowSaveTransaction: the refusal text of the first line that came from
// an earlier document still open for conversion or that is an automatic
// charge; nothing when the document may be stored.
std::optional<std::string> SaveRefusal(const TDocumentEntries& entries);
// An automatic charge line (UltimaFechaCorte set).
bool LineaDeCargo(const RegItemsProducto& line);
// "No existen clientes  registrados."
std::string NoExistenClientesText();
// "Los cargos automáticos no pueden ser eliminados de una transacción."
inline constexpr const char* kCargosNoEliminables = "Los cargos automáticos no pueden ser eliminados de una transacción.";
// The "Totalizar" warning of a customer that may not be invoiced: blocked
// by balances (`disable_activo`) or inactive.
std::string ClienteBloqueadoText(bool disable_activo);

// Whether a line of the customer screen layout file switches the price
// history on: the file `user_file`, else `master_file`; false with neither.
bool HistoricoActivadoEn(const std::string& user_file, const std::string& master_file);

// The product look-ups' filter of a sale: active products (all without
// `status_p`) and `sub_filter`.
std::string FiltroProductosVentas(bool status_p, const std::string& sub_filter);
// The grid-column maps of the product look-ups by code and by description.
std::string MapaColumnas(bool by_code, bool show_existencia);

// EditTotal from the row: TruncDecimalAllow(price × quantity).
Currency TotalLinea(Currency price, Currency quantity);
// EditPrecio back from a typed total: TruncDecimalAllow(total ÷ quantity),
// 0 for quantity 0.
Currency PrecioDesdeTotal(Currency total, Currency quantity);

// One column of an option row: its share of the width (percent) and text.
struct TColumnaOpcion {
  int Percent = 0;
  std::string Text;
};
// The columns of an option row: price (30 %, with tax under
// `display_iva`), description (50 %, or 35 % and a stock column of 15 %
// when `with_stock`), discount (20 %).
std::vector<TColumnaOpcion> ColumnasOpcion(const TRegDetallePrecios& option, bool display_iva, bool with_stock);
