// Branch exchange: packing, checking and unpacking a package of 50 MB of
// tables (three document tables with their indexes) beside plain libzip
// zipping the same files and extracting them again (counter x_libzip, the
// ratio of the times; the goal is 1.5 at most). The package adds the
// manifest with every file's SHA-256, the flush, the read-back check before
// the rename, the entry checks and the table verification after unpacking.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <sqlite3.h>
#include <zip.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "bench/report_bench.h"
#include "core/backup/backup_files.h"
#include "core/backup/restore_swap.h"
#include "core/branch_config.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_export.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "exchange/head_office_reception.h"
#include "exchange/package_file.h"
#include "reports/branch_report_block.h"
#include "reports/runner/branch_stock_source.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_table.h"

namespace fs = std::filesystem;

namespace {

// 50 MiB, that is 52,428,800 bytes; split over three tables, each is filled until its data file
// reaches 17,476,266 bytes.
constexpr uint64_t kBytes = uint64_t{50} << 20;

// The size of `name` in `folder`, its case ignored (the engine may write the
// extension in either case).
uint64_t SizeOf(const fs::path& folder, const std::string& name) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : fs::directory_iterator(folder))
    if (upper(entry.path().filename().string()) == upper(name)) return fs::file_size(entry.path());
  // A file that is not there counts as empty, so a loop that waits for a size goes on filling.
  return 0;
}


// Builds the three tables once under a temporary folder and removes them when destroyed. Both
// sides work from this object: the package by table name, libzip by the full list of files, so
// they compress the same data.
struct TPackageFolder {
  // The process number keeps two runs at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("kelvo_exchange_bench_" + std::to_string(::getpid()));
  std::vector<std::string> tables = {"SOperacionInv.DAT", "SDetalleInv.DAT", "SDetalleVenta.DAT"};
  std::vector<std::string> files;  // every file of the tables, as packed
  TPackageFolder() {
    fs::create_directories(root / "datos");
    const std::string folder = (root / "datos").string() + "/";
    for (std::size_t t = 0; t < tables.size(); ++t) {
      nuxtor::TNUXTORTable table;
      table.SetSessionName("");
      table.SetDatabaseName(folder);
      table.SetTableName(tables[t]);
      table.NUXTORFieldDefs().Add("CLAVE", nuxtor::ftInteger, 0);
      table.NUXTORFieldDefs().Add("CODIGO", nuxtor::ftString, 30);
      table.NUXTORFieldDefs().Add("DESCRIPCION", nuxtor::ftString, 120);
      table.NUXTORFieldDefs().Add("MONTO", nuxtor::ftCurrency, 0);
      table.IndexDefs().Add("", "CLAVE", {nuxtor::ixPrimary, nuxtor::ixUnique});
      table.CreateTable();
      table.Open();
      int key = 0;
      // Each table about a third of the whole.
      while (SizeOf(root / "datos", tables[t]) < kBytes / tables.size()) {
        // The folder is scanned only once per thousand rows, since a scan per row would dominate
        // the set-up. The table can therefore pass its target by up to one batch.
        for (int i = 0; i < 1000; ++i, ++key) {
          table.Append();
          table.FieldByName("CLAVE")->SetAsInteger(key);
          table.FieldByName("CODIGO")->SetAsString("P" + std::to_string(key % 5000));
          // The multiplier scatters the numbers so that neighbouring rows differ and the text does
          // not compress unusually well: key 13 gives 102,947 modulo 100,003, that is 2,944. The
          // product fits an int up to key 271,181.
          table.FieldByName("DESCRIPCION")->SetAsString("Producto de prueba " + std::to_string(key * 7919 % 100003) +
                                                         " presentación " + std::to_string(key % 12));
          // Scaled values are ten-thousandths: key 0 gives 123.4567 and key 96 gives 97 times
          // that, after which the amounts repeat.
          table.FieldByName("MONTO")->SetAsCurrency(Currency::FromScaled(int64_t{1234567} * (key % 97 + 1)));
          table.Post();
        }
      }
      table.Close();
    }
    // Listing the folder after the tables are closed also finds the index files the engine made,
    // whose names are not in the table list. The lock file is not table data and stays out.
    for (const auto& entry : fs::directory_iterator(root / "datos")) {
      const std::string name = entry.path().filename().string();
      if (name != "NUXTOR.LCK") files.push_back(name);
    }
  }
  ~TPackageFolder() {
    // The error code form does not throw, which matters in a destructor that runs at program exit.
    std::error_code error;
    fs::remove_all(root, error);
  }
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The reference time: zip the files, reopen the archive and write its entries out again, with no
// manifest and no checks.
double PlainLibzip(const TPackageFolder& f) {
  const std::string zip_path = (f.root / "plain.zip").string();
  const fs::path out = f.root / "plain";
  // Leftovers of the previous pass are removed before the clock starts, so deleting is not charged
  // to libzip.
  fs::remove(zip_path);
  fs::remove_all(out);
  fs::create_directories(out);
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const std::string& name : f.files) {
    // A start of 0 and a length of -1 mean the whole file. The source only describes it; the
    // archive takes it over when the entry is added.
    zip_source_t* source = zip_source_file(archive, (f.root / "datos" / name).c_str(), 0, -1);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  // libzip reads and compresses the sources here and not when they are added, so this call holds
  // most of the packing time and must stay inside the clock.
  zip_close(archive);
  archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &error);
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::ofstream target(out / zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), std::ios::binary);
    // zip_fread returns 0 at the end of the entry and -1 on failure; both end the loop.
    for (zip_int64_t n; (n = zip_fread(entry, buffer.data(), buffer.size())) > 0;) target.write(buffer.data(), n);
    zip_fclose(entry);
  }
  zip_close(archive);
  return Seconds(start);
}

// The branch key of the benchmarks' packages.
sealing::TKey BenchKey() {
  sealing::TKey key{};
  // A fixed pattern, 3, 8, 13 and so on, makes the key the same in every run and for both the
  // sealing and the opening side.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(3 + i * 5);
  return key;
}

// The lookup the package checks ask for a branch's key. It ignores the branch number, since the
// benchmarks seal all their packages with one key.
std::optional<sealing::TKey> BenchKeyOf(int) { return BenchKey(); }

