// The exchange package: one ZIP file holding the data files of a package
// and its manifest "Paquete.json" (what the package is, whose it is, every
// file with its size and SHA-256, and the documents it carries).
//
// Packing writes under a temporary name, flushes, reads the whole package
// back through the receiving checks and only then renames it into place: a
// crash leaves no package or the whole verified one.
//
// A received package is checked before anything is written, in this order:
// damage, entries not allowed, size, passphrase, manifest; unpacking then
// goes into an emptied staging folder, each file created exclusively and
// compared with the manifest, and each table verified. A refusal raises
// EExchangeError with the text the user reads and leaves the staging folder
// empty.
//
// An "INITSUC" carries users and their keys: every entry, the manifest
// included, is AES-256 encrypted under a passphrase the user types on each
// side (never stored). The other kinds are plain and may not carry the user
// table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/exchange_folders.h"

inline constexpr const char* kManifestName = "Paquete.json";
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

// Packs the files `names` of `folder` (names without folder; a ".DAT" brings
// its ".IDX" and ".BLB" when they exist) as the package `target` (a path
// ending in the package's name). `manifest` gets its Id and Archivos.
// `passphrase` is required for an "INITSUC" and ignored otherwise.
TPackResult MakePackage(const std::string& folder, const std::vector<std::string>& names,
                        const std::string& target, TPackageManifest& manifest, const std::string& passphrase = {});

// What the receiving side expects of a package.
struct TPackageExpectation {
  std::string Matriz;             // empty: any head office (a branch not registered yet)
  std::optional<int> Sucursal;    // a branch: its own code
  std::function<bool(int)> Registrada;  // the head office: whether a branch code is in its register
  std::string Passphrase;         // for an "INITSUC"
};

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
