// The database server's settings file (users, databases, procedures,
// events, address patterns) lies on the server's disk, written over by a
// crash or by hand: whatever it holds, the server reads its settings, or
// starts with no users and refuses every login; only a listed user logs
// in; every user it lists is there, and the settings it read, saved, read
// back to the same users.
// Input: a mode byte, then the bytes: mode 0 the file as it lies on disk,
// mode 1 the plain body, deflated and enciphered here with the settings'
// key as the server writes it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/remote/server_configuration.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/md5.h"
#include "engine/storage/server_services.h"

namespace {

namespace fs = std::filesystem;
using namespace nuxtor;

constexpr const char* kPassword = "clave de prueba";
constexpr size_t kMaxInput = 1 << 16;

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The users' list and each user, as the administration requests list them.
std::vector<std::string> Users(TServerConfiguration& config) {
  TNameList names;
  config.GetUserList(names);
  std::vector<std::string> users;
  for (const std::string& name : names) {
    TServerUser user;
    if (!config.GetUser(name, user)) std::abort();  // a listed user is there
    users.push_back(name + "|" + user.Password + "|" + user.Description + "|" +
                    std::to_string(user.IsAdministrator) + "|" + std::to_string(user.MaxConnections));
  }
  return users;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  TDataEngine& engine = *DataEngine();
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvo_servidor_XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 0;
  const std::string file = folder + "/servidor.scf";
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (data[0] % 2 == 1) {
    std::vector<uint8_t> deflated = engine.Compress(bytes.data(), bytes.size(), 9);
    const TMD5Digest key = MD5String(kPassword);
    void* state = nullptr;
    uint32_t state_size = 0;
    engine.CryptoInit(key.data(), static_cast<uint32_t>(key.size()), state, state_size);
    engine.Encrypt(state, deflated.data(), static_cast<uint32_t>(deflated.size()));
    std::free(state);
    bytes.assign(8, 0);
    WriteI64(bytes, 0, kConfigFileVersion);
    bytes.insert(bytes.end(), deflated.begin(), deflated.end());
  }
  WriteAll(file, bytes);

  const auto quiet = [](uint8_t, std::string_view) {};
  {
    TServerConfiguration config(&engine, quiet);
    config.SetFileName(file);
    config.SetPassword(kPassword);
    config.ReadFromFile();
    const std::vector<std::string> users = Users(config);
    // Only a listed user logs in. (Denied logins stop the other users at the
    // connection, not here: an administrator may still come in and mend the
    // settings, so a file that denies logins and lists the administrator
    // lets the administrator in.)
    const std::string admin_prefix = std::string(kDefaultAdminUser) + "|";
    const bool admin_listed = std::any_of(users.begin(), users.end(),
                                          [&](const std::string& u) { return u.starts_with(admin_prefix); });
    if (!admin_listed && config.LoginUser(kDefaultAdminUser, kDefaultAdminPassword, true)) std::abort();
    config.CheckIPAddress("127.0.0.1");
    std::string path;
    config.CheckForDatabase(kDefaultAdminUser, "Memory", path);
    TNameList list;
    config.GetDatabaseList(kDefaultAdminUser, true, list);
    config.GetProcedureList(kDefaultAdminUser, true, list);
    if (!config.DenyLogins() && !users.empty()) {
      // A user saved unchanged writes the file back (the old one goes to
      // the backup); it reads again to the same users.
      const std::string name = users.front().substr(0, users.front().find('|'));
      TServerUser same;
      if (!config.GetUser(name, same)) std::abort();
      config.ModifyUser(name, same);
      TServerConfiguration again(&engine, quiet);
      again.SetFileName(file);
      again.SetPassword(kPassword);
      again.ReadFromFile();
      if (Users(again) != users) std::abort();
    }
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