// The measured side: pack the tables, then check and unpack the result into a staging folder. A
// pack that fails throws, so a short time can't come from a package that was never made.
double OurPackage(const TPackageFolder& f) {
  const std::string target = (f.root / "SUCENV110202403050007.ZIP").string();
  const std::string staging = (f.root / "staging").string() + "/";
  fs::remove(target);
  const auto start = std::chrono::steady_clock::now();
  TPackageManifest manifest;
  manifest.Tipo = TPackageKind::SucEnv110;
  // The head office and branch written here must agree with the expectation below, which takes the
  // same head office and accepts branch 7 alone.
  manifest.Matriz = "0123456789ABCDEF0123";
  manifest.Sucursal = 7;
  manifest.Fecha = "20240305";
  const TPackResult packed =
      MakePackage((f.root / "datos").string() + "/", f.tables, target, manifest, TPackageSecret{BenchKey(), {}});
  if (!packed.Ok()) throw std::runtime_error(packed.Message);
  TPackageExpectation expected;
  expected.Matriz = manifest.Matriz;
  expected.Registrada = [](int code) { return code == 7; };
  expected.Clave = BenchKeyOf;
  UnpackPackage(target, expected, staging);
  return Seconds(start);
}

void BM_ExchangePackage(benchmark::State& state) {
  // Built on the first call and kept for later ones, so the 50 MB of tables are written once per
  // process and outside the timed loop.
  static const TPackageFolder folder;
  // One untimed pass of each first: the files are in the page cache.
  PlainLibzip(folder);
  OurPackage(folder);
  double ours = 0;
  double plain = 0;
  for (auto _ : state) {
    // The two sides alternate within a pass, so a slow spell of the machine tends to touch both
    // and disturb the ratio less.
    ours += OurPackage(folder);
    plain += PlainLibzip(folder);
  }
  uint64_t bytes = 0;
  // The size before compression, index files included, which is what both sides read.
  for (const std::string& name : folder.files) bytes += fs::file_size(folder.root / "datos" / name);
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["x_libzip"] = ours / plain;
}
BENCHMARK(BM_ExchangePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// ---- Code 53 "Productos Vendidos" over a year of branch sales: 10,000
// processed invoices and returns of 10 lines (100,000 lines) of branches 7
// and 8 in the head office's tables (with a head-office document now and
// then, left out), by department then product, amounts without tax; beside
// the same selection and grouping in SQLite on the same rows, every result
// column read (counter x_sqlite, the ratio of the times; the goal is 3 at
// most). Both sides select, join the lines to their headers, net the
// returns and sum per department, product and branch.
namespace {

constexpr int kYearDocuments = 10000;
constexpr int kYearLines = 10;

// Holds the same sales twice, in the engine's tables and in an in-memory SQLite database, plus the
// filled report block. The constructor writes both copies from the same values in one loop, so a
// difference in the totals points at the selection and not at the data.
struct TBranchSalesYear {
  TBranchSalesYear() {
    // Called for its effect: the demo company has to exist before its settings and tables are used
    // below.
    kelvo_bench::Company();
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/01/2025";
    s.FechaFinPeriodo = "31/12/2025";
    RegisterBranchStockReports();
    sqlite3_open(":memory:", &sqlite);
    // The tables hold just the columns needed for the comparison, with indexes on the date and on
    // the line's document. The transaction opened at the end stays open through the inserts, as a
    // commit per row would be far slower.
    sqlite3_exec(sqlite,
                 "CREATE TABLE SOperacionInv (FTI_AUTOINCREMENT INTEGER PRIMARY KEY, FTI_TIPO INTEGER,"
                 " FTI_STATUS INTEGER, FTI_VISIBLE INTEGER, FTI_FECHAEMISION REAL, FTI_SUCURSALORIGEN INTEGER,"
                 " FTI_DESCUENTO1PORCENT INTEGER, FTI_DESCUENTO2PORCENT INTEGER);"
                 "CREATE INDEX FTI_FECHA ON SOperacionInv(FTI_FECHAEMISION);"
                 "CREATE TABLE SDetalleVenta (FDI_OPERACION_AUTOINCREMENT INTEGER, FDI_CODIGO TEXT,"
                 " FDI_VISIBLE INTEGER, FDI_CANTIDAD REAL, FDI_PRECIOCONDESCUENTO INTEGER);"
                 "CREATE INDEX FDI_OPERACION ON SDetalleVenta(FDI_OPERACION_AUTOINCREMENT);"
                 "CREATE TABLE Sinventario (FI_CODIGO TEXT PRIMARY KEY, FI_DESCRIPCION TEXT, FI_CATEGORIA TEXT);"
                 "CREATE TABLE qzSucursales (FS_CODE INTEGER PRIMARY KEY, FS_NOMBRE TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    // The branches in the register.
    nuxtor::TNUXTORTable reg;
    reg.SetSessionName("");
    reg.SetDatabaseName(SucursalesFolder());
    // The register is opened under its name as found on disk, whatever its case. Taking the first
    // match requires that the file exists.
    reg.SetTableName(SameNames(SucursalesFolder(), "qzSucursales" + s.EXTDATOS).front());
    reg.Open();
    for (auto [code, name] : {std::pair{7, "Sucursal Centro"}, std::pair{8, "Sucursal Este"}}) {
      // The register may already hold the branch, so it is appended only when not found. The
      // SQLite row is outside the condition because that database starts empty.
      if (!reg.FindKey({nuxtor::Variant(std::to_string(code))})) {
        reg.Append();
        reg.FieldByName("FS_CODE")->SetAsString(std::to_string(code));
        reg.FieldByName("FS_NOMBRE")->SetAsString(name);
        reg.Post();
      }
      Exec("INSERT INTO qzSucursales VALUES (" + std::to_string(code) + ",'" + name + "')");
    }
    reg.Close();
    // The products as the report reads them.
    nuxtor::TNUXTORTable& products = kelvo_bench::Company().modules->InventarioFiles.FI_INVENTARIOS;
    for (products.First(); !products.Eof(); products.Next()) {
      Exec("INSERT INTO Sinventario VALUES ('" + products.FieldByName("FI_CODIGO")->AsString() + "','" +
           products.FieldByName("FI_DESCRIPCION")->AsString() + "','" +
           products.FieldByName("FI_CATEGORIA")->AsString() + "')");
    }
    nuxtor::TNUXTORTable& headers = kelvo_bench::HistoryTable("SOperacionInv");
    nuxtor::TNUXTORTable& lines = kelvo_bench::HistoryTable("SDetalleVenta");
    sqlite3_stmt* header = nullptr;
    sqlite3_stmt* line = nullptr;
    // Status and visibility are fixed at 1 and both discounts at 0, so the net amount of a line is
    // its quantity times its price.
    sqlite3_prepare_v2(sqlite, "INSERT INTO SOperacionInv VALUES (?,?,1,1,?,?,0,0)", -1, &header, nullptr);
    sqlite3_prepare_v2(sqlite, "INSERT INTO SDetalleVenta VALUES (?,?,1,?,?)", -1, &line, nullptr);
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&headers, &lines});
    for (int i = 0; i < kYearDocuments; ++i) {
      // One document in twenty is a return (12) and the rest are invoices (11): 500 and 9,500.
      // Returns fall on even numbers, so they all belong to branch 7.
      const int kind = i % 20 == 0 ? 12 : 11;
      // Even numbers go to branch 7 and odd ones to branch 8, except 1, 51, 101 and so on, which
      // get origin 0. That leaves 5,000 documents for branch 7, 4,800 for branch 8 and 200 for the
      // head office.
      const int origin = i % 50 == 1 ? 0 : 7 + i % 2;  // now and then the head office's own
      // The integer division spreads the documents evenly over the year: 0 falls on January 1 and
      // 9,999 on day offset 364, December 31. The half day sets them at noon, so a date filter
      // that forgot the time of day would lose the last day.
      const TDateTime when = EncodeDate(2025, 1, 1) + (i * 365) / kYearDocuments + 0.5;
      const std::string number = kelvo_bench::Code("Y%07d", i);
      headers.Insert();
      headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
      headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
      headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      headers.FieldByName("FTI_SERIE")->SetAsString("B");
      headers.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
      headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(when);
      headers.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(origin);
      headers.FieldByName("FTI_MONEDA")->SetAsInteger(1);
      headers.FieldByName("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
      headers.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr("100"));
      headers.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr("16"));
      headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("116"));
      headers.Post();
      // The number is read after Post and becomes the link of the lines as well as the primary key
      // in SQLite, so both sides join on the same value.
      const int32_t key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      sqlite3_bind_int(header, 1, key);
      sqlite3_bind_int(header, 2, kind);
      sqlite3_bind_double(header, 3, when);
      sqlite3_bind_int(header, 4, origin);
      sqlite3_step(header);
      // A reset lets the prepared statement run again; the next document binds all its parameters
      // anew.
      sqlite3_reset(header);
      for (int n = 0; n < kYearLines; ++n) {
        // Ten lines over five products use each product twice per document. For document 0, line
        // index 3 takes the fourth product with quantity 4 at price 8, an amount of 32.
        const char* code = kelvo_bench::kDemoProducts[(i + n) % 5];
        const int quantity = 1 + (i + n) % 4;
        const Currency price = Currency::FromInteger(5 + n);
        lines.Insert();
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
        lines.FieldByName("FDI_CODIGO")->SetAsString(code);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(n + 1);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_STATUS")->SetAsInteger(1);
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(quantity);
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(price);
        lines.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(price * Curr("0.16"));
        lines.FieldByName("FDI_MONEDA")->SetAsInteger(1);
        lines.FieldByName("FDI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
        // The line carries the day alone while its header keeps the noon time; SQLite filters by
        // the header's date.
        lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(std::floor(when));
        lines.Post();
        sqlite3_bind_int(line, 1, key);
        // SQLITE_STATIC makes SQLite keep the pointer instead of a copy. That works because the
        // statement runs before the code changes.
        sqlite3_bind_text(line, 2, code, -1, SQLITE_STATIC);
        sqlite3_bind_double(line, 3, quantity);
        // The price is stored as whole ten-thousandths, 8.00 as 80,000, so the sums carry no
        // decimal fractions and can be compared exactly.
        sqlite3_bind_int64(line, 4, price.Scaled());
        sqlite3_step(line);
        sqlite3_reset(line);
      }
    }
    transaction.Commit();
    sqlite3_finalize(header);
    sqlite3_finalize(line);
    // ANALYZE runs after the rows are in, so SQLite's planner works with real table statistics and
    // is not measured on a poor plan.
    Exec("COMMIT; ANALYZE;");
    // Option 4: by department, amounts without tax, the branches' own sales.
    TBranchReportState l;
    l.Option = 4;
    l.Title = BranchReportTitle("Productos Vendidos");
    l.Kinds = {true, true, true};
    l.Desde = "01/01/2025";
    l.Hasta = "31/12/2025";
    l.Agrupado = true;
    // Leaves out the head office's own documents. The SQLite query does the same through its join,
    // since no branch has code 0.
    l.VentasMatriz = false;
    l.Expresado = 1;
    // The bytes get their full size before the block is made over them. Resizing them later could
    // move the storage and leave the view pointing at freed memory.
    bytes.assign(dll_block::kSize, 0);
    TReportBlock block(bytes);
    FillBranchReportBlock(block, s, l, TInventoryFilterState{});
  }
  ~TBranchSalesYear() { sqlite3_close(sqlite); }
  void Exec(const std::string& sql) const { sqlite3_exec(sqlite, sql.c_str(), nullptr, nullptr, nullptr); }

  // The report's rows and its group lines; the number of rows (one per
  // department, product and branch), their sum in `total`.
  std::size_t Ours(Currency& total) const {
    TReportBlock block(bytes);
    kelvo_bench::TNoProgress progress;
    std::string wrong;
    // Reading the dates back from the block belongs to the measured work, as a report receives its
    // request in that form.
    const std::optional<TReportDates> dates = ReadReportDates(block, dll_block::Dll_FiltroDesde, dll_block::Dll_FiltroHasta, wrong);
    const TReportRequest request{block, 53, true, dates};
    const TReportTable table = MakeBranchStockReport(53)->Select(request, progress);
    // Building the group lines is part of what a reader of the report waits for. Keeping their
    // count visible stops the compiler from dropping it.
    benchmark::DoNotOptimize(ReportLines(table).size());
    total = Currency();
    // The fourth cell holds the amount, the same quantity as the fifth column of the SQLite query.
    for (const TReportRow& row : table.Rows) total += row.Cells[3].Value;
    return table.Rows.size();
  }
  // The same in SQLite: per department, product and branch the net amount;
  // their sum (in ten-thousandths) in `total`.
  std::size_t Theirs(double& total) const {
    sqlite3_stmt* query = nullptr;
    // Returns count as negative through the CASE, and quantity times scaled price gives
    // ten-thousandths: 4 units at 80,000 are 320,000, or 32.00. Grouping by branch code and not by
    // name keeps branches of equal name apart.
    sqlite3_prepare_v2(
        sqlite,
        "SELECT p.FI_CATEGORIA, l.FDI_CODIGO, p.FI_DESCRIPCION, s.FS_NOMBRE,"
        " SUM(CASE WHEN h.FTI_TIPO = 12 THEN -1 ELSE 1 END * l.FDI_CANTIDAD * l.FDI_PRECIOCONDESCUENTO)"
        " FROM SOperacionInv h JOIN SDetalleVenta l ON l.FDI_OPERACION_AUTOINCREMENT = h.FTI_AUTOINCREMENT"
        " JOIN Sinventario p ON p.FI_CODIGO = l.FDI_CODIGO JOIN qzSucursales s ON s.FS_CODE = h.FTI_SUCURSALORIGEN"
        " WHERE h.FTI_TIPO IN (11, 12) AND h.FTI_STATUS = 1 AND h.FTI_VISIBLE = 1 AND l.FDI_VISIBLE = 1"
        " AND h.FTI_FECHAEMISION >= ?1 AND h.FTI_FECHAEMISION < ?2"
        " GROUP BY p.FI_CATEGORIA, l.FDI_CODIGO, s.FS_CODE ORDER BY p.FI_CATEGORIA, l.FDI_CODIGO, s.FS_CODE",
        -1, &query, nullptr);
    sqlite3_bind_double(query, 1, EncodeDate(2025, 1, 1));
    // The upper bound is exclusive, so all of December 31 is included whatever the hour.
    sqlite3_bind_double(query, 2, EncodeDate(2026, 1, 1));
    std::size_t rows = 0;
    total = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      // Asking for the text of each column makes SQLite produce all of them, as the report fills
      // all its cells.
      for (int c = 0; c < sqlite3_column_count(query); ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
      total += sqlite3_column_double(query, 4);
      ++rows;
    }
    sqlite3_finalize(query);
    return rows;
  }

  sqlite3* sqlite = nullptr;
  mutable std::vector<uint8_t> bytes;  // the block reads through a view of them
};

