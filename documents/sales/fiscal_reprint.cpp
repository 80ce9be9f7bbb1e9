/*
 * Rebuilds a stored invoice or return as the entry list the printer facade takes, prints it and
 * marks the header row. MakeReimpresionFiscal first renews the facade through OkReimpresionFiscal,
 * then captures station and freight options in a FiscalReprint. For each document the adapter at
 * the end gathers header, lines and serials and calls NoEsUnaFacturaFiscal, which runs Reimprimir:
 * lock the row, check the mark, Fill from Entries, print, post. Facade and station record are
 * program-wide objects, so the station must be read after the facade is made.
 */
#include "documents/sales/fiscal_reprint.h"

#include <exception>

#include "core/data/stored_document.h"
#include "core/prompt_service.h"
#include "documents/sales/fiscal_company_data.h"
#include "documents/sales/fiscal_menu.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "printing/reprint_document.h"

namespace {

constexpr int kPagoSaldo = 90;
// With nine stored payments the balance still gets an entry, at index 9; with more it is left out.
constexpr std::size_t kPagosAntesDelSaldo = 9;
constexpr int32_t kDevolucion = 12;
constexpr int32_t kFactura = 11;

const char* const kNoImpreso = "El Comprobante Fiscal no puede ser impreso. <";
const char* const kOcupado = "El documento está siendo reimpreso en otra estación.";

Currency Cien() { return Currency::FromInteger(100); }
Currency Cut(Currency amount) { return TruncDecimalAllow(true, amount, 0, true); }

// Cancels the edit of the header row unless it was posted.
struct TEdicion {
  nuxtor::TNUXTORTable& table;
  bool posted = false;
  ~TEdicion() {
    if (posted) return;
    // The destructor may run while another exception unwinds; letting Cancel throw out of it would
    // end the program.
    try {
      table.Cancel();
    } catch (...) {
    }
  }
};

}  // namespace

bool OkReimpresionFiscal(bool modo_ventas, TKelvoDataModules& modules) {
  if (!modo_ventas) return false;
  NuevoPrinterFiscal(modules);
  return qzPrinterFiscal->OkDataFiscal() && RegEstacion.ModeloImpresoraFiscal > 0;
}

TFiscalStation EstacionReimpresion(TKelvoDataModules& modules) {
  TFiscalStation s;
  s.Modelo = RegEstacion.ModeloImpresoraFiscal;
  s.IncluirDetalleItem = RegEstacion.IncluirDetalleItem;
  s.IncluirSeriales = RegEstacion.ModifyNitName;
  s.ModoIva = ModoIvaEmpresa(modules);
  return s;
}

void TDocumentoReimpreso::LeerCabecera(nuxtor::TNUXTORTable& headers) {
  ReadStoredHeader(headers, Header);
  Tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
  DocumentoOrigen = headers.FieldByName("FTI_DOCUMENTOORIGEN")->AsString();
  FechaFactura = headers.FieldByName("FTI_FECHAFACTURA")->AsDateTime();
  ArrayDetalle lines;
  SplitMemoLines(headers.FieldByName("FTI_DIRECCIONDESPACHO")->AsString(), lines);
  // The list is emptied first, so a second read does not append. Blank lines are dropped and later
  // ones move up, which matters because Entries sends just the first three.
  DireccionDespacho.clear();
  for (const auto& line : lines)
    if (!line.str().empty()) DireccionDespacho.push_back(line.str());
}

TFleteFiscal TFleteFiscal::FromSettings() {
  const TKelvoSettings& s = Settings();
  TFleteFiscal f;
  f.Impuesto1 = s.FleteSVentas1;
  f.Impuesto2 = s.FleteSVentas2;
  f.MtoIva1 = s.MtoIva1;
  f.MtoIva2 = s.MtoIva2;
  return f;
}

Currency FiscalReprint::Factor(const TDocumentoReimpreso& doc) {
  const Currency f = doc.Header.Total_FactorCambio;
  return f > Currency() ? f : Currency::FromInteger(1);
}

