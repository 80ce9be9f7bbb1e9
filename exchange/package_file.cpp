/*
 * Builds and opens exchange packages: zip archives whose manifest gives each file's size and
 * SHA-256, covered by a MAC under the branch's key or, for "INITSUC", sealed whole with a
 * passphrase. CheckUpToManifest is the common path of making, checking and unpacking: name, seal,
 * zip directory, MAC, then manifest. ReadListed afterwards compares each file's bytes with the
 * manifest. MakePackage works on a temporary beside the target, reads it back through those same
 * checks and then renames it. Refusals travel as EExchangeError, which MakePackage turns into a
 * TPackResult.
 */
#include "exchange/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include <ctime>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/backup/backup_files.h"
#include "core/backup/restore_copier.h"
#include "exchange/exchange_error.h"

namespace fs = std::filesystem;

namespace {

// The end of a sentence that PaqueteRefusal begins with the package's name.
constexpr const char* kDanado = "está dañado o incompleto.";
constexpr std::size_t kBlock = 1 << 16;
constexpr qint64 kMaxManifestBytes = 4 << 20;
// The MAC's text is 64 hexadecimal digits and a newline, 65 bytes, so this leaves ample room while
// bounding what is read into memory.
constexpr qint64 kMaxMacBytes = 256;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast matters: toupper is undefined for a negative char, which a byte of an accented letter
  // may be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

[[noreturn]] void Refuse(const std::string& path, const std::string& text) {
  throw EExchangeError(PaqueteRefusal(path, text));
}

// The tables each kind may carry (each with its ".DAT", ".IDX", ".BLB") and
// its other files, upper case.
struct TWhitelist {
  std::vector<std::string> tables;
  std::vector<std::string> files;
};

// The lists are built once, on the first call, and the reference stays valid. Whitelisted compares
// them with an upper-cased name, so an entry in lower case would match nothing.
const TWhitelist& WhitelistOf(TPackageKind kind) {
  static const std::vector<std::string> documents = {"SOPERACIONINV", "SDETALLEINV",    "SDETALLECOMPRA",
                                                     "SDETALLEVENTA", "SDETALLEPARTES", "SSERIALES"};
  static const TWhitelist initsuc{{"SUSUARIOS", "SBANCOS", "SCATEGORIA", "SINVENTARIO", "SINVLOTE", "SCOMPUESTO",
                                   "SCODEBAR", "SENSAMBLES", "SINVOFERTA", "SCLIENTES", "SPROVEEDOR"},
                                  {"EXPCOSTOS.DAT", "QZMATCONFIG.CFG"}};
  static const TWhitelist sucenv{[] {
                                   std::vector<std::string> t = documents;
                                   t.push_back("STRANSBANCO");
                                   t.push_back("STRANSCUENTAS");
                                   return t;
                                 }(),
                                 {"EXISTSCURSAL.TXT"}};
  static const TWhitelist fileenv110{documents, {}};
  static const TWhitelist fileenv100{{"SCATEGORIA", "SINVENTARIO", "SCOMPUESTO", "SCODEBAR", "SINVOFERTA"},
                                     {"EXPCOSTOS.DAT", "EXPINFO.TXT"}};
  switch (kind) {
    case TPackageKind::Initsuc: return initsuc;
    case TPackageKind::SucEnv110: return sucenv;
    case TPackageKind::FileEnv110: return fileenv110;
    case TPackageKind::FileEnv100: return fileenv100;
  }
  // Reached just for a value outside the enumeration.
  return fileenv110;
}

// Loose files are matched by full name, tables by base name and extension. "sinventario.dat"
// becomes "SINVENTARIO.DAT" with its dot at 11, and the 11 characters before it must equal a
// table's whole name.
bool Whitelisted(TPackageKind kind, const std::string& name) {
  const std::string upper = Upper(name);
  const TWhitelist& list = WhitelistOf(kind);
  for (const std::string& file : list.files) {
    if (upper == file) return true;
  }
  // The last dot counts, so "SBANCOS.OLD.DAT" is looked up as table "SBANCOS.OLD" and refused.
  const std::size_t dot = upper.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = upper.substr(dot);
  if (extension != ".DAT" && extension != ".IDX" && extension != ".BLB") return false;
  for (const std::string& table : list.tables) {
    if (upper.compare(0, dot, table) == 0 && dot == table.size()) return true;
  }
  return false;
}

// UnpackPackage appends the name to the staging folder as it stands, so it must be one plain file
// name, without separators, drive or parent steps. The ".." test is broad: "a..b" fails too. Bytes
// from 0x80 up pass, so accented names are possible.
bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  if (name.find("..") != std::string::npos || name.find(':') != std::string::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

struct TZipCloser {
  // Discarding closes without writing. An archive that zip_close has closed is already freed, so
  // its pointer must be released first, as MakePackage does.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

struct TEntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TEntry = std::unique_ptr<zip_file_t, TEntryCloser>;

struct TDescriptor {
  int fd = -1;
  ~TDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// One entry of the opened package as its directory says.
struct TZipEntry {
  zip_uint64_t index = 0;
  std::string name;
  // The uncompressed size the directory declares; ReadListed holds it against the manifest and the
  // bytes really read.
  zip_uint64_t size = 0;
};

// The opened package with its entries checked (steps 1 to 3).
struct TOpened {
  TZip zip;
  std::vector<TZipEntry> entries;
  std::optional<zip_uint64_t> manifest;
  std::optional<zip_uint64_t> mac;
  // Sum of the declared sizes, manifest and MAC included.
  uint64_t total = 0;
};

// Looks at the directory alone; no entry's content is read here. `disk_path` is the zip that is
// opened and `path` the name used in messages; they differ for an unsealed "INITSUC" and for a
// temporary. An empty `free_space_of` skips the disk test.
TOpened OpenChecked(const std::string& disk_path, const std::string& path, TPackageKind kind,
                    const std::string& free_space_of) {
  int error = 0;
  TOpened opened;
  // ZIP_CHECKCONS makes libzip compare the directory with the entries' own headers, so an
  // inconsistent archive fails to open.
  opened.zip.reset(zip_open(disk_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!opened.zip) Refuse(path, kDanado);
  const zip_int64_t count = zip_get_num_entries(opened.zip.get(), 0);
  if (count < 0) Refuse(path, kDanado);
  std::set<std::string> seen;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The raw flag gives the name's bytes as stored, without conversion, so the tests below see
    // what the archive holds.
    if (zip_stat_index(opened.zip.get(), index, ZIP_FL_ENC_RAW, &stat) != 0) Refuse(path, kDanado);
    const std::string name = (stat.valid & ZIP_STAT_NAME) != 0 ? stat.name : "";
    const auto refuse_entry = [&] { Refuse(path, "contiene un archivo no permitido: " + name + "."); };
    if (!SafeName(name)) refuse_entry();
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(opened.zip.get(), index, 0, &opsys, &attributes) != 0) {
      Refuse(path, kDanado);
    }
    if (opsys == ZIP_OPSYS_UNIX) {
      // The Unix mode lies in the upper 16 bits: 0x81A40000 gives 0100644, a regular file. Links,
      // folders and devices are refused; a mode without type bits passes.
      const zip_uint32_t mode = attributes >> 16;
      if ((mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG) refuse_entry();
    }
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) refuse_entry();
    if (stat.encryption_method != ZIP_EM_NONE) refuse_entry();
    // Compared in upper case: "SBANCOS.DAT" beside "sbancos.dat" counts as a duplicate, because
    // table files are looked up without regard to case.
    if (!seen.insert(Upper(name)).second) refuse_entry();
    if (name == kManifestName) {
      opened.manifest = index;
    } else if (name == kManifestMacName && kind != TPackageKind::Initsuc) {
      opened.mac = index;
    } else if (!Whitelisted(kind, name)) {
      refuse_entry();
    }
    opened.entries.push_back({index, name, stat.size});
  }
  constexpr const char* kExcede = "excede el tamaño permitido.";
  if (count > kMaxPackageEntries) Refuse(path, kExcede);
  for (const TZipEntry& entry : opened.entries) {
    opened.total += entry.size;
    // The total is tested at each entry, so the first one over the limit stops the sum; the
    // entry's own size is tested too, in case the addition wraps around.
    if (entry.size > kMaxPackageBytes || opened.total > kMaxPackageBytes) Refuse(path, kExcede);
  }
  if (!free_space_of.empty()) {
    struct statvfs disk;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. When statvfs itself
    // fails the test is passed over, and a full disk shows later as a write error.
    if (::statvfs(free_space_of.c_str(), &disk) == 0 &&
        static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < opened.total) {
      Refuse(path, kExcede);
    }
  }
  return opened;
}

// The entry reads from the archive in `opened`, which must outlive it.
TEntry OpenEntry(const std::string& path, TOpened& opened, zip_uint64_t index) {
  zip_file_t* file = zip_fopen_index(opened.zip.get(), index, 0);
  if (file == nullptr) Refuse(path, kDanado);
  return TEntry(file);
}

// Reads an entry to its end through `sink`, at most `limit` bytes; a read
// error (CRC, authentication, inflate, truncation) is damage. The bytes read.
uint64_t ReadEntry(const std::string& path, zip_file_t* file, uint64_t limit,
                   const std::function<void(const char*, std::size_t)>& sink) {
  std::vector<char> buffer(kBlock);
  uint64_t total = 0;
  for (;;) {
    const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
    if (read < 0) Refuse(path, kDanado);
    if (read == 0) return total;
    total += static_cast<uint64_t>(read);
    // Tested before the sink is called, so no byte beyond the limit is handed on. With 70000
    // listed, blocks of 65536 and 4464 pass; one more byte gives 70001 and is refused.
    if (total > limit) Refuse(path, kDanado);
    sink(buffer.data(), static_cast<std::size_t>(read));
  }
}

// `size` is the exact number of digits: 32 for a package's Id, 64 for a SHA-256. Both cases of
// letters pass.
bool HexDigits(const QString& text, int size) {
  if (text.size() != size) return false;
  for (QChar c : text) {
    if (!c.isDigit() && !(c.toUpper() >= QChar('A') && c.toUpper() <= QChar('F'))) return false;
  }
  return true;
}

// A private folder of the system's temporary area, removed with its files.
struct TPrivateFolder {
  std::string path;
  TPrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvo-paquete-XXXXXX").string();
    // mkdtemp creates the folder open to its owner alone and writes the final name into `pattern`.
    // If it fails the constructor throws, so the destructor does not run on a folder that was not
    // made.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EExchangeError("No es posible crear una carpeta temporal: " + std::string(std::strerror(errno)) + ".");
    }
    path = pattern;
  }
  ~TPrivateFolder() {
    // Removal errors are swallowed, because a destructor that runs during an exception must not
    // throw another.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
};

// The content is held in memory, hence the limit; meant for the manifest and the MAC.
QByteArray ReadWhole(const std::string& path, TOpened& opened, zip_uint64_t index, qint64 limit) {
  TEntry entry = OpenEntry(path, opened, index);
  QByteArray bytes;
  ReadEntry(path, entry.get(), static_cast<uint64_t>(limit),
            [&](const char* data, std::size_t size) { bytes.append(data, static_cast<qsizetype>(size)); });
  return bytes;
}

// Steps 1 to 5: the opened package and its manifest.
struct TChecked {
  // Declared before `opened` so that it is destroyed after it: the zip is closed before its folder
  // is deleted.
  std::unique_ptr<TPrivateFolder> plain;  // an "INITSUC" opened from its seal
  TOpened opened;
  TPackageManifest manifest;
  // The pointers lead into `opened.entries`. They survive a move of the whole structure, but
  // adding or removing entries there would leave them dangling.
  std::map<std::string, const TZipEntry*> entries;  // by name, the manifest's order kept in manifest
};

// `disk_path` is opened; `path` names the package (its kind, its messages).
TChecked CheckUpToManifest(const std::string& disk_path, const std::string& path, const TPackageExpectation& expected,
                           const std::string& free_space_of) {
  // The name comes first because it gives the kind, which decides between seal and MAC, and the
  // branch whose key is fetched. Both are mere claims until the manifest is found to agree with
  // them further down.
  const std::optional<TPackageName> name = TPackageName::Parse(FileName(path));
  if (!name) Refuse(path, "no corresponde a su nombre.");
  TChecked checked;
  // A register to ask marks the head office's side; here it chooses the wording of the messages.
  const bool matriz = static_cast<bool>(expected.Registrada);
  if (name->Kind == TPackageKind::Initsuc) {
    // An empty passphrase is answered like a wrong one, without trying the seal.
    if (expected.Passphrase.empty()) throw EExchangeError(ContrasenaIncorrecta(path));
    checked.plain = std::make_unique<TPrivateFolder>();
    const std::string plain = checked.plain->path + "/paquete.zip";
    try {
      sealing::OpenSealedFile(disk_path, plain, expected.Passphrase);
    } catch (const sealing::EWrongPassphrase&) {
      throw EExchangeError(ContrasenaIncorrecta(path));
    } catch (const sealing::ESealError& error) {
      Refuse(path, error.what());
    }
    checked.opened = OpenChecked(plain, path, name->Kind, free_space_of);
  } else {
    checked.opened = OpenChecked(disk_path, path, name->Kind, free_space_of);
  }
  constexpr const char* kSinManifiesto = "no tiene un manifiesto válido.";
  if (name->Kind != TPackageKind::Initsuc) {
    // Nothing of the manifest is read before its MAC under the branch's key
    // is found right.
    if (expected.Registrada && !expected.Registrada(name->Sucursal)) {
      Refuse(path, "no corresponde a una sucursal registrada.");
    }
    // Three outcomes: no key source at all ends in "no fue generado", a source without a key for
    // this branch in SucursalSinClave, and a key with the manifest or MAC entry absent again in
    // "no fue generado".
    const std::optional<sealing::TKey> key =
        expected.Clave ? expected.Clave(name->Sucursal) : std::optional<sealing::TKey>();
    if (expected.Clave && !key) throw EExchangeError(SucursalSinClave(path, name->Sucursal, matriz));
    if (!key || !checked.opened.manifest || !checked.opened.mac) {
      throw EExchangeError(NoGeneradoPorRegistrada(path, matriz));
    }
    const QByteArray mac = ReadWhole(path, checked.opened, *checked.opened.mac, kMaxMacBytes);
    const QByteArray text = ReadWhole(path, checked.opened, *checked.opened.manifest, kMaxManifestBytes);
    // The MAC covers the manifest's exact bytes, and the manifest holds every listed file's
    // digest, so through ReadListed it reaches the files as well.
    if (!ManifestMacMatches(*key, std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                            std::string_view(mac.constData(), static_cast<std::size_t>(mac.size())))) {
      throw EExchangeError(NoGeneradoPorRegistrada(path, matriz));
    }
  }
  if (!checked.opened.manifest) Refuse(path, kSinManifiesto);
  const QByteArray bytes = ReadWhole(path, checked.opened, *checked.opened.manifest, kMaxManifestBytes);
  std::optional<TPackageManifest> manifest =
      ParseManifest(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!manifest) Refuse(path, kSinManifiesto);
  // The manifest names every other entry once, and nothing else.
  std::map<std::string, const TZipEntry*> by_name;
  for (const TZipEntry& e : checked.opened.entries) {
    if (e.name != kManifestName && !(checked.opened.mac && e.index == *checked.opened.mac)) by_name[e.name] = &e;
  }
  std::set<std::string> listed;
  for (const TPackageEntry& f : manifest->Archivos) {
    // Each listed name must exist and appear once; the equal counts below then prove that no entry
    // is unlisted. With A, B, C in the zip, a list of A, B fails on 2 against 3, and A, A, B on
    // the second A.
    if (by_name.count(f.Nombre) == 0 || !listed.insert(f.Nombre).second) Refuse(path, kSinManifiesto);
  }
  if (listed.size() != by_name.size()) Refuse(path, kSinManifiesto);
  // Ties the contents to the file's name: a package renamed to another kind or branch is refused
  // here.
  if (manifest->Tipo != name->Kind || manifest->Sucursal != name->Sucursal) {
    Refuse(path, "no corresponde a su nombre.");
  }
  // An empty Matriz or an unset Sucursal in the expectation skips its test; MakePackage relies on
  // this when it reads its own work back.
  if (!expected.Matriz.empty() && manifest->Matriz != expected.Matriz) Refuse(path, "pertenece a otra empresa.");
  if (expected.Sucursal && *expected.Sucursal != manifest->Sucursal) {
    Refuse(path, "no corresponde a esta sucursal.");
  }
  // For an "INITSUC" this is the first look at the register; the other kinds already passed it
  // with the same number, taken from their name.
  if (expected.Registrada && !expected.Registrada(manifest->Sucursal)) {
    Refuse(path, "no corresponde a una sucursal registrada.");
  }
  checked.manifest = std::move(*manifest);
  checked.entries = std::move(by_name);
  return checked;
}

// Step 6 for one file: read it whole, hash it, hand it to `sink`; a size or
// digest other than the manifest's is damage.
void ReadListed(const std::string& path, TChecked& checked, const TPackageEntry& listed,
                const std::function<void(const char*, std::size_t)>& sink) {
  // The name is sure to be found, since CheckUpToManifest matched the manifest to this map. The
  // sink receives bytes before the digest is known, so a caller that stores them must throw them
  // away when this raises.
  const TZipEntry* entry = checked.entries.at(listed.Nombre);
  if (entry->size != listed.Bytes) Refuse(path, kDanado);
  TEntry file = OpenEntry(path, checked.opened, entry->index);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const uint64_t read = ReadEntry(path, file.get(), listed.Bytes, [&](const char* data, std::size_t size) {
    hash.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    sink(data, size);
  });
  // A text comparison works because toHex writes lower case and ParseManifest has lowered the
  // manifest's digest.
  if (read != listed.Bytes || Hex(hash.result()) != listed.Sha256) Refuse(path, kDanado);
}

// A folder that cannot be opened is treated as empty, and an entry that cannot be removed is left
// without an error.
void EmptyFolder(const std::string& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);  // never follows a link
  }
}

