// The same table through a local cursor and through nxserver on loopback,
// side by side in one run, with strict change detection on as the
// application runs: a keyed find (request 350), an append (270), and a
// read through record blocks of 100 (1290, then 1270). Items per second
// count records over wall time (the server works in another process), so
// the remote/local ratio of each pair reads directly. Appends go to a
// table of their own: the table that is found in and read stays at its
// 5,000 records, whatever number of appends ran before.
// The server is a child process (an engine serving clients has no client
// sessions of its own); it is started once and stopped at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/remote/client_socket.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/remote_session.h"

namespace {

using namespace nuxtor;

constexpr int32_t kRecords = 5000;
constexpr int32_t kBlock = 100;
constexpr const char* kAdmin = "Admin";
constexpr const char* kAdminPassword = "QWTlerk";

// nxserver as a child, on ports of its choosing.
class ServerChild {
 public:
  explicit ServerChild(const std::string& directory) {
    const std::string settings = directory + "/server.settings";
    {
      std::ofstream out(settings);
      out << "MainAddress = 127.0.0.1\nMainPort = 0\nAdminAddress = 127.0.0.1\nAdminPort = 0\n"
          << "LogFile = server.log\nConfigFileName = dbsrvr.scf\nLockFileName = nuxtor.lck\n";
    }
    std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/nxserver/nxserver")
            .string();
    int lines[2];
    if (pipe(lines) != 0) throw std::runtime_error("no pipe for nxserver");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(lines[1], STDOUT_FILENO);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDERR_FILENO);  // its log: nobody reads it here
      close(lines[0]);
      if (chdir(directory.c_str()) != 0) _exit(127);
      execl(program.c_str(), program.c_str(), settings.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(lines[1]);
    lines_ = fdopen(lines[0], "r");
    // It says "main <address>:<port>" and "admin <address>:<port>".
    char line[1024];
    while ((main_port_ == 0 || admin_port_ == 0) && std::fgets(line, sizeof line, lines_) != nullptr) {
      const std::string text = line;
      const size_t colon = text.rfind(':');
      if (colon == std::string::npos) continue;
      const int value = std::atoi(text.c_str() + colon + 1);
      if (text.rfind("main ", 0) == 0) main_port_ = value;
      if (text.rfind("admin ", 0) == 0) admin_port_ = value;
    }
    if (main_port_ == 0 || admin_port_ == 0) throw std::runtime_error("nxserver did not start: " + program);
  }
  ~ServerChild() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (lines_ != nullptr) fclose(lines_);
  }
  int MainPort() const { return main_port_; }
  int AdminPort() const { return admin_port_; }

 private:
  pid_t pid_ = -1;
  FILE* lines_ = nullptr;
  int main_port_ = 0;
  int admin_port_ = 0;
};

std::unique_ptr<TDataSession> RemoteSession(int port, bool encrypted) {
  auto session = std::make_unique<TDataSession>(DataEngine());
  session->SetIsRemote(true);
  session->SetAddress("127.0.0.1");
  session->SetIsEncrypted(encrypted);
  session->Remote().SetPort(port);
  session->Remote().SetUserName(kAdmin);
  session->Remote().SetPassword(kAdminPassword);
  session->Remote().Connect();
  session->Remote().Login();
  return session;
}