void BM_ExchangeBranchProductsSold(benchmark::State& state) {
  static const TBranchSalesYear year;
  Currency total;
  double sqlite_total = 0;
  // The totals of these untimed calls are overwritten in the loop; they serve only to warm both
  // sides.
  year.Ours(total);  // untimed: the tables in the page cache
  year.Theirs(sqlite_total);
  double ours = 0, theirs = 0;
  std::size_t report_rows = 0, rows = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    report_rows = year.Ours(total);
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    rows = year.Theirs(sqlite_total);
    theirs += Seconds(start);
  }
  // The row counts and the totals must agree exactly. The cast is exact because the SQLite sum is
  // made of whole numbers, which a double holds without loss up to 2 to the 53rd. Only the last
  // pass is compared, as the data doesn't change between passes.
  if (report_rows != rows || total.Scaled() != static_cast<int64_t>(sqlite_total))
    state.SkipWithError("the report and SQLite differ");
  state.counters["sales_lines"] = kYearDocuments * kYearLines;
  state.counters["report_rows"] = static_cast<double>(report_rows);
  state.counters["sqlite_rows"] = static_cast<double>(rows);
  state.counters["x_sqlite"] = ours / theirs;
}
BENCHMARK(BM_ExchangeBranchProductsSold)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// ---- Sending at a branch: 1,000 unsent invoices of 10 lines, the whole run
// (the selection, the package tables, the pack with its read-back check and
// the marking transaction) beside the same rows copied into the same six
// empty tables with bare table components and zipped with libzip (counter
// x_bare, the ratio of the times; the goal is 1.5 at most). Before each
// pass, not timed, the documents are unmarked and the package removed.

