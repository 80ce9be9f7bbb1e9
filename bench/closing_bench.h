// What the period closing's and the reconversion's benchmarks share: a demo
// company installed into a temporary folder of its own (removed with it,
// the settings put back), its data modules, the rows of its large tables
// written straight through table components, and the ratio of a step's
// time to its comparison's, taken in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_company.h"
#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/data/terminator.h"
#include "core/money.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"

namespace kelvo_bench {

// Wall and processor seconds of one call.
struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};
inline TTimes Time(const std::function<void()>& work) {
  const double wall = WallSeconds();
  const double cpu = ProcessSeconds();
  work();
  return {WallSeconds() - wall, ProcessSeconds() - cpu};
}

// The counters of a comparison: both sides' seconds and their ratios.
inline void SetRatios(benchmark::State& state, const TTimes& work, const TTimes& base) {
  state.counters["work_s"] = work.Wall;
  state.counters["base_s"] = base.Wall;
  state.counters["work_cpu_s"] = work.Cpu;
  if (base.Wall > 0) state.counters["ratio"] = work.Wall / base.Wall;
  if (base.Cpu > 0) state.counters["cpu_ratio"] = work.Cpu / base.Cpu;
}

// A demo company of its own in the temporary folder, the settings pointed
// at it while it lives.
class TClosingCompany {
 public:
  explicit TClosingCompany(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() / ("kelvo_" + name + "_" + std::to_string(getpid()))),
        saved_(Settings()) {
    InstallBenchCompany(folder_);
    TKelvoSettings& s = Settings();
    s.HISTORICOPATH = "EMPRE001\\HISTORIA\\";
    s.CodigoMonedaLocal = "1";
  }
  ~TClosingCompany() {
    modules_.reset();
    nuxtor::FreeDefaultComponents();
    Settings() = saved_;
    std::filesystem::remove_all(folder_);
  }
  TClosingCompany(const TClosingCompany&) = delete;
  TClosingCompany& operator=(const TClosingCompany&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  // The data folder on disk.
  std::string Data() const { return (folder_ / "Empre001" / "Data").string(); }
  // The data folder as the settings store it.
  std::string StoredData() const { return Settings().DATABASEPATH + Settings().DATAPATH; }

  // The data modules with the system tables open, every table opened
  // exclusively as a closing opens them.
  TKelvoDataModules& Modules() {
    if (!modules_) {
      Settings()._MONOUSUARIOS = true;
      modules_ = std::make_unique<TKelvoDataModules>(terminator_);
      modules_->SistemaFiles.InitConexionesDatos(false);
      modules_->SistemaFiles.SistemaOpenFiles();
    }
    return *modules_;
  }
  void CloseModules() {
    if (modules_) modules_->SistemaFiles.SistemaCloseFiles();
    modules_.reset();
  }

 private:
  std::filesystem::path folder_;
  TKelvoSettings saved_;
  TRecordingTerminator terminator_;
  std::unique_ptr<TKelvoDataModules> modules_;
};

// `prefix` followed by `n`, as document numbers are made here.
inline std::string Numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return text;
}

// The table `name` of the folder `folder` (on disk), open exclusively.
inline void OpenBenchTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name) {
  table.SetDatabaseName(folder);
  table.SetTableName(name + ".DAT");
  table.SetExclusive(true);
  table.Open();
}

// The sizes of a documents fixture.
struct TDocumentsShape {
  int Headers = 0;
  int LinesPerHeader = 5;
  int OpenEvery = 10;  // one header in this many is an open order
};

// Sales documents in SOperacionInv with their items in SDetalleVenta, in
// the local currency, taxed at 16 %: invoices (kind 11, final, dated before
// `inicio`) and, one in `OpenEvery`, open customer orders (kind 10, status
// 4) that a closing carries.
inline void WriteDocuments(const std::string& data, const TDocumentsShape& shape, TDateTime inicio) {
  nuxtor::TNUXTORTable headers, items;
  OpenBenchTable(headers, data, "SOperacionInv");
  OpenBenchTable(items, data, "SDetalleVenta");
  for (int h = 0; h < shape.Headers; ++h) {
    const bool open = shape.OpenEvery > 0 && h % shape.OpenEvery == 0;
    const int kind = open ? 10 : 11;
    const std::string number = Numbered("B", h + 1);
    headers.Append();
    headers.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
    headers.FieldByName("FTI_TIPO")->SetAsInteger(kind);
    headers.FieldByName("FTI_STATUS")->SetAsInteger(open ? 4 : 1);
    headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
    headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(inicio - 1 - h % 28);
    headers.FieldByName("FTI_MONEDA")->SetAsInteger(1);
    headers.FieldByName("FTI_IMPUESTO1PORCENT")->SetAsCurrency(Curr("16"));
    headers.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(Curr("1600"));
    headers.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(Curr("10000"));
    headers.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(Curr("10000"));
    headers.FieldByName("FTI_TOTALNETO")->SetAsCurrency(Curr("11600"));
    headers.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(Curr("11600"));
    headers.FieldByName("FTI_MONTOPAGADO")->SetAsCurrency(Curr("11600"));
    headers.Post();
    const int32_t id = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    for (int l = 0; l < shape.LinesPerHeader; ++l) {
      items.Append();
      items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(id);
      items.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      items.FieldByName("FDI_LINEA")->SetAsInteger(l + 1);
      items.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
      items.FieldByName("FDI_STATUS")->SetAsInteger(open ? 4 : 1);
      items.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      items.FieldByName("FDI_CODIGO")->SetAsString(l % 2 == 0 ? "P0001" : "P0002");
      items.FieldByName("FDI_DEPOSITOSOURCE")->SetAsInteger(1);
      items.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
      if (open) items.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsFloat(2);
      items.FieldByName("FDI_UNDDESCARGA")->SetAsCurrency(Curr("1"));
      items.FieldByName("FDI_PRECIOSINDESCUENTO")->SetAsCurrency(Curr("1000"));
      items.FieldByName("FDI_PRECIOCONDESCUENTO")->SetAsCurrency(Curr("1000"));
      items.FieldByName("FDI_COSTOOPERACION")->SetAsCurrency(Curr("600"));
      items.FieldByName("FDI_COSTO")->SetAsCurrency(Curr("600"));
      items.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency(Curr("160"));
      items.FieldByName("FDI_COMISIONYAPAGADA")->SetAsBoolean(true);
      items.Post();
    }
  }
}

