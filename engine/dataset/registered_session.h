// What the engine instance's session registry needs of a session component:
// its name, its active state and the flag that makes it the default session.
// The session component implements it and installs a factory through which
// the registry creates sessions (OpenSession, the default session).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace nuxtor {

class TRegisteredSession {
 public:
  // A session leaves the registry (RemoveSession) when it is freed.
  virtual ~TRegisteredSession() = default;

  // UTF-8; registry lookups compare it without regard to case.
  virtual std::string GetSessionName() const = 0;
  virtual void SetSessionName(std::string_view name) = 0;
  virtual void SetActive(bool value) = 0;
  // Set by AddSession on the first session registered (its FDefault flag).
  virtual void SetDefault(bool value) = 0;
};

// Creates a session component without owner (and registers it, as every
// session does when it is created).
using TSessionFactory = std::function<TRegisteredSession*()>;

}  // namespace nuxtor
