// A company made by the installer once per test program (a demo company or
// a bare one) and copied afresh for each test that asks for it, so tests
// share the cost of installing and never each other's changes.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/schema/company_installer.h"
#include "engine/storage/data_engine.h"
#include "tests/support/temp_dir.h"

namespace kelvo_test {

// Copies the installed company (its program folder) to `folder`.
inline void CopyInstalledCompany(bool demo, const std::string& folder) {
  static std::map<bool, std::unique_ptr<TempDir>> installed;
  std::unique_ptr<TempDir>& source = installed[demo];
  if (!source) {
    source = std::make_unique<TempDir>();
    InstallCompany(source->File("Kelvo"), demo);
    // The program starts its engine itself, with its own settings.
    nuxtor::DataEngine()->Reset();
  }
  std::filesystem::copy(source->File("Kelvo"), folder, std::filesystem::copy_options::recursive);
}

}  // namespace kelvo_test
