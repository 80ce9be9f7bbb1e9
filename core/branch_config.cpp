#include "core/branch_config.h"

#include <fstream>
#include <iterator>
#include <vector>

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
  return r;
}

std::string BranchConfigFile() {
  const TKelvoSettings& s = Settings();
  return CompanyFolder(s.DATAPATH + s.SUCURSALPATH + std::string(FSUC_CONFIG) + s.EXTCONFIG);
}

TRegCasaMatriz ReadRegCasaMatriz(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() != kRegCasaMatrizSize) return {};
  return DecodeRegCasaMatriz(bytes);
}

TRegCasaMatriz ReadRegCasaMatriz() { return ReadRegCasaMatriz(ResolvePath(BranchConfigFile())); }
