// nxtool server-admin: administers a database server through its admin
// listener (an enciphered remote session of an administrator).
//
//   nxtool server-admin <address>:<port> <user> <operation> [arguments]
//
// The administrator's password comes from NUXTOR_PASSWORD or, when that is
// not set, from a prompt; a new user's password from NUXTOR_NEW_PASSWORD or
// a prompt. Passwords never travel as arguments, where any user of the
// machine could read them. NUXTOR_ENCRYPTION_PASSWORD sets the transport
// password when the server does not use the default one.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/remote/client_socket.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/remote_session.h"
#include "tools/nxtool/command.h"

namespace {

using nuxtor::TDataSession;
using nuxtor::TNameList;
using nuxtor::TRemoteSession;

// Logs in to a server as the given user, carries out one named operation and logs out again.
// ServerAdmin checks the address, sets up the session and hands Run the operation with the
// arguments after it; Run finds the name in a chain of tests and calls the remote session. Run
// reports a wrong use by returning false and Whole by throwing BadArgument; both end in exit code
// 2, other standard exceptions in 1. This text is what the user sees of the operations, so it has
// to be kept in step with the chain in Run.
const char* const kOperations =
    "list-users | add-user NAME [admin] [MAX] | delete-user NAME | list-databases | add-database NAME PATH "
    "[DESCRIPTION] | delete-database NAME | list-grants DATABASE | grant DATABASE USER RIGHTS | revoke DATABASE "
    "USER | list-events | add-event NAME RUNTYPE [INTERVAL] | delete-event NAME | show-config | set-config KEY "
    "VALUE | log [COUNT] | sessions | disconnect-session ID | remove-session ID";

void PrintList(const TNameList& list) {
  for (const std::string& name : list) std::cout << name << "\n";
}

// Cuts the text at each comma and keeps empty pieces, so "a,,b" gives three entries with an empty
// one in the middle. An empty text gives an empty list, not a list of one empty name; set-config
// relies on this to clear an address list.
TNameList SplitCommas(const std::string& text) {
  TNameList list;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', start);
    list.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

// An operation's argument that is not the whole number it must be: a usage
// error, said before anything changes on the server.
struct BadArgument : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Returns the number if the text is a whole number within the limits, both included, and throws
// BadArgument otherwise. Callers narrow the result with a cast, so the limits they pass must fit
// the type they cast to.
int64_t Whole(const std::string& what, const std::string& text, int64_t low, int64_t high) {
  const std::optional<int64_t> value = nxtool::WholeArgument(text, low, high);
  if (!value)
    throw BadArgument(what + " '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high));
  return *value;
}

// Upper limit for values cast to int32_t; a larger one would let the cast change the number.
constexpr int64_t kMaxInt32 = 2147483647;

std::string JoinCommas(const TNameList& list) {
  std::string text;
  for (const std::string& name : list) text += (text.empty() ? "" : ",") + name;
  return text;
}

// Runs `operation`; false for a wrong use.
bool Run(TRemoteSession& remote, const std::string& operation, const std::vector<std::string>& a) {
  // Each branch that reads required arguments tests their count here first, which keeps its a[...]
  // accesses in range. With too few arguments the branch is passed over and the chain ends in the
  // last else, so a missing argument and an unknown operation both return false. Surplus arguments
  // are mostly ignored.
  const auto need = [&](size_t count) { return a.size() >= count; };
  if (operation == "list-users") {
    TNameList list;
    remote.GetRemoteUserNames(list);
    PrintList(list);
  } else if (operation == "add-user" && need(1)) {
    nuxtor::TServerUser user;
    user.Password = nxtool::Secret("NUXTOR_NEW_PASSWORD", "Password of the new user: ");
    user.MaxConnections = 100;
    // The words after the name may come in either order: "admin" sets the flag, anything else must
    // be a connection limit. Without a number the limit stays 100, and of several numbers the last
    // one counts. A bad number throws before the user is added.
    for (size_t i = 1; i < a.size(); ++i) {
      if (a[i] == "admin") {
        user.IsAdministrator = true;
      } else {
        user.MaxConnections = static_cast<int32_t>(Whole("the connection limit", a[i], 0, kMaxInt32));
      }
    }
    remote.AddRemoteUser(a[0], user);
  } else if (operation == "delete-user" && need(1)) {
    remote.DeleteRemoteUser(a[0]);
  } else if (operation == "list-databases") {
    TNameList list;
    remote.GetRemoteDatabaseNames(list);
    PrintList(list);
  } else if (operation == "add-database" && need(2)) {
    // The order differs from the command line: the description, typed last and optional, is passed
    // before the path.
    remote.AddRemoteDatabase(a[0], a.size() > 2 ? a[2] : "", a[1]);
  } else if (operation == "delete-database" && need(1)) {
    remote.DeleteRemoteDatabase(a[0]);
  } else if (operation == "list-grants" && need(1)) {
    TNameList list;
    remote.GetRemoteDatabaseUserNames(a[0], list);
    // The list holds only names, so the rights of each user take a further request. They are
    // printed as a plain decimal number, the same form that grant accepts.
    for (const std::string& user : list) {
      uint32_t rights = 0;
      remote.GetRemoteDatabaseUser(a[0], user, rights);
      std::cout << user << " " << rights << "\n";
    }
  } else if (operation == "grant" && need(3)) {
    // Rights use the full unsigned 32-bit range, which is why the limit is a 64-bit literal and
    // not kMaxInt32.
    remote.AddRemoteDatabaseUser(a[0], a[1], static_cast<uint32_t>(Whole("the rights", a[2], 0, 4294967295LL)));
  } else if (operation == "revoke" && need(2)) {
    remote.DeleteRemoteDatabaseUser(a[0], a[1]);
  } else if (operation == "list-events") {
    TNameList list;
    remote.GetRemoteEventNames(list);
    PrintList(list);
  } else if (operation == "add-event" && need(2)) {
    nuxtor::TServerEvent event;
    event.RunType = static_cast<uint8_t>(Whole("the run type", a[1], 0, 255));
    event.Interval = a.size() > 2 ? static_cast<int32_t>(Whole("the interval", a[2], 0, kMaxInt32)) : 0;
    event.Days = std::string(7, '\1');
    event.DayOfMonth = std::string(1, '\1');
    event.DayOfWeek = std::string(1, '\1');
    event.Months = std::string(12, '\1');
    remote.AddRemoteEvent(a[0], event);
  } else if (operation == "delete-event" && need(1)) {
    remote.DeleteRemoteEvent(a[0]);
  } else if (operation == "show-config") {
    nuxtor::TServerConfig c;
    remote.GetRemoteConfig(c);
    std::cout << "DenyLogins " << c.DenyLogins << "\nMaxConnections " << c.MaxConnections << "\nConnectTimeout "
              << c.ConnectTimeout << "\nDeadSessionInterval " << c.DeadSessionInterval << "\nDeadSessionExpires "
              << c.DeadSessionExpires << "\nMaxDeadSessions " << c.MaxDeadSessions << "\nTempDirectory "
              << c.TempDirectory << "\nAuthorizedAddresses " << JoinCommas(c.AuthorizedAddresses)
              << "\nBlockedAddresses " << JoinCommas(c.BlockedAddresses) << "\n";
  } else if (operation == "set-config" && need(2)) {
    nuxtor::TServerConfig c;
    // The current settings are fetched first because ModifyRemoteConfig takes the whole structure:
    // the fields not named on the command line go back with the values just read. An unknown key
    // or a bad number leaves the branch before anything is sent.
    remote.GetRemoteConfig(c);
    const std::string& key = a[0];
    const std::string& value = a[1];
    // The comparison is exact: "1" and "true" store true, any other text stores false without an
    // error.
    if (key == "DenyLogins") c.DenyLogins = value == "1" || value == "true";
    else if (key == "MaxConnections") c.MaxConnections = static_cast<uint16_t>(Whole("MaxConnections", value, 0, 65535));
    else if (key == "ConnectTimeout") c.ConnectTimeout = static_cast<uint16_t>(Whole("ConnectTimeout", value, 0, 65535));
    else if (key == "DeadSessionInterval") c.DeadSessionInterval = static_cast<uint16_t>(Whole("DeadSessionInterval", value, 0, 65535));
    else if (key == "DeadSessionExpires") c.DeadSessionExpires = static_cast<uint16_t>(Whole("DeadSessionExpires", value, 0, 65535));
    else if (key == "MaxDeadSessions") c.MaxDeadSessions = static_cast<uint16_t>(Whole("MaxDeadSessions", value, 0, 65535));
    else if (key == "TempDirectory") c.TempDirectory = value;
    else if (key == "AuthorizedAddresses") c.AuthorizedAddresses = SplitCommas(value);
    else if (key == "BlockedAddresses") c.BlockedAddresses = SplitCommas(value);
    else return false;
    remote.ModifyRemoteConfig(c);
  } else if (operation == "log") {
    const int32_t count = remote.GetRemoteLogCount();
    // The count asked for is capped at the number of records there are. The minimum is taken in 64
    // bits because the two values differ in type, and the result fits int32_t since it cannot
    // exceed count.
    const int32_t shown = a.empty() ? count : static_cast<int32_t>(std::min<int64_t>(count, Whole("the count", a[0], 0, kMaxInt32)));
    // Record numbers start at 1 and the last ones are shown in ascending order: with 10 records
    // and 3 wanted, the loop runs from 8 to 10. With an empty log it starts at 1, above the count
    // of 0, and prints nothing.
    for (int32_t number = count - shown + 1; number <= count; ++number) {
      nuxtor::TDataLogRecord record;
      remote.GetRemoteLogRecord(number, record);
      std::cout << int(record.Category) << " " << int(record.EventType) << " " << record.Text << " "
                << record.ClientUser << " " << record.ClientAddress << "\n";
    }
  } else if (operation == "sessions") {
    // No session count is asked for; numbers are tried from 1 upwards until the server has no
    // session under that number. The number is only a position in this listing. The id printed
    // first is a separate value.
    for (int32_t number = 1;; ++number) {
      int32_t id = 0;
      double created = 0, last_connected = 0;
      std::string user, address, last_address;
      bool encrypted = false;
      if (!remote.GetRemoteSessionInfo(number, id, created, last_connected, user, address, encrypted, last_address)) {
        break;
      }
      std::cout << id << " " << user << " " << (address.empty() ? "-" : address) << " " << last_address
                << (encrypted ? " encrypted" : "") << "\n";
    }
  } else if (operation == "disconnect-session" && need(1)) {
    std::cout << (remote.DisconnectRemoteSession(static_cast<int32_t>(Whole("the session", a[0], 0, kMaxInt32))) ? "disconnected" : "not found") << "\n";
  } else if (operation == "remove-session" && need(1)) {
    std::cout << (remote.RemoveRemoteSession(static_cast<int32_t>(Whole("the session", a[0], 0, kMaxInt32))) ? "removed" : "not found") << "\n";
  } else {
    return false;
  }
  return true;
}

// Arguments are checked before the engine is touched, so a malformed address costs no password
// prompt and no connection.
int ServerAdmin(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    std::cerr << "usage: nxtool server-admin <address>:<port> <user> <operation> [arguments]\noperations: "
              << kOperations << "\n";
    return 2;
  }
  const std::optional<nxtool::ServerAddress> server = nxtool::ParseServerAddress(args[0]);
  if (!server) {
    std::cerr << "server-admin: the server is <address>:<port>, the port a whole number from 1 to 65535\n";
    return 2;
  }
  nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  nuxtor::InstallRemoteClient(engine);
  // Created outside the try block so that the handlers below can still reach the session to log
  // out.
  auto session = std::make_unique<TDataSession>(&engine);
  try {
    session->SetIsRemote(true);
    session->SetAddress(server->Address);
    session->SetIsEncrypted(true);
    // A variable that is set but empty still counts as set and replaces the transport password.
    if (const char* transport = std::getenv("NUXTOR_ENCRYPTION_PASSWORD")) session->SetEncryptPassword(transport);
    TRemoteSession& remote = session->Remote();
    remote.SetPort(server->Port);
    remote.SetUserName(args[1]);
    remote.SetPassword(nxtool::Secret("NUXTOR_PASSWORD", "Password: "));
    remote.Connect();
    remote.Login();
    // The first three arguments are the server, the user and the operation, so a[0] in Run is the
    // first word after the operation. The size check at the top keeps begin() + 3 within the
    // vector.
    const bool known = Run(remote, args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    // The logout comes before the result is looked at, so a wrong use also ends the session
    // properly.
    remote.Logout();
    if (!known) {
      std::cerr << "server-admin: unknown operation or missing arguments\noperations: " << kOperations << "\n";
      return 2;
    }
  } catch (const BadArgument& error) {
    // This handler has to stand before the general one: BadArgument is a std::exception too and
    // would otherwise end with exit code 1.
    session->Remote().Logout();
    std::cerr << "server-admin: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 2;
  } catch (const std::exception& error) {
    session->Remote().Logout();
    std::cerr << "server-admin: " << nuxtor::ErrorTextInCodePage(error) << "\n";
    return 1;
  }
  return 0;
}

NXTOOL_COMMAND("server-admin", "<address>:<port> <user> <operation> [arguments]  (password from NUXTOR_PASSWORD or a prompt)", ServerAdmin);

}  // namespace
