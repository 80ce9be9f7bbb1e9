// The spreadsheet price import: reading a 20,000-row × 8-column ".xlsx"
// sheet (a text key in A, numbers in B to H) through TWorkbookReader beside
// a bare libzip and QXmlStreamReader pass over the same sheet that only
// walks its cells ("BareSheetPass"; goal at most 2); and applying 5,000
// found rows through TSpreadsheetPriceApply beside the bare writes of the
// same cost records in one transaction ("BareImportWrites"; goal at most
// 1.5). The counter "ratio" is ours over the bare work's processor time in
// the same run.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include "bench/bench_company.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "documents/worksheets/spreadsheet_price_apply.h"
#include "documents/worksheets/workbook_reader.h"

namespace {

// Measures two halves of a price import, each against a bare counterpart that runs before it. For
// reading, Book writes one workbook, the bare pass walks its XML and leaves its time per row in
// bare_read, and the reader's benchmark divides by that. For applying, Products stores the
// products and cost records once, the bare pass edits those records and fills the shared bare
// times, and the apply run is then related to them. Either ratio depends on the registration order
// at the end.
constexpr int kRows = 20000, kColumns = 8, kApplied = 5000;

// Adding 100000 keeps the codes at one width: 1 gives "S100001" and 20000 gives "S120000". The
// sheet, the stored products and the found rows all take their codes from here, so that they
// agree.
std::string ProductCode(int i) {
  std::string code(1, 'S');
  code += std::to_string(100000 + i);
  return code;
}

// The workbook, written once into the working folder.
const QString& Book() {
  // The lambda runs on the first call only. Later calls return the stored path, so both read
  // benchmarks open the same file and building it stays outside their timed passes.
  static const QString path = [] {
    const char* ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                     R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet") + ns + "><sheetData>";
    for (int r = 1; r <= kRows; ++r) {
      const std::string row = std::to_string(r);
      // The key is an inline string, so the workbook needs no shared strings part.
      sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" + ProductCode(r) +
               "</t></is></c>";
      // Columns B to H get the row number modulo 977, with 11 times the column index as decimals.
      // Row 1 holds 1.11 in B and 1.77 in H, and row 978 starts again at 1.11.
      for (int c = 1; c < kColumns; ++c)
        sheet += std::string("<c r=\"") + char('A' + c) + row + "\"><v>" + std::to_string(r % 977) + "." +
                 std::to_string(c * 11) + "</v></c>";
      sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    // zip_source_buffer is called with 0 as its last argument, so libzip neither copies nor frees
    // the data. The strings must stay alive until zip_close, which is when the archive is really
    // written.
    static const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", std::string("<?xml version=\"1.0\"?><workbook") + ns +
                                "><sheets><sheet name=\"Precios\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    const QString file = QDir::current().absoluteFilePath("precios_bench.xlsx");
    int error = 0;
    // ZIP_TRUNCATE discards the content of a file left by an earlier run, so old parts cannot mix
    // with the new ones.
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts)
      zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_close(zip);
    return file;
  }();
  return path;
}

// Time per row of the bare pass; zero until it has run, and the workbook benchmark then reports no
// ratio.
double bare_read = 0;

void BM_BareSheetPass(benchmark::State& state) {
  const QString& path = Book();
  bare_read = kelvo_bench::TimePerLine(state, kRows, nullptr, [&] {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (zip == nullptr) return false;
    zip_file_t* file = zip_fopen(zip, "xl/worksheets/sheet1.xml", 0);
    QByteArray xml;
    char buffer[65536];
    // The whole part is unpacked into memory in pieces of at most 64 KB before parsing starts. The
    // loop ends at 0, the end of the part, or at a negative value, an error.
    for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) xml.append(buffer, qsizetype(n));
    zip_fclose(file);
    zip_close(zip);
    QXmlStreamReader reader(xml);
    int64_t cells = 0;
    while (!reader.atEnd()) {
      if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("c")) {
        // The cell reference and the text are fetched and handed to DoNotOptimize, so the compiler
        // cannot drop the reading that the comparison is about.
        benchmark::DoNotOptimize(reader.attributes().value(QLatin1StringView("r")));
        ++cells;
      } else if (reader.isCharacters()) {
        benchmark::DoNotOptimize(reader.text());
      }
    }
    // The pass succeeds only if it met all 20,000 × 8 = 160,000 cells, so a truncated or
    // unreadable sheet cannot pass as a fast one.
    return cells == int64_t(kRows) * kColumns;
  });
}

