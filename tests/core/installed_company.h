// Fixture of the tests that work on an installed company through the data
// modules: one demo company installed per test program, a fresh copy for every
// test with the settings pointed at it, message boxes recorded and answered
// OK, the program's own engine settings, and the data modules over it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "tests/core/company_paths.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvo_test {

// The folder of a company installed once for every test process of this
// build: CTest runs the tests in many processes, and installing a demo
// company costs seconds, so the first process installs it under a lock
// beside the test program and the others copy it. The folder is keyed by
// the test program's modification time, so a rebuilt installer reinstalls.
// `kind` names the company, `install` installs it into the folder it gets.
inline std::filesystem::path SharedCompany(const std::string& kind,
                                           const std::function<void(const std::string&)>& install) {
  namespace fs = std::filesystem;
  const fs::path program = fs::read_symlink("/proc/self/exe");
  const auto stamp = fs::last_write_time(program).time_since_epoch().count();
  const fs::path root = program.parent_path() / "installed-companies" /
                        (program.filename().string() + "-" + std::to_string(stamp));
  const fs::path ready = root / kind;
  if (!fs::exists(root)) {
    // The companies of earlier builds of this program are never used again.
    // This build's own folder is left alone: another process starting at the
    // same moment may have just made it and be installing there.
    std::error_code ignored;
    const std::string prefix = program.filename().string() + "-";
    for (fs::directory_iterator it(root.parent_path(), ignored), end; !ignored && it != end; it.increment(ignored)) {
      if (it->path() != root && it->path().filename().string().starts_with(prefix)) fs::remove_all(it->path(), ignored);
    }
  }
  fs::create_directories(root);
  struct LockFile {
    int fd;
    ~LockFile() {
      if (fd >= 0) ::close(fd);
    }
  } lock{::open((root / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
  if (lock.fd < 0 || ::flock(lock.fd, LOCK_EX) != 0) {
    throw std::runtime_error("cannot lock " + (root / "lock").string());
  }
  if (!fs::exists(ready / "Kelvo")) {
    const fs::path building = root / (ready.filename().string() + ".building");
    fs::remove_all(building);
    fs::create_directories(building);
    install((building / "Kelvo").string());
    // No component may keep a session the reset frees; the program starts
    // its engine itself, with its own settings.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    fs::rename(building, ready);
  }
  return ready / "Kelvo";
}

// Copies the company SharedCompany keeps as `kind` to `folder`.
inline void CopyCompany(const std::string& kind, const std::string& folder,
                        const std::function<void(const std::string&)>& install) {
  std::filesystem::copy(SharedCompany(kind, install), folder, std::filesystem::copy_options::recursive);
}

// The shared demo company (or a bare one), as InstallCompany makes it.
inline std::filesystem::path SharedInstalledCompany(bool demo) {
  return SharedCompany(demo ? "demo" : "bare", [demo](const std::string& folder) { InstallCompany(folder, demo); });
}

// Copies the shared installed company (a demo company or a bare one) to
// `folder`, so tests share the cost of installing and never each other's
// changes.
inline void CopyInstalledCompany(bool demo, const std::string& folder) {
  std::filesystem::copy(SharedInstalledCompany(demo), folder,
                        std::filesystem::copy_options::recursive);
}

}  // namespace kelvo_test

class InstalledCompanyTest : public CoreTest {
 protected:
  InstalledCompanyTest() = default;
  // The copy in `place` (TempDir::Place::Memory for tests that commit often).
  explicit InstalledCompanyTest(kelvo_test::TempDir::Place place) : dir(place) {}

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
