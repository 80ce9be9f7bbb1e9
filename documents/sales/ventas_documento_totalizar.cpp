// "Totalizar" of the return, quote, delivery-note and order windows: the
// window's side of TTotalizeFlow (the totals window, the checks,
// printing and posting), the header handed to posting and printing, and
// the payment references registered inside the posting.
#include <memory>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/giros_financiamiento.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_documento_form.h"
#include "documents/payments/payment_references.h"
#include "documents/sales/sales_header_builder.h"
#include "documents/framework/totalize_flow.h"
#include "documents/sales/sales_totalize_hooks.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;

namespace {

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The table of payment references used, open on the company's data.
std::shared_ptr<TNUXTORTable> OpenReferencias(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  // The deleter closes the table before freeing it, so dropping the last shared pointer is also
  // what closes the file. The posting step holds a copy, which keeps the table open as long as
  // that step exists.
  auto table = std::shared_ptr<TNUXTORTable>(new TNUXTORTable, [](TNUXTORTable* t) {
    t->Close();
    delete t;
  });
  modules.SistemaFiles.Openfiles(*table, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

}  // namespace

// The return, quote, delivery-note and order windows as the totalling flow
// sees them: the kind is the window's, and so is the module of its payment
// references.
class TDocumentoTotalizar : public TSalesTotalizeHooks<TKelvoVentasDocumentoForm> {
 public:
  explicit TDocumentoTotalizar(TKelvoVentasDocumentoForm& w) : TSalesTotalizeHooks(w) {}

  // The shared setup runs first, so the values set here for each kind of document have the last
  // word. A return and a layaway add their own settings; the other kinds get the shared ones with
  // advances switched off.
  void PrepareTotalsWindow() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    PrepareShared(t);
    t.Handover.AllowApplyAdelantos = false;  // only an invoice applies advances
    if (w_.SourceOperacion == _DevVentas) {
      // A return draws from its own counter; on a fiscal printer that
      // names the returned invoice its date is asked for.
      t.SerieCounter = "NO_DEVOLUCION";
      const int32_t model = RegEstacion.ModeloImpresoraFiscal;
      // All three conditions must hold: with a fiscal printer in use, model 2 activates the date,
      // while models 3 and 6 leave it off.
      t.ActivaFechaOrigen = w_.OkUsandoFiscal && model != 3 && model != 6;
    }
    if (w_.SourceOperacion == _Apartados) {
      t.Handover.Allow21GuardarSaldo = w_.AllowSaveSaldoDolares;
      t.Allow21ActivarPago = w_.AllowActivarNewPago;
      t.Handover.Allow21GestionCambio = w_.AllowGestionVuelto;
    }
    // Seeds the edit with the order chain. From here on DocumentoOrigen() reads the edit and not
    // ChainOrdenCompra, so what the user changes there is what counts.
    if (w_.CadenaEnTotales()) t.Edit_DocumentoOrigen->setText(QString::fromStdString(w_.ChainOrdenCompra));
  }
  void ShowTotalsWindow() override { ShowTotals(w_.SoloTotalPermitido() && w_.SoloVentanaTotal); }
  void TakeBackTotals() override {
    // The series picked in the totals window goes into the shared settings, so whatever reads
    // ActiveSerieVentas afterwards sees the choice made for this return.
    if (w_.SourceOperacion == _DevVentas) Settings().ActiveSerieVentas = w_.Totales->SerieElegida();
    TakeBackFields();
    KeepFiscalCopy();
  }
  // The period check, then the leaf's own checks.
  bool FechaPeriodoNoOk() override {
    // True means refused. When the period check already refuses, OkDocumento() is not run at all.
    if (TSalesTotalizeHooks::FechaPeriodoNoOk()) return true;
    return !w_.OkDocumento();
  }
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(w_.ModuloPagos()); }
  bool OkOpcionesDisponibles() override { return w_.AntesDeImprimir(); }
  // A document keeping its number is printed before it is posted.
  bool FirstPrint() override { return w_.FirstPrint || w_.NumeroPropio(); }
  bool TieneCorrelativoFiscal() override { return !w_.NumeroPropio(); }
  bool PrintTransaccion(bool number) override {
    if (number) {
      // BuildEncabezado writes into this same header, so the number is copied out before the
      // rebuild. A document that keeps its number gets it back afterwards; the others go on with
      // what the builder produced.
      const std::string own = w_.PrintEncabezado.NumeroDocumento.str();
      w_.PrintEncabezado.StatusOp = w_.StatusPosteo();
      w_.BuildEncabezado(w_.PrintEncabezado, true);
      if (w_.NumeroPropio()) w_.PrintEncabezado.NumeroDocumento = own;
    }
    // The last argument is true only when a number is requested and the document does not keep its
    // own.
    return w_.PrintTransaccion(false, w_.OrdenarItems, false, "", number && !w_.NumeroPropio());
  }
  // Exactly one of Posteado() and NoPosteado() runs for each attempt that returns. On failure the
  // window is told first, and NotPosted() then supplies the result for the flow.
  TPost Post(bool increment) override {
    if (!PostWith(w_.StatusPosteo(), increment)) {
      w_.NoPosteado();
      return NotPosted();
    }
    w_.Posteado();
    return TPost::Posted;
  }
  void FollowUps() override { w_.Seguimiento(); }
  void OpenGaveta() override {}
  void EndAccepted(bool) override {}

