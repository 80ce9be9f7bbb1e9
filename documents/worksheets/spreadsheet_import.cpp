/*
 * Turns the chosen columns of a sheet into import rows and splits them by whether the product, and
 * its lot where needed, is found. ScanKeyRows lists the sheet rows that hold a key, and
 * ReadSpreadsheetRows works through that list from the layout's starting index. The layout counts
 * columns from 0 with -1 for none, while sheet cells count from 1, hence the + 1 at each cell
 * access. The layout itself is saved and read back as twelve numbered lines of text.
 */
#include "documents/worksheets/spreadsheet_import.h"

#include <QList>

// An empty answer means the layout is complete. Each failed check overwrites the one before, so
// the last has priority: with nothing chosen, the message asks for the code column.
QString VerifyComponentes(const SpreadsheetLayout& layout) {
  QString message;
  if (layout.IncluirLotes) {
    if (layout.ColumnaPrecioLote < 0) message = QStringLiteral("Favor introduzca la columna de precio del lote");
    if (layout.ColumnaLote < 0) message = QStringLiteral("Favor introduzca la columna del lote");
  }
  if (layout.ColumnaPrecio[0] < 0) message = QStringLiteral("Favor introduzca el valor del precio 1");
  if (layout.FilaInicial < 0) message = QStringLiteral("Favor introduzca la fila del Código");
  if (layout.ColumnaCodigo < 0) message = QStringLiteral("Favor introduzca la columna del Código");
  return message;
}

// Stops after 99 blank rows in a run, since blanks starts at 1. Keys in rows 1 and 3 give {1, 3},
// and the scan ends at row 102. Cell must answer Empty below the data, or the loop would not end.
std::vector<int> ScanKeyRows(const WorkbookSheet& sheet, int column) {
  std::vector<int> rows;
  int blanks = 1;
  for (int row = 1; blanks < 100; ++row) {
    if (sheet.Cell(row, column + 1).kind == WorkbookCell::Kind::Empty) {
      ++blanks;
    } else {
      rows.push_back(row);
      blanks = 1;
    }
  }
  return rows;
}

// The column counts from 0, but the row is a sheet row as ScanKeyRows returns it.
QString ReferenceText(const WorkbookSheet& sheet, int column, int row) {
  const WorkbookCell& cell = sheet.Cell(row, column + 1);
  return cell.kind == WorkbookCell::Kind::Empty ? QStringLiteral("0.0") : CellKeyText(cell);
}

namespace {

// This order is the file format: ParseLayoutFile picks the values by position, so both must change
// together.
std::array<int, 12> LayoutValues(const SpreadsheetLayout& l) {
  return {l.TipoBusqueda,     l.ColumnaCodigo,    l.FilaInicial,      l.ColumnaPrecio[0],
          l.ColumnaPrecio[1], l.ColumnaPrecio[2], l.ColumnaPrecio[3], l.ColumnaPrecio[4],
          l.ColumnaPrecio[5], l.ColumnaLote,      l.ColumnaPrecioLote, l.IncluirLotes ? 1 : 0};
}

}  // namespace

QByteArray LayoutFileText(const SpreadsheetLayout& layout) {
  QByteArray text;
  for (const int value : LayoutValues(layout)) text += QByteArray::number(value) + "\r\n";
  return text;
}

// The caller's layout is assigned only after every value has passed, so a false answer leaves it
// unchanged.
bool ParseLayoutFile(const QByteArray& text, SpreadsheetLayout& layout) {
  QList<QByteArray> lines = text.split('\n');
  // The line end after the twelfth value makes split return 13 pieces; the empty last one is
  // dropped before counting.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  if (lines.size() != 12) return false;
  std::array<int, 12> v{};
  for (int i = 0; i < 12; ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    bool ok = false;
    v[size_t(i)] = line.trimmed().toInt(&ok);
    if (!ok) return false;
  }
  auto column = [](int c) { return c >= -1 && c < kImportColumns; };
  // The starting index has no upper limit here because it depends on the sheet; one past the last
  // key row simply reads nothing.
  if (v[0] < 0 || v[0] > 2 || v[2] < -1 || (v[11] != 0 && v[11] != 1)) return false;
  for (const int i : {1, 3, 4, 5, 6, 7, 8, 9, 10}) {
    if (!column(v[size_t(i)])) return false;
  }
  SpreadsheetLayout l;
  l.TipoBusqueda = v[0];
  l.ColumnaCodigo = v[1];
  l.FilaInicial = v[2];
  for (int i = 0; i < kImportPriceLevels; ++i) l.ColumnaPrecio[size_t(i)] = v[size_t(3 + i)];
  l.ColumnaLote = v[9];
  l.ColumnaPrecioLote = v[10];
  l.IncluirLotes = v[11] == 1;
  layout = l;
  return true;
}

