// A layout file may have been edited by hand: any bytes either leave the
// layout untouched or give one whose choices are all in range, and a
// parsed layout written again reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "documents/worksheets/spreadsheet_import.h"

namespace {

bool InRange(const SpreadsheetLayout& l) {
  auto column = [](int c) { return c >= -1 && c < kImportColumns; };
  if (l.TipoBusqueda < 0 || l.TipoBusqueda > 2 || !column(l.ColumnaCodigo) || l.FilaInicial < -1) return false;
  for (int c : l.ColumnaPrecio)
    if (!column(c)) return false;
  return column(l.ColumnaLote) && column(l.ColumnaPrecioLote);
}

bool Same(const SpreadsheetLayout& a, const SpreadsheetLayout& b) {
  return a.TipoBusqueda == b.TipoBusqueda && a.ColumnaCodigo == b.ColumnaCodigo && a.FilaInicial == b.FilaInicial &&
         a.ColumnaPrecio == b.ColumnaPrecio && a.ColumnaLote == b.ColumnaLote &&
         a.ColumnaPrecioLote == b.ColumnaPrecioLote && a.IncluirLotes == b.IncluirLotes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const SpreadsheetLayout before;
  SpreadsheetLayout layout;
  if (!ParseLayoutFile(text, layout)) {
    if (!Same(layout, before)) std::abort();
    return 0;
  }
  if (!InRange(layout)) std::abort();
  SpreadsheetLayout again;
  if (!ParseLayoutFile(LayoutFileText(layout), again) || !Same(layout, again)) std::abort();
  return 0;
}
