// The return's "Totalizar": the window's side of TSalesTotalizeFlow (the
// totals window, the return's checks, printing and posting), the header
// handed to posting and printing, the payment references and the pending
// delivery taken off the source invoices inside the posting.
#include <memory>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/data/data_transaction.h"
#include "core/kelvo_library.h"
#include "core/data/table_paths.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_devoluciones_form.h"
#include "documents/sales/payment_references.h"
#include "documents/sales/sales_header_builder.h"
#include "documents/sales/sales_totalize_flow.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;

namespace {

// Used both for the check before posting and for the registration inside it, so the two look at
// the same module's payment references.
constexpr int32_t kModuloDevolucion = 12;

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The table of payment references used, open on the company's data.
std::shared_ptr<TNUXTORTable> OpenReferencias(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  // The custom deleter closes the table before freeing it. Shared ownership lets a posting step
  // hold the table open until the last copy of that step is gone.
  auto table = std::shared_ptr<TNUXTORTable>(new TNUXTORTable, [](TNUXTORTable* t) {
    t->Close();
    delete t;
  });
  modules.SistemaFiles.Openfiles(*table, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

// Lowers the pending delivery of `lines` of one closed period, in a
// transaction of its own on that period's folder (all of them or none).
void RebajarEnHistoria(const std::string& folder, const std::vector<TPendienteDevuelto>& lines) {
  // The folder is joined to the table name as it stands, so it has to bring its own trailing
  // separator.
  const TTableLocation location = LocateTableFile(folder + "HIST_SDetalleVenta" + Settings().EXTDATOS);
  nuxtor::TNUXTORDatabase database;
  database.SetDatabaseName("qzDBHistoriaDevolucion");
  database.SetDirectory(location.Directory);
  database.Open();
  TNUXTORTable detail;
  detail.SetSessionName(database.SessionName());
  detail.SetDatabaseName(database.DatabaseName());
  detail.SetTableName(location.TableName);
  detail.Open();
  // Closes the table on the way out, including after an exception. Being declared before the
  // transaction, it is destroyed after it, so the table is still open while the transaction ends.
  // Errors from Close are swallowed because an exception leaving a destructor would end the
  // program.
  struct TClose {
    TNUXTORTable& t;
    ~TClose() {
      try {
        t.Close();
      } catch (...) {
      }
    }
  } close{detail};
  TDataTransaction transaction(database, {&detail});
  // An exception from one line leaves the function before Commit, so the lines already lowered in
  // this period are not committed.
  for (const TPendienteDevuelto& line : lines) RebajarPendiente(detail, line);
  transaction.Commit();
}

}  // namespace

// The return window as the totalling flow sees it.
class TDevolucionesTotalizar : public ISalesTotalizeWindow {
 public:
  explicit TDevolucionesTotalizar(TKelvoVentasDevolucionesForm& w) : w_(w) {}

  bool NoExistenClientes() override { return w_.NoExistenClientes; }
  bool TotalsWindowExists() override { return w_.Totales != nullptr; }
  void CreateTotalsWindow() override { w_.Totales = std::make_unique<TKelvoTotalVentasForm>(&w_.Modules(), &w_); }
  void PrepareTotalsWindow() override {
    // Dereferences the totals window, so CreateTotalsWindow must have run before.
    TKelvoTotalVentasForm& t = *w_.Totales;
    TPaymentHandover& h = t.Handover;
    h.ActivarFinanciamiento = w_.AllowFinanciamiento;
    h.AllowApplyAdelantos = false;  // a return applies no advances
    t.RealConfig = w_.InitConfig;
    t.RealConfig2 = w_.InitConfig2;
    t.RealReadOnly = w_.InitConfigReadOnly;
    t.RealReadOnly2 = w_.InitConfigReadOnly2;
    t.Calc.TIvaCalculoSobreBase = w_.ImpuestoSBaseImponible;
    t.Calc.TipoOperacion = _DevVentas;
    t.UpdateUnderCosto = w_.OperacionSinUtilidad;
    // A pointer to the window's own lines, not a copy: the totals window works on the list as it
    // is now.
    t.MasterItemsVenta = &w_.Lines;
    t.AllowPasswordTotal = w_.AllowPassWord;
    t.UsuarioMainActivado = w_.UsuarioMasterActivado;
    t.ActiveCentroCosto = w_.AllowCentrosCosto;
    t.AllowCObligatorio = w_.ObligarCentrosCosto;
    t.AutorizadosInactive = w_.InactiveClientes;
    t.ActivePreliminar = w_.AllowPreliminarDoc;
    t.ModuloTransaccion = &w_;
    t.Edit_DocumentoOrigen->setText(QString::fromStdString(w_.ChainOrdenCompra));
    t.setWindowTitle("Totalizar " + w_.windowTitle());
  }
  void InitDetalleTotal() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TTotalVentasCalculator& c = t.Calc;
    const TKelvoSettings& s = Settings();
    // One helper for the taxes, bases and currency totals, so they are all cut to decimals by the
    // same rule.
    auto round = [](Currency v) { return TruncDecimalAllow(true, v, 0, true); };
    c.Reg.T_NameCliente = w_.DepositoTarget->Text();
    c.InitDetalleTotales(w_.Modules(), w_.KeyCliente, c.MonedasReg._LimiteDeCredito);
    c.Reg.T_Neto = w_.CostoOperacion;
    c.Reg.T_Impuesto1 = round(w_.Impuesto1Operacion);
    c.Reg.T_Impuesto2 = round(w_.Impuesto2Operacion);
    c.Reg.T_BaseImponible = round(w_.BaseImponibleOperacion);
    c.Reg.T_BaseImponible2 = round(w_.BaseImponibleOperacion2);
    c.Reg.T_MaxDescuentoAllow = w_.MaxDescuentoGlobal;
    // The customer's own credit days win, and 0 means none were set: 15 days give 15, while 0 with
    // a maximum of 30 gives 30.
    c.Reg.T_DiasVencimiento = w_.DiasCrCliente != 0 ? w_.DiasCrCliente : w_.MaxDiasDeVencimiento;
    c.ParamSaldoCliente = Currency::FromDouble(w_.SaldoPendienteCliente);
    TRegMonedas& m = c.MonedasReg;
    m._FormaDePago = w_.FormasDePago;
    m._AllowCredito = w_.AllowOperacionCredito;
    m._CheckLimiteCredito = w_.LimiteExcedido;
    m._TipoOperacion = _DevVentas;
    m._Importada = w_.LaVentaEsImportada();
    m._NameProveedor = w_.DepositoTarget->Text();
    m._Monedas[0]._Simbolo = s.SimboloMonedaLocal;
    m._Monedas[0]._Descrip = s.MonedaLocal;
    m._Monedas[0]._MontoBruto = round(w_.CostoOperacion);
    // If the configured code is not a whole number, the code already in the record stays.
    m._Monedas[0]._Codigo = WholeNumber(s.CodigoMonedaLocal).value_or(m._Monedas[0]._Codigo);
    // The factor is 1 for a local currency return; only the branch below replaces it and fills the
    // second currency.
    m._FactorCambio = Currency::FromInteger(1);
    if (m._Importada) {
      m._FactorCambio = w_.FactorMonedaCurso;
      // Item 1 exists only when the combo holds a second currency, so the count is checked before
      // reading it.
      if (w_.ComboMonedas->count() > 1) m._Monedas[1]._Descrip = w_.ComboMonedas->itemText(1).toStdString();
      m._Monedas[1]._Codigo = w_.CodeMonedaCurso;
      m._Monedas[1]._Simbolo = w_.SimboloMonedaCurso;
      m._Monedas[1]._MontoBruto = round(w_.CostoOperacionMonedaLocal);
    }
    // The totals window can survive from one attempt to the next, so an earlier request for a
    // preliminary print is cleared.
    t.ImprimirPreliminar = false;
  }
  void ShowTotalsWindow() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    if (w_.SoloVentanaTotal)
      t.ShowMontoCancelado();
    else
      t.exec();
  }
  void TakeBackTotals() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    // The calculator does not follow the edit fields, so the texts typed in the window are copied
    // into it before the fiscal copy is taken.
    TTotalVentasCalculator& c = t.Calc;
    c.Edit_Contacto = t.Edit_Contacto->text().toStdString();
    c.Edit_Telefono = t.Edit_Telefono->text().toStdString();
    c.Edit_Fiscal1 = t.Edit_Fiscal1->text().toStdString();
    c.Edit_Fiscal2 = t.Edit_Fiscal2->text().toStdString();
    c.Memo_Despacho.clear();
    // Splitting an empty text would still give one empty line, so the test keeps the dispatch memo
    // truly empty.
    if (!t.Memo_Despacho->toPlainText().isEmpty())
      for (const QString& line : t.Memo_Despacho->toPlainText().split('\n')) c.Memo_Despacho.push_back(line.toStdString());
    // The fiscal printer's copy, kept for a print retried after posting.
    auto fiscal = std::make_unique<TFiscalSaleWindow>();
    // Taken while the totals window still exists. Once that window is freed, DatosFiscales answers
    // from this copy.
    w_.DatosFiscales(*fiscal);
    w_.fiscal_ = std::move(fiscal);
  }
  bool SerialesIncluidos() override { return w_.SerialesIncluidos(); }
  bool OkTotal() override { return w_.Totales->OkTotal; }
  bool OkClientes() override { return true; }
  bool OkMontosBematech() override { return w_.OkMontosBematech(); }
  // The period check, then the return's own: the supervisor's key for a
  // second return of the origin (its pending delivery is lowered inside
  // the posting).
  bool FechaPeriodoNoOk() override {
    // True means refused. The supervisor's key is asked only when the period check has passed, and
    // its result is inverted because OkPasswordOperacion returns true for acceptance.
    if (w_.FechaPeriodoNoOk(true, w_.Totales->Edit_FEmision->text().toStdString(), true)) return true;
    return !w_.OkPasswordOperacion();
  }
  int PaymentLineCount() override {
    const ClassicPaymentModel* m = w_.Totales->Session.Classic();
    // Without a classic payment model there are no payment lines to count.
    return m == nullptr ? 0 : static_cast<int>(m->Lines.size());
  }
  void Accepted() override { w_.repaint(); }
  bool ImprimirPreliminar() override { return w_.Totales->ImprimirPreliminar; }
  void PrintPreliminar() override {
    w_.PrintEncabezado.StatusOp = 1;
    w_.BuildEncabezado(w_.PrintEncabezado, true);
    // Set after the header is built, so the build cannot replace the word with a document number.
    w_.PrintEncabezado.NumeroDocumento = "PRELIMINAR";
    // The ordinary print is used only if the fiscal preliminary was not produced. OkUsandoFiscal
    // is turned off for that print alone and put back on both the normal and the exception path.
    if (!w_.ElaboroPreliminarFiscal()) {
      const bool fiscal = w_.OkUsandoFiscal;
      w_.OkUsandoFiscal = false;
      try {
        w_.PrintTransaccion(false, false, true, "", false);
      } catch (...) {
        w_.OkUsandoFiscal = fiscal;
        throw;
      }
      w_.OkUsandoFiscal = fiscal;
    }
    w_.B_Totalizar013->setEnabled(true);
  }
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(kModuloDevolucion); }
  bool OkOpcionesDisponibles() override { return true; }
  bool FirstPrint() override { return w_.FirstPrint; }
  // A return always draws its number from its counter when posted first.
  bool TieneCorrelativoFiscal() override { return true; }
  bool PrintTransaccion(bool number) override {
    // With a number the header is rebuilt first; without one, the document prints from
    // PrintEncabezado as it already stands.
    if (number) {
      w_.PrintEncabezado.StatusOp = 1;
      w_.BuildEncabezado(w_.PrintEncabezado, true);
    }
    return w_.PrintTransaccion(false, w_.OrdenarItems, false, "", number);
  }
  TPost Post(bool increment) override {
    // Tells InitVariablesParticulares that this run really posts, so it adds the payment
    // references and the pending deliveries. The results of an earlier attempt are cleared along
    // with it.
    w_.posting_ = true;
    w_.consumo_rechazado_ = false;
    w_.rechazo_.clear();
    w_.historia_.clear();
    const bool ok = w_.PostConsumiendo(1, increment);
    w_.posting_ = false;
    if (!ok) {
      // After a failed posting the closed periods' lines are dropped, so nothing is lowered in
      // them for a return that was not saved.
      w_.historia_.clear();
      if (!w_.rechazo_.empty()) MessageDlg(w_.rechazo_, mtError, mbOK);
      // Refused covers a reference already taken or a failed consumption; any other failure is
      // reported as Failed.
      return w_.consumo_rechazado_ || w_.consumo_fallido_ ? TPost::Refused : TPost::Failed;
    }
    // Runs only after the posting has succeeded, because each closed period commits on its own and
    // could not be undone together with the return.
    w_.RebajarPendientesHistoria();
    return TPost::Posted;
  }
  void FollowUps() override { w_.UpdatePaginasDocumento(w_.PrintEncabezado.AutoCode); }
  void OpenGaveta() override {}
  void CleanTransaccion() override { w_.CleanTransaccion(); }
  void RefreshLookups() override {
    w_.EditCode->RefreshLookup();
    w_.EditDescripcion->RefreshLookup();
  }
  void UsersMessage(int n) override { ::UsersMessage(n); }
  void FocusEntry() override {
    (w_.ItemsPanel->isVisible() ? static_cast<QWidget*>(w_.EditCode) : w_.MasterItems)->setFocus();
  }
  void RefreshNumeroDocumento() override { w_.RefreshNumeroDocumento(); }
  void EndAccepted(bool) override {}
  void FreeTotalsWindow() override { w_.Totales.reset(); }

 private:
  TKelvoVentasDevolucionesForm& w_;
};

