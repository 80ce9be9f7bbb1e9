// The module libraries the program can call, found by file name compared
// without case ("QZDLL08.DLL" is "qzdll08.dll"): modules built into the
// program, registered here, and shared objects in the program folder whose
// base name matches the library's (e.g. "qzdll08.so" for "QZDLL08.DLL").
// A built-in module is looked for first.
//
// Loading gives a fresh library each time: a built-in module is a new
// instance with its own parameter block, a shared object is loaded with
// QLibrary. Destroying the TLoadedModule unloads it.
//
// Report libraries ("QZDLL03.DLL" and the like) are looked up the same way
// but answer the four-argument RunReport (core/shell/module_entry_points.h);
// they are registered and loaded apart from the modules, and a library
// lacking either entry point is not loadable at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QStringList>

class QLibrary;

// A module built into the program; one instance per load.
class TBuiltInModule {
 public:
  virtual ~TBuiltInModule() = default;
  virtual void GetDllData(void** block) = 0;
  virtual void RunReport(void* application_window, uint8_t option) = 0;
};
using TBuiltInModuleFactory = std::function<std::unique_ptr<TBuiltInModule>()>;

// A library loaded for use; its entry points are empty when it does not
// export them.
class TLoadedModule {
 public:
  ~TLoadedModule();
  TLoadedModule(const TLoadedModule&) = delete;
  TLoadedModule& operator=(const TLoadedModule&) = delete;

  std::function<void(void** block)> GetDllData;
  std::function<void(void* application_window, uint8_t option)> RunReport;
  // Where it came from: the registered name of a built-in module, or the
  // shared object's path.
  const std::string& Origin() const { return origin_; }

 private:
  friend std::unique_ptr<TLoadedModule> LoadModuleLibrary(std::string_view file_name);
  TLoadedModule() = default;
  std::string origin_;
  std::unique_ptr<TBuiltInModule> built_in_;
  std::unique_ptr<QLibrary> library_;
};

// A report library built into the program; one instance (with a zeroed
// block) per load.
class TBuiltInReportLibrary {
 public:
  virtual ~TBuiltInReportLibrary() = default;
  virtual void GetDllData(void** block) = 0;
  virtual int16_t RunReport(void* owner, int32_t code, uint8_t output, bool flag) = 0;
};
using TBuiltInReportLibraryFactory = std::function<std::unique_ptr<TBuiltInReportLibrary>()>;

// A report library loaded for one run; both entry points are set.
class TLoadedReportLibrary {
 public:
  ~TLoadedReportLibrary();
  TLoadedReportLibrary(const TLoadedReportLibrary&) = delete;
  TLoadedReportLibrary& operator=(const TLoadedReportLibrary&) = delete;

  std::function<void(void** block)> GetDllData;
  std::function<int16_t(void* owner, int32_t code, uint8_t output, bool flag)> RunReport;
  const std::string& Origin() const { return origin_; }

 private:
  friend std::unique_ptr<TLoadedReportLibrary> LoadReportLibrary(std::string_view file_name);
  TLoadedReportLibrary() = default;
  std::string origin_;
  std::unique_ptr<TBuiltInReportLibrary> built_in_;
  std::unique_ptr<QLibrary> library_;
};

void RegisterBuiltInReportLibrary(std::string_view file_name, TBuiltInReportLibraryFactory factory);
void UnregisterBuiltInReportLibrary(std::string_view file_name);
bool IsBuiltInReportLibrary(std::string_view file_name);
// Loads a report library: the built-in one first, else a shared object of
// the search folders exporting both entry points. nullptr when there is none,
// it cannot be loaded, or it lacks an entry point.
std::unique_ptr<TLoadedReportLibrary> LoadReportLibrary(std::string_view file_name);

// Registers (or replaces) a built-in module under a library file name.
void RegisterBuiltInModule(std::string_view file_name, TBuiltInModuleFactory factory);
void UnregisterBuiltInModule(std::string_view file_name);
bool IsBuiltInModule(std::string_view file_name);

// The folders searched for shared objects, in order. The default is the
// program's folder, then the current directory.
void SetModuleSearchFolders(const QStringList& folders);
QStringList ModuleSearchFolders();

// Forgets every registration (modules and report libraries) and restores
// the default folders, then registers the modules the program itself
// carries (the company-data module "QZDll00.DLL").
void ResetModuleRegistry();

// The shared object in `folder` whose base name is `base` without regard to
// case (with or without the "lib" prefix); empty when there is none.
QString FindSharedObject(const QString& folder, const QString& base);

// Loads the library; nullptr when there is no such module or it cannot be
// loaded.
std::unique_ptr<TLoadedModule> LoadModuleLibrary(std::string_view file_name);
