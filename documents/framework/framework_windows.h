// Registration of the framework's plain windows (a TEForm over the data
// modules) with the window factory, as subsystem 5.
#pragma once

#include <string_view>

#include "core/shell/window_factory.h"

class TKelvoDataModules;

// Registers `class_name`, created as TForm(modules, request.Owner).
// REQUIRES: `modules` outlives the registration.
template <class TForm>
void RegisterFrameworkWindow(std::string_view class_name, TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 5;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TForm(modules, request.Owner);
  };
  RegisterWindowClass(class_name, std::move(window_class));
}
