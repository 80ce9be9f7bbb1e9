// TKelvoMontoCanceladoForm: the advances panel and page, and the note,
// withholding, financing and other-payables dialogs the window opens.
#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/al_salir.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/payments/form_retencion.h"
#include "documents/payments/kelvo_aplicar_nota_form.h"
#include "documents/payments/kelvo_monto_cancelado_form.h"
#include "documents/payments/monto_financiar_form.h"
#include "documents/payments/otras_cuentas_window.h"
#include "documents/payments/qz_impresion_cheque_form.h"
#include "core/qt_text.h"

namespace {

// The advances page's sections: "Número", "Fecha", "Saldo", "Descripción".
constexpr int kAdelantoWidths[4] = {75, 75, 100, 365};
// Used twice: the page keeps this height plus 10 free at its bottom, and ShowPanelAdelantos places
// the panel 4 pixels above the bottom edge, inside that space.
constexpr int kPanelHeight = 110;

QPushButton* PanelButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// Builds the advances page inside Pages, and the panel as a child of the window itself, so that
// changing the page does not hide the panel. The panel starts hidden.
void TKelvoMontoCanceladoForm::BuildAdelantos() {
  TabAdelantos = new QWidget(Pages);
  TabAdelantos->setObjectName(QStringLiteral("TabAdelantos"));
  auto* layout = new QVBoxLayout(TabAdelantos);
  layout->setContentsMargins(0, 0, 0, 0);
  // QListWidget has no columns, so a separate header over a model without rows supplies the
  // titles. The header does not own its model; the page does, as its parent.
  auto* header_model = new QStandardItemModel(0, 4, TabAdelantos);
  header_model->setHorizontalHeaderLabels(
      {QStringLiteral("Número"), QStringLiteral("Fecha"), QStringLiteral("Saldo"), QStringLiteral("Descripción")});
  HeaderAdelantos = new QHeaderView(Qt::Horizontal, TabAdelantos);
  HeaderAdelantos->setObjectName(QStringLiteral("HeaderAdelantos"));
  HeaderAdelantos->setModel(header_model);
  HeaderAdelantos->setSectionResizeMode(QHeaderView::Fixed);
  for (int i = 0; i < 4; ++i) HeaderAdelantos->resizeSection(i, kAdelantoWidths[i]);
  HeaderAdelantos->setFixedHeight(HeaderAdelantos->sizeHint().height());
  layout->addWidget(HeaderAdelantos);
  DisplayAdelantos = new QListWidget(TabAdelantos);
  DisplayAdelantos->setObjectName(QStringLiteral("DisplayAdelantos"));
  // FillDisplayAdelantos lines up its columns with spaces, which works only in a fixed-width font.
  DisplayAdelantos->setFont(QFont(QStringLiteral("Monospace")));
  layout->addWidget(DisplayAdelantos, 1);
  LabelAsignado = new QLabel(TabAdelantos);
  LabelAsignado->setObjectName(QStringLiteral("LabelAsignado"));
  layout->addWidget(LabelAsignado);
  Pages->addWidget(TabAdelantos);
  connect(DisplayAdelantos, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Check marks set while the list is being filled are not the clerk's and must not reach the
    // model.
    if (filling_) return;
    model_->CheckAdelanto(static_cast<std::size_t>(DisplayAdelantos->row(item)), item->checkState() == Qt::Checked);
    LabelAsignado->setText(Q(model_->MontoAsignado));
  });

  // The panel lies over the lines and stays over the advances page.
  layout->addSpacing(kPanelHeight + 10);
  PanelAdelantos = new QFrame(this);
  PanelAdelantos->setObjectName(QStringLiteral("PanelAdelantos"));
  PanelAdelantos->setFrameShape(QFrame::Panel);
  PanelAdelantos->setAutoFillBackground(true);
  auto* panel = new QVBoxLayout(PanelAdelantos);
  auto* saldo = new QHBoxLayout;
  saldo->addWidget(new QLabel(QStringLiteral("Aplicación de Pagos adelantados. Saldo a la Fecha :"), PanelAdelantos));
  LabelSaldoAdelantos = new QLabel(PanelAdelantos);
  LabelSaldoAdelantos->setObjectName(QStringLiteral("LabelSaldoAdelantos"));
  saldo->addWidget(LabelSaldoAdelantos);
  panel->addLayout(saldo);
  auto* monto = new QHBoxLayout;
  monto->addWidget(new QLabel(QStringLiteral("Monto del pago :"), PanelAdelantos));
  EditMontoAdelantos = new TKelvoNumberEdit(PanelAdelantos);
  EditMontoAdelantos->setObjectName(QStringLiteral("EditMontoAdelantos"));
  EditMontoAdelantos->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
  EditMontoAdelantos->setAlignment(Qt::AlignRight);
  monto->addWidget(EditMontoAdelantos);
  panel->addLayout(monto);
  auto* buttons = new QHBoxLayout;
  BotonAdelantosAceptar = PanelButton(PanelAdelantos, "BotonAdelantosAceptar", QStringLiteral("&Aceptar"));
  BotonAdelantosCancelar = PanelButton(PanelAdelantos, "BotonAdelantosCancelar", QStringLiteral("&Cancelar"));
  buttons->addStretch(1);
  buttons->addWidget(BotonAdelantosAceptar);
  buttons->addWidget(BotonAdelantosCancelar);
  panel->addLayout(buttons);
  PanelAdelantos->hide();
  connect(BotonAdelantosAceptar, &QPushButton::clicked, this, [this] { BotonAdelantosClick(0); });
  connect(BotonAdelantosCancelar, &QPushButton::clicked, this, [this] { BotonAdelantosClick(1); });
}

