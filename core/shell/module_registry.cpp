/*
 * Resolves a library file name to callable entry points, trying the factories registered in the
 * program before the shared objects on disk. Either way the entry points end up as std::function
 * members of a loaded object, so a caller need not know which kind answered. The factory maps and
 * the search folders sit in one process-wide registry shared by registering, loading and
 * resetting. Changing the registry affects later loads; an object already loaded owns its instance
 * or its QLibrary until it is destroyed.
 */
#include "core/shell/module_registry.h"

#include <map>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "core/modules/module_block.h"
#include "core/shell/module_entry_points.h"
#include "core/text_codec.h"

namespace {

// The company-data library: loaded with the main window and kept for the
// whole run; nothing calls into it, but without it the program does not
// start.
class TCompanyDataModule : public TBuiltInModule {
 public:
  // The vector is never resized, so the address handed out stays valid for as long as this
  // instance lives.
  void GetDllData(void** block) override { *block = block_.data(); }
  void RunReport(void*, uint8_t) override {}

 private:
  std::vector<uint8_t> block_ = std::vector<uint8_t>(dll_block::kSize, 0);
};

// Modules and report libraries have separate maps, so one name may be registered in both without a
// clash.
struct TRegistry {
  std::map<std::string, TBuiltInModuleFactory> built_in;  // keyed by upper-cased name
  std::map<std::string, TBuiltInReportLibraryFactory> reports;  // likewise
  QStringList folders;
  bool default_folders = true;
};

std::string Key(std::string_view file_name) { return AnsiUpperCase(file_name); }

// Takes the registry as a parameter because it also runs inside the initializer of Registry(),
// where calling Registry() again would re-enter a static still being built.
void RegisterProgramModules(TRegistry& registry) {
  registry.built_in[Key("QZDll00.DLL")] = [] { return std::make_unique<TCompanyDataModule>(); };
}

TRegistry& Registry() {
  static TRegistry registry = [] {
    TRegistry r;
    RegisterProgramModules(r);
    return r;
  }();
  return registry;
}

}  // namespace

QString FindSharedObject(const QString& folder, const QString& base) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return {};
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable);
  for (const QFileInfo& entry : entries) {
    QString name = entry.completeBaseName();
    // "libqzdll08.so" gives "libqzdll08", which is cut to "qzdll08" before the comparison. A name
    // that already equals the base keeps its "lib", so a library really called that way is still
    // found.
    if (name.startsWith(QLatin1String("lib"), Qt::CaseInsensitive) &&
        name.compare(base, Qt::CaseInsensitive) != 0) {
      name = name.mid(3);
    }
    // The suffix test passes over other files of the same base name, such as "qzdll08.txt".
    if (name.compare(base, Qt::CaseInsensitive) == 0 && QLibrary::isLibrary(entry.fileName())) {
      return entry.absoluteFilePath();
    }
  }
  return {};
}

// The shared object of the first search folder holding one by the file's base
// name, loaded; nullptr when none is found or the one found does not load.
static std::unique_ptr<QLibrary> LoadSharedObject(std::string_view file_name) {
  // The view need not end in a null character, hence the explicit size. "QZDLL08.DLL" becomes
  // "QZDLL08", which lets a differently suffixed file match.
  const QString base = QFileInfo(QString::fromUtf8(file_name.data(), static_cast<qsizetype>(file_name.size())))
                           .completeBaseName();
  if (base.isEmpty()) return nullptr;
  for (const QString& folder : ModuleSearchFolders()) {
    const QString path = FindSharedObject(folder, base);
    if (path.isEmpty()) continue;
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) return nullptr;
    return library;
  }
  return nullptr;
}

// The wrappers go first because they hold a raw pointer to the instance or addresses inside the
// library. The unload is explicit because destroying a QLibrary does not unload it.
TLoadedModule::~TLoadedModule() {
  GetDllData = nullptr;
  RunReport = nullptr;
  built_in_.reset();
  if (library_) library_->unload();
}

void RegisterBuiltInModule(std::string_view file_name, TBuiltInModuleFactory factory) {
  Registry().built_in[Key(file_name)] = std::move(factory);
}

void UnregisterBuiltInModule(std::string_view file_name) { Registry().built_in.erase(Key(file_name)); }

bool IsBuiltInModule(std::string_view file_name) { return Registry().built_in.contains(Key(file_name)); }

// Replaces the default folders altogether; an empty list means that no shared object is found.
void SetModuleSearchFolders(const QStringList& folders) {
  Registry().folders = folders;
  Registry().default_folders = false;
}

