// nxserver: runs the database engine as a database server.
//
//   nxserver <settings-file>
//
// The settings file holds "key = value" lines named after TServerSettings
// (ServerName, Description, MainAddress, MainPort, MainThreadCacheSize,
// AdminAddress, AdminPort, AdminThreadCacheSize, EncryptedOnly,
// EncryptionPassword, ConfigFileName, ConfigPassword) plus LockFileName,
// LogFile, LoginFailureDelay (milliseconds), EventsDirectory and
// ScheduledEventInterval (milliseconds between checks for due events, 60000
// unless a test shortens it). Relative paths are taken from the settings
// file's folder. A file that holds a password must not be readable by group
// or others.
//
// A due scheduled event runs the program of the events directory named
// after the event (a plain file name, started without a shell, standard
// input from /dev/null and standard output onto standard error); it
// completed when the program ends with 0. Without EventsDirectory no event
// completes. SIGTERM ends the programs still running before the server stops.
//
// Once listening it prints "main <address>:<port>" and "admin
// <address>:<port>" (port 0 in the settings: the port the system chose).
// Each log record is appended to the log file in its 416-byte form and
// written as a line to standard error. SIGTERM or SIGINT stops the
// listeners, writes the configuration and ends with 0, or with 1 when the
// configuration could not be written (its changes are then lost; a folder
// that takes no new file is warned of at the start).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/cursor/restored_table_check.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_log.h"
#include "engine/sql/expression_engine_services.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_engine.h"