// Sets the replaceable hooks for timers, modal dialogs and the cheque printer, and the model's
// callbacks that need a window.
void TKelvoMontoCanceladoForm::InstallDialogs() {
  StartTimer = [this](int msec, std::function<void()> step) { QTimer::singleShot(msec, this, std::move(step)); };
  ShowModal = [](QDialog& dialog) { return dialog.exec(); };
  model_->DisposeFinanciamiento = [this] {
    // The financing dialog is created on first use, so there may be nothing to dispose of yet.
    if (KelvoMontoFinanciarForm) KelvoMontoFinanciarForm->DisposeFinanciamiento();
  };
  ChequePrinter = [] { return FiscalChequePrinter(StationFiscalDriver()); };
  model_->ImprimirCheque = [this](Currency amount) -> int {
    // The hook is looked up at each print, so one replaced later takes effect. The dialog gets a
    // bare pointer, which is null without a hook; the printer is owned here and outlives the modal
    // run.
    std::unique_ptr<TChequeSlipPrinter> printer = ChequePrinter ? ChequePrinter() : nullptr;
    TqzImpresionChequeForm dialog(this);
    dialog.SourceMonto = amount;
    dialog.LocalPrint = printer.get();
    RunModal(dialog);
    return dialog.OkPrint;
  };
}

// With StartTimer empty the step is dropped, not run at once.
void TKelvoMontoCanceladoForm::Timer(int msec, std::function<void()> step) {
  if (StartTimer) StartTimer(msec, std::move(step));
}

int TKelvoMontoCanceladoForm::RunModal(QDialog& dialog) { return ShowModal ? ShowModal(dialog) : dialog.exec(); }

// Null until CalcularYMostrar has created the withholding window; after that it points into that
// window and is valid only while the window exists.
const WithholdingVoucherSet* TKelvoMontoCanceladoForm::Retenciones() const {
  return FormRetencion ? &FormRetencion->Vouchers : nullptr;
}

// Null until B_FinanciarClick has created the financing dialog.
const FinancingPlan* TKelvoMontoCanceladoForm::Financiamiento() const {
  return KelvoMontoFinanciarForm ? &KelvoMontoFinanciarForm->Plan : nullptr;
}

// ---- Advances.

void TKelvoMontoCanceladoForm::B_AdelantosClick() {
  PullRow();
  // For returns of sales or purchases the same button opens the notes dialog, and the advances
  // panel is never reached.
  if (model_->SourceDocument == _DevVentas || model_->SourceDocument == _DevCompras) {
    AplicarNotasDeCreditoDebito();
    return;
  }
  if (model_->B_AdelantosClick()) ShowPanelAdelantos();
}

void TKelvoMontoCanceladoForm::TimerLoadTimer() {
  if (model_->PanelAdelantos.Visible) return;
  bool opened = false;
  {
    // Disabled for the look-up, the window gives the keyboard back to the
    // field that had it, its caret where it was (as from a popup): what
    // the clerk typed before is kept.
    const QPointer<QWidget> focus = focusWidget();
    setEnabled(false);
    // Runs when the block ends, also on an exception, so the window cannot stay disabled. The
    // QPointer turns null if the field is destroyed during the look-up.
    TAlSalir enable([this, focus] {
      setEnabled(true);
      if (focus != nullptr && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::PopupFocusReason);
    });
    PullRow();
    opened = model_->TimerLoadTimer();
  }
  // Waits until the block has enabled the window again. Opened inside it, the panel could not take
  // the focus, and the restored field would take it back afterwards.
  if (opened) ShowPanelAdelantos();
}