namespace {

constexpr int kSendDocuments = 1000;
constexpr int kSendLines = 10;

std::string HistoryDirectory() {
  const TKelvoSettings& s = Settings();
  return ResolvePath(s.DATABASEPATH + s.HISTORIADATAPATH);
}
std::string DataDirectory() {
  const TKelvoSettings& s = Settings();
  return ResolvePath(s.DATABASEPATH + s.DATAPATH);
}

// The table `name` of `folder`, opened with no session.
void OpenIn(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetSessionName("");
  table.SetDatabaseName(folder);
  table.SetTableName(name + Settings().EXTDATOS);
  table.Open();
}

// An empty table `name` in `target` with the definitions of the one in `source`.
void EmptyCopy(const std::string& source, const std::string& name, const std::string& target) {
  // Opens the source just long enough to take its field and index definitions, and creates the
  // copy from them. No row is read.
  nuxtor::TNUXTORTable local;
  local.SetSessionName("");
  local.SetDatabaseName(source);
  local.SetTableName(SameNames(source, name + Settings().EXTDATOS).front());
  local.Open();
  // Both lists are loaded from the open table before they are copied; the loops below would
  // otherwise have no definitions to assign.
  local.InitFieldDefs();
  local.IndexDefs().Update();
  nuxtor::TNUXTORTable copy;
  copy.SetSessionName("");
  copy.SetDatabaseName(target);
  copy.SetTableName(name + Settings().EXTDATOS);
  for (int32_t i = 0; i < local.NUXTORFieldDefs().Count(); ++i)
    copy.NUXTORFieldDefs().AddFieldDef()->Assign(*local.NUXTORFieldDefs().Items(i));
  for (int32_t i = 0; i < local.IndexDefs().Count(); ++i)
    copy.IndexDefs().AddIndexDef()->Assign(*local.IndexDefs().Items(i));
  copy.CreateTable();
  local.Close();
}

// The fields of `source` beside those of the same name in `target`, the
// auto-increment left to the target.
using TFieldPairs = std::vector<std::pair<const nuxtor::TField*, nuxtor::TField*>>;
// Names are matched once per table pair and not for each row. The pairs hold plain pointers to the
// fields, so they are valid only while both tables stay open.
TFieldPairs PairFields(nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target) {
  TFieldPairs pairs;
  for (int32_t i = 0; i < source.FieldCount(); ++i) {
    const nuxtor::TField* from = source.Fields()[i];
    nuxtor::TField* to = target.FindField(from->FieldName());
    // A field the target lacks is skipped. The auto-increment is left out so that the target
    // numbers its own rows, which is why the lines need relinking.
    if (to != nullptr && from->DataType() != nuxtor::ftAutoInc) pairs.emplace_back(from, to);
  }
  return pairs;
}

// The current row of the source appended to the target; `link` (may be
// null) set to `key`.
void BareCopyRow(const TFieldPairs& fields, nuxtor::TNUXTORTable& target, const char* link, int32_t key) {
  target.Append();
  for (const auto& [from, to] : fields) {
    switch (from->DataType()) {
      case nuxtor::ftBlob:
      case nuxtor::ftMemo:
      case nuxtor::ftGraphic:
      case nuxtor::ftFmtMemo:
        // Binary and memo fields go over as raw bytes. A null one is not set at all, so it stays
        // null and does not become an empty value.
        if (!from->IsNull()) to->SetAsBytes(from->AsBytes());
        break;
      default: to->SetAsVariant(from->AsVariant());
    }
  }
  // Set after the copy, because the copied value is the row number of the source header and not
  // the one the target gave.
  if (link != nullptr) target.FieldByName(link)->SetAsInteger(key);
  target.Post();
}

// Every file of `folder` but the engine's lock file zipped into `zip_path`.
void BareZip(const fs::path& folder, const std::string& zip_path) {
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsLockFileName(name)) continue;
    zip_file_add(archive, name.c_str(), zip_source_file(archive, entry.path().c_str(), 0, -1), ZIP_FL_OVERWRITE);
  }
  // The files are read and compressed at this point, so the tables must be closed before the
  // function is called.
  zip_close(archive);
}

