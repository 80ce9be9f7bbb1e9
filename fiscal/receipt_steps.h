// The step runner every receipt formatter shares. A formatter is a fixed
// list of numbered steps; the runner keeps the receipt's state explicit:
//
//   SinAbrir --open step--> Abierto --items--> Items --totals/payments-->
//   Pagos --close--> Cerrado
//   any state --refused command or exception--> Fallido (final)
//
// Invariants:
//  1. No step runs after one that left the driver's OkConnected false.
//  2. An exception inside a step never escapes the formatter and never
//     passes for success: the step fails, OkConnected becomes false and
//     MensajeError says why, so the facade advances no counter.
//  3. The progress bar advances by one after every step that ran.
// Internal to fiscal/.
#pragma once

#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "fiscal/qz_printer_fiscal.h"

namespace fiscal_formato {

class TPasosComprobante {
 public:
  TPasosComprobante(TqzPrinterFiscal& facade, TProgresoFiscal* barra) : facade_(facade), barra_(barra) {
    facade_.EstadoComprobante = TEstadoComprobante::SinAbrir;
  }
  TPasosComprobante(const TPasosComprobante&) = delete;
  TPasosComprobante& operator=(const TPasosComprobante&) = delete;

  // Runs `paso` unless an earlier step failed; on success the receipt moves
  // to `estado` (a step that changes nothing passes its current state).
  // Returns whether the next step may run.
  template <class Funcion>
  bool Paso(TEstadoComprobante estado, Funcion&& paso) {
    if (!Vivo()) return false;
    TPrinter_Fiscal& driver = *facade_.LocalPrinter_Fiscal;
    if (facade_.ProcesarMensajes) facade_.ProcesarMensajes();
    try {
      paso();
    } catch (const std::exception& e) {
      driver.OkConnected = false;
      driver.MensajeError = std::string("El comprobante fiscal no pudo completarse: ") + e.what();
    }
    if (barra_) barra_->StepIt();
    facade_.EstadoComprobante = driver.OkConnected ? estado : TEstadoComprobante::Fallido;
    return Vivo();
  }

  bool Vivo() const {
    return facade_.EstadoComprobante != TEstadoComprobante::Fallido && facade_.LocalPrinter_Fiscal->OkConnected;
  }
  TEstadoComprobante Estado() const { return facade_.EstadoComprobante; }

 private:
  TqzPrinterFiscal& facade_;
  TProgresoFiscal* barra_;
};

// A document text as the printers' code page has it (the facade refuses
// documents with characters that code page lacks before any formatter runs).
inline std::string Bytes(const std::string& utf8) { return Utf8ToWin1252(utf8); }

inline bool EsBlanco(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

inline std::string Recortado(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

// Padded with blanks and cut to `ancho` bytes.
inline std::string Ajustado(std::string texto, std::size_t ancho) {
  texto.resize(ancho, ' ');
  return texto;
}

inline Currency Absoluto(Currency valor) { return valor < Currency() ? -valor : valor; }

// The lines of the set-up window's header-lines (FILEPIEPAGINA) or
// footer-lines (FILETOTALIZAR) file, as stored bytes; false when the file
// does not exist.
inline bool LeerArchivoFiscal(const char* nombre, std::vector<std::string>& lineas) {
  const TKelvoSettings& s = Settings();
  std::string almacenado = s.DATABASEPATH + s.DATAPATH + s.PATHFISCAL + nombre + s.EXTCONFIG;
  lineas.clear();
  if (!FileExists(almacenado)) return false;
  std::ifstream entrada(ResolvePath(almacenado), std::ios::binary);
  for (std::string linea; std::getline(entrada, linea);) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    lineas.push_back(linea);
  }
  return true;
}

// The entries of DataFiscal: header, items, totals.
inline RegUnicoFiscal& Encabezado(TqzPrinterFiscal& f) { return f.DataFiscal.front().Objeto->RegistroFiscal; }
inline RegUnicoFiscal& Totales(TqzPrinterFiscal& f) { return f.DataFiscal.back().Objeto->RegistroFiscal; }

}  // namespace fiscal_formato
