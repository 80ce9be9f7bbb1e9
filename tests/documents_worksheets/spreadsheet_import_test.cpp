// The price import's rules on a sheet built in memory and a fake product
// table: the layout check, the row scan, the layout file and the rows read.
#include <gtest/gtest.h>

#include <QFile>
#include <map>

#include "documents/worksheets/spreadsheet_import.h"

namespace {

using Kind = WorkbookCell::Kind;

// Checks the import rules without a window, a file or a database. A sheet is built cell by cell,
// ScanKeyRows lists the rows that have a key, and ReadSpreadsheetRows looks each key up in an
// in-memory product table and sorts the rows into found and not found. Cells are set with rows and
// columns counted from 1, while a layout counts columns from 0 and gives the first row as an index
// into the scanned list.
void Text(WorkbookSheet& s, int row, int column, const char* text) { s.Set(row, column, {Kind::Text, text}); }
void Number(WorkbookSheet& s, int row, int column, const char* n) { s.Set(row, column, {Kind::Number, n}); }

// Titles in rows 1-5, keys from row 6 in column A, prices in C and D, lots
// in E and lot prices in F; a key after 99 blank rows.
WorkbookSheet PriceSheet() {
  WorkbookSheet s;
  Text(s, 1, 1, "LISTA DE PRECIOS");
  Text(s, 3, 3, "Precio 1");
  Text(s, 6, 1, "P0001");
  Number(s, 6, 3, "100.1");
  Number(s, 6, 4, "90");
  Text(s, 7, 1, "P0002");
  Number(s, 7, 3, "55.5");
  // Text where a price belongs: the row is still found, but this level must be marked as not read.
  Text(s, 7, 4, "sin precio");
  Text(s, 8, 1, "NOEXISTE");
  Number(s, 8, 3, "1");
  Text(s, 9, 1, "L0001");
  Text(s, 9, 5, "LOTE-A");
  // This row has both an ordinary price, 7, and a lot price, 12.5, so a test can tell which one
  // was taken.
  Number(s, 9, 3, "7");
  Number(s, 9, 6, "12.5");
  Text(s, 10, 1, "L0001");
  Number(s, 10, 3, "8");
  Text(s, 11, 1, "L0001");
  Text(s, 11, 5, "LOTE-Z");
  // A numeric key that is no product code; it leads to P0001 only through the associated codes.
  Number(s, 12, 1, "7591234567890");
  // Rows 13 to 111 are blank, which makes exactly 99.
  Text(s, 112, 1, "P0001");  // after 99 blank rows: never read
  return s;
}

// Small in-memory product table: two plain products, one handled by lots, one reference and two
// associated codes, of which one also names a lot.
class FakeProducts : public ISpreadsheetProducts {
 public:
  FakeProducts() {
    products_["P0001"] = {"P0001", "Harina", false};
    products_["P0002"] = {"P0002", "Arroz", false};
    products_["L0001"] = {"L0001", "Vacuna", true};
    references_["REF-9"] = "P0002";
    codes_["7591234567890"] = {"P0001", ""};
    codes_["LOTE-CUA"] = {"L0001", "LOTE-A"};
  }
  std::optional<Product> FindProduct(const QString& key, int kind) const override {
    // Kind 1 turns a reference into a product code first. An unknown reference gives an empty
    // code, which matches no product, so the result is empty as for an unknown code.
    const QString code = kind == 1 ? references_.value(key) : key;
    const auto it = products_.find(code);
    if (it == products_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<CodeBar> FindCodeBar(const QString& key) const override {
    const auto it = codes_.find(key);
    if (it == codes_.end()) return std::nullopt;
    return it->second;
  }
  // LOTE-A of L0001 is the one lot that exists, so LOTE-Z stands for an unknown lot.
  bool LotExists(const QString& code, const QString& lot) const override {
    return code == "L0001" && lot == "LOTE-A";
  }

 private:
  std::map<QString, Product> products_;
  QMap<QString, QString> references_;
  std::map<QString, CodeBar> codes_;
};

SpreadsheetLayout Layout() {
  SpreadsheetLayout l;
  l.ColumnaCodigo = 0;
  l.FilaInicial = 1;  // "Fila 6": the title of row 1 comes before it in the list
  l.ColumnaPrecio[0] = 2;
  l.ColumnaPrecio[1] = 3;
  return l;
}

// Each step fills one more field and expects the message to move on to the next gap: key column,
// first row, price 1, lot column, lot price column.
TEST(SpreadsheetImportTest, TheLastFailingCheckOfTheLayoutIsTheMessage) {
  SpreadsheetLayout l;
  l.IncluirLotes = true;
  EXPECT_EQ(VerifyComponentes(l), "Favor introduzca la columna del Código");
  l.ColumnaCodigo = 0;
  EXPECT_EQ(VerifyComponentes(l), "Favor introduzca la fila del Código");
  l.FilaInicial = 0;
  EXPECT_EQ(VerifyComponentes(l), "Favor introduzca el valor del precio 1");
  l.ColumnaPrecio[0] = 2;
  EXPECT_EQ(VerifyComponentes(l), "Favor introduzca la columna del lote");
  l.ColumnaLote = 4;
  EXPECT_EQ(VerifyComponentes(l), "Favor introduzca la columna de precio del lote");
  l.ColumnaPrecioLote = 5;
  EXPECT_EQ(VerifyComponentes(l), "");
  l.IncluirLotes = false;
  // With lots off, the missing lot price column no longer counts as an error.
  l.ColumnaPrecioLote = -1;
  EXPECT_EQ(VerifyComponentes(l), "");
}

TEST(SpreadsheetImportTest, TheScanStopsAfterNinetyNineBlankCells) {
  const WorkbookSheet s = PriceSheet();
  // Blank rows 2 to 5 are skipped, so the list index and the sheet row differ: index 1 is row 6.
  EXPECT_EQ(ScanKeyRows(s, 0), (std::vector<int>{1, 6, 7, 8, 9, 10, 11, 12}));
  WorkbookSheet edge;
  Text(edge, 1, 2, "a");
  Text(edge, 100, 2, "b");  // 98 blanks between: still read
  Text(edge, 200, 2, "c");  // 99 blanks between: never reached
  // The column argument counts from 0, so 1 is the column written as 2 above.
  EXPECT_EQ(ScanKeyRows(edge, 1), (std::vector<int>{1, 100}));
  EXPECT_TRUE(ScanKeyRows(edge, 25).empty());
  EXPECT_EQ(ReferenceText(s, 2, 6), "100.1");
  // B6 is blank, and a blank cell reads as "0.0" instead of an empty text.
  EXPECT_EQ(ReferenceText(s, 1, 6), "0.0");
  // A long numeric key keeps its digits as written, with no exponent or decimals, or it could not
  // be matched as a code.
  EXPECT_EQ(ReferenceText(s, 0, 12), "7591234567890");
}

TEST(SpreadsheetImportTest, RowsByCodeFoundAndNotFound) {
  const WorkbookSheet s = PriceSheet();
  FakeProducts products;
  // The layout starts at list index 1, so the title in row 1 is not looked up as a product.
  const SpreadsheetRows rows = ReadSpreadsheetRows(s, Layout(), ScanKeyRows(s, 0), products);
  ASSERT_EQ(rows.Encontrados.size(), 2u);
  const TImportExcel& p1 = rows.Encontrados[0];
  EXPECT_EQ(p1.CodeProd, "P0001");
  EXPECT_EQ(p1.DescProd, "Harina");
  EXPECT_EQ(p1.Precio[0], Currency::Parse("100.1"));
  EXPECT_EQ(p1.Precio[1], Currency::Parse("90"));
  EXPECT_EQ(p1.PrecioLeido, (std::array<bool, 6>{true, true, false, false, false, false}));
  const TImportExcel& p2 = rows.Encontrados[1];
  EXPECT_EQ(p2.CodeProd, "P0002");
  // D7 holds text, so the second flag is false although the layout gives that level a column.
  EXPECT_EQ(p2.PrecioLeido, (std::array<bool, 6>{true, false, false, false, false, false}));

  std::vector<std::pair<QString, QString>> missing;
  // Rows 8 to 12 in sheet order. With lots off, L0001 fails even in row 9, where the sheet does
  // name an existing lot.
  for (const auto& r : rows.NoEncontrados) missing.emplace_back(r.CodeProd, r.DescProd);
  // A lot-handled product without a lot, or with an unknown one.
  EXPECT_EQ(missing, (std::vector<std::pair<QString, QString>>{{"NOEXISTE", "<NO DISPONIBLE>"},
                                                               {"L0001", "<LOTE NO EXISTE>"},
                                                               {"L0001", "<LOTE NO EXISTE>"},
                                                               {"L0001", "<LOTE NO EXISTE>"},
                                                               {"7591234567890", "<NO DISPONIBLE>"}}));
}

TEST(SpreadsheetImportTest, LotRowsCarryTheLotPriceOnly) {
  const WorkbookSheet s = PriceSheet();
  FakeProducts products;
  SpreadsheetLayout l = Layout();
  l.IncluirLotes = true;
  l.ColumnaLote = 4;
  l.ColumnaPrecioLote = 5;
  const SpreadsheetRows rows = ReadSpreadsheetRows(s, l, ScanKeyRows(s, 0), products);
  ASSERT_EQ(rows.Encontrados.size(), 3u);
  const TImportExcel& lot = rows.Encontrados[2];
  EXPECT_EQ(lot.CodeProd, "L0001");
  EXPECT_EQ(lot.LoteCode, "LOTE-A");
  // The price comes from the lot price column F, 12.5, and not from column C, which holds 7 in the
  // same row.
  EXPECT_EQ(lot.Precio[0], Currency::Parse("12.5"));
  EXPECT_EQ(lot.PrecioLeido, (std::array<bool, 6>{true, false, false, false, false, false}));
  // Row 10 has no lot, row 11 an unknown one (row 8 and the bare number of
  // row 12 have no product).
  ASSERT_EQ(rows.NoEncontrados.size(), 4u);
  // Index 0 is row 8, so 1 and 2 are rows 10 and 11: a blank lot and an unknown one, both kept as
  // read.
  EXPECT_EQ(rows.NoEncontrados[1].LoteCode, "");
  EXPECT_EQ(rows.NoEncontrados[2].LoteCode, "LOTE-Z");
  EXPECT_EQ(rows.NoEncontrados[2].DescProd, "<LOTE NO EXISTE>");
}

TEST(SpreadsheetImportTest, RowsByReferenceAndByAssociatedCode) {
  WorkbookSheet s;
  Text(s, 1, 1, "REF-9");
  Number(s, 1, 2, "3");
  Number(s, 2, 1, "7591234567890");
  Number(s, 2, 2, "4");
  Text(s, 3, 1, "LOTE-CUA");
  Text(s, 3, 3, "LOTE-A");
  Number(s, 3, 4, "5");
  FakeProducts products;
  SpreadsheetLayout l;
  l.ColumnaCodigo = 0;
  l.FilaInicial = 0;
  l.ColumnaPrecio[0] = 1;
  // Searching by reference, only REF-9 leads to a product; the other two keys are no references.
  l.TipoBusqueda = 1;
  SpreadsheetRows rows = ReadSpreadsheetRows(s, l, ScanKeyRows(s, 0), products);
  ASSERT_EQ(rows.Encontrados.size(), 1u);
  EXPECT_EQ(rows.Encontrados[0].CodeProd, "P0002");  // the reference passes the product's code
  EXPECT_EQ(rows.Encontrados[0].DescProd, "Arroz");

  // The same sheet searched by associated code: the number leads to P0001 and LOTE-CUA to lot
  // LOTE-A of L0001, whose price 5 comes from the lot price column.
  l.TipoBusqueda = 2;
  l.IncluirLotes = true;
  l.ColumnaLote = 2;
  l.ColumnaPrecioLote = 3;
  rows = ReadSpreadsheetRows(s, l, ScanKeyRows(s, 0), products);
  ASSERT_EQ(rows.Encontrados.size(), 2u);
  EXPECT_EQ(rows.Encontrados[0].CodeProd, "P0001");
  EXPECT_EQ(rows.Encontrados[0].DescProd, "Harina");
  EXPECT_EQ(rows.Encontrados[1].CodeProd, "L0001");
  EXPECT_EQ(rows.Encontrados[1].Precio[0], Currency::Parse("5"));
  // REF-9 is a reference and not an associated code, so it is now the row not found.
  EXPECT_EQ(rows.NoEncontrados.size(), 1u);
}

TEST(SpreadsheetImportTest, TheLayoutFileRoundTripsAndRefusesBadText) {
  SpreadsheetLayout l = Layout();
  l.TipoBusqueda = 1;
  // 25 is the highest column accepted; the list of bad texts below has 26 refused.
  l.ColumnaPrecio[5] = 25;
  l.IncluirLotes = true;
  l.ColumnaLote = 4;
  l.ColumnaPrecioLote = 5;
  const QByteArray text = LayoutFileText(l);
  // The order is search type, key column, first row, six price columns, lot column, lot price
  // column and the lots flag, with CRLF after each line, the last included.
  EXPECT_EQ(text, QByteArray("1\r\n0\r\n1\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n1\r\n"));
  SpreadsheetLayout back;
  ASSERT_TRUE(ParseLayoutFile(text, back));
  EXPECT_EQ(LayoutFileText(back), text);

  // In order: empty, too few lines, a line that is no number, key column 26, search type 3, lots
  // flag 2, and a thirteenth line.
  const char* bad[] = {"", "1\r\n0\r\n", "x\r\n0\r\n2\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n1\r\n",
                       "1\r\n26\r\n2\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n1\r\n",
                       "3\r\n0\r\n2\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n1\r\n",
                       "1\r\n0\r\n2\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n2\r\n",
                       "1\r\n0\r\n2\r\n2\r\n3\r\n-1\r\n-1\r\n-1\r\n25\r\n4\r\n5\r\n1\r\n9\r\n"};
  for (const char* t : bad) {
    SCOPED_TRACE(t);
    // A refused text must leave the caller's layout as it was, with no fields half filled in.
    SpreadsheetLayout untouched = Layout();
    EXPECT_FALSE(ParseLayoutFile(t, untouched));
    EXPECT_EQ(LayoutFileText(untouched), LayoutFileText(Layout()));
  }

  // The parts are joined with no separator added, so the folder has to bring its own slash.
  EXPECT_EQ(LayoutFilePath("Metrics/", "lista", "ANA"), "Metrics/listaANA.xdp");
  for (const char* name : {"lista", "precios 2026", "ñandú"}) EXPECT_TRUE(ValidLayoutName(QString::fromUtf8(name)));
  // Blank names, both kinds of slash, ".." and control characters are refused, while inner spaces
  // and accented letters pass above.
  for (const char* name : {"", "  ", "../lista", "a/b", "a\\b", "..", "a\tb", "a\nb"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(ValidLayoutName(QString::fromUtf8(name)));
  }
}

}  // namespace