void TKelvoMontoCanceladoForm::ShowPanelAdelantos() {
  const ClassicPaymentModel::TPanelAdelantos& p = model_->PanelAdelantos;
  LabelSaldoAdelantos->setText(Q(p.Saldo));
  auto& number = EditMontoAdelantos->KelvoNumberObject();
  // The field still has the limit of the last showing. It is raised first so that the old limit
  // cannot affect the new text, and the real maximum is set once the text is in.
  number.SetMaxValor(Currency::Parse("9999999999999.99"));
  EditMontoAdelantos->setText(
      Q(p.Monto.ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator)));
  number.SetMaxValor(p.Maximo);
  for (QWidget* w : std::initializer_list<QWidget*>{MasterCancel, LabelTitulo, B_OtraCuenta, B_Adelantos, B_Aceptar001,
                                                    B_Cancelar002, B_DetalleGiros, B_Cheque, B_Borrar010, ItemsPanel})
    w->setEnabled(false);
  const QRect pages = Pages->geometry();
  // Placed anew at each showing from the current size of Pages. With left 0, bottom 399 and width
  // 600 the panel goes to (20, 285) and is 560 wide and 110 high.
  PanelAdelantos->setGeometry(pages.left() + 20, pages.bottom() - kPanelHeight - 4, pages.width() - 40, kPanelHeight);
  PanelAdelantos->show();
  PanelAdelantos->raise();
  BotonAdelantosAceptar->setEnabled(true);
  BotonAdelantosCancelar->setEnabled(true);
  EditMontoAdelantos->setFocus();
  EditMontoAdelantos->selectAll();
}

// The common way out of the panel, after an acceptance as well as a cancellation: it enables the
// window's controls, returns to the first page and redraws the list.
void TKelvoMontoCanceladoForm::CancelarBotonAdelantos() {
  model_->CancelarBotonAdelantos();
  for (QWidget* w : std::initializer_list<QWidget*>{MasterCancel, LabelTitulo, B_OtraCuenta, B_Adelantos, B_Aceptar001,
                                                    B_Cancelar002, B_DetalleGiros, B_Cheque, ItemsPanel})
    w->setEnabled(true);
  PanelAdelantos->hide();
  Pages->setCurrentIndex(0);
  // Comes after the loop, which enables every control listed without asking the model whether it
  // applies.
  model_->CheckStatusBotones();
  RefreshList();
  if (ItemsPanel->isVisible()) EditMonto->setFocus();
}

// "Aceptar" works in two steps. On the first page it offers the typed amount to the model; a
// refusal closes the panel, otherwise the advances page opens and its list is filled a moment
// later. On that page it takes the advances into the payment and closes the panel. Any tag but 0
// cancels at either step.
void TKelvoMontoCanceladoForm::BotonAdelantosClick(int tag) {
  if (tag != 0) {
    CancelarBotonAdelantos();
    return;
  }
  if (Pages->currentWidget() == TabAdelantos) {
    // The page's acceptance: only once the list was filled.
    if (!model_->AdelantosFilled) return;
    model_->IncluirAdelantos();
    CancelarBotonAdelantos();
    return;
  }
  if (!model_->PanelAdelantosAceptar(EditMontoAdelantos->Value())) {
    CancelarBotonAdelantos();
    return;
  }
  Pages->setCurrentWidget(TabAdelantos);
  // The list is read from the timer, so the event loop can draw the new page first.
  Timer(250, [this] { TimerAdelantosTimer(); });
}

void TKelvoMontoCanceladoForm::TimerAdelantosTimer() {
  // The panel may have been cancelled during the 250 ms; the step then does nothing.
  if (!model_->PanelAdelantos.Visible) return;
  model_->TimerAdelantosTimer();
  FillDisplayAdelantos();
}

