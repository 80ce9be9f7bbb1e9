// TLayoutProperties: which properties a layout file may set by name on
// which kind of control. The integer and string keys of a layout name a
// property of the current object; only this list is honoured, names
// compared without regard to case. Any other name, or a name the kind of
// object lacks, is a layout error (the window caption + " : 2").
#pragma once

#include <string>
#include <string_view>

// Kinds of layout object: the control kinds 1 to 11 of TNewControl, the
// window itself, and the containers.
inline constexpr int kLayoutWindow = 0;
inline constexpr int kLayoutContainer = 2147483647;

class TLayoutProperties {
 public:
  // The property's own spelling when `kind` has it; empty otherwise.
  static std::string Resolve(int kind, std::string_view name);
  // Resolve, or DebugMessages(`caption` + " : 2") when the kind lacks it.
  static std::string Require(std::string_view caption, int kind, std::string_view name);
};
