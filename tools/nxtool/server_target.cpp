// The server a table command works on when `--server host:port --user name
// --database name` stand in place of its <dir> argument, and the secrets
// asked on the terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "engine/remote/client_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/remote_session.h"
#include "tools/nxtool/command.h"

namespace nxtool {

namespace {

// Lets table commands run against a server in place of a local directory. TakeServerOptions
// removes the server options from the arguments and stores them in the one target kept by
// Target(); OpenToolDatabase later reads it to decide between a local and a remote open. The
// options must therefore be taken before a database is opened.
struct ServerTarget {
  std::string Address;
  int Port = 0;
  std::string User;
  std::string Database;
};

std::optional<ServerTarget>& Target() {
  static std::optional<ServerTarget> target;
  return target;
}

}  // namespace

// The environment variable wins even when it is empty. Otherwise one line is read from standard
// input, with echo switched off only if that is a terminal, so a piped password works too. The
// prompt goes to standard error to stay out of the command's output. End of input gives an empty
// string.
std::string Secret(const char* variable, const char* prompt) {
  if (const char* value = std::getenv(variable)) return value;
  std::cerr << prompt << std::flush;
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  return line;
}

// Works on args and exact as parallel vectors of equal length, so each erase and insert is done on
// both. False means a message was printed and no target stored, though args may already be
// shortened.
bool TakeServerOptions(std::vector<std::string>& args, std::vector<bool>& exact) {
  ServerTarget target;
  size_t first = args.size();
  int found = 0;
  for (size_t i = 0; i < args.size();) {
    const std::string& option = args[i];
    // An option in last place has no value and stays in args as an ordinary argument.
    if ((option != "--server" && option != "--user" && option != "--database") || i + 1 >= args.size()) {
      ++i;
      continue;
    }
    const std::string value = args[i + 1];
    if (option == "--server") {
      const std::optional<ServerAddress> address = ParseServerAddress(value);
      if (!address) {
        std::cerr << "nxtool: --server wants <address>:<port>, the port a whole number from 1 to 65535\n";
        return false;
      }
      target.Address = address->Address;
      target.Port = address->Port;
    } else if (option == "--user") {
      target.User = value;
    } else {
      target.Database = value;
    }
    ++found;
    // Erasing moves the next argument into place i, so i is not advanced. The first position found
    // stays valid because later removals happen at or after it: "T --server h:1 --user u
    // --database d" becomes "T d".
    first = std::min(first, i);
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    exact.erase(exact.begin() + static_cast<std::ptrdiff_t>(i), exact.begin() + static_cast<std::ptrdiff_t>(i) + 2);
  }
  if (found == 0) return true;
  if (target.Port == 0 || target.User.empty() || target.Database.empty()) {
    std::cerr << "nxtool: --server, --user and --database go together\n";
    return false;
  }
  // The database name stands where <dir> stood.
  args.insert(args.begin() + static_cast<std::ptrdiff_t>(first), target.Database);
  exact.insert(exact.begin() + static_cast<std::ptrdiff_t>(first), true);
  nuxtor::InstallRemoteClient(*nuxtor::DataEngine());
  Target() = target;
  return true;
}

bool ServerTargetGiven() { return Target().has_value(); }

nuxtor::TDataDirectory* OpenToolDatabase(nuxtor::TDataSession& session, const std::string& name,
                                         const std::string& directory) {
  if (!Target()) return session.OpenDataDirectory(name, directory, false, false, false);
  const ServerTarget& target = *Target();
  // A session already logged in is reused, so opening again asks for no second password.
  if (!session.GetLoggedIn()) {
    session.SetIsRemote(true);
    session.SetAddress(target.Address);
    if (const char* transport = std::getenv("NUXTOR_ENCRYPTION_PASSWORD")) {
      session.SetIsEncrypted(true);
      session.SetEncryptPassword(transport);
    }
    nuxtor::TRemoteSession& remote = session.Remote();
    remote.SetPort(target.Port);
    remote.SetUserName(target.User);
    remote.SetPassword(Secret("NUXTOR_PASSWORD", "Password: "));
    remote.Connect();
    remote.Login();
  }
  return session.OpenDataDirectory(target.Database, "", false, false, false);
}

}  // namespace nxtool
