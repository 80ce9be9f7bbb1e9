// A master screen's layout file (".SYS") lives in the company folder, where
// users edit it with the screen designer or by hand: any bytes must parse
// (the parser never fails) without reading outside the input, and every
// object's names must be readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "masters/layout_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TLayoutDocument document = ParseLayout(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t total = 0;
  for (const TLayoutObject& object : document.Objects) {
    total += object.ComponentName().size() + object.BoundField().size() + object.Parent().size();
    for (const TLayoutProperty& property : object.Properties) total += property.Items.size();
  }
  return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
