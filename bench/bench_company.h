// The demo company the benchmarks that work on a company's tables share:
// installed once per process into a temporary folder, connected through
// the data modules the way the program does, its tables kept open.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_database.h"
#include "core/cost_record.h"
#include "core/date_time.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/terminator.h"
#include "core/money.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "documents/posting/posting_run.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"

namespace kelvo_bench {

// Installs the demo company into `folder` (made afresh) and points the
// settings at it, its working date 15/03/2026.
inline void InstallBenchCompany(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  InstallCompany(folder.string(), true);
  nuxtor::FreeDefaultComponents();
  nuxtor::DataEngine()->Reset();
  TKelvoSettings& s = Settings();
  s.DATABASEPATH = s.LOCALPATH = folder.string() + "/";
  s.DATAPATH = s.DATAPATHB = "EMPRE001\\DATA\\";
  s.HISTORIADATAPATH = "Empre001\\Data\\";
  s.FechaSistema = "15/03/2026";
}

// One demo company per process, connected through the data modules the
// way the program does, its tables kept open as a document window keeps
// them.
class TBenchCompany {
 public:
  TBenchCompany() : folder_(std::filesystem::temp_directory_path() / ("bench_company_" + std::to_string(getpid()))) {
    InstallBenchCompany(folder_);
    TKelvoSettings& s = Settings();
    s.LenLotes = 6;
    modules = std::make_unique<TKelvoDataModules>(terminator_);
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
    modules->ClientesFiles.ClientesOpenFiles(false);  // as a sales window opens them
  }
  ~TBenchCompany() {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    std::filesystem::remove_all(folder_);
  }
  std::unique_ptr<TKelvoDataModules> modules;

 private:
  std::filesystem::path folder_;
  TRecordingTerminator terminator_;
};

inline TBenchCompany& Company() {
  static TBenchCompany company;
  return company;
}

// A table of the company's history folder (stock, ledgers) as a posting
// opens it, through the data database; opened once, kept open.
inline nuxtor::TNUXTORTable& HistoryTable(const std::string& name) {
  static std::map<std::string, std::unique_ptr<nuxtor::TNUXTORTable>> tables;
  std::unique_ptr<nuxtor::TNUXTORTable>& table = tables[name];
  if (!table) table = std::make_unique<nuxtor::TNUXTORTable>();
  if (!table->Active()) {
    TKelvoDataModules& m = *Company().modules;
    const TKelvoSettings& s = Settings();
    m.SistemaFiles.Openfiles(*table, name + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH,
                             &m.SistemaFiles.qzDataBaseI, true);
  }
  return *table;
}

// Plane 0, row 16, columns 13 and 14 of the statistics blob of the SFixed
// row in edit, the blob written back whole (a missing one read as zeros).
inline void AddStatistics(nuxtor::TNUXTORTable& fixed, double units, double amount) {
  nuxtor::TField& field = *fixed.FieldByName("FX_ESTADISTICA");
  const std::vector<uint8_t> bytes = field.IsNull() ? std::vector<uint8_t>() : field.AsBytes();
  TStatisticsRecord record =
      TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  record.Set(0, 16, 13, record.Get(0, 16, 13) + units);
  record.Set(0, 16, 14, record.Get(0, 16, 14) + amount);
  const std::string blob = record.ToBlob();
  field.SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
}

// The five demo products a benchmark's invoice lines take in turn.
inline constexpr const char* kDemoProducts[] = {"P0001", "P0002", "P0003", "P0004", "P0005"};

// A credit invoice of C0001 dated 15/03/2026 of `lines` lines of 1 unit
// of the demo products in turn at 10.00 (cost 6.00), tax 16 %, all of it
// owed: base 10.00, net 11.60 a line.
inline void FillCreditInvoice(PostingRun& run, int lines) {
  run.TipoOperacion = _Ventas;
  run.AumentaCorrelativo = true;
  RegEncOperacion& h = run.EncabezadoOperacion;
  h.Tipo_Documento = _Ventas;
  h.NameDocumento = "NO_FACTURA";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.MonedaOp = 1;
  h.Responsable = "C0001";
  h.Total_FactorCambio = Curr("1");
  TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
  h.Total_Bruto = h.Total_BaseImponible = Curr("10") * lines;
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("1.6") * lines;
  h.Total_Neto = h.Total_SaldoOperacion = Curr("11.6") * lines;
  h.Total_CostoDeVenta = Curr("6") * lines;
  h.Total_ActivarHistorico = true;
  for (int i = 0; i < lines; ++i) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = kDemoProducts[i % 5];
    item->Cantidad = item->CantOriginal = Curr("1");
    item->CantDescarga = item->Capacity = Curr("1");
    item->CostoPrecio = item->PrecioSinDescuento = item->PrecioConDescuento = Curr("10");
    item->CostoReal = item->RealCostoEnVentas = Curr("6");
    item->IVA1 = Curr("16");
    item->IVA1PORCENT = true;
    item->MontoImpuesto1 = Curr("1.6");
    item->PrecioDeVenta = Curr("11.6");
    item->UsaDepositos = true;
    item->DepositoUpdateS = 1;
    item->RandomPosTran = i + 1;
    run.ListUpdate.push_back({item->RealCode.str(), item});
  }
  run.ListUpdate.push_back({"", nullptr});
}

// ---- The bare side: the rows a posting writes, each through the same
// table component, with no rule between them.

// A header row of kind `kind` numbered `number`.
inline void BareHeader(nuxtor::TNUXTORTable& header, const std::string& number, int32_t kind) {
  header.Insert();
  header.FieldByName("FTI_DOCUMENTO")->SetAsString(number);
  header.FieldByName("FTI_TIPO")->SetAsInteger(kind);
  header.Post();
}

