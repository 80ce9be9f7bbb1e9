// The product–supplier links entered by hand, with no display: the list
// the link editor holds for one master record (a product's suppliers, or a
// supplier's products) and its rows of Sprovinvent. Only links of type 0
// are the master files' own; the product side reads them on
// "FTP_KEYPRODUCTO", the supplier side on "FTP_KEYLOAD".
//
// Invariants:
//  1. SaveData changes nothing of the list: a save rolled back and run
//     again inserts the same rows. A row that cannot be written raises.
//  2. A link's factor of 0 is stored as 1.0000.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// One listed link (TNodoLocalProductos).
struct TNodoLocalProductos {
  std::string Code;         // the linked record
  std::string Descripcion;  // code + "-" + description
  double FechaCompra = 0;   // date serial; 0: none
  std::string Referencia, Documento;
  Currency Cantidad, Costo, FactorCambio;
  uint8_t Moneda = 0;       // 0 local currency, 1 foreign
};

// TipoOperacion: 0 the editor chooses products (supplier screen), 1
// suppliers (product screen).
class SupplierLinkList {
 public:
  std::vector<TNodoLocalProductos> Nodes;
  bool ListedText(const std::string& text) const;
  // A stored link of type 0 between the master record and the chosen one.
  static bool Stored(nuxtor::TNUXTORTable& links, uint8_t tipo_operacion, const std::string& from_file,
                     const std::string& code);
  // Inserts every listed link for the master record `code`; `currency` is
  // the record's currency code (a foreign link's), `local` the local one.
  void SaveData(nuxtor::TNUXTORTable& links, const std::string& code, const std::string& currency,
                const std::string& local, uint8_t tipo_operacion) const;
};

// The type-0 links of a product, in supplier order.
std::vector<std::string> ProductSuppliers(nuxtor::TNUXTORTable& links, const std::string& product);
