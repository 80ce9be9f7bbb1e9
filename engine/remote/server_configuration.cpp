// The server configuration: its rights checks, its lists and its file.
#include "engine/remote/server_configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/remote/server_password.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/md5.h"
#include "engine/storage/os_layer.h"
#include "engine/storage/pattern_match.h"

namespace nuxtor {

namespace {

constexpr uint8_t kLogError = 2;
constexpr std::string_view kDefaultPassword = "quorbantixy";
// ReadFile refuses a version stamp below this one. The three numbers after it gate sections inside
// ParseBody, so changing any of them changes how existing files are cut up.
constexpr int64_t kVersionFormat400 = 40000;
constexpr int64_t kVersionProcedures = 40400;  // present above this
// This limit and the next are inclusive, unlike kVersionProcedures: a file stamped exactly 42200
// already carries a description for each database.
constexpr int64_t kVersionDatabaseDescription = 42200;
constexpr int64_t kVersionProcedureDescription = 42300;
// Inflated bodies beyond this are damage, not configuration.
constexpr size_t kMaxBodySize = 64 * 1024 * 1024;

// Folds byte by byte. The cast to unsigned char is required because std::tolower is undefined for
// the negative values a plain char can hold.
std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Configured paths may use either separator, while on Linux a backslash is an ordinary file name
// character. "data\sales" becomes "data/sales" and so names two levels instead of one oddly named
// entry.
std::string SlashesForward(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Swaps the extension only for .scf files, in any case: "server.scf" gives "server.scb", while
// "server.cfg" gives "server.cfg.scb". ReadFromFile and WriteToFile both depend on this name, so
// it must give the same answer for the same file.
std::string BackupNameOf(const std::string& file_name) {
  const std::filesystem::path path(file_name);
  if (SameTextIgnoringCase(path.extension().string(), ".scf")) {
    return std::filesystem::path(path).replace_extension(".scb").string();
  }
  return file_name + ".scb";
}

// The in-memory body while writing.
class TBodyWriter {
 public:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    FBody.insert(FBody.end(), p, p + size);
  }
  void U8(uint8_t value) { FBody.push_back(value); }
  // The numeric writers go through the byte order helpers, so the layout of the file is set there
  // and must match the Read functions TBodyReader uses.
  void U16(uint16_t value) {
    uint8_t b[2];
    WriteU16(b, 0, value);
    Bytes(b, 2);
  }
  void I32(int32_t value) {
    uint8_t b[4];
    WriteI32(b, 0, value);
    Bytes(b, 4);
  }
  void U32(uint32_t value) {
    uint8_t b[4];
    WriteU32(b, 0, value);
    Bytes(b, 4);
  }
  void Double(double value) {
    uint8_t b[8];
    WriteDouble(b, 0, value);
    Bytes(b, 8);
  }
  // A 32-bit length and then the bare bytes, with no terminator: "abc" takes seven bytes and an
  // empty text takes four. Embedded zero bytes survive because the reader goes by the length.
  void String(std::string_view text) {
    I32(static_cast<int32_t>(text.size()));
    Bytes(text.data(), text.size());
  }
  // A fixed-width field from a text, zero-filled.
  void Fixed(std::string_view text, size_t width) {
    // Text beyond the width is cut off and missing bytes become zero, so the field has the same
    // size whatever the input: "ab" at width 4 gives 'a', 'b', 0, 0.
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  // Hands out the buffer by reference so that BuildBody can move it out instead of copying it.
  std::vector<uint8_t>& Body() { return FBody; }

 private:
  std::vector<uint8_t> FBody;
};

// Reads a body; every read is bounds-checked and raises 15002 past the end.
class TBodyReader {
 public:
  // Keeps a reference to the body, not a copy, so the vector must outlive the reader.
  explicit TBodyReader(const std::vector<uint8_t>& body) : FBody(body) {}
  // Every read passes through here. FPos never exceeds the size, so the subtraction cannot wrap,
  // whereas FPos + size could for a huge size. With 10 bytes and FPos at 8, Take(2) succeeds and
  // Take(3) raises.
  const uint8_t* Take(size_t size) {
    if (size > FBody.size() - FPos) NUXTORError(NUXTOR_UNCOMPRESS);
    const uint8_t* p = FBody.data() + FPos;
    FPos += size;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return ReadU16(std::span<const uint8_t>(Take(2), 2), 0); }
  int32_t I32() { return ReadI32(std::span<const uint8_t>(Take(4), 4), 0); }
  uint32_t U32() { return ReadU32(std::span<const uint8_t>(Take(4), 4), 0); }
  double Double() { return ReadDouble(std::span<const uint8_t>(Take(8), 8), 0); }
  // A negative count must be caught before it is used as a size, where it would turn into an
  // enormous unsigned number. An overlarge positive count needs no check here: the reads that
  // follow it run into the end of the body and raise.
  int32_t Count() {
    const int32_t count = I32();
    if (count < 0) NUXTORError(NUXTOR_UNCOMPRESS);
    return count;
  }
  // Take checks the length against the remaining bytes before the string is built, so a damaged
  // length cannot cause a large allocation.
  std::string String() {
    const int32_t length = Count();
    const uint8_t* p = Take(static_cast<size_t>(length));
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
  }
  // Keeps the zero bytes: the result is exactly width characters long, which flag lookups by
  // position rely on.
  std::string Fixed(size_t width) {
    const uint8_t* p = Take(width);
    return std::string(reinterpret_cast<const char*>(p), width);
  }

 private:
  const std::vector<uint8_t>& FBody;
  size_t FPos = 0;
};

// Now as a TDateTime in local time.
double NowDateTimeLocal() {
  // A TDateTime counts days from 30 December 1899, which makes 1 January 1970 day 25569. The
  // offset from UTC is added before dividing by the seconds of a day: 43200 seconds at one hour
  // east gives 25569 + 46800 / 86400, or 13:00 on that day.
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  return 25569.0 + (static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

// A file that cannot be opened raises the same error as a damaged one, so ReadFromFile handles a
// missing backup and a broken backup alike.
std::vector<uint8_t> ReadWholeFile(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  if (!in) NUXTORError(NUXTOR_UNCOMPRESS);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// Writes `bytes` to a temporary name beside `file_name`, flushes it to disk
// and renames it over `file_name`, mode 0600. Raises with the errno text.
void ReplaceFile(const std::string& file_name, const std::vector<uint8_t>& bytes) {
  // The temporary file sits in the same directory so that the rename stays within one file system,
  // where it replaces the target in a single step. A reader sees the old contents or the new ones,
  // not a mixture.
  const std::string temporary = file_name + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  size_t written = 0;
  int error = 0;
  // A write may accept fewer bytes than offered, so the loop continues from the count reached so
  // far. An interrupted call is simply repeated.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename. In the other order a crash could leave the final
  // name pointing at contents that were not yet stored.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  // Each step runs only if no earlier one failed, and the first error number is kept in a variable
  // because the clean-up calls may overwrite errno.
  if (error == 0 && ::rename(temporary.c_str(), file_name.c_str()) != 0) error = errno;
  // On failure the target has not been touched; only the temporary file is removed.
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw std::runtime_error(std::strerror(error));
  }
}

}  // namespace

// Orders names by their lower-case bytes. Names that differ only in case are equivalent, so a map
// using this order holds "Sales" and "SALES" as one entry, and finds it by either spelling.
bool TCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

// Sets up the file key and the temporary directory but reads no file; the lists are filled by
// ReadFromFile or SetDefault. The key is the 16-byte MD5 digest of the password, kept in FKey for
// both reading and writing.
TServerConfiguration::TServerConfiguration(TDataEngine* engine, TConfigurationLog log)
    : FEngine(engine), FLog(std::move(log)), FTemporaryDirectory(OSGetTempDirectory()) {
  FPassword = std::string(kDefaultPassword);
  const TMD5Digest digest = MD5String(FPassword);
  FKey.assign(digest.begin(), digest.end());
}

TServerConfiguration::~TServerConfiguration() = default;

// Changes the key for later reads and writes but leaves the file on disk as it is, so the password
// has to be set before ReadFromFile. The configuration is not marked dirty here.
void TServerConfiguration::SetPassword(std::string_view password) {
  std::lock_guard lock(FSection);
  // A password that differs only in case counts as the current one, and the key stays the same.
  if (SameTextIgnoringCase(password, FPassword)) return;
  FPassword = std::string(password);
  const TMD5Digest digest = MD5String(FPassword);
  FKey.assign(digest.begin(), digest.end());
}

// Takes no lock, so the caller must hold FSection. The file name, the key and the dirty and
// damaged flags are left alone, because ReadFromFile still needs them after clearing.
void TServerConfiguration::Clear() {
  FAuthorizedAddresses.clear();
  FBlockedAddresses.clear();
  FDenyLogins = false;
  FMaxConnections = 100;
  FTimeout = 300;
  FDeadSessionInterval = 30;
  FDeadSessionExpires = 43200;
  FMaxDeadSessions = 64;
  FTemporaryDirectory = OSGetTempDirectory();
  FUsers.clear();
  FDatabases.clear();
  FProcedures.clear();
  FEvents.clear();
}

// Builds the configuration of a server that has no file yet. It is not marked dirty, so it reaches
// the disk only once something changes.
void TServerConfiguration::SetDefault() {
  // ReadFromFile already holds this lock when it calls here, as several rights checks do when they
  // call CheckForAdministrator. FSection must therefore stay a recursive mutex.
  std::lock_guard lock(FSection);
  Clear();
  // CheckIPAddress refuses everyone when the authorized list is empty, so a new server needs this
  // pattern to accept clients at all.
  FAuthorizedAddresses.push_back("*");
  TConfigUser admin;
  admin.FullName = "Server Administrator";
  admin.Password = HashServerPassword(kDefaultAdminPassword);
  admin.Description =
      "Default Administrator - For security reasons please remove after establishing existing users and "
      "administrators";
  admin.Administrator = true;
  admin.MaxConnections = 100;
  FUsers[std::string(kDefaultAdminUser)] = admin;
}

// Makes sure the configured directory exists and falls back to the system's one if it cannot be
// made. The fallback is not saved here, but it replaces the field, so the next save writes it.
void TServerConfiguration::CheckTemporaryDirectory() {
  std::lock_guard lock(FSection);
  std::error_code error;
  if (std::filesystem::is_directory(FTemporaryDirectory, error)) return;
  // create_directories returns false both on failure and when there was nothing left to create, so
  // the directory is looked at again before giving up on it.
  if (!std::filesystem::create_directories(FTemporaryDirectory, error) &&
      !std::filesystem::is_directory(FTemporaryDirectory, error)) {
    FTemporaryDirectory = OSGetTempDirectory();
  }
}

// Writes the sections in the order ParseBody reads them. Nothing in the body names its fields, so
// adding, removing or moving one needs a higher kConfigFileVersion here and a matching version
// test there.
std::vector<uint8_t> TServerConfiguration::BuildBody() {
  std::lock_guard lock(FSection);
  TBodyWriter w;
  // Each list is a 32-bit count followed by its entries; an empty list is just four zero bytes.
  w.I32(static_cast<int32_t>(FAuthorizedAddresses.size()));
  for (const std::string& pattern : FAuthorizedAddresses) w.String(pattern);
  w.I32(static_cast<int32_t>(FBlockedAddresses.size()));
  for (const std::string& pattern : FBlockedAddresses) w.String(pattern);
  w.U8(FDenyLogins ? 1 : 0);
  w.U16(FMaxConnections);
  w.U16(FTimeout);
  w.U16(FDeadSessionInterval);
  w.U16(FDeadSessionExpires);
  w.U16(FMaxDeadSessions);
  w.String(FTemporaryDirectory);
  w.I32(static_cast<int32_t>(FUsers.size()));
  // The password written is the stored hash. CurConnections is left out because it describes the
  // running server, not its configuration.
  for (const auto& [name, user] : FUsers) {
    w.String(name);
    w.String(user.FullName);
    w.String(user.Password);
    w.String(user.Description);
    w.U8(user.Administrator ? 1 : 0);
    w.U16(user.MaxConnections);
  }
  w.I32(static_cast<int32_t>(FDatabases.size()));
  for (const auto& [name, database] : FDatabases) {
    w.String(name);
    w.String(database.Description);
    w.String(database.Path);
    w.I32(static_cast<int32_t>(database.AuthorizedUsers.size()));
    for (const auto& [pattern, rights] : database.AuthorizedUsers) {
      w.String(pattern);
      w.U32(rights);
    }
  }
  w.I32(static_cast<int32_t>(FProcedures.size()));
  for (const auto& [name, procedure] : FProcedures) {
    w.String(name);
    w.String(procedure.Description);
    w.I32(static_cast<int32_t>(procedure.AuthorizedUsers.size()));
    for (const auto& [pattern, rights] : procedure.AuthorizedUsers) {
      w.String(pattern);
      w.U32(rights);
    }
  }
  w.I32(static_cast<int32_t>(FEvents.size()));
  // InProgress is not written, as a run belongs to the server process that launched it.
  for (const auto& [name, event] : FEvents) {
    w.String(name);
    w.String(event.Description);
    w.U8(event.RunType);
    w.Double(event.StartDate);
    w.Double(event.EndDate);
    w.Double(event.StartTime);
    w.Double(event.EndTime);
    // The high half carries the first two day flags; readers take the
    // flags from the seven bytes that follow.
    const std::string days = event.Days + std::string(7, '\0');
    // With interval 5 and the first two day flags set to 1 this gives 0x01010005, and ParseBody
    // masks it back to 5. The seven zero bytes appended to the local copy make both indexes valid
    // when Days is empty.
    w.U32((static_cast<uint32_t>(event.Interval) & 0xFFFF) | (uint32_t(uint8_t(days[0])) << 16) |
          (uint32_t(uint8_t(days[1])) << 24));
    w.Fixed(event.Days, 7);
    w.Fixed(event.DayOfMonth, 1);
    w.Fixed(event.DayOfWeek, 1);
    w.Fixed(event.Months, 12);
    w.Double(event.LastRun);
  }
  // Body returns a reference, so without the move the whole buffer would be copied.
  return std::move(w.Body());
}

// Mirrors BuildBody, with version tests for fields that older files lack. The old contents are
// cleared first, so a body that ends early leaves a partly filled configuration; ReadFromFile then
// replaces it with the backup or clears it. The caller holds FSection.
void TServerConfiguration::ParseBody(const std::vector<uint8_t>& body, int64_t version) {
  Clear();
  TBodyReader r(body);
  // The count is read once, when the loop is set up, and must be consumed before the first entry.
  // The later loops work the same way.
  for (int32_t i = 0, n = r.Count(); i < n; ++i) FAuthorizedAddresses.push_back(r.String());
  for (int32_t i = 0, n = r.Count(); i < n; ++i) FBlockedAddresses.push_back(r.String());
  FDenyLogins = r.U8() != 0;
  FMaxConnections = r.U16();
  FTimeout = r.U16();
  FDeadSessionInterval = r.U16();
  FDeadSessionExpires = r.U16();
  FMaxDeadSessions = r.U16();
  FTemporaryDirectory = r.String();
  for (int32_t i = 0, n = r.Count(); i < n; ++i) {
    std::string name = r.String();
    TConfigUser user;
    user.FullName = r.String();
    user.Password = r.String();
    // A file written before the hashes holds the password itself.
    if (!IsHashedServerPassword(user.Password)) {
      user.Password = HashServerPassword(user.Password);
      // Tells ReadFromFile that the file still holds readable passwords and has to be rewritten.
      FPasswordsHashedOnRead = true;
    }
    user.Description = r.String();
    user.Administrator = r.U8() != 0;
    // For an older file nothing is consumed here and the field keeps the default of TConfigUser.
    // Reading it anyway would shift every field after it by two bytes.
    if (version >= kVersionUserMaximum) user.MaxConnections = r.U16();
    // If a file lists the same name twice, the later entry replaces the earlier one.
    FUsers[name] = user;
  }
  for (int32_t i = 0, n = r.Count(); i < n; ++i) {
    std::string name = r.String();
    TConfigDatabase database;
    if (version >= kVersionDatabaseDescription) database.Description = r.String();
    database.Path = r.String();
    for (int32_t j = 0, m = r.Count(); j < m; ++j) {
      std::string pattern = r.String();
      database.AuthorizedUsers[pattern] = r.U32();
    }
    FDatabases[name] = std::move(database);
  }
  // The comparison is strict: in a file stamped exactly 40400 the events follow the databases
  // directly, and reading a procedure count there would take the event count instead.
  if (version > kVersionProcedures) {
    for (int32_t i = 0, n = r.Count(); i < n; ++i) {
      std::string name = r.String();
      TConfigProcedure procedure;
      if (version >= kVersionProcedureDescription) procedure.Description = r.String();
      for (int32_t j = 0, m = r.Count(); j < m; ++j) {
        std::string pattern = r.String();
        procedure.AuthorizedUsers[pattern] = r.U32();
      }
      FProcedures[name] = std::move(procedure);
    }
  }
  for (int32_t i = 0, n = r.Count(); i < n; ++i) {
    std::string name = r.String();
    TServerEvent event;
    event.Description = r.String();
    // The value is taken as it comes. IsScheduledEventDue treats an unknown run type as not due,
    // so such an event stays in the list without running.
    event.RunType = r.U8();
    event.StartDate = r.Double();
    event.EndDate = r.Double();
    event.StartTime = r.Double();
    event.EndTime = r.Double();
    // Drops the two day flags packed into the high half, so intervals read from a file lie between
    // 0 and 65535.
    event.Interval = static_cast<int32_t>(r.U32() & 0xFFFF);
    event.Days = r.Fixed(7);
    event.DayOfMonth = r.Fixed(1);
    event.DayOfWeek = r.Fixed(1);
    event.Months = r.Fixed(12);
    event.LastRun = r.Double();
    FEvents[name] = std::move(event);
  }
}

// A file is an 8-byte version in the clear, followed by the compressed and then encrypted body.
// Reading undoes this in reverse: decrypt, inflate, parse. Any failure raises, and ReadFromFile
// decides what to do next. The caller holds FSection.
void TServerConfiguration::ReadFile(const std::string& file_name) {
  const std::vector<uint8_t> bytes = ReadWholeFile(file_name);
  // The version needs 8 bytes; checking first keeps the read and the iterator below within the
  // data.
  if (bytes.size() < 8) NUXTORError(NUXTOR_UNCOMPRESS);
  const int64_t version = ReadI64(bytes, 0);
  // Old plain files use a scrambling we cannot undo: damage, not contents.
  if (version < kVersionFormat400 || version > kConfigFileVersion) NUXTORError(NUXTOR_UNCOMPRESS);
  // Decrypt works in place, so the body is copied out of the constant file bytes first.
  std::vector<uint8_t> body(bytes.begin() + 8, bytes.end());
  void* state = nullptr;
  uint32_t state_size = 0;
  // The state handed back belongs to this method, which frees it on the normal path and when
  // Decrypt raises.
  FEngine->CryptoInit(FKey.data(), static_cast<uint32_t>(FKey.size()), state, state_size);
  try {
    FEngine->Decrypt(state, body.data(), static_cast<uint32_t>(body.size()));
  } catch (...) {
    std::free(state);
    throw;
  }
  std::free(state);
  // Parsing starts after the whole body is inflated, so a file that fails to decrypt or inflate
  // does not disturb the settings in memory.
  const std::vector<uint8_t> inflated = FEngine->Decompress(body.data(), body.size(), kMaxBodySize);
  ParseBody(inflated, version);
}

// Ends in one of four states: defaults if there is no file, the file's contents, the backup's
// contents if the file is damaged, or an empty configuration that denies logins if both fail. A
// damaged file is reported through the log, not by raising.
void TServerConfiguration::ReadFromFile() {
  std::lock_guard lock(FSection);
  // WriteToFile uses this flag to decide whether the current file may become the backup, so a
  // verdict from an earlier read must not linger.
  FFileDamaged = false;
  std::error_code error;
  // A missing file is treated as a first start, not as damage, and the backup is not consulted.
  if (FFileName.empty() || !std::filesystem::exists(FFileName, error)) {
    SetDefault();
    FIsDirty = false;
    return;
  }
  try {
    FPasswordsHashedOnRead = false;
    ReadFile(FFileName);
    FIsDirty = false;
    if (FPasswordsHashedOnRead) {
      // Written twice: the first write keeps the old file, passwords and
      // all, as the backup; the second replaces that too.
      FIsDirty = true;
      WriteToFile();
      // The first write cleared the flag, and WriteToFile returns at once when it is clear. After
      // the first write the file holds hashes and the backup the old passwords; the second copies
      // the hashed file over that backup.
      FIsDirty = true;
      WriteToFile();
    }
    return;
  } catch (const std::exception&) {
  }
  // Keep the damaged file for inspection; the backup stays as it is.
  std::filesystem::copy_file(FFileName, FFileName + ".bad", std::filesystem::copy_options::overwrite_existing,
                             error);
  // Set before the backup is tried, so that the next save leaves the good backup in place instead
  // of copying the damaged file over it.
  FFileDamaged = true;
  const std::string backup = BackupNameOf(FFileName);
  try {
    ReadFile(backup);
    FLog(kLogError, "Configuration file corrupted or invalid, server starting from the backup copy");
    // The next write puts the good contents back into the file.
    FIsDirty = true;
    return;
  } catch (const std::exception&) {
  }
  // No users and new logins denied: the server runs, says why it refuses,
  // and lets nobody in until an administrator puts a good file back.
  Clear();
  // With an empty address list CheckIPAddress would turn away every client. The refusal is meant
  // to come from FDenyLogins instead.
  FAuthorizedAddresses.push_back("*");
  FDenyLogins = true;
  FLog(kLogError,
       "Configuration file and its backup copy corrupted or invalid, server starting without users, "
       "logins denied");
  // A plain WriteToFile must not put this emptied configuration on disk; it takes a real change
  // through Changed to do that.
  FIsDirty = false;
}

// Saves in the order backup, body, compression, encryption, replacement. A failure is logged and
// not raised: the change stays in memory, FIsDirty stays set, and a later call tries again.
void TServerConfiguration::WriteToFile() {
  std::lock_guard lock(FSection);
  // Without a file name the configuration lives in memory alone.
  if (!FIsDirty || FFileName.empty()) return;
  try {
    std::error_code error;
    // A damaged file must never replace a good backup.
    if (!FFileDamaged && std::filesystem::exists(FFileName, error)) {
      // The backup is a byte copy of the file as it stands, made before the new one is written, so
      // it holds the state before this save and the key it was saved with.
      ReplaceFile(BackupNameOf(FFileName), ReadWholeFile(FFileName));
    }
    const std::vector<uint8_t> body = BuildBody();
    // Compression has to come before encryption, as encrypted bytes have no repetition left to
    // compress.
    std::vector<uint8_t> deflated = FEngine->Compress(body.data(), body.size(), 9);
    void* state = nullptr;
    uint32_t state_size = 0;
    FEngine->CryptoInit(FKey.data(), static_cast<uint32_t>(FKey.size()), state, state_size);
    try {
      FEngine->Encrypt(state, deflated.data(), static_cast<uint32_t>(deflated.size()));
    } catch (...) {
      std::free(state);
      throw;
    }
    std::free(state);
    std::vector<uint8_t> bytes(8);
    // The current version is written whatever version was read, so an older file moves to the
    // present layout at its first save.
    WriteI64(bytes, 0, kConfigFileVersion);
    bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    ReplaceFile(FFileName, bytes);
    // Both flags are cleared only after the file has been replaced. From then on the file is good
    // again and may serve as the backup of the next save.
    FIsDirty = false;
    FFileDamaged = false;
  } catch (const std::exception& e) {
    FLog(kLogError, "Server could not save configuration file to disk - " + ErrorTextInCodePage(e));
  }
}

// The last step of each edit, called with FSection still held so that no other edit slips in
// between the change and its save. The flag must be set first, or WriteToFile would do nothing.
// Each call rewrites the whole file, which leaves the backup one save behind.
void TServerConfiguration::Changed() {
  FIsDirty = true;
  WriteToFile();
}

// ---- Checks -------------------------------------------------------------------

bool TServerConfiguration::CheckIPAddress(std::string_view address) {
  std::lock_guard lock(FSection);
  const auto matches = [&](const std::string& pattern) { return MatchString(address, pattern, false, "", false); };
  // At least one authorized pattern must match, so an empty list lets nobody in.
  if (std::none_of(FAuthorizedAddresses.begin(), FAuthorizedAddresses.end(), matches)) return false;
  // The blocked list has the last word: an address that matches both lists is refused.
  return std::none_of(FBlockedAddresses.begin(), FBlockedAddresses.end(), matches);
}

// Checks the name and password and nothing more. Denied logins, the client's address and the
// connection limit have their own methods, which the caller must ask as well.
bool TServerConfiguration::LoginUser(std::string_view user, std::string_view password, bool from_loopback) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  if (it == FUsers.end()) {
    // As long as a known user's check: the time tells no names.
    static const std::string unknown = HashServerPassword("");
    ServerPasswordMatches(unknown, password);
    return false;
  }
  // The stored value is a hash, so the comparison goes through ServerPasswordMatches. The rule
  // that follows applies to any user who has the default password, not just to the default
  // administrator.
  if (!ServerPasswordMatches(it->second.Password, password)) return false;
  // The published password opens the server only to someone on the machine.
  return from_loopback || password != kDefaultAdminPassword;
}

bool TServerConfiguration::CheckForAdministrator(std::string_view user) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  return it != FUsers.end() && it->second.Administrator;
}

// A successful check also takes one of the user's connections, so each true result needs one
// DisconnectUser later. With a maximum of 2 and one connection open, 1 + 1 > 2 is false and the
// count becomes 2; the next call finds 3 > 2 and is refused. A maximum of 0 refuses everyone.
bool TServerConfiguration::CheckUserMaxConnections(std::string_view user) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  if (it == FUsers.end() || it->second.CurConnections + 1 > it->second.MaxConnections) return false;
  ++it->second.CurConnections;
  return true;
}

void TServerConfiguration::DisconnectUser(std::string_view user) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  // A user deleted while connected is not found and is ignored. The test against zero stops a
  // surplus call from pushing the count below it.
  if (it != FUsers.end() && it->second.CurConnections > 0) --it->second.CurConnections;
}

