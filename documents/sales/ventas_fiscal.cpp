// The sales window on a fiscal station: the invoice or return as a fiscal
// receipt (through the print hook), the serial handed to posting, the
// checks offered to the totalling, and the 40-column tickets of the
// preliminary and the reprint.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/sales/fiscal_company_data.h"
#include "documents/sales/fiscal_menu.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/fiscal_ticket.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/select_tipo_form.h"

namespace {

// Ends in an open "<" that ElaboraFacturaFiscal closes after the cause: the error "sin papel"
// gives "... impreso. <sin papel>".
const char* const kNoImpresoFiscal = "El Comprobante Fiscal no puede ser impreso. <";
const char* const kNoImpresoNoFiscal = "El Comprobante No-Fiscal no puede ser impreso.";

// Prints `lines` as a non-fiscal document; says so when the printer refused.
void ImprimirTicket(const std::vector<std::string>& lines) {
  if (!qzPrinterFiscal) {
    MessageDlg(kNoImpresoNoFiscal, mtInformation, mbOK);
    return;
  }
  // Empties what an earlier document left in the printer's queue, so its lines are not printed on
  // this ticket.
  qzPrinterFiscal->DisposeNodosFiscales();
  for (const std::string& line : lines) qzPrinterFiscal->AgregarTexto(line);
  if (!qzPrinterFiscal->ElaborarComprobanteNoFiscal("")) MessageDlg(kNoImpresoNoFiscal, mtInformation, mbOK);
}

}  // namespace

// Gathers the station's settings in the form the document and ticket builders expect. The flag for
// printing serials is kept in ModifyNitName, whatever that name suggests. The const_cast is there
// because Modules() is not a const method.
TFiscalStation TKelvoVentasForm::EstacionFiscal() const {
  TFiscalStation s;
  s.Modelo = RegEstacion.ModeloImpresoraFiscal;
  s.IncluirDetalleItem = RegEstacion.IncluirDetalleItem;
  s.IncluirSeriales = RegEstacion.ModifyNitName;
  s.ModoIva = ModoIvaEmpresa(const_cast<TKelvoVentasForm*>(this)->Modules());
  return s;
}

Currency TKelvoVentasForm::FactorExportacion(int kind, Currency value) {
  return ::FactorExportacion(kind, value, LaVentaEsImportada(), Edit_FactorCambio->Value(), 0);
}

// Fills the part every sales window knows: kind, items, serials and export factors. It returns
// false because there are no totals here, and a window that has them overrides it. Receipt
// printing and the amounts check respect that false, while the preliminary ticket goes on without
// totals.
bool TKelvoVentasForm::DatosFiscales(TFiscalSaleWindow& out) {
  out.Kind = SourceOperacion;
  out.ExcentoImpuestos = ExcentoImpuestos;
  // Cleared first, so a reused structure does not print items twice. Entries without an item are
  // left out.
  out.Items.clear();
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item) out.Items.push_back(*entry.Item);
  out.Seriales = ItemsSeriales;
  out.F0 = FactorExportacion(0, Currency());
  out.F1 = out.F0;
  return false;
}

// The result says whether the fiscal route took charge of the print, not whether it succeeded;
// success is in `ok`. When the receipt was already printed, `ok` is left as it was and no second
// receipt is issued.
bool TKelvoVentasForm::UtilizaImpresoraFiscal(bool& already_printed, bool& ok, bool fiscal_format,
                                              const std::string& numero) {
  if (!fiscal_format || !OkUsandoFiscal) return false;
  if (!already_printed) ok = ElaboraFacturaFiscal(numero);
  return true;
}

void TKelvoVentasForm::FillRegistroDataFiscal() {
  TFiscalSaleWindow w;
  DatosFiscales(w);
  FiscalSaleDocument(w, EstacionFiscal()).Fill(*qzPrinterFiscal);
}

