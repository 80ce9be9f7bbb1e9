/*
 * Keeps one replaceable window factory and calls it on each request, giving null while none is
 * registered.
 */
#include "documents/payments/otras_cuentas_window.h"

#include <utility>

namespace {

TOtrasCuentasFactory& Factory() {
  static TOtrasCuentasFactory factory;
  return factory;
}

}  // namespace

void RegisterOtrasCuentasWindow(TOtrasCuentasFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TOtrasCuentasWindow> CreateOtrasCuentasWindow(QWidget* owner) {
  return Factory() ? Factory()(owner) : nullptr;
}
