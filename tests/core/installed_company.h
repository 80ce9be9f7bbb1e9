// Base fixture of the tests that work on an installed demo company: one
// company installed for the suite (the engine reset afterwards, so the
// program starts it with its own settings), and a copy of it per test in
// `folder`.
#pragma once

#include <filesystem>
#include <string>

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

  static inline kelvo_test::TempDir* installed = nullptr;
  kelvo_test::TempDir dir;
  std::string folder;  // this test's program folder
};
