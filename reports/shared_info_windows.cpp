/*
 * Holds the two shared windows in function-local statics handed out by reference, so assigning or
 * resetting through an accessor changes the one shared pointer. AcquireInfoWindows fills the empty
 * ones and notes what it found; the same note must go to ReleaseInfoWindows when the caller
 * closes.
 */
#include "reports/shared_info_windows.h"

#include <exception>

#include "reports/report_lookups.h"

namespace {

// The department window's titles through the department dictionary.
class TDepartmentInfoStandIn : public IDepartmentInfoWindow {
 public:
  explicit TDepartmentInfoStandIn(TKelvoDataModules& modules) : lookups_(modules) {}
  std::string FindTitleInfo(const std::string& field, int) override {
    return lookups_.Title(TLookupKind::Departamentos, field);
  }

 private:
  TReportLookups lookups_;
};

}  // namespace

std::unique_ptr<IDepartmentInfoWindow>& KelvoInfoCategoriaHelp() {
  static std::unique_ptr<IDepartmentInfoWindow> window;
  return window;
}

std::unique_ptr<IProductInfoWindow>& KelvoInfoInventarioHelp() {
  static std::unique_ptr<IProductInfoWindow> window;
  return window;
}

TInfoPreload AcquireInfoWindows(TKelvoDataModules& modules) {
  TInfoPreload preload;
  preload.Categoria = KelvoInfoCategoriaHelp() != nullptr;
  if (!preload.Categoria) {
    try {
      KelvoInfoCategoriaHelp() = std::make_unique<TDepartmentInfoStandIn>(modules);
    } catch (const std::exception&) {
      // The pointer stays null after a failure, so callers must test it before use.
      KelvoInfoCategoriaHelp().reset();
    }
  }
  preload.Inventario = KelvoInfoInventarioHelp() != nullptr;
  if (!preload.Inventario) {
    try {
      KelvoInfoInventarioHelp() = CreateProductInfoWindow(modules);
    } catch (const std::exception&) {
      KelvoInfoInventarioHelp().reset();
    }
  }
  return preload;
}

void ReleaseInfoWindows(const TInfoPreload& preload) {
  // A default TInfoPreload has both flags false and would free both windows, even those another
  // window made.
  if (!preload.Categoria) KelvoInfoCategoriaHelp().reset();
  if (!preload.Inventario) KelvoInfoInventarioHelp().reset();
}
