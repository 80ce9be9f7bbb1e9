// The marker "InitImport.Dat" in the exchange tree's "RECIBOS\" folder: one
// station at a time builds or applies packages. It is created exclusively
// and names its holder (host, process, user, time); a holder on this host
// whose process is gone left it behind and it is removed. A holder
// elsewhere stops the run with its name; the user may then release the
// marker (only when that station is known to have stopped).
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kExchangeLockName = "InitImport.Dat";

class TExchangeLock {
 public:
  TExchangeLock(TExchangeLock&& other) noexcept;
  TExchangeLock& operator=(TExchangeLock&&) = delete;
  TExchangeLock(const TExchangeLock&) = delete;
  ~TExchangeLock();

  // Takes the marker at `path` for `user`. Another live holder: its message
  // is shown and the question asked (default No); nothing when it is kept.
  static std::optional<TExchangeLock> Take(const std::string& path, const std::string& user);
  // The holder's message for the marker's contents.
  static std::string HolderMessage(const std::string& contents);

 private:
  explicit TExchangeLock(std::string path) : path_(std::move(path)) {}
  std::string path_;
};
