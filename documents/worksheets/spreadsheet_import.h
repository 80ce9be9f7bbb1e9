// The spreadsheet price import's rules without a window: the layout and its
// check, the key column's row scan, the ".xdp" layout file, and reading the
// rows into found and not-found lists through a product look-up.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "core/money.h"
#include "documents/worksheets/workbook_reader.h"

inline constexpr int kImportPriceLevels = 6;

// One row read from the sheet.
struct TImportExcel {
  QString CodeProd;
  QString DescProd;
  QString LoteCode;
  std::array<Currency, kImportPriceLevels> Precio{};
  // A level is written only when its column was chosen and its cell held a
  // number; the others keep the product's stored prices.
  std::array<bool, kImportPriceLevels> PrecioLeido{};
};

// The choices of the layout panel. Columns are 0 for "A" .. 25 for "Z", -1
// for none; `FilaInicial` is a position in the scanned row list.
struct SpreadsheetLayout {
  int TipoBusqueda = 0;  // 0 code, 1 reference, 2 associated unique code
  int ColumnaCodigo = -1;
  int FilaInicial = -1;
  std::array<int, kImportPriceLevels> ColumnaPrecio{-1, -1, -1, -1, -1, -1};
  int ColumnaLote = -1;
  int ColumnaPrecioLote = -1;
  bool IncluirLotes = false;
};

inline constexpr int kImportColumns = 26;

// The check of the layout, every test in turn: the last failing message
// remains; empty when the layout is complete.
QString VerifyComponentes(const SpreadsheetLayout& layout);

// The rows of `column` (0-based) whose cell is not empty, from row 1 down;
// the scan ends after 99 empty cells in a row.
std::vector<int> ScanKeyRows(const WorkbookSheet& sheet, int column);

// A line's reference label: "0.0" for an empty cell, else its text.
QString ReferenceText(const WorkbookSheet& sheet, int column, int row);

// The layout file: 12 decimal lines, each ending CR LF.
QByteArray LayoutFileText(const SpreadsheetLayout& layout);
// False (layout untouched) when the text is not 12 numbers in range.
bool ParseLayoutFile(const QByteArray& text, SpreadsheetLayout& layout);
// A name a user typed is refused when it holds a path separator, ".." or a
// control character.
bool ValidLayoutName(const QString& name);
inline QString InvalidLayoutNameMessage() { return QStringLiteral("Nombre de archivo no válido."); }
// metrics folder + name + user + ".xdp".
QString LayoutFilePath(const QString& metrics_folder, const QString& name, const QString& user);

// What the rows are looked up in: products, associated codes, lots.
class ISpreadsheetProducts {
 public:
  struct Product {
    QString Codigo;
    QString Descripcion;
    bool ManejaLotes = false;
  };
  struct CodeBar {
    QString Producto;
    QString LoteTalla;
  };
  virtual ~ISpreadsheetProducts() = default;
  // By code (kind 0) or by reference (kind 1).
  virtual std::optional<Product> FindProduct(const QString& key, int kind) const = 0;
  virtual std::optional<CodeBar> FindCodeBar(const QString& key) const = 0;
  virtual bool LotExists(const QString& code, const QString& lot) const = 0;
};

inline QString NoDisponible() { return QStringLiteral("<NO DISPONIBLE>"); }
inline QString LoteNoExiste() { return QStringLiteral("<LOTE NO EXISTE>"); }

struct SpreadsheetRows {
  std::vector<TImportExcel> Encontrados;
  std::vector<TImportExcel> NoEncontrados;
};

// Reads the listed rows from the layout's first row on (the layout must
// have passed VerifyComponentes).
SpreadsheetRows ReadSpreadsheetRows(const WorkbookSheet& sheet, const SpreadsheetLayout& layout,
                                    const std::vector<int>& rows, const ISpreadsheetProducts& products);
