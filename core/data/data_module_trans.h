// TDataModuleTrans: the transaction data module: document headers of every
// kind, the item lines of inventory operations, purchases and sales, the
// parts of composite items and the assembly tables, all in the history
// folder; plus source tables declared for the document windows. Each
// item-line table shows a calculated column FDI_COSTOTOTAL (Currency), the
// total cost of the line.
#pragma once

#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class TSistemaFiles;

// The total cost of an item line: the operation cost for a stock adjustment
// (kind 4), else quantity (to four decimals) × operation cost, rounded to
// four decimals.
Currency CostoTotalLinea(int32_t kind, double quantity, Currency operation_cost);

class TDataModuleTrans {
 public:
  explicit TDataModuleTrans(TSistemaFiles& sistema);
  // DataModuleTransDestroy: headers, lines and parts.
  ~TDataModuleTrans();
  TDataModuleTrans(const TDataModuleTrans&) = delete;
  TDataModuleTrans& operator=(const TDataModuleTrans&) = delete;

  nuxtor::TNUXTORTable FTI_OPERACIONINV;  // PREFIXHISTORICO + "SOperacionInv"
  nuxtor::TNUXTORTable FTI_ITEMINV;       // PREFIXHISTORICO + "SDetalleInv"
  nuxtor::TNUXTORTable FTI_ITEMSCOMP;     // PREFIXHISTORICO + "SDetalleCompra"
  nuxtor::TNUXTORTable FTI_ITEMSVTA;      // PREFIXHISTORICO + "SDetalleVenta"
  nuxtor::TNUXTORTable FTI_PARTES;        // PREFIXHISTORICO + "SDetallePartes"
  nuxtor::TNUXTORTable FTE_ENSAMBLE;         // "SEnsambles"
  nuxtor::TNUXTORTable FTE_ENSAMBLEORDEN;    // "SEnsamblesOrden"
  nuxtor::TNUXTORTable FTE_ENSAMBLEDETALLE;  // "SEnsamblesDetalle"
  nuxtor::TNUXTORTable FTE_ENSAMBLESERIAL;   // "SEnsambleSeriales"
  nuxtor::TNUXTORTable FSOURCE_INV, FSOURCE_CLIE, FSOURCE_AUTO, FSOURCE_VEN, FSOURCE_DEP, FSOURCE_ZON,
      FCI_TURNOSCAJA;  // set by their users

  // Headers, inventory lines, purchase lines, sales lines and parts through
  // `source` (none: qzDataBaseIII; no database at all while a closed period
  // is viewed); then, with `open_assemblies` and when "SEnsambles" is
  // installed, the four assembly tables, named without prefix.
  void TransaccionesDeInventarioOpenFiles(nuxtor::TNUXTORDatabase* source, bool open_assemblies);
  void TransaccionesDeInventarioCloseFiles();
  // Calculated-column handler of the three item-line tables.
  void FTI_ITEMINVCalcFields(nuxtor::TDataSet& dataset);

 private:
  // Before the first open of an item-line table: its stored columns become
  // persistent fields and FDI_COSTOTOTAL joins them as a calculated one.
  void AddCostoTotalField(nuxtor::TNUXTORTable& table);

  TSistemaFiles& sistema_;
};
