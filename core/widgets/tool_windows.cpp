/*
 * Holds the one registry of the process, built on first use; a reset assigns over it, so
 * references stay valid.
 */
#include "core/widgets/tool_windows.h"

TToolWindows& ToolWindows() {
  static TToolWindows windows;
  return windows;
}

void ResetToolWindows() { ToolWindows() = TToolWindows{}; }
