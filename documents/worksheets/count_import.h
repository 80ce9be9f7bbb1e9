// TCountImport: places a collector file's entries into the stock count's
// working table (the count's "Importar"). Display-free.
//
// Invariants:
//  1. Every lot the entries need is created first (CrearLotes), all in one
//     transaction: a failure leaves no lot, and the sheet is not touched.
//     A lot is stored and counted under the same text, the trimmed
//     PrepareString(lot, size).
//  2. An entry that cannot be placed (unknown product, no stock handling,
//     a lot product without lot, a matrix cell the category lacks) gets
//     ManejaExistencia false and counts as failed; the rest are placed.
//  3. A matrix entry matches its cell written either way round ("Rojo/S"
//     finds "S/Rojo"), without regard to case, in the category's spelling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "documents/worksheets/collector_import.h"

class TKelvoDataModules;
class TWorksheetFill;
namespace nuxtor {
class TNUXTORTable;
}

// Creates, in one transaction, every lot the entries name that their
// lot-handled product lacks (kind 3, visible, active, stored under the
// trimmed PrepareString(lot, size)); answers how many. Raises with none
// created.
int CrearLotesImportados(TKelvoDataModules& modules, const std::vector<TNodoImportacion>& entries);

class TCountImport {
 public:
  // All outlive the import; the fill's product table is the company's.
  TCountImport(TKelvoDataModules& modules, TWorksheetFill& fill, nuxtor::TNUXTORTable& sheet);

  // CrearLotesImportados on the company's tables.
  int CrearLotes(const std::vector<TNodoImportacion>& entries);
  // Places every entry (step by step, `progress` gets the index); answers
  // whether all that name a product were placed. Unknown products count as
  // failed too.
  bool Place(std::vector<TNodoImportacion>& entries, const std::function<void(int)>& progress = {});
  // One entry as a new row; false when its product is unknown or it has no
  // place.
  bool InsertarRegistroAjuste(const TNodoImportacion& entry);
  // The lot number of an entry's lot (found without regard to case); 0
  // when it does not exist.
  int32_t GetRandomLote(const TNodoImportacion& entry);
  // The category's cell equal to `text` in either order, without regard to
  // case; empty when none. The cells of the last product asked are kept.
  std::string BuscarCodeMatriz(const std::string& category, const std::string& code, const std::string& text);

  // The text a lot or cell row of the entry carries before matching.
  static std::string LotText(const TNodoImportacion& entry);

 private:
  bool FindProduct(const std::string& code);
  // The lot of `code` equal to `lot` without regard to case: its number
  // and, when asked, its stored spelling.
  bool FindLot(const std::string& code, const std::string& lot, int32_t& random, std::string* stored = nullptr);

  TKelvoDataModules& modules_;
  TWorksheetFill& fill_;
  nuxtor::TNUXTORTable& sheet_;
  std::string ActualCodeLote;
  std::vector<std::string> ListaMatrices;
};
