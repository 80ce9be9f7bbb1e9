// The other-payables window of the purchase side ("&Otra Cuenta" of the
// classic payment window), reached through this small interface: purchasing
// registers its window here; while none is registered the payment window
// tells the user the option is not available.
#pragma once

#include <functional>
#include <memory>

#include "core/money.h"

class QWidget;

class TOtrasCuentasWindow {
 public:
  virtual ~TOtrasCuentasWindow() = default;
  virtual void SetSourcePorcentIVA(Currency percentage) = 0;
  virtual void SetAllowBaseMayor(bool allow) = 0;
  virtual void ShowModal() = 0;
};

using TOtrasCuentasFactory = std::function<std::unique_ptr<TOtrasCuentasWindow>(QWidget* owner)>;

// Registers the window (an empty factory removes it).
void RegisterOtrasCuentasWindow(TOtrasCuentasFactory factory);
// The registered window, or null when none is.
std::unique_ptr<TOtrasCuentasWindow> CreateOtrasCuentasWindow(QWidget* owner);
