// Loading the planning list of a supplier with 2,000 linked products and
// 100,000 sales lines over the current period and two closed ones
// (PurchasePlanner: settings, slots, the product scan), beside the same
// key look-ups and ranges read by bare table components ("BarePlanning").
// The counter "ratio" is the planner's processor time over the bare reads'
// (goal 2).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/table_paths.h"
#include "core/past_periods.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "documents/purchases/purchase_planner.h"
#include "engine/storage/byte_order.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

constexpr int kProducts = 2000, kSalesLines = 100000;
const char* const kPeriods[] = {"PERIODO_1", "PERIODO_2"};

using kelvo_bench::Company;

// Counting from 100000 keeps the codes equally long, so their text order is their number order: 0
// gives PL100000 and 1999 gives PL101999.
std::string Code(int i) { return "PL" + std::to_string(100000 + i); }

// The sales table of slot `slot` (0 the current period), opened once.
TNUXTORTable& Sales(int slot) {
  // Each table opens on its first request and then stays open for the whole process. Slots 1 and 2
  // open the HIST_ copies that Data puts in the period folders, so they may be asked for only
  // after that copying.
  static TNUXTORTable tables[3];
  TNUXTORTable& t = tables[slot];
  if (!t.Active()) {
    const TKelvoSettings& s = Settings();
    if (slot == 0) {
      Company().modules->SistemaFiles.Openfiles(t, "SDetalleVenta" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                                &Company().modules->SistemaFiles.qzDataBaseI, true);
    } else {
      const TTableLocation at = LocateTableFile(s.DATABASEPATH + s.HISTORICOPATH + kPeriods[slot - 1] +
                                                "\\HIST_SDetalleVenta" + s.EXTDATOS);
      t.SetDatabaseName(at.Directory + "/");
      t.SetTableName(at.TableName);
      t.Open();
    }
  }
  return t;
}

void Data() {
  // Both benchmarks call Data, so the flag lets only the first call fill the tables. A second fill
  // would append the same products and links again, and the checks for exactly kProducts listed
  // products would no longer hold.
  static bool made = false;
  if (made) return;
  made = true;
  Company();  // the company's folder first: the paths below are under it
  TKelvoSettings& s = Settings();
  s.EXECPATH = s.DATABASEPATH;
  s.ActiveUser = "1";
  const std::string root = ResolvePath(s.DATABASEPATH + s.HISTORICOPATH);
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  for (int p = 0; p < 2; ++p) {
    const std::string folder = root + "/" + kPeriods[p];
    fs::create_directories(folder);
    // A closed period's summary starts with two doubles 364 apart: 40000 and 40364 for the first
    // period, 40400 and 40764 for the second. The name follows as a length byte at 17 and its
    // characters from 18. It is converted to Windows-1252 before its size is taken, so the length
    // counts stored bytes.
    std::vector<uint8_t> summary(kRegMasterOperacionesSize, 0);
    nuxtor::WriteDouble(summary, 0, 40000.0 + p * 400);
    nuxtor::WriteDouble(summary, 8, 40000.0 + p * 400 + 364);
    const std::string name = Utf8ToWin1252(std::string("Cierre ") + kPeriods[p]);
    summary[17] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), summary.begin() + 18);
    std::ofstream(folder + "/SResumen.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(summary.data()), static_cast<std::streamsize>(summary.size()));
    for (const auto& entry : fs::directory_iterator(data)) {
      const std::string file = entry.path().filename().string();
      // The dot in the prefix keeps out tables whose names merely begin with SDetalleVenta, while
      // every extension of this one is copied. The copying comes before the sales loop below, so
      // the current period's new lines do not end up in the closed ones.
      if (file.rfind("SDetalleVenta.", 0) == 0) fs::copy_file(entry.path(), folder + "/HIST_" + file);
    }
  }
  fs::create_directories(ResolvePath(s.EXECPATH + s.METRICSPATH));
  std::ofstream(ResolvePath(s.EXECPATH + s.METRICSPATH) + "/ConfigCompras1.qz") << "1\r\n0\r\n1\r\n0\r\n";
  TKelvoDataModules& m = *Company().modules;
  TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& links = m.InventarioFiles.FTP_PROVEEDOR;
  TNUXTORTable& stock = kelvo_bench::HistoryTable("SinvDep");
  for (int i = 0; i < kProducts; ++i) {
    const std::string code = Code(i);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
    products.FieldByName("FI_STATUS")->SetAsBoolean(true);
    products.Post();
    links.Append();
    links.FieldByName("FTP_TIPO")->SetAsInteger(0);
    links.FieldByName("FTP_CODEPRODUCTO")->SetAsString(code);
    links.FieldByName("FTP_CODPROVEEDOR")->SetAsString("PRBENCH");
    links.Post();
    kelvo_bench::BareStock(stock, code, 1, Currency::FromInteger(5));
  }
  for (int slot = 0; slot < 3; ++slot) {
    TNUXTORTable& t = Sales(slot);
    // The division leaves a remainder of 1, which goes to the current period: 33,334 lines there
    // and 33,333 in each closed one, 100,000 together.
    const int lines = kSalesLines / 3 + (slot == 0 ? kSalesLines % 3 : 0);
    for (int j = 0; j < lines; ++j) {
      t.Append();
      // Product and kind both follow from j, and 2,000 is a multiple of ten, so a product has
      // lines of one kind only: PL100000, PL100010 and so on get kind 12, the others kind 11.
      // Within a slot a product has 16 or 17 lines.
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(j % 10 == 0 ? 12 : 11);
      t.FieldByName("FDI_LINEA")->SetAsInteger(j + 1);
      t.FieldByName("FDI_DOCUMENTO")->SetAsString("V-" + std::to_string(j + 1));
      t.FieldByName("FDI_CODIGO")->SetAsString(Code(j % kProducts));
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1 + j % 3);
      t.FieldByName("FDI_UNDDESCARGA")->SetAsCurrency(kUno);
      t.FieldByName("FDI_STATUS")->SetAsInteger(1);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      // The date must lie within the summary of its slot's period: 40100 is between 40000 and
      // 40364 for slot 1, and 40500 is between 40400 and 40764 for slot 2.
      t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(40100.0 + (slot == 2 ? 400 : 0));
      t.Post();
    }
  }
}

