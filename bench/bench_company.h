// A demo company for the benchmarks that work on a company's tables.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "engine/storage/data_engine.h"

// One demo company per process, connected through the data modules the
// way the program does, its tables kept open as a document window keeps
// them.
class TBenchCompany {
 public:
  TBenchCompany(const TBenchCompany&) = delete;
  TBenchCompany& operator=(const TBenchCompany&) = delete;
  // The company goes into the temporary folder under `prefix` + the process id.
  explicit TBenchCompany(const std::string& prefix)
      : folder_(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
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

// The one demo company of the process (the data modules' session is one
// per process), made on first use.
inline TBenchCompany& BenchCompany() {
  static TBenchCompany company("kelvo_bench_company_");
  return company;
}
