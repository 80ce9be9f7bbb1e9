/*
 * Runs one library option with its cleanup tied to scope. LoadCuentas opens the wait window,
 * RunModule loads the library, fills its block, calls it and reads the tags back, and TUnloadGuard
 * undoes the load on the way out. RunModule's result says whether RunReport was reached, not how
 * the run went. The context's callbacks are optional, and each is tested before it is called.
 */
#include "core/shell/load_cuentas.h"

#include <memory>
#include <span>
#include <string>

#include <QCoreApplication>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/module_entry_points.h"
#include "core/shell/module_registry.h"
#include "core/shell/shell_services.h"

namespace {

// Unloads the library after pending messages are processed, however the
// call ends.
class TUnloadGuard {
 public:
  // The guard keeps a reference to the caller's pointer, so it must be declared after that
  // pointer: locals are destroyed in reverse order.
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

}  // namespace

namespace {

// Runs the option; false when the library or one of its entry points is not
// there (nothing was called).
bool RunModule(const TModuleCallContext& context, uint8_t option, std::string_view library, bool reload,
               std::string_view field0) {
  std::unique_ptr<TLoadedModule> module = LoadModuleLibrary(library);
  TUnloadGuard guard(module);
  if (!module) {
    if (context.RepaintCentralImage) context.RepaintCentralImage();
    return false;
  }
  if (!module->RunReport || !module->GetDllData) return false;

  void* address = nullptr;
  module->GetDllData(&address);
  if (address == nullptr) return false;
  // The span covers memory the library supplied, so the tags have to be read back before the guard
  // unloads it.
  const std::span<uint8_t> block(static_cast<uint8_t*>(address), dll_block::kSize);
  std::array<int32_t, kReportMenuCount> tags{};
  if (context.ReportTags) tags = context.ReportTags();
  FillModuleBlock(block, Settings(), context.Titles, field0, ReportTagDigits(tags));

  module->RunReport(context.ApplicationWindow, option);

  if (reload) {
    if (context.ReloadMenuIndex) context.ReloadMenuIndex();
    if (auto returned = ReadReportTags(block); returned && context.SetReportTags) context.SetReportTags(*returned);
  }
  return true;
}

}  // namespace

std::string ModuleNotAvailableText(std::string_view caption) {
  return "Opción no disponible en esta versión: " + std::string(caption);
}

void LoadCuentas(const TModuleCallContext& context, uint8_t option, std::string_view library, bool reload,
                 std::string_view field0, std::string_view wait_text) {
  // A string_view need not end in a null, so the size is passed along with the data.
  ShowWaitWindow(TWaitKind::Loading, QString::fromUtf8(wait_text.data(), static_cast<qsizetype>(wait_text.size())));
  // The wait window is closed (with the library unloaded) before the box.
  if (!RunModule(context, option, library, reload, field0))
    MessageDlg(ModuleNotAvailableText(wait_text), mtInformation, mbOK);
}
