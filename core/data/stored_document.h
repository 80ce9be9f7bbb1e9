// A stored document's header read back from the documents table (printing
// an invoice again, a dispatch guide printing its invoices): the current
// record's columns copied into a RegEncOperacion. No display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/document_records.h"

namespace nuxtor {
class TDataSet;
class TNUXTORTable;
}

// Splits a memo at every carriage return or line feed: each non-blank
// piece, cut to 100 characters, fills the next of the 21 slots (at most
// 32,767 bytes are read). The slots are cleared first.
void SplitMemoLines(std::string_view text, ArrayDetalle& lines);

// Copies the stored columns of the documents table's current record into
// `header`; names are looked up elsewhere (warehouses, the customer). A
// column the table lacks ("FTI_SERIE" in older companies) is left as it is.
// The payment lines are read for the kinds that take payments (6, 7, 11,
// 12, 14) only, the change in another currency only when there was one
// (FTI_VUELTOORG above 0); the memos keep their last line also without a
// final line break.
void ReadStoredHeader(nuxtor::TNUXTORTable& table, RegEncOperacion& header);

// Readers of a table's current row by column name, as ReadStoredLineColumns
// takes them.
struct TStoredRow {
  nuxtor::TNUXTORTable& t;
  std::string S(const char* name) const;
  int32_t I(const char* name) const;
  bool B(const char* name) const;
  Currency C(const char* name) const;
  TDateTime D(const char* name) const;
};

// The columns of a stored item row that a line in memory takes as they
// are, read alike when a window takes the document over and when it is
// reprinted: origin, serial and warehouse flags, tax percentage flags,
// prices and discounts, units, commission, salesman, cost centre. Taxes,
// costs, quantities and the authorised person depend on the reader and
// stay with it. `row` answers S, I, B and C by column name.
template <class Row>
void ReadStoredLineColumns(const Row& row, RegItemsProducto& line) {
  line.OrigenTrans = row.I("FDI_TIPOOPERACION");
  line.OrigenLinea = row.I("FDI_LINEA");
  line.UsaSeriales = row.B("FDI_USASERIALES");
  line.UsaDepositos = row.B("FDI_USADEPOSITOS");
  line.RandomPosTran = row.I("FDI_SERIALNUMBER");
  line.DocumentoOrigen = row.S("FDI_DOCUMENTO");
  line.AutoIncOrigen = row.I("FDI_OPERACION_AUTOINCREMENT");
  line.IVA1PORCENT = row.B("FDI_PORCENTIMPUESTO1");
  line.IVA2PORCENT = row.B("FDI_PORCENTIMPUESTO2");
  line.OrigenPrice = row.I("FDI_ORIGENPRICE");
  line.DescuentoParcial = row.C("FDI_PORCENTDESCPARCIAL");
  line.DescuentoParcialMonto = row.C("FDI_DESCUENTOPARCIAL");
  line.PrecioSinDescuento = row.C("FDI_PRECIOSINDESCUENTO");
  line.PrecioConDescuento = row.C("FDI_PRECIOCONDESCUENTO");
  line.PrecioDeVenta = row.C("FDI_PRECIODEVENTA");
  line.RoundDesctParcial = row.I("FDI_ROUNDDESCTPARCIAL");
  line.CantDescarga = row.C("FDI_UNDDESCARGA");
  line.Capacity = row.C("FDI_UNDCAPACIDAD");
  line.VentaDetallada = row.B("FDI_UNDDETALLADA");
  line.PosIndexPrices = row.I("FDI_INDEXPRICES");
  line.PartesUsanSeriales = row.B("FDI_PARTESUSANSERIALES");
  line.RealCostoEnVentas = row.C("FDI_COSTODEVENTAS");
  line.NombreOferta = row.S("FDI_DESCRIPCIONOFERTA");
  line.PriceForComision = row.I("FDI_PRICEFORCOMISION");
  line.TipoComision = static_cast<uint8_t>(row.I("FDI_TIPODECOMISION"));
  line.Comision_Fija = row.C("FDI_COMISIONFIJA");
  line.Comision_FijaP = row.B("FDI_COMISIONFIJAP");
  line.VendedorAsignado = row.S("FDI_VENDEDORASIGNADO");
  line.CentroDeCosto = row.S("FDI_CTOCOSTOSTR");
}

// FindDeposito: a warehouse's description by its code (empty when there is
// none); the table's index is left as it was.
std::string StoredWarehouseName(nuxtor::TNUXTORTable& warehouses, int32_t code);

// The pending check of a reprint for the item table's current row: an open
// line (status 4) of an order, layaway, quote, delivery note, purchase or
// service order prints only with a pending quantity when the user's option
// of its kind asks for that; every other row prints.
bool StoredLineReprints(const nuxtor::TDataSet& items);

// The user's settings for reprinting a kind: the name of the main format
// to print (T_FormatoName of the kind's option record; empty for kinds
// without one: any main format), and for the sales kinds 9 to 14 whether
// their lines print sorted (option 10 of the kind's flags).
std::string UserFormatoName(int kind);
bool UserSortedItems(int kind);
