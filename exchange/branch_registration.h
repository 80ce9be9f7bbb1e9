// A new branch installs itself from the initialization package its head
// office made for it, without a display.
//
// Nothing is written before the package passes every check: its
// passphrase (checked where it lies; a multi-volume medium is restored
// into an emptied staging folder first), its head office (a registered
// branch takes only its own), its configuration record and cost file.
// Then, all or nothing and safe to run again:
//  1. exclusive access to the company (TRestoreDataAccess);
//  2. the package's tables, with their index and BLOB files, replace the
//     company's at once through the journalled swap (a table the package
//     lacks stays); the access is released;
//  3. the missing fixed-balance rows and the sent costs, with the journal's
//     row, in one transaction (only missing rows are ever added);
//  4. the branch's configuration record, last: a branch counts as
//     registered only once everything before it is in.
// A kill leaves the old tables, or the new tables without the record;
// registering again finishes the job.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/package_file.h"

class TKelvoDataModules;
class TRestoreDataAccess;

inline constexpr const char* kSinPaqueteRegistro = "No existe el archivo de registro en el directorio especificado.";
inline constexpr const char* kRegistroNoValido = "El archivo de registro no es válido.";
inline constexpr const char* kSucursalYaRegistrada =
    "La sucursal ya fue registrada, este proceso puede reemplazar archivos de forma permanente, \r"
    "continuar la operación, confirme su selección ?";

// "El paquete de registro <f> pertenece a otra casa matriz."
std::string OtraCasaMatriz(const std::string& file);

// The tables a package may bring, in their order, with the kind and code
// field of their fixed-balance rows (kind 0: none).
struct TTablaRegistro {
  const char* Tabla;
  const char* Titulo;
  char Tipo;
  const char* Campo;
};
extern const TTablaRegistro kTablasRegistro[11];

// A package found and checked, ready to be registered.
struct TPaqueteRegistro {
  std::string Archivo;  // its file name
  std::string Ruta;     // where it was checked (the chosen folder, or the staging folder)
  TPackageManifest Manifest;
};

class TBranchRegistration {
 public:
  TBranchRegistration(TKelvoDataModules& modules, TRestoreDataAccess& access);
  ~TBranchRegistration();
  TBranchRegistration(const TBranchRegistration&) = delete;
  TBranchRegistration& operator=(const TBranchRegistration&) = delete;

  // The event list, the status label and the meter (each may be empty).
  std::function<void(const std::string&)> OnEvent;
  std::function<void(const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  // Restores the volumes of a backup medium found in `origen` (its
  // "IDENW.DIS") into `destino`, the file `archivo`; false when it was not
  // restored (told to the user). Empty: a medium cannot be read.
  std::function<bool(const std::string& origen, const std::string& destino, const std::string& archivo)>
      RestaurarVolumenes;
  // Called at each step ("swap-..." of the data folder's swap,
  // "transaccion", "configuracion"); tests end the process there.
  std::function<void(const std::string& step)> OnStep;

  // The first "INITSUC*.ZIP" of `folder` (ordinary files, in name order).
  static std::optional<std::string> BuscarPaquete(const std::string& folder);

  // Brings the package `file` of `folder` where it can be checked and
  // checks it under `passphrase`; the message of a refusal is raised
  // (EExchangeError) and nothing is left written.
  TPaqueteRegistro Revisar(const std::string& folder, const std::string& file, const std::string& passphrase);

  // Whether the branch has its configuration record (SucursalInstalada
  // asks its question then).
  static bool Registrada();

  // Registers the branch from the checked package, holding the station
  // marker; raises EExchangeError (or the engine's error) with the old
  // tables, or the new tables without the record, left behind. An empty
  // text: the marker or the exclusive access was refused and the user told.
  void RegistrarSucursal(const TPaqueteRegistro& paquete, const std::string& passphrase);

  // The tables the run writes (open during its transaction).
  nuxtor::TNUXTORTable Journal;

 private:
  void Event(const std::string& text) const;
  void Step(const std::string& step) const;
  void SwapTables(const std::string& unpacked);
  void BuildFixed(bool with_cost, char kind, const std::string& field, const std::string& table_file);
  void IncluirCostosYPrecios(const std::string& unpacked, const std::string& package);

  TKelvoDataModules& modules_;
  TRestoreDataAccess& access_;
  std::string staging_;  // the company's temporary folder for this run
};