void TKelvoVentasDevolucionesForm::TotalizaLaTransaccion() {
  // Created at the first totalling and kept, so the flow remembers between attempts whether the
  // document was printed. The flow is built on the adapter, which therefore has to exist first.
  if (!totalizar_) {
    totalizar_ = std::make_unique<TDevolucionesTotalizar>(*this);
    flow_ = std::make_unique<TSalesTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

TKelvoVentasDevolucionesForm::TKelvoVentasDevolucionesForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasForm(modules, _DevVentas, parent) {
  setObjectName("KelvoVentasDevolucionesForm");
}

TKelvoVentasDevolucionesForm::~TKelvoVentasDevolucionesForm() = default;

std::string TKelvoVentasDevolucionesForm::DocumentoOrigen() const {
  // Without a totals window the origin is the chained document, the same text PrepareTotalsWindow
  // puts in the field. Once the window exists, whatever its field holds wins.
  if (Totales == nullptr) return Trimmed(ChainOrdenCompra);
  return Trimmed(Totales->Edit_DocumentoOrigen->text().toStdString());
}

void TKelvoVentasDevolucionesForm::BuildEncabezado(RegEncOperacion& h, bool) {
  // Gathers the window's state into the builder, adds the totals when there are any, and lets
  // Build fill the header. Because it reads the current values at each call, it can be repeated
  // for the preliminary, the numbered print and the posting.
  TSalesHeaderBuilder b;
  TSalesHeaderWindow& w = b.Window;
  w.Kind = _DevVentas;
  w.PrxDocumento = PrxDocumento;
  w.DepSource = DepSource;
  w.DepTarget = DepTarget;
  w.DepSourceName = DepositoSource->Text();
  w.DepTargetName = DepositoTarget->Text();
  w.MonedaOperacion = MonedaOperacion;
  w.KeyCliente = KeyCliente;
  w.KeyZona = KeyZona;
  w.KeyCobrador = KeyCobrador;
  w.IndexPrice = MasterPrices->currentIndex();
  w.MonedasVisible = ComboMonedas->isVisible();
  w.MonedasIndex = ComboMonedas->currentIndex();
  w.FactorMonedaCurso = FactorMonedaCurso;
  w.ExcentoImpuestos = ExcentoImpuestos;
  w.CostoOperacion = CostoOperacion;
  w.CodeMonedaCurso = CodeMonedaCurso;
  w.ActiveSerieVentas = Settings().ActiveSerieVentas;
  w.ActivarHistoricoPrecio = ActivarHistoricoPrecio;
  w.OkUsandoFiscal = OkUsandoFiscal;
  w.ProximoNumeroFiscal = RegEstacion.ProximoNumeroFiscal;
  // A return's number is never the fiscal printer's receipt number.
  if (Totales != nullptr) {
    TSalesTotalsSnapshot& s = b.Totals;
    // Points at the live calculator rather than copying it, which holds because Build runs before
    // this method returns.
    s.Calc = &Totales->Calc;
    s.KeyAutorizado = Totales->Handover.KeyAutorizado;
    s.Pagos = TSalesPayment::From(Totales->Session.Classic());
    s.ComboOperacion = windowTitle().toStdString();
    s.DocumentoOrigen = DocumentoOrigen();
  }
  b.Build(h);
  // Set after Build, so the builder cannot overwrite it.
  h.Total_Excluido = GetTotalExcluido(Currency(), Currency());
  // The date of the returned invoice, when the totals window asks for it.
  if (Totales != nullptr)
    if (auto* fecha = Totales->findChild<QLineEdit*>("Edit_FechaOrigen")) {
      // The text is kept as typed. The date field changes only if that text parses; otherwise it
      // keeps what Build left there.
      h.Total_FechaFactOrigen = fecha->text().toStdString();
      TDateTime date = 0;
      if (TryStrToDate(h.Total_FechaFactOrigen, date)) h.Total_FechaFactura = date;
    }
}

void TKelvoVentasDevolucionesForm::LoadEncabezado(PostingRun& run, bool print_first) {
  // The base loads the run first, and the return's header is then built over it. The payments are
  // passed as a pointer into the totals window, so that window has to stay alive through the run.
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  run.Pagos = Totales != nullptr ? &Totales->Session : nullptr;
  BuildEncabezado(run.EncabezadoOperacion, print_first);
}

void TKelvoVentasDevolucionesForm::InitVariablesParticulares(PostingRun& run) {
  // Only a run started by Post adds these steps; any other goes straight to the base class.
  if (posting_) {
    std::vector<TPaymentReference> references;
    if (Totales != nullptr && Totales->Session.Classic() != nullptr)
      references =
          VerifiableReferences(*Totales->Session.Classic(), kModuloDevolucion, KeyCliente, posting::FechaSistemaDate());
    std::shared_ptr<TNUXTORTable> flags;
    // The reference table is opened only when there is something to register.
    if (!references.empty()) flags = OpenReferencias(Modules());
    // The pending delivery of the current period's source lines is lowered
    // with the return's rows: a failed posting leaves it as it was.
    std::vector<TPendienteDevuelto> current;
    // An empty Historia means the line belongs to the current period. Of three lines with Historia
    // empty, empty and a folder, the first two are lowered inside the posting and the third waits
    // in historia_ until it has succeeded.
    for (const TPendienteDevuelto& line : PendientesDevueltos(Lines.Entries))
      (line.Historia.empty() ? current : historia_).push_back(line);
    // Placed ahead of the steps already in the list. The step runs after this method has returned,
    // so it captures its own copies of the references, the table handle and the lines.
    run.BeforeSteps.insert(run.BeforeSteps.begin(), [this, references, flags, current](PostingRun&) {
      if (!references.empty()) {
        try {
          // Registration comes before any delivery is lowered. If a reference has been taken, the
          // reason is stored for Post to show, and the rethrow keeps the step from going on to the
          // lines.
          RegisterReferences(*flags, references);
        } catch (const EReferenciaIncluida& taken) {
          consumo_rechazado_ = true;
          rechazo_ = taken.what();
          throw;
        }
      }
      TNUXTORTable& detail = Modules().DataModuleTrans.FTI_ITEMSVTA;
      for (const TPendienteDevuelto& line : current) RebajarPendiente(detail, line);
    });
  }
  TKelvoVentasForm::InitVariablesParticulares(run);
}

void TKelvoVentasDevolucionesForm::RebajarPendientesHistoria() {
  // In training mode the closed periods are left untouched and the waiting lines are discarded.
  if (Settings().InTraining) {
    historia_.clear();
    return;
  }
  std::vector<TPendienteDevuelto> pending;
  // Empties the member at once, so a period that fails here is not picked up again by a later
  // posting.
  pending.swap(historia_);
  while (!pending.empty()) {
    // One period at a time, in its own transaction.
    const std::string folder = pending.front().Historia;
    std::vector<TPendienteDevuelto> period;
    std::vector<TPendienteDevuelto> rest;
    // Splits off the lines that share the first one's folder. Folders A, B, A take two passes:
    // both A lines together, then B. The front line always matches itself, so each pass shortens
    // the list and the loop ends.
    for (TPendienteDevuelto& line : pending) (line.Historia == folder ? period : rest).push_back(std::move(line));
    pending.swap(rest);
    try {
      RebajarEnHistoria(folder, period);
    } catch (const std::exception& e) {
      // The return is already posted, so a failed period only brings a warning naming its first
      // document, and the remaining periods are still tried.
      MessageDlg(PendienteNoRebajadoText(period.front().Documento, e.what()), mtWarning, mbOK);
    }
  }
}

void TKelvoVentasDevolucionesForm::CleanTransaccion() {
  TKelvoVentasForm::CleanTransaccion();
  fiscal_.reset();
  // Printed() is read before Forget() is called on the flow. A totals window whose document was
  // not printed is kept.
  if (flow_ && flow_->Printed()) Totales.reset();
  if (flow_) flow_->Forget();
}

bool TKelvoVentasDevolucionesForm::OkPagoAdicional(int32_t module) {
  // With no payments or no references to verify, there is nothing to refuse and the answer is
  // true.
  if (Totales == nullptr || Totales->Session.Classic() == nullptr) return true;
  const auto references =
      VerifiableReferences(*Totales->Session.Classic(), module, KeyCliente, posting::FechaSistemaDate());
  if (references.empty()) return true;
  auto flags = OpenReferencias(Modules());
  // Only looks the references up, so the user hears of a taken one before posting starts. The
  // registration inside the posting can still refuse one that was taken in between.
  const TPaymentReference* taken = FindTakenReference(*flags, references);
  if (taken == nullptr) return true;
  MessageDlg(ReferenciaIncluidaText(*taken), mtConfirmation, mbOK);
  return false;
}

bool TKelvoVentasDevolucionesForm::DatosFiscales(TFiscalSaleWindow& out) {
  // With the totals window gone, the copy kept by TakeBackTotals serves a retried print; with no
  // copy either, the method returns false and leaves out unchanged.
  if (Totales == nullptr) {
    if (!fiscal_) return false;
    out = *fiscal_;
    return true;
  }
  // The base fills the general sale data first, and the return's totals, origin and payments are
  // then added from the totals window.
  TKelvoVentasForm::DatosFiscales(out);
  out.TakeTotals(Totales->Calc);
  out.DocumentoOrigen = DocumentoOrigen();
  if (auto* fecha = Totales->findChild<QLineEdit*>("Edit_FechaOrigen")) out.FechaOrigen = fecha->text().toStdString();
  if (const ClassicPaymentModel* pagos = Totales->Session.Classic()) {
    out.TakePagos(*pagos);
    out.F1 = ::FactorExportacion(1, Currency(), LaVentaEsImportada(), Edit_FactorCambio->Value(), pagos->GroupMoneda);
  }
  return true;
}
