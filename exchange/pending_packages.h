// The packages waiting in a "RECIBOS\" folder, read from their manifests
// only (nothing is unpacked): at the head office the branches' "SUCENV"
// packages, at a branch the head office's "FILEENV" packages of its own
// code. A file that is not a sound package of ours is listed as
// "Error-Paquete" with the reason, and the scan goes on; it is then moved
// aside into "RECHAZADOS\" (see ApartarPaquete) so that it is listed once
// and never tried again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/package_file.h"

inline constexpr const char* kPendiente = "Pendiente";
inline constexpr const char* kErrorDuplicado = "Error-Duplicado";
inline constexpr const char* kProcesado = "Procesado";
inline constexpr const char* kErrorPaquete = "Error-Paquete";
inline constexpr std::string_view kRechazados = "RECHAZADOS\\";

struct TPendingPackage {
  std::string File;    // name without folder
  std::string Estado;  // one of the four above
  std::string Motivo;  // the refusal of an "Error-Paquete"
  std::optional<TPackageName> Name;
  std::optional<TPackageManifest> Manifest;
};

struct TPendingScan {
  bool HeadOffice = true;
  TPackageExpectation Expected;  // Matriz, and Registrada or Sucursal
  // The journal holds the package, or one of its sender at least as new.
  std::function<bool(const TPackageManifest&)> Applied;
  bool Apartar = true;  // move each "Error-Paquete" aside
};

// Every ".ZIP" of `folder` (ordinary files only) of the side's kinds, in
// name order.
std::vector<TPendingPackage> ListPendingPackages(const std::string& folder, const TPendingScan& scan);

// The "RECHAZADOS\" folder of a refused package: at the head office the
// branch's own ("OFICINA" + code) when its name gives one, else the
// common one beside "RECIBOS\"; at a branch its own.
std::string RechazadosFolder(bool head_office, const std::optional<TPackageName>& name);
// Moves `folder` + `file` into RechazadosFolder (an older one of the same
// name kept). A move that fails leaves the package where it was.
void ApartarPaquete(const std::string& folder, const std::string& file, bool head_office);

// When "PROCESADOS\" + `file` exists, asks "El archivo ya fue procesado,
// seguro de querrer cargar las operaciones ?" and returns the answer;
// otherwise true.
bool NotUpdateBefore(const std::string& procesados_folder, const std::string& file);
