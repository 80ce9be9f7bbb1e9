// The preliminary batch tables (SFactLote, SDetalleLote): one workstation
// at a time takes them, through their own exclusive open (the company's
// single-user switch is never touched); a stored preliminary is read back
// into the review's customer list; once every document is posted both are
// emptied in one transaction.
//
// Invariants:
//  1. While Taken() both tables are open and exclusive; otherwise both are
//     closed.
//  2. Nothing here writes outside the two tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/money.h"

class TKelvoDataModules;
class IBatchTables;
namespace nuxtor {
class TNUXTORTable;
}

// One customer document of the review list.
struct TRegFactLote {
  std::string Codigo;       // the customer (FTI_RESPONSABLE, FC_CODIGO)
  std::string Descripcion;  // its name (FTI_PERSONACONTACTO, FC_DESCRIPCION)
  std::string KeyAutorizado, Autorizado;
  std::string MonedaCliente;  // FC_MONEDA
  Currency UltMonto;          // FX_COMPRASANO: the last batch amount
  Currency Adelantos;         // pending advance payments
  Currency MontoSIVA, Descuento, PorcDecuento;
  Currency MontoNeto;  // quantity × price after discount (exempt) or sale price
  double FactorCambio = 1;
  int Items = 0;
  bool EsImportado = false;
  bool ManageDec = false;
  bool EsExento = false;
  int32_t AutoIncrem = 0;  // FC_PRECIODEFECTO
};

class TBatchPreliminary {
 public:
  explicit TBatchPreliminary(TKelvoDataModules& modules);
  ~TBatchPreliminary();
  TBatchPreliminary(const TBatchPreliminary&) = delete;
  TBatchPreliminary& operator=(const TBatchPreliminary&) = delete;

  static constexpr const char* kEnUso =
      "El archivo esta siendo utilizado por otra estación de trabajo. \rEl proceso no puede ser ejecutado.";
  // The refusal of a missing table file; empty when both are installed.
  std::string MissingText() const;

  enum class TState { None, Stored, InUse };
  // ExistePreliminar: takes both tables and reads a stored preliminary into
  // `list` (its rows in table order). None: no file or no row (the tables
  // are let go); InUse: another station holds them (message shown);
  // Stored: the tables stay taken. `advances` reads each customer's
  // pending advances, only when `aplicar_adelantos`.
  TState Load(IBatchTables& tables, nuxtor::TNUXTORTable& customers, const std::string& moneda_local,
              bool aplicar_adelantos, std::vector<TRegFactLote>& list);
  // IsOkInitPreliminar: both tables taken and emptied for a new run; false
  // with the message shown when a file is missing or in use.
  bool Take();
  bool Taken() const;
  // Both tables let go.
  void Release();
  // Deletes every row of both tables, in one transaction; the tables must
  // be taken.
  void Empty();
  // Whether every header row is marked posted (FTI_FACTURAUPDATE).
  bool AllPosted();

  nuxtor::TNUXTORTable& Headers() { return *headers_; }
  nuxtor::TNUXTORTable& Lines() { return *lines_; }

 private:
  // Opens both exclusively; false (both closed) when one cannot be had.
  bool OpenBoth();
  std::string Folder() const;

  TKelvoDataModules& modules_;
  std::unique_ptr<nuxtor::TNUXTORTable> headers_, lines_;
};
