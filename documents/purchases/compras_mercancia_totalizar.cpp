// "Totalizar" of the purchase of merchandise: the purchase's side of the
// shared totalling flow (its totals-and-payment window, the checks with the
// supervisor outside the period, the preliminary print, printing and
// posting in the order of FirstPrint), the header handed to posting and
// printing, and the steps the purchase adds inside its posting's
// transaction: its verified payment references first, the supplier's
// advance from the change last.
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/posting/editar_ofertas_form.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/purchases/kelvo_compras_mercancia_form.h"
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"
#include "documents/purchases/planilla_importacion_form.h"
#include "documents/purchases/planilla_importacion_items_form.h"
#include "documents/purchases/purchase_header_builder.h"
#include "documents/sales/adelanto_x_cambio.h"
#include "documents/payments/payment_references.h"
#include "documents/framework/totalize_flow.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/pricing/windows/costos_form.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;

namespace {

// The payment references' module of a purchase and of a return.
constexpr int32_t kModuloCompras = 1;
constexpr int32_t kModuloDevCompras = 7;

// The deleter closes the table before freeing it, so whoever holds the last pointer decides when
// it closes. A lambda that captures the pointer keeps the table open for as long as the lambda
// lives.
std::shared_ptr<TNUXTORTable> OpenReferencias(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  auto table = std::shared_ptr<TNUXTORTable>(new TNUXTORTable, [](TNUXTORTable* t) {
    t->Close();
    delete t;
  });
  modules.SistemaFiles.Openfiles(*table, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

// The purchase window as the totalling flow sees it.
class TComprasTotalizar : public ITotalizeWindow {
 public:
  // Only a reference is kept. The form owns this object through totalizar_, so the form always
  // outlives it.
  explicit TComprasTotalizar(TKelvoComprasMercanciaForm& w) : w_(w) {}

  // The shared flow speaks of clients; a purchase answers for its suppliers, here and in
  // OkClientes.
  bool NoExistenClientes() override { return w_.NoExistenProveedores; }
  bool TotalsWindowExists() override { return w_.TotalesCompra != nullptr; }
  void CreateTotalsWindow() override {
    // CrearTotales, when set, supplies the window in place of the standard one; either way the
    // form owns the result.
    w_.TotalesCompra = w_.CrearTotales ? w_.CrearTotales()
                                 : std::make_unique<TKelvoTotalCompraMercanciaForm>(&w_.Modules(), &w_);
  }
  // Step 3 and the caption and printing of step 5.
  void PrepareTotalsWindow() override {
    TKelvoTotalCompraMercanciaForm& t = *w_.TotalesCompra;
    const TUserOptions& o = UserOptions();
    t.Allow21GuardarSaldo = w_.AllowSaveSaldoDolares;
    t.Allow21ActivarPago = w_.AllowActivarNewPago;
    t.Allow21GestionCambio = w_.AllowGestionVuelto;
    t.SourcePorcentRetencion = w_.PorcentRetencionIVA;
    t.ActiveCentroCosto = w_.AllowCentrosCosto;
    t.AllowCObligatorio = w_.ObligarCentrosCosto;
    t.FormatoNameSource = w_.MainFormatoImpresion;
    // A pointer to the form's own list, not a copy, so the list has to stay in place while the
    // window uses it.
    t.ListaSourcePrint = &w_.ListaImpresion;
    t.Edit_OrdenCompra->setText(QString::fromStdString(w_.ChainOrdenCompra));
    const bool devolucion = w_.EsDevolucion();
    // The due days are proposed for a purchase only; a return leaves the field untouched.
    if (!devolucion) t.Edit_DiasVencimiento->setValue(w_.NDiasVctoProv);
    t.TipoOperacion = devolucion ? _DevCompras : _Compras;
    t.IndexUsersArray = devolucion ? 12 : 11;
    // All three start from the same setting. ExitCMenuConfig is the one TakeBackTotals reads back,
    // so an unchanged window returns what it was given.
    t.RealConfig = t.CMenuConfig = t.ExitCMenuConfig = w_.InitConfig;
    t.RealReadOnly = t.CMenuReadOnlyConfig = t.ExitCReadOnlyConfig = w_.InitConfigReadOnly;
    t.ValoresDefecto = devolucion ? o.FixDevComprasTotal : o.FixComprasTotal;
    t.ReadOnlyDefecto = devolucion ? o.FixDevComprasReadOnly : o.FixComprasReadOnly;
    t.AllowApplyAdelantos = devolucion ? w_.AllowNotaDeCredito : w_.AplicarAdelantos;
    t.setWindowTitle("Totalizar " + w_.windowTitle());
    t.Max_Copias = w_.MaxCopias;
    t.Print_Document = w_.PrintDocument;
    t.Numero_Copias = w_.NumeroCopias;
    t.StandarDialog_Print = w_.StandarDialogPrint;
    t.Dialog_Printer = w_.DialogPrinter;
  }
  // Steps 4 and 7.
  void InitDetalleTotal() override {
    TKelvoTotalCompraMercanciaForm& t = *w_.TotalesCompra;
    const TKelvoSettings& s = Settings();
    // The window object can be shown more than once, so both answers are cleared first; otherwise
    // an earlier acceptance could pass for this one.
    t.OkTotal = t.ImprimirPreliminar = false;
    TKelvoTotalComprasRegister& r = t.RegTotal;
    r.T_Neto = w_.CostoOperacion;
    r.T_Impuesto1 = w_.Impuesto1Operacion;
    r.T_Impuesto2 = w_.Impuesto2Operacion;
    r.T_TasaImpuesto1 = w_.TasaImpuesto1;
    r.T_TasaImpuesto2 = w_.TasaImpuesto2;
    r.T_BaseImponible = w_.BaseImponibleOperacion;
    r.T_BaseImponible2 = w_.BaseImponibleOperacion2;
    r.InitDetalleTotales(w_.Modules(), w_.KeyProveedor);
    t.SourceAgenteRetencion = w_.NCodigoPersona;
    t.NumeroDocumento = w_.PrintEncabezado.NumeroDocumento.str();
    TRegMonedas& m = t.MonedasReg;
    m._TipoOperacion = w_.kind_;
    m._NoChangeMoneda = !w_.ChangeFactor;
    m._EmitirCheque = w_.EmitirCheque;
    m._Importada = w_.LaCompraEsImportada();
    m._NameProveedor = w_.DepositoTarget->Text();
    // The factor is 1 unless the purchase is imported, in which case the branch below replaces it
    // and fills the second currency.
    m._FactorCambio = kUno;
    m._Monedas[0]._Simbolo = s.SimboloMonedaLocal;
    m._Monedas[0]._Descrip = s.MonedaLocal;
    // If the configured code is not a whole number, the code already in the record stays.
    m._Monedas[0]._Codigo = WholeNumber(s.CodigoMonedaLocal).value_or(m._Monedas[0]._Codigo);
    m._Monedas[0]._MontoBruto = Cut(w_.CostoOperacion);
    if (m._Importada) {
      m._FactorCambio = w_.FactorMonedaCurso;
      // The combo may hold a single currency, so the second description is read only when there is
      // one.
      if (w_.ComboMonedas->count() > 1) m._Monedas[1]._Descrip = w_.ComboMonedas->itemText(1).toStdString();
      m._Monedas[1]._Codigo = w_.CodeMonedaCurso;
      m._Monedas[1]._Simbolo = w_.SimboloMonedaCurso;
      m._Monedas[1]._MontoBruto = Cut(w_.CostoOperacionMonedaLocal);
    }
  }
  // Step 8.
  void ShowTotalsWindow() override {
    TKelvoTotalCompraMercanciaForm& t = *w_.TotalesCompra;
    t.ModuloTransaccion = &w_;
    t.ActivePreliminar = w_.AllowPreliminarDoc;
    t.RebuildMontoCancelados = w_.ActiveTotalesDelaTransaccion;
    // MostrarTotales, when set, shows the window itself and exec is not called.
    if (w_.MostrarTotales)
      w_.MostrarTotales(t);
    else
      t.exec();
  }
  // Step 9.
  void TakeBackTotals() override {
    TKelvoTotalCompraMercanciaForm& t = *w_.TotalesCompra;
    // The choices made go back to the form, where PrepareTotalsWindow picks them up next time, and
    // to the user's options, under separate entries for purchases and returns.
    w_.MainFormatoImpresion = t.FormatoNameSource;
    w_.InitConfig = t.ExitCMenuConfig;
    w_.InitConfigReadOnly = t.ExitCReadOnlyConfig;
    TUserOptions& o = UserOptions();
    (w_.EsDevolucion() ? o.InitDevComprasCamposTotal : o.InitComprasCamposTotal) = t.ExitCMenuConfig;
    (w_.EsDevolucion() ? o.InitDevComprasReadOnlyTotal : o.InitComprasReadOnlyTotal) = t.ExitCReadOnlyConfig;
  }
  bool SerialesIncluidos() override { return w_.SerialesIncluidos(); }
  bool OkTotal() override { return w_.TotalesCompra->OkTotal; }
  bool OkClientes() override { return w_.OkProveedores(); }
  bool OkMontosBematech() override { return true; }
  // Step 11: outside the period the supervisor decides; a return is not
  // posted outside it, and asks about a document returned already.
  bool FechaPeriodoNoOk() override {
    // True means the document must stop. For a return, a date outside the period already answers,
    // so OkPasswordOperacion is asked only when the date is fine.
    const bool outside = w_.FechaPeriodoNoOk(true, w_.TotalesCompra->Edit_FEmision->text().toStdString(), true);
    if (w_.EsDevolucion()) return outside || !w_.OkPasswordOperacion();
    if (!outside) return false;
    const bool master = w_.UsuarioMasterActivado;
    // The flag is lowered so that the approval is requested with it off, whatever was granted
    // before. It is put back on both ways out, including when the request throws.
    w_.UsuarioMasterActivado = false;
    bool granted = false;
    try {
      granted = w_.MasterPassWordTransaction("La transacción requiere clave de aprobación.", false);
    } catch (...) {
      w_.UsuarioMasterActivado = master;
      throw;
    }
    w_.UsuarioMasterActivado = master;
    // The answer is inverted for the caller: an approval gives false, and the totalling goes on.
    return !granted;
  }
  int PaymentLineCount() override {
    const ClassicPaymentModel* m = w_.TotalesCompra->Session.Classic();
    return m == nullptr ? 0 : static_cast<int>(m->Lines.size());
  }
  void Accepted() override {
    // The button goes off before the slow work, and repaint draws that at once instead of waiting
    // for the event loop. PrintPreliminar turns it on again because the document stays open.
    w_.B_Totalizar013->setEnabled(false);
    w_.repaint();
  }
  bool ImprimirPreliminar() override { return w_.TotalesCompra->ImprimirPreliminar; }
  // Step 13: nothing posted, the document stays.
  void PrintPreliminar() override {
    w_.PrintEncabezado.StatusOp = 1;
    w_.BuildEncabezado(w_.PrintEncabezado);
    // Written after BuildEncabezado, so that whatever number the build puts there cannot replace
    // the word.
    w_.PrintEncabezado.NumeroDocumento = "PRELIMINAR";
    w_.PrintTransaccion(false, false, true, "", false);
    w_.B_Totalizar013->setEnabled(true);
  }
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(); }
  bool OkOpcionesDisponibles() override { return true; }
  bool FirstPrint() override { return w_.FirstPrint; }
  bool TieneCorrelativoFiscal() override { return true; }
  // Printed first, the purchase goes by the supplier's number; without
  // one the print draws the purchase's own, which the posting then keeps.
  bool PrintTransaccion(bool number) override {
    bool draw = false;
    if (number) {
      // BuildEncabezado passes numero_impreso_ on through FillHeaderWindow, so a number left from
      // an earlier print has to be cleared before the header is rebuilt.
      w_.numero_impreso_.clear();
      w_.PrintEncabezado.StatusOp = w_.GetRealStatusOperacion();
      w_.BuildEncabezado(w_.PrintEncabezado);
      // With no supplier number the print is told to draw one. When `number` is false the header
      // is used as it stands and nothing is drawn.
      draw = w_.PrintEncabezado.Total_NumeroDocumento.str().empty();
    }
    const bool ok = w_.PrintTransaccion(false, false, false, "", draw);
    // Kept only if the print succeeded. LoadEncabezado later rebuilds the header with it, so the
    // paper and the posted purchase carry the same number.
    if (draw && ok) w_.numero_impreso_ = w_.PrintEncabezado.NumeroDocumento.str();
    return ok;
  }
  TPost Post(bool increment) override {
    // InitVariablesParticulares looks at this flag to add the steps that belong to a real posting.
    // The two results below are reset because those steps set them from inside the run.
    w_.posting_ = true;
    w_.referencia_tomada_ = false;
    w_.rechazo_.clear();
    const bool ok = w_.PostConsumiendo(w_.GetRealStatusOperacion(), increment);
    w_.posting_ = false;
    if (ok) return TPost::Posted;
    // The reason was recorded inside the run; the message waits until PostConsumiendo has
    // returned.
    if (!w_.rechazo_.empty()) MessageDlg(w_.rechazo_, mtError, mbOK);
    // A posting not known to have failed is not told as failed: the check
    // said what is known.
    return w_.referencia_tomada_ || w_.consumo_fallido_ || w_.PostingOutcomePending() ? TPost::Refused : TPost::Failed;
  }
  void FollowUps() override {}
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
  void FreeTotalsWindow() override { w_.TotalesCompra.reset(); }

 private:
  TKelvoComprasMercanciaForm& w_;
};

TKelvoComprasMercanciaForm::~TKelvoComprasMercanciaForm() {
  // Released in order of dependence: the flow refers to the adapter, and the adapter works on the
  // totals window.
  flow_.reset();
  totalizar_.reset();
  TotalesCompra.reset();
}

void TKelvoComprasMercanciaForm::TotalizaLaTransaccion() {
  // A purchase that may not use the general sheet posts none.
  if (!B_PlanillaImportacion->isEnabled()) BorrarPlanilla();
  // Created at the first totalling and then kept, so the flow can still tell at a later attempt
  // that the document was already printed.
  if (!totalizar_) {
    totalizar_ = std::make_unique<TComprasTotalizar>(*this);
    flow_ = std::make_unique<TTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

// False as well before the first totalling, when there is no flow yet.
bool TKelvoComprasMercanciaForm::PrintedNotPosted() const { return flow_ && flow_->Printed(); }

void TKelvoComprasMercanciaForm::CleanTransaccion() {
  TKelvoComprasForm::CleanTransaccion();
  BorrarPlanilla();
  if (editor_) editor_->Model().DisposeNodosCompra();
  // Printed is asked before Forget, which ends the flow's memory of this document. After a printed
  // document the totals window is dropped too, and the next totalling makes a new one.
  if (flow_ && flow_->Printed()) TotalesCompra.reset();
  if (flow_) flow_->Forget();
  // A number drawn for this document's print must not reach the next purchase.
  numero_impreso_.clear();
}

// Copies the widgets' state and the form's fields into a plain record, so the header builder needs
// no access to the form. NumeroImpreso is empty unless a print drew a number.
void TKelvoComprasMercanciaForm::FillHeaderWindow(TPurchaseHeaderWindow& w) {
  w.PrxDocumento = PrxDocumento;
  w.DepSource = DepSource;
  w.DepTarget = DepTarget;
  w.DepSourceName = DepositoSource->Text();
  w.DepTargetName = DepositoTarget->Text();
  w.MonedaOperacion = MonedaOperacion;
  w.KeyProveedor = KeyProveedor;
  w.MonedasVisible = ComboMonedas->isVisible();
  w.MonedasIndex = ComboMonedas->currentIndex();
  w.FactorMonedaCurso = FactorMonedaCurso;
  w.CodeMonedaCurso = CodeMonedaCurso;
  w.AllowActivarNewPago = AllowActivarNewPago;
  w.AllowSaveSaldoDolares = AllowSaveSaldoDolares;
  w.FleteFree = Totales.FleteFree;
  w.NumeroImpreso = numero_impreso_;
}

// Preliminary print, normal print and posting all build their header here, which keeps what is
// printed and what is posted in step. Callers set StatusOp or the number around this call as they
// need.
void TKelvoComprasMercanciaForm::BuildEncabezado(RegEncOperacion& h) {
  TPurchaseHeaderBuilder b;
  b.Devolucion = EsDevolucion();
  FillHeaderWindow(b.Window);
  // Without a totals window, b.Totals keeps its initial values.
  if (this->TotalesCompra != nullptr) this->TotalesCompra->TomarEncabezado(b.Totals);
  // Opens the currency table afresh for each look-up. An unknown code returns false and leaves
  // `out` untouched; a table without FM_TIPO gives Tipo 0.
  b.BuscarMoneda = [this](const std::string& code, TMonedaFactor& out) {
    TNUXTORTable monedas;
    const TKelvoSettings& s = Settings();
    Modules().SistemaFiles.Openfiles(monedas, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                     &Modules().SistemaFiles.qzDataBaseI, true);
    const std::optional<TMonedaCompra> found = ::BuscarMoneda(monedas, code);
    if (!found) return false;
    out.Factor = found->Factor;
    out.Tipo = 0;
    if (const nuxtor::TField* kind = monedas.FindField("FM_TIPO")) out.Tipo = kind->AsInteger();
    return true;
  };
  b.Build(h);
}

void TKelvoComprasMercanciaForm::LoadEncabezado(PostingRun& run, bool print_first) {
  // The base fills the run first, so the purchase's switches and header below are laid over its
  // values.
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  TPurchaseSwitches s;
  s.ModifyCosto = ModifyCosto;
  s.CalcNewPrecios = CalcNewPrecios;
  s.EditPrecios = EditPrecios;
  s.UpdeteCostosCompuesto = UpdeteCostosCompuesto;
  s.UpdatePreciosCompuesto = UpdatePreciosCompuesto;
  s.AfectaFleteCosto = AfectaFleteCosto;
  s.DistribuirFlete = DistribuirFlete;
  s.AllowActivarNewPago = AllowActivarNewPago;
  s.MainFormatoImpresion = MainFormatoImpresion;
  // The run gets bare pointers into the price editor, the import sheet, the other accounts and the
  // payment session. Each is null if its window was never made, and the windows must stay alive
  // until the run ends.
  s.EditorPrecios = editor_ ? &editor_->Model() : nullptr;
  s.PlanillaImportacion = planilla_ ? &planilla_->Sheet() : nullptr;
  s.OtrasCuentas = TotalesCompra != nullptr && TotalesCompra->OtrasCuentas ? &TotalesCompra->OtrasCuentas->Model : nullptr;
  TPurchaseHeaderBuilder::SetSwitches(run, s);
  run.Pagos = TotalesCompra != nullptr ? &TotalesCompra->Session : nullptr;
  // A return settles with the supplier by a debit note when it "issues a cheque".
  if (EsDevolucion()) run.ElaborarNotaCredito = EmitirCheque;
  BuildEncabezado(run.EncabezadoOperacion);
}

void TKelvoComprasMercanciaForm::InitVariablesParticulares(PostingRun& run) {
  // Outside TComprasTotalizar::Post the flag is down, and neither the reference step nor the
  // supplier's advance is added.
  if (posting_) {
    std::vector<TPaymentReference> references;
    if (TotalesCompra != nullptr && TotalesCompra->Session.Classic() != nullptr)
      references = VerifiableReferences(*TotalesCompra->Session.Classic(),
                                        EsDevolucion() ? kModuloDevCompras : kModuloCompras, KeyProveedor,
                                        posting::FechaSistemaDate());
    // Opened before the transaction starts, closed with the run.
    std::shared_ptr<TNUXTORTable> flags;
    if (!references.empty()) flags = OpenReferencias(Modules());
    // The lambda holds its own copy of the references and a share of the table, so both last as
    // long as the step itself.
    run.BeforeSteps.insert(run.BeforeSteps.begin(), [this, references, flags](PostingRun&) {
      if (references.empty()) return;
      try {
        RegisterReferences(*flags, references);
      } catch (const EReferenciaIncluida& taken) {
        // The reason is noted for Post, and the exception goes on so that the run fails. Post then
        // shows the text and answers Refused, not Failed.
        referencia_tomada_ = true;
        rechazo_ = taken.what();
        throw;
      }
    });
  }
  // The root's: the source documents the lines consume, first of all.
  TKelvoComprasForm::InitVariablesParticulares(run);
  // The change the supplier keeps as an advance: the run's last step, in
  // its transaction.
  if (posting_ && TotalesCompra != nullptr && !EsDevolucion() &&
      EsAdelantoXCambio(AllowActivarNewPago, AllowGestionVuelto, TotalesCompra->LocalNodoVuelto))
    AgregarAdelantoXCambio(run, Modules(), TotalesCompra->LocalNodoVuelto,
                           TAdelantoContext{RegEstacion.CodeClasificacion, RegEstacion.CentroCosto,
                                            posting::FechaSistemaDate(), Settings().CodigoMonedaLocal},
                           {}, kAdelantoProveedor);
}

// Looks for a payment reference already taken before anything is posted, choosing the references
// just as the posting step does. That step still registers them itself, since another station may
// take one in between. No totals window, no classic payment or no references means there is
// nothing to object to.
bool TKelvoComprasMercanciaForm::OkPagoAdicional() {
  if (TotalesCompra == nullptr || TotalesCompra->Session.Classic() == nullptr) return true;
  const auto references =
      VerifiableReferences(*TotalesCompra->Session.Classic(), EsDevolucion() ? kModuloDevCompras : kModuloCompras,
                           KeyProveedor, posting::FechaSistemaDate());
  if (references.empty()) return true;
  auto flags = OpenReferencias(Modules());
  const TPaymentReference* taken = FindTakenReference(*flags, references);
  if (taken == nullptr) return true;
  MessageDlg(ReferenciaIncluidaText(*taken), mtConfirmation, mbOK);
  return false;
}