namespace {

using nuxtor::TDataLogRecord;

constexpr std::string_view kPublishedPassword = "quorbantixy";

struct TLogFile {
  std::mutex Section;
  std::string FileName;
  // Set once the listeners stopped: a configuration error logged from then
  // on is the last write failing, and the changes since the last good write
  // are lost.
  bool Stopping = false;
  bool ConfigurationLost = false;
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

void AppendRecord(void* client, const TDataLogRecord& record) {
  auto* log = static_cast<TLogFile*>(client);
  std::array<uint8_t, nuxtor::kLogRecordSize> area{};
  nuxtor::WriteLogRecord(area, record);
  std::lock_guard lock(log->Section);
  if (log->Stopping && record.Category == nuxtor::lcError && record.EventType == nuxtor::leConfiguration) {
    log->ConfigurationLost = true;
  }
  if (!log->FileName.empty()) {
    const int fd = ::open(log->FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::write(fd, area.data(), area.size()) != static_cast<ssize_t>(area.size())) {
        std::fprintf(stderr, "nxserver: cannot write to the log file %s\n", log->FileName.c_str());
      }
      ::close(fd);
    }
  }
  // The record's texts are the engine's Windows-1252; the terminal reads UTF-8.
  static const char* const kCategories[] = {"information", "warning", "error"};
  std::fprintf(stderr, "%s\t%s\tuser=%s\taddress=%s\tsession=%d\n", kCategories[record.Category % 3],
               nuxtor::AnsiToUtf8(record.Text).c_str(), nuxtor::AnsiToUtf8(record.ClientUser).c_str(),
               nuxtor::AnsiToUtf8(record.ClientAddress).c_str(), record.ClientSession);
}

void CountRecords(void* client, int32_t& count) {
  auto* log = static_cast<TLogFile*>(client);
  std::lock_guard lock(log->Section);
  std::error_code error;
  const auto size = std::filesystem::file_size(log->FileName, error);
  count = error ? 0 : static_cast<int32_t>(size / nuxtor::kLogRecordSize);
}

// Records are numbered from 1; any other number leaves the record empty.
void ReadRecord(void* client, int32_t number, TDataLogRecord& record) {
  auto* log = static_cast<TLogFile*>(client);
  if (number < 1) return;
  std::lock_guard lock(log->Section);
  const int fd = ::open(log->FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::array<uint8_t, nuxtor::kLogRecordSize> area{};
  const off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(area.size());
  if (::pread(fd, area.data(), area.size(), offset) == static_cast<ssize_t>(area.size())) {
    try {
      record = nuxtor::ReadLogRecord(area);
    } catch (const std::exception&) {
      record = TDataLogRecord();
    }
  }
  ::close(fd);
}

// The programs of scheduled events.
struct TEventPrograms {
  std::filesystem::path Directory;
  std::mutex Section;                 // guards the two below
  std::set<pid_t> Running;            // programs not yet waited for
  bool Stopping = false;              // the server stops: start no more
  std::condition_variable Ended;      // a program was waited for
};

// A name that stays inside the events directory: no separator, no NUL.
bool IsPlainFileName(std::string_view name) {
  constexpr std::string_view kForbidden("/\\\0", 3);
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kForbidden) == std::string_view::npos;
}

// The engine's scheduled-event hook: runs the event's program and waits
// for it. A program that cannot start raises, so the log says why.
void RunEventProgram(void* client, std::string_view event_name, bool& completed) {
  auto* programs = static_cast<TEventPrograms*>(client);
  if (!IsPlainFileName(event_name)) throw std::runtime_error("the event name is not a plain file name");
  std::string program = (programs->Directory / std::string(event_name)).string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  // The server blocks its stop signals in every thread; the program must not
  // inherit that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // A group of its own, so that stopping reaches the programs it starts too.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  char* arguments[] = {program.data(), nullptr};
  pid_t pid = -1;
  int error = 0;
  {
    std::lock_guard lock(programs->Section);
    if (programs->Stopping) {
      error = -1;
    } else {
      error = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
      if (error == 0) programs->Running.insert(pid);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == -1) throw std::runtime_error("the server is stopping");
  if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(programs->Section);
    programs->Running.erase(pid);
  }
  programs->Ended.notify_all();
  completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Asks the running programs and what they started to end (SIGTERM) and,
// after `grace`, ends those still there (SIGKILL); no program starts after
// this.
void StopEventPrograms(TEventPrograms& programs, std::chrono::seconds grace) {
  std::unique_lock lock(programs.Section);
  programs.Stopping = true;
  for (const pid_t pid : programs.Running) kill(-pid, SIGTERM);
  if (!programs.Ended.wait_for(lock, grace, [&] { return programs.Running.empty(); })) {
    for (const pid_t pid : programs.Running) kill(-pid, SIGKILL);
  }
}

// A number setting, whole and within [low, high]; anything else throws.
// (std::stoi alone takes "12abc" as 12.)
int64_t WholeNumber(const std::string& value, int64_t low, int64_t high) {
  std::size_t used = 0;
  const long long number = std::stoll(value, &used);
  if (used != value.size() || number < low || number > high) throw std::out_of_range(value);
  return number;
}

// The configuration is written at each change, under a temporary name in
// its folder renamed over it; a folder that takes no new file loses every
// change, so the administrator hears of it before making one.
void WarnIfConfigurationUnwritable(const std::string& file) {
  const std::filesystem::path path(file);
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return;
  std::cerr << "nxserver: warning: the configuration file " << file << " cannot be written (" << folder << ": "
            << std::strerror(errno) << "); changes made while the server runs are lost when it stops\n";
}

int Fail(const std::string& message) {
  std::cerr << "nxserver: " << message << "\n";
  return 2;
}

}  // namespace

constexpr const char* kUsage =
    "usage: nxserver <settings-file>\n"
    "  The settings file holds \"key = value\" lines: ServerName, Description, MainAddress, MainPort,\n"
    "  MainThreadCacheSize, AdminAddress, AdminPort, AdminThreadCacheSize, EncryptedOnly,\n"
    "  EncryptionPassword, ConfigFileName, ConfigPassword, LockFileName, LogFile, LoginFailureDelay,\n"
    "  EventsDirectory, ScheduledEventInterval. Relative paths start at the settings file's folder.\n"
    "  Prints \"main <address>:<port>\" and \"admin <address>:<port>\" once listening; SIGTERM stops it.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 2) return Fail("usage: nxserver <settings-file> (nxserver --help describes the settings)");
  const std::filesystem::path settings_path = argv[1];
  std::ifstream in(settings_path);
  if (!in) return Fail("cannot read " + settings_path.string());
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("not a \"key = value\" line: " + line);
    values[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
  }
  const auto folder = settings_path.parent_path();
  const auto path_of = [&](const std::string& value) {
    if (value.empty()) return value;
    const std::filesystem::path path(value);
    return path.is_absolute() ? value : (folder / path).string();
  };