// The first pattern that matches, in the list's own order, decides alone: rights from further
// matches are not added. No match gives 0, meaning no rights. The caller must hold FSection, since
// the list is read in place.
uint32_t TServerConfiguration::Authorize(const TRightsList& list, std::string_view user) {
  for (const auto& [pattern, rights] : list) {
    if (MatchString(user, pattern, false, "", false)) return rights;
  }
  return 0;
}

// Finds where a database lies for a user who may read it. Administrators skip the rights list but
// not the existence check, and path is left untouched when the result is false.
bool TServerConfiguration::CheckForDatabase(std::string_view user, std::string_view database, std::string& path) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  // Rights are a bit mask indexed by the number of the right, so the bit is made by shifting.
  if (!CheckForAdministrator(user) && (Authorize(it->second.AuthorizedUsers, user) & (1u << drRead)) == 0) {
    return false;
  }
  std::error_code error;
  // Paths are stored as configured, and a relative one is resolved here against the process's
  // working directory at the time of the call.
  path = std::filesystem::absolute(it->second.Path, error).string();
  return true;
}

// An administrator gets every right before the database is looked up, so a full mask does not
// prove that the database exists.
uint32_t TServerConfiguration::GetDatabaseRights(std::string_view user, std::string_view database) {
  std::lock_guard lock(FSection);
  if (CheckForAdministrator(user)) return kAllDatabaseRights;
  const auto it = FDatabases.find(std::string(database));
  return it == FDatabases.end() ? 0 : Authorize(it->second.AuthorizedUsers, user);
}

