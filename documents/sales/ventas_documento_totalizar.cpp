// "Totalizar" of the return, quote, delivery-note and order windows: the
// window's side of TSalesTotalizeFlow (the totals window, the checks,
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
#include "core/widgets/kelvo_number_edit.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_documento_form.h"
#include "documents/sales/payment_references.h"
#include "documents/sales/sales_header_builder.h"
#include "documents/sales/sales_totalize_flow.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;

namespace {

std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The table of payment references used, open on the company's data.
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

}  // namespace

// The return window as the totalling flow sees it.
class TDocumentoTotalizar : public ISalesTotalizeWindow {
 public:
  explicit TDocumentoTotalizar(TKelvoVentasDocumentoForm& w) : w_(w) {}

  bool NoExistenClientes() override { return w_.NoExistenClientes; }
  bool TotalsWindowExists() override { return w_.Totales != nullptr; }
  void CreateTotalsWindow() override { w_.Totales = std::make_unique<TKelvoTotalVentasForm>(&w_.Modules(), &w_); }
  void PrepareTotalsWindow() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TPaymentHandover& h = t.Handover;
    h.ActivarFinanciamiento = w_.AllowFinanciamiento;
    h.AllowApplyAdelantos = false;  // only an invoice applies advances
    t.RealConfig = w_.InitConfig;
    t.RealConfig2 = w_.InitConfig2;
    t.RealReadOnly = w_.InitConfigReadOnly;
    t.RealReadOnly2 = w_.InitConfigReadOnly2;
    t.Calc.TIvaCalculoSobreBase = w_.ImpuestoSBaseImponible;
    t.Calc.TipoOperacion = static_cast<TOpInventario>(w_.SourceOperacion);
    t.UpdateUnderCosto = w_.OperacionSinUtilidad;
    t.MasterItemsVenta = &w_.Lines;
    t.AllowPasswordTotal = w_.AllowPassWord;
    t.UsuarioMainActivado = w_.UsuarioMasterActivado;
    t.ActiveCentroCosto = w_.AllowCentrosCosto;
    t.AllowCObligatorio = w_.ObligarCentrosCosto;
    t.AutorizadosInactive = w_.InactiveClientes;
    t.ActivePreliminar = w_.AllowPreliminarDoc;
    t.ModuloTransaccion = &w_;
    if (w_.CadenaEnTotales()) t.Edit_DocumentoOrigen->setText(QString::fromStdString(w_.ChainOrdenCompra));
    t.setWindowTitle("Totalizar " + w_.windowTitle());
  }
  void InitDetalleTotal() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TTotalVentasCalculator& c = t.Calc;
    const TKelvoSettings& s = Settings();
    auto round = [](Currency v) { return TruncDecimalAllow(true, v, 0, true); };
    c.Reg.T_NameCliente = w_.DepositoTarget->Text();
    c.InitDetalleTotales(w_.Modules(), w_.KeyCliente, c.MonedasReg._LimiteDeCredito);
    c.Reg.T_Neto = w_.CostoOperacion;
    c.Reg.T_Impuesto1 = round(w_.Impuesto1Operacion);
    c.Reg.T_Impuesto2 = round(w_.Impuesto2Operacion);
    c.Reg.T_BaseImponible = round(w_.BaseImponibleOperacion);
    c.Reg.T_BaseImponible2 = round(w_.BaseImponibleOperacion2);
    c.Reg.T_MaxDescuentoAllow = w_.MaxDescuentoGlobal;
    c.Reg.T_DiasVencimiento = w_.DiasCrCliente != 0 ? w_.DiasCrCliente : w_.MaxDiasDeVencimiento;
    c.ParamSaldoCliente = Currency::FromDouble(w_.SaldoPendienteCliente);
    TRegMonedas& m = c.MonedasReg;
    m._FormaDePago = w_.FormasDePago;
    m._AllowCredito = w_.AllowOperacionCredito;
    m._CheckLimiteCredito = w_.LimiteExcedido;
    m._TipoOperacion = w_.SourceOperacion;
    m._Importada = w_.LaVentaEsImportada();
    m._NameProveedor = w_.DepositoTarget->Text();
    m._Monedas[0]._Simbolo = s.SimboloMonedaLocal;
    m._Monedas[0]._Descrip = s.MonedaLocal;
    m._Monedas[0]._MontoBruto = round(w_.CostoOperacion);
    m._Monedas[0]._Codigo = WholeNumber(s.CodigoMonedaLocal).value_or(m._Monedas[0]._Codigo);
    m._FactorCambio = Currency::FromInteger(1);
    if (m._Importada) {
      m._FactorCambio = w_.FactorMonedaCurso;
      if (w_.ComboMonedas->count() > 1) m._Monedas[1]._Descrip = w_.ComboMonedas->itemText(1).toStdString();
      m._Monedas[1]._Codigo = w_.CodeMonedaCurso;
      m._Monedas[1]._Simbolo = w_.SimboloMonedaCurso;
      m._Monedas[1]._MontoBruto = round(w_.CostoOperacionMonedaLocal);
    }
    t.ImprimirPreliminar = false;
  }
  void ShowTotalsWindow() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    if (w_.SoloTotalPermitido() && w_.SoloVentanaTotal)
      t.ShowMontoCancelado();
    else
      t.exec();
  }
  void TakeBackTotals() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    TTotalVentasCalculator& c = t.Calc;
    c.Edit_Contacto = t.Edit_Contacto->text().toStdString();
    c.Edit_Telefono = t.Edit_Telefono->text().toStdString();
    c.Edit_Fiscal1 = t.Edit_Fiscal1->text().toStdString();
    c.Edit_Fiscal2 = t.Edit_Fiscal2->text().toStdString();
    c.Memo_Despacho.clear();
    if (!t.Memo_Despacho->toPlainText().isEmpty())
      for (const QString& line : t.Memo_Despacho->toPlainText().split('\n')) c.Memo_Despacho.push_back(line.toStdString());
    // The fiscal printer's copy, kept for a print retried after posting.
    auto fiscal = std::make_unique<TFiscalSaleWindow>();
    w_.DatosFiscales(*fiscal);
    w_.fiscal_ = std::move(fiscal);
  }
  bool SerialesIncluidos() override { return w_.SerialesIncluidos(); }
  bool OkTotal() override { return w_.Totales->OkTotal; }
  bool OkClientes() override { return true; }
  bool OkMontosBematech() override { return w_.OkMontosBematech(); }
  // The period check, then the leaf's own checks.
  bool FechaPeriodoNoOk() override {
    if (w_.FechaPeriodoNoOk(true, w_.Totales->Edit_FEmision->text().toStdString(), true)) return true;
    return !w_.OkDocumento();
  }
  int PaymentLineCount() override {
    const ClassicPaymentModel* m = w_.Totales->Session.Classic();
    return m == nullptr ? 0 : static_cast<int>(m->Lines.size());
  }
  void Accepted() override { w_.repaint(); }
  bool ImprimirPreliminar() override { return w_.Totales->ImprimirPreliminar; }
  void PrintPreliminar() override {
    w_.PrintEncabezado.StatusOp = 1;
    w_.BuildEncabezado(w_.PrintEncabezado, true);
    w_.PrintEncabezado.NumeroDocumento = "PRELIMINAR";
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
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(w_.SourceOperacion); }
  bool OkOpcionesDisponibles() override { return w_.AntesDeImprimir(); }
  // A document keeping its number is printed before it is posted.
  bool FirstPrint() override { return w_.FirstPrint || w_.NumeroPropio(); }
  bool TieneCorrelativoFiscal() override { return !w_.NumeroPropio(); }
  bool PrintTransaccion(bool number) override {
    if (number) {
      const std::string own = w_.PrintEncabezado.NumeroDocumento.str();
      w_.PrintEncabezado.StatusOp = w_.StatusPosteo();
      w_.BuildEncabezado(w_.PrintEncabezado, true);
      if (w_.NumeroPropio()) w_.PrintEncabezado.NumeroDocumento = own;
    }
    return w_.PrintTransaccion(false, w_.OrdenarItems, false, "", number && !w_.NumeroPropio());
  }
  TPost Post(bool increment) override {
    w_.posting_ = true;
    w_.consumo_rechazado_ = false;
    w_.rechazo_.clear();
    const bool ok = w_.PostConsumiendo(w_.StatusPosteo(), increment);
    w_.posting_ = false;
    if (!ok) {
      w_.NoPosteado();
      if (!w_.rechazo_.empty()) MessageDlg(w_.rechazo_, mtError, mbOK);
      return w_.consumo_rechazado_ || w_.consumo_fallido_ ? TPost::Refused : TPost::Failed;
    }
    w_.Posteado();
    return TPost::Posted;
  }
  void FollowUps() override { w_.Seguimiento(); }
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
  TKelvoVentasDocumentoForm& w_;
};

