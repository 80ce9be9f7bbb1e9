// The table groups a launcher opened itself, closed again in reverse order
// when it goes (a group another window had open is left alone).
#pragma once

#include <exception>
#include <functional>
#include <vector>

class TLauncherTables {
 public:
  TLauncherTables() = default;
  TLauncherTables(const TLauncherTables&) = delete;
  TLauncherTables& operator=(const TLauncherTables&) = delete;
  ~TLauncherTables() { CloseAll(); }

  // Opens a group unless `active`; a group that fails to open was told by
  // its data module, and the launcher's checks then say 9.
  template <class Open, class Close>
  void Use(bool active, Open open, Close close) {
    if (active) return;
    try {
      open();
      closers_.push_back(close);
    } catch (const std::exception&) {
    }
  }

  void CloseAll() {
    for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) {
      try {
        (*it)();
      } catch (const std::exception&) {
        // Closing tables: nothing left to tell the user.
      }
    }
    closers_.clear();
  }

 private:
  std::vector<std::function<void()>> closers_;
};