// Bit 0 of the mask is the right to run. An unknown procedure gives false even for an
// administrator, and DoProcedure raises the same error for a missing procedure as for a forbidden
// one.
bool TServerConfiguration::CheckForProcedure(std::string_view user, std::string_view procedure) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  return CheckForAdministrator(user) || (Authorize(it->second.AuthorizedUsers, user) & 1u) != 0;
}

// These getters each copy one value under the lock. Two calls in a row may straddle a
// ModifyServer; GetServer returns all settings from one moment.
bool TServerConfiguration::DenyLogins() {
  std::lock_guard lock(FSection);
  return FDenyLogins;
}
uint16_t TServerConfiguration::MaxConnections() {
  std::lock_guard lock(FSection);
  return FMaxConnections;
}
uint16_t TServerConfiguration::Timeout() {
  std::lock_guard lock(FSection);
  return FTimeout;
}
uint16_t TServerConfiguration::DeadSessionInterval() {
  std::lock_guard lock(FSection);
  return FDeadSessionInterval;
}
uint16_t TServerConfiguration::DeadSessionExpires() {
  std::lock_guard lock(FSection);
  return FDeadSessionExpires;
}
uint16_t TServerConfiguration::MaxDeadSessions() {
  std::lock_guard lock(FSection);
  return FMaxDeadSessions;
}
std::string TServerConfiguration::TemporaryDirectory() {
  std::lock_guard lock(FSection);
  return FTemporaryDirectory;
}
// The stored hash cannot be compared as text, so the default password is tried against it. The
// result is false once the default administrator has been deleted.
bool TServerConfiguration::HasDefaultPassword() {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(kDefaultAdminUser));
  return it != FUsers.end() && ServerPasswordMatches(it->second.Password, kDefaultAdminPassword);
}