// Receivables of kind 1 (invoices), one in `open_every` with a balance.
inline void WriteReceivables(const std::string& data, int count, int open_every) {
  nuxtor::TNUXTORTable t;
  OpenBenchTable(t, data, "Scuentasxcobrar");
  for (int i = 0; i < count; ++i) {
    t.Append();
    t.FieldByName("FCC_CODIGO")->SetAsString(i % 2 == 0 ? "C0001" : "C0002");
    t.FieldByName("FCC_NUMERO")->SetAsString(Numbered("R", i + 1));
    t.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
    t.FieldByName("FCC_MONTODOCUMENTO")->SetAsCurrency(Curr("11600"));
    t.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(i % open_every == 0 ? Curr("5000") : Currency());
    t.Post();
  }
}

// A statistics record whose every value is set, and a cost record with
// prices on every level: what a product's running-totals row holds after
// a year of sales.
inline std::vector<uint8_t> FullStatistics() {
  TStatisticsRecord record;
  for (int block = 0; block < 3; ++block)
    for (int slot = 0; slot < 17; ++slot)
      for (int value = 0; value < 21; ++value) record.Set(block, slot, value, 1000.0 + block * 100 + slot + value);
  const std::string blob = record.ToBlob();
  return {blob.begin(), blob.end()};
}
inline std::vector<uint8_t> FullCosts() {
  RegCostos costs{};
  costs.CostoPromedioBs = costs.CostoActualBs = costs.CostoAnteriorBs = Curr("6000");
  costs.CostoReferencia = 6000;
  for (RegUnPrecio& level : costs.Precios) {
    level.SinImpuesto = Curr("8000");
    level.TotalPrecio = Curr("9280");
    level.PorcUtil = true;
    level.Utilidad = Curr("25");
  }
  const auto image = FixedCostosImage(costs);
  return {image.begin(), image.end()};
}

// `count` products "Q000001"… with their running-totals rows "B" (the
// records above) and a stock row in each of `warehouses` warehouses.
inline void WriteProducts(const std::string& data, int count, int warehouses) {
  nuxtor::TNUXTORTable products, fixed, stock;
  OpenBenchTable(products, data, "Sinventario");
  OpenBenchTable(fixed, data, "SFixed");
  OpenBenchTable(stock, data, "SinvDep");
  const std::vector<uint8_t> statistics = FullStatistics();
  const std::vector<uint8_t> costs = FullCosts();
  for (int i = 0; i < count; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "Q%06d", i + 1);
    products.Append();
    products.FieldByName("FI_CODIGO")->SetAsString(code);
    products.FieldByName("FI_DESCRIPCION")->SetAsString(std::string("Producto ") + code);
    products.FieldByName("FI_CATEGORIA")->SetAsString(i % 3 == 0 ? "01" : "02");
    products.FieldByName("FI_CLASIFICACION")->SetAsInteger(0);
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr("12"));
    products.Post();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(statistics);
    fixed.FieldByName("FX_COSTOS")->SetAsBytes(costs);
    fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(Curr("60000"));
    fixed.FieldByName("FX_COSTODETALLADO")->SetAsCurrency(Curr("500"));
    fixed.Post();
    for (int w = 1; w <= warehouses; ++w) {
      stock.Append();
      stock.FieldByName("FT_TIPO")->SetAsInteger(4);
      stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
      stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(w);
      stock.FieldByName("FT_LOTE")->SetAsString("");
      stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
      stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
      stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr("10"));
      stock.FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(Curr("5"));
      stock.Post();
    }
  }
}

// The data, index and BLOB files of `tables` in `folder` (those present,
// their extensions in either case).
inline std::vector<std::filesystem::path> TableFiles(const std::string& folder, const std::vector<std::string>& tables) {
  std::vector<std::filesystem::path> files;
  for (const std::string& table : tables)
    for (const char* extension : {".DAT", ".IDX", ".BLB", ".dat", ".idx", ".blb"}) {
      const std::filesystem::path file = std::filesystem::path(folder) / (table + extension);
      if (std::filesystem::exists(file)) files.push_back(file);
    }
  return files;
}

// `cp` of `files` into `target` (made first), as a shell runs it.
inline bool CopyWithCp(const std::vector<std::filesystem::path>& files, const std::filesystem::path& target) {
  std::filesystem::create_directories(target);
  std::string command = "cp";
  for (const std::filesystem::path& file : files) command += " '" + file.string() + "'";
  command += " '" + target.string() + "/'";
  return std::system(command.c_str()) == 0;
}

}  // namespace kelvo_bench
