// The invoice's "Totalizar": the window's side of TTotalizeFlow (the
// totals window "Total Ventas", the checks, printing and posting), the
// header handed to posting and printing, the layaways of the lines, the
// payment references, and the change panel.
#include <memory>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/posting/cx_update_form.h"
#include "documents/posting/ledger_queue_poster.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/adelanto_x_cambio.h"
#include "documents/sales/fiscal_origin.h"
#include "documents/sales/fiscal_sale_document.h"
#include "documents/sales/giros_financiamiento.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/kelvo_ventas_facturas_form.h"
#include "documents/payments/payment_references.h"
#include "documents/framework/totalize_flow.h"
#include "documents/sales/sales_totalize_hooks.h"
#include "fiscal/station_record.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The module number under which payment references are checked before posting and registered
// during it. Both uses must agree, or a reference could pass the check under one module and be
// stored under another.
constexpr int32_t kModuloFactura = 0;

// Strips the blanks that fixed-width formats such as "%20.2N" put in front of short amounts.
std::string Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

using posting::FechaSistemaDate;

// A currency of the currency table Smoneda.
bool BuscarMonedaTabla(TKelvoDataModules& modules, const std::string& code, TMonedaFactor& out) {
  // An empty code returns before the table is opened. Whenever the result is false, `out` is left
  // as the caller passed it.
  if (code.empty()) return false;
  const TKelvoSettings& s = Settings();
  TNUXTORTable table;
  modules.SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  bool found = false;
  // Linear search that ends at the first match. Both values are copied out before the loop's
  // Next() moves off the matching row. A table that did not open is inactive, so the loop body is
  // skipped and the code counts as not found.
  for (table.First(); table.Active() && !table.Eof() && !found; table.Next()) {
    if (table.FieldByName("FM_CODE")->AsString() != code) continue;
    found = true;
    out.Factor = table.FieldByName("FM_FACTOR")->AsCurrency();
    out.Tipo = table.FieldByName("FM_TIPO")->AsInteger();
  }
  table.Close();
  return found;
}

// The table of payment references used, open on the company's data.
std::shared_ptr<TNUXTORTable> OpenPagoFlags(TKelvoDataModules& modules) {
  const TKelvoSettings& s = Settings();
  // The deleter closes the table before freeing it. Shared ownership lets the posting step in
  // InitVariablesParticulares hold the table open for as long as the run keeps that step, well
  // after the function that opened it has returned.
  auto table = std::shared_ptr<TNUXTORTable>(new TNUXTORTable, [](TNUXTORTable* t) {
    t->Close();
    delete t;
  });
  modules.SistemaFiles.Openfiles(*table, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  return table;
}

// The layaways and stored invoices the lines come from, read from the
// company's document and receivable tables.
class TLayawayTables : public ILayawaySource {
 public:
  explicit TLayawayTables(TKelvoDataModules& modules) : modules_(modules) {}

  // Works on the shared header table that other code also moves through, hence the guard around
  // the search. `out` is filled only when the key is found.
  bool Header(int32_t key, TLayawayHeader& out) override {
    TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    if (!FindHeader(headers, key)) return false;
    out.Responsable = headers.FieldByName("FTI_RESPONSABLE")->AsString();
    out.Documento = headers.FieldByName("FTI_DOCUMENTO")->AsString();
    const std::vector<uint8_t> bytes = headers.FieldByName("FTI_FORMADEPAGO")->AsBytes();
    out.Pagos = DecodeFormasdePago(bytes);
    return true;
  }
  // Scans the whole receivables table and returns the deposits in table order. No match, or a
  // table that did not open, gives an empty list rather than an error.
  std::vector<TLayawayDeposit> Deposits(const std::string& customer, const std::string& document) override {
    std::vector<TLayawayDeposit> deposits;
    const TKelvoSettings& s = Settings();
    TNUXTORTable table;
    modules_.SistemaFiles.Openfiles(table, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, true);
    for (table.First(); table.Active() && !table.Eof(); table.Next()) {
      // Customer, layaway document and transaction type 11 must all match. A row of the right
      // customer and document but with type 10 is skipped.
      if (table.FieldByName("FCC_CODIGO")->AsString() != customer ||
          table.FieldByName("FCC_DOCUMENTOAPARTADO")->AsString() != document ||
          table.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() != 11)
        continue;
      TLayawayDeposit d;
      d.VieneDe = table.FieldByName("FCC_VIENEDE")->AsInteger();
      d.MontoMonedaExt = table.FieldByName("FCC_MONTOMONEDAEXT")->AsCurrency();
      d.MontoDocumento = table.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
      d.Moneda = table.FieldByName("FCC_MONEDA")->AsString();
      deposits.push_back(d);
    }
    table.Close();
    return deposits;
  }
  bool Moneda(const std::string& code, TMonedaFactor& out) override { return BuscarMonedaTabla(modules_, code, out); }
  // False means the header was not found; true with zero means it was found but the table has no
  // FTI_FINICIAL column. FindField is used for that reason: it lets the column be absent.
  bool Inicial(int32_t key, Currency& out) override {
    TNUXTORTable& headers = modules_.DataModuleTrans.FTI_OPERACIONINV;
    TTableStateGuard guard(headers);
    if (!FindHeader(headers, key)) return false;
    const nuxtor::TField* field = headers.FindField("FTI_FINICIAL");
    out = field != nullptr ? field->AsCurrency() : Currency();
    return true;
  }

 private:
  // The header of key `key` on the primary index (the caller's guard puts
  // the index back).
  static bool FindHeader(TNUXTORTable& headers, int32_t key) {
    // With the table closed there is nothing to search, so both callers report "not found" and
    // leave their output alone.
    if (!headers.Active()) return false;
    headers.SetIndexName("");
    return headers.FindKey({Variant(key)});
  }
  TKelvoDataModules& modules_;
};

}  // namespace