// With check_for_administrator false the user is not looked at and every database is listed. With
// it true, an administrator sees all and anyone else sees those with the read right.
void TServerConfiguration::GetDatabaseList(std::string_view user, bool check_for_administrator, TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  const bool all = !check_for_administrator || CheckForAdministrator(user);
  for (const auto& [name, database] : FDatabases) {
    if (all || (Authorize(database.AuthorizedUsers, user) & (1u << drRead)) != 0) list.push_back(name);
  }
}

// Works like GetDatabaseList, but tests bit 0, the same right CheckForProcedure asks for.
void TServerConfiguration::GetProcedureList(std::string_view user, bool check_for_administrator, TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  const bool all = !check_for_administrator || CheckForAdministrator(user);
  for (const auto& [name, procedure] : FProcedures) {
    if (all || (Authorize(procedure.AuthorizedUsers, user) & 1u) != 0) list.push_back(name);
  }
}

// For callers without a time of their own. A run thread clears its mark this way, and the time
// plays no part when clearing.
bool TServerConfiguration::ModifyEventInProgress(std::string_view event, bool in_progress) {
  return ModifyEventInProgress(event, in_progress, NowDateTimeLocal());
}

// Marks or unmarks a run. Marking also records the time that ModifyEventLastRun will later store
// as the last run. Nothing is saved, as the mark matters only while the server runs.
bool TServerConfiguration::ModifyEventInProgress(std::string_view event, bool in_progress, double now) {
  // Events with these RunType values count from the moment of launch; the others count from the
  // opening of their time window.
  constexpr uint8_t kHourly = 1, kMinute = 5;
  std::lock_guard lock(FSection);
  const auto it = FEvents.find(std::string(event));
  if (it == FEvents.end()) return false;
  it->second.InProgress = in_progress;
  if (in_progress) {
    double start = now;
    if (it->second.RunType != kHourly && it->second.RunType != kMinute) {
      // Using the window's opening keeps the schedule from drifting: a daily event launched 30
      // seconds late would otherwise be due 30 seconds later each day. It also fits the monthly
      // rule, where a last run equal to today's opening is no longer due.
      const double today = std::floor(now);
      const double start_of_day = it->second.StartTime - std::floor(it->second.StartTime);
      // With the window opening at 06:00 (0.25) and now at 45000.5, the start is 45000.25. At
      // 45000.125 today's window has not opened yet, so the start is the previous day's opening,
      // 44999.25.
      start = (now - today < start_of_day ? today - 1 : today) + start_of_day;
    }
    // The entry stays after the run ends and is overwritten by the next launch.
    FEventRunStarts[it->first] = start;
  }
  return true;
}