// Prepares a branch with 1,000 unsent invoices and runs both ways of packing them. The row numbers
// kept in the list tie the parts together: resetting, checking the manifest's count and the bare
// copy all work from it.
struct TBranchSending {
  TBranchSending() {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    TKelvoSettings& s = Settings();
    std::error_code ignored;
    // The folder has to exist before the configuration is written into it further down.
    fs::create_directories(SucursalesFolder(s.SUCURSALCONFIGPATH), ignored);
    TRegCasaMatriz r;
    r.DepositoMatriz = "1";
    r.PoliticasMaestras = std::string(36, '1');
    // Fifteen ones and four zeros, 19 switches in all.
    r.TransaccionesAllow = std::string(15, '1') + "0000";  // documents only
    r.DepositoSucursal = "7";
    r.Descripcion = "Sucursal Valencia";
    r.SerieSucursal = "B";
    r.MetodoEnvio = 2;
    r.IdentidadMatriz = "A1B2C3D4E5F6A7B8C9D0";
    GrabarRegCasaMatriz(ConfiguracionSucursalPath(), r);
    nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
    nuxtor::TNUXTORTable& lines = m.DataModuleTrans.FTI_ITEMSVTA;
    TTableStateGuard header_guard(headers);
    headers.SetIndexName("");
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&headers, &lines});
    // What the company holds already counts as sent: the package is ours only.
    for (headers.First(); !headers.Eof(); headers.Next()) {
      // An origin of 0 stands for not yet sent. Documents with another origin are left as they are
      // and those at 0 are set to 1, so none of them enters the package.
      if (headers.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() != 0) continue;
      headers.Edit();
      headers.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(1);
      headers.Post();
    }
    // The new documents come after the marking pass; added before it, they would have been marked
    // as sent too.
    for (int i = 0; i < kSendDocuments; ++i) {
      const std::string number = kelvo_bench::Code("E%07d", i);
      headers.Append();
      headers.FieldByName("FTI_TIPO")->SetAsInteger(11);
      headers.FieldByName("FTI_STATUS")->SetAsInteger(1);
      headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
      headers.FieldByName("FTI_SERIE")->SetAsString("B");
      headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
      headers.FieldByName("FTI_RESPONSABLE")->SetAsString("C0001");
      headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2026, 3, 15));
      headers.FieldByName("FTI_DETALLE")->SetAsString("Nota de " + number);
      headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("116"));
      headers.Post();
      const int32_t key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      // Remembered so that later passes touch these documents alone and not the company's own.
      keys.push_back(key);
      for (int n = 0; n < kSendLines; ++n) {
        lines.Append();
        lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
        lines.FieldByName("FDI_CODIGO")->SetAsString(kelvo_bench::kDemoProducts[n % 5]);
        lines.FieldByName("FDI_LINEA")->SetAsInteger(n + 1);
        lines.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
        lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
        lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(1 + n % 3);
        lines.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("10"));
        lines.Post();
      }
    }
    transaction.Commit();
  }

  // Not timed: the documents unsent again, no package in "ENVIOS\".
  void Reset() const {
    // Sending marks the documents, so without this step a second pass would find nothing to send.
    // The rows are found by number, and one that no longer exists is skipped.
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&headers});
    for (int32_t key : keys) {
      if (!headers.FindKey({nuxtor::Variant(key)})) continue;
      headers.Edit();
      headers.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(0);
      headers.Post();
    }
    transaction.Commit();
    std::error_code ignored;
    // With the error code form, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(SucursalesFolder(kEnvios), ignored)) fs::remove(entry.path(), ignored);
  }

  // The run as the page starts it; throws when it did not send.
  double Ours() const {
    // Runs before the clock starts, so unmarking a thousand documents is not charged to the send.
    Reset();
    const auto start = std::chrono::steady_clock::now();
    TBranchExport run(*kelvo_bench::Company().modules);
    const TEnvioSucursal sent = run.EnviarArchivoDeSucursal(false);
    const double seconds = Seconds(start);
    if (sent.Estado != TEnvioSucursal::TEstado::Enviado) throw std::runtime_error("no enviado: " + sent.Mensaje);
    // The manifest must list all 1,000 documents. A run that sent fewer would look faster than it
    // is.
    if (sent.Manifest.Documentos.size() != keys.size()) throw std::runtime_error("paquete incompleto");
    return seconds;
  }

  // The bare side: the six empty tables, the same rows copied, zipped.
  double Bare() const {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    const fs::path work = fs::temp_directory_path() / ("kelvo_exchange_bare_" + std::to_string(::getpid()));
    // Removes what an interrupted earlier run may have left, so the copied tables start empty.
    fs::remove_all(work);
    fs::create_directories(work / "t");
    const std::string folder = (work / "t").string() + "/";
    nuxtor::TNUXTORTable& headers = m.DataModuleTrans.FTI_OPERACIONINV;
    nuxtor::TNUXTORTable& lines = m.DataModuleTrans.FTI_ITEMSVTA;
    // The loop below changes the index and range of the company's shared tables; the guards are
    // taken before those changes.
    TTableStateGuard header_guard(headers);
    TTableStateGuard line_guard(lines);
    const auto start = std::chrono::steady_clock::now();
    // Only the headers and sales lines receive rows. The other tables are created as well because
    // the package carries all six, and creating them costs time on both sides.
    for (const char* name : {"SOperacionInv", "SDetalleInv", "SDetalleCompra", "SDetalleVenta", "SDetallePartes"})
      EmptyCopy(HistoryDirectory(), name, folder);
    EmptyCopy(DataDirectory(), "Sseriales", folder);
    nuxtor::TNUXTORTable target_headers, target_lines;
    OpenIn(target_headers, folder, "SOperacionInv");
    OpenIn(target_lines, folder, "SDetalleVenta");
    headers.SetIndexName("");
    lines.SetIndexName("FDI_KEYINFO");
    // The pairs are built after the tables are open and before the loop, so the matching of names
    // is paid once.
    const TFieldPairs header_fields = PairFields(headers, target_headers);
    const TFieldPairs line_fields = PairFields(lines, target_lines);
    for (int32_t key : keys) {
      if (!headers.FindKey({nuxtor::Variant(key)})) continue;
      BareCopyRow(header_fields, target_headers, nullptr, 0);
      // The target gives the header a new number when it is posted, and the copied lines are
      // linked to that one.
      const int32_t new_key = target_headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      // The range on the line index yields the lines of this one header, so the whole line table
      // is not walked per document.
      lines.SetRange({nuxtor::Variant(key)}, {nuxtor::Variant(key)});
      for (lines.First(); !lines.Eof(); lines.Next())
        BareCopyRow(line_fields, target_lines, "FDI_OPERACION_AUTOINCREMENT", new_key);
      lines.CancelRange();
    }
    // Closing comes before zipping, so that the files on disk hold all the rows.
    target_headers.Close();
    target_lines.Close();
    BareZip(work / "t", (work / "bare.zip").string());
    // The time is taken before the work folder is removed.
    const double seconds = Seconds(start);
    fs::remove_all(work);
    return seconds;
  }

  std::vector<int32_t> keys;
};