// Prints the receipt in fixed order: check the printer, gather the data, ask the document for a
// refusal, fill, print. The number is kept only on success, for the caller to store in the posted
// header.
bool TKelvoVentasForm::ElaboraFacturaFiscal(const std::string& numero) {
  if (!OkUsandoFiscal || !qzPrinterFiscal || !qzPrinterFiscal->OkDataFiscal()) return false;
  TFiscalSaleWindow w;
  if (!DatosFiscales(w)) return false;
  // Cleared before the attempt, so that a failed print does not leave the number of an earlier
  // receipt to be registered for this invoice.
  NumeroComprobanteImpreso.clear();
  ActiveProgressBar(11, 0, "Imprimiendo comprobante fiscal ");
  // A local guard whose destructor hides the progress panel on every way out of the function.
  struct TOcultar {
    QWidget* panel;
    ~TOcultar() { panel->hide(); }
  } ocultar{PanelProgress};
  QApplication::processEvents();
  const FiscalSaleDocument document(w, EstacionFiscal());
  // Refused before anything is sent: nothing printed, nothing posted.
  std::string error = document.Refusal();
  bool ok = false;
  if (error.empty()) {
    try {
      document.Fill(*qzPrinterFiscal);
      TBarraFiscal barra(ProgressBar1);
      ok = qzPrinterFiscal->ElaborarComprobanteFiscal(&barra, true, numero, true);
      if (ok) NumeroComprobanteImpreso = qzPrinterFiscal->NumeroComprobante;
      if (!ok) error = qzPrinterFiscal->DisplayMsgError();
    } catch (const std::exception& e) {
      // An exception may leave the queue half filled; it is emptied so the next document starts
      // from nothing.
      qzPrinterFiscal->DisposeNodosFiscales();
      error = e.what();
    }
  }
  if (!ok) MessageDlg(kNoImpresoFiscal + error + ">", mtInformation, mbOK);
  return ok;
}

// Asks the driver itself for the number, and gives an empty text when there is no driver.
// BuildEncabezado hands this to the header builder as a callback.
std::string TKelvoVentasForm::NumeroComprobanteFiscal() {
  if (!qzPrinterFiscal || !qzPrinterFiscal->LocalPrinter_Fiscal) return {};
  return qzPrinterFiscal->LocalPrinter_Fiscal->GetNumeroComprobanteFiscal(1);
}

std::string TKelvoVentasForm::GetSerialFiscal() {
  if (!OkUsandoFiscal) return {};
  return SerialFiscalText(RegEstacion.SerialPrinterFiscal, RegEstacion.ProximoReporteZ);
}

// Without totals there is no freight or discount to check, so the totalling is allowed to go on. A
// non-empty refusal is shown to the user and stops it.
bool TKelvoVentasForm::OkMontosBematech() {
  TFiscalSaleWindow w;
  if (!DatosFiscales(w)) return true;
  const std::string refusal = MontosBematechRefusal(OkUsandoFiscal, RegEstacion.ModeloImpresoraFiscal,
                                                    w.Flete.Value, w.Descuento1.Value, Settings().NameFleteVenta);
  if (refusal.empty()) return true;
  MessageDlg(refusal, mtWarning, mbOK);
  return false;
}

// True means the user chose the fiscal ticket and the ordinary preliminary is not wanted. False,
// for a station that is not fiscal, one with PreliminarFiscal set or another choice in the dialog,
// leaves the print to the caller.
bool TKelvoVentasForm::ElaboroPreliminarFiscal() {
  if (!OkUsandoFiscal || RegEstacion.PreliminarFiscal) return false;
  if (PreguntarPreliminarFiscal(this) != _Apartados) return false;
  PrepararPreliminarFiscal();
  return true;
}

void TKelvoVentasForm::PrepararPreliminarFiscal() {
  if (!qzPrinterFiscal || !qzPrinterFiscal->OkDataFiscal()) return;
  TFiscalSaleWindow w;
  DatosFiscales(w);
  ImprimirTicket(TicketBuilder::Preliminar(w, EstacionFiscal(), windowTitle().toStdString(), DateToStr(w.FEmision)));
}

// Handles invoices and returns only, and only on a fiscal station with ModifyDireccion off;
// anything else returns false for the caller to reprint its own way. The item pointers refer to
// entries of `lines`, which outlives the call.
bool TKelvoVentasForm::OkReimprimiendoTicketFiscal(bool flag, const RegEncOperacion& header,
                                                   const TDocumentEntries& lines) {
  (void)flag;
  const int kind = header.Tipo_Documento;
  if ((kind != _Ventas && kind != _DevVentas) || !OkUsandoFiscal || RegEstacion.ModifyDireccion) return false;
  std::vector<const RegItemsProducto*> items;
  for (const TDocumentEntry& entry : lines)
    if (entry.Item) items.push_back(entry.Item.get());
  ImprimirTicket(TicketBuilder::Reimpresion(header, items, ItemsSeriales, EstacionFiscal(), windowTitle().toStdString()));
  return true;
}
