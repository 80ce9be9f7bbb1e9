// FiscalReprint: a stored sales invoice or return printed once more as a
// fiscal receipt on the station's printer, and marked so that it happens
// only once. No display: the reprint window asks it whether the option
// shows and is enabled, hands it the rebuilt document and shows what it
// answers.
//
// Amounts: the document's exchange factor f (1 when the stored one is not
// above 0) is applied once to every amount sent: prices, freight, gross,
// net and the open balance; a line's tax t = TruncDecimalAllow(price after
// discount × quantity × rates ÷ 100) of the converted price, and the
// discount is its percentage of the converted sums.
//
// "Only once" holds across stations: the header row is edited (locked and
// read again) before anything is sent, its mark is checked under that lock,
// kept while the receipt prints, then set and posted; any failure cancels
// the edit and writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/fiscal_sale_document.h"
#include "fiscal/fiscal_document.h"
#include "printing/reprint_fiscal.h"

namespace nuxtor {
class TNUXTORTable;
}
class TKelvoDataModules;
class TProgresoFiscal;
class TqzPrinterFiscal;

// OkReimpresionFiscal: in the sales mode, the program's facade is made anew
// (it reads this computer's station file); the option "Como Documento
// Fiscal" shows when the file names a printer model.
bool OkReimpresionFiscal(bool modo_ventas, TKelvoDataModules& modules);
// The station's options and the company's MODO_IVA, as the facade read them.
TFiscalStation EstacionReimpresion(TKelvoDataModules& modules);

// The reprint window's fiscal reprint on this station (sales mode, a
// printer model named), or none; the program installs it with
// SetReimpresionFiscal.
std::unique_ptr<TReimpresionFiscal> MakeReimpresionFiscal(TKelvoDataModules& modules, bool modo_ventas);

// The stored document as the reprint rebuilt it.
struct TDocumentoReimpreso {
  RegEncOperacion Header;              // the stored header (ReadStoredHeader)
  int32_t Tipo = 11;                   // FTI_TIPO
  std::string DocumentoOrigen;         // FTI_DOCUMENTOORIGEN, a return's invoice
  TDateTime FechaFactura = 0;          // FTI_FECHAFACTURA, that invoice's date
  std::vector<std::string> DireccionDespacho;  // the lines of FTI_DIRECCIONDESPACHO
  std::vector<RegItemsProducto> Items;  // the stored lines, in order
  std::vector<TNodosSeriales> Seriales;

  // The header row's own columns (the table's current record).
  void LeerCabecera(nuxtor::TNUXTORTable& headers);
};

// The freight's taxes of the company's settings.
struct TFleteFiscal {
  bool Impuesto1 = false, Impuesto2 = false;  // FleteSVentas1, FleteSVentas2
  Currency MtoIva1, MtoIva2;
  static TFleteFiscal FromSettings();
};

class FiscalReprint {
 public:
  enum class TResultado { Impreso, YaReimpreso, Ocupado, Fallido };

  FiscalReprint(const TFiscalStation& station, const TFleteFiscal& flete) : station_(station), flete_(flete) {}

  // FillRegistroDataFiscal: the header entry, one entry per line and the
  // totals entry, in the facade's order; `exento` takes FTI_EXCENTO.
  std::vector<std::unique_ptr<TqzObjectFiscal>> Entries(const TDocumentoReimpreso& doc) const;
  // Clears DataFiscal and fills it (LocalClienteExento first).
  void Fill(const TDocumentoReimpreso& doc, TqzPrinterFiscal& facade) const;

  // The reprint of the document whose header row is `headers`'s current
  // record: under the row's lock, refused when it is marked already;
  // otherwise printed without advancing the receipt counter and, on
  // success, marked with the printer's number. Message() says why when
  // the result is not Impreso.
  TResultado Reimprimir(nuxtor::TNUXTORTable& headers, const TDocumentoReimpreso& doc, TqzPrinterFiscal& facade,
                        TProgresoFiscal* barra);
  const std::string& Message() const { return message_; }

  // NoEsUnaFacturaFiscal for one document of a reprint run: true when it
  // prints normally (`como_fiscal` off); otherwise the run stops after it
  // (`cancelar`), it is reprinted fiscally, the reason shown when it was
  // not, and false: no layout is printed for it. `impreso` tells success.
  bool NoEsUnaFacturaFiscal(bool como_fiscal, nuxtor::TNUXTORTable& headers, const TDocumentoReimpreso& doc,
                            TqzPrinterFiscal& facade, TProgresoFiscal* barra, bool& cancelar, bool& impreso);

 private:
  static Currency Factor(const TDocumentoReimpreso& doc);

  TFiscalStation station_;
  TFleteFiscal flete_;
  std::string message_;
};

inline constexpr const char* kYaReimpresoFiscal = "El documento ya fue reimpreso como una Factura Fiscal.";