// The invoice window as the totalling flow sees it: always a sale, its
// payment references under the invoice's module.
class TFacturasTotalizar : public TSalesTotalizeHooks<TKelvoVentasFacturasForm> {
 public:
  explicit TFacturasTotalizar(TKelvoVentasFacturasForm& w) : TSalesTotalizeHooks(w) {}

  void CreateTotalsWindow() override {
    // "&Configurar Ventana" in its command menu when the user may arrange windows.
    if (w_.ModifyWindows) TEForm::MenuConfig();
    TSalesTotalizeHooks::CreateTotalsWindow();
  }
  // Copies the invoice window's permissions, masks and print options into the totals window. That
  // window is dereferenced at once, so CreateTotalsWindow must have run. What the user may change
  // there comes back through TakeBackTotals.
  void PrepareTotalsWindow() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    w_.OutString(1, "Total ... ");
    w_.OutString(2, Trimmed(w_.Label_TotalOperacion->text().toStdString()));
    PrepareShared(t);
    TPaymentHandover& h = t.Handover;
    // The totals window gets a link to the customer display only when this station has one
    // configured; with VisorVentas at 0 the field is not touched here.
    if (w_.VisorVentas > 0) h.SourceVisorModule = &w_;
    h.Allow21GuardarSaldo = w_.AllowSaveSaldoDolares;
    t.Allow21ActivarPago = w_.AllowActivarNewPago;
    h.Allow21GestionCambio = w_.AllowGestionVuelto;
    t.UsandoPrinterFiscal = w_.OkUsandoFiscal;
    t.IndexUsersArray = 5;
    // Entry and exit masks start equal. TakeBackTotals copies the exit masks back whatever
    // happened, so if the user configures nothing the invoice gets its own values again instead of
    // blank ones.
    t.CMenuConfig = t.ExitCMenuConfig = TMaskPair{w_.InitConfig, w_.InitConfig2};
    t.CMenuReadOnlyConfig = t.ExitCReadOnlyConfig = TMaskPair{w_.InitConfigReadOnly, w_.InitConfigReadOnly2};
    const TUserOptions& o = UserOptions();
    t.ValoresDefecto = TMaskPair{o.FixFacturaTotal, o.FixFacturaTotal2};
    t.ReadOnlyDefecto = TMaskPair{o.FixFacturaReadOnly, o.FixFacturaReadOnly2};
    h.AllowApplyAdelantos = w_.AplicarAdelantos;
    h.ActualNumeroDocumento = w_.Label_Documento->text().toStdString();
    t.Max_Copias = w_.MaxCopias;
    t.Numero_Copias = w_.NumeroCopias;
    t.StandarDialog_Print = w_.StandarDialogPrint;
    t.Dialog_Printer = w_.DialogPrinter;
    // Handed over as a pointer, not a copy: the list stays owned by the invoice window and must
    // outlive the totals window's use of it.
    t.ListaSourcePrint = &w_.ListaImpresion;
    t.FormatoNameSource = w_.MainFormatoImpresion;
    t.Edit_DocumentoOrigen->setText(QString::fromStdString(w_.ChainOrdenCompra));
  }
  void ShowTotalsWindow() override { ShowTotals(w_.SoloVentanaTotal); }
  // The counterpart of PrepareTotalsWindow: brings back the print format, the series, the field
  // masks and the change record. LocalNodoVuelto must be taken here because BuildEncabezado and
  // the advance step read the invoice window's copy, not the totals window's.
  void TakeBackTotals() override {
    TKelvoTotalVentasForm& t = *w_.Totales;
    w_.MainFormatoImpresion = t.FormatoNameSource;
    Settings().ActiveSerieVentas = t.SerieElegida();
    // A layout configured there applies from the next totals window on.
    w_.InitConfig = t.ExitCMenuConfig.First;
    w_.InitConfig2 = t.ExitCMenuConfig.Second;
    w_.InitConfigReadOnly = t.ExitCReadOnlyConfig.First;
    w_.InitConfigReadOnly2 = t.ExitCReadOnlyConfig.Second;
    TUserOptions& o = UserOptions();
    // The masks are also written to the user options, so they do not live only in this invoice
    // window.
    o.InitFacturaCamposTotal = w_.InitConfig;
    o.InitFacturaCamposTotal2 = w_.InitConfig2;
    o.InitFacturaReadOnlyTotal = w_.InitConfigReadOnly;
    o.InitFacturaReadOnlyTotal2 = w_.InitConfigReadOnly2;
    TakeBackFields();
    w_.LocalNodoVuelto = t.Handover.LocalNodoVuelto;
    // The earlier snapshot is dropped before a new one is kept, so figures of a previous invoice
    // cannot remain. DatosFiscales falls back on fiscal_ once the totals window is gone.
    w_.fiscal_.reset();
    KeepFiscalCopy();
  }
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(kModuloFactura); }
  // The advance from change is posted with the invoice (InitVariablesParticulares).
  bool OkOpcionesDisponibles() override { return true; }
  bool FirstPrint() override {
    // The new Epson numbering its receipts as invoices prints before posting.
    const bool numera = w_.OkUsandoFiscal && RegEstacion.ModeloImpresoraFiscal == 13 && RegEstacion.ActivarNoDctoFiscal;
    return w_.FirstPrint || numera;
  }
  bool TieneCorrelativoFiscal() override { return w_.TieneCorrelativoFiscal(); }
  // `number` true is the print before posting: no posted header exists yet, so one is built here.
  // With false, PrintEncabezado must already hold the posted document, because its AutoCode says
  // which header receives the receipt number.
  bool PrintTransaccion(bool number) override {
    if (number) {
      w_.PrintEncabezado.StatusOp = 1;
      // Passing true as first_print keeps BuildEncabezado from installing the callback that asks
      // the printer for its receipt number, although StatusOp is 1.
      w_.BuildEncabezado(w_.PrintEncabezado, true);
    }
    const bool ok = w_.PrintTransaccion(false, w_.OrdenarItems, false, "", number);
    // Printed after posting: the receipt's number goes to the posted
    // header now, in its own short transaction.
    if (ok && !number && !w_.NumeroComprobanteImpreso.empty())
      RegistrarOrigenFiscal(w_.Modules(), w_.PrintEncabezado.AutoCode, w_.NumeroComprobanteImpreso);
    return ok;
  }
  // PostWith only answers yes or no; on a no, NotPosted() supplies the outcome the flow gets.
  TPost Post(bool increment) override { return PostWith(1, increment) ? TPost::Posted : NotPosted(); }
  void FollowUps() override {
    // The advance from change was posted with the invoice; the electronic
    // invoice does nothing in this version; the range warning of the system
    // module is always empty.
    w_.UpdatePaginasDocumento(w_.PrintEncabezado.AutoCode);
    // The instalment print reads the totals window, so it is skipped when that window no longer
    // exists.
    if (w_.Totales) w_.PrintGirosXFinanciamiento(*w_.Totales);
  }
  // pide_gaveta_ is worked out by BuildEncabezado and cleared by CleanTransaccion, so this has to
  // run between the two.
  void OpenGaveta() override {
    if (w_.pide_gaveta_) w_.OpenGaveta(false);
  }
  // Change to hand back takes priority: with a completed sale and a visible change of 50, the
  // display says goodbye with the amount and the panel opens. Without change, the plain farewell
  // is shown only if the document has at most one line; with more lines nothing is done here.
  void EndAccepted(bool completed) override {
    const TTotalVentasCalculator& c = w_.Totales->Calc;
    if (completed && c.Edit_Vuelto.Visible && c.Edit_Vuelto.Value > Currency()) {
      w_.ActiveDespedida(c.Edit_Vuelto.Value);
      w_.PutPanelVuelto(c.Edit_Vuelto.Value, c.Edit_TotalNeto.Value, c.Edit_TotalCancelado.Value,
                        c.TBolivaresFuertes, c.TBolivaresNormales);
    } else if (w_.Lines.Count() <= 1) {
      w_.ActiveDespedida(Currency());
      w_.ActiveItemsVisor(true, -1);
    }
  }

 protected:
  TOpInventario Operacion() const override { return _Ventas; }
  // The layaways and prepaid services the lines come from, and the least
  // down payment.
  void DetalleParticular(TTotalVentasCalculator& c) override {
    // The customer's own credit days win over the general maximum: 30 against a maximum of 15
    // gives 30, while 0 means "not set" and gives 15.
    c.Reg.T_DiasVencimiento = w_.DiasCrCliente != 0 ? w_.DiasCrCliente : w_.MaxDiasDeVencimiento;
    c.Reg.T_MinimaInicial = w_.MinimaInicial;
    // This call works with ItemsApartados, the same list LoadEncabezado later hands to posting, so
    // the layaways must be loaded before the run is prepared.
    c.Reg.T_VienenApartados = w_.LoadApartadosTransaccion();
    c.Reg.T_VienenGarantias = w_.LoadServiciosGarantias();
  }
};

