// The exchange package: one ZIP file holding the data files of a package,
// its manifest "Paquete.json" (what the package is, whose it is, its
// sequence, every file with its size and SHA-256, and the documents it
// carries) and "Paquete.mac", the manifest's MAC under the branch's key.
//
// Packing writes under a temporary name, flushes, reads the whole package
// back through the receiving checks and only then renames it into place: a
// crash leaves no package or the whole verified one.
//
// A received package is checked before anything is written, in this order:
// damage, entries not allowed, size, the manifest's MAC (nothing of the
// manifest is read before), the manifest; unpacking then
// goes into an emptied staging folder, each file created exclusively and
// compared with the manifest, and each table verified. A refusal raises
// EExchangeError with the text the user reads and leaves the staging folder
// empty.
//
// An "INITSUC" carries users, their keys and the branch's key: the whole
// ZIP is sealed (core/crypto/sealing.h) under a passphrase the user types
// on each side (never stored), so no name or size is readable without it;
// its manifest has no MAC, the seal authenticates it. The other kinds are
// plain ZIP files and may not carry the user table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/sealing.h"
#include "exchange/exchange_folders.h"

inline constexpr const char* kManifestName = "Paquete.json";
inline constexpr const char* kManifestMacName = "Paquete.mac";
// The shortest passphrase an initialization package takes.
inline constexpr std::size_t kMinPassphrase = 12;
inline constexpr int kMaxPackageEntries = 64;
inline constexpr uint64_t kMaxPackageBytes = uint64_t{2} << 30;  // 2 GiB unpacked

struct TPackageEntry {
  std::string Nombre;
  uint64_t Bytes = 0;
  std::string Sha256;  // 64 lower-case hex digits
};

// The sender's identity of one document header carried by the package.
struct TPackageDocument {
  int Tipo = 0;
  std::string Serie;
  std::string Documento;
  std::string Fecha;  // YYYYMMDD
  std::string Clave;  // the sender's header key

  bool operator==(const TPackageDocument&) const = default;
};

struct TPackageManifest {
  std::string Id;  // 32 hex digits, made when packed
  TPackageKind Tipo = TPackageKind::SucEnv110;
  std::string Matriz;  // IdentidadMatriz of the head office
  int Sucursal = 0;
  std::string Fecha;  // YYYYMMDD, the working date of the packing
  // Per branch and direction, higher than every earlier package's; 0 for
  // an "INITSUC".
  uint32_t Secuencia = 0;
  std::vector<TPackageEntry> Archivos;  // filled when packed
  std::vector<TPackageDocument> Documentos;
};

// The packing result: below 1000 the package was made; otherwise Message
// says why and no package was left.
struct TPackResult {
  uint16_t Code = 0;
  std::string Message;
  bool Ok() const { return Code < 1000; }
};

// `n` random hex digits (upper case).
std::string RandomHex(int n);

// What seals a package: the branch's key for every kind but "INITSUC", the
// passphrase for an "INITSUC".
struct TPackageSecret {
  std::optional<sealing::TKey> Clave;
  std::string Passphrase;
};

// The next sequence after `last`: higher than it, and never below the
// seconds since 2020 so that a sender whose counter was reset (registered
// again) still goes on above what its receiver applied.
uint32_t NextSequence(uint32_t last);

// Packs the files `names` of `folder` (names without folder; a ".DAT" brings
// its ".IDX" and ".BLB" when they exist) as the package `target` (a path
// ending in the package's name). `manifest` gets its Id and Archivos; its
// Secuencia is the caller's. An "INITSUC" needs a passphrase of
// kMinPassphrase characters at least, the other kinds a key.
TPackResult MakePackage(const std::string& folder, const std::vector<std::string>& names,
                        const std::string& target, TPackageManifest& manifest, const TPackageSecret& secret);

// What the receiving side expects of a package.
struct TPackageExpectation {
  std::string Matriz;             // empty: any head office (a branch not registered yet)
  std::optional<int> Sucursal;    // a branch: its own code
  std::function<bool(int)> Registrada;  // the head office: whether a branch code is in its register
  // The key of the branch the package's name gives; nothing when that
  // branch was registered without one ("sin clave"). Every kind but
  // "INITSUC" is refused without it.
  std::function<std::optional<sealing::TKey>(int)> Clave;
  std::string Passphrase;         // for an "INITSUC"
};

// The manifest's text as packed, and its reader (nothing for a text that is
// not a sound manifest).
std::string ManifestText(const TPackageManifest& manifest);
std::optional<TPackageManifest> ParseManifest(std::string_view bytes);
// Whether `mac` (as "Paquete.mac" holds it: 64 hex digits, a line end
// allowed) is the MAC of `manifest` under `key`.
bool ManifestMacMatches(const sealing::TKey& key, std::string_view manifest, std::string_view mac);

// Checks the package at `path` up to its manifest (nothing is written) and
// returns the manifest; raises EExchangeError.
TPackageManifest CheckPackage(const std::string& path, const TPackageExpectation& expected);

// Every check, then unpacks into `staging` (created or emptied first); on a
// refusal `staging` is emptied again and EExchangeError raised.
TPackageManifest UnpackPackage(const std::string& path, const TPackageExpectation& expected,
                               const std::string& staging);

// Called after each step of MakePackage (1 written, 2 flushed, 3 verified,
// 4 renamed); tests end the process there. Null: none.
using TPackStepHook = void (*)(int step);
void SetPackStepHook(TPackStepHook hook);

// The texts of a refusal.
std::string PaqueteRefusal(const std::string& path, const std::string& text);
std::string ContrasenaIncorrecta(const std::string& path);
// A package whose MAC is missing or wrong: at the head office (`matriz`) "no
// fue generado por la sucursal registrada.", at a branch "... por la casa
// matriz registrada.".
std::string NoGeneradoPorRegistrada(const std::string& path, bool matriz);
// A package of a branch registered before keys.
std::string SucursalSinClave(const std::string& path, int branch, bool matriz);
// An initialization package's passphrase that is too short (empty: fine).
std::string ContrasenaCorta(const std::string& passphrase);
