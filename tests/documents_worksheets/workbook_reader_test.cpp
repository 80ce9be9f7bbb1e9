// The workbook reader on small workbooks built here: the active sheet, the
// kinds of cells, keys and amounts, and hostile files that must read nothing.
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>

#include <string>
#include <utility>
#include <vector>

#include "documents/worksheets/workbook_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using Part = std::pair<std::string, std::string>;

// A zip holding the given parts, deflated.
void WriteZip(const std::string& path, const std::vector<Part>& parts) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

const char* kNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                  R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

std::string Workbook(int active_tab) {
  return std::string("<?xml version=\"1.0\"?><workbook") + kNs + "><bookViews><workbookView activeTab=\"" +
         std::to_string(active_tab) +
         "\"/></bookViews><sheets><sheet name=\"Resumen\" sheetId=\"1\" r:id=\"rId1\"/>"
         "<sheet name=\"Precios\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
}

const std::string kRels =
    "<?xml version=\"1.0\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
    "</Relationships>";

const std::string kStrings =
    std::string("<?xml version=\"1.0\"?><sst") + kNs +
    " count=\"9999999999\"><si><t>LISTA DE PRECIOS</t></si><si><t>P0001</t></si>"
    "<si><r><t>P00</t></r><r><t>02</t></r><rPh><t>x</t></rPh></si><si><t>NOEXISTE</t></si>"
    "<si><t>00123</t></si></sst>";

// Titles in row 1, keys from row 6 in column A, prices in C and D; a key
// after 99 blank rows at row 108.
std::string PriceSheet() {
  return std::string("<?xml version=\"1.0\"?><worksheet") + kNs +
         "><sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
         "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>1</v></c><c r=\"C6\"><v>100.1</v></c>"
         "<c r=\"D6\" t=\"str\"><f>C6*2</f><v>200,20</v></c></row>"
         "<row r=\"7\"><c r=\"A7\" t=\"s\"><v>2</v></c><c r=\"C7\"><v>2.5E1</v></c><c r=\"D7\"/></row>"
         "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>3</v></c><c r=\"C8\" t=\"b\"><v>1</v></c>"
         "<c r=\"D8\" t=\"e\"><v>#N/A</v></c></row>"
         "<row r=\"9\"><c r=\"A9\"><v>1.2345678901E10</v></c><c r=\"B9\" t=\"inlineStr\"><is><t>en línea</t></is></c>"
         "<c r=\"C9\" t=\"s\"><v>4</v></c></row>"
         "<row r=\"108\"><c r=\"A108\" t=\"s\"><v>1</v></c></row>"
         "</sheetData></worksheet>";
}

std::string OtherSheet() {
  return std::string("<?xml version=\"1.0\"?><worksheet") + kNs +
         "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
}

std::vector<Part> PriceBook(int active_tab = 1) {
  return {{"[Content_Types].xml", "<Types/>"},
          {"xl/workbook.xml", Workbook(active_tab)},
          {"xl/_rels/workbook.xml.rels", kRels},
          {"xl/sharedStrings.xml", kStrings},
          {"xl/worksheets/sheet1.xml", OtherSheet()},
          {"xl/worksheets/sheet2.xml", PriceSheet()}};
}

using Kind = WorkbookCell::Kind;