void WriteAll(int fd, const char* data, std::size_t size) {
  // write may take just part of the data, so the rest is offered again; an interrupted call is
  // repeated. A result of 0 counts as failure, which keeps the loop from spinning.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EExchangeError(std::string("No es posible escribir el archivo: ") + std::strerror(errno));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// `bytes` is counted from what was read, so size and digest describe the same content even if the
// file is growing. A symbolic link as the last part of the path is refused.
std::string Sha256Of(const std::string& file, uint64_t& bytes) {
  TDescriptor source;
  source.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (source.fd < 0) throw EExchangeError("No es posible leer el archivo " + file + ".");
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> buffer(kBlock);
  bytes = 0;
  for (;;) {
    const ssize_t read = ::read(source.fd, buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw EExchangeError("No es posible leer el archivo " + file + ".");
    if (read == 0) break;
    hash.addData(QByteArrayView(buffer.data(), read));
    bytes += static_cast<uint64_t>(read);
  }
  return Hex(hash.result());
}

bool SyncFile(const std::string& path) {
  TDescriptor file;
  // A read-only descriptor is enough: fsync flushes the file's data whichever descriptor wrote it.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return file.fd >= 0 && ::fsync(file.fd) == 0;
}

TPackStepHook pack_step_hook = nullptr;

// Called by MakePackage: 1 zipped and, if need be, sealed; 2 flushed to disk; 3 read back; 4
// renamed.
void Step(int step) {
  if (pack_step_hook != nullptr) pack_step_hook(step);
}

}  // namespace

void SetPackStepHook(TPackStepHook hook) { pack_step_hook = hook; }

// `text` must complete the sentence and bring its own full stop. The folder is left out:
// "/x/a.zip" with kDanado gives "El paquete a.zip está dañado o incompleto."
std::string PaqueteRefusal(const std::string& path, const std::string& text) {
  return "El paquete " + FileName(path) + " " + text;
}

std::string ContrasenaIncorrecta(const std::string& path) {
  return "La contraseña del paquete " + FileName(path) + " no es correcta.";
}

// `matriz` tells who is reading: the head office is told about the branch, a branch about the head
// office.
std::string NoGeneradoPorRegistrada(const std::string& path, bool matriz) {
  return PaqueteRefusal(path, matriz ? "no fue generado por la sucursal registrada."
                                     : "no fue generado por la casa matriz registrada.");
}

std::string SucursalSinClave(const std::string& path, int branch, bool matriz) {
  if (matriz) {
    return PaqueteRefusal(path, "no puede verificarse: la sucursal " + std::to_string(branch) +
                                    " fue registrada sin clave. Genere de nuevo su paquete de inicialización "
                                    "(\"Generar Sucursal\") y registre la sucursal otra vez.");
  }
  return PaqueteRefusal(path, "no puede verificarse: esta sucursal fue registrada sin clave. Regístrela otra vez "
                              "con el paquete de inicialización que genere la casa matriz.");
}

std::string ContrasenaCorta(const std::string& passphrase) {
  // Characters, not bytes: an accented letter counts once.
  std::size_t characters = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted: "año" is four bytes, the
  // second of "ñ" is skipped, and three characters remain.
  for (unsigned char c : passphrase) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  if (characters >= kMinPassphrase) return {};
  return "La contraseña del paquete debe tener al menos " + std::to_string(kMinPassphrase) + " caracteres.";
}

uint32_t NextSequence(uint32_t last) {
  constexpr std::time_t k2020 = 1577836800;  // 2020-01-01 00:00 UTC
  const std::time_t now = std::time(nullptr);
  const auto floor = static_cast<uint32_t>(now > k2020 ? now - k2020 : 0);
  // At least one above the last, and at least the seconds since 2020, so numbers go on rising even
  // if the stored last one was lost. With 5000 seconds elapsed, last 100 gives 5000; a second
  // package in that same second gives 5001.
  return std::max(last + 1, floor);
}

std::string RandomHex(int n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::random_device device;
  std::string text;
  for (int i = 0; i < n; ++i) text += kDigits[device() % 16];
  return text;
}

// The MAC is computed over this text byte for byte, so what is stored must be this very string. Qt
// keeps an object's keys sorted, so they do not come out in the order written here.
std::string ManifestText(const TPackageManifest& m) {
  QJsonArray files;
  for (const TPackageEntry& entry : m.Archivos) {
    files.append(QJsonObject{{"Nombre", QString::fromStdString(entry.Nombre)},
                             {"Bytes", static_cast<qint64>(entry.Bytes)},
                             {"Sha256", QString::fromStdString(entry.Sha256)}});
  }
  QJsonArray documents;
  for (const TPackageDocument& d : m.Documentos) {
    documents.append(QJsonObject{{"Tipo", d.Tipo},
                                 {"Serie", QString::fromStdString(d.Serie)},
                                 {"Documento", QString::fromStdString(d.Documento)},
                                 {"Fecha", QString::fromStdString(d.Fecha)},
                                 {"Clave", QString::fromStdString(d.Clave)}});
  }
  const QJsonObject o{{"Format", "kelvo-exchange"},
                      {"FormatVersion", 2},
                      {"Id", QString::fromStdString(m.Id)},
                      {"Tipo", QString::fromUtf8(PackageKindText(m.Tipo).data(),
                                                 static_cast<qsizetype>(PackageKindText(m.Tipo).size()))},
                      {"Matriz", QString::fromStdString(m.Matriz)},
                      {"Sucursal", m.Sucursal},
                      {"Secuencia", static_cast<qint64>(m.Secuencia)},
                      {"Fecha", QString::fromStdString(m.Fecha)},
                      {"Archivos", files},
                      {"Documentos", documents}};
  return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// Anything malformed gives nullopt without saying what; the caller words the refusal. "Format" and
// "FormatVersion" must stay in step with ManifestText.
std::optional<TPackageManifest> ParseManifest(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(kMaxManifestBytes)) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  if (o.value("Format").toString() != "kelvo-exchange" || o.value("FormatVersion").toInt(-1) != 2) {
    return std::nullopt;
  }
  TPackageManifest m;
  const QString id = o.value("Id").toString();
  if (!HexDigits(id, 32)) return std::nullopt;
  m.Id = id.toStdString();
  const auto kind = PackageKindFromText(o.value("Tipo").toString().toStdString());
  if (!kind || !o.value("Matriz").isString() || !o.value("Sucursal").isDouble() || !o.value("Fecha").isString()) {
    return std::nullopt;
  }
  const double sequence = o.value("Secuencia").toDouble(-1);
  // JSON numbers arrive as doubles, which hold every 32-bit integer exactly. The range is tested
  // before the cast, as converting a value out of range is undefined; 3.5 becomes 3, differs and
  // is refused, and a missing value reads as -1.
  if (sequence < 0 || sequence > 4294967295.0 || sequence != static_cast<double>(static_cast<uint32_t>(sequence))) {
    return std::nullopt;
  }
  m.Tipo = *kind;
  m.Matriz = o.value("Matriz").toString().toStdString();
  m.Sucursal = o.value("Sucursal").toInt(-1);
  m.Secuencia = static_cast<uint32_t>(sequence);
  m.Fecha = o.value("Fecha").toString().toStdString();
  if (!o.value("Archivos").isArray() || !o.value("Documentos").isArray()) return std::nullopt;
  for (const QJsonValue& value : o.value("Archivos").toArray()) {
    const QJsonObject f = value.toObject();
    const double bytes_declared = f.value("Bytes").toDouble(-1);
    if (!f.value("Nombre").isString() || bytes_declared < 0 || bytes_declared > double(kMaxPackageBytes) ||
        !HexDigits(f.value("Sha256").toString(), 64)) {
      return std::nullopt;
    }
    // The digest is lowered here for the comparison in ReadListed.
    m.Archivos.push_back({f.value("Nombre").toString().toStdString(), static_cast<uint64_t>(bytes_declared),
                          f.value("Sha256").toString().toLower().toStdString()});
  }
  for (const QJsonValue& value : o.value("Documentos").toArray()) {
    const QJsonObject d = value.toObject();
    // Kind and number are required; a missing series, date or key is read as empty text.
    if (!d.value("Tipo").isDouble() || !d.value("Documento").isString()) return std::nullopt;
    m.Documentos.push_back({d.value("Tipo").toInt(), d.value("Serie").toString().toStdString(),
                            d.value("Documento").toString().toStdString(), d.value("Fecha").toString().toStdString(),
                            d.value("Clave").toString().toStdString()});
  }
  return m;
}

bool ManifestMacMatches(const sealing::TKey& key, std::string_view manifest, std::string_view mac) {
  // MakePackage ends the MAC's text with one newline; exactly one is taken off. Text that is no
  // 32-byte hexadecimal value is a mismatch, not an error.
  if (mac.ends_with('\n')) mac.remove_suffix(1);
  const std::optional<sealing::TKey> bytes = sealing::KeyFromHex(std::string(mac));  // a MAC is 32 bytes too
  if (!bytes) return false;
  return sealing::MacMatches(
      key, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()), *bytes);
}