void BM_WorkbookRead(benchmark::State& state) {
  const QString& path = Book();
  const double per_row = kelvo_bench::TimePerLine(state, kRows, nullptr, [&] {
    WorkbookSheet sheet;
    QString error;
    // Held to the same count of 160,000 cells as the bare pass, with a new sheet for each pass so
    // that no cells carry over.
    return TWorkbookReader::Read(path, sheet, error) && sheet.Count() == size_t(kRows) * kColumns;
  });
  if (bare_read > 0) state.counters["ratio"] = per_row / bare_read;
}

// The products the rows name, with their cost records, once.
void Products() {
  static bool made = false;
  // Both write benchmarks call this; without the flag the second call would append the same codes
  // again.
  if (made) return;
  made = true;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  RegCostos record;
  record.CostoActualBs = record.CostoAnteriorBs = record.CostoPromedioBs = Currency::FromInteger(50);
  record.MImpuesto1 = Currency::FromInteger(16);
  record.PorcentImp1 = record.VImpuesto1 = true;
  for (RegUnPrecio& level : record.Precios) level.SinImpuesto = Currency::FromInteger(100);
  // All products start from equal costs, so the record is encoded once and the same bytes are
  // stored in each row.
  const auto image = FixedCostosImage(record);
  for (int i = 0; i < kApplied; ++i) {
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(ProductCode(i));
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + ProductCode(i));
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_MONEDA")->SetAsString("1");
    products.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(ProductCode(i));
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
}

std::vector<TImportExcel> Found(int pass) {
  std::vector<TImportExcel> rows(kApplied);
  for (int i = 0; i < kApplied; ++i) {
    rows[size_t(i)].CodeProd = QString::fromStdString(ProductCode(i));
    // The price depends on the pass and on the row: in pass 1, row 0 gets 101, row 49 gets 150 and
    // row 50 is back at 101. Only the first price level is filled and marked as read.
    rows[size_t(i)].Precio[0] = Currency::FromInteger(100 + pass + i % 50);
    rows[size_t(i)].PrecioLeido[0] = true;
  }
  return rows;
}

// Times of the bare writes, shared with BM_SpreadsheetApply, which hands them to SetRatio.
kelvo_bench::TBareTimes bare;

void BM_BareImportWrites(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  int pass = 0;
  kelvo_bench::TimeBareWrites(state, bare, kApplied, {&fixed, &m.InventarioFiles.FL_INVLOTES}, [&] {
    ++pass;
    fixed.SetIndexName("");
    for (int i = 0; i < kApplied; ++i) {
      kelvo_bench::BareCostosEdit(fixed, ProductCode(i), [&](RegCostos& r) {
        // The same formula as in Found, so that for equal pass numbers both benchmarks store the
        // same price for the same product.
        r.Precios[0].SinImpuesto = Currency::FromInteger(100 + pass + i % 50);
      });
    }
  });
}

void BM_SpreadsheetApply(benchmark::State& state) {
  Products();
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  int pass = 0;
  std::vector<TImportExcel> rows;
  // The rows are built in the first callback, apart from the second one, which creates the apply
  // object and runs it over all 5,000 rows.
  const double per_row = kelvo_bench::TimePerLine(
      state, kApplied, [&] { rows = Found(++pass); },
      [&] {
        TSpreadsheetPriceApply apply(m);
        apply.Run(rows);
        return true;
      });
  kelvo_bench::SetRatio(state, bare, kApplied, per_row);
}

}  // namespace

// Each bare benchmark stands before the one that divides by its time. The fixed iteration counts
// keep the library from choosing its own number of passes.
BENCHMARK(BM_BareSheetPass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkbookRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareImportWrites)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpreadsheetApply)->Unit(benchmark::kMillisecond)->Iterations(1);