void TKelvoMontoCanceladoForm::FillDisplayAdelantos() {
  filling_ = true;
  DisplayAdelantos->clear();
  // With two decimals this gives "%18.2N", a number with grouped thousands.
  const std::string format = "%18." + std::to_string(Settings().DecimalAllowMto) + "N";
  for (const ClassicPaymentModel::TNodoAplicarAdelanto& node : model_->DisplayAdelantos) {
    // Negative widths pad on the right, positive ones on the left: the eight characters of
    // "1,234.50" get six spaces before them. The number is cut to 10 characters so that a long one
    // cannot shift the columns; the description always starts after 38.
    const QString text = QStringLiteral("%1 %2 %3  %4")
                             .arg(Q(node.NDocumento).left(10), -10)
                             .arg(Q(FormatDateTime("dd/mm/yyyy", node.NFecha)), -10)
                             .arg(Q(TrimI(Format(format, {node.NSaldo}), false, '\0')), 14)
                             .arg(Q(node.NDetalle));
    auto* item = new QListWidgetItem(text, DisplayAdelantos);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(node.Marcado ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
  // Must precede setFocus below, because a disabled list would not take the focus.
  DisplayAdelantos->setEnabled(model_->DisplayAdelantosEnabled);
  LabelAsignado->setText(Q(model_->MontoAsignado));
  if (DisplayAdelantos->count() > 0) {
    DisplayAdelantos->setCurrentRow(0);
    DisplayAdelantos->setFocus();
  }
}

// While the panel is open the window refuses to close; the clerk has to leave the panel by one of
// its buttons.
void TKelvoMontoCanceladoForm::closeEvent(QCloseEvent* event) {
  if (model_->PanelAdelantos.Visible) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}

// Escape reaches a QDialog through reject without a close event, so the test in closeEvent alone
// would not stop it.
void TKelvoMontoCanceladoForm::reject() {
  if (model_->PanelAdelantos.Visible) return;
  TEForm::reject();
}

// ---- Notes of returns.

void TKelvoMontoCanceladoForm::AplicarNotasDeCreditoDebito() {
  NoteSpreader* spreader = model_->AplicarNotasDeCreditoDebito();
  if (spreader == nullptr) return;
  // The dialog is bound to one spreader by reference, so a different spreader needs a new dialog.
  // With the same one the dialog is reused and keeps its rows and marks.
  if (!KelvoAplicarNotaForm || &KelvoAplicarNotaForm->Spreader() != spreader) {
    KelvoAplicarNotaForm = std::make_unique<TKelvoAplicarNotaForm>(*spreader, this);
    // Replaces the timer set by the constructor, so both windows run on the same clock. It must
    // happen before the dialog is shown, since showEvent uses it.
    KelvoAplicarNotaForm->StartTimer = StartTimer;
  }
  RunModal(*KelvoAplicarNotaForm);
  // Runs however the dialog was closed; its result is not looked at.
  model_->NotasAplicadas();
  Push();
}

// ---- Other-tax withholdings.

void TKelvoMontoCanceladoForm::CalcularYMostrar(bool show) {
  // The window is created and set up once, while the document's figures are handed over again at
  // each call. With show it runs as a dialog; without, the same acceptance is done silently. Both
  // ways end by inserting the vouchers into the model and redrawing the list.
  ClassicPaymentModel& m = *model_;
  if (!FormRetencion) {
    FormRetencion = std::make_unique<TFormRetencion>(modules_, this);
    TFormRetencion& f = *FormRetencion;
    f.CheckCancel->hide();
    f.CheckAllClasificacion->hide();
    f.SetAplicarFileRetenciones(-1);
    const bool sale = m.SourceDocument == _Ventas || m.SourceDocument == _DevVentas;
    // The voucher number can be typed only for sales and their returns. Otherwise it comes from
    // the candidates, padded with zeros: with a length of 8 the format is "%8.8d" and 123 becomes
    // 00000123.
    f.Edit_DocRetencion->setEnabled(sale);
    if (!sale) {
      const int n = Settings().LenDocument;
      const std::string format = "%" + std::to_string(n) + "." + std::to_string(n) + "d";
      f.Edit_DocRetencion->setText(Q(Format(format, {f.Candidates().NumeroRetencionProveedor()})));
    }
    // The model's line: the window's label is still empty when the
    // customer's own withholding is applied before the window shows.
    f.LabelTitulo->setText(Q(m.TitleText));
    f.HideMontosAdministrativo();
    const char* tipo = "FACT";
    if (m.SourceDocument == _Compras) tipo = "COMP";
    else if (m.SourceDocument == _DevCompras) tipo = "DEV.COMP";
    else if (m.SourceDocument == _DevVentas) tipo = "DEV.FACT";
    f.EditTipoDoc->setText(QString::fromLatin1(tipo));
    // Replaces the -1 set above only when the text is a whole number.
    if (const std::optional<int32_t> table = WholeNumber(std::string_view(m.DatosEncRetencion.TipoContribuyente)))
      f.SetAplicarFileRetenciones(*table);
  }
  TFormRetencion& f = *FormRetencion;
  // Stays zero when the document brings no withholding base; the automatic calculation below is
  // then skipped.
  Currency base;
  const TDatosEncRetencion& d = m.DatosEncRetencion;
  if (!d.BaseRetencion.empty() && TryStrToCurr(d.BaseRetencion, base)) {
    f.EditDocumento->setText(Q(d.Documento));
    f.EditEmision->setText(Q(d.FechaEmision));
    f.EditVence->setText(Q(d.FechaVencimiento));
    f.EditOriginal->setText(Q(d.TotalNeto));
    // The window is kept between calls, so the factor of an earlier one must be cleared.
    f.SetFactorRetencion(Currency());
    // An imported document has its factor applied in one place only. With base 100 and factor
    // 36.5, GroupMoneda 1 keeps the base at 100 and hands the factor to the window; any other
    // value makes the base 3650 here and leaves the factor at zero.
    if (m.EsImportada) {
      if (m.GroupMoneda == 1) f.SetFactorRetencion(m.SourceFactor);
      else base = TruncDecimalAllow(true, base * m.SourceFactor, 0, false);
    }
    f.SetBasePrincipal(base);
  }
  f.MontoCancelado = base;
  f.SetRealBaseRetencion(base);
  if (!m.ActiveCodeRetencion.empty() && base > Currency()) {
    f.CalcularRetencionesAutomaticas(m.ActiveCodeRetencion);
    f.LocalCodeRetencion = m.ActiveCodeRetencion;
  }
  if (show) {
    RunModal(f);
    if (!f.OkIncRetencion) return;
  } else {
    // The dialog's acceptance without showing it: the candidates found
    // become the vouchers.
    if (!f.PanelRetenciones->isHidden()) f.GenerarRetencionesAutomaticas(0, m.ActiveCodeRetencion, false);
    // A refused save ends here, before the payment lines are touched.
    if (!f.SaveRetencion()) return;
    const auto& entries = f.Vouchers.SourceArray;
    // Nothing generated: the list and the entry row stay as they are.
    if (std::none_of(entries.begin(), entries.end(), [](const RegistroRetencion& r) { return r.RRetencion > Currency(); }))
      return;
  }
  PullRow();
  m.InsertObjectRetenciones(f.Vouchers.SourceArray);
  RefreshList();
}

// ---- Financing.

void TKelvoMontoCanceladoForm::B_FinanciarClick() {
  // Either reopens an existing financing, where only the interest text is renewed, or sets up a
  // new plan from the open balance and inserts it once accepted.
  ClassicPaymentModel& m = *model_;
  if (!KelvoMontoFinanciarForm) KelvoMontoFinanciarForm = std::make_unique<TKelvoMontoFinanciarForm>();
  TKelvoMontoFinanciarForm& f = *KelvoMontoFinanciarForm;
  // Set before the branch, so a reopened plan also gets the current taxable base.
  f.Plan.SourceBaseImponible = m.MtoBaseImponible;
  const std::string format = "%20." + std::to_string(Settings().DecimalAllowMto) + "N";
  if (m.HasFinanciamiento()) {
    RunModal(f);
    m.LabelInteres = TrimI(Format(format, {f.TotalFinanciamiento()}), false, '\0');
    Push();
    return;
  }
  PullRow();
  Currency inicial, saldo, factor;
  // Fills the initial amount, the balance and the factor; on false the dialog does not open.
  if (!m.SaldoFinanciar(inicial, saldo, factor)) return;
  f.Plan.FactorLocal = factor;
  f.Plan.MtoInicial = inicial;
  f.Plan.SaldoFinanciar = saldo;
  f.Plan.FechaActual = m.LocalDateEmision;
  f.LoadConfig();
  RunModal(f);
  // Without acceptance nothing is inserted, but the dialog and its plan stay in memory for the
  // next click.
  if (!f.OkFinanciamiento()) return;
  m.InsertFinanciamiento(saldo, f.TotalFinanciamiento());
  RefreshList();
}

// ---- Other payables.

void TKelvoMontoCanceladoForm::B_OtraCuentaClick() {
  // The factory may give no window; the clerk then gets a message and nothing else happens.
  std::unique_ptr<TOtrasCuentasWindow> window = CreateOtrasCuentasWindow(this);
  if (!window) {
    MessageDlg("Opción no disponible en esta versión: Otra Cuenta", mtInformation, mbOK);
    return;
  }
  window->SetSourcePorcentIVA(model_->PorRetencionIVA);
  // True only for an imported document with GroupMoneda 1, the same case in which CalcularYMostrar
  // leaves the base unconverted.
  window->SetAllowBaseMayor(model_->EsImportada && model_->GroupMoneda == 1);
  window->ShowModal();
}
