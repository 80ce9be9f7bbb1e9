// The header and footer lines of the fiscal printer window, without a
// display: which models keep them in files (3, 6, 9) and which send them to
// the printer, how many lines each family takes and what an empty line
// sends, and the two files themselves (SEncabezados.CFG and SPiePagina.CFG
// in the company's fiscal folder: Windows-1252, lines ending CR LF, as the
// receipt formatters read them).
#pragma once

#include <string>
#include <vector>

// Models whose lines live in the files instead of the printer.
bool LineasEnArchivo(int modelo);

// How a printer takes the lines.
struct TEnvioEncabezados {
  int Encabezados = 5;
  int Pies = 5;
  bool SinSondeo = false;        // BMC/Factory: no clock probe before sending
  std::string LineaVacia = "\x7F";  // what an empty line sends (CharNull)
};
// 13 header and 9 footer lines, empty texts and no probe for models 4, 5,
// 11 and 12; 5 and 5 with CharNull for the others.
TEnvioEncabezados PlanEncabezados(int modelo);
// Line `i` (from 1) of the memo as sent: the line when it is not blank after
// trimming, else `vacia`; lines the memo does not have read as blank.
std::string LineaAEnviar(const std::vector<std::string>& memo, int i, const std::string& vacia);

// Reads one of the files (FILEPIEPAGINA or FILETOTALIZAR) as UTF-8 lines;
// false when it does not exist.
bool LeerLineasFiscales(const char* nombre, std::vector<std::string>& lineas);
// Writes the lines in Windows-1252, each ending CR LF, replacing the file.
// Raises ErrorMessages("El texto tiene caracteres que la impresora fiscal no
// puede imprimir.") before touching the file when a character has no byte
// in that code page; a write failure raises EFiscalFileError.
void GrabarLineasFiscales(const char* nombre, const std::vector<std::string>& lineas);
