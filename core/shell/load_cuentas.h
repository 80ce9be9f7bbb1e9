// LoadCuentas: runs one option of a module library. The library is loaded
// for the one call, its parameter block filled with the program's paths,
// user, company identity and settings, its RunReport called with the option
// (the library shows its own windows modally), and it is unloaded again in
// every case, also after an error.
//
// A library that cannot be found or loaded, or one without an entry point
// (or without a block), is an option this installation does not have: the
// user is told "Opción no disponible en esta versión: " + the wait-window
// text (the option's caption), never the library's file name, and nothing
// is called through. After a run with reload set, the report menus'
// tags take the digits the library left in Dll_Field1; a text that is not ten
// digits leaves them as they were.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/modules/module_block.h"

// What the bridge takes from the main window.
struct TModuleCallContext {
  void* ApplicationWindow = nullptr;  // handed to RunReport
  TModuleBlockTitles Titles;
  // The tags of the ten report menus, in the digit string's order.
  std::function<std::array<int32_t, kReportMenuCount>()> ReportTags;
  std::function<void(const std::array<int32_t, kReportMenuCount>& tags)> SetReportTags;
  // Reloads the custom-report index (TMenuDataModule::LoadMenuIndex).
  std::function<void()> ReloadMenuIndex;
  // Repaints the main window's central image.
  std::function<void()> RepaintCentralImage;
};

// The message of an option whose library is not there.
std::string ModuleNotAvailableText(std::string_view caption);

void LoadCuentas(const TModuleCallContext& context, uint8_t option, std::string_view library, bool reload,
                 std::string_view field0, std::string_view wait_text);
