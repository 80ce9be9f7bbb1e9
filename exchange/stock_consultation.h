// The head office's stock consultation, without a display: for one product
// the head office's own warehouses (Sdepositos, SinvDep kind 4) beside the
// figures its branches last reported (qzExistencias), with the three
// totals the page shows.
//
// A warehouse whose code is a registered branch is that branch's: the
// branch's report is merged into its row (local stock, reported stock,
// difference). Any other warehouse is the head office's own: it shows its
// stock alone, named "… (CASA MATRIZ)", and stays out of the reported and
// difference totals. A branch that reported the product while its
// warehouse holds none here gets a row of its own with local stock 0.
#pragma once

#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

struct TExistenciaNodo {
  std::string Codigo;       // warehouse or branch code
  std::string Descripcion;
  Currency ExistLocal, ExistLocalD;    // the head office's stock and detailed stock
  Currency Existencia, ExistDetalle;   // what the branch reported
  TDateTime UltActualizacion = 0;
  bool IsLocal = false;     // a head-office warehouse, not a branch's
  // The list's sort key: "0" + description for a head-office warehouse,
  // "1" + description for a branch's, "1" for a branch known only by its
  // report; the head office's own warehouses come first.
  std::string Clave;
};

struct TTotalesExistencia {
  Currency Local, LocalD;
  Currency Reportada, ReportadaD;
  Currency Diferencia, DiferenciaD;
};

struct TConsultaExistencia {
  // "Este item no maneja existencia." for a service or composite.
  std::string Mensaje;
  std::string Descripcion;  // the product's description (empty: not found)
  std::vector<TExistenciaNodo> Filas;  // in the order of their keys
  TTotalesExistencia Totales;
};

// The totals over `rows`.
TTotalesExistencia PutTotales(const std::vector<TExistenciaNodo>& rows);

// The consultation of product `codigo` over the company's tables (opened
// read-only here and closed again). An unknown code gives an empty result.
TConsultaExistencia GetExistenciasSucursales(const std::string& codigo);