// The name becomes part of a path, where a separator or ".." could lead out of the layout folder.
bool ValidLayoutName(const QString& name) {
  if (name.trimmed().isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
    return false;
  for (const QChar c : name) {
    if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

// The parts are joined as they are, so the folder must end with its separator: name "list" and
// user "7" give "list7.xdp".
QString LayoutFilePath(const QString& metrics_folder, const QString& name, const QString& user) {
  return metrics_folder + name + user + QStringLiteral(".xdp");
}

namespace {

// Kind 2 goes through the bar code to its product; the other kinds search the product directly.
QString FindDescripcion(const QString& key, int kind, const ISpreadsheetProducts& products) {
  if (kind == 2) {
    const auto code = products.FindCodeBar(key);
    if (!code) return NoDisponible();
    const auto product = products.FindProduct(code->Producto, 0);
    return product ? product->Descripcion : NoDisponible();
  }
  const auto product = products.FindProduct(key, kind);
  return product ? product->Descripcion : NoDisponible();
}

// Replaces the key read from the sheet with the product's own code, even when the lot then fails.
// FindDescripcion needs the original key and so has to run first.
bool OkRegistro(TImportExcel& row, int kind, const ISpreadsheetProducts& products) {
  std::optional<ISpreadsheetProducts::Product> product;
  if (kind == 2) {
    const auto code = products.FindCodeBar(row.CodeProd);
    if (!code) return false;
    product = products.FindProduct(code->Producto, 0);
    if (!product) return false;
    row.CodeProd = code->Producto;
    // A bar code of another lot than the sheet's refuses the row. With no lot in the sheet the row
    // goes on to the lot test below, which refuses it with its own message.
    if (product->ManejaLotes && !row.LoteCode.isEmpty() && code->LoteTalla != row.LoteCode) return false;
  } else {
    product = products.FindProduct(row.CodeProd, kind);
    if (!product) return false;
    row.CodeProd = product->Codigo;
  }
  if (!product->ManejaLotes) return true;
  if (row.LoteCode.isEmpty() || !products.LotExists(row.CodeProd, row.LoteCode)) {
    row.DescProd = LoteNoExiste();
    return false;
  }
  return true;
}

}  // namespace

// FilaInicial is an index into rows, not a sheet row: with rows {1, 4, 5} and a value of 1,
// reading starts at sheet row 4.
SpreadsheetRows ReadSpreadsheetRows(const WorkbookSheet& sheet, const SpreadsheetLayout& layout,
                                    const std::vector<int>& rows, const ISpreadsheetProducts& products) {
  SpreadsheetRows out;
  if (layout.FilaInicial < 0) return out;
  const int key_column = layout.ColumnaCodigo + 1;
  for (size_t i = size_t(layout.FilaInicial); i < rows.size(); ++i) {
    const int r = rows[i];
    TImportExcel row;
    row.CodeProd = CellKeyText(sheet.Cell(r, key_column));
    row.DescProd = FindDescripcion(row.CodeProd, layout.TipoBusqueda, products);
    for (int level = 0; level < kImportPriceLevels; ++level) {
      const int column = layout.ColumnaPrecio[size_t(level)];
      if (column >= 0) {
        row.PrecioLeido[size_t(level)] = CellAmount(sheet.Cell(r, column + 1), row.Precio[size_t(level)]);
      }
    }
    if (layout.ColumnaLote >= 0) row.LoteCode = CellKeyText(sheet.Cell(r, layout.ColumnaLote + 1));
    if (layout.IncluirLotes && !row.LoteCode.isEmpty()) {
      // A lot row carries its lot price as price 1 and nothing else.
      row.Precio.fill(Currency());
      // The loop above may already have read ordinary prices, so their flags are cleared along
      // with the amounts.
      row.PrecioLeido.fill(false);
      if (layout.ColumnaPrecioLote >= 0) {
        row.PrecioLeido[0] = CellAmount(sheet.Cell(r, layout.ColumnaPrecioLote + 1), row.Precio[0]);
      }
    }
    // Both lists keep the order of the sheet.
    if (OkRegistro(row, layout.TipoBusqueda, products)) {
      out.Encontrados.push_back(std::move(row));
    } else {
      out.NoEncontrados.push_back(std::move(row));
    }
  }
  return out;
}