// Two tables of one layout, a local session on their folder and a remote
// one through the server; each session has a cursor on each table.
class Bench {
 public:
  Bench() : directory_(std::filesystem::temp_directory_path() / ("remote_bench_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_ + "/datos");
    if (DataEngine()->Initialized()) DataEngine()->Reset();
    InstallRemoteClient(*DataEngine());
    DataEngine()->Initialize("");
    local_ = std::make_unique<TDataSession>(DataEngine());
    local_->SetStrictChangeDetection(true);
    TDataDirectory* database = local_->OpenDataDirectory("Datos", directory_ + "/datos", false, false, false);
    local_cursor_ = CreateTable(database, "Articulos", kRecords);
    local_append_ = CreateTable(database, "Movimientos", 0);

    server_ = std::make_unique<ServerChild>(directory_);
    auto admin = RemoteSession(server_->AdminPort(), true);
    admin->Remote().AddRemoteDatabase("Datos", "", directory_ + "/datos");
    admin->Remote().Logout();
    remote_ = RemoteSession(server_->MainPort(), false);
    remote_->SetStrictChangeDetection(true);
    TDataDirectory* remote_database = remote_->OpenDataDirectory("Datos", "", false, false, false);
    remote_cursor_ = std::make_unique<TDataCursor>(remote_database);
    remote_cursor_->SetTableName("Articulos");
    remote_cursor_->OpenCursor();
    remote_append_ = std::make_unique<TDataCursor>(remote_database);
    remote_append_->SetTableName("Movimientos");
    remote_append_->OpenCursor();
  }
  ~Bench() {
    remote_append_.reset();
    remote_cursor_.reset();
    if (remote_) remote_->Remote().Logout();
    remote_.reset();
    server_.reset();
    local_append_.reset();
    local_cursor_.reset();
    local_.reset();
    std::filesystem::remove_all(directory_);
  }

  TDataCursor& Cursor(bool remote) { return remote ? *remote_cursor_ : *local_cursor_; }
  TDataCursor& AppendCursor(bool remote) { return remote ? *remote_append_ : *local_append_; }
  int32_t NextKey() { return ++last_key_; }

  // A new table with keys 1 to `records`, open shared as the server's is.
  static std::unique_ptr<TDataCursor> CreateTable(TDataDirectory* database, const char* table_name,
                                                  int32_t records) {
    auto cursor = std::make_unique<TDataCursor>(database);
    cursor->SetTableName(table_name);
    cursor->SetExclusive(true);
    TTableCreateParams params;
    TFieldDefinition code, name;
    code.FieldNum = 1;
    code.FieldName = "Codigo";
    code.DataType = kFieldTypeInteger;
    name.FieldNum = 2;
    name.FieldName = "Nombre";
    name.DataType = kFieldTypeString;
    name.Length = 40;
    params.FieldDefinitions = {code, name};
    params.IndexDefinitions[0].KeyUnique = true;
    params.IndexDefinitions[0].KeyFieldCount = 1;
    params.IndexDefinitions[0].KeyFields[0] = 1;
    cursor->CreateTable(params, false, true);
    for (int32_t key = 1; key <= records; ++key) Append(*cursor, key);
    cursor->CloseCursor();
    cursor->SetExclusive(false);
    cursor->OpenCursor();
    return cursor;
  }

  static void Append(TDataCursor& cursor, int32_t key) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
    cursor.InitRecord(record.data());
    cursor.PutFieldByName("Codigo", record.data(), reinterpret_cast<const uint8_t*>(&key));
    const std::string name = "Articulo de prueba " + std::to_string(key);
    cursor.PutFieldByName("Nombre", record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    cursor.AppendRecord(record.data());
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> local_;
  std::unique_ptr<TDataCursor> local_cursor_;
  std::unique_ptr<TDataCursor> local_append_;
  std::unique_ptr<ServerChild> server_;
  std::unique_ptr<TDataSession> remote_;
  std::unique_ptr<TDataCursor> remote_cursor_;
  std::unique_ptr<TDataCursor> remote_append_;
  int32_t last_key_ = 1000000;
};

Bench& Shared() {
  static Bench* bench = [] {
    auto* made = new Bench();
    std::atexit([] { delete &Shared(); });
    return made;
  }();
  return *bench;
}

void BM_Find(benchmark::State& state) {
  TDataCursor& cursor = Shared().Cursor(state.range(0) != 0);
  std::vector<uint8_t> record(static_cast<size_t>(cursor.GetRecordSize()));
  int32_t key = 0;
  for (auto _ : state) {
    key = key % kRecords + 1;
    cursor.InitRecord(record.data());
    cursor.PutFieldByName("Codigo", record.data(), reinterpret_cast<const uint8_t*>(&key));
    if (!cursor.Find(false, record.data(), 1, false, 0, record.data())) state.SkipWithError("key not found");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "remote" : "local");
}
BENCHMARK(BM_Find)->Arg(0)->Arg(1)->UseRealTime();

void BM_Append(benchmark::State& state) {
  Bench& bench = Shared();
  TDataCursor& cursor = bench.AppendCursor(state.range(0) != 0);
  for (auto _ : state) Bench::Append(cursor, bench.NextKey());
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "remote" : "local");
}
BENCHMARK(BM_Append)->Arg(0)->Arg(1)->UseRealTime();

// Every record of the table, a block of 100 at a time.
void BM_ReadBlocks(benchmark::State& state) {
  TDataCursor& cursor = Shared().Cursor(state.range(0) != 0);
  std::vector<uint8_t> records(static_cast<size_t>(cursor.GetRecordSize()) * kBlock);
  std::vector<uint8_t> bookmarks(static_cast<size_t>(cursor.GetBookmarkSize()) * kBlock);
  int64_t read = 0;
  for (auto _ : state) {
    int32_t count = kBlock;
    cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    read += count;
    while (count == kBlock) {
      cursor.ReadNextRecordBlock(count, records.data(), bookmarks.data());
      read += count;
    }
  }
  state.SetItemsProcessed(read);
  state.SetLabel(state.range(0) != 0 ? "remote" : "local");
}
BENCHMARK(BM_ReadBlocks)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

// Measured in Release on loopback (8 virtual processors, load average 4 to
// 5, median of 3 repetitions, three runs): find 1.5 µs local, 11.8 µs
// remote, 7.5 times; append 14.6 µs local, 26.3 µs remote, 1.8 times;
// blocks of 100 4.9 M records/s local, 2.5 M/s remote, 1.9 times. Each
// operation is one request and one reply. Before the readers looked for
// their bytes before sleeping, every round trip paid two wake-ups of a
// sleeping thread (some 40 to 80 µs on this machine): 40, 7.4 and 6.5
// times. What is left is the kernel's loopback path (a bare round trip
// of these sizes takes 7 to 12 µs here) and, for blocks, the packing on
// both sides; the server's own work is the local cursor's.
