// The program-wide department and product information windows
// (KelvoInfoCategoriaHelp, KelvoInfoInventarioHelp): at most one of each.
// A window that needs one and finds none makes it, remembers that it did,
// and frees it (clearing the global) when it goes; one made by another
// window stays alive.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "documents/framework/product_info.h"

class TKelvoDataModules;

// What the dialogs read of the department window: its field titles.
class IDepartmentInfoWindow {
 public:
  virtual ~IDepartmentInfoWindow() = default;
  virtual std::string FindTitleInfo(const std::string& field, int mode) = 0;
};

std::unique_ptr<IDepartmentInfoWindow>& KelvoInfoCategoriaHelp();
std::unique_ptr<IProductInfoWindow>& KelvoInfoInventarioHelp();

// Makes sure both exist. Answers, per window, whether it was there before
// (the caller must then leave it alone). A window whose preparation fails
// is freed and its global cleared; the caller goes on without it.
struct TInfoPreload {
  bool Categoria = false;
  bool Inventario = false;
};
TInfoPreload AcquireInfoWindows(TKelvoDataModules& modules);
// Frees the ones the caller made.
void ReleaseInfoWindows(const TInfoPreload& preload);
