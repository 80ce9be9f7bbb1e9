/*
 * Takes a purchase order from entry to posting, and is the base for kinds that differ by a
 * TPerfilOrden and some overrides. TotalizaLaTransaccion hands control to a TTotalizeFlow, which
 * works on the window through TOrdenCompraTotalizar: the adapter makes the totals window, loads it
 * with the sums of the lines, shows it, takes its choices back, prints and posts. BuildEncabezado
 * joins the entry fields and the totals for both the printed and the posted header.
 * KelvoTotalComprasForm is the state they share, so whatever needs the totals must run before it
 * is freed.
 */
#include "documents/purchases/kelvo_ordenes_compras_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/working_period.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/totalize_flow.h"
#include "documents/posting/posting_run.h"
#include "documents/purchases/kelvo_total_compras_form.h"
#include "documents/purchases/purchase_filters.h"
#include "documents/purchases/purchase_header.h"
#include "documents/purchases/purchase_options.h"

namespace {

// An empty memo gives no lines, where split alone would give one empty line. Blank lines inside
// the text are kept: "a\n\nb" gives three entries, the second empty.
std::vector<std::string> Lineas(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  if (memo == nullptr || memo->toPlainText().isEmpty()) return lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

// The purchase order as the totalling flow sees it. Supplier documents
// have no customer, fiscal printer, cash drawer or payment lines: those
// questions are answered trivially.
class TOrdenCompraTotalizar : public ITotalizeWindow {
 public:
  explicit TOrdenCompraTotalizar(TKelvoOrdenesComprasForm& w) : w_(w) {}

  // A window with no supplier chosen yet is treated like one with no suppliers on file.
  bool NoExistenClientes() override { return w_.NoExistenProveedores || w_.KeyProveedor.empty(); }
  bool TotalsWindowExists() override { return w_.KelvoTotalComprasForm != nullptr; }
  void CreateTotalsWindow() override {
    // "&Configurar Ventana" for the window made next, when the user may.
    if (w_.ModifyWindows) TEForm::MenuConfig();
    // CrearVentanaDeTotal, when set, takes precedence over the virtual NuevaVentanaDeTotal,
    // through which a derived kind gives its own window class.
    w_.KelvoTotalComprasForm = w_.CrearVentanaDeTotal ? w_.CrearVentanaDeTotal() : w_.NuevaVentanaDeTotal();
  }
  // Dereferences the totals window unchecked, as do the other steps that read it, such as OkTotal
  // and FechaPeriodoNoOk. They are valid only after CreateTotalsWindow and before FreeTotalsWindow
  // or CleanTransaccion.
  void PrepareTotalsWindow() override {
    TKelvoTotalComprasForm& t = *w_.KelvoTotalComprasForm;
    t.ActiveCentroCosto = w_.AllowCentrosCosto;
    t.AllowCObligatorio = w_.ObligarCentrosCosto;
    t.FormatoNameSource = w_.MainFormatoImpresion;
    t.ListaSourcePrint = &w_.ListaImpresion;
    t.TipoOperacion = w_.perfil_.Kind;
    t.IndexUsersArray = w_.perfil_.IndexUsersArray;
    // The exit masks start equal to the initial ones because TakeBackTotals reads only the exit
    // ones: if the window never changes them, InitConfig comes back as it was.
    t.CMenuConfig = t.RealConfig = t.ExitCMenuConfig = w_.InitConfig;
    t.CMenuReadOnlyConfig = t.RealReadOnly = t.ExitCReadOnlyConfig = w_.InitConfigReadOnly;
    w_.MascarasPorDefecto(t.ValoresDefecto, t.ReadOnlyDefecto);
    w_.PrepararVentanaDeTotal(t);
  }
  void InitDetalleTotal() override {
    TKelvoTotalComprasForm& t = *w_.KelvoTotalComprasForm;
    TKelvoTotalComprasRegister& r = t.RegTotal;
    // The sums are copied from the lines before InitDetalleTotales runs on the register, so that
    // it works with the current amounts.
    r.T_Neto = w_.CostoOperacion;
    r.T_Impuesto1 = w_.Impuesto1Operacion;
    r.T_Impuesto2 = w_.Impuesto2Operacion;
    r.T_TasaImpuesto1 = w_.TasaImpuesto1;
    r.T_TasaImpuesto2 = w_.TasaImpuesto2;
    r.T_BaseImponible = w_.BaseImponibleOperacion;
    r.T_BaseImponible2 = w_.BaseImponibleOperacion2;
    r.InitDetalleTotales(w_.Modules(), w_.KeyProveedor);
    t.setWindowTitle("Totalizar " + w_.windowTitle());
    t.Max_Copias = w_.MaxCopias;
    t.Print_Document = w_.PrintDocument;
    t.Numero_Copias = w_.NumeroCopias;
    t.StandarDialog_Print = w_.StandarDialogPrint;
    t.Dialog_Printer = w_.DialogPrinter;
    // A totals window can be shown more than once, so both answers are cleared; an earlier
    // acceptance would otherwise still read as true.
    t.OkTotal = false;
    t.ImprimirPreliminar = false;
  }
  void ShowTotalsWindow() override {
    TKelvoTotalComprasForm& t = *w_.KelvoTotalComprasForm;
    t.ActivePreliminar = w_.AllowPreliminarDoc;
    t.ModuloTransaccion = &w_;
    // A stored order totalled again brings its header's amounts.
    t.RebuildMontoCancelados = w_.ActiveTotalesDelaTransaccion;
    // exec() is modal and returns when the window closes, so everything the window needs must be
    // set above it.
    t.exec();
  }
  void TakeBackTotals() override {
    TKelvoTotalComprasForm& t = *w_.KelvoTotalComprasForm;
    w_.MainFormatoImpresion = t.FormatoNameSource;
    w_.InitConfig = t.ExitCMenuConfig;
    w_.InitConfigReadOnly = t.ExitCReadOnlyConfig;
    // The masks also go to the user options, where CargarOpciones finds them when the next window
    // of this kind is created.
    w_.GuardarMascaras(t.ExitCMenuConfig, t.ExitCReadOnlyConfig);
  }
  bool SerialesIncluidos() override { return w_.SerialesIncluidos(); }
  bool OkTotal() override { return w_.KelvoTotalComprasForm->OkTotal; }
  bool OkClientes() override { return w_.OkProveedores(); }
  bool OkMontosBematech() override { return true; }
  bool FechaPeriodoNoOk() override {
    // The :: is needed: the plain name would find this member, which takes no arguments.
    // UsersMessage below has the same need.
    return ::FechaPeriodoNoOk(true, w_.KelvoTotalComprasForm->Edit_FEmision->text().toStdString(), true);
  }
  int PaymentLineCount() override { return 0; }
  void Accepted() override { w_.TotalesAceptados(); }
  bool ImprimirPreliminar() override { return w_.KelvoTotalComprasForm->ImprimirPreliminar; }
  void PrintPreliminar() override {
    // Status 1 is set before the build because BuildEncabezado checks it before adding the kind's
    // own fields. PRELIMINAR goes in after the build, so that nothing in the build can replace it.
    w_.PrintEncabezado.StatusOp = 1;
    w_.BuildEncabezado(w_.PrintEncabezado);
    w_.PrintEncabezado.NumeroDocumento = "PRELIMINAR";
    w_.PrintTransaccion(false, false, true, "", false);
    // TotalesAceptados may have disabled the button, as the delivery note's does; after a
    // preliminary print the user must be able to totalize again.
    w_.B_Totalizar013->setEnabled(true);
  }
  bool OkPagoAdicional() override { return w_.OkPagoAdicional(w_.perfil_.Kind); }
  bool OkOpcionesDisponibles() override { return true; }
  bool FirstPrint() override { return w_.FirstPrint; }
  bool TieneCorrelativoFiscal() override { return true; }
  bool PrintTransaccion(bool number) override {
    // With `number` the header is built afresh under the real status; without it, PrintEncabezado
    // is printed as it stands.
    if (number) {
      w_.PrintEncabezado.StatusOp = w_.GetRealStatusOperacion();
      w_.BuildEncabezado(w_.PrintEncabezado);
    }
    return w_.PrintTransaccion(false, false, false, "", number);
  }
  TPost Post(bool increment) override {
    if (w_.PostConsumiendo(w_.GetRealStatusOperacion(), increment)) return TPost::Posted;
    // Reached only when PostConsumiendo returned false. A failed consumption, a reference already
    // taken or a posting whose outcome is still pending counts as Refused, and other causes as
    // Failed.
    return w_.consumo_fallido_ || w_.ReferenciaTomada() || w_.PostingOutcomePending() ? TPost::Refused : TPost::Failed;
  }
  void FollowUps() override {}
  void OpenGaveta() override {}
  void CleanTransaccion() override { w_.CleanTransaccion(); }
  void RefreshLookups() override {
    w_.EditCode->RefreshLookup();
    w_.EditDescripcion->RefreshLookup();
  }
  void UsersMessage(int n) override { ::UsersMessage(n); }
  // Focus goes to the code field only while its panel is visible, else to the list of lines. The
  // cast gives both branches of the conditional a common pointer type.
  void FocusEntry() override {
    (w_.ItemsPanel->isVisible() ? static_cast<QWidget*>(w_.EditCode) : w_.MasterItems)->setFocus();
  }
  void RefreshNumeroDocumento() override { w_.RefreshNumeroDocumento(); }
  void EndAccepted(bool) override {}
  void FreeTotalsWindow() override { w_.KelvoTotalComprasForm.reset(); }

 private:
  // Not owned: the window holds this adapter in totalizar_.
  TKelvoOrdenesComprasForm& w_;
};

TKelvoOrdenesComprasForm::TKelvoOrdenesComprasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoOrdenesComprasForm(modules, TPerfilOrden{}, parent) {
  setObjectName("KelvoOrdenesComprasForm");
}

// The base is built before perfil_, so it must take the kind from the argument and not from the
// member.
TKelvoOrdenesComprasForm::TKelvoOrdenesComprasForm(TKelvoDataModules& modules, const TPerfilOrden& perfil,
                                                   QWidget* parent)
    : TKelvoComprasForm(modules, perfil.Kind, parent), perfil_(perfil) {}

TKelvoOrdenesComprasForm::~TKelvoOrdenesComprasForm() = default;

// ---- Creation and showing.

void TKelvoOrdenesComprasForm::FormCreate() {
  TKelvoComprasForm::FormCreate();
  // Stays outside the once-only block, so a repeated FormCreate sets the profile's kind again
  // after the base has run.
  SourceOperacion = perfil_.Kind;
  // FormCreate may run again; captions, options and the grid are set up the first time only, so
  // that later changes to them are not undone.
  if (!ordenes_created_) {
    ordenes_created_ = true;
    PrxDocumento = perfil_.Counter;
    setWindowTitle(QString::fromStdString(TrimI(MenuCaption(perfil_.MenuEntry), false, '\0')));
    Label_Deposito->setText(QString::fromStdString(MenuCaption("Menu_Depositos") + " : "));
    CargarOpciones();
    setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
    TitElementos = 5;
    SelectCostoPrecio->setInputMethodHints(Qt::ImhNone);
    PrepareGrid();
  }
  // The root's creation puts back its own kinds each time.
  if (BloqueaServicios) SetProductosAllow = {0, 3};
}

void TKelvoOrdenesComprasForm::CargarOpciones() {
  const TUserOptions& o = UserOptions();
  ApplyUsersOtros(o.SpecialOrdenCompraItem, *this);
  MainFormatoImpresion = o.SpecialOrdenCompraItem.T_FormatoName;
  ApplyEntryFlags(o.OrdenCompraItem, *this);
  const TPurchaseFlags f = OrdenCompraOptions(o.OrdenCompraItemSpecial, ExisteContabInstalada());
  AplicarOpciones(f);
  // AplicarOpciones does not copy this flag, so it is taken here. FormCreate then narrows the
  // allowed products by it, and SetFilterString passes it to the filter.
  BloqueaServicios = f.BloqueaServicios;
  InitConfig = o.InitOrdenCamposTotal;
  InitConfigReadOnly = o.InitOrdenReadOnlyTotal;
}

void TKelvoOrdenesComprasForm::AplicarOpciones(const TPurchaseFlags& f) {
  ChangeDepositos = f.ChangeDepositos, ModifyCosto = f.ModifyCosto, CostoMenorPromedio = f.CostoMenorPromedio;
  NewProductos = f.NewProductos, NewProveedor = f.NewProveedor, InactiveProveedor = f.InactiveProveedor;
  ModifyWindows = f.ModifyWindows;
  AllowCentrosCosto = f.AllowCentrosCosto, ObligarCentrosCosto = f.ObligarCentrosCosto;
  AllowPreliminarDoc = f.AllowPreliminarDoc, AllowReimpresionParcial = f.AllowReimpresionParcial;
  ChangeFactor = f.ChangeFactor, AllowDescuentosParcial = f.AllowDescuentosParcial;
  AllowDetallados = f.AllowDetallados, AllowPlanificaCompras = f.AllowPlanificaCompras;
  ShowEstadisticasdeCompra = f.ShowEstadisticasdeCompra;
  // Sale prices are revised only where the kind's table has them (the
  // delivery note): elsewhere they stay off.
  CalcNewPrecios = f.CalcNewPrecios, EditPrecios = f.EditPrecios;
  AllowPreciosMenores = f.AllowPreciosMenores, AllowPreciosBajoCosto = f.AllowPreciosBajoCosto;
  AplicarUtilidadDepartamento = f.AplicarUtilidadDepartamento;
}

void TKelvoOrdenesComprasForm::MascarasPorDefecto(int32_t& shown, int32_t& read_only) const {
  shown = UserOptions().FixOrdenCompraTotal;
  read_only = UserOptions().FixOrdenCompraReadOnly;
}

void TKelvoOrdenesComprasForm::GuardarMascaras(int32_t shown, int32_t read_only) {
  UserOptions().InitOrdenCamposTotal = shown;
  UserOptions().InitOrdenReadOnlyTotal = read_only;
}

std::unique_ptr<TKelvoTotalComprasForm> TKelvoOrdenesComprasForm::NuevaVentanaDeTotal() {
  return std::make_unique<TKelvoTotalComprasForm>(&Modules(), this);
}

void TKelvoOrdenesComprasForm::TotalesAceptados() { repaint(); }

void TKelvoOrdenesComprasForm::FormShow() { LoadBotonesSource(false, true, ComponentTag(this)); }

void TKelvoOrdenesComprasForm::showEvent(QShowEvent* event) {
  TKelvoComprasForm::showEvent(event);
  // Qt sends a show event each time the window is shown again; FormShow must run for the first one
  // only.
  if (ordenes_shown_) return;
  ordenes_shown_ = true;
  FormShow();
}

void TKelvoOrdenesComprasForm::closeEvent(QCloseEvent* event) {
  TKelvoComprasForm::closeEvent(event);
  // The base may refuse the close; the window then stays open and keeps its totals.
  if (event->isAccepted()) KelvoTotalComprasForm.reset();
}

void TKelvoOrdenesComprasForm::ActiveBotones() {
  TKelvoComprasForm::ActiveBotones();
  // Set after the base has run, so that the caption from the profile's menu entry is the one that
  // stays.
  setWindowTitle(QString::fromStdString(TrimI(MenuCaption(perfil_.MenuEntry), false, '\0')));
  Label_Descripcion->setText(QString::fromStdString(MenuEntryCaption(perfil_.MenuEntry)));
}

void TKelvoOrdenesComprasForm::SetFilterString(std::string& filter) {
  filter = FiltroOrdenCompra(StatusP, BloqueaServicios);
}

bool TKelvoOrdenesComprasForm::LoadOperacionVentasFromTraslados() {
  if (!MenuEntryVisible(kMenuVentas)) return false;
  ActivePanelCarga(1);
  return true;
}

// The index counts only while the currency combo is visible: index 1 in a hidden combo gives
// false. BuildEncabezado passes the answer on as EnMonedaProveedor, and the delivery note skips
// its calculator by it.
bool TKelvoOrdenesComprasForm::LoadingImportado() const { return Moneda.ComboVisible && Moneda.ItemIndex == 1; }

void TKelvoOrdenesComprasForm::CleanTransaccion() {
  TKelvoComprasForm::CleanTransaccion();
  // A cleared window forgets its totals, and a document printed first.
  KelvoTotalComprasForm.reset();
  // flow_ is null until the first totalling. The flow can itself get here through the adapter, so
  // it is told to forget and not destroyed, as it may still be running.
  if (flow_) flow_->Forget();
}

bool TKelvoOrdenesComprasForm::PrintedNotPosted() const { return flow_ && flow_->Printed(); }

// ---- Totalling.

void TKelvoOrdenesComprasForm::TotalizaLaTransaccion() {
  // Adapter and flow are made once and kept, because the flow remembers between calls that a
  // document was printed but not posted, which PrintedNotPosted reports.
  if (!totalizar_) {
    totalizar_ = std::make_unique<TOrdenCompraTotalizar>(*this);
    flow_ = std::make_unique<TTotalizeFlow>(*totalizar_);
  }
  flow_->TotalizaLaTransaccion();
}

// Returns false and leaves `out` untouched when there is no totals window.
bool TKelvoOrdenesComprasForm::TomarTotales(TPurchaseHeaderTotals& out) const {
  if (KelvoTotalComprasForm == nullptr) return false;
  TKelvoTotalComprasForm& t = *KelvoTotalComprasForm;
  // Points into the totals window and is not a copy, so `out` must not be used after that window
  // is freed.
  out.Calc = &t.Calc;
  out.ClasifyCode = t.ClasifyCode;
  out.Clasificacion = t.ComboOperacion->currentText().toStdString();
  out.Condiciones = t.Edit_Condiciones->text().toStdString();
  out.CentroCosto = t.Edit_CentroDeCosto->text().toStdString();
  out.Contacto = t.Edit_Contacto->text().toStdString();
  out.Telefono = t.Edit_Telefono->text().toStdString();
  TDateTime date = 0;
  // A field that yields no date leaves FEmision as it was; the due date below follows the same
  // rule.
  if (t.Edit_FEmision->Date(date)) out.FEmision = date;
  date = 0;
  if (t.Edit_FVencimiento->Date(date)) out.FVencimiento = date;
  out.DiasVencimiento = t.Edit_DiasVencimiento->value();
  out.Despacho = Lineas(t.Memo_Despacho);
  out.Comentario = Lineas(t.MemoDetalle);
  return true;
}

void TKelvoOrdenesComprasForm::BuildEncabezado(RegEncOperacion& h) {
  TOrderHeaderWindow w;
  w.NameDocumento = PrxDocumento;
  w.DepSource = DepSource;
  w.DepSourceName = DepositoSource->Text();
  w.DepTarget = DepTarget;
  // The target side of this window is the supplier, so the supplier's name is read from
  // DepositoTarget.
  w.SupplierName = DepositoTarget->Text();
  w.MonedaOperacion = MonedaOperacion;
  w.KeyProveedor = KeyProveedor;
  w.EnMonedaProveedor = LoadingImportado();
  w.FactorMonedaCurso = FactorMonedaCurso;
  TPurchaseHeaderTotals totals;
  const bool with_totals = TomarTotales(totals);
  BuildPurchaseHeader(w, with_totals ? &totals : nullptr, RandomAllow(0, 2147483646), h);
  // Only status 1 or 4 with a totals window takes the kind's own fields; status 2, or a missing
  // window, leaves the header as built.
  if (with_totals && (h.StatusOp == 1 || h.StatusOp == 4)) EncabezadoPropio(h);
}

// Calls the root class directly, passing over TKelvoComprasForm. The header is built last, so its
// values stand over what the root wrote in the same fields.
void TKelvoOrdenesComprasForm::LoadEncabezado(PostingRun& run, bool print_first) {
  // The lines as every document has them; the header is the order's own.
  TKelvoMainTransacciones::LoadEncabezado(run, print_first);
  BuildEncabezado(run.EncabezadoOperacion);
}

void TKelvoOrdenesComprasForm::InitVariablesParticulares(PostingRun& run) {
  TKelvoComprasForm::InitVariablesParticulares(run);
  // The kind comes from the profile, so a derived document registers its references under its own
  // kind and not as an order.
  if (consumir_origenes_) RegistrarReferencias(run, perfil_.Kind);
}
