// The document a window hands the fiscal printing facade: one header entry,
// one entry per document line and one totals entry, each a TqzObjectFiscal
// holding a RegUnicoFiscal. The record keeps the common part and the three
// parts (header, item, totals) side by side; which part counts follows from
// the entry's position in the facade's list, never from its own fields.
//
// Texts are UTF-8; amounts, quantities and rates are fixed-point with four
// decimals. Short texts hold at most 255 characters, the footer lines 100.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "core/short_string.h"

using TextoFiscal255 = ShortString<255>;

struct RegUnicoFiscal {
  // Common part.
  std::uint8_t TipoRecord = 0;         // 0 header and totals, 1 item; not read when printing
  TextoFiscal255 NroComprobante;       // receipt number read back by the formatter (header)
  char CharOperacion = '\0';           // 'F' invoice, 'D' return (header and totals)
  std::uint8_t RecordVariado = 0;      // selector of the part; not read

  // Header part (first entry).
  TextoFiscal255 PersonaContacto;      // customer name as printed
  TextoFiscal255 RifCliente;           // customer RIF, normalised by CheckFormatoRIF when printed
  TextoFiscal255 NitCliente;           // second identification, not printed
  TextoFiscal255 TelefonoCliente;
  TextoFiscal255 NoCompDevolucion;     // invoice a return refers to
  TextoFiscal255 FechaCompDevolucion;  // its date in the short date format; empty: the working date
  TextoFiscal255 DireccionLinea1;
  TextoFiscal255 DireccionLinea2;
  TextoFiscal255 DireccionLinea3;
  TextoFiscal255 VendedorDocumento;    // seller's name; empty when none
  bool ClienteExento = false;
  TDateTime FechaVencimiento = 0;      // due date of a credit invoice; 0 when none

  // Item part (entries between the header and the totals).
  std::array<TextoFiscal255, 21> DetalleDelItem;  // extra lines 1..20 (element 0 unused), no gaps
  Currency Cantidad;                   // zero or negative: a void or return line
  TextoFiscal255 CodeProducto;
  TextoFiscal255 DetalleProducto;      // a leading '?' is replaced by the detail lines
  Currency PrecioSinDcto;              // unit price before the line discount
  Currency PrecioConDcto;              // unit price after it
  Currency Iva1Producto;               // tax 1 rate in percent, 0 when none
  Currency Iva2Producto;               // tax 2 rate in percent, 0 when none
  bool EsPercibido = false;            // perceived tax
  bool EsAlicuotaEspecial = false;     // tax 1 at the special rate
  Currency MtoDescuentoIVA;            // reduction of the tax 1 rate, in points

  // Totals part (last entry).
  Currency MontoBrutoOperacion;        // not printed
  Currency StringDescuento;            // global discount as entered; not printed
  Currency PorcentDescuento;
  Currency MontoDescuento;
  Currency MontoFlete;
  Currency IvaFlete;                   // tax rate of the freight
  Currency TotalOperacion;
  Currency MontoCancelado;             // amount paid
  AFormadePago DetalleDePago;          // a line counts only when its MontoPago is above 0
  std::array<ShortString<100>, 21> PiePagina;  // foot lines 0..20
  bool EsFleteEspecial = false;        // freight tax 1 at the special rate in IvaFlete
};

// One entry of a fiscal document; created by the caller, owned by the facade
// once added to its list.
class TqzObjectFiscal {
 public:
  RegUnicoFiscal RegistroFiscal;
};

// An entry of the facade's list: a fiscal entry object with an empty text,
// or a plain text line of a non-fiscal document (no object).
struct TEntradaFiscal {
  std::string Texto;
  std::unique_ptr<TqzObjectFiscal> Objeto;
};

// The first text of a fiscal document that the printers' code page
// (Windows-1252) cannot carry, searched through every text a formatter may
// send; empty when all can be printed.
std::string TextoNoImprimible(const std::vector<TEntradaFiscal>& documento);
