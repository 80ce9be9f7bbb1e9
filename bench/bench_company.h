// The demo company the benchmarks that work on a company's tables share:
// installed once per process into a temporary folder, connected through
// the data modules the way the program does, its tables kept open.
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

}  // namespace kelvo_bench