void TKelvoVentasDocumentoForm::TotalizaLaTransaccion() {
  if (!totalizar_) {
    totalizar_ = std::make_unique<TDocumentoTotalizar>(*this);
    flow_ = std::make_unique<TSalesTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

TKelvoVentasDocumentoForm::TKelvoVentasDocumentoForm(TKelvoDataModules& modules, TOpInventario kind,
                                                     std::string menu_entry, std::string counter, QWidget* parent)
    : TKelvoVentasForm(modules, kind, parent),
      kind_(kind),
      menu_entry_(std::move(menu_entry)),
      counter_(std::move(counter)) {}

TKelvoVentasDocumentoForm::~TKelvoVentasDocumentoForm() = default;

void TKelvoVentasDocumentoForm::Seguimiento() { UpdatePaginasDocumento(PrintEncabezado.AutoCode); }

std::string TKelvoVentasDocumentoForm::DocumentoOrigen() const {
  if (Totales == nullptr) return Trimmed(ChainOrdenCompra);
  return Trimmed(Totales->Edit_DocumentoOrigen->text().toStdString());
}

void TKelvoVentasDocumentoForm::BuildEncabezado(RegEncOperacion& h, bool) {
  TSalesHeaderBuilder b;
  TSalesHeaderWindow& w = b.Window;
  w.Kind = static_cast<TOpInventario>(SourceOperacion);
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
  // Only an invoice takes the fiscal printer's receipt number as its own.
  if (Totales != nullptr) {
    TSalesTotalsSnapshot& s = b.Totals;
    s.Calc = &Totales->Calc;
    s.KeyAutorizado = Totales->Handover.KeyAutorizado;
    s.Pagos = TSalesPayment::From(Totales->Session.Classic());
    s.ComboOperacion = windowTitle().toStdString();
    s.DocumentoOrigen = DocumentoOrigen();
  }
  b.Build(h);
  h.Total_Excluido = GetTotalExcluido(Currency(), Currency());
  // The date of the returned invoice, when the totals window asks for it.
  if (Totales != nullptr)
    if (auto* fecha = Totales->findChild<QLineEdit*>("Edit_FechaOrigen")) {
      h.Total_FechaFactOrigen = fecha->text().toStdString();
      TDateTime date = 0;
      if (TryStrToDate(h.Total_FechaFactOrigen, date)) h.Total_FechaFactura = date;
    }
}

void TKelvoVentasDocumentoForm::LoadEncabezado(PostingRun& run, bool print_first) {
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  run.Pagos = Totales != nullptr ? &Totales->Session : nullptr;
  BuildEncabezado(run.EncabezadoOperacion, print_first);
}

void TKelvoVentasDocumentoForm::InitVariablesParticulares(PostingRun& run) {
  if (posting_) {
    std::vector<TPaymentReference> references;
    if (Totales != nullptr && Totales->Session.Classic() != nullptr)
      references =
          VerifiableReferences(*Totales->Session.Classic(), SourceOperacion, KeyCliente, posting::FechaSistemaDate());
    // Opened before the transaction starts, closed with the run.
    std::shared_ptr<TNUXTORTable> flags;
    if (!references.empty()) flags = OpenReferencias(Modules());
    std::vector<std::function<void(PostingRun&)>> steps;
    steps.push_back([this, references, flags](PostingRun&) {
      if (references.empty()) return;
      try {
        RegisterReferences(*flags, references);
      } catch (const EReferenciaIncluida& taken) {
        consumo_rechazado_ = true;
        rechazo_ = taken.what();
        throw;
      }
    });
    PasosDelPosteo(steps);
    run.BeforeSteps.insert(run.BeforeSteps.begin(), steps.begin(), steps.end());
  }
  // The root's, then the source documents the lines consume, first of all.
  TKelvoVentasForm::InitVariablesParticulares(run);
}

void TKelvoVentasDocumentoForm::CleanTransaccion() {
  TKelvoVentasForm::CleanTransaccion();
  fiscal_.reset();
  if (flow_ && flow_->Printed()) Totales.reset();
  if (flow_) flow_->Forget();
}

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
  if (Totales == nullptr) {
    if (!fiscal_) return false;
    out = *fiscal_;
    return true;
  }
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
