// Builders of command texts shared by the files of the driver's receipt,
// report and device operations. Internal to fiscal/.
#pragma once

#include <initializer_list>
#include <string>

#include "core/pascal_format.h"
#include "fiscal/printer_fiscal.h"

namespace fiscal_texto {

// The fields of a classic command, each led by FS.
inline std::string Campos(std::initializer_list<std::string> campos) {
  std::string texto;
  for (const std::string& campo : campos) {
    texto += fiscal_bytes::FS;
    texto += campo;
  }
  return texto;
}

// Command bytes, FS and extension bytes of a new Epson command, unescaped.
inline std::string ComandoEpson(char c1, char c2, char e1, char e2) {
  std::string comando;
  comando += c1;
  comando += c2;
  comando += fiscal_bytes::FS;
  comando += e1;
  comando += e2;
  return comando;
}

// Without the blanks and control bytes around it.
inline std::string Recortar(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

// The models of the BMC/Factory protocol.
inline bool EsModeloBMC(int modelo) { return modelo == 4 || modelo == 5 || modelo == 11 || modelo == 12; }

inline std::string DosDigitos(int valor) { return Format("%2.2d", {valor}); }

}  // namespace fiscal_texto