void BM_ExchangeBranchSend(benchmark::State& state) {
  static const TBranchSending sending;
  // This pass leaves the documents marked, which does no harm: each timed run resets them first.
  sending.Ours();  // untimed: the tables in the page cache
  sending.Bare();
  double ours = 0, bare = 0;
  for (auto _ : state) {
    ours += sending.Ours();
    bare += sending.Bare();
  }
  state.counters["documents"] = kSendDocuments;
  state.counters["lines"] = kSendDocuments * kSendLines;
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["bare_s"] = bare / static_cast<double>(state.iterations());
  state.counters["x_bare"] = ours / bare;
}
BENCHMARK(BM_ExchangeBranchSend)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// ---- Receiving at the head office: a package of branch 7 with 1,000 credit
// invoices of 10 lines (1 unit at 10.00, 16 %), the whole run as the page's
// "S&iguiente" starts it (the listing, the checks, the unpack, the load and
// the posting of every document in the package's one transaction, the
// journal, the filing under the branch), beside the same documents posted
// by PostingRun from memory in one transaction (counter x_posting, the
// ratio of the times; the goal is 1.3 at most). Apart, in seconds: check
// and unpack on their own (check_s, unpack_s); within the run: up to the
// package unpacked (checks_unpack_s), loading the documents (load_s),
// posting them (post_s), the commit (commit_s) and the filing
// (finish_s). Each pass gets documents of new numbers (a document already
// here is skipped); the ratio is of the sums of three passes, as one pass
// swings with the machine's load.

