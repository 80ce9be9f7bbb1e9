// Base fixture of the tests that work on an installed demo company: one
// company installed for the suite (the engine reset afterwards, so the
// program starts it with its own settings), a copy of it per test in
// `folder`, and the data modules over it with every message box recorded.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "engine/dataset/engine_component.h"
#include "engine/storage/data_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

class InstalledCompanyTest : public CoreTest {
 protected:
  static void SetUpTestSuite() {
    installed = new kelvo_test::TempDir;
    InstallCompany(installed->File("Kelvo"), true);
    // No component of an earlier suite may keep a session the reset frees.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
  }
  static void TearDownTestSuite() {
    delete installed;
    installed = nullptr;
  }
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    std::filesystem::copy(installed->File("Kelvo"), folder, std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }
  // The data modules, once the settings point at the company; every
  // message box is recorded in `prompts` and answered OK.
  void CreateModules() {
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      return mrOk;
    });
    modules = std::make_unique<TKelvoDataModules>(terminator);
  }

  static inline kelvo_test::TempDir* installed = nullptr;
  kelvo_test::TempDir dir;
  std::string folder;  // this test's program folder
  std::vector<std::string> prompts;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
