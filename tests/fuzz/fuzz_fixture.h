// The fixture a fuzz target builds once per process (an engine, a company,
// connections), on its first input, and deletes when the process ends.
#pragma once

#include <cstdlib>

template <typename Fixture>
Fixture& ProcessFixture() {
  static Fixture* fixture = [] {
    auto* made = new Fixture();
    std::atexit([] { delete fixture; });
    return made;
  }();
  return *fixture;
}