// The hooks and the flow are created on first use and then kept. The flow remembers whether a
// document was printed without being posted (see PrintedNotPosted), and a fresh flow on each call
// would lose that.
void TKelvoVentasFacturasForm::TotalizaLaTransaccion() {
  if (!totalizar_) {
    totalizar_ = std::make_unique<TFacturasTotalizar>(*this);
    flow_ = std::make_unique<TTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

// Here, where the totalling's parts are complete types.
TKelvoVentasFacturasForm::TKelvoVentasFacturasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasForm(modules, _Ventas, parent) {
  setObjectName("KelvoVentasFacturasForm");
}

TKelvoVentasFacturasForm::~TKelvoVentasFacturasForm() = default;

// Fills a builder with three things, the window's data, the totals if there are any and a currency
// lookup, and lets it write the header into `h`. It serves both the print before posting and the
// posting itself through LoadEncabezado.
void TKelvoVentasFacturasForm::BuildEncabezado(RegEncOperacion& h, bool first_print) {
  TSalesHeaderBuilder b;
  TSalesHeaderWindow& w = b.Window;
  FillHeaderWindow(w, _Ventas);
  w.AllowActivarNewPago = AllowActivarNewPago;
  w.AllowSaveSaldoDolares = AllowSaveSaldoDolares;
  // The printer is asked for a number only if the header has StatusOp 1, the station's fiscal
  // routine is active, this is not a first print and the station uses fiscal document numbers. It
  // is passed as a callback, so the device is contacted only if the builder calls it.
  if (h.StatusOp == 1 && !TieneCorrelativoFiscal() && !first_print && RegEstacion.ActivarNoDctoFiscal)
    w.NumeroFiscal = [this] { return NumeroComprobanteFiscal(); };
  if (Totales != nullptr) {
    Totales->TomarEncabezado(b.Totals, windowTitle().toStdString());
    // Set after TomarEncabezado so that the change record kept by this window is the one that
    // stands in the totals.
    b.Totals.Vuelto = LocalNodoVuelto;
  }
  b.BuscarMoneda = [this](const std::string& code, TMonedaFactor& out) {
    return BuscarMonedaTabla(Modules(), code, out);
  };
  b.Build(h);
  // Financing data goes straight into `h`, so it is filled after Build has written the header. It
  // needs both the financing and the classic payment model; with either absent the header stays as
  // built.
  if (Totales != nullptr && Totales->Session.Financiamiento() != nullptr && Totales->Session.Classic() != nullptr)
    FillDataFinanciamiento(h, *Totales->Session.Financiamiento(), *Totales->Session.Classic());
  pide_gaveta_ = b.PideGaveta;
}

// The base loads the common part first, then the invoice adds its own. The run receives the
// addresses of ItemsApartados and of the totals session, not copies, so neither may be destroyed
// while the run is being posted.
void TKelvoVentasFacturasForm::LoadEncabezado(PostingRun& run, bool print_first) {
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  run.ListApartadosUpdate = &ItemsApartados;
  run.UsingNewFPago = AllowActivarNewPago;
  run.Pagos = Totales != nullptr ? &Totales->Session : nullptr;
  BuildEncabezado(run.EncabezadoOperacion, print_first);
}

// Arranges the extra steps of the run. The references are put at the front here and the base call
// below then puts the consumption ahead of them, so the order becomes consumption, references, the
// other steps, and last the advance from change. Moving the base call up would reverse the first
// two.
void TKelvoVentasFacturasForm::InitVariablesParticulares(PostingRun& run) {
  if (posting_) {
    // Inside the posting's transaction, before its header: the payment
    // references (after the consumption the item editor puts first).
    std::vector<TPaymentReference> references;
    if (Totales != nullptr && Totales->Session.Classic() != nullptr)
      references = VerifiableReferences(*Totales->Session.Classic(), kModuloFactura, KeyCliente, FechaSistemaDate());
    // Opened before the transaction starts, closed with the run.
    std::shared_ptr<TNUXTORTable> flags;
    if (!references.empty()) flags = OpenPagoFlags(Modules());
    // The references and the table pointer are captured by value, because the step runs later,
    // when this function's locals are gone. An empty list makes the step do nothing, which is also
    // the case in which the table was never opened.
    run.BeforeSteps.insert(run.BeforeSteps.begin(), [this, references, flags](PostingRun&) {
      if (references.empty()) return;
      try {
        RegisterReferences(*flags, references);
      } catch (const EReferenciaIncluida& taken) {
        // The reason is saved in the window before the exception goes on, so it can be told after
        // the run has failed. The rethrow is what makes the step fail; swallowing it would let the
        // invoice post with a reference already used.
        consumo_rechazado_ = true;
        rechazo_ = taken.what();
        throw;
      }
    });
  }
  // The root's, then the source documents the lines consume, first of all.
  TKelvoVentasForm::InitVariablesParticulares(run);
  // The change left as an advance: the run's last step, in its transaction.
  if (posting_ && EsAdelantoXCambio(AllowActivarNewPago, AllowGestionVuelto, LocalNodoVuelto))
    AgregarAdelantoXCambio(run, Modules(), LocalNodoVuelto,
                           TAdelantoContext{RegEstacion.CodeClasificacion, RegEstacion.CentroCosto, FechaSistemaDate(),
                                            Settings().CodigoMonedaLocal},
                           [this](std::unique_ptr<LedgerQueuePoster> queue, std::string& error) {
                             // The reference is taken before the move, since `queue` is empty
                             // afterwards and the update window owns the poster. The error text
                             // must be copied while that window still exists.
                             LedgerQueuePoster& poster = *queue;
                             TFormUpdate window(std::move(queue), this);
                             const bool ok = window.PostShown();
                             error = poster.Error;
                             return ok;
                           });
}

// False only when the station prints fiscally and its fiscal routine is active. A station without
// a fiscal printer gives true without asking RutinaFiscalUpdate.
bool TKelvoVentasFacturasForm::TieneCorrelativoFiscal() const { return !(OkUsandoFiscal && RutinaFiscalUpdate()); }

// Two sources: while the totals window exists the data is gathered fresh from it; afterwards the
// snapshot in fiscal_ is used. With neither the result is false and callers must not print a
// receipt.
bool TKelvoVentasFacturasForm::DatosFiscales(TFiscalSaleWindow& out) {
  if (Totales == nullptr) {
    if (!fiscal_) return false;
    out = *fiscal_;
    return true;
  }
  // The base's result is ignored on purpose: it returns false because it knows no totals, and the
  // totals are added on the next line.
  TKelvoVentasForm::DatosFiscales(out);
  out.TakeTotals(Totales->Calc);
  // With a classic payment model, F1 is worked out again using the currency group of the payments;
  // the base had set it equal to F0, which uses group 0.
  if (const ClassicPaymentModel* pagos = Totales->Session.Classic()) {
    out.TakePagos(*pagos);
    out.F1 = ::FactorExportacion(1, Currency(), LaVentaEsImportada(), Edit_FactorCambio->Value(), pagos->GroupMoneda);
  }
  return true;
}

bool TKelvoVentasFacturasForm::PrintedNotPosted() const { return flow_ && flow_->Printed(); }

// Clears what belongs to the finished or abandoned invoice, so the next one does not inherit its
// fiscal copy, change or drawer request. Printed() is asked before Forget(), because the answer
// decides whether the totals window goes too.
void TKelvoVentasFacturasForm::CleanTransaccion() {
  TKelvoVentasForm::CleanTransaccion();
  fiscal_.reset();
  LocalNodoVuelto = RegNodoVuelto();
  pide_gaveta_ = false;
  // A document printed but not posted kept its totals window: dropped with it.
  if (flow_ && flow_->Printed()) Totales.reset();
  if (flow_) flow_->Forget();
}

// Looks for a payment reference that was already used and names it to the user. No totals, no
// classic payments or nothing to verify all count as correct, and the table is opened only when
// there is something to look up. A true is not final: the posting step registers the same
// references and can still reject one taken in the meantime.
bool TKelvoVentasFacturasForm::OkPagoAdicional(int32_t module) {
  if (Totales == nullptr || Totales->Session.Classic() == nullptr) return true;
  const auto references = VerifiableReferences(*Totales->Session.Classic(), module, KeyCliente, FechaSistemaDate());
  if (references.empty()) return true;
  auto flags = OpenPagoFlags(Modules());
  const TPaymentReference* taken = FindTakenReference(*flags, references);
  if (taken == nullptr) return true;
  MessageDlg(ReferenciaIncluidaText(*taken), mtConfirmation, mbOK);
  return false;
}

Currency TKelvoVentasFacturasForm::LoadApartadosTransaccion() {
  TLayawayTables tables(Modules());
  TSalesLayaways layaways(tables, Settings().CodigoMonedaLocal, AllowActivarNewPago);
  return layaways.LoadApartadosTransaccion(Lines.Entries, ItemsApartados);
}

// Money still open on the layaway a line comes from. The line must be of layaway type, visible and
// with status 4; one that fails any of these contributes zero.
Currency TKelvoVentasFacturasForm::GetApartadosOperacion(TNUXTORTable& table) {
  if (table.FieldByName("FDI_TIPOOPERACION")->AsInteger() != _Apartados ||
      !table.FieldByName("FDI_VISIBLE")->AsBoolean() || table.FieldByName("FDI_STATUS")->AsInteger() != 4)
    return Currency();
  TNUXTORTable& receivables = Modules().ClientesFiles.FCC_CLIENTE;
  // Refreshed so that payments made at other stations since the table was opened are counted.
  if (receivables.Active()) receivables.Refresh();
  // An export sale reads the balance in foreign currency, other sales the balance in the
  // document's own column. Mixing the two would add up amounts of different currencies.
  return AbonosAbiertos(KeyCliente, table.FieldByName("FDI_DOCUMENTO")->AsString(),
                        LaVentaEsImportada() ? "FCC_SALDOMONEDAEXT" : "FCC_SALDODOCUMENTO");
}

Currency TKelvoVentasFacturasForm::LoadServiciosGarantias() {
  TLayawayTables tables(Modules());
  TSalesLayaways layaways(tables, Settings().CodigoMonedaLocal, AllowActivarNewPago);
  return layaways.LoadServiciosGarantias(Lines.Entries);
}

void TKelvoVentasFacturasForm::OutString(int line, const std::string& text) { OutStringVisor(line, text); }

// Nothing is sent when no display is configured. A change of 12.5 with two decimals shows
// "Vuelto:12.50" on the second line, given a point as decimal separator; zero change shows the
// fixed thanks instead.
void TKelvoVentasFacturasForm::ActiveDespedida(Currency change) {
  if (VisorVentas == 0) return;
  if (change > Currency()) {
    OutString(1, "GRACIAS POR SU COMPRA");
    OutString(2, "Vuelto:" + Trimmed(Format("%20.*N", {Settings().DecimalAllowMto, change})));
  } else {
    OutString(1, "******GRACIAS*******");
    OutString(2, "***POR SU COMPRA****");
  }
}

void TKelvoVentasFacturasForm::BuildPanelVuelto() {
  PanelVuelto = new QFrame(this);
  PanelVuelto->setObjectName("PanelVuelto");
  PanelVuelto->setFrameShape(QFrame::Panel);
  PanelVuelto->setAutoFillBackground(true);
  auto* grid = new QGridLayout(PanelVuelto);
  auto* title = new QLabel("Vuelto", PanelVuelto);
  title->setObjectName("Title_Vendedores");
  grid->addWidget(title, 0, 0, 1, 2);
  Label4 = new QLabel(PanelVuelto);
  Label4->setObjectName("Label4");
  QFont big = Label4->font();
  big.setPointSize(25);
  Label4->setFont(big);
  grid->addWidget(Label4, 1, 0, 1, 2);
  const char* titles[] = {"Total Operación :", "Total Cancelado :", "Total Bs. Fuertes :", "Total Bs."};
  // Pointers to the label members, so that the loop can create each label and store it in its
  // member. The three arrays run in parallel: index 0 is the net total in grid row 2, index 3 is
  // LMtoViejo in row 5, and the button takes row 6. Adding an amount means extending all three and
  // moving the button.
  QLabel** amounts[] = {&LMtoNeto, &LMtoCancelado, &LMtoFuerte, &LMtoViejo};
  const char* names[] = {"LMtoNeto", "LMtoCancelado", "LMtoFuerte", "LMtoViejo"};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(titles[i], PanelVuelto), 2 + i, 0);
    *amounts[i] = new QLabel(PanelVuelto);
    (*amounts[i])->setObjectName(names[i]);
    (*amounts[i])->setAlignment(Qt::AlignRight);
    grid->addWidget(*amounts[i], 2 + i, 1);
  }
  B_AceptarVen001 = new QPushButton("&Aceptar", PanelVuelto);
  B_AceptarVen001->setObjectName("B_AceptarVen001");
  grid->addWidget(B_AceptarVen001, 6, 1);
  connect(B_AceptarVen001, &QPushButton::clicked, this, [this] { B_AceptarVen001Click(); });
  PanelVuelto->hide();
}

