// The main menu as the user sees it now: an item's caption (as set, with
// its accelerator mark) and whether it is shown. The main window installs
// its source while it lives; without one the designed menu answers (every
// item shown). Units that name files or list kinds after the menu read it
// here, so a caption changed at run time is the one they use.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct TLiveMenuItem {
  std::string Caption;  // with its "&"
  bool Visible = true;
};

// Answers for an object name, or nullopt when the menu has no such item.
using TLiveMenuSource = std::function<std::optional<TLiveMenuItem>(const std::string& object_name)>;

// Installs the source (an empty one restores the designed menu).
void SetLiveMenuSource(TLiveMenuSource source);

// The item now; nullopt for an unknown name.
std::optional<TLiveMenuItem> LiveMenuItem(const std::string& object_name);