// Called by the run thread after a completed run and before the in-progress mark is cleared; in
// the other order the event could be seen as idle and still due. Saving at once keeps a restarted
// server from repeating the run.
bool TServerConfiguration::ModifyEventLastRun(std::string_view event) {
  std::lock_guard lock(FSection);
  const auto it = FEvents.find(std::string(event));
  if (it == FEvents.end()) return false;
  const auto start = FEventRunStarts.find(it->first);
  // Uses the start recorded at launch, not the time of completion. The current time is only for an
  // event with no recorded launch.
  it->second.LastRun = start == FEventRunStarts.end() ? NowDateTimeLocal() : start->second;
  Changed();
  return true;
}

// ---- Users --------------------------------------------------------------------

void TServerConfiguration::GetUserList(TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  for (const auto& entry : FUsers) list.push_back(entry.first);
}

// The password handed out is the stored hash. ModifyUser recognizes it when the record comes back
// unchanged.
bool TServerConfiguration::GetUser(std::string_view user, TServerUser& out) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  if (it == FUsers.end()) return false;
  out.Password = it->second.Password;
  out.Description = it->second.Description;
  out.IsAdministrator = it->second.Administrator;
  out.MaxConnections = it->second.MaxConnections;
  return true;
}

bool TServerConfiguration::AddUser(std::string_view user, const TServerUser& value) {
  std::lock_guard lock(FSection);
  if (FUsers.count(std::string(user)) != 0) return false;
  TConfigUser entry;
  // There is no stored hash to compare with, so the given text is hashed in any case.
  entry.Password = StoredPassword(value.Password, "");
  entry.Description = value.Description;
  entry.Administrator = value.IsAdministrator;
  // Clamping comes before the narrowing: 70000 becomes 65535, where a bare cast would give 4464. A
  // negative value becomes 0, which admits no connection.
  entry.MaxConnections = static_cast<uint16_t>(std::clamp<int32_t>(value.MaxConnections, 0, 65535));
  FUsers[std::string(user)] = entry;
  Changed();
  return true;
}

