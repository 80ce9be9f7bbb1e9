// The demo company the benchmarks that work on a company's tables share:
// installed once per process into a temporary folder, connected through
// the data modules the way the program does, its tables kept open.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"

namespace kelvo_bench {

// One demo company per process, connected through the data modules the
// way the program does, its tables kept open as a document window keeps
// them.
class TBenchCompany {
 public:
  TBenchCompany() : folder_(std::filesystem::temp_directory_path() / ("bench_company_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(folder_);
    InstallCompany(folder_.string(), true);
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    TKelvoSettings& s = Settings();
    s.DATABASEPATH = s.LOCALPATH = folder_.string() + "/";
    s.DATAPATH = s.DATAPATHB = "EMPRE001\\DATA\\";
    s.HISTORIADATAPATH = "Empre001\\Data\\";
    s.FechaSistema = "15/03/2026";
    s.LenLotes = 6;
    modules = std::make_unique<TKelvoDataModules>(terminator_);
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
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

}  // namespace kelvo_bench
