// The exchange tree under DATAPATH + SUCURSALPATH, the packages' names and
// the rotation that keeps an older package of the same name.
//
// Folders are returned as file-system paths ending with "/" (the stored
// paths of the settings resolved through the path mapper).
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kRecibos = "RECIBOS\\";
inline constexpr std::string_view kProcesos = "PROCESOS\\";
inline constexpr std::string_view kProcesados = "PROCESADOS\\";
inline constexpr std::string_view kEnvios = "ENVIOS\\";

// DATAPATH + SUCURSALPATH, and a folder under it ("RECIBOS\", "REGISTRO\").
std::string SucursalesFolder();
std::string SucursalesFolder(std::string_view sub);
// Whether the table `name` + EXTDATOS lies in DATAPATH + SUCURSALPATH (its
// name in any case, as the engine writes the extension); `path` names it
// either way.
bool ExisteEnSucursales(const std::string& name, std::string& path);
// The head office's folder of one branch, "OFICINA" + code, and a folder
// under it.
std::string OficinaFolder(int code);
std::string OficinaFolder(int code, std::string_view sub);

// The four digits of a branch code in package names: 7 gives "0007".
// Codes outside 1..9999 would lose digits and are refused (EExchangeError).
std::string FormatearCodeSucursal(int code);

enum class TPackageKind { Initsuc, SucEnv110, FileEnv110, FileEnv100 };

// The kind's name prefix and manifest text: "INITSUC", "SUCENV110",
// "FILEENV110", "FILEENV100".
std::string_view PackageKindText(TPackageKind kind);
std::optional<TPackageKind> PackageKindFromText(std::string_view text);

// A package's name: "INITSUC" + the branch code; the other kinds the prefix,
// the date (eight digits, year month day) and the four-digit code.
struct TPackageName {
  TPackageKind Kind = TPackageKind::SucEnv110;
  std::string Fecha;  // YYYYMMDD; empty for "INITSUC"
  int Sucursal = 0;

  std::string Base() const;                      // without extension
  std::string File() const { return Base() + ".ZIP"; }
  // The name of a file (with or without folder and ".ZIP" in any case);
  // nothing when it is not a package name (a date that is no date, a code
  // that is not four digits).
  static std::optional<TPackageName> Parse(std::string_view file_name);
};

// When folder + name + ".ZIP" exists, renames it to the first free
// name + ".001", ".002", ... so that a new package can take the plain name.
// A rename that fails raises EExchangeError: the older package is never
// overwritten.
void CheckNameFile(const std::string& folder, const std::string& name);
