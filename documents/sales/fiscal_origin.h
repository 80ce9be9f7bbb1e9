// The fiscal receipt an invoice was printed on, recorded in its header's
// origin (FTI_DOCUMENTOORIGEN). The invoice is posted first and printed
// after, so the receipt's number is known only once the printer closed it:
// it is written then, in a short transaction of its own on the posted
// header. Until then, and for good when the printer failed, the origin is
// empty, which the fiscal reprint and the reports read as "no receipt".
#pragma once

#include <cstdint>
#include <string>

class TKelvoDataModules;

// Writes `numero` into the origin of the header of key `clave` when that
// origin is still empty (a clerk's own origin, or a number written already,
// is kept), in one transaction. Answers whether it was written; a header
// that is gone, an empty number or a failed write leave everything as it was.
bool RegistrarOrigenFiscal(TKelvoDataModules& modules, int32_t clave, const std::string& numero);