std::vector<std::unique_ptr<TqzObjectFiscal>> FiscalReprint::Entries(const TDocumentoReimpreso& doc) const {
  const RegEncOperacion& h = doc.Header;
  const Currency f = Factor(doc);
  const char operacion = doc.Tipo == kDevolucion ? 'D' : 'F';
  const bool exento = h.Total_Excento;
  std::vector<std::unique_ptr<TqzObjectFiscal>> entries;

  auto header = std::make_unique<TqzObjectFiscal>();
  RegUnicoFiscal& c = header->RegistroFiscal;
  c.TipoRecord = 0;
  c.CharOperacion = operacion;
  if (doc.Tipo == kDevolucion) {
    c.NoCompDevolucion = doc.DocumentoOrigen;
    c.FechaCompDevolucion = doc.FechaFactura != 0 ? DateToStr(doc.FechaFactura) : std::string();
  }
  c.PersonaContacto = h.Total_PersonaContacto;
  c.RifCliente = h.Total_RifCliente.str();
  c.NitCliente = h.Total_NitCliente.str();
  c.TelefonoCliente = h.Total_TelefonoContacto;
  TextoFiscal255* address[] = {&c.DireccionLinea1, &c.DireccionLinea2, &c.DireccionLinea3};
  for (std::size_t i = 0; i < 3 && i < doc.DireccionDespacho.size(); ++i) *address[i] = doc.DireccionDespacho[i];
  // A due date goes out only while a balance remains after Cut; a settled document carries none.
  if (Cut(h.Total_SaldoOperacion) > Currency()) c.FechaVencimiento = h.TotalF_Vencimiento;
  c.VendedorDocumento = h.Total_VendedorActivo.str();
  c.ClienteExento = exento;
  entries.push_back(std::move(header));

  Currency con_impuesto, sin_impuesto;  // A and B
  for (const RegItemsProducto& line : doc.Items) {
    // ItemFiscal is given f, so the price read back below is already converted and must not be
    // multiplied by it again.
    auto item = ItemFiscal(station_, line, doc.Seriales, f, exento, TReduccionIVA());
    const RegUnicoFiscal& r = item->RegistroFiscal;
    const Currency amount = r.PrecioConDcto * r.Cantidad;
    // At a discounted price of 50, quantity 2 and rates adding up to 16, amount is 100:
    // con_impuesto grows by 116 and sin_impuesto by 100. Tax is cut line by line, so cutting one
    // tax on the sum could give another total.
    con_impuesto += amount + Cut(Currency::MulDiv(amount, r.Iva1Producto + r.Iva2Producto, Cien()));
    sin_impuesto += amount;
    entries.push_back(std::move(item));
  }

  auto totals = std::make_unique<TqzObjectFiscal>();
  RegUnicoFiscal& t = totals->RegistroFiscal;
  t.TipoRecord = 0;
  t.CharOperacion = operacion;
  t.PorcentDescuento = h.Total_Dcto1Porcent;
  t.StringDescuento = h.Total_Dcto1Moneda;
  t.MontoBrutoOperacion = h.Total_Bruto * f;
  // With sums of 116 and 100 and a 10 percent discount, model 13 gets a discount of 10 and the
  // others 11.60.
  const Currency base = station_.Modelo == 13 ? sin_impuesto : con_impuesto;
  t.MontoDescuento = Currency::MulDiv(t.PorcentDescuento, base, Cien());
  t.MontoFlete = h.Total_FleteMoneda * f;
  t.IvaFlete = (flete_.Impuesto1 ? flete_.MtoIva1 : Currency()) + (flete_.Impuesto2 ? flete_.MtoIva2 : Currency());
  t.TotalOperacion = h.Total_Neto * f;
  std::size_t used = 0;
  for (const RegFormadePago& stored : h.Total_RegistroCancelado) {
    // Rows without a positive amount are skipped without using a slot, so the payments stay
    // contiguous and `used` is the next free index. Their amounts go over as stored, without f.
    if (stored.MontoPago <= Currency()) continue;
    RegFormadePago& entry = t.DetalleDePago[used++];
    entry.TipoPago = stored.TipoPago;
    entry.Detalle = stored.Detalle;
    entry.OrigenPago = stored.OrigenPago;
    entry.MontoPago = stored.MontoPago;
    t.MontoCancelado += entry.MontoPago;
  }
  // An invoice's open balance is sent as one more payment, so payments of 60 and a balance of 40
  // at factor 1 give a MontoCancelado of 100. Returns get no such entry.
  if (doc.Tipo == kFactura && h.Total_SaldoOperacion > Currency() && used <= kPagosAntesDelSaldo) {
    RegFormadePago& entry = t.DetalleDePago[used];
    entry.TipoPago = kPagoSaldo;
    entry.MontoPago = h.Total_SaldoOperacion * f;
    t.MontoCancelado += entry.MontoPago;
  }
  for (std::size_t i = 0; i < t.PiePagina.size(); ++i) t.PiePagina[i] = h.Total_DetalleComentario[i];
  entries.push_back(std::move(totals));
  return entries;
}

