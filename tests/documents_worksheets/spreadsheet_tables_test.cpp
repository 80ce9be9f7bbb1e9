// The kept price-list workbooks read as a clerk's import reads them, on the
// demo company: both formats give the same rows and lists, the key after 99
// blank rows is never reached, and a lot-handled product without a lot is
// not found.
#include "documents/worksheets/spreadsheet_tables.h"

#include <gtest/gtest.h>

#include <QFile>

#include "tests/documents_worksheets/worksheet_fixture.h"

namespace {

std::string Describe(const std::vector<TImportExcel>& rows) {
  std::string out;
  for (const TImportExcel& r : rows) {
    out += (r.CodeProd + "|" + r.DescProd + "|" + r.LoteCode).toStdString();
    for (int i = 0; i < 2; ++i) out += "|" + r.Precio[size_t(i)].ToPlainString();
    out += ";";
  }
  return out;
}

class SpreadsheetTablesTest : public WorksheetTest {};

TEST_F(SpreadsheetTablesTest, BothFormatsGiveTheSameListsOnTheCompany) {
  std::vector<std::string> found, missing;
  for (const char* name : {"precios.xlsx", "precios.xls"}) {
    SCOPED_TRACE(name);
    WorkbookSheet sheet;
    QString error;
    ASSERT_TRUE(TWorkbookReader::Read(QString(KELVO_WORKSHEET_FIXTURES "/") + name, sheet, error)) << error.toStdString();
    const std::vector<int> rows = ScanKeyRows(sheet, 0);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 4, 5, 6, 7, 8})) << "row 108 lies after 99 blank cells";
    SpreadsheetLayout layout;
    layout.ColumnaCodigo = 0;
    layout.FilaInicial = 4;  // "Fila 6"
    layout.ColumnaPrecio[0] = 2;
    layout.ColumnaPrecio[1] = 3;
    ASSERT_TRUE(VerifyComponentes(layout).isEmpty());
    TSpreadsheetTables tables(*modules);
    const SpreadsheetRows read = ReadSpreadsheetRows(sheet, layout, rows, tables);
    found.push_back(Describe(read.Encontrados));
    missing.push_back(Describe(read.NoEncontrados));
  }
  EXPECT_EQ(found[0], found[1]);
  EXPECT_EQ(missing[0], missing[1]);
  EXPECT_EQ(missing[0], "NOEXISTE|<NO DISPONIBLE>||9.99|1;");
  EXPECT_NE(found[0].find("P0001|"), std::string::npos);
  EXPECT_NE(found[0].find("|100.1|55.5;P0002|"), std::string::npos) << found[0];
  EXPECT_NE(found[0].find("|25|12.75;"), std::string::npos) << found[0];
}

TEST_F(SpreadsheetTablesTest, LookUpsOnTheCompanyTables) {
  TSpreadsheetTables tables(*modules);
  const auto p = tables.FindProduct("P0006", 0);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->ManejaLotes);
  EXPECT_FALSE(tables.FindProduct("NOEXISTE", 0));
  EXPECT_TRUE(tables.LotExists("P0006", "A100"));
  EXPECT_FALSE(tables.LotExists("P0006", "Z999"));
  // A lot-handled product read without a lot column is not found.
  WorkbookSheet sheet;
  sheet.Set(1, 1, {WorkbookCell::Kind::Text, "P0006"});
  sheet.Set(1, 3, {WorkbookCell::Kind::Number, "5"});
  SpreadsheetLayout layout;
  layout.ColumnaCodigo = 0;
  layout.FilaInicial = 0;
  layout.ColumnaPrecio[0] = 2;
  const SpreadsheetRows read = ReadSpreadsheetRows(sheet, layout, {1}, tables);
  ASSERT_EQ(read.NoEncontrados.size(), 1u);
  EXPECT_EQ(read.NoEncontrados[0].DescProd, LoteNoExiste());
}

}  // namespace

namespace {

// The kept .xls with its string table broken: a string claiming more
// characters than its record holds, and a count of strings past the table.
TEST(SpreadsheetWorkbookTest, ABrokenXlsStringTableIsRefusedWhole) {
  QFile kept(QStringLiteral(KELVO_WORKSHEET_FIXTURES "/precios.xls"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray bytes = kept.readAll();
  const qsizetype sst = bytes.indexOf(QByteArray("\xFC\x00", 2));
  ASSERT_GT(sst, 0);
  const std::string dir = std::filesystem::temp_directory_path() / "kelvo_sst_XXXXXX";
  std::string pattern = dir;
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  // Record header (4 bytes), total and unique counts (8), the first string.
  struct Case {
    const char* name;
    qsizetype offset;
    QByteArray patch;
  } cases[] = {
      {"largo.xls", sst + 12, QByteArray("\xFF\x7F", 2)},
      {"cuenta.xls", sst + 8, QByteArray("\xFF\xFF\xFF\x00", 4)},
  };
  for (const Case& c : cases) {
    QByteArray broken = bytes;
    broken.replace(c.offset, c.patch.size(), c.patch);
    const std::string path = pattern + "/" + c.name;
    std::ofstream(path, std::ios::binary).write(broken.constData(), broken.size());
    WorkbookSheet sheet;
    QString error;
    EXPECT_FALSE(TWorkbookReader::Read(QString::fromStdString(path), sheet, error)) << c.name;
    EXPECT_EQ(error, QString("El archivo ") + c.name + " no es un libro .xls o .xlsx válido.");
    EXPECT_EQ(sheet.Count(), 0u) << c.name;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