 protected:
  TOpInventario Operacion() const override { return w_.SourceOperacion; }
  // The least first payment of a layaway (0 for the other kinds).
  void DetalleParticular(TTotalVentasCalculator& c) override { c.Reg.T_MinimaInicial = w_.MinimaInicial; }
};

void TKelvoVentasDocumentoForm::TotalizaLaTransaccion() {
  // Hooks and flow are made at the first totalling and kept for later ones, so flow_ is null until
  // then. The hooks come first because the flow is built from them.
  if (!totalizar_) {
    totalizar_ = std::make_unique<TDocumentoTotalizar>(*this);
    flow_ = std::make_unique<TTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

TKelvoVentasDocumentoForm::TKelvoVentasDocumentoForm(TKelvoDataModules& modules, TOpInventario kind,
                                                     std::string menu_entry, std::string counter, QWidget* parent)
    : TKelvoVentasForm(modules, kind, parent),
      kind_(kind),
      menu_entry_(std::move(menu_entry)),
      counter_(std::move(counter)) {}

// Defined here, where the types behind the owning pointers are complete; a unique_ptr cannot
// destroy an incomplete type.
TKelvoVentasDocumentoForm::~TKelvoVentasDocumentoForm() = default;

void TKelvoVentasDocumentoForm::Seguimiento() { UpdatePaginasDocumento(PrintEncabezado.AutoCode); }

// While the totals window exists its edit decides, even when it is blank; the stored chain is the
// fallback when there is no such window.
std::string TKelvoVentasDocumentoForm::DocumentoOrigen() const {
  if (Totales == nullptr) return Trimmed(ChainOrdenCompra);
  return Trimmed(Totales->Edit_DocumentoOrigen->text().toStdString());
}

// Serves both the header for printing and the one for posting, and ignores its second parameter.
// Window fields and totals are gathered in the builder, Build() writes them to the header, and the
// assignments after it add to that result, so they must stay behind it.
void TKelvoVentasDocumentoForm::BuildEncabezado(RegEncOperacion& h, bool) {
  TSalesHeaderBuilder b;
  TSalesHeaderWindow& w = b.Window;
  FillHeaderWindow(w, static_cast<TOpInventario>(SourceOperacion));
  // Only an invoice takes the fiscal printer's receipt number as its own.
  if (Totales != nullptr) {
    Totales->TomarEncabezado(b.Totals, windowTitle().toStdString());
  }
  b.Build(h);
  if (Totales != nullptr && Totales->Session.Financiamiento() != nullptr && Totales->Session.Classic() != nullptr)
    FillDataFinanciamiento(h, *Totales->Session.Financiamiento(), *Totales->Session.Classic());
  h.Total_Excluido = GetTotalExcluido(Currency(), Currency());
  // The date of the returned invoice, when the totals window asks for it.
  if (Totales != nullptr && SourceOperacion == _DevVentas) {
    // The text is stored as typed, trimmed, even if it is no date. Total_FechaFactura changes only
    // when the edit yields a date, and otherwise keeps what Build() left.
    h.Total_FechaFactOrigen = Trimmed(Totales->Edit_FechaOrigen->text().toStdString());
    TDateTime date = 0;
    if (Totales->Edit_FechaOrigen->Date(date)) h.Total_FechaFactura = date;
  }
}

void TKelvoVentasDocumentoForm::LoadEncabezado(PostingRun& run, bool print_first) {
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  // This points into the totals window instead of copying it, so Totales must outlive the run's
  // use of Pagos. Null means there are no payments to post.
  run.Pagos = Totales != nullptr ? &Totales->Session : nullptr;
  BuildEncabezado(run.EncabezadoOperacion, print_first);
}

// Does not return: the flag and the text are stored before the throw, so the window still knows
// the reason once the exception has left the posting.
void TKelvoVentasDocumentoForm::RechazarPosteo(const std::string& text) {
  consumo_rechazado_ = true;
  rechazo_ = text;
  throw EPostingError(text);
}

void TKelvoVentasDocumentoForm::InitVariablesParticulares(PostingRun& run) {
  // Steps are added only while posting_ is set; otherwise the run gets just the root's
  // preparation.
  if (posting_) {
    std::vector<TPaymentReference> references;
    if (Totales != nullptr && Totales->Session.Classic() != nullptr)
      references =
          VerifiableReferences(*Totales->Session.Classic(), ModuloPagos(), KeyCliente, posting::FechaSistemaDate());
    // Opened before the transaction starts, closed with the run.
    std::shared_ptr<TNUXTORTable> flags;
    if (!references.empty()) flags = OpenReferencias(Modules());
    std::vector<std::function<void(PostingRun&)>> steps;
    // References and table are captured by value because the step runs after this method has
    // returned.
    steps.push_back([this, references, flags](PostingRun&) {
      if (references.empty()) return;
      try {
        RegisterReferences(*flags, references);
      } catch (const EReferenciaIncluida& taken) {
        consumo_rechazado_ = true;
        rechazo_ = taken.what();
        // Passes the same exception on, so the posting still fails; the two assignments before it
        // only record why.
        throw;
      }
    });
    PasosDelPosteo(steps);
    // Goes to the front in its own order: with X already in the list, registration R and a step P
    // give R, P, X.
    run.BeforeSteps.insert(run.BeforeSteps.begin(), steps.begin(), steps.end());
    std::vector<std::function<void(PostingRun&)>> last;
    PasosFinales(last);
    run.AfterSteps.insert(run.AfterSteps.end(), last.begin(), last.end());
  }
  // The root's, then the source documents the lines consume, first of all.
  TKelvoVentasForm::InitVariablesParticulares(run);
}

bool TKelvoVentasDocumentoForm::PrintedNotPosted() const { return flow_ && flow_->Printed(); }

void TKelvoVentasDocumentoForm::CleanTransaccion() {
  TKelvoVentasForm::CleanTransaccion();
  fiscal_.reset();
  // Printed() is read before Forget() is called on the flow, so these two lines must keep their
  // order. A totals window whose document was not printed is kept.
  if (flow_ && flow_->Printed()) Totales.reset();
  if (flow_) flow_->Forget();
}

// An early check that writes nothing: it tells the user about a taken reference before printing
// and posting. RegisterReferences still has the final say inside the posting, and can refuse a
// reference that passed here. No classic payments, or none to verify, counts as fine.
bool TKelvoVentasDocumentoForm::OkPagoAdicional(int32_t module) {
  if (Totales == nullptr || Totales->Session.Classic() == nullptr) return true;
  const auto references =
      VerifiableReferences(*Totales->Session.Classic(), module, KeyCliente, posting::FechaSistemaDate());
  if (references.empty()) return true;
  auto flags = OpenReferencias(Modules());
  const TPaymentReference* taken = FindTakenReference(*flags, references);
  if (taken == nullptr) return true;
  MessageDlg(ReferenciaIncluidaText(*taken), mtConfirmation, mbOK);
  return false;
}

bool TKelvoVentasDocumentoForm::DatosFiscales(TFiscalSaleWindow& out) {
  // Without a totals window the answer comes from the kept copy, and false means there is none
  // either.
  if (Totales == nullptr) {
    if (!fiscal_) return false;
    out = *fiscal_;
    return true;
  }
  TKelvoVentasForm::DatosFiscales(out);
  // The totals and the origin fields are laid over what the root has just filled in, so the root's
  // call must come first.
  out.TakeTotals(Totales->Calc);
  out.DocumentoOrigen = DocumentoOrigen();
  out.FechaOrigen = Trimmed(Totales->Edit_FechaOrigen->text().toStdString());
  if (const ClassicPaymentModel* pagos = Totales->Session.Classic()) {
    out.TakePagos(*pagos);
    out.F1 = ::FactorExportacion(1, Currency(), LaVentaEsImportada(), Edit_FactorCambio->Value(), pagos->GroupMoneda);
  }
  return true;
}
