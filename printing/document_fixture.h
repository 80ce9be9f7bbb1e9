// A document described in JSON, for rendering a format without a company:
//   {"Encabezado": {"NumeroDocumento": "00000041", "Total_Neto": "1234.50",
//                   "TotalF_Emision": "05/03/2021", …},
//    "Lineas": [{"Code": "P1", "Cantidad": "2", "PrecioDeVenta": "10.00"}, …],
//    "Pagos": [{"TipoPago": 0, "MontoPago": "30.00"}, …]}   (at most 10)
// Fields go by their names in RegEncOperacion and RegItemsProducto; amounts
// and quantities are decimal texts (never binary numbers), dates
// "dd/mm/yyyy", integers and flags JSON numbers and booleans. A name the
// reader does not know, or a value of the wrong kind, is refused.
#pragma once

#include <QByteArray>
#include <stdexcept>

#include "core/document_records.h"

class EDocumentFixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDocumentFixture {
  RegEncOperacion Header;
  // The lines, then the closing entry "A" that carries none.
  TDocumentEntries Lines;
};

// Raises EDocumentFixtureError naming the field at fault.
TDocumentFixture ReadDocumentFixture(const QByteArray& json);