bool TServerConfiguration::ModifyUser(std::string_view user, const TServerUser& value) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  if (it == FUsers.end()) return false;
  // The entry is edited in place, so the full name and the count of open connections, which
  // TServerUser does not supply here, are kept.
  it->second.Password = StoredPassword(value.Password, it->second.Password);
  it->second.Description = value.Description;
  it->second.Administrator = value.IsAdministrator;
  it->second.MaxConnections = static_cast<uint16_t>(std::clamp<int32_t>(value.MaxConnections, 0, 65535));
  Changed();
  return true;
}

// Hashing a hash a second time would make the user's real password stop matching, so a value equal
// to the stored one is kept as it is.
std::string TServerConfiguration::StoredPassword(std::string_view given, const std::string& stored) {
  // A user's record read from the server and sent back unchanged carries
  // the hash it was read with.
  if (!stored.empty() && given == stored) return stored;
  return HashServerPassword(given);
}

bool TServerConfiguration::ModifyUserPassword(std::string_view user, std::string_view password) {
  std::lock_guard lock(FSection);
  const auto it = FUsers.find(std::string(user));
  if (it == FUsers.end()) return false;
  it->second.Password = StoredPassword(password, it->second.Password);
  Changed();
  return true;
}

// Removes the configured user only; connections already open are not closed here.
bool TServerConfiguration::DeleteUser(std::string_view user) {
  std::lock_guard lock(FSection);
  if (FUsers.erase(std::string(user)) == 0) return false;
  Changed();
  return true;
}

