/*
 * Runs the layaway sales window, whose particular job is taking deposits against layaways already
 * stored. A click on "Abonos" or F5 opens a browser of layaways, and the key of the chosen one
 * leads to a fresh read of its header, a pending balance, a payment window and the registration of
 * the deposit. Receipts are printed last, because they carry the number that registration leaves
 * in NumeroReciboCaja. The payment window is held in the global KelvoMontoCanceladoForm while a
 * deposit is being taken.
 */
#include "documents/sales/kelvo_ventas_apartados_form.h"

#include <QComboBox>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/print_formats.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "documents/framework/print_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/posting/posting_support.h"

namespace {

constexpr int32_t kApartadoTransito = 4;
constexpr uint8_t kApartadoRecibos = 7;  // receivable formats of layaway deposits
// Serves twice: it selects the formats to load and, cast to TOpInventario, tells the print form
// which operation it prints.
constexpr int kApartadoFormatosCxC = 19;

std::string ApartadoTrimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

void RegisterVentasApartadosForm(TKelvoDataModules& modules) {
  RegisterWindowClass("TKelvoVentasApartadosForm",
                      DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                        return new TKelvoVentasApartadosForm(data, request.Owner);
                      }));
}

TKelvoVentasApartadosForm::TKelvoVentasApartadosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoVentasDocumentoForm(modules, _Apartados, "Menu_Apartados", "NO_APARTADO", parent) {
  setObjectName("KelvoVentasApartadosForm");
}

TKelvoVentasApartadosForm::~TKelvoVentasApartadosForm() = default;

void TKelvoVentasApartadosForm::FormCreate() {
  // Read before the inherited call. The "abonos" property marks a button already set up, so
  // running FormCreate again adds neither a second click handler nor a second F5 shortcut.
  const bool first = B_AbonoApartados == nullptr || !B_AbonoApartados->property("abonos").toBool();
  TKelvoVentasDocumentoForm::FormCreate();
  if (!first || B_AbonoApartados == nullptr) return;
  B_AbonoApartados->setProperty("abonos", true);
  B_AbonoApartados->setText("Abonos");
  // Drops the button's earlier connections to this window; otherwise one click would run those
  // handlers as well as the deposit.
  B_AbonoApartados->disconnect(this);
  connect(B_AbonoApartados, &QToolButton::clicked, this, [this] { B_AbonoApartadosClick(); });
  ShowToolButton(B_AbonoApartados, true);
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setContext(Qt::WindowShortcut);
  connect(f5, &QShortcut::activated, this, [this] {
    // F5 goes through the button's own click, so a hidden or disabled button blocks the key too.
    if (B_AbonoApartados->isVisible() && B_AbonoApartados->isEnabled()) B_AbonoApartados->click();
  });
}

// Narrows the browser to picking a layaway. It runs after Apply and before ShowModule, and skips
// menu entries the browser does not have.
void TKelvoVentasApartadosForm::HideMenus(TKelvoInfoOperacionesVentasForm& browser) {
  for (QAction* item : {browser.Title_Transferencia, browser.Title_Cargo, browser.Title_Descargo, browser.Title_Ajuste,
                        browser.Title_Pedidos, browser.Menu_Pendientes, browser.Menu_Procesadas, browser.Menu_Anuladas})
    if (item != nullptr) item->setVisible(false);
  browser.InsideReprint = true;
  browser.HideAnuladas = true;
}

void TKelvoVentasApartadosForm::B_AbonoApartadosClick() {
  TDocumentBrowserRequest request;
  request.GotoEnd = true;
  request.AllowShareDocument = ShareDocument;
  request.AllowDelete = false;
  request.SourceName = "Abonos de " + Label_Descripcion->text().toStdString();
  request.ActualOperacion = _Apartados;
  request.PrivateDocument = !ShareDocument;
  request.EnabledAll = false;
  request.EnabledOpt.Include(_Apartados);
  request.CheckedOpt = {_Apartados};
  request.EnabledStatus = {kApartadoTransito};
  request.CheckedStatus = {kApartadoTransito};
  std::optional<RegUnicoOperacion> chosen;
  // An installed opener replaces the whole browser window and gets only the request; HideMenus and
  // ForceActiveTransito apply just to the built-in one.
  if (const TDocumentBrowserOpener& replaced = SalesDocumentBrowser()) {
    chosen = replaced(this, request).Chosen;
  } else {
    TKelvoInfoOperacionesVentasForm browser(Modules(), this);
    browser.Apply(request);
    HideMenus(browser);
    browser.ForceActiveTransito = true;
    browser.ShowModule(nullptr, true, "", "");
    // The row is copied here because the browser is destroyed at the end of this block.
    if (const RegUnicoOperacion* row = browser.Chosen()) chosen = *row;
  }
  if (chosen) TryApplyAdelanto(chosen->NAutoInc);
}

