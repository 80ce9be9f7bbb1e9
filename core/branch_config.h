// The branch configuration record (RegCasaMatriz): one packed block of
// 6,840 bytes in DATAPATH + SUCURSALPATH + "qzMatConfig" + EXTCONFIG,
// written by the head office. This is its reader; readers take the flags
// they need from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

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
};

// The record in `bytes` (kRegCasaMatrizSize of them).
TRegCasaMatriz DecodeRegCasaMatriz(std::span<const uint8_t> bytes);

// The stored path of the head office's configuration file.
std::string BranchConfigFile();

// The record of `path` (a file-system path). A missing file, or one that is
// not exactly one record long, reads as the zero record: its flags are all
// off, so nothing is granted on a damaged file.
TRegCasaMatriz ReadRegCasaMatriz(const std::string& path);
// The head office's record (BranchConfigFile through the path mapper).
TRegCasaMatriz ReadRegCasaMatriz();