// `folder` must end in a separator, since names are simply appended to it. The caller fills in
// kind, head office, branch, sequence, date and documents; Id and Archivos are replaced here and
// stay changed even when the result is a failure.
TPackResult MakePackage(const std::string& folder, const std::vector<std::string>& names,
                        const std::string& target, TPackageManifest& manifest, const TPackageSecret& secret) {
  const auto failure = [](const std::string& reason) { return TPackResult{1000, reason}; };
  // Beside the target, so the final rename stays within one file system; the process number keeps
  // two programs apart.
  const std::string temporary = target + "." + std::to_string(::getpid()) + ".tmp";
  // An "INITSUC" is zipped beside it first, then sealed into it.
  const std::string zipped = manifest.Tipo == TPackageKind::Initsuc ? temporary + ".zip" : temporary;
  // Clears both files on every way out. It stands outside the try block, so the zip is closed
  // before it runs; after a successful rename there is nothing left under the temporary name.
  struct TRemove {
    const std::string& path;
    ~TRemove() { ::unlink(path.c_str()); }
  } remove_temporary{temporary}, remove_zipped{zipped};
  try {
    if (manifest.Tipo == TPackageKind::Initsuc) {
      const std::string corta = ContrasenaCorta(secret.Passphrase);
      if (!corta.empty()) return failure(corta);
    } else if (!secret.Clave) {
      return failure("La sucursal " + std::to_string(manifest.Sucursal) +
                     " no tiene clave: genere de nuevo su paquete de inicialización.");
    }
    // The files: each listed name once, a table with its companions.
    std::vector<std::string> files;
    std::set<std::string> seen;
    const auto add = [&](const std::string& name) {
      // A companion may be both listed and found through its table; the upper-case set lets it in
      // once.
      if (seen.insert(Upper(name)).second) files.push_back(name);
    };
    for (const std::string& name : names) {
      if (!SafeName(name) || name == kManifestName || name == kManifestMacName || !Whitelisted(manifest.Tipo, name)) {
        return failure("El archivo " + name + " no puede formar parte del paquete.");
      }
      // The name as it lies on the disk (the engine writes ".dat").
      const std::vector<std::string> found = SameNames(folder, name);
      if (found.empty()) return failure("No existe el archivo " + folder + name + ".");
      add(found.front());
      const std::string upper = Upper(name);
      // A table's ".DAT" brings its ".IDX" and ".BLB" when they exist; a missing one is passed
      // over. "EXPCOSTOS.DAT" is a loose file despite its extension and has no companions.
      if (upper.size() > 4 && upper.ends_with(".DAT") && upper != "EXPCOSTOS.DAT") {
        const std::string base = name.substr(0, name.size() - 4);
        for (const char* extension : {".IDX", ".BLB"}) {
          for (const std::string& found : SameNames(folder, base + extension)) add(found);
        }
      }
    }
    manifest.Id = RandomHex(32);
    manifest.Archivos.clear();
    for (const std::string& name : files) {
      TPackageEntry entry{name, 0, {}};
      // Digests are taken before zipping. A file that changes in between no longer matches them,
      // and the reading back below refuses the package.
      entry.Sha256 = Sha256Of(folder + name, entry.Bytes);
      manifest.Archivos.push_back(entry);
    }
    const std::string json = ManifestText(manifest);
    std::string mac;
    if (secret.Clave) {
      const sealing::TMac bytes = sealing::Mac(
          *secret.Clave, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
      mac = sealing::ToHex(bytes) + "\n";
    }

    ::unlink(temporary.c_str());
    ::unlink(zipped.c_str());
    int error = 0;
    // ZIP_EXCL demands that the file not exist, which is why leftovers are unlinked just above.
    TZip zip(zip_open(zipped.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!zip) return failure("No es posible crear el archivo " + zipped + ".");
    // Takes the result of an addition, negative on failure, and marks the entry as a regular file
    // with deflate, the form OpenChecked accepts.
    const auto settle = [&](zip_int64_t index) {
      if (index < 0) throw EExchangeError(zip_strerror(zip.get()));
      const auto i = static_cast<zip_uint64_t>(index);
      if (zip_set_file_compression(zip.get(), i, ZIP_CM_DEFLATE, 6) != 0 ||
          zip_file_set_external_attributes(zip.get(), i, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0) {
        throw EExchangeError(zip_strerror(zip.get()));
      }
    };
    for (const TPackageEntry& entry : manifest.Archivos) {
      // libzip reads the file when the archive is closed, not here, so a read error appears at
      // zip_close.
      zip_source_t* source = zip_source_file(zip.get(), (folder + entry.Nombre).c_str(), 0,
                                             static_cast<zip_int64_t>(entry.Bytes));
      if (source == nullptr) throw EExchangeError(zip_strerror(zip.get()));
      const zip_int64_t index = zip_file_add(zip.get(), entry.Nombre.c_str(), source, ZIP_FL_ENC_UTF_8);
      // The archive takes over the source when the addition succeeds; after a failure it is still
      // ours to free.
      if (index < 0) zip_source_free(source);
      settle(index);
    }
    const auto add_text = [&](const char* name, const std::string& text) {
      // The buffer is not copied (last argument 0), so `json` and `mac` must stay alive and
      // unchanged until zip_close.
      zip_source_t* source = zip_source_buffer(zip.get(), text.data(), static_cast<zip_uint64_t>(text.size()), 0);
      if (source == nullptr) throw EExchangeError(zip_strerror(zip.get()));
      const zip_int64_t index = zip_file_add(zip.get(), name, source, ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(source);
      settle(index);
    };
    add_text(kManifestName, json);
    if (!mac.empty()) add_text(kManifestMacName, mac);
    // The archive is written here. On failure it stays open, and TZip discards it as the exception
    // passes.
    if (zip_close(zip.get()) != 0) throw EExchangeError(zip_strerror(zip.get()));
    zip.release();  // closed
    if (zipped != temporary) {
      try {
        sealing::SealFile(zipped, temporary, secret.Passphrase);
      } catch (const sealing::ESealError& sealing_error) {
        return failure(sealing_error.what());
      }
      ::unlink(zipped.c_str());
    }
    Step(1);
    // Flushed before the rename, so the final name cannot point at data that a power cut lost.
    if (!SyncFile(temporary)) return failure("No es posible guardar el archivo " + temporary + ".");
    Step(2);

    // Read back whole, as the other side will, before it takes its name.
    TPackageExpectation expected;
    expected.Passphrase = secret.Passphrase;
    // Answers with the same key for any branch; without a register, head office or branch of its
    // own, the expectation skips those tests.
    if (secret.Clave) expected.Clave = [key = *secret.Clave](int) { return std::optional<sealing::TKey>(key); };
    // The temporary is opened but the target's name is parsed, so `target` must be a valid package
    // name that agrees with the manifest.
    TChecked checked = CheckUpToManifest(temporary, target, expected, {});
    for (const TPackageEntry& listed : checked.manifest.Archivos) {
      ReadListed(target, checked, listed, [](const char*, std::size_t) {});
    }
    checked.opened.zip.reset();
    Step(3);
    // rename replaces an existing package in one step: a reader finds the old one or the new one,
    // not a partial file.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      return failure("No es posible crear el paquete " + target + ": " + std::strerror(errno) + ".");
    }
    // The new name is an entry of the directory, which fsync on the file does not cover.
    SyncDirectory(fs::path(target).parent_path().string());
    Step(4);
  } catch (const EExchangeError& error) {
    return failure(error.what());
  } catch (const std::exception& error) {
    return failure(error.what());
  }
  return {};
}

// The listed files are not read or hashed, and disk space is not tested, so a package that passes
// here can still be refused by UnpackPackage.
TPackageManifest CheckPackage(const std::string& path, const TPackageExpectation& expected) {
  return CheckUpToManifest(path, path, expected, {}).manifest;
}

// `staging` must be a folder of its own: whatever it holds is deleted at the start, and again on
// failure.
TPackageManifest UnpackPackage(const std::string& path, const TPackageExpectation& expected,
                               const std::string& staging) {
  std::error_code error;
  fs::create_directories(staging, error);
  EmptyFolder(staging);
  try {
    TChecked checked = CheckUpToManifest(path, path, expected, staging);
    const std::string folder = staging.ends_with('/') ? staging : staging + "/";
    for (const TPackageEntry& listed : checked.manifest.Archivos) {
      TDescriptor target;
      // O_EXCL refuses a name that already exists, as two entries may become on a file system that
      // ignores case.
      target.fd = ::open((folder + listed.Nombre).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (target.fd < 0) Refuse(path, "contiene un archivo no permitido: " + listed.Nombre + ".");
      ReadListed(path, checked, listed,
                 [&](const char* data, std::size_t size) { WriteAll(target.fd, data, size); });
      if (::fsync(target.fd) != 0) throw EExchangeError(std::string("No es posible escribir: ") + std::strerror(errno));
    }
    // A second pass, because a table's ".IDX" and ".BLB" may be listed after its ".DAT" and must
    // be on disk before it is tested.
    for (const TPackageEntry& listed : checked.manifest.Archivos) {
      const std::string upper = Upper(listed.Nombre);
      if (!upper.ends_with(".DAT") || upper == "EXPCOSTOS.DAT") continue;
      const std::string table = listed.Nombre.substr(0, listed.Nombre.size() - 4);
      if (!TableIsSound(folder, table)) {
        throw EExchangeError("La tabla " + table + " del paquete " + FileName(path) + " está dañada.");
      }
    }
    SyncDirectory(folder);
    return checked.manifest;
  } catch (...) {
    // Files written before the error may be incomplete or fail their digest, so none is left for
    // the caller; the same exception then goes on.
    EmptyFolder(staging);
    throw;
  }
}
