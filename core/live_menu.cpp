/*
 * Answers menu lookups from one process-wide source, or from AdminMenuItems while none is set.
 */
#include "core/live_menu.h"

#include "core/menu_tables.h"

namespace {

TLiveMenuSource& Source() {
  static TLiveMenuSource source;
  return source;
}

}  // namespace

void SetLiveMenuSource(TLiveMenuSource source) { Source() = std::move(source); }

std::optional<TLiveMenuItem> LiveMenuItem(const std::string& object_name) {
  // An installed source has the last word: its nullopt is not looked up in the designed menu.
  if (Source()) return Source()(object_name);
  for (const TMenuItemDef& item : AdminMenuItems())
    if (item.Name != nullptr && object_name == item.Name) return TLiveMenuItem{item.Caption, true};
  return std::nullopt;
}
