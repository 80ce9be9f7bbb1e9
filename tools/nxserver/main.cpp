// nxserver: runs the database engine as a database server.
//
//   nxserver <settings-file>
//
// The settings file holds "key = value" lines named after TServerSettings
// (ServerName, Description, MainAddress, MainPort, MainThreadCacheSize,
// AdminAddress, AdminPort, AdminThreadCacheSize, EncryptedOnly,
// EncryptionPassword, ConfigFileName, ConfigPassword) plus LockFileName,
// LogFile and LoginFailureDelay (milliseconds). Relative paths are taken
// from the settings file's folder. A file that holds a password must not be
// readable by group or others.
//
// Once listening it prints "main <address>:<port>" and "admin
// <address>:<port>" (port 0 in the settings: the port the system chose).
// Each log record is appended to the log file in its 416-byte form and
// written as a line to standard error. SIGTERM or SIGINT stops the
// listeners, writes the configuration and ends with 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include "engine/remote/data_server.h"
#include "engine/remote/server_log.h"
#include "engine/storage/data_engine.h"

namespace {

using nuxtor::TDataLogRecord;

constexpr std::string_view kPublishedPassword = "quorbantixy";

struct TLogFile {
  std::mutex Section;
  std::string FileName;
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
  if (!log->FileName.empty()) {
    const int fd = ::open(log->FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::write(fd, area.data(), area.size()) != static_cast<ssize_t>(area.size())) {
        std::fprintf(stderr, "nxserver: cannot write to the log file %s\n", log->FileName.c_str());
      }
      ::close(fd);
    }
  }
  static const char* const kCategories[] = {"information", "warning", "error"};
  std::fprintf(stderr, "%s\t%s\tuser=%s\taddress=%s\tsession=%d\n", kCategories[record.Category % 3],
               record.Text.c_str(), record.ClientUser.c_str(), record.ClientAddress.c_str(), record.ClientSession);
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

int Fail(const std::string& message) {
  std::cerr << "nxserver: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: nxserver <settings-file>");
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
  try {
    for (const auto& [key, value] : values) {
      if (key == "ServerName") settings.ServerName = value;
      else if (key == "Description") settings.Description = value;
      else if (key == "MainAddress") settings.MainAddress = value;
      else if (key == "MainPort") settings.MainPort = std::stoi(value);
      else if (key == "MainThreadCacheSize") settings.MainThreadCacheSize = std::stoi(value);
      else if (key == "AdminAddress") settings.AdminAddress = value;
      else if (key == "AdminPort") settings.AdminPort = std::stoi(value);
      else if (key == "AdminThreadCacheSize") settings.AdminThreadCacheSize = std::stoi(value);
      else if (key == "EncryptedOnly") settings.EncryptedOnly = value == "1" || value == "true";
      else if (key == "EncryptionPassword") settings.EncryptionPassword = value;
      else if (key == "ConfigFileName") settings.ConfigFileName = path_of(value);
      else if (key == "ConfigPassword") settings.ConfigPassword = value;
      else if (key == "LockFileName") lock_file_name = value;
      else if (key == "LogFile") log.FileName = path_of(value);
      else if (key == "LoginFailureDelay") login_failure_delay = std::stoi(value);
      else return Fail("unknown setting " + key);
    }
  } catch (const std::exception&) {
    return Fail("a number setting holds no number");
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
  try {
    engine.SetIsServer(true);
    nuxtor::InstallDataServer(engine);
    engine.SetServerLogEventCallback(&log, AppendRecord);
    engine.SetServerLogCountCallback(&log, CountRecords);
    engine.SetServerLogRecordCallback(&log, ReadRecord);
    engine.Initialize(lock_file_name, settings);
    auto* server = dynamic_cast<nuxtor::TDatabaseServer*>(engine.Server());
    if (server == nullptr) return Fail("the engine did not start its server");
    server->SetLoginFailureDelay(login_failure_delay);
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
  try {
    engine.Reset();
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return 0;
}
