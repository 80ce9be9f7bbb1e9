// A document described in JSON, for rendering a format without a company:
//   {"Encabezado": {"NumeroDocumento": "00000041", "Total_Neto": "1234.50",
//                   "TotalF_Emision": "05/03/2021", …},
//    "Lineas": [{"Code": "P1", "Cantidad": "2", "PrecioDeVenta": "10.00"}, …],
//    "Pagos": [{"TipoPago": 0, "MontoPago": "30.00"}, …],   (at most 10)
//    "Seriales": [{"Linea": 1, "Serial": "SN0001"}, …],
//    "Partes": [{"Linea": 2, "SubProducto": "PAN", "PDescripcion": "Pan",
//                "PCantidad": "1"}, …],
//    "Cuentas": [{"Code": "1101", "Descr": "Banco", "Monto": "45.00",
//                 "SigNo": -1}, …],                      (account lines)
//    "Retenciones": [{"TDocumento": 1, "DocOrigen": "F-1",
//                     "IvaRetenido": "12.00"}, …],       (voucher lines)
//    "Hoja": [{"FA_CODIGO": "P1", "FA_EXISTENCIAFISICA": "7"}, …]}
//                                                        (worksheet records)
// Fields go by their names in RegEncOperacion and RegItemsProducto; amounts
// and quantities are decimal texts (never binary numbers), dates
// "dd/mm/yyyy", integers and flags JSON numbers and booleans. Serials and
// parts name their line by its number (from 1): the line then uses serials,
// or is a composite. A name the reader does not know, a value of the wrong
// kind, or a line number past the lines, is refused.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <map>
#include <string>
#include <stdexcept>
#include <vector>

#include "core/document_records.h"

class EDocumentFixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TDocumentFixture {
  RegEncOperacion Header;
  // The lines, then the closing entry "A" that carries none.
  TDocumentEntries Lines;
  std::vector<TNodosSeriales> Seriales;
  std::vector<TNodosCompuestos> Partes;
  std::vector<TKelvoRegCuentas> Cuentas;
  std::vector<TNodoRetencion> Retenciones;
  // Worksheet records by field name (texts, numbers as decimal text,
  // flags as booleans).
  std::vector<std::map<std::string, QJsonValue>> Hoja;
};

// Raises EDocumentFixtureError naming the field at fault.
TDocumentFixture ReadDocumentFixture(const QByteArray& json);