// ---- Databases ------------------------------------------------------------------

bool TServerConfiguration::MakeDirectory(std::string_view path) {
  // An empty path counts as success and creates nothing, so a database may be configured without
  // one.
  if (path.empty()) return true;
  std::error_code error;
  // Converts the slashes just as the stored path is converted, so the directory made here is the
  // one the entry points to.
  const std::filesystem::path absolute = std::filesystem::absolute(SlashesForward(path), error);
  if (error) return false;
  if (std::filesystem::is_directory(absolute, error)) return true;
  std::filesystem::create_directories(absolute, error);
  // The directory's presence decides, not the result of creating it, so one that another process
  // made in the meantime also counts as success.
  return std::filesystem::is_directory(absolute, error);
}

void TServerConfiguration::GetAllDatabaseList(TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  for (const auto& entry : FDatabases) list.push_back(entry.first);
}

bool TServerConfiguration::GetDatabase(std::string_view database, std::string& description, std::string& path) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  description = it->second.Description;
  path = it->second.Path;
  return true;
}

// A false result has two causes, and directory_error tells them apart: set, the directory could
// not be made; clear, the name is already taken.
bool TServerConfiguration::AddDatabase(std::string_view database, std::string_view description,
                                       std::string_view path, bool& directory_error) {
  std::lock_guard lock(FSection);
  directory_error = false;
  // Tested before the directory is made, so a duplicate name leaves nothing behind on disk.
  if (FDatabases.count(std::string(database)) != 0) return false;
  if (!MakeDirectory(path)) {
    directory_error = true;
    return false;
  }
  // The new entry starts with no authorized users, so only administrators can open it until
  // AddDatabaseUser grants rights.
  TConfigDatabase entry;
  entry.Description = std::string(description);
  entry.Path = SlashesForward(path);
  FDatabases[std::string(database)] = std::move(entry);
  Changed();
  return true;
}

bool TServerConfiguration::ModifyDatabase(std::string_view database, std::string_view description,
                                          std::string_view path, bool& directory_error) {
  std::lock_guard lock(FSection);
  directory_error = false;
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  // Comes before any field is changed, so a failure leaves the entry as it was. Files in the
  // former directory are not moved.
  if (!MakeDirectory(path)) {
    directory_error = true;
    return false;
  }
  it->second.Description = std::string(description);
  it->second.Path = SlashesForward(path);
  Changed();
  return true;
}

// Drops the entry together with its rights list; the database's files stay on disk.
bool TServerConfiguration::DeleteDatabase(std::string_view database) {
  std::lock_guard lock(FSection);
  if (FDatabases.erase(std::string(database)) == 0) return false;
  Changed();
  return true;
}

bool TServerConfiguration::GetDatabaseUserList(std::string_view database, TNameList& list) {
  std::lock_guard lock(FSection);
  // Cleared before the lookup, so an unknown database leaves an empty list and not the caller's
  // old contents.
  list.clear();
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  for (const auto& entry : it->second.AuthorizedUsers) list.push_back(entry.first);
  return true;
}

// Looks up the entry by its own text and does no pattern matching, so it shows what is configured
// for that entry, not the rights a given user ends up with. For those, use GetDatabaseRights.
bool TServerConfiguration::GetDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  const auto entry = it->second.AuthorizedUsers.find(std::string(user));
  if (entry == it->second.AuthorizedUsers.end()) return false;
  rights = entry->second;
  return true;
}

// The user text may be a pattern, since Authorize matches it as one, and it is not checked against
// the configured users. An existing entry is refused, not overwritten; ModifyDatabaseUser is the
// way to change it.
bool TServerConfiguration::AddDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end() || it->second.AuthorizedUsers.count(std::string(user)) != 0) return false;
  it->second.AuthorizedUsers[std::string(user)] = rights;
  Changed();
  return true;
}

bool TServerConfiguration::ModifyDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end()) return false;
  const auto entry = it->second.AuthorizedUsers.find(std::string(user));
  if (entry == it->second.AuthorizedUsers.end()) return false;
  entry->second = rights;
  Changed();
  return true;
}

bool TServerConfiguration::DeleteDatabaseUser(std::string_view database, std::string_view user) {
  std::lock_guard lock(FSection);
  const auto it = FDatabases.find(std::string(database));
  if (it == FDatabases.end() || it->second.AuthorizedUsers.erase(std::string(user)) == 0) return false;
  Changed();
  return true;
}

// ---- Procedures -------------------------------------------------------------------

void TServerConfiguration::GetAllProcedureList(TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  for (const auto& entry : FProcedures) list.push_back(entry.first);
}

bool TServerConfiguration::GetProcedure(std::string_view procedure, std::string& description) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  description = it->second.Description;
  return true;
}

