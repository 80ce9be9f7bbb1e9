// Fixture of the tests that work on an installed company through the data
// modules: one demo company installed per suite, a fresh copy for every
// test with the settings pointed at it, message boxes recorded and answered
// OK, the program's own engine settings, and the data modules over it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

// Points the settings at the company installed under `folder`, its stored
// paths in the letter case the program writes, not the one on disk.
inline void UseCompany(const std::string& folder) {
  TKelvoSettings& settings = Settings();
  settings.DATABASEPATH = folder + "/";
  settings.LOCALPATH = folder + "/";
  settings.DATAPATH = "EMPRE001\\DATA\\";
  settings.HISTORIADATAPATH = "Empre001\\Data\\";
}

class InstalledCompanyTest : public CoreTest {
 protected:
  static void SetUpTestSuite() {
    installed = std::make_unique<kelvo_test::TempDir>();
    InstallCompany(installed->File("Kelvo"), true);
    // The program starts its engine itself, with its own settings.
    nuxtor::DataEngine()->Reset();
  }
  static void TearDownTestSuite() { installed.reset(); }

  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    std::filesystem::copy(installed->File("Kelvo"), folder, std::filesystem::copy_options::recursive);
    UseCompany(folder);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }
  void TearDown() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  TSistemaFiles& sistema() { return modules->SistemaFiles; }
  // The file `name` of the copy's data folder, as it is on disk.
  std::string DataFile(const std::string& name) const { return folder + "/Empre001/Data/" + name; }

  inline static std::unique_ptr<kelvo_test::TempDir> installed;
  kelvo_test::TempDir dir;
  std::string folder;  // the copy's program folder
  std::vector<std::string> prompts;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