void FiscalReprint::Fill(const TDocumentoReimpreso& doc, TqzPrinterFiscal& facade) const {
  // Entries left from an earlier document would otherwise be sent together with this one.
  facade.DisposeNodosFiscales();
  facade.LocalClienteExento = doc.Header.Total_Excento;
  for (auto& entry : Entries(doc)) facade.AgregarObjetoFiscal(std::move(entry));
}

FiscalReprint::TResultado FiscalReprint::Reimprimir(nuxtor::TNUXTORTable& headers, const TDocumentoReimpreso& doc,
                                                    TqzPrinterFiscal& facade, TProgresoFiscal* barra) {
  message_.clear();
  // The row's lock first: another station reprinting it holds it.
  try {
    // Any standard exception on entering edit mode is reported as the row being held elsewhere,
    // before anything is sent to the printer.
    headers.Edit();
  } catch (const std::exception&) {
    message_ = kOcupado;
    return TResultado::Ocupado;
  }
  // From here on, each return or exception before Post cancels the edit through this object.
  TEdicion edicion{headers};
  if (headers.FieldByName("FTI_REIMPRESAFISCAL")->AsBoolean()) {
    message_ = kYaReimpresoFiscal;
    return TResultado::YaReimpreso;
  }
  bool ok = false;
  try {
    Fill(doc, facade);
    ok = facade.ElaborarComprobanteFiscal(barra, false, doc.Header.NumeroDocumento.str(), true);
    if (!ok) message_ = kNoImpreso + facade.DisplayMsgError() + ">";
  } catch (const std::exception& e) {
    // Drops the entries filled so far; the exception turns into a message and the result Fallido,
    // as when the facade itself answers false.
    facade.DisposeNodosFiscales();
    message_ = kNoImpreso + std::string(e.what()) + ">";
  }
  if (!ok) return TResultado::Fallido;
  headers.FieldByName("FTI_REIMPRESAFISCAL")->SetAsBoolean(true);
  headers.FieldByName("FTI_DCTOFISCALORIGEN")->SetAsString(RegEstacion.ActualDocumentoFiscal);
  headers.Post();
  // Set after Post returns, so a Post that throws still has its edit cancelled.
  edicion.posted = true;
  return TResultado::Impreso;
}

bool FiscalReprint::NoEsUnaFacturaFiscal(bool como_fiscal, nuxtor::TNUXTORTable& headers,
                                         const TDocumentoReimpreso& doc, TqzPrinterFiscal& facade,
                                         TProgresoFiscal* barra, bool& cancelar, bool& impreso) {
  impreso = false;
  // `cancelar` is not touched on this path, so callers must set it beforehand.
  if (!como_fiscal) return true;
  cancelar = true;
  impreso = Reimprimir(headers, doc, facade, barra) == TResultado::Impreso;
  if (!impreso) MessageDlg(message_, mtInformation, mbOK);
  return false;
}

namespace {

// The reprint window's side: the rebuilt document's lines and serials
// under the header as stored, printed on the program's facade.
class TReimpresionFiscalVentas : public TReimpresionFiscal {
 public:
  explicit TReimpresionFiscalVentas(TKelvoDataModules& modules)
      : reprint_(EstacionReimpresion(modules), TFleteFiscal::FromSettings()) {}

  bool Reimprimir(nuxtor::TNUXTORTable& headers, const TReprintedDocument& document) override {
    TDocumentoReimpreso doc;
    // Reads the current record, so the table must already stand on the document being reprinted.
    doc.LeerCabecera(headers);
    for (const TDocumentEntry& entry : document.Items)
      if (entry.Item) doc.Items.push_back(*entry.Item);
    doc.Seriales = document.Seriales;
    bool cancelar = false, impreso = false;
    if (!qzPrinterFiscal) return false;
    reprint_.NoEsUnaFacturaFiscal(true, headers, doc, *qzPrinterFiscal, nullptr, cancelar, impreso);
    return impreso;
  }

 private:
  FiscalReprint reprint_;
};

}  // namespace

std::unique_ptr<TReimpresionFiscal> MakeReimpresionFiscal(TKelvoDataModules& modules, bool modo_ventas) {
  if (!OkReimpresionFiscal(modo_ventas, modules)) return nullptr;
  return std::make_unique<TReimpresionFiscalVentas>(modules);
}
