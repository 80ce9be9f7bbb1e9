/*
 * Converts a branch configuration record between its fixed byte block and TRegCasaMatriz, and
 * reads and stores that block as a file. Reading goes from the path through a length check to
 * DecodeRegCasaMatriz; writing goes through EncodeRegCasaMatriz to WriteFileReplacing. The two
 * conversions name the same offsets independently, so an offset changed in one has to change in
 * the other, or files already stored would be misread. No state is kept here: the paths are built
 * from Settings() on each call.
 */
#include "core/branch_config.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/atomic_file.h"
#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

TRegCasaMatriz DecodeRegCasaMatriz(std::span<const uint8_t> b) {
  TRegCasaMatriz r;
  r.DepositoMatriz = ReadShortText(b, 0, 255);
  r.PoliticasMaestras = ReadShortText(b, 256, 255);
  r.TransaccionesAllow = ReadShortText(b, 512, 255);
  r.AllowModSistemas = ReadBoolean(b, 768);
  r.AllowModUsuarios = ReadBoolean(b, 769);
  r.ConsolidarExportacion = ReadBoolean(b, 770);
  r.DatosDeConsulta = ReadBoolean(b, 771);
  r.DepositoSucursal = ReadShortText(b, 772, 255);
  r.Descripcion = ReadShortText(b, 1028, 255);
  r.Responsable = ReadShortText(b, 1284, 255);
  r.Telefonos = ReadShortText(b, 1540, 255);
  r.Email = ReadShortText(b, 1796, 255);
  // Each slot takes 101 bytes, one more than its text limit of 100. The 21 slots of Detalle end
  // where Direccion begins: 2052 + 21 * 101 = 4173, and those of Direccion end at 6294, the offset
  // of PrefixCliente.
  for (std::size_t i = 0; i < 21; ++i) {
    r.Detalle[i] = ReadShortText(b, 2052 + i * 101, 100);
    r.Direccion[i] = ReadShortText(b, 4173 + i * 101, 100);
  }
  r.PrefixCliente = ReadShortText(b, 6294, 10);
  r.EnviarDepartamento = ReadBoolean(b, 6305);
  r.EnviarInventario = ReadBoolean(b, 6306);
  r.EnviarOfertas = ReadBoolean(b, 6307);
  r.EnviarClientes = ReadBoolean(b, 6308);
  r.EnviarProveedores = ReadBoolean(b, 6309);
  r.SerieSucursal = ReadShortText(b, 6310, 30);
  r.MetodoEnvio = nuxtor::ReadU8(b, 6341);
  r.CrearCuentasPendientes = ReadBoolean(b, 6342);
  r.IdentidadMatriz = ReadShortText(b, 6343, 21);
  r.ClaveSucursal = ReadShortText(b, 6364, 64);
  r.SecuenciaEnvio = nuxtor::ReadU32(b, 6432);
  return r;
}

std::vector<uint8_t> EncodeRegCasaMatriz(const TRegCasaMatriz& r) {
  // Starting from zeros gives the bytes that no field covers, such as those after SecuenciaEnvio,
  // a fixed value.
  std::vector<uint8_t> b(kRegCasaMatrizSize, 0);
  WriteShortText(b, 0, 255, r.DepositoMatriz);
  WriteShortText(b, 256, 255, r.PoliticasMaestras);
  WriteShortText(b, 512, 255, r.TransaccionesAllow);
  WriteBoolean(b, 768, r.AllowModSistemas);
  WriteBoolean(b, 769, r.AllowModUsuarios);
  WriteBoolean(b, 770, r.ConsolidarExportacion);
  WriteBoolean(b, 771, r.DatosDeConsulta);
  WriteShortText(b, 772, 255, r.DepositoSucursal);
  WriteShortText(b, 1028, 255, r.Descripcion);
  WriteShortText(b, 1284, 255, r.Responsable);
  WriteShortText(b, 1540, 255, r.Telefonos);
  WriteShortText(b, 1796, 255, r.Email);
  for (std::size_t i = 0; i < 21; ++i) {
    WriteShortText(b, 2052 + i * 101, 100, r.Detalle[i]);
    WriteShortText(b, 4173 + i * 101, 100, r.Direccion[i]);
  }
  WriteShortText(b, 6294, 10, r.PrefixCliente);
  WriteBoolean(b, 6305, r.EnviarDepartamento);
  WriteBoolean(b, 6306, r.EnviarInventario);
  WriteBoolean(b, 6307, r.EnviarOfertas);
  WriteBoolean(b, 6308, r.EnviarClientes);
  WriteBoolean(b, 6309, r.EnviarProveedores);
  WriteShortText(b, 6310, 30, r.SerieSucursal);
  nuxtor::WriteU8(b, 6341, r.MetodoEnvio);
  WriteBoolean(b, 6342, r.CrearCuentasPendientes);
  WriteShortText(b, 6343, 21, r.IdentidadMatriz);
  WriteShortText(b, 6364, 64, r.ClaveSucursal);
  nuxtor::WriteU32(b, 6432, r.SecuenciaEnvio);
  return b;
}

std::string ConfiguracionNoValida(const std::string& path) {
  return "El archivo de configuración " + path + " no es válido.";
}

TRegCasaMatriz LeerRegCasaMatriz(const std::string& path, std::string& error) {
  error.clear();
  std::ifstream file(path, std::ios::binary);
  // A file that exists but cannot be opened also takes this path, so it reads as a missing one,
  // without an error.
  if (!file) return {};
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Decoding uses fixed offsets up to 6432 and beyond, so the length is settled first; a longer
  // file is refused as well as a shorter one.
  if (bytes.size() != kRegCasaMatrizSize) {
    error = ConfiguracionNoValida(path);
    return {};
  }
  return DecodeRegCasaMatriz(bytes);
}

std::string GrabarRegCasaMatriz(const std::string& path, const TRegCasaMatriz& r) {
  return WriteFileReplacing(path, EncodeRegCasaMatriz(r));
}

// The result is a stored path, not yet one to open: it has to pass through ResolvePath first, as
// the ReadRegCasaMatriz without arguments does.
std::string BranchConfigFile() {
  const TKelvoSettings& s = Settings();
  return CompanyFolder(s.DATAPATH + s.SUCURSALPATH + std::string(FSUC_CONFIG) + s.EXTCONFIG);
}

std::string BranchOwnConfigFile() {
  const TKelvoSettings& s = Settings();
  return CompanyFolder(s.DATAPATH + s.SUCURSALPATH + s.SUCURSALCONFIGPATH + std::string(FSUC_CONFIG) + s.EXTCONFIG);
}

// The error text is dropped, so a damaged file looks the same as a missing one. Code that means to
// change the record and store it again needs LeerRegCasaMatriz, to avoid replacing a damaged file
// with zeros.
TRegCasaMatriz ReadRegCasaMatriz(const std::string& path) {
  std::string error;
  return LeerRegCasaMatriz(path, error);
}

TRegCasaMatriz ReadRegCasaMatriz() { return ReadRegCasaMatriz(ResolvePath(BranchConfigFile())); }
