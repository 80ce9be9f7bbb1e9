// DeAllocMem: releases a block the engine handed out (compression output,
// record and key copies, callback results) and clears the caller's variable,
// so a second call does nothing instead of freeing twice.
#pragma once

#include <cstdlib>

namespace nuxtor {

// REQUIRES: `block` is null or was allocated with std::malloc / std::realloc.
template <typename T>
void DeAllocMem(T*& block) {
  if (block == nullptr) return;
  std::free(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

}  // namespace nuxtor