TEST(WorkbookReaderTest, ReadsTheActiveSheetOfAnXlsxWithEveryKindOfCell) {
  kelvo_test::TempDir dir;
  const std::string path = dir.File("precios.xlsx");
  WriteZip(path, PriceBook());
  WorkbookSheet sheet;
  QString error;
  ASSERT_TRUE(TWorkbookReader::Read(QString::fromStdString(path), sheet, error)) << error.toStdString();
  EXPECT_EQ(sheet.name, "Precios");
  EXPECT_EQ(sheet.Cell("A1").value, "LISTA DE PRECIOS");
  EXPECT_EQ(sheet.Cell("A6").value, "P0001");
  EXPECT_EQ(sheet.Cell(7, 1).value, "P0002");  // rich text runs joined, phonetic left out
  EXPECT_EQ(sheet.Cell("B9").value, QString::fromUtf8("en línea"));
  EXPECT_EQ(sheet.Cell("A108").value, "P0001");
  // Empty is its own state: a cell never written, and one written bare.
  EXPECT_EQ(sheet.Cell("B6").kind, Kind::Empty);
  EXPECT_EQ(sheet.Cell("D7").kind, Kind::Empty);
  EXPECT_EQ(sheet.Cell("C8").kind, Kind::Boolean);
  EXPECT_EQ(sheet.Cell("D8").kind, Kind::Text);
  EXPECT_EQ(sheet.Count(), 13u);

  // Keys: an integral number as its digits, text with its zeros.
  EXPECT_EQ(CellKeyText(sheet.Cell("A9")), "12345678901");
  EXPECT_EQ(CellKeyText(sheet.Cell("C9")), "00123");
  EXPECT_EQ(CellKeyText(sheet.Cell("C7")), "25");
  EXPECT_EQ(CellKeyText(sheet.Cell("B6")), "");

  // Amounts, exact to the four decimals.
  Currency amount;
  ASSERT_TRUE(CellAmount(sheet.Cell("C6"), amount));
  EXPECT_EQ(amount, Currency::Parse("100.1"));
  ASSERT_TRUE(CellAmount(sheet.Cell("D6"), amount));  // a formula's text result, comma decimals
  EXPECT_EQ(amount, Currency::Parse("200.2"));
  ASSERT_TRUE(CellAmount(sheet.Cell("C7"), amount));
  EXPECT_EQ(amount, Currency::Parse("25"));
  EXPECT_FALSE(CellAmount(sheet.Cell("D7"), amount));
  EXPECT_FALSE(CellAmount(sheet.Cell("C8"), amount));
  EXPECT_FALSE(CellAmount(sheet.Cell("D8"), amount));
  EXPECT_FALSE(CellAmount(sheet.Cell("A6"), amount));

  // The sheet marked active is the one read.
  WriteZip(path, PriceBook(0));
  ASSERT_TRUE(TWorkbookReader::Read(QString::fromStdString(path), sheet, error));
  EXPECT_EQ(sheet.name, "Resumen");
  EXPECT_EQ(sheet.Count(), 1u);
}

TEST(WorkbookReaderTest, NumbersBecomeKeysAndAmountsByTheirDigits) {
  struct Case {
    const char* stored;
    const char* key;
    const char* amount;  // nullptr: no amount
  };
  const Case cases[] = {
      {"12345678901", "12345678901", "12345678901"},
      {"12345678901.0", "12345678901", "12345678901"},
      {"1.2345678901E+10", "12345678901", "12345678901"},
      {"1E-3", "0.001", "0.001"},
      {"-0.50", "-0.5", "-0.5"},
      {"100.12345", "100.12345", "100.1235"},  // half away from zero at the fifth decimal
      {"1E999", "1E999", nullptr},
      {"abc", "abc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WorkbookCell cell{Kind::Number, QString::fromLatin1(c.stored)};
    EXPECT_EQ(CellKeyText(cell), QString::fromLatin1(c.key));
    Currency amount;
    EXPECT_EQ(CellAmount(cell, amount), c.amount != nullptr);
    if (c.amount) {
      EXPECT_EQ(amount, Currency::Parse(c.amount));
    }
  }
}

// Patches every zip size field of `part` (local header and central
// directory) to claim `size` bytes unpacked.
std::string ClaimSize(std::string zip, const std::string& part, uint32_t size) {
  const char le[4] = {char(size & 0xff), char((size >> 8) & 0xff), char((size >> 16) & 0xff), char(size >> 24)};
  for (size_t at = zip.find(part); at != std::string::npos; at = zip.find(part, at + 1)) {
    if (at >= 30 && zip.compare(at - 30, 4, "PK\3\4") == 0) zip.replace(at - 30 + 22, 4, le, 4);
    if (at >= 46 && zip.compare(at - 46, 4, "PK\1\2") == 0) zip.replace(at - 46 + 24, 4, le, 4);
  }
  return zip;
}

std::string ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll().toStdString();
}