// Written by BM_BarePlanning and read by BM_PurchasePlanner. It stays 0 when the bare run is
// filtered out, and then no ratio is reported.
double bare_seconds = 0;

void BM_BarePlanning(benchmark::State& state) {
  Data();
  TKelvoDataModules& m = *Company().modules;
  TNUXTORTable& links = m.InventarioFiles.FTP_PROVEEDOR;
  TNUXTORTable& products = m.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& stock = m.InventarioFiles.FT_INVDEPO;
  TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  bare_seconds = kelvo_bench::TimePerLine(state, 1, nullptr, [&] {
    // The indexes are chosen once per pass, ahead of the loops. Each range below gives equal lower
    // and upper values for the leading fields of its index, so it selects exactly one supplier,
    // product or kind.
    links.SetIndexName("FTP_KEYLOAD");
    links.SetRange({Variant("PRBENCH")}, {Variant("PRBENCH")});
    products.SetIndexName("");
    stock.SetIndexName("");
    fixed.SetIndexName("");
    for (int slot = 0; slot < 3; ++slot) Sales(slot).SetIndexName("FDI_KEYFECHA");
    Currency total;
    int listed = 0;
    for (links.First(); !links.Eof(); links.Next()) {
      const std::string code = links.FieldByName("FTP_CODEPRODUCTO")->AsString();
      if (!products.FindKey({Variant(code)})) continue;
      stock.SetRange({Variant(int32_t{4}), Variant(code)}, {Variant(int32_t{4}), Variant(code)});
      for (stock.First(); !stock.Eof(); stock.Next()) total += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
      // These are the modules' shared table components, so each range is lifted once it is read;
      // left on, it would go on limiting later reads of the table.
      stock.CancelRange();
      // The result is ignored on purpose: only the cost of the key search belongs to the pass,
      // whether or not the product has such a row.
      fixed.FindKey({Variant("B"), Variant(code)});
      for (int slot = 0; slot < 3; ++slot) {
        for (int32_t kind : {11, 12}) {
          TNUXTORTable& t = Sales(slot);
          t.SetRange({Variant(kind), Variant(code)}, {Variant(kind), Variant(code)});
          for (t.First(); !t.Eof(); t.Next()) total += t.FieldByName("FDI_CANTIDAD")->AsCurrency();
          t.CancelRange();
        }
      }
      ++listed;
    }
    links.CancelRange();
    // A product missing from the inventory is skipped before it is counted, so this is true only
    // when all 2,000 links led to a product and some quantity was summed.
    return listed == kProducts && total > Currency();
  });
}

void BM_PurchasePlanner(benchmark::State& state) {
  Data();
  TKelvoDataModules& m = *Company().modules;
  // The planner is built inside the timed function, so every pass pays for its construction,
  // settings, slots and scan, and nothing it loaded carries over to the next pass.
  const double seconds = kelvo_bench::TimePerLine(state, 1, nullptr, [&] {
    PurchasePlanner planner(m, "PRBENCH");
    planner.LoadConfiguracion();
    planner.InitArchivosDeMovimiento();
    return planner.LoadProductos().size() == static_cast<std::size_t>(kProducts);
  });
  if (bare_seconds > 0) state.counters["ratio"] = seconds / bare_seconds;
}

// Benchmarks run in the order they are registered, so the bare reads must stay first for the
// planner to find bare_seconds set.
BENCHMARK(BM_BarePlanning)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PurchasePlanner)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
