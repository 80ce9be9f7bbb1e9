// TAuditoriaTablas: the audit of fiscal numbering against the company's
// tables, without a display. It reads the series of the system table, the
// numbers of a kind in a date range from the document headers (the
// statement of TAuditoriaFiscal, its values bound as parameters), and files
// each missing number as an annulled document.
//
// Invariants:
//  - Reading and filing use the same table, PREFIXHISTORICO +
//    "SOperacionInv": a closed period's audit fills that period.
//  - A number already filed (same kind, status 1, number and series) is
//    never filed again, also when another station filed it meanwhile.
//  - Each annulled document is one header row, posted on its own: a failure
//    stops the filing and keeps the rows posted before it. No item rows, no
//    counter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "fiscal/windows/fiscal_audit.h"

class TKelvoDataModules;

// What "I&niciar" reads.
struct TFiltroAuditoria {
  int Tipo = 11;             // 11 invoices, 12 sales returns
  TDateTime Desde = 0;       // issue dates, both included
  TDateTime Hasta = 0;
  bool ConSerie = false;     // the series list is shown
  std::string Serie;         // "" for "<Ninguna>"
};

// The fields every annulled document takes besides its number and date.
struct TDocumentoAnulado {
  int Tipo = 11;
  bool ConSerie = false;     // a series other than "<Ninguna>" was chosen
  std::string Serie;
  std::string Moneda;        // CodigoMonedaLocal
  int32_t Usuario = 0;       // the number of ActiveUser
  std::string Maquina;       // the computer's name
  std::string SerialFiscal;  // the station's fiscal printer
};

// The audit's dates: the period's first and last day, converted first (a
// period date that is not a date raises), then replaced by the typed dates
// that were given.
struct TFechasAuditoria {
  TDateTime Desde = 0;
  TDateTime Hasta = 0;
};
TFechasAuditoria FechasAuditoria(const TDateTime* desde, const TDateTime* hasta);

class TAuditoriaTablas {
 public:
  // `modules` must outlive the object.
  explicit TAuditoriaTablas(TKelvoDataModules& modules) : modules_(modules) {}

  // `DUMMYKEY` of every system row after the first (the company's own).
  std::vector<std::string> LeerSeries();
  // The numbers and issue dates the statement returns, in its order;
  // `progreso` gets the query's percentage. Raises the engine's error.
  std::vector<TFilaAuditoria> Leer(const TFiltroAuditoria& filtro, const std::function<void(int)>& progreso = {});
  // Files the nodes in their order and answers how many were inserted;
  // `progreso` gets the index of the node being filed.
  int Incluir(const std::vector<TNodoAuditoria>& nodos, const TDocumentoAnulado& datos,
              const std::function<void(std::size_t)>& progreso = {});

 private:
  TKelvoDataModules& modules_;
};
