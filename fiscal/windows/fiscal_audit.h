// TAuditoriaFiscal: the audit of fiscal numbering without a display. It
// reads the document numbers of a kind in a date range (the statement and
// its parameters), walks them in their text order and lists every number
// missing between the first and the last one that convert, each dated as
// the first existing document after its gap.
//
// Invariants:
//  - Only rows whose number converts to a whole number take part; the first
//    and last number named are the first and last such rows.
//  - A gap of more than 100 numbers is listed only when the user confirms.
//  - The listed numbers come out sorted by their text, zero-padded to
//    LenDocument digits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"

struct TNodoAuditoria {
  std::string Numero;  // zero-padded to LenDocument digits
  TDateTime Fecha = 0; // issue date of the first document after the gap
};

// One row of the query: the number as stored and its issue date.
struct TFilaAuditoria {
  std::string Numero;
  TDateTime Fecha = 0;
};

struct TResultadoAuditoria {
  std::vector<TNodoAuditoria> Faltantes;
  bool HayFilas = false;    // the query returned rows that convert
  std::string Primero;      // F: the first converting number
  std::string Ultimo;       // L: the last one
};

class TAuditoriaFiscal {
 public:
  int LenDocument = 8;
  // The share of the current gap done, in percent.
  std::function<void(int porcentaje)> Progreso;
  // Lets the window process pending events; called every 1,000 numbers.
  std::function<void()> ProcesarMensajes;

  // `DUMMYKEY` of every system row after the first (the company's own).
  static std::vector<std::string> SeriesActivas(const std::vector<std::string>& dummykeys);
  // The statement over `prefijo` + "SOperacionInv" for document kind `tipo`,
  // with the parameters :FechaInic and :FechaFin, and with `con_serie` the
  // series condition bound as :Serie.
  static std::string Sentencia(const std::string& prefijo, int tipo, bool con_serie);
  // The gap walk over the rows in their order.
  TResultadoAuditoria Recorrer(const std::vector<TFilaAuditoria>& filas) const;

 private:
  bool Faltantes(std::int64_t n, std::int64_t esperado, TDateTime fecha, std::vector<TNodoAuditoria>& lista) const;
};