namespace {

constexpr int kReceiveDocuments = 1000;
constexpr int kReceiveLines = 10;
constexpr const char* kReceiveDate = "20260315";

using Clock = std::chrono::steady_clock;

// The run's step times, kept by the reception's hooks.
struct TReceptionClock {
  Clock::time_point Start, Last, Loaded;
  double ChecksUnpack = 0, Load = 0, Post = 0, Commit = 0, Finish = 0;
  int Posted = 0;
};
// The hook is a plain function without an argument for its data, so it reaches the clock through
// this pointer. It is null outside a measured reception, and the hook then returns at once.
TReceptionClock* g_clock = nullptr;

double Since(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Turns the reception's step calls into times. If the last step ended at 2.000 s, the next run is
// made at 2.003 and step 2 comes at 2.010, loading gets 3 ms here and posting 7 ms. Step numbers
// not handled below leave Last alone, so their time falls into the next interval measured from it.
void ReceptionStep(int step) {
  if (g_clock == nullptr) return;
  const Clock::time_point now = Clock::now();
  TReceptionClock& c = *g_clock;
  if (step == 1) {
    c.ChecksUnpack += Since(c.Start, now);
    c.Last = now;
  } else if (step == 2) {
    // Counted from the moment the document's run was made, so the loading before it is not counted
    // twice.
    c.Post += Since(c.Loaded, now);
    ++c.Posted;
    c.Last = now;
  } else if (step == 4) {
    c.Commit += Since(c.Last, now);  // the bank step, the journal row and the commit
    c.Last = now;
  }
}

void RegisterBranches() {
  nuxtor::TNUXTORTable reg;
  reg.SetSessionName("");
  reg.SetDatabaseName(SucursalesFolder());
  reg.SetTableName(SameNames(SucursalesFolder(), "qzSucursales" + Settings().EXTDATOS).front());
  reg.Open();
  reg.SetIndexName("");
  for (auto [code, name, serie] : {std::tuple{"7", "Sucursal Centro", "B"}, std::tuple{"8", "Sucursal Este", "C"}}) {
    // The branch may already be registered with only a code and a name. Editing it adds the series
    // and the key without creating a second row.
    if (reg.FindKey({nuxtor::Variant(std::string(code))})) {
      reg.Edit();
    } else {
      reg.Append();
    }
    reg.FieldByName("FS_CODE")->SetAsString(code);
    reg.FieldByName("FS_NOMBRE")->SetAsString(name);
    reg.FieldByName("FS_SERIE")->SetAsString(serie);
    // The reception opens packages with the key registered for the branch, so it must be the one
    // the packages below are sealed with.
    reg.FieldByName("FS_CLAVE")->SetAsString(sealing::ToHex(BenchKey()));
    reg.Post();
  }
  reg.Close();
}

// Sets the demo company up as a head office that knows branch 7, then makes the two inputs of a
// pass: a sealed package on disk and the same documents as posting runs in memory.
struct THeadOfficeReceiving {
  THeadOfficeReceiving() {
    BenchApplication();
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    Settings().CodigoMonedaLocal = "1";
    std::string error;
    // The stored configuration is read first and then changed, so the fields not named here keep
    // their values.
    TRegCasaMatriz r = LeerConfiguracion(error);
    r.DepositoMatriz = "1";
    // All 19 switches are on, so no kind of transaction is refused by this setting.
    r.TransaccionesAllow = std::string(19, '1');
    r.CrearCuentasPendientes = true;
    r.DatosDeConsulta = false;
    if (const std::string failed = GrabarConfiguracion(r); !failed.empty()) throw std::runtime_error(failed);
    // Read again after saving, because the packages must name the identity the configuration holds
    // now.
    matriz = LeerConfiguracion(error).IdentidadMatriz;
    RegisterBranches();
    // Branch 7's warehouse.
    m.InventarioFiles.InventarioOpenFiles();
    nuxtor::TNUXTORTable& warehouses = m.InventarioFiles.FDP_DEPOSITO;
    bool found = false;
    // A plain walk that ends at the first warehouse with code 7; the warehouse is added only when
    // the walk finds none.
    for (warehouses.First(); !warehouses.Eof() && !found; warehouses.Next())
      found = warehouses.FieldByName("FDP_CODIGO")->AsInteger() == 7;
    if (!found) {
      warehouses.Append();
      warehouses.FieldByName("FDP_CODIGO")->SetAsInteger(7);
      warehouses.FieldByName("FDP_DESCRIPCION")->SetAsString("Sucursal Centro");
      warehouses.FieldByName("FDP_STATUS")->SetAsBoolean(true);
      warehouses.Post();
    }
  }

  // Gives each pass its own block of a thousand numbers: pass 1, document 5 is R0001005. The
  // memory side is called with the pass plus 1000, so the same document there is R1001005 and the
  // two never meet.
  std::string Number(int pass, int i) const { return kelvo_bench::Code("R%07d", pass * kReceiveDocuments + i); }

  // Not timed: the package of pass `pass` in the common "RECIBOS\"; its file.
  std::string Package(int pass) const {
    const fs::path work = fs::temp_directory_path() / ("kelvo_exchange_branch_" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string folder = work.string() + "/";
    const char* const tables[] = {"SOperacionInv", "SDetalleInv", "SDetalleCompra", "SDetalleVenta", "SDetallePartes",
                                  "Sseriales"};
    // The serial numbers come from the data folder and the other five tables from the history
    // folder.
    for (const char* name : tables) EmptyCopy(std::string(name) == "Sseriales" ? DataDirectory() : HistoryDirectory(), name, folder);
    nuxtor::TNUXTORTable headers, lines;
    OpenIn(headers, folder, "SOperacionInv");
    OpenIn(lines, folder, "SDetalleVenta");
    std::vector<TPackageDocument> documents;
    TDateTime date = 0;
    TryEncodeDate(2026, 3, 15, date);
    for (int i = 0; i < kReceiveDocuments; ++i) {
      const std::string number = Number(pass, i);
      const auto h = [&headers](const char* name) { return headers.FieldByName(name); };
      headers.Append();
      h("FTI_TIPO")->SetAsInteger(11);
      h("FTI_STATUS")->SetAsInteger(1);
      h("FTI_DOCUMENTO")->SetAsString(number);
      h("FTI_SERIE")->SetAsString("A");
      h("FTI_RESPONSABLE")->SetAsString("C0001");
      h("FTI_PERSONACONTACTO")->SetAsString("Inversiones La Esquina, C.A.");
      h("FTI_DEPOSITOSOURCE")->SetAsInteger(7);
      h("FTI_MONEDA")->SetAsInteger(1);
      h("FTI_MONEDAPAGO")->SetAsInteger(1);
      h("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
      h("FTI_TOTALITEMS")->SetAsInteger(kReceiveLines);
      // The header totals are the sums of the ten lines: 100.00 net, 16.00 tax and 116.00 in all.
      // Changing the line price or the number of lines needs both places to agree.
      h("FTI_TOTALBRUTO")->SetAsCurrency(Curr("10") * kReceiveLines);
      h("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr("10") * kReceiveLines);
      h("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
      h("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr("1.6") * kReceiveLines);
      h("FTI_TOTALNETO")->SetAsCurrency(Curr("11.6") * kReceiveLines);
      h("FTI_TOTALPRECIO")->SetAsCurrency(Curr("10") * kReceiveLines);
      // The balance equals the full total, as nothing has been paid on a credit invoice.
      h("FTI_SALDOOPERACION")->SetAsCurrency(Curr("11.6") * kReceiveLines);
      h("FTI_FECHAEMISION")->SetAsDateTime(date);
      h("FTI_FECHAVENCIDO")->SetAsDateTime(date);
      headers.Post();
      const int32_t key = h("FTI_AUTOINCREMENT")->AsInteger();
      // The manifest lists the document with its row number in the package's header table, written
      // as text; it can be taken only after the row is posted.
      documents.push_back({11, "A", number, "20260315", std::to_string(key)});
      for (int n = 0; n < kReceiveLines; ++n) {
        const auto l = [&lines](const char* name) { return lines.FieldByName(name); };
        lines.Append();
        l("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
        l("FDI_LINEA")->SetAsInteger(n + 1);
        l("FDI_TIPOOPERACION")->SetAsInteger(11);
        l("FDI_STATUS")->SetAsInteger(1);
        l("FDI_DOCUMENTO")->SetAsString(number);
        l("FDI_VISIBLE")->SetAsBoolean(true);
        l("FDI_CODIGO")->SetAsString(kelvo_bench::kDemoProducts[n % 5]);
        l("FDI_CANTIDAD")->SetAsCurrency(Curr("1"));
        l("FDI_DEPOSITOSOURCE")->SetAsInteger(7);
        l("FDI_USADEPOSITOS")->SetAsBoolean(true);
        l("FDI_UNDDESCARGA")->SetAsCurrency(Curr("1"));
        l("FDI_UNDCAPACIDAD")->SetAsCurrency(Curr("1"));
        l("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(Curr("10"));
        l("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("10"));
        l("FDI_PRECIODEVENTA")->SetAsCurrency(Curr("10"));
        l("FDI_IMPUESTO1")->SetAsCurrency(Curr("16"));
        l("FDI_PORCENTIMPUESTO1")->SetAsBoolean(true);
        // Sixteen percent of the price of 10.00, for one unit.
        l("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr("1.6"));
        l("FDI_COSTOOPERACION")->SetAsCurrency(Curr("6"));
        l("FDI_COSTODEVENTAS")->SetAsCurrency(Curr("6"));  // as the memory side carries it
        l("FDI_SERIALNUMBER")->SetAsInteger(n + 1);
        lines.Post();
      }
    }
    // The tables are closed before they are packed, so the files are complete.
    headers.Close();
    lines.Close();
    std::vector<std::string> names;
    for (const char* name : tables) names.push_back(SameNames(folder, std::string(name) + Settings().EXTDATOS).front());
    TPackageManifest manifest;
    manifest.Tipo = TPackageKind::SucEnv110;
    manifest.Matriz = matriz;
    manifest.Sucursal = 7;
    manifest.Fecha = kReceiveDate;
    manifest.Documentos = documents;
    static uint32_t sequence = 0;
    // Kept between calls, so packages of later passes carry a higher sequence although their file
    // name is the same.
    manifest.Secuencia = ++sequence;
    const TPackageName name{TPackageKind::SucEnv110, kReceiveDate, 7};
    const TPackResult packed = MakePackage(folder, names, SucursalesFolder(kRecibos) + name.File(), manifest,
                                           TPackageSecret{BenchKey(), {}});
    // Removed before the result is tested, so a failed pack leaves no work folder behind when it
    // throws.
    fs::remove_all(work);
    if (!packed.Ok()) throw std::runtime_error(packed.Message);
    return name.File();
  }

  // Not timed: the same documents as runs ready to post, numbers of `pass`.
  std::vector<std::unique_ptr<PostingRun>> Runs(int pass) const {
    TKelvoDataModules& m = *kelvo_bench::Company().modules;
    std::vector<std::unique_ptr<PostingRun>> runs;
    for (int i = 0; i < kReceiveDocuments; ++i) {
      auto run = std::make_unique<PostingRun>(m);
      // The shared helper fills the invoice; the lines below change only what makes it a document
      // of branch 7.
      kelvo_bench::FillCreditInvoice(*run, kReceiveLines);
      // The number is assigned here by hand, so the run is told not to advance the counter.
      run->AumentaCorrelativo = false;
      run->CodeSucursalOrigen = 7;
      run->EncabezadoOperacion.NumeroDocumento = Number(pass, i);
      run->EncabezadoOperacion.Dep_Source = 7;
      for (auto& entry : run->ListUpdate)
        if (entry.Item) entry.Item->DepositoUpdateS = 7;
      // Called last, after the fields above have their final values.
      run->DeriveSwitches();
      runs.push_back(std::move(run));
    }
    return runs;
  }

  std::string matriz;
};

void BM_ExchangeHeadOfficeReceive(benchmark::State& state) {
  static const THeadOfficeReceiving receiving;
  TKelvoDataModules& m = *kelvo_bench::Company().modules;
  TReceptionClock clock;
  double ours = 0, memory = 0, check = 0, unpack = 0;
  int pass = 0;
  int posted = 0;
  for (auto _ : state) {
    // Pausing affects only the time the library reports. The counters come from the clocks read by
    // hand below.
    state.PauseTiming();
    ++pass;
    const std::string file = receiving.Package(pass);
    const std::string path = SucursalesFolder(kRecibos) + file;
    // The offset of 1000 gives these documents other numbers than the package's, since both sets
    // are posted into the same company in the same pass.
    std::vector<std::unique_ptr<PostingRun>> runs = receiving.Runs(pass + 1000);
    state.ResumeTiming();
    // Check and unpack on their own.
    TPackageExpectation expected;
    expected.Matriz = receiving.matriz;
    expected.Registrada = [](int code) { return code == 7; };
    expected.Clave = BenchKeyOf;
    Clock::time_point start = Clock::now();
    // Checking and unpacking are timed here by themselves and are not added to the reception's
    // time, which does its own.
    CheckPackage(path, expected);
    check += Seconds(start);
    const fs::path scratch = fs::temp_directory_path() / ("kelvo_exchange_unpack_" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    start = Clock::now();
    UnpackPackage(path, expected, scratch.string() + "/");
    unpack += Seconds(start);
    fs::remove_all(scratch);

    // The reception.
    THeadOfficeReception reception(m);
    // The reception calls this when it needs a run for a document, which marks the border between
    // loading and posting. What it returns is an ordinary run, so the hook does not change how
    // documents are posted.
    reception.MakePosting = [&clock](TKelvoDataModules& modules) {
      clock.Loaded = Clock::now();
      clock.Load += Since(clock.Last, clock.Loaded);
      return std::make_unique<PostingRun>(modules);
    };
    g_clock = &clock;
    THeadOfficeReception::SetStepHook(ReceptionStep);
    // Taken after the hooks are in place, so installing them is not measured.
    clock.Start = Clock::now();
    const TReceptionOutcome outcome = reception.RecibirArchivosEnPrincipal();
    const Clock::time_point end = Clock::now();
    // The hook is removed before the pointer is cleared, and the posting from memory below runs
    // without either.
    THeadOfficeReception::SetStepHook(nullptr);
    g_clock = nullptr;
    ours += Since(clock.Start, end);
    // Whatever follows the last recorded step belongs to the filing of the package.
    clock.Finish += Since(clock.Last, end);
    // Exactly one package applied and all its documents posted, or the pass counts as failed. The
    // loop ends there, as the times of a partial run mean nothing.
    if (outcome.Aplicados != 1 || outcome.Contabilizados != kReceiveDocuments) {
      state.SkipWithError(("la recepción falló: " + outcome.Resumen()).c_str());
      break;
    }

    // The same documents from memory, one transaction.
    start = Clock::now();
    {
      // One transaction around all the runs mirrors the reception, which posts the whole package
      // in one. A commit per invoice would make the memory side slower and the ratio too kind.
      TDataTransaction transaction(m.SistemaFiles.qzDataBaseI,
                                   {&m.DataModuleTrans.FTI_OPERACIONINV, &m.ClientesFiles.FC_CLIENTE,
                                    &m.SistemaFiles.FX_FIXED});
      for (auto& run : runs) {
        run->Run();
        // Only runs that report success count, so the counter shows 1,000 per pass when all were
        // posted.
        if (run->OkUpdate) ++posted;
      }
      transaction.Commit();
    }
    memory += Seconds(start);
  }
  // At least 1, so the divisions hold even if no pass was made.
  const double passes = std::max<double>(1, pass);
  state.counters["documents"] = kReceiveDocuments;
  state.counters["lines"] = kReceiveDocuments * kReceiveLines;
  state.counters["check_s"] = check / passes;
  state.counters["unpack_s"] = unpack / passes;
  state.counters["checks_unpack_s"] = clock.ChecksUnpack / passes;
  state.counters["load_s"] = clock.Load / passes;
  state.counters["post_s"] = clock.Post / passes;
  state.counters["commit_s"] = clock.Commit / passes;
  state.counters["finish_s"] = clock.Finish / passes;
  state.counters["reception_s"] = ours / passes;
  state.counters["memory_s"] = memory / passes;
  state.counters["posted_from_memory"] = posted / passes;
  state.counters["x_posting"] = ours / memory;
}
BENCHMARK(BM_ExchangeHeadOfficeReceive)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
