// One request to the admin listener's thread of a logged-in administrator:
// whatever the code and the items, the thread answers with one reply (an
// error reply for anything malformed or refused; none to a ping) and
// neither reads nor writes outside its buffers. A user session of the main
// listener is logged in too, for the session requests to find (1190-1230).
// Whatever a request changed in the server's configuration (users,
// databases, procedures, events, addresses) is put back after it, so the
// fixture's user can always log in again. The server makes the folder a
// database or the temporary folder names: those paths are kept inside the
// fixture's folder, so no run makes folders elsewhere on the machine.
// Seeds: tests/fuzz/admin_request_seeds/.
// Input: a flags byte (bit 0 deflate; the admin listener takes only
// enciphered connections), the request code (2 bytes), then items: a length byte (255: the next two
// bytes are the length) and that many bytes each.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/remote/data_server.h"
#include "engine/remote/server_configuration.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_engine.h"
#include "tests/fuzz/fuzz_fixture.h"
#include "tests/fuzz/server_connection.h"

namespace {

using namespace nuxtor;

using AdminConnection = fuzz_server::TConnection<TAdminThread>;
using UserConnection = fuzz_server::TConnection<TServerThread>;

struct Fixture {
  Fixture() {
    folder = std::filesystem::temp_directory_path() / ("admin_request_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    server = &fuzz_server::StartServer(folder);
    Configure();
    admin = std::make_unique<AdminConnection>(*server, true, "fuzz-admin", "fuzz", "fuzz");
  }

  // The configuration as the fixture made it: the defaults, this folder as
  // the temporary one, the administrator "fuzz". Kept as a copy of its file
  // and read back after each input (hashing the passwords anew each time
  // would take most of the run).
  void Configure() {
    TServerConfiguration& config = server->Config();
    config.SetDefault();
    TServerConfig values;
    config.GetServer(values);
    values.TempDirectory = folder;
    config.ModifyServer(values);
    TServerUser user;
    user.Password = "fuzz";
    user.IsAdministrator = true;
    user.MaxConnections = 1000;
    config.AddUser("fuzz", user);
    CopyFile(config.FileName(), folder + "/fixture.scf");
  }
  // The fuzzer's per-input alarm (SIGALRM, without SA_RESTART) can break
  // the copy off with EINTR: it is tried again.
  static void CopyFile(const std::string& from, const std::string& to) {
    for (;;) {
      std::error_code error;
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
      if (!error) return;
      if (error != std::errc::interrupted) throw std::filesystem::filesystem_error("copy", from, to, error);
    }
  }
  void Restore() {
    TServerConfiguration& config = server->Config();
    CopyFile(folder + "/fixture.scf", config.FileName());
    config.ReadFromFile();
  }

  // The connection threads end before the engine that serves them.
  ~Fixture() {
    admin.reset();
    user.reset();
    DataEngine()->Reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  AdminConnection& Pick() {
    if (!admin->Alive()) {
      admin.reset();
      admin = std::make_unique<AdminConnection>(*server, true, "fuzz-admin", "fuzz", "fuzz");
    }
    // An administrator may disconnect or remove the user's session.
    if (!user || !user->Alive()) {
      user.reset();
      user = std::make_unique<UserConnection>(*server, false, "fuzz-user", "fuzz", "fuzz");
    }
    return *admin;
  }

  std::string folder;  // the configuration and the temporary folder
  TDatabaseServer* server = nullptr;  // the engine's
  std::unique_ptr<AdminConnection> admin;
  std::unique_ptr<UserConnection> user;
};

// A path item of the request as a folder inside `folder`: only its letters
// and digits are kept.
void Confine(std::vector<std::vector<uint8_t>>& items, size_t index, const std::string& folder) {
  if (index >= items.size()) return;
  std::string path = folder + "/";
  for (uint8_t c : items[index]) {
    if (std::isalnum(c) != 0 && path.size() < folder.size() + 40) path += static_cast<char>(c);
  }
  items[index].assign(path.begin(), path.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz_server::TRequest> request = fuzz_server::ParseRequest(data, size);
  // 1110 would open the main listener on a real port.
  if (!request || request->Code == 1110) return 0;
  Fixture& fixture = ProcessFixture<Fixture>();
  // A database's path (910, 920) and the temporary folder (1050).
  if (request->Code == 910 || request->Code == 920) Confine(request->Items, 2, fixture.folder);
  if (request->Code == 1050) Confine(request->Items, 6, fixture.folder);
  fixture.Pick().Exchange(*request);
  fixture.Restore();
  return 0;
}