void TKelvoVentasFacturasForm::PutPanelVuelto(Currency change, Currency net, Currency paid, Currency fuertes,
                                              Currency normales) {
  // Built on the first change given and reused from then on; later calls only replace the texts.
  if (PanelVuelto == nullptr) BuildPanelVuelto();
  auto amount = [](Currency v) { return QString::fromStdString(Trimmed(Format("%20.2N", {v}))); };
  Label4->setText("Vuelto : " + amount(change));
  LMtoNeto->setText(amount(net));
  LMtoCancelado->setText(amount(paid));
  LMtoFuerte->setText(amount(fuertes));
  LMtoViejo->setText(amount(normales));
  // The panel is an ordinary child frame, not a modal dialog, so the rest of the window is
  // disabled by hand. B_AceptarVen001Click must enable exactly the same parts, or the invoice
  // window stays locked.
  for (QWidget* part : {static_cast<QWidget*>(MasterItems), PanelTools, PanelEncabezado}) part->setEnabled(false);
  ToolBar1->setEnabled(false);
  MainMenu->setEnabled(false);  // its "&Archivos" would take Alt+A
  PanelVuelto->setFixedWidth(360);
  // The size has to be settled before the move, because centring uses it: in a window 1000 wide
  // the 360 panel starts at x = 320.
  PanelVuelto->adjustSize();
  PanelVuelto->move((width() - PanelVuelto->width()) / 2, (height() - PanelVuelto->height()) / 2);
  PanelVuelto->show();
  PanelVuelto->raise();
  B_AceptarVen001->setEnabled(true);
  B_AceptarVen001->setFocus();
}

void TKelvoVentasFacturasForm::B_AceptarVen001Click() {
  ActiveItemsVisor(true, -1);
  for (QWidget* part : {static_cast<QWidget*>(MasterItems), PanelTools, PanelEncabezado}) part->setEnabled(true);
  ToolBar1->setEnabled(true);
  MainMenu->setEnabled(true);
  PanelVuelto->hide();
  // Focus comes last, since a disabled widget cannot take it.
  EditCode->setFocus();
}
