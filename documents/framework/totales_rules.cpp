/*
 * Plain functions that work out what a totals window shows or checks: row and button positions,
 * percentage sums, comment lines, padded numbers and message texts. None of them keeps state
 * between calls, but NuevaClasificacion inserts a row in the table it is handed and
 * ProductosSinProveedor rewrites EsCuota on the items behind the lines. TransformacionCompleta
 * builds on TotalPorcent, and the products ProductosSinProveedor answers have the form
 * SinProveedoresText joins into its message.
 */
#include "documents/framework/totales_rules.h"

#include <algorithm>
#include <cstdio>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "documents/framework/grid_metrics.h"
#include "engine/dataset/nuxtor_table.h"

std::optional<int32_t> NuevaClasificacion(nuxtor::TNUXTORTable& clasificaciones, const std::string& name) {
  const auto first = name.find_first_not_of(" \t\r\n");
  // A table that is not open is answered like a blank name, before anything is inserted.
  if (first == std::string::npos || !clasificaciones.Active()) return std::nullopt;
  const std::string trimmed = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  try {
    clasificaciones.Insert();
    clasificaciones.FieldByName("FCL_NOMBRE")->SetAsString(trimmed);
    clasificaciones.Post();
    // Read after Post from the table's current record, so the cursor must still stand on the new
    // row.
    return clasificaciones.FieldByName("FCL_CODIGO")->AsInteger();
  } catch (const std::exception&) {
    // A name that cannot be stored is simply not accepted.
    if (clasificaciones.State() == nuxtor::dsInsert) clasificaciones.Cancel();
    return std::nullopt;
  }
}

TTotalesLayout ArrangeTotalesRows(int top, int standard_height, bool centro_costo) {
  TTotalesLayout layout;
  // Cost centre, issue date, responsible, authoriser, purpose, series, comment.
  const bool visible[] = {centro_costo, true, true, true, true, false, true};
  int y = top;
  for (bool shown : visible) {
    TTotalesRow row;
    row.Visible = shown;
    // A hidden row takes the Top of the next visible one. With top 10 and no cost centre the tops
    // are 10, 10, 40, 70, 100, 130, 130, and Height loses 60 for the two hidden rows.
    row.Top = y;
    if (shown) {
      y += 30;
    } else {
      ++layout.Hidden;
    }
    layout.Rows.push_back(row);
  }
  layout.Height = standard_height - 30 * layout.Hidden;
  return layout;
}

std::vector<int> CentrarBotones(int window_width, const std::vector<int>& widths) {
  int total = 0;
  for (int w : widths) total += w;
  const int gaps = widths.empty() ? 0 : 5 * (static_cast<int>(widths.size()) - 1);
  // Window 300 with two buttons of 80: (300 - 160 - 5) / 2 gives 67, so the lefts are 67 and 152.
  // Buttons wider than the window start at a negative left.
  int left = (window_width - total - gaps) / 2;  // C++ division truncates toward zero
  std::vector<int> lefts;
  for (int w : widths) {
    lefts.push_back(left);
    left += w + 5;
  }
  return lefts;
}

Currency TotalPorcent(const std::vector<TNodoTotales>& nodes) {
  Currency total;
  for (const TNodoTotales& node : nodes) total += node.Porcent;
  return total;
}

bool TransformacionCompleta(const std::vector<TNodoTotales>& nodes) {
  const Currency total = TruncDecimalAllow(true, TotalPorcent(nodes), 0, true);
  return total >= TruncDecimalAllow(true, Curr("99.95"), 0, true);
}

std::vector<std::string> DetalleTotales(int kind) {
  std::vector<std::string> lines = TGridMetrics::LoadDetalle(kind);
  if (lines.size() > 9) lines.resize(9);
  return lines;
}

void LoadMemo(const std::vector<std::string>& lines, ArrayDetalle& out) {
  // Every slot is written, so text from an earlier load is cleared; lines beyond the array are
  // dropped.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < lines.size() ? Utf8Left(lines[i], 100) : std::string();
}

std::string NumeroConAncho(int32_t counter, int32_t width) {
  char text[64];
  // The precision pads with zeros but never cuts: 42 at width 6 gives "000042", 1234 at width 3
  // stays "1234".
  std::snprintf(text, sizeof text, "%*.*d", width, width, counter);
  return text;
}

bool ProveedorIncluidoAMano(const std::string& code) { return code.ends_with("\xC2\xBB"); }

std::vector<std::string> ProductosSinProveedor(
    const TDocumentEntries& lines, const std::vector<std::string>& suppliers,
    const std::function<bool(const std::string& product, const std::string& supplier)>& carries) {
  for (const std::string& supplier : suppliers)
    if (ProveedorIncluidoAMano(supplier)) return {};
  // The flags must start false, because the loop below skips items already marked.
  for (const TDocumentEntry& entry : lines)
    if (entry.Item) entry.Item->EsCuota = false;
  for (const std::string& supplier : suppliers) {
    for (const TDocumentEntry& entry : lines) {
      if (!entry.Item || entry.Item->EsCuota) continue;
      entry.Item->EsCuota = carries(entry.Item->RealCode.str(), supplier);
    }
  }
  std::vector<std::string> missing;
  std::vector<std::string> codes;
  for (const TDocumentEntry& entry : lines) {
    if (!entry.Item || entry.Item->EsCuota) continue;
    const std::string code = entry.Item->RealCode.str();
    // Repeated codes are listed once, with the description of their first line.
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
    codes.push_back(code);
    if (missing.size() < 15) missing.push_back(code + "-" + entry.Item->Descripcion.str());
  }
  return missing;
}

std::string SinProveedoresText(const std::string& caption, const std::vector<std::string>& products) {
  std::string text = "Los siguientes productos no tienen " + caption + " asignados." + "\r";
  for (std::size_t i = 0; i < products.size(); ++i) text += (i > 0 ? "\r" : "") + products[i];
  return text;
}

std::string IndicarProveedoresText(const std::string& caption) {
  return "Debe indicar " + caption + " para realizar la transacción.";
}
