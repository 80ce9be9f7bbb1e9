// Fixture of the tests that work on an installed company through the data
// modules: one demo company installed per test program, a fresh copy for every
// test with the settings pointed at it, message boxes recorded and answered
// OK, the program's own engine settings, and the data modules over it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvo_test {

// Copies a company installed once per test program (a demo company or a
// bare one) to `folder`, so tests share the cost of installing and never
// each other's changes.
inline void CopyInstalledCompany(bool demo, const std::string& folder) {
  static std::map<bool, std::unique_ptr<TempDir>> installed;
  std::unique_ptr<TempDir>& source = installed[demo];
  if (!source) {
    source = std::make_unique<TempDir>();
    InstallCompany(source->File("Kelvo"), demo);
    // No component may keep a session the reset frees; the program starts
    // its engine itself, with its own settings.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
  }
  std::filesystem::copy(source->File("Kelvo"), folder, std::filesystem::copy_options::recursive);
}

}  // namespace kelvo_test

// Points the settings at the company installed under `folder`, its stored
// paths in the letter case the program writes, not the one on disk.
inline void UseCompany(const std::string& folder) {
  TKelvoSettings& settings = Settings();
  settings.DATABASEPATH = folder + "/";
  settings.LOCALPATH = folder + "/";
  settings.DATAPATH = settings.DATAPATHB = "EMPRE001\\DATA\\";
  settings.HISTORIADATAPATH = "Empre001\\Data\\";
}

class InstalledCompanyTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(true, folder);
    UseCompany(folder);
    CreateModules();
  }
  void TearDown() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  // The data modules afresh, once the settings point at the company; every
  // message box is recorded in `prompts` and answered OK.
  void CreateModules() {
    modules.reset();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }

  TSistemaFiles& sistema() { return modules->SistemaFiles; }
  // The file `name` of the copy's data folder, as it is on disk.
  std::string DataFile(const std::string& name) const { return folder + "/Empre001/Data/" + name; }

  kelvo_test::TempDir dir;
  std::string folder;  // the copy's program folder
  std::vector<std::string> prompts;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