void WriteAll(const std::string& path, const std::string& data) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data.data(), qint64(data.size()));
}

TEST(WorkbookReaderTest, HostileWorkbooksGiveTheMessageAndReadNothing) {
  kelvo_test::TempDir dir;
  const std::string good = dir.File("bueno.xlsx");
  WriteZip(good, PriceBook());
  const std::string bytes = ReadAll(good);

  auto with_sheet = [](std::string sheet) {
    auto parts = PriceBook();
    parts.back().second = std::move(sheet);
    return parts;
  };
  struct Case {
    const char* name;
    std::vector<Part> parts;  // empty: `raw` is written as it is
    std::string raw;
  };
  const std::string ns = kNs;
  const Case cases[] = {
      {"truncado.xlsx", {}, bytes.substr(0, bytes.size() / 2)},
      {"vacio.xlsx", {}, ""},
      {"texto.xlsx", {}, "esto no es un libro"},
      {"gigante.xlsx", {}, ClaimSize(bytes, "xl/worksheets/sheet2.xml", 0xFFFFFFF0u)},
      {"xml.xlsx", with_sheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row>"), ""},
      {"cadena.xlsx", with_sheet("<worksheet" + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c>"
                                 "</row></sheetData></worksheet>"), ""},
      {"celda.xlsx", with_sheet("<worksheet" + ns + "><sheetData><row r=\"1\"><c r=\"A7\"><v>1</v></c>"
                                "</row></sheetData></worksheet>"), ""},
      {"fila.xlsx", with_sheet("<worksheet" + ns + "><sheetData><row r=\"99999999999\"/></sheetData></worksheet>"),
       ""},
      {"sinhoja.xlsx", {{"xl/workbook.xml", Workbook(1)}, {"xl/_rels/workbook.xml.rels", kRels}}, ""},
      {"roto.xls", {}, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\xff')},
      {"texto.xls", {}, "esto no es un libro"},
      {"otro.ods", {}, bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    if (c.parts.empty()) {
      WriteAll(path, c.raw);
    } else {
      WriteZip(path, c.parts);
    }
    WorkbookSheet sheet;
    sheet.Set(1, 1, {Kind::Text, "viejo"});
    QString error;
    EXPECT_FALSE(TWorkbookReader::Read(QString::fromStdString(path), sheet, error));
    EXPECT_EQ(error, QString("El archivo ") + c.name + " no es un libro .xls o .xlsx válido.");
    EXPECT_EQ(sheet.Count(), 0u);
    EXPECT_TRUE(sheet.name.isEmpty());
  }
  WorkbookSheet sheet;
  QString error;
  EXPECT_FALSE(TWorkbookReader::Read(QString::fromStdString(dir.File("falta.xlsx")), sheet, error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace

namespace {

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xff);
}

// A stored (uncompressed) zip of `parts`, written by hand; the part named
// `claimed` carries zip64 sizes claiming `claim` bytes unpacked, in its local
// header and in the central directory alike.
std::string HandZip(const std::vector<Part>& parts, const std::string& claimed, uint64_t claim) {
  std::string body, directory;
  for (const Part& part : parts) {
    const bool big = part.first == claimed;
    std::string extra;
    if (big) {
      Le(extra, 1, 2);  // the zip64 extended information
      Le(extra, 16, 2);
      Le(extra, claim, 8);
      Le(extra, part.second.size(), 8);
    }
    const uint32_t size32 = big ? 0xFFFFFFFFu : uint32_t(part.second.size());
    auto common = [&](std::string& out) {
      Le(out, big ? 45 : 20, 2);  // version needed
      Le(out, 0, 2);              // flags
      Le(out, 0, 2);              // stored
      Le(out, 0, 2);              // time
      Le(out, 0x21, 2);           // date
      Le(out, Crc32(part.second), 4);
      Le(out, size32, 4);
      Le(out, size32, 4);
      Le(out, part.first.size(), 2);
      Le(out, extra.size(), 2);
    };
    const uint64_t offset = body.size();
    body += "PK\3\4";
    common(body);
    body += part.first + extra + part.second;
    directory += "PK\1\2";
    Le(directory, 45, 2);  // made by
    common(directory);
    Le(directory, 0, 2);  // comment
    Le(directory, 0, 2);  // disk
    Le(directory, 0, 2);  // internal attributes
    Le(directory, 0, 4);  // external attributes
    Le(directory, offset, 4);
    directory += part.first + extra;
  }
  std::string zip = body + directory;
  zip += "PK\5\6";
  Le(zip, 0, 2);
  Le(zip, 0, 2);
  Le(zip, parts.size(), 2);
  Le(zip, parts.size(), 2);
  Le(zip, directory.size(), 4);
  Le(zip, body.size(), 4);
  Le(zip, 0, 2);
  return zip;
}

// A zip64 sheet claiming about 10 GB is refused on its claim: nothing read,
// nothing allocated for it. The same archive with an honest claim reads.
TEST(WorkbookReaderTest, AZip64PartClaimingTenGigabytesIsRefusedOnItsClaim) {
  kelvo_test::TempDir dir;
  const std::vector<Part> book = PriceBook();
  const std::string sheet_part = book.back().first;
  struct Case {
    const char* name;
    uint64_t claim;
    bool reads;
  } cases[] = {{"zip64.xlsx", 10'000'000'000ull, false},
               {"justo.xlsx", 256ull * 1024 * 1024 + 1, false},
               {"honesto.xlsx", book.back().second.size(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    WriteAll(path, HandZip(book, sheet_part, c.claim));
    WorkbookSheet sheet;
    QString error;
    EXPECT_EQ(TWorkbookReader::Read(QString::fromStdString(path), sheet, error), c.reads) << error.toStdString();
    if (c.reads) {
      EXPECT_GT(sheet.Count(), 0u);
    } else {
      EXPECT_EQ(error, QString("El archivo ") + c.name + " no es un libro .xls o .xlsx válido.");
      EXPECT_EQ(sheet.Count(), 0u);
    }
  }
}

}  // namespace

namespace {

// An .xls is read by the helper program; a helper that fails (here: its
// output past the limit, as a damaged workbook that makes FreeXL write
// without end) leaves the program with the message and no cell.
TEST(WorkbookReaderTest, AnXlsWhoseReaderFailsIsUnreadableAndGivesNoCell) {
  const QString path = QStringLiteral(KELVO_WORKSHEET_FIXTURES "/precios.xls");
  WorkbookSheet sheet;
  QString error;
  ASSERT_TRUE(TWorkbookReader::Read(path, sheet, error)) << error.toStdString();
  const size_t cells = sheet.Count();
  EXPECT_GT(cells, 0u);

  THelperLimits& limits = TWorkbookReader::XlsLimits();
  const THelperLimits kept = limits;
  limits.Output = 64;
  sheet.Set(1, 1, {WorkbookCell::Kind::Text, "viejo"});
  EXPECT_FALSE(TWorkbookReader::Read(path, sheet, error));
  limits = kept;
  EXPECT_EQ(error, QString::fromUtf8("El archivo precios.xls no pudo ser leído."));
  EXPECT_EQ(sheet.Count(), 0u);
  // The next workbook is read again.
  ASSERT_TRUE(TWorkbookReader::Read(path, sheet, error));
  EXPECT_EQ(sheet.Count(), cells);
}

}  // namespace
