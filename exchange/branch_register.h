// The head office's side of its branches, without a display: its
// configuration record, the checks of a branch being included or modified,
// creating a branch (its folders, its "REGISTRO\" with the copied tables,
// its configuration and its initialization package) and the branch
// register "qzSucursales".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "core/crypto/sealing.h"

namespace nuxtor {
class TNUXTORTable;
}

// DATAPATH + SUCURSALPATH + "qzMatConfig.CFG" as a file-system path.
std::string ConfiguracionMatrizPath();

// The head office's record; a missing file is the zero record, one of
// another size too, with its message in `error`.
TRegCasaMatriz LeerConfiguracion(std::string& error);
// Stores `record` as the head office's file. Its IdentidadMatriz is the
// stored one, or made now when there is none (so it never changes once
// set). Creates "RECIBOS\". An empty text on success, else the reason.
std::string GrabarConfiguracion(TRegCasaMatriz record);

// The description of the company's warehouse `code` (Sdepositos), or
// nothing when no warehouse has that code.
std::optional<std::string> DescripcionDeposito(const std::string& code);

// "1"/"0" per tick, in order.
std::string Marcas(const std::vector<bool>& ticks);
// Whether position `position` (from 1) of `flags` is "1".
bool Marcada(const std::string& flags, std::size_t position);

// Whether a document of kind `tipo` (lower seven bits used) and status
// `status` may be sent by a branch under `record`.
bool OkExportarOperacion(const TRegCasaMatriz& record, int tipo, int status);

// A branch as edited on the register pages.
struct TBranchData {
  std::string Codigo;  // the warehouse code
  std::string Descripcion;
  std::string Abreviatura;
  std::string Responsable;
  std::string Telefonos;
  std::string Email;
  std::vector<std::string> Detalle;    // memo lines
  std::vector<std::string> Direccion;  // memo lines
  int MetodoEnvio = 2;                 // 0 "Email", 1 "Respaldo de Datos", 2 "Manual"
  std::string Prefijo;
  bool EnviarDepartamento = false;
  bool EnviarInventario = false;
  bool EnviarOfertas = false;
  bool EnviarClientes = false;
  bool EnviarProveedores = false;
  std::string Serie;
  std::vector<std::string> Usuarios;  // ticked user names
  std::vector<std::string> Cuentas;   // ticked account numbers
};

// The first message of an incomplete branch, or empty.
std::string OkPaginaGenerar(const TBranchData& branch, const std::string& local_name_dep);

struct TNewBranchCheck {
  bool Nuevo = true;               // false: modifying
  std::string CodigoOriginal;      // when modifying
  std::string SerieOriginal;       // when modifying
  bool HaySeries = true;
  std::string DepositoMatriz;
  std::string LocalNameDep;
};

// The checks before a creation; the message, or empty when it may go on.
// The register is read through `register_table` (open).
std::string OkNewSucursal(const TBranchData& branch, const TNewBranchCheck& check, nuxtor::TNUXTORTable& register_table);

// The passphrase of an initialization package typed twice: the message, or
// empty when it may be used.
std::string ValidarContrasena(const std::string& first, const std::string& second);

// Memo lines into the record's 21 lines: blank lines dropped, each cut to
// 100 characters, at most 21.
std::array<std::string, 21> LineasDeMemo(const std::vector<std::string>& lines);

// The branch's record: the head office's policies with the branch's data.
TRegCasaMatriz ConfiguracionDeSucursal(const TRegCasaMatriz& matriz, const TBranchData& branch);

struct TCreacionSucursal {
  bool Ok = false;
  std::string Mensaje;  // on failure
  std::string Paquete;  // the package's path when one was made
};

// Creates or updates the branch. With `regenerar` (always for a new one)
// the folders are made, the tables copied into its "REGISTRO\", its
// configuration written and the package "INITSUC" + code packed under
// `passphrase` in its work folder; a packing failure leaves the older
// package and the register as they were. Then a journal is written, and the
// row, the package and the copies put in place (CompletarCreacionesPendientes
// finishes them after a kill).
TCreacionSucursal GenerarSucursal(const TBranchData& branch, const TRegCasaMatriz& matriz, bool nuevo,
                                  const std::string& codigo_original, bool regenerar, const std::string& passphrase,
                                  nuxtor::TNUXTORTable& register_table);

// Finishes every branch creation a kill interrupted after its new package
// was whole (the journal in the branch's folder): its row, its package and
// its "REGISTRO\" copies. One interrupted before that left nothing.
void CompletarCreacionesPendientes(nuxtor::TNUXTORTable& register_table);

// Called after each step of a creation (1 packed, 2 journal written,
// 3 row posted, 4 package moved, 5 copies made); tests end the process
// there. Null: none.
using TCreacionStepHook = void (*)(int step);
void SetCreacionStepHook(TCreacionStepHook hook);

// Opens the branch register "qzSucursales" of the company, on its primary
// key.
void AbrirRegistroSucursales(nuxtor::TNUXTORTable& table);

// A register row as the branch lists show it.
struct TSucursalListada {
  std::string Codigo;
  std::string Nombre;
  std::string Responsable;
  std::string Email;
  bool SinClave = false;  // registered before keys: make its package again
};
// The register's rows in key order.
std::vector<TSucursalListada> ListarSucursales(nuxtor::TNUXTORTable& register_table);

struct TSucursalCargada {
  bool Existe = false;  // false: the row is gone, nothing to edit
  TBranchData Branch;
  // Set when the branch's own configuration is missing: the register's
  // fields are loaded, the prefix, send boxes and series stay empty.
  std::string Error;
};
// Branch `codigo` for editing: the register's fields (memos split into at
// most 21 lines), then from its "REGISTRO\" the prefix, the five send
// boxes, the series, and the users and accounts its copies hold.
TSucursalCargada CargarSucursal(const std::string& codigo, nuxtor::TNUXTORTable& register_table);

// The key of branch `code` as its register row holds it; nothing when the
// row is missing or has none (registered before keys: "sin clave").
std::optional<sealing::TKey> ClaveRegistrada(nuxtor::TNUXTORTable& register_table, int code);

// A package to branch `code`: its key and the sequence the package takes,
// stored in the register row before the package is made (a package never
// made leaves a gap, never a sequence used twice). Raises EExchangeError
// for a branch without a row or without a key.
struct TEnvioASucursal {
  sealing::TKey Clave{};
  uint32_t Secuencia = 0;
};
TEnvioASucursal TomarEnvioASucursal(int code);

// Removes the branch's register row and its folder "OFICINA" + code.
void EliminarSucursal(const std::string& codigo, nuxtor::TNUXTORTable& register_table);
