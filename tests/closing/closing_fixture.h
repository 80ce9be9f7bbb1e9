// The closing's tests on a copy of the installed demo company: the bytes of
// its data folder, to compare before and after, and the history root.
#pragma once

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "core/backup/restore_swap.h"
#include "core/settings.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "tests/core/installed_company.h"

namespace closing_test {

// Every file under `folder` (relative name -> bytes), the engine's lock
// file left out (other processes hold their locks on it).
inline std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || IsLockFileName(entry.path().filename().string())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), folder).string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names of the files that differ between two folder images (either
// side missing counts).
inline std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

// A second station of a scenario: the settings on the company of `folder`
// and the data modules over it, connected (the system tables opened when
// `open_system`).
struct TScenarioStation {
  explicit TScenarioStation(const std::string& folder, bool open_system = true) : modules(MakeModules(folder, terminator)) {
    modules->SistemaFiles.InitConexionesDatos(false);
    if (open_system) modules->SistemaFiles.SistemaOpenFiles();
  }
  static std::unique_ptr<TKelvoDataModules> MakeModules(const std::string& folder, TRecordingTerminator& terminator) {
    ResetSettings();
    UseCompany(folder);
    return std::make_unique<TKelvoDataModules>(terminator);
  }
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};

// Opens the main menu's item `item` (its window registered before); `drive`
// runs on the shown window of class Form, which is closed after unless it
// closed itself. Answers whether it showed.
template <class Form>
bool OpenFromMenu(const char* item, const std::function<void(Form&)>& drive) {
  TMenuDataModule menus;
  TMenuPrincipal main_window(menus);
  main_window.InitMenu();
  main_window.ShowMenusWithoutUsers(Settings().TipoSucursal);
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<Form*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    shown = true;
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    drive(*window);
    if (window->isVisible()) window->close();
  });
  main_window.Item(item)->trigger();
  QApplication::processEvents();
  return shown;
}

}  // namespace closing_test
