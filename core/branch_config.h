// The branch configuration record (RegCasaMatriz): one packed block of
// 6,840 bytes in DATAPATH + SUCURSALPATH + "qzMatConfig" + EXTCONFIG,
// written by the head office, and a copy per branch. Its reader and writer;
// readers take the flags they need from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kRegCasaMatrizSize = 6840;

struct TRegCasaMatriz {
  std::string DepositoMatriz;
  std::string PoliticasMaestras;   // 36 flags "1"/"0": include, modify, delete
  std::string TransaccionesAllow;  // 19 flags "1"/"0"
  bool AllowModSistemas = false;
  bool AllowModUsuarios = false;
  bool ConsolidarExportacion = false;
  bool DatosDeConsulta = false;
  std::string DepositoSucursal;
  std::string Descripcion;
  std::string Responsable;
  std::string Telefonos;
  std::string Email;
  std::array<std::string, 21> Detalle;
  std::array<std::string, 21> Direccion;
  std::string PrefixCliente;
  bool EnviarDepartamento = false;
  bool EnviarInventario = false;
  bool EnviarOfertas = false;
  bool EnviarClientes = false;
  bool EnviarProveedores = false;
  std::string SerieSucursal;
  uint8_t MetodoEnvio = 0;  // 0 e-mail, 1 backup medium, 2 manual
  bool CrearCuentasPendientes = false;
  // 20 hex digits naming the head office, made once when its record is
  // first stored; packages carry it so a branch refuses another company's.
  std::string IdentidadMatriz;
  // A branch's own record (and the copy its initialization package
  // carries): its key as 64 hex digits, empty for a branch registered
  // before keys ("sin clave"); the head office's own record has none.
  std::string ClaveSucursal;
  // A branch's own record: the sequence of the last package it sent.
  uint32_t SecuenciaEnvio = 0;
};

// The record in `bytes` (kRegCasaMatrizSize of them).
TRegCasaMatriz DecodeRegCasaMatriz(std::span<const uint8_t> bytes);

// The record as its 6,840 bytes; reserved bytes zero.
std::vector<uint8_t> EncodeRegCasaMatriz(const TRegCasaMatriz& r);

// The text of a configuration file that is not one record long.
std::string ConfiguracionNoValida(const std::string& path);

// The record of `path` (a file-system path) when it exists and is exactly
// one record long. A missing file gives the zero record and no error; one
// of another size gives the zero record and ConfiguracionNoValida in
// `error`.
TRegCasaMatriz LeerRegCasaMatriz(const std::string& path, std::string& error);

// Writes the record whole through a temporary name (a crash leaves the old
// file or the new one); an empty text on success, else the reason.
std::string GrabarRegCasaMatriz(const std::string& path, const TRegCasaMatriz& r);

// The stored path of the head office's configuration file.
std::string BranchConfigFile();
// The stored path of a branch's own copy, received when it registered
// (its "REGISTRO\" folder).
std::string BranchOwnConfigFile();

// The record of `path` (a file-system path). A missing file, or one that is
// not exactly one record long, reads as the zero record: its flags are all
// off, so nothing is granted on a damaged file.
TRegCasaMatriz ReadRegCasaMatriz(const std::string& path);
// The head office's record (BranchConfigFile through the path mapper).
TRegCasaMatriz ReadRegCasaMatriz();
