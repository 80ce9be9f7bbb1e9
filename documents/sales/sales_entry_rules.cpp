/*
 * Answers the sales window's questions as plain values: which header controls are enabled, why a
 * document can't be saved, which filter and column map apply, and what a line totals.
 * VentasHeaderState works from its input alone, while the line totals and option columns read the
 * amount decimals from Settings(). Several messages take part of their wording from the menu
 * captions.
 */
#include "documents/sales/sales_entry_rules.h"

#include <fstream>

#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "documents/sales/sales_currency.h"

TVentasHeaderState VentasHeaderState(const TVentasHeaderInput& in) {
  TVentasHeaderState s;
  // Computed first because the lines below build on it: the currency selector is open only while
  // there are no items and the code is empty.
  s.ComboMonedas = !in.HasItems && in.CodeEmpty;
  s.MasterPrices = s.ComboMonedas && in.SelectPrices;
  s.BotonConvert = in.ComboVisible && !s.ComboMonedas && in.ConvertTagZero;
  s.FactorCambio = in.ChangeFactor && s.ComboMonedas && in.ComboIndex == 1;
  s.Cliente = in.CustomersHaveRows && !in.NoExistenClientes && (s.ComboMonedas || !in.ComboVisible);
  if (in.EntryState) {
    s.DepositoKeepsState = in.AllowChangeDeposito;
    // HasItems and CodeEmpty are tested again because a hidden currency selector lets Cliente be
    // true without them.
    s.Cliente = s.Cliente && !in.HasItems && in.CodeEmpty && !in.DroppedDown && in.AllowChangeCliente;
  }
  s.InfoClientes = !in.NoExistenClientes;
  return s;
}

std::string CustomersCaptionText() { return MenuCaption("Menu_Clientes"); }

bool LineaDeCargo(const RegItemsProducto& line) { return line.UltimaFechaCorte > 0; }

std::optional<std::string> SaveRefusal(const TDocumentEntries& entries) {
  for (const TDocumentEntry& entry : entries) {
    const RegItemsProducto* line = entry.Item.get();
    if (line == nullptr) continue;
    std::string kind;
    if (!TrimI(line->DocumentoOrigen.str(), false, '\0').empty() && line->OrigenStatus == 4) {
      switch (line->OrigenTrans) {
        case 9: kind = AnsiLowerCase(MenuCaption("Menu_Presupuestos")); break;
        case 10: kind = AnsiLowerCase(MenuCaption("Menu_Pedidos")); break;
        case 13: kind = AnsiLowerCase(MenuCaption("Menu_NotasdeEntrega")); break;
        case 14: kind = AnsiLowerCase(MenuCaption("Menu_Apartados")); break;
        default: break;
      }
    }
    // The source document takes precedence: a charge is looked at only when it gave no kind. The
    // first line with either one decides the message.
    if (kind.empty() && LineaDeCargo(*line)) kind = "Cargos automáticos ";
    if (!kind.empty())
      return "La transacción no puede ser guardada ya que contiene una operación de " + kind +
             " pendiente por su procesamiento.";
  }
  return std::nullopt;
}

std::string NoExistenClientesText() {
  return "No existen " + AnsiLowerCase(CustomersCaptionText() + " registrados.");
}

std::string ClienteBloqueadoText(bool disable_activo) {
  return CustomersCaptionText() + (disable_activo ? " con saldos pendientes y cheques devueltos no pueden ser "
                                                    "incluidos en esta transacción."
                                                  : " inactivos, no pueden ser incluidos en esta transacción.");
}

bool HistoricoActivadoEn(const std::string& user_file, const std::string& master_file) {
  const std::string path = FileExists(user_file) ? user_file : master_file;
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode can leave the carriage return of Windows line ends, which would defeat the exact
    // comparison below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Win1252ToUtf8(line) == "  17=1,0Histórico de Precios") return true;
  }
  return false;
}

std::string FiltroProductosVentas(bool status_p, const std::string& sub_filter) {
  // With status_p false the two terms admit both states; with true they are the same and admit
  // only True.
  return "((FI_STATUS = " + BooleanString(status_p) + ") OR " + "(FI_STATUS = " + "True" + ")) " + sub_filter;
}

std::string MapaColumnas(bool by_code, bool show_existencia) {
  if (by_code) return show_existencia ? "0123450" : "0123500";
  return show_existencia ? "1023450" : "1023500";
}

Currency TotalLinea(Currency price, Currency quantity) {
  return TruncDecimalAllow(true, price * quantity, Settings().DecimalAllowMto, true);
}

Currency PrecioDesdeTotal(Currency total, Currency quantity) {
  if (quantity == Currency()) return Currency();
  // Because of rounding, TotalLinea may not give the total back: 10 for 3 units gives 3.33 at 2
  // decimals, and 3 × 3.33 is 9.99.
  return TruncDecimalAllow(true, total / quantity, Settings().DecimalAllowMto, true);
}

std::vector<TColumnaOpcion> ColumnasOpcion(const TRegDetallePrecios& option, bool display_iva, bool with_stock) {
  const int decimals = Settings().DecimalAllowMto;
  // The widths add up to 100 in both layouts: 30 + 50 + 20, or 30 + 35 + 15 + 20 with stock, whose
  // column takes its 15 from the description.
  std::vector<TColumnaOpcion> columns;
  columns.push_back({30, MontoText(display_iva ? option.Precio_Taxes : option.Precio)});
  columns.push_back({with_stock ? 35 : 50, option.Descripcion});
  if (with_stock) {
    const Currency stock = option.EsDetallada ? option.ExistDetalle : option.ExistNormal;
    columns.push_back({15, "Exist: " + stock.ToPlainString()});
  }
  const std::string discount = TrimI(Format("%15.*N", {decimals, option.Descuento}), false, '\0');
  columns.push_back({20, option.PorcentD ? "Dscto: " + discount + "%" : "Dscto : " + discount});
  return columns;
}
