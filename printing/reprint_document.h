// A stored document rebuilt as the document windows hand it to the print
// engine: its header, its lines (ending with the "A" entry), the parts of
// its composite lines and its serials. Reads only: nothing is written to
// any table. No display.
//
// The header comes from the one stored-header reader
// (core/data/stored_document.h), the warehouse names beside it. Lines are
// rebuilt here without the windows' checks (no stock, no supervisor):
// visible rows of the document's number in line order that pass the
// reprint's pending check; a row whose product is gone or whose quantity is
// 0 is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_records.h"
#include "core/money.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

struct TReprintedDocument {
  RegEncOperacion Header;
  int32_t Kind = 0;
  int32_t Key = 0;               // FTI_AUTOINCREMENT
  std::string NameFormato;       // FTI_NAMEFORMATO
  TDocumentEntries Items;        // the lines, then "A" with no line
  std::vector<TNodosCompuestos> Partes;
  std::vector<TNodosSeriales> Seriales;
};

class TReprintDocumentLoader {
 public:
  // REQUIRES: the tables read are open (documents, lines, parts, serials,
  // products, warehouses, currencies, statistics). `data` outlives this.
  explicit TReprintDocumentLoader(TKelvoDataModules& data) : data_(data) {}

  // The exchange factor of the document being rebuilt (InitFactorCambio):
  // 1 in the local currency; else the stored factor when above 0, else the
  // currency's own factor.
  Currency FactorMonedaCurso = Currency::FromInteger(1);
  void InitFactorCambio(int32_t currency, Currency stored_factor);

  // The whole document of the header table's current row; `sorted` orders
  // the lines by their description before the "A" entry.
  TReprintedDocument Load(nuxtor::TNUXTORTable& headers, bool sorted);

  // LoadMasterRecord: the header with the warehouse names.
  void LoadMasterRecord(nuxtor::TNUXTORTable& headers, TReprintedDocument& document);
  // ReadAndLoadItems: the lines, parts and serials (no "A" entry).
  void ReadAndLoadItems(TReprintedDocument& document, const std::string& number);

  // GetCostosProducto: the product's cost record, zero when it has none.
  RegCostos GetCostosProducto(const std::string& code);

 private:
  bool InsertItemsControlados(nuxtor::TNUXTORTable& row, TReprintedDocument& document);
  void LoadSeriales(const RegItemsProducto& line, TReprintedDocument& document);
  void LoadPartes(nuxtor::TNUXTORTable& row, const RegItemsProducto& line, TReprintedDocument& document);

  TKelvoDataModules& data_;
};
