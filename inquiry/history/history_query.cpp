/*
 * Builds the statement that the cursor runs for each family of lines. Sql joins the field list,
 * the prefixed table name and the text of ConstructWhere, which collects the conditions in a fixed
 * order: origin code, user, cost centre, status, document kinds, visibility and dates. The kinds
 * part names all chosen families whatever the table, and the dates stay as the parameters
 * FechaInic and FechaFin, to be bound before opening.
 */
#include "inquiry/history/history_query.h"

#include "core/filter_text.h"

// One of the 11 places is kept for the 255, so codes after the tenth are dropped. {11, 12} becomes
// 11, 12, 255 and eight zeros.
ArrayOperaciones MakeArrayOperaciones(std::initializer_list<uint8_t> codes) {
  ArrayOperaciones array{};
  std::size_t i = 0;
  for (uint8_t code : codes)
    if (i + 1 < array.size()) array[i++] = code;
  array[i] = 255;
  return array;
}

bool THistoryQuery::MarcoTransacciones(const ArrayOperaciones& codes) {
  for (uint8_t code : codes)
    if (code != 0 && code != 255) return true;
  return false;
}

// The end marker is listed too: 11, 12, 255 gives "(11),(12),(255)". Only an array of zeros gives
// an empty text, which callers take as no condition.
std::string THistoryQuery::WhereStatus(const ArrayOperaciones& codes) {
  std::string list;
  for (uint8_t code : codes) {
    if (code == 0) continue;
    if (!list.empty()) list += ",";
    list += "(" + std::to_string(code) + ")";
  }
  return list;
}

void THistoryQuery::MakeWhere(std::string& text, const char* field, const std::string& value, bool quoted) const {
  if (value.empty()) return;
  if (!text.empty()) text += " AND ";
  // Codes are typed freely into the dialog: apostrophes are doubled.
  text += std::string("(") + field + "=" + (quoted ? FilterLiteral(value) : " " + value + " ") + ") ";
}

// The main condition already fixes the product (origin 0) or the party (other origins), so
// RFilterProveedor holds the opposite one: a party for origin 0, a product code otherwise. Sales
// ignore it for origin 0, where RFilterCliente names the party.
std::string THistoryQuery::ExtraFilter(int which) const {
  std::string text;
  if (which == 0) {
    if (!RFilterProveedor.empty())
      text = std::string(OrigenDisplay != 0 ? " AND (FDI_CODIGO=" : " AND (FDI_CLIENTEPROVEEDOR=") +
             FilterLiteral(RFilterProveedor) + ")";
    return text;
  }
  if (!RFilterCliente.empty()) text += " AND (FDI_CLIENTEPROVEEDOR=" + FilterLiteral(RFilterCliente) + ")";
  if (!RFilterVendedor.empty()) text += " AND (FDI_VENDEDORASIGNADO=" + FilterLiteral(RFilterVendedor) + ")";
  if (!RFilterProveedor.empty() && OrigenDisplay != 0)
    text += " AND (FDI_CODIGO=" + FilterLiteral(RFilterProveedor) + ")";
  return text;
}

std::string THistoryQuery::ConstructWhere(int date_mode) const {
  std::string text;
  MakeWhere(text, OrigenDisplay == 0 ? "FDI_CODIGO" : "FDI_CLIENTEPROVEEDOR", CodeProducto, true);
  MakeWhere(text, "FDI_USER", RFilterUsuario, false);
  MakeWhere(text, "FDI_CTOCOSTOSTR", RFilterCtoCosto, true);

  const std::string status = WhereStatus(RFilterStatus);
  if (!status.empty()) text += std::string(text.empty() ? "" : " AND ") + "(FDI_STATUS in (" + status + "))";

  // The continuation of the purchase and sales pieces looks at everything
  // built so far, conditions and kinds together.
  std::string kinds;
  // After an earlier condition, the first piece opens one parenthesis more than it closes, so that
  // the OR pieces stay inside one group; the ")" added after the last piece closes it. Kinds 2 and
  // 6 give " AND (((FDI_TIPOOPERACION in ((2),(255)))) OR ((FDI_TIPOOPERACION in ((6),(255)))))".
  const auto piece = [&](const ArrayOperaciones& codes, const std::string& closing, bool first) {
    const std::string list = WhereStatus(codes);
    if (list.empty()) return;
    const std::string continuation =
        first ? " AND ((" : (!kinds.empty() ? " OR (" : " AND ((");
    kinds += ((text + kinds).empty() ? std::string() : continuation) + "(FDI_TIPOOPERACION in (" + list + ")" + closing;
  };
  piece(RFilterInventario, "))", true);
  piece(RFilterCompras, ")" + ExtraFilter(0) + ")", false);
  piece(RFilterVentas, ")" + ExtraFilter(1) + ")", false);
  if (!kinds.empty()) kinds += ")";
  text += kinds;

  text += text.empty() ? "(FDI_VISIBLE=TRUE)" : " AND (FDI_VISIBLE=TRUE)";
  // Mode 1 also takes a line whose document date lies outside the range when its book date lies
  // inside.
  if (date_mode == 0)
    text += text.empty() ? " (FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin) "
                         : " AND (FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) ";
  else
    text += text.empty() ? " ((FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin) or (FDI_FECHALIBRO BETWEEN "
                           ":FechaInic AND :FechaFin)) "
                         : " AND ((FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) or (FDI_FECHALIBRO "
                           "BETWEEN :FechaInic AND :FechaFin)) ";
  return "where " + text;
}

// The prefix is joined straight to the table name, as in "HIST_SDetalleVenta". The descending
// order makes each family run from its newest line back, as the periods do.
std::string THistoryQuery::Sql(const std::string& prefix, const std::string& table, int date_mode) const {
  return std::string(kSelectList) + " from " + prefix + table + " " + ConstructWhere(date_mode) +
         " ORDER BY FDI_FECHAOPERACION DESC";
}
