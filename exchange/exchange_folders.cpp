/*
 * Builds the exchange's folder paths and package names, and takes such names apart again. The path
 * functions join settings into a stored path and pass it through `Folder`, which resolves it and
 * ends it with a slash, so file names can be appended directly. TPackageName::Base and Parse
 * mirror each other over the texts of PackageKindText: a change to the layout on one side must be
 * made on the other.
 */
#include "exchange/exchange_folders.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/company_folder.h"
#include "core/date_time.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "exchange/exchange_error.h"

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& stored) {
  std::string path = ResolvePath(CompanyFolder(stored));
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool Digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool ValidDate(std::string_view yyyymmdd) {
  // The digits are tested first so that std::stoi cannot throw; TryEncodeDate then refuses a month
  // 13 or a day the month lacks.
  if (yyyymmdd.size() != 8 || !Digits(yyyymmdd)) return false;
  const int year = std::stoi(std::string(yyyymmdd.substr(0, 4)));
  const int month = std::stoi(std::string(yyyymmdd.substr(4, 2)));
  const int day = std::stoi(std::string(yyyymmdd.substr(6, 2)));
  TDateTime date;
  return TryEncodeDate(year, month, day, date);
}

}  // namespace

std::string SucursalesFolder() {
  const TKelvoSettings& s = Settings();
  return Folder(s.DATAPATH + s.SUCURSALPATH);
}

std::string SucursalesFolder(std::string_view sub) {
  const TKelvoSettings& s = Settings();
  return Folder(s.DATAPATH + s.SUCURSALPATH + std::string(sub));
}

std::string OficinaFolder(int code) { return OficinaFolder(code, ""); }

// The code is not padded here: branch 7 has a folder ending in "7" after the prefix, while its
// dated package names end in "0007".
std::string OficinaFolder(int code, std::string_view sub) {
  const TKelvoSettings& s = Settings();
  return Folder(s.DATAPATH + s.SUCURSALPATH + s.PREFIXSUCURSAL + std::to_string(code) + "\\" + std::string(sub));
}

std::string FormatearCodeSucursal(int code) {
  // The upper limit keeps the text at four characters, the width Parse counts on.
  if (code < 1 || code > 9999) {
    throw EExchangeError("El código de sucursal " + std::to_string(code) + " debe estar entre 1 y 9999.");
  }
  char text[8];
  std::snprintf(text, sizeof text, "%04d", code);
  return text;
}

std::string_view PackageKindText(TPackageKind kind) {
  switch (kind) {
    case TPackageKind::Initsuc: return "INITSUC";
    case TPackageKind::SucEnv110: return "SUCENV110";
    case TPackageKind::FileEnv110: return "FILEENV110";
    case TPackageKind::FileEnv100: return "FILEENV100";
  }
  return "";
}

std::optional<TPackageKind> PackageKindFromText(std::string_view text) {
  for (TPackageKind kind : {TPackageKind::Initsuc, TPackageKind::SucEnv110, TPackageKind::FileEnv110,
                            TPackageKind::FileEnv100}) {
    if (PackageKindText(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string TPackageName::Base() const {
  if (Kind == TPackageKind::Initsuc) return "INITSUC" + std::to_string(Sucursal);
  return std::string(PackageKindText(Kind)) + Fecha + FormatearCodeSucursal(Sucursal);
}

std::optional<TPackageName> TPackageName::Parse(std::string_view file_name) {
  const std::size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  if (file_name.size() > 4) {
    std::string extension(file_name.substr(file_name.size() - 4));
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the extension is compared without regard to case; the prefixes below must be in
    // capitals.
    if (extension == ".ZIP") file_name.remove_suffix(4);
  }
  TPackageName name;
  if (file_name.starts_with("INITSUC")) {
    const std::string_view code = file_name.substr(7);
    // Base writes this code without padding, so "INITSUC7" is read and "INITSUC07" refused. Digits
    // turns away an empty code before front() is reached.
    if (!Digits(code) || code.size() > 4 || code.front() == '0') return std::nullopt;
    name.Kind = TPackageKind::Initsuc;
    name.Sucursal = std::stoi(std::string(code));
    return name;
  }
  for (TPackageKind kind : {TPackageKind::SucEnv110, TPackageKind::FileEnv110, TPackageKind::FileEnv100}) {
    const std::string_view prefix = PackageKindText(kind);
    // Twelve characters follow the prefix, eight of date and four of code, so a FILEENV110 name
    // has 22 in all. Another length tries the next kind; the right length with a bad date or code
    // ends the search.
    if (!file_name.starts_with(prefix) || file_name.size() != prefix.size() + 12) continue;
    const std::string_view date = file_name.substr(prefix.size(), 8);
    const std::string_view code = file_name.substr(prefix.size() + 8);
    if (!ValidDate(date) || !Digits(code)) return std::nullopt;
    name.Kind = kind;
    name.Fecha = std::string(date);
    name.Sucursal = std::stoi(std::string(code));
    // Codes start at 1, so "0000" passes Digits but names no branch.
    if (name.Sucursal == 0) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

void CheckNameFile(const std::string& folder, const std::string& name) {
  const std::string current = folder + name + ".ZIP";
  std::error_code error;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // present.
  if (!fs::exists(fs::symlink_status(current, error))) return;
  // The first free suffix from .001 on is used, which keeps the older packages. A failed rename or
  // 999 taken suffixes ends in the exception.
  for (int n = 1; n <= 999; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    const std::string older = folder + name + suffix;
    if (fs::exists(fs::symlink_status(older, error))) continue;
    fs::rename(current, older, error);
    if (error) break;
    return;
  }
  throw EExchangeError("No es posible conservar el paquete anterior " + current + ".");
}

bool ExisteEnSucursales(const std::string& name, std::string& path) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string folder = SucursalesFolder();
  const std::string file = name + Settings().EXTDATOS;
  // Set before the search, so the caller has the path even when the answer is false. A folder that
  // cannot be opened also gives false.
  path = folder + file;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (lower(entry.path().filename().string()) == lower(file)) return true;
  return false;
}
