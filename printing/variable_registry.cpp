/*
 * Keeps the value routines of each document kind in one process-wide table, beside a fixed table
 * of the last variable index per kind and group.
 */
#include "printing/variable_registry.h"

#include <utility>

TVariableRegistry& TVariableRegistry::Shared() {
  static TVariableRegistry registry;
  return registry;
}

// A second registration for a kind replaces the first.
void TVariableRegistry::Register(int kind, TVariableRoutines routines) { routines_[kind] = std::move(routines); }

void TVariableRegistry::Unregister(int kind) { routines_.erase(kind); }

// The pointer leads into the table itself, so it must not be used after Unregister for that kind.
const TVariableRoutines* TVariableRegistry::Find(int kind) const {
  const auto found = routines_.find(kind);
  return found == routines_.end() ? nullptr : &found->second;
}

std::optional<int> LastVariableIndex(int kind, int group) {
  struct Limits {
    std::initializer_list<int> kinds;
    int header;
    int lines;
  };
  // A limit of -1 leaves no usable index, whereas nullopt means the kind is not listed or the
  // group is not 0, 1 or 2. Kind 5 with group 2 gives 39.
  static const Limits kLimits[] = {
      {{1, 2, 3, 30, 31}, 14, 38}, {{4, 17}, 14, 34},     {{5, 6, 7, 8, 23}, 62, 39}, {{9, 10, 11, 12, 13, 14, 15}, 110, 51},
      {{16, 34}, 8, 15},           {{18}, 33, -1},        {{19}, 66, -1},            {{20}, 79, -1},
      {{24}, 2, -1},               {{27}, 110, 4},        {{28}, 26, 10},            {{35}, 7, 14},
  };
  for (const Limits& limits : kLimits)
    for (const int k : limits.kinds)
      if (k == kind) {
        if (group == 0) return 41;
        if (group == 1) return limits.header;
        if (group == 2) return limits.lines;
        return std::nullopt;
      }
  return std::nullopt;
}