// Adds up the receivables recorded for this layaway's customer and document, through a table
// opened just for the sum. The leading :: reaches the free function; without it the name would
// resolve to this method.
Currency TKelvoVentasApartadosForm::AcumuladoCtasxCobrar(const TApartadoAbono& apartado) {
  nuxtor::TNUXTORTable cuentas;
  const TKelvoSettings& s = Settings();
  Modules().SistemaFiles.Openfiles(cuentas, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, true);
  const Currency total = ::AcumuladoCtasxCobrar(cuentas, apartado.Responsable, apartado.Documento);
  cuentas.Close();
  return total;
}

void TKelvoVentasApartadosForm::TryApplyAdelanto(int32_t key) {
  std::optional<TApartadoAbono> apartado;
  {
    // A cursor of its own, so the window's header table keeps its place.
    const TKelvoSettings& s = Settings();
    nuxtor::TNUXTORTable headers;
    Modules().SistemaFiles.Openfiles(headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                     &Modules().SistemaFiles.qzDataBaseI, true);
    apartado = LeerApartado(headers, key);
    headers.Close();
  }
  if (!apartado) return;
  // A balance of 500.00 with 200.00 in receivables leaves 300.00 to pay; with 500.00 or more there
  // is nothing pending and the payment window is not opened.
  const Currency pendiente = apartado->SaldoOperacion - AcumuladoCtasxCobrar(*apartado);
  if (pendiente <= Currency()) {
    MessageDlg("La transacción no tiene saldo pendiente", mtInformation, mbOK);
    return;
  }
  const TKelvoSettings& s = Settings();
  // Clears the global payment window on every way out, early returns and exceptions included. It
  // must not happen sooner, since `pago` and `m` refer into that window and `m` is still read
  // after it closes.
  struct TFree {
    std::unique_ptr<TKelvoMontoCanceladoForm>& form;
    ~TFree() { form.reset(); }
  } free_form{KelvoMontoCanceladoForm};
  KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(Modules(), 0);
  TKelvoMontoCanceladoForm& pago = *KelvoMontoCanceladoForm;
  ClassicPaymentModel& m = pago.Model();
  // The format pads the amount to 20 characters, hence the trimming before it joins the caption.
  pago.setWindowTitle(QString::fromStdString("Monto Original de la Transacción : " +
                                             ApartadoTrimmed(Format("%20.2N", {apartado->TotalNeto}))));
  m.VueltoVisible = false;
  m.AdelantosVisible = false;
  m.OtraCuentaVisible = false;
  m.InitStringPrices = FormasDePago;
  m.AllowVuelto = false;
  m.EtiquetaProveedor = MenuCaption("Menu_Clientes");
  m.ProveedorCaption = DepositoTarget->Text();
  m.TotalLabel = windowTitle().toStdString();
  m.SourceDocument = _Apartados;
  m.SourceFactor = Edit_FactorCambio->Value();
  m.EsImportada = apartado->Moneda != apartado->MonedaPago;
  m.SimboloMonedaLocal = s.SimboloMonedaLocal;
  m.ClienteOrigen = apartado->Responsable;
  m.AutorizadoOrigen = std::to_string(apartado->Autorizados);
  // A local currency code that is not a whole number leaves the model's own value in place.
  m.MonedaUno = WholeNumber(s.CodigoMonedaLocal).value_or(m.MonedaUno);
  m.DescripMonedaLocal = s.MonedaLocal;
  m.MontoMonedaLocal = pendiente;
  if (m.EsImportada) {
    m.MontoMonedaExt = pendiente;
    m.InsideCombo = true;
    m.SimboloMonedaExt = SimboloMonedaCurso;
    m.MonedaDos = CodeMonedaCurso;
    // Index 1 is the second currency of the list, so it is read only when the list has at least
    // two.
    if (ComboMonedas->count() > 1) m.DescripMonedaExt = ComboMonedas->itemText(1).toStdString();
    m.GroupMonedaClick(1);  // spends the flag set above
  }
  m.NoSwithMonedas = true;
  pago.InicializarMontoCancelado();
  pago.exec();
  // Acceptance is judged by this flag, not by the result of exec.
  if (!pago.OkCancelado) return;

  const Currency pagado = pago.GetMontoCancelado();
  // Accepted with nothing paid: there is no deposit to number.
  if (pagado <= Currency()) return;
  if (MessageDlg(PreguntaAbonoText(pagado), mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return;
  // In training the clerk goes through the whole payment and its confirmation, but nothing is
  // recorded or printed.
  if (s.InTraining) return;
  TAbono abono;
  abono.Apartado = *apartado;
  abono.Monto = pagado;
  abono.Pagos = PagosDelAbono(m);
  abono.Referencias = VerifiableReferences(m, 0, apartado->Responsable, posting::FechaSistemaDate());
  // A reference already taken is said before anything is written.
  if (!abono.Referencias.empty()) {
    nuxtor::TNUXTORTable flags;
    Modules().SistemaFiles.Openfiles(flags, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                     &Modules().SistemaFiles.qzDataBaseI, true);
    const TPaymentReference* taken = FindTakenReference(flags, abono.Referencias);
    const std::string text = taken != nullptr ? ReferenciaIncluidaText(*taken) : std::string();
    flags.Close();
    if (taken != nullptr) {
      MessageDlg(text, mtConfirmation, mbOK);
      return;
    }
  }
  abono.Descripcion = Label_Descripcion->text().toStdString();
  abono.Fecha = posting::FechaSistemaDate();
  abono.FactorReferencia = Currency::FromDouble(s.FactorAplicar);
  abono.ActiveUser = s.ActiveUser;
  abono.MachineName = GetComputerName();
  // Both handlers return, so a receipt is printed only for a deposit that was registered.
  // EAbonoCambiado gets system message 44; other failures show their own text.
  try {
    NumeroReciboCaja = RegistrarAbono(Modules(), abono);
  } catch (const EAbonoCambiado&) {
    UsersMessage(44);
    return;
  } catch (const std::exception& failure) {
    MessageDlg(failure.what(), mtError, mbOK);
    return;
  }
  // Read again: another station's deposits since the window opened count.
  const Currency resto = apartado->SaldoOperacion - AcumuladoCtasxCobrar(*apartado);
  // The receipt never shows a negative remainder: 500.00 less 550.00 in receivables prints as
  // zero.
  PrintReciboCaja(abono, resto > Currency() ? resto : Currency());
}

// Prints the receipt once per loaded format, all from one header. The deposit is already
// registered here, so a failure to load or print leaves it standing.
void TKelvoVentasApartadosForm::PrintReciboCaja(const TAbono& abono, Currency remaining) {
  TListaFormatos formatos;
  try {
    LoadTransaccionesForPrint(false, kApartadoFormatosCxC, kApartadoRecibos, formatos, false);
  } catch (const std::exception& failure) {
    MessageDlg(failure.what(), mtError, mbOK);
    return;
  }
  const RegEncOperacion header = EncabezadoRecibo(abono, NumeroReciboCaja, remaining);
  for (const auto& formato : formatos) {
    // Each attempt uses a new print form. After a failure, Yes retries the same format and any
    // other answer moves on to the next, so with two formats, giving up on the first still prints
    // the second.
    for (;;) {
      std::unique_ptr<IPrintForm> form = ::CreatePrintForm(*formato, false, this, 0);
      form->SourceOpePrint = static_cast<TOpInventario>(kApartadoFormatosCxC);
      form->FormatEnc = header;
      form->ShowModal();
      if (form->OkImpresion) break;
      if (MessageDlg(ErrorImpresionText(form->ErrorPrintMsg), mtError, mbYes | mbNo) != mrYes) break;
    }
  }
}
