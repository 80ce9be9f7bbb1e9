#include "fiscal/windows/header_lines.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/text_codec.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

bool LineasEnArchivo(int modelo) { return modelo == 3 || modelo == 6 || modelo == 9; }

TEnvioEncabezados PlanEncabezados(int modelo) {
  TEnvioEncabezados envio;
  if (modelo == 4 || modelo == 5 || modelo == 11 || modelo == 12) {
    envio.Encabezados = 13;
    envio.Pies = 9;
    envio.SinSondeo = true;
    envio.LineaVacia.clear();
  }
  return envio;
}

std::string LineaAEnviar(const std::vector<std::string>& memo, int i, const std::string& vacia) {
  const std::size_t indice = static_cast<std::size_t>(i - 1);
  if (indice >= memo.size()) return vacia;
  const std::string& linea = memo[indice];
  const bool blanca = linea.find_first_not_of(" \t") == std::string::npos;
  return blanca ? vacia : linea;
}

bool LeerLineasFiscales(const char* nombre, std::vector<std::string>& lineas) {
  std::vector<std::string> bytes;
  lineas.clear();
  if (!fiscal_formato::LeerArchivoFiscal(nombre, bytes)) return false;
  for (const std::string& linea : bytes) lineas.push_back(Win1252ToUtf8(linea));
  return true;
}

void GrabarLineasFiscales(const char* nombre, const std::vector<std::string>& lineas) {
  std::string contenido;
  for (const std::string& linea : lineas) {
    std::string bytes;
    if (!TPrinter_Fiscal::TextoWin1252(linea, bytes)) {
      throw ErrorMessages("El texto tiene caracteres que la impresora fiscal no puede imprimir.");
    }
    contenido += bytes + "\r\n";
  }
  const TKelvoSettings& s = Settings();
  const std::string archivo = ResolvePath(s.DATABASEPATH + s.DATAPATH + s.PATHFISCAL + nombre + s.EXTCONFIG);
  // A new file replaces the old one whole, so a failed write leaves it as it was.
  const std::string temporal = archivo + ".tmp";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(archivo).parent_path(), error);
  {
    std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
    salida << contenido;
    salida.flush();
    if (!salida) {
      std::remove(temporal.c_str());
      throw EFiscalFileError("No se puede escribir el archivo " + archivo);
    }
  }
  std::filesystem::rename(temporal, archivo, error);
  if (error) {
    std::remove(temporal.c_str());
    throw EFiscalFileError("No se puede escribir el archivo " + archivo);
  }
}
