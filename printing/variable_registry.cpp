#include "printing/variable_registry.h"

#include <utility>

TVariableRegistry& TVariableRegistry::Shared() {
  static TVariableRegistry registry;
  return registry;
}

void TVariableRegistry::Register(int kind, TVariableRoutines routines) { routines_[kind] = std::move(routines); }

void TVariableRegistry::Unregister(int kind) { routines_.erase(kind); }

const TVariableRoutines* TVariableRegistry::Find(int kind) const {
  const auto found = routines_.find(kind);
  return found == routines_.end() ? nullptr : &found->second;
}