QStringList ModuleSearchFolders() {
  if (!Registry().default_folders) return Registry().folders;
  QStringList folders;
  // The program's folder is known only once the application object exists; before that, just the
  // current directory is searched.
  if (QCoreApplication::instance() != nullptr) folders << QCoreApplication::applicationDirPath();
  folders << QDir::currentPath();
  return folders;
}

void ResetModuleRegistry() {
  TRegistry& registry = Registry();
  registry.built_in.clear();
  registry.reports.clear();
  registry.folders.clear();
  registry.default_folders = true;
  RegisterProgramModules(registry);
}

// A registered name is settled here: if its factory returns null the load fails, with no fallback
// to a shared object.
std::unique_ptr<TLoadedModule> LoadModuleLibrary(std::string_view file_name) {
  std::unique_ptr<TLoadedModule> module(new TLoadedModule());
  const auto found = Registry().built_in.find(Key(file_name));
  if (found != Registry().built_in.end()) {
    module->built_in_ = found->second();
    if (!module->built_in_) return nullptr;
    // The wrappers capture the raw pointer, which stays good because the returned object owns the
    // instance and moving a unique_ptr does not move what it points to.
    TBuiltInModule* instance = module->built_in_.get();
    module->origin_ = std::string(file_name);
    module->GetDllData = [instance](void** block) { instance->GetDllData(block); };
    module->RunReport = [instance](void* window, uint8_t option) { instance->RunReport(window, option); };
    return module;
  }

  auto library = LoadSharedObject(file_name);
  if (!library) return nullptr;
  module->origin_ = library->fileName().toStdString();
  // A missing entry point leaves its wrapper empty and the load still succeeds, so callers must
  // test the wrapper before calling it.
  if (auto get = reinterpret_cast<TGetDllDataProc>(library->resolve(kGetDllDataName))) {
    module->GetDllData = [get](void** block) { get(block); };
  }
  if (auto run = reinterpret_cast<TRunReportProc>(library->resolve(kRunReportName))) {
    module->RunReport = [run](void* window, uint8_t option) { run(window, option); };
  }
  module->library_ = std::move(library);
  return module;
}

TLoadedReportLibrary::~TLoadedReportLibrary() {
  GetDllData = nullptr;
  RunReport = nullptr;
  built_in_.reset();
  if (library_) library_->unload();
}

void RegisterBuiltInReportLibrary(std::string_view file_name, TBuiltInReportLibraryFactory factory) {
  Registry().reports[Key(file_name)] = std::move(factory);
}

void UnregisterBuiltInReportLibrary(std::string_view file_name) { Registry().reports.erase(Key(file_name)); }

bool IsBuiltInReportLibrary(std::string_view file_name) { return Registry().reports.contains(Key(file_name)); }

std::unique_ptr<TLoadedReportLibrary> LoadReportLibrary(std::string_view file_name) {
  std::unique_ptr<TLoadedReportLibrary> library(new TLoadedReportLibrary());
  const auto found = Registry().reports.find(Key(file_name));
  if (found != Registry().reports.end()) {
    library->built_in_ = found->second();
    if (!library->built_in_) return nullptr;
    TBuiltInReportLibrary* instance = library->built_in_.get();
    library->origin_ = std::string(file_name);
    library->GetDllData = [instance](void** block) { instance->GetDllData(block); };
    library->RunReport = [instance](void* owner, int32_t code, uint8_t output, bool flag) {
      return instance->RunReport(owner, code, output, flag);
    };
    return library;
  }

  auto loaded = LoadSharedObject(file_name);
  if (!loaded) return nullptr;
  auto get = reinterpret_cast<TGetDllDataProc>(loaded->resolve(kGetDllDataName));
  auto run = reinterpret_cast<TRunReportLibraryProc>(loaded->resolve(kRunReportName));
  // Unlike a plain module, a report library is refused unless both addresses resolve, so its
  // callers can rely on both wrappers.
  if (get == nullptr || run == nullptr) {
    loaded->unload();
    return nullptr;
  }
  library->origin_ = loaded->fileName().toStdString();
  library->GetDllData = [get](void** block) { get(block); };
  library->RunReport = [run](void* owner, int32_t code, uint8_t output, bool flag) {
    // The C entry point takes a byte, so the bool is passed as exactly 1 or 0.
    return run(owner, code, output, flag ? 1 : 0);
  };
  library->library_ = std::move(loaded);
  return library;
}