bool TServerConfiguration::AddProcedure(std::string_view procedure, std::string_view description) {
  std::lock_guard lock(FSection);
  if (FProcedures.count(std::string(procedure)) != 0) return false;
  // The index creates the entry with an empty rights list, so at first only administrators may run
  // the procedure.
  FProcedures[std::string(procedure)].Description = std::string(description);
  Changed();
  return true;
}

bool TServerConfiguration::ModifyProcedure(std::string_view procedure, std::string_view description) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  // Changes the description in place; the authorized users are kept.
  it->second.Description = std::string(description);
  Changed();
  return true;
}

bool TServerConfiguration::DeleteProcedure(std::string_view procedure) {
  std::lock_guard lock(FSection);
  if (FProcedures.erase(std::string(procedure)) == 0) return false;
  Changed();
  return true;
}

bool TServerConfiguration::GetProcedureUserList(std::string_view procedure, TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  for (const auto& entry : it->second.AuthorizedUsers) list.push_back(entry.first);
  return true;
}

bool TServerConfiguration::GetProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  const auto entry = it->second.AuthorizedUsers.find(std::string(user));
  if (entry == it->second.AuthorizedUsers.end()) return false;
  rights = entry->second;
  return true;
}

bool TServerConfiguration::AddProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end() || it->second.AuthorizedUsers.count(std::string(user)) != 0) return false;
  // The mask is stored whole, although CheckForProcedure and GetProcedureList look at bit 0 alone.
  it->second.AuthorizedUsers[std::string(user)] = rights;
  Changed();
  return true;
}

bool TServerConfiguration::ModifyProcedureUser(std::string_view procedure, std::string_view user,
                                               uint32_t rights) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end()) return false;
  const auto entry = it->second.AuthorizedUsers.find(std::string(user));
  if (entry == it->second.AuthorizedUsers.end()) return false;
  entry->second = rights;
  Changed();
  return true;
}

bool TServerConfiguration::DeleteProcedureUser(std::string_view procedure, std::string_view user) {
  std::lock_guard lock(FSection);
  const auto it = FProcedures.find(std::string(procedure));
  if (it == FProcedures.end() || it->second.AuthorizedUsers.erase(std::string(user)) == 0) return false;
  Changed();
  return true;
}

// ---- Events and server settings -------------------------------------------------------

void TServerConfiguration::GetEventList(TNameList& list) {
  std::lock_guard lock(FSection);
  list.clear();
  // The names are copied so that the scheduler can walk them without holding the lock. An event
  // deleted meanwhile is skipped, because GetEvent then returns false.
  for (const auto& entry : FEvents) list.push_back(entry.first);
}

bool TServerConfiguration::GetEvent(std::string_view event, TServerEvent& out) {
  std::lock_guard lock(FSection);
  const auto it = FEvents.find(std::string(event));
  if (it == FEvents.end()) return false;
  // A copy of the moment: InProgress may change right after, which is why LaunchScheduledEvent
  // reads the event again under its own lock.
  out = it->second;
  return true;
}

bool TServerConfiguration::AddEvent(std::string_view event, const TServerEvent& value) {
  std::lock_guard lock(FSection);
  if (FEvents.count(std::string(event)) != 0) return false;
  TServerEvent stored = value;
  // The run state in the caller's record is ignored. A last run of 0 means the event has not run
  // yet, which is what makes a run-once event due.
  stored.InProgress = false;
  stored.LastRun = 0;
  FEvents[std::string(event)] = stored;
  Changed();
  return true;
}

bool TServerConfiguration::ModifyEvent(std::string_view event, const TServerEvent& value) {
  std::lock_guard lock(FSection);
  const auto it = FEvents.find(std::string(event));
  if (it == FEvents.end()) return false;
  TServerEvent stored = value;
  // The run state belongs to the server, not to the editor. Taking the caller's copy could clear
  // the mark during a run and let a second one start, or make a finished run-once event due again.
  stored.InProgress = it->second.InProgress;
  stored.LastRun = it->second.LastRun;
  it->second = stored;
  Changed();
  return true;
}

// A run already under way is not stopped. When its thread reports back, the updates find no event
// and return false.
bool TServerConfiguration::DeleteEvent(std::string_view event) {
  std::lock_guard lock(FSection);
  if (FEvents.erase(std::string(event)) == 0) return false;
  Changed();
  return true;
}

bool TServerConfiguration::GetServer(TServerConfig& out) {
  std::lock_guard lock(FSection);
  out.DenyLogins = FDenyLogins;
  out.MaxConnections = FMaxConnections;
  out.ConnectTimeout = FTimeout;
  out.DeadSessionInterval = FDeadSessionInterval;
  out.DeadSessionExpires = FDeadSessionExpires;
  out.MaxDeadSessions = FMaxDeadSessions;
  out.TempDirectory = FTemporaryDirectory;
  out.AuthorizedAddresses = FAuthorizedAddresses;
  out.BlockedAddresses = FBlockedAddresses;
  return true;
}

// Replaces all server settings in one step with a single save. The values are taken unchecked: an
// empty authorized list shuts out every address, and the temporary directory is not created until
// CheckTemporaryDirectory is called.
void TServerConfiguration::ModifyServer(const TServerConfig& value) {
  std::lock_guard lock(FSection);
  FDenyLogins = value.DenyLogins;
  FMaxConnections = value.MaxConnections;
  FTimeout = value.ConnectTimeout;
  FDeadSessionInterval = value.DeadSessionInterval;
  FDeadSessionExpires = value.DeadSessionExpires;
  FMaxDeadSessions = value.MaxDeadSessions;
  FTemporaryDirectory = value.TempDirectory;
  FAuthorizedAddresses = value.AuthorizedAddresses;
  FBlockedAddresses = value.BlockedAddresses;
  Changed();
}

}  // namespace nuxtor