// Item row `line` of document `number`: `quantity` of `code` at `cost`.
inline void BareItemRow(nuxtor::TNUXTORTable& rows, const std::string& code, int32_t kind, int32_t line,
                        const std::string& number, double quantity, Currency cost) {
  rows.Insert();
  rows.FieldByName("FDI_CODIGO")->SetAsString(code);
  rows.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
  rows.FieldByName("FDI_LINEA")->SetAsInteger(line);
  rows.FieldByName("FDI_DOCUMENTO")->SetAsString(number);
  rows.FieldByName("FDI_CANTIDAD")->SetAsFloat(quantity);
  rows.FieldByName("FDI_COSTO")->SetAsCurrency(cost);
  rows.Post();
}

// Adds `q` to the stock of `code` in `warehouse` (no lot), the row made when
// missing; the stock table on its primary index.
inline void BareStock(nuxtor::TNUXTORTable& stock, const std::string& code, int32_t warehouse, Currency q) {
  if (stock.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse), nuxtor::Variant(""),
                     nuxtor::Variant(0)})) {
    stock.Edit();
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(stock.FieldByName("FT_EXISTENCIA")->AsCurrency() + q);
  } else {
    stock.Insert();
    stock.FieldByName("FT_TIPO")->SetAsInteger(4);
    stock.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
    stock.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(warehouse);
    stock.FieldByName("FT_LOTE")->SetAsString("");
    stock.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(0);
    stock.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    stock.FieldByName("FT_EXISTENCIA")->SetAsCurrency(q);
  }
  stock.Post();
}

// The statistics blob of the SFixed row (`kind`, `code`) rewritten with
// `units` and `amount` added (AddStatistics); the table on its primary
// index. False when the row is missing.
inline bool BareStatistics(nuxtor::TNUXTORTable& fixed, const std::string& kind, const std::string& code,
                           double units, double amount) {
  if (!fixed.FindKey({nuxtor::Variant(kind), nuxtor::Variant(code)})) return false;
  fixed.Edit();
  AddStatistics(fixed, units, amount);
  fixed.Post();
  return true;
}

// The cost record of the product `code` read, changed by `edit` and written
// back whole; the table on its primary index. False when the row is missing.
inline bool BareCostosEdit(nuxtor::TNUXTORTable& fixed, const std::string& code,
                           const std::function<void(RegCostos&)>& edit) {
  if (!fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) return false;
  RegCostos record = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
  ReadFixedCostos(record);
  edit(record);
  fixed.Edit();
  const auto image = FixedCostosImage(record);
  fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
  fixed.Post();
  return true;
}

// The counter `name` of the first settings row, one up.
inline void BareCounter(nuxtor::TNUXTORTable& sistema, const std::string& name) {
  sistema.First();
  sistema.Edit();
  sistema.FieldByName(name)->SetAsInteger(sistema.FieldByName(name)->AsInteger() + 1);
  sistema.Post();
}

// ---- Timing: processor time, as a ratio of the work to its bare writes
// measured in the same run.

// The bare writes' processor time per line, by the document's size.
using TBareTimes = std::map<int64_t, double>;

// Runs `work` once per iteration of `state`, after `setup` (not timed);
// sets the counter "per_line" and returns it: processor seconds per line.
// `work` answers false when it failed.
inline double TimePerLine(benchmark::State& state, int64_t lines, const std::function<void()>& setup,
                          const std::function<bool()>& work) {
  double seconds = 0;
  for (auto _ : state) {
    if (setup) {
      state.PauseTiming();
      setup();
      state.ResumeTiming();
    }
    const double start = ProcessSeconds();
    const bool done = work();
    seconds += ProcessSeconds() - start;
    if (!done) {
      state.SkipWithError("the work failed");
      break;
    }
  }
  const double per_line = seconds / static_cast<double>(std::max<int64_t>(1, state.iterations())) /
                          static_cast<double>(lines);
  state.counters["per_line"] = per_line;
  return per_line;
}

// The bare side: `write` once per iteration inside one transaction over
// `tables` (the tables the engine is told the commit writes), its time per
// line kept under `lines` in `bare`.
inline void TimeBareWrites(benchmark::State& state, TBareTimes& bare, int64_t lines,
                           const std::vector<nuxtor::TNUXTORTable*>& tables, const std::function<void()>& write) {
  TKelvoDataModules& m = *Company().modules;
  bare[lines] = TimePerLine(state, lines, nullptr, [&] {
    TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, tables);
    write();
    transaction.Commit();
    return true;
  });
}

// The counter "ratio": `per_line` over the bare writes' of the same size.
inline void SetRatio(benchmark::State& state, const TBareTimes& bare, int64_t lines, double per_line) {
  const auto found = bare.find(lines);
  if (found != bare.end() && found->second > 0) state.counters["ratio"] = per_line / found->second;
}

// The posting side: a run `fill` prepares (not timed), DeriveSwitches, then
// Run timed once per iteration; "per_line" and "ratio" set.
inline void TimePostingRun(benchmark::State& state, const TBareTimes& bare, int64_t lines,
                           const std::function<void(PostingRun&)>& fill) {
  TKelvoDataModules& m = *Company().modules;
  std::unique_ptr<PostingRun> run;
  const double per_line = TimePerLine(
      state, lines,
      [&] {
        run = std::make_unique<PostingRun>(m);
        fill(*run);
        run->DeriveSwitches();
      },
      [&] {
        run->Run();
        return run->OkUpdate;
      });
  SetRatio(state, bare, lines, per_line);
}

}  // namespace kelvo_bench
