// What the parameter and function tests ask of an operation or a list of
// parameters, written once for the units that share a batch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_params.h"
#include "engine/storage/engine_error.h"

namespace nuxtor {

// The message of the dataset error an operation raises, or "no error".
inline std::string Error(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "no error";
}

// The names of a parameter list, in order.
inline std::vector<std::string> Names(const TNUXTORParams& params) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < params.Count(); ++i) names.push_back(params.Item(i)->Name());
  return names;
}

}  // namespace nuxtor
