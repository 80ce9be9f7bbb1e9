// The line values of the inventory worksheets (adjustment, kind 4, and the
// maximum/minimum levels, kind 17), read from the current record of the
// job's working table (TableAjuste), which the band advances after each
// printed line. Unlike the document families, a value whose field is
// missing from the working table is not swallowed: it ends the job
// (EPrintJobFailure with the engine's text).
//
// Variable 6 prints a line's count difference at cost and adds it to the
// header's TotalCosto once per printed line; the job zeroes that total at
// the start of every pass that is not a reprint, so a preview followed by
// "Imprimir", or two variable-6 components on a line, print the same total.
#pragma once

#include <QJsonValue>
#include <map>
#include <string>

#include "core/money.h"
#include "printing/report/layout_document.h"

class TPrintJob;

namespace nuxtor {
class TNUXTORTable;
}

class TWorksheetVariables {
 public:
  explicit TWorksheetVariables(TPrintJob& job);

  // Variables 0–34; 22 and above 34 leave the component as it was.
  void AssignVariablesDetalleAjustes(int index, LayoutComponent& component);
  // The unit cost (CostoReal) and units per package (CapacidadReal) of the
  // current record's product: its average cost, or its batch's cost. A
  // product not found keeps the previous line's cost.
  void GetCostos();
  // Price level `level` (1–6) of the current record's product: `tipo` 0
  // without taxes, 1 with the taxes that apply; other values 0. A product
  // kept by batches takes its batch's prices at every level.
  Currency ReadRegistroBlobAjuste(int tipo, int level);
  // The count difference at cost of the current record (variable 6).
  Currency DiferenciaConteo();

 private:
  TPrintJob& job_;
};

// Creates (and leaves open) the working table of a worksheet, `name` in
// `directory`: the fields the worksheet lines read, FA_HASUPDATE (the
// record prints) and a primary index on FA_CODIGO, FA_LOTE, FA_LOTERANDOM.
void CreateWorksheetTable(nuxtor::TNUXTORTable& table, const std::string& directory, const std::string& name);
// Appends a record that prints: fields by name, numbers as decimal text.
// Raises std::invalid_argument naming a field the table does not have or a
// value it cannot take.
void AppendWorksheetRecord(nuxtor::TNUXTORTable& table, const std::map<std::string, QJsonValue>& fields);
