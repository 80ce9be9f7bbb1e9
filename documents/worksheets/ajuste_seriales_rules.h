// The serial and stock adjustment document's rules that need no display:
// whether a chosen product may take a new line, a line's stock on record,
// the position of its lot or size/colour (creating a missing lot), the
// serials an imported line takes, and the working-table row a line posts
// as. Its window (a leaf of the document-entry framework) uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/worksheets/collector_import.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// "El producto ya se encuenta incluido en la transacción."
extern const char* const kProductoYaIncluido;

// EsNuevoItem: false when another line (not `editing`, -1 none) has the
// product and, when that line has a lot or combination, the same one
// (without regard to case).
bool EsNuevoItem(const std::vector<const RegItemsProducto*>& lines, const std::string& code, const std::string& lot,
                 int editing = -1);

// ObtenerExistencia: the sum of the visible stock rows (4, code, warehouse)
// for handling 0, (4, code, warehouse, lot) for 1 and 2; any other
// handling has no stock rows to read: 0.
Currency ObtenerExistencia(nuxtor::TNUXTORTable& stock, int handling, const std::string& code, int32_t warehouse,
                           const std::string& lot);

// What GetOrdenMatriz found for a line's lot or combination.
struct TOrdenMatriz {
  int32_t Posicion = 1;     // 1-based among the active visible lots, or in the cells
  std::string Texto;        // the stored spelling
  int32_t Correlativo = 0;  // FL_CORRELATIVO
  int32_t Random = 0;       // FL_RANDOM
  bool Creado = false;      // the lot did not exist and was created
};

class TOrdenMatrizFinder {
 public:
  // `modules` with the inventory area open; outlives the finder.
  explicit TOrdenMatrizFinder(TKelvoDataModules& modules) : modules_(modules) {}
  // GetOrdenMatriz: by lots (1) the active visible lot equal to `lot`
  // without regard to case, a missing one created (one write of its own);
  // by matrix (2) the category's cell, kept per product; else position 1.
  TOrdenMatriz Find(int handling, const std::string& category, const std::string& code, const std::string& lot);

 private:
  TKelvoDataModules& modules_;
  std::string ActualCode;
  std::vector<std::string> ListaMatrices;
};

// GenerarSerialesOperacion: the serials read for import entry `entry`,
// trimmed, without empty ones and without a repeat within the line (case
// ignored), as the line's serial nodes.
std::vector<TNodosSeriales> GenerarSerialesOperacion(const std::vector<TNodoAjusteSerial>& serials, int entry,
                                                     const std::string& code, int32_t random_pos_tran,
                                                     int32_t warehouse);

// The working-table row of a line (appended and posted).
void InsertarFilaAjuste(nuxtor::TNUXTORTable& sheet, const RegItemsProducto& line);
