// TControlesFiscales: the fiscal control numbers of a run of invoices, sales
// returns and delivery notes. It lists the documents a filter matches in
// the order they were entered, proposes consecutive control numbers from a
// starting number (one per page; a document of several pages gets a range
// "n-m"), renumbers from any row, and writes the changed numbers.
//
// Invariants:
//  1. Every value of the filter reaches the query as a parameter (dates,
//     series, number range); the number range is padded to LenDocument.
//  2. The list holds every matching document, however many.
//  3. Saving writes only the rows whose number changed, in one
//     TDataTransaction: all of them or none. A header deleted meanwhile is
//     skipped. After a failure the list is kept for another try.
//
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"

class TKelvoDataModules;

// TNodoControles: one row of the list.
struct TNodoControles {
  int32_t AutoInc = 0;      // FTI_AUTOINCREMENT
  int32_t Tipo = 0;         // FTI_TIPO
  std::string Documento;    // FTI_DOCUMENTO
  TDateTime Fecha = 0;      // FTI_FECHAEMISION
  std::string Contacto;     // FTI_PERSONACONTACTO
  int32_t TPaginas = 1;     // FTI_TOTALPAGINAS, at least 1
  std::string Control;      // the number to write
  std::string OldControl;   // FTI_NUMEROCONTROL as read
};

// The filter of the window.
struct TFiltroControles {
  bool Ventas = true;         // kind 11
  bool Devoluciones = false;  // kind 12
  bool NotasEntrega = false;  // kind 13
  TDateTime Desde = 0;        // 0: 1 January 1900
  TDateTime Hasta = 0;        // 0: 1 January 3000
  bool SerieVisible = false;  // series in use
  std::string Serie;          // "<Ninguna>" or empty: no series
  int64_t DocInicio = 0;      // 0: no lower bound
  int64_t DocFinal = 0;       // 0: no upper bound
  int LenDocument = 8;
};

// The query text of `filter` (its values are the parameters :FechaInic,
// :FechaFin, :Serie, :DocInicio, :DocFinal).
std::string ControlesSql(const TFiltroControles& filter);
// The number written as a document number: zero-padded to `len`.
std::string NumeroDocumento(int64_t number, int len);

class TControlesFiscales {
 public:
  explicit TControlesFiscales(TKelvoDataModules& modules);

  // IniciarLectura: the matching documents in entry order. `progress`
  // (percent) returns false to abort; the rows read so far are then none.
  // Returns false when aborted.
  bool Leer(const TFiltroControles& filter, const std::function<bool(int32_t percent)>& progress,
            std::vector<TNodoControles>& rows);
  // AsignarControles: the proposed numbers from `start`; the next number.
  static int64_t AsignarControles(std::vector<TNodoControles>& rows, int64_t start);
  // Menu_NumerarClick: renumbers from row `from` on, from that row's number;
  // false (nothing changed) when it is not a plain whole number.
  static bool Numerar(std::vector<TNodoControles>& rows, std::size_t from);
  // GrabarControles: writes the changed numbers; the rows written.
  // `progress` gets the row index.
  int Grabar(std::vector<TNodoControles>& rows, const std::function<void(std::size_t)>& progress = nullptr);

 private:
  TKelvoDataModules& modules_;
};
