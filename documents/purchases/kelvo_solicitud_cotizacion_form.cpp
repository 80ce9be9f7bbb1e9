/*
 * Adds to the requisition window what a quotation request needs: which requisitions its lines came
 * from, which suppliers it asks, and one printed copy per supplier. Numbers and header keys are
 * gathered while the lines still carry their origin, and only then does the base class merge them.
 * The numbers go into the header with the supplier list, and the keys feed a step that runs within
 * the posting. Printing asks for the number of copies, then for one supplier per copy, re-marking
 * the same line entries each time.
 */
#include "documents/purchases/kelvo_solicitud_cotizacion_form.h"

#include <algorithm>

#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/shell/window_factory.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/supplier_list_text.h"

namespace {

// A line taken from a requisition still waiting in transit.
bool DeRequisicion(const RegItemsProducto& line) {
  return !line.DocumentoOrigen.empty() && line.OrigenTrans == _Requisiciones && line.OrigenStatus == 4;
}

}  // namespace

void RegisterSolicitudCotizacionForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoSolicitudCotizacionForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoSolicitudCotizacionForm(data, request.Owner);
                      }));
}

TKelvoSolicitudCotizacionForm::TKelvoSolicitudCotizacionForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoRequisicionForm(modules, parent, _Solicitudes) {
  setObjectName("KelvoSolicitudCotizacionForm");
}

void TKelvoSolicitudCotizacionForm::FormCreate() {
  TKelvoRequisicionForm::FormCreate();
  SourceOperacion = _Solicitudes;
  if (solicitud_created_) return;
  solicitud_created_ = true;
  PrxDocumento = "NO_SOLCOTIZA";
  setWindowTitle(QString::fromStdString(MenuCaption(MenuEntry())));
}

void TKelvoSolicitudCotizacionForm::showEvent(QShowEvent* event) {
  TKelvoRequisicionForm::showEvent(event);
  if (solicitud_shown_) return;
  solicitud_shown_ = true;
  // Lines merge only when the suppliers are accepted, after their sources
  // were collected.
  ShowToolButton(B_Consolidar, false);
}

std::vector<std::string> TKelvoSolicitudCotizacionForm::NumerosConLineas() const {
  // Starting from what was already collected keeps the numbers available after the merge has
  // dropped the line origins. With A collected and lines from B, A and B, the result is A, B.
  std::vector<std::string> numbers = LocalTString;
  for (const TDocumentEntry& entry : Lines.Entries) {
    if (!entry.Item || !DeRequisicion(*entry.Item)) continue;
    const std::string number = entry.Item->DocumentoOrigen.str();
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
  }
  return numbers;
}

void TKelvoSolicitudCotizacionForm::B_ConsolidarClick() {
  LocalTString = NumerosConLineas();
  // A line whose key is 0 still gives its number above, but it names no header to mark.
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item && DeRequisicion(*entry.Item) && entry.Item->AutoIncOrigen != 0)
      RequisicionesOrigen.insert(entry.Item->AutoIncOrigen);
  TKelvoRequisicionForm::B_ConsolidarClick();
}

std::vector<std::string> TKelvoSolicitudCotizacionForm::ProveedoresMarcados() const {
  if (KelvoTotales == nullptr) return {};
  return KelvoTotales->ProveedoresMarcados();
}

bool TKelvoSolicitudCotizacionForm::OkProveedoresSolicitud(const std::vector<std::string>& codes) {
  // A trial run: the text is built to see whether it fits and is then thrown away. Reading the
  // lines as well as LocalTString makes the answer hold before the merge too.
  if (EscribirListaProveedores(codes, NumerosConLineas())) return true;
  MessageDlg(kListaProveedoresExcede, mtWarning, mbOK);
  return false;
}

void TKelvoSolicitudCotizacionForm::FillOtrosEncabezado(RegEncOperacion& header) {
  // The totals window refused a list that does not fit: this one fits.
  if (const std::optional<ArrayDetalle> lines = EscribirListaProveedores(ProveedoresMarcados(), LocalTString))
    header.Total_DireccionDespacho = *lines;
}

// With the totals window present but no supplier ticked, the first print gets 0 copies.
int32_t TKelvoSolicitudCotizacionForm::GetCopyFormatos(bool reprint, const ArrayDetalle& address) {
  if (reprint) return ContarProveedores(UnirLineas(address));
  if (KelvoTotales == nullptr) return 1;
  return static_cast<int32_t>(ProveedoresMarcados().size());
}

// EsCuota is overwritten on the request's own lines, so this has to run again before each copy is
// printed. If the copy has no supplier, the marks stay as they were.
std::string TKelvoSolicitudCotizacionForm::InitDataProveedores(int32_t copy, const ArrayDetalle& address) {
  const std::string entry = EntradaProveedor(UnirLineas(address), copy);
  if (entry.empty()) return {};
  const bool every_item = EsProveedorManual(entry);
  nuxtor::TNUXTORTable& carried = Modules().InventarioFiles.FTP_PROVEEDOR;
  TTableStateGuard guard(carried);
  if (!every_item && carried.Active()) carried.SetIndexName("FTP_KEYPRODUCTO");
  for (TDocumentEntry& line : Lines.Entries) {
    if (!line.Item) continue;
    // With the product table closed, a supplier that was not added by hand gets no line marked.
    line.Item->EsCuota =
        every_item || (carried.Active() &&
                       carried.FindKey({nuxtor::Variant(line.Item->RealCode.str()), nuxtor::Variant(entry)}));
  }
  return Sin187(entry);
}

bool TKelvoSolicitudCotizacionForm::OkParametrosTransaccion(int autoincrement) {
  nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  bool taken = false;
  if (headers.Active()) {
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    // FindKey goes first because the field reads depend on the record it finds. Mark 1 with status
    // 4 is refused; mark 1 with another status passes.
    taken = headers.FindKey({nuxtor::Variant(autoincrement)}) &&
            headers.FieldByName("FTI_FCTDCUOTA")->AsInteger() > 0 && headers.FieldByName("FTI_STATUS")->AsInteger() == 4;
  }
  if (!taken) return true;
  MessageDlg(kYaProcesada, mtConfirmation, mbOK);
  return false;
}

void TKelvoSolicitudCotizacionForm::CleanTransaccion() {
  TKelvoRequisicionForm::CleanTransaccion();
  // Left in place, these would carry the old numbers into the next header and mark the old
  // requisitions again.
  LocalTString.clear();
  RequisicionesOrigen.clear();
}

void TKelvoSolicitudCotizacionForm::InitVariablesParticulares(PostingRun& run) {
  TKelvoRequisicionForm::InitVariablesParticulares(run);
  if (RequisicionesOrigen.empty()) return;
  // The step owns a copy, so emptying the member later does not change what it marks. It also
  // captures this window, which must still exist when the step runs.
  const std::set<int32_t> taken = RequisicionesOrigen;
  run.BeforeSteps.push_back([this, taken](PostingRun&) {
    nuxtor::TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    for (int32_t key : taken) {
      // A requisition gone meanwhile has nothing to mark.
      if (!headers.FindKey({nuxtor::Variant(key)})) continue;
      headers.Edit();
      headers.FieldByName("FTI_FCTDCUOTA")->SetAsInteger(1);
      headers.Post();
    }
  });
}