  nuxtor::TServerSettings settings;
  std::string lock_file_name(nuxtor::kDefaultLockFileName);
  TLogFile log;
  int32_t login_failure_delay = 1000;
  uint32_t event_interval = 60000;
  TEventPrograms programs;
  constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
  std::string current_key;
  try {
    for (const auto& [key, value] : values) {
      current_key = key;
      const auto port = [&] { return static_cast<int32_t>(WholeNumber(value, 0, 65535)); };
      const auto count = [&] { return static_cast<int32_t>(WholeNumber(value, 0, kMaxInt)); };
      if (key == "ServerName") settings.ServerName = value;
      else if (key == "Description") settings.Description = value;
      else if (key == "MainAddress") settings.MainAddress = value;
      else if (key == "MainPort") settings.MainPort = port();
      else if (key == "MainThreadCacheSize") settings.MainThreadCacheSize = count();
      else if (key == "AdminAddress") settings.AdminAddress = value;
      else if (key == "AdminPort") settings.AdminPort = port();
      else if (key == "AdminThreadCacheSize") settings.AdminThreadCacheSize = count();
      else if (key == "EncryptedOnly") settings.EncryptedOnly = value == "1" || value == "true";
      else if (key == "EncryptionPassword") settings.EncryptionPassword = value;
      else if (key == "ConfigFileName") settings.ConfigFileName = path_of(value);
      else if (key == "ConfigPassword") settings.ConfigPassword = value;
      else if (key == "LockFileName") lock_file_name = value;
      else if (key == "LogFile") log.FileName = path_of(value);
      else if (key == "LoginFailureDelay") login_failure_delay = count();
      else if (key == "EventsDirectory") programs.Directory = path_of(value);
      else if (key == "ScheduledEventInterval") {
        event_interval = static_cast<uint32_t>(WholeNumber(value, 0, std::numeric_limits<uint32_t>::max()));
      } else return Fail("unknown setting " + key);
    }
  } catch (const std::exception&) {
    return Fail(current_key + " = " + values[current_key] + ": not a whole number within its range (a port 0 to 65535)");
  }
  if (settings.ConfigFileName.empty()) settings.ConfigFileName = path_of("dbsrvr.scf");

  const bool holds_password = !settings.EncryptionPassword.empty() || !settings.ConfigPassword.empty();
  struct stat status {};
  if (holds_password && ::stat(settings_path.c_str(), &status) == 0 && (status.st_mode & 077) != 0) {
    return Fail(settings_path.string() + " holds a password and is readable by others: chmod 600 it");
  }
  if (settings.EncryptionPassword.empty() || settings.EncryptionPassword == kPublishedPassword ||
      settings.ConfigPassword.empty() || settings.ConfigPassword == kPublishedPassword) {
    std::cerr << "nxserver: warning: a password is the published default; set EncryptionPassword and "
                 "ConfigPassword\n";
  }

  // Every thread inherits the blocked signals; only sigwait takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  nuxtor::TDatabaseServer* server = nullptr;
  try {
    engine.SetIsServer(true);
    nuxtor::InstallDataServer(engine);
    // Client filters are evaluated here.
    nuxtor::InstallExpressionServices(engine);
    // A restore checks each table it read before putting it in place.
    nuxtor::InstallRestoredTableCheck(engine);
    engine.SetServerLogEventCallback(&log, AppendRecord);
    engine.SetServerLogCountCallback(&log, CountRecords);
    engine.SetServerLogRecordCallback(&log, ReadRecord);
    if (!programs.Directory.empty()) engine.SetServerScheduledEventCallback(&programs, RunEventProgram);
    engine.Initialize(lock_file_name, settings);
    server = dynamic_cast<nuxtor::TDatabaseServer*>(engine.Server());
    if (server == nullptr) return Fail("the engine did not start its server");
    WarnIfConfigurationUnwritable(server->Config().FileName());
    server->SetLoginFailureDelay(login_failure_delay);
    server->SetScheduledEventTimerInterval(event_interval);
    if (server->Config().HasDefaultPassword()) {
      std::cerr << "nxserver: warning: the user Admin still has the published default password; it is "
                   "accepted only from this machine\n";
    }
    engine.StartAdminServer();
    engine.StartMainServer();
    const auto shown = [](const std::string& address) { return address.empty() ? std::string("*") : address; };
    std::cout << "main " << shown(server->MainAddress()) << ":" << server->MainPort() << "\n"
              << "admin " << shown(server->AdminAddress()) << ":" << server->AdminPort() << std::endl;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }

  int received = 0;
  sigwait(&signals, &received);
  StopEventPrograms(programs, std::chrono::seconds(10));
  // The listeners stop first, so that no change comes after the last write:
  // the server's end writes the configuration once more. A change it could
  // not write (the failure is logged, once) stays only in memory, and ends
  // with the server: that is no clean stop.
  const std::string configuration_file = server->Config().FileName();
  for (const auto stop : {&nuxtor::TDataEngine::StopMainServer, &nuxtor::TDataEngine::StopAdminServer}) {
    try {
      (engine.*stop)();
    } catch (const std::exception&) {
      // Logged by the server; the rest of the stop still runs.
    }
  }
  {
    std::lock_guard lock(log.Section);
    log.Stopping = true;
  }
  try {
    engine.Reset();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  bool unsaved = false;
  {
    std::lock_guard lock(log.Section);
    unsaved = log.ConfigurationLost;
  }
  if (unsaved) {
    std::cerr << "nxserver: the configuration could not be written to " << configuration_file
              << "; the changes made since it was last written are lost\n";
    return 1;
  }
  return 0;
}
