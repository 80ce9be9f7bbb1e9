#include "core/shell/load_cuentas.h"

#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include <QCoreApplication>

#include "core/settings.h"
#include "core/shell/module_entry_points.h"
#include "core/shell/module_registry.h"
#include "core/shell/shell_services.h"

namespace {

// Unloads the library after pending messages are processed, however the
// call ends.
class TUnloadGuard {
 public:
  explicit TUnloadGuard(std::unique_ptr<TLoadedModule>& module) : module_(module) {}
  ~TUnloadGuard() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    module_.reset();
    CloseWaitWindow();
  }
  TUnloadGuard(const TUnloadGuard&) = delete;
  TUnloadGuard& operator=(const TUnloadGuard&) = delete;

 private:
  std::unique_ptr<TLoadedModule>& module_;
};

std::string NotLoaded(std::string_view what) { return std::string(what) + " No puede ser Cargado"; }

}  // namespace

void LoadCuentas(const TModuleCallContext& context, uint8_t option, std::string_view library, bool reload,
                 std::string_view field0, std::string_view wait_text) {
  ShowWaitWindow(TWaitKind::Loading, QString::fromUtf8(wait_text.data(), static_cast<qsizetype>(wait_text.size())));
  std::unique_ptr<TLoadedModule> module = LoadModuleLibrary(library);
  TUnloadGuard guard(module);
  if (!module) {
    if (context.RepaintCentralImage) context.RepaintCentralImage();
    throw std::runtime_error(NotLoaded(library));
  }
  const std::string name(library);
  if (!module->RunReport) throw std::runtime_error(NotLoaded(name + " (" + kRunReportName + ")"));
  if (!module->GetDllData) throw std::runtime_error(NotLoaded(name + " (" + kGetDllDataName + ")"));

  void* address = nullptr;
  module->GetDllData(&address);
  if (address == nullptr) throw std::runtime_error(NotLoaded(name + " (" + kGetDllDataName + ")"));
  const std::span<uint8_t> block(static_cast<uint8_t*>(address), dll_block::kSize);
  std::array<int32_t, kReportMenuCount> tags{};
  if (context.ReportTags) tags = context.ReportTags();
  FillModuleBlock(block, Settings(), context.Titles, field0, ReportTagDigits(tags));

  module->RunReport(context.ApplicationWindow, option);

  if (reload) {
    if (context.ReloadMenuIndex) context.ReloadMenuIndex();
    if (auto returned = ReadReportTags(block); returned && context.SetReportTags) context.SetReportTags(*returned);
  }
}
