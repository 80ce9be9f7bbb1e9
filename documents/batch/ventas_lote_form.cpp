/*
 * Drives batch invoicing of customers' fixed charges from one window. Its fields and the owned
 * charges editor are gathered into a TBatchRunSettings, which a TBatchRun turns into documents.
 * The run either posts directly or fills a preliminary that a second window reviews and posts. The
 * preliminary is one object shared by the preliminary, review and advanced paths: it is loaded
 * first, taken before a new run and released when the path ends. After a run or a review the
 * figures of the last run are read again from the configuration table. Reprinting a range of
 * stored invoices is a separate path that creates no documents.
 */
#include "documents/batch/ventas_lote_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/data/table_state_guard.h"
#include "documents/batch/batch_print.h"
#include "documents/batch/batch_progress.h"
#include "documents/sales/sales_totals_choices.h"
#include "core/shell/document_browser.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/cargo_automatico_form.h"
#include "documents/batch/ventas_preliminar_form.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/master_screen_parts.h"

namespace {

constexpr int kBatchSubsystem = 19;
constexpr const char* kConfig =
    "Es recomendable que la ejecución de este módulo se haga de manera exclusiva , sin la presencia de otros "
    "usuarios en  sistema con el fin de optimizar los resultados.";

std::string Trim(const std::string& text) { return TrimI(text, false, '\0'); }

QLineEdit* ReadOnly(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

// Starts from the common document window class and replaces its subsystem before the class is
// moved into the registry, so a change to window_class must come before that move.
void RegisterVentasLoteForm(TKelvoDataModules& modules) {
  TWindowClass window_class = DocumentWindowClass(modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
    return new TKelvoVentasLoteForm(data, request.Owner);
  });
  window_class.Subsystem = kBatchSubsystem;
  RegisterWindowClass("TKelvoVentasLoteForm", std::move(window_class));
}

// Builds the controls and connects them, but reads no choices for the lists: those are filled on
// the first show. The controls of the main grid are direct children of the window, which
// Reimprimir counts on when it disables everything but the range panel.
TKelvoVentasLoteForm::TKelvoVentasLoteForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules), preliminary_(std::make_unique<TBatchPreliminary>(modules)) {
  setObjectName("KelvoVentasLoteForm");
  const std::string title = Title();
  setWindowTitle(Q(title));
  auto* layout = new QVBoxLayout(this);
  Label_Descripcion = new QLabel(Q(title), this);
  Label_Descripcion->setObjectName("Label_Descripcion");
  QFont font = Label_Descripcion->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.4);
  Label_Descripcion->setFont(font);
  layout->addWidget(Label_Descripcion);

  auto* grid = new QGridLayout();
  int row = 0;
  // Each logical column takes two grid cells, caption then control: column 0 fills cells 0 and 1,
  // column 1 fills cells 2 and 3. The row is captured by reference, so the ++row between calls is
  // what moves to the next line.
  auto add = [&](const char* caption, QWidget* control, int column = 0) {
    grid->addWidget(new QLabel(caption, this), row, column * 2);
    grid->addWidget(control, row, column * 2 + 1);
  };
  Edit_UltimaFecha = ReadOnly(this, "Edit_UltimaFecha");
  Edit_UltimoMonto = ReadOnly(this, "Edit_UltimoMonto");
  Edit_CantidadUltTransacciones = ReadOnly(this, "Edit_CantidadUltTransacciones");
  add("Ultima Fecha :", Edit_UltimaFecha);
  add("Ultimo monto :", Edit_UltimoMonto, 1);
  ++row;
  add("Ultima cantidad de Transacciones :", Edit_CantidadUltTransacciones);
  ++row;
  Edit_FechaTope = new TKelvoDateEdit(this);
  Edit_FechaTope->setObjectName("Edit_FechaTope");
  Edit_MontoActual = ReadOnly(this, "Edit_MontoActual");
  add("Próxima fecha :", Edit_FechaTope);
  add("Monto Actual :", Edit_MontoActual, 1);
  ++row;
  Edit_CantidadTransacciones = ReadOnly(this, "Edit_CantidadTransacciones");
  add("Cantidad Transacciones :", Edit_CantidadTransacciones, 1);
  ++row;
  EditDesde = new QLineEdit(this);
  EditDesde->setObjectName("EditDesde");
  EditHasta = new QLineEdit(this);
  EditHasta->setObjectName("EditHasta");
  Edit_Zona = new QLineEdit(this);
  Edit_Zona->setObjectName("Edit_Zona");
  for (QLineEdit* edit : {EditDesde, EditHasta, Edit_Zona}) edit->setMaxLength(50);
  add("Desde   :", EditDesde);
  add("Hasta    :", EditHasta, 1);
  ++row;
  grid->addWidget(new QLabel(Q(PlainMenuCaption("Menu_Zonas") + " : "), this), row, 0);
  grid->addWidget(Edit_Zona, row, 1);
  CheckInactivos = new QCheckBox(Q("Incluir " + PlainMenuCaption("Menu_Clientes") + " inactivos"), this);
  CheckInactivos->setObjectName("CheckInactivos");
  CheckInactivos->setChecked(true);
  grid->addWidget(CheckInactivos, row, 3);
  ++row;
  Edit_Condiciones = new QLineEdit("Crédito", this);
  Edit_Condiciones->setObjectName("Edit_Condiciones");
  Edit_Condiciones->setMaxLength(80);
  Edit_DiasVencimiento = new QSpinBox(this);
  Edit_DiasVencimiento->setObjectName("Edit_DiasVencimiento");
  Edit_DiasVencimiento->setRange(0, 999);
  add("Condiciones de Pago :", Edit_Condiciones);
  add("Días de Vencimiento :", Edit_DiasVencimiento, 1);
  ++row;
  MemoDetalle = new QPlainTextEdit(this);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setMaximumHeight(110);
  grid->addWidget(new QLabel("Detalle o Comentario:", this), row, 0);
  grid->addWidget(MemoDetalle, row, 1, 1, 3);
  ++row;
  Check_Impresion = new QCheckBox("Imprimir Documentos", this);
  Check_Impresion->setObjectName("Check_Impresion");
  Check_Impresion->setChecked(true);
  grid->addWidget(Check_Impresion, row, 1);
  Combo_NameFormato = new QComboBox(this);
  Combo_NameFormato->setObjectName("Combo_NameFormato");
  Combo_NameFormato->setEnabled(false);
  add("Formato de Impresión :", Combo_NameFormato, 1);
  ++row;
  DepositoSourceLote = new QComboBox(this);
  DepositoSourceLote->setObjectName("DepositoSourceLote");
  ComboOperacion = new QComboBox(this);
  ComboOperacion->setObjectName("ComboOperacion");
  // Editable because a classification may be typed that is not listed yet; ChosenClasificacion
  // adds it when the settings are gathered.
  ComboOperacion->setEditable(true);
  EditSerie = new QComboBox(this);
  EditSerie->setObjectName("EditSerie");
  auto* origen = new QLabel("Origen :", this);
  origen->setObjectName("LabelDepositoOrigen");
  grid->addWidget(origen, row, 0);
  grid->addWidget(DepositoSourceLote, row, 1);
  add("Clasificación :", ComboOperacion, 1);
  ++row;
  add("Serie Activa :", EditSerie, 1);
  layout->addLayout(grid);
  Label_Config = new QLabel(kConfig, this);
  Label_Config->setObjectName("Label_Config");
  Label_Config->setWordWrap(true);
  layout->addWidget(Label_Config);

  auto* buttons = new QHBoxLayout();
  // Buttons with a tag of 0 or more go through BotonClick with that tag; a negative tag gets no
  // common handler, and the caller connects its own, as for B_Reimprimir. Auto-default is off so
  // that Enter in a field of the dialog does not press one of them.
  auto button = [&](const char* caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    SetComponentTag(b, tag);
    if (tag >= 0) connect(b, &QPushButton::clicked, this, [this, tag] { RunHandler([this, tag] { BotonClick(tag); }); });
    buttons->addWidget(b);
    return b;
  };
  B_Iniciar = button("&Iniciar", "B_Iniciar", 0);
  // Defined hidden: the documents are posted through the review.
  B_Iniciar->hide();
  B_Preliminar = button("&Preliminar", "B_Preliminar", 3);
  B_Avanzado = button("&Avanzado", "B_Avanzado", 2);
  B_Reimprimir = button("&Reimprimir", "B_Reimprimir", -1);
  connect(B_Reimprimir, &QPushButton::clicked, this, [this] { RunHandler([this] { Reimprimir(); }); });
  B_Salir = button("&Salir", "B_Salir", 1);
  buttons->addStretch();
  layout->addLayout(buttons);

  // The fields and buttons of the range are children of the panel, not of the window, so they stay
  // usable while Reimprimir disables the window's other direct children.
  PanelParcial = new QFrame(this);
  PanelParcial->setObjectName("PanelParcial");
  PanelParcial->setFrameShape(QFrame::Panel);
  auto* range = new QGridLayout(PanelParcial);
  range->addWidget(new QLabel("Rango de Documentos", PanelParcial), 0, 0, 1, 2);
  EditDocumentodesde = new QLineEdit(PanelParcial);
  EditDocumentodesde->setObjectName("EditDocumentodesde");
  EditDocumentoHasta = new QLineEdit(PanelParcial);
  EditDocumentoHasta->setObjectName("EditDocumentoHasta");
  B_BuscarDesde = new QPushButton("...", PanelParcial);
  B_BuscarDesde->setObjectName("B_BuscarDesde");
  B_BuscarHasta = new QPushButton("...", PanelParcial);
  B_BuscarHasta->setObjectName("B_BuscarHasta");
  range->addWidget(new QLabel("Documento desde :", PanelParcial), 1, 0);
  range->addWidget(EditDocumentodesde, 1, 1);
  range->addWidget(B_BuscarDesde, 1, 2);
  range->addWidget(new QLabel("Documento Hasta:", PanelParcial), 2, 0);
  range->addWidget(EditDocumentoHasta, 2, 1);
  range->addWidget(B_BuscarHasta, 2, 2);
  connect(B_BuscarDesde, &QPushButton::clicked, this, [this] { RunHandler([this] { BuscarDocumento(EditDocumentodesde); }); });
  connect(B_BuscarHasta, &QPushButton::clicked, this, [this] { RunHandler([this] { BuscarDocumento(EditDocumentoHasta); }); });
  B_AceptarRango = new QPushButton("&Aceptar", PanelParcial);
  B_AceptarRango->setObjectName("B_AceptarRango");
  B_CancelarRango = new QPushButton("&Cancelar", PanelParcial);
  B_CancelarRango->setObjectName("B_CancelarRango");
  range->addWidget(B_AceptarRango, 3, 0);
  range->addWidget(B_CancelarRango, 3, 1);
  for (QLineEdit* edit : {EditDocumentodesde, EditDocumentoHasta}) {
    edit->setMaxLength(10);
    // Runs on edits only: the button needs both ends non-blank after a change in either field.
    // Opening the panel does not pass through here, so CerrarRango makes its own check for blank
    // ends.
    connect(edit, &QLineEdit::textChanged, this, [this] {
      B_AceptarRango->setEnabled(!EditDocumentodesde->text().trimmed().isEmpty() &&
                                 !EditDocumentoHasta->text().trimmed().isEmpty());
    });
  }
  connect(B_AceptarRango, &QPushButton::clicked, this, [this] { RunHandler([this] { CerrarRango(true); }); });
  connect(B_CancelarRango, &QPushButton::clicked, this, [this] { CerrarRango(false); });
  layout->addWidget(PanelParcial);
  PanelParcial->hide();
  PanelProgress = new TBatchProgress(this);

  // The charges editor in its batch variant.
  editor_ = std::make_unique<TKelvoCargoAutomatico>(modules_, this);
  // The same editor object lives as long as the window, so the options chosen in Avanzado are
  // still there when RunSettings asks it for BatchOptions.
  editor_->FromCargos = true;
  editor_->AllowRepitCargos = true;
  editor_->ActiveMonedasCliente = true;
  editor_->setWindowTitle("Configuración de Cargos Automáticos");
  resize(720, 520);
}

// The editor is owned by a smart pointer and is also a Qt child of the window. Members are
// destroyed before the QWidget base, so the pointer deletes the editor first and it leaves the
// child list before Qt deletes the remaining children.
TKelvoVentasLoteForm::~TKelvoVentasLoteForm() = default;

// The caption of the menu entry wins, with a fixed text when the menu gives none. The same title
// appears in the confirmations and goes to the run as its Caption.
std::string TKelvoVentasLoteForm::Title() const {
  const std::string caption = PlainMenuCaption("Menu_FacturaLote");
  return caption.empty() ? std::string("Facturas en lote") : caption;
}

// Answers true, after message 85, when there are no fixed charges to bill. The table is opened if
// needed and refreshed before the test, so charges added elsewhere since it was opened are
// counted.
bool TKelvoVentasLoteForm::NoShowModule(bool) {
  nuxtor::TNUXTORTable& charges = modules_.ClientesFiles.FCF_CARGOSFIJO;
  if (!charges.Active()) modules_.ClientesFiles.ClientesOpenFiles(false);
  charges.Refresh();
  if (charges.IsEmpty()) {
    UsersMessage(85);
    return true;
  }
  return false;
}

// Qt sends a show event each time the window becomes visible again, so the filling is done on the
// first one only; repeating it would overwrite what the user has entered.
void TKelvoVentasLoteForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Today's date from the computer is the starting value, and the system date of the settings
  // takes its place when it can be read as a date.
  TDateTime today = Date();
  TryStrToDate(Settings().FechaSistema, today);
  Edit_FechaTope->SetDate(today);
  LoadLastRun();
  FillChoices();
  FillFormatos();
  Edit_FechaTope->setFocus();
}

// Depends on the document kind held by the editor, so it must run again after the editor closes;
// the selection then goes back to the first format. If the formats cannot be read, the message is
// shown and the list stays empty and disabled. RunSettings passes a format only while the list is
// enabled.
void TKelvoVentasLoteForm::FillFormatos() {
  Combo_NameFormato->clear();
  try {
    for (const std::string& name : BatchMainFormats(editor_->BatchOptions().Documento))
      Combo_NameFormato->addItem(Q(name));
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtWarning, mbOK);
  }
  Combo_NameFormato->setEnabled(Combo_NameFormato->count() > 0);
  if (Combo_NameFormato->count() > 0) Combo_NameFormato->setCurrentIndex(0);
}

// A PrintDocument hook, when set, replaces the real printing altogether. Otherwise the kind comes
// from the editor's options, except that a reprint uses kind 0 whatever the editor says. The
// answer tells whether the document was printed, and callers use it to stop or to report.
bool TKelvoVentasLoteForm::Print(const std::string& number, bool reprint) {
  if (PrintDocument) return PrintDocument(number, reprint);
  // A reprint is of final invoices.
  const int documento = reprint ? 0 : editor_->BatchOptions().Documento;
  return PrintBatchDocument(modules_, documento, number, S(Combo_NameFormato->currentText()), reprint, this);
}

// Turns the range panel into a modal step inside the window: all other direct children are
// disabled, which also disables what they contain, until CerrarRango enables them again.
void TKelvoVentasLoteForm::Reimprimir() {
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w != PanelParcial) w->setEnabled(false);
  B_AceptarRango->setEnabled(true);
  B_CancelarRango->setEnabled(true);
  PanelParcial->show();
  EditDocumentodesde->setFocus();
}

// Both buttons of the panel end here. The window is enabled before anything can return or fail, so
// a cancelled, blank or unsuccessful reprint never leaves it locked.
void TKelvoVentasLoteForm::CerrarRango(bool accept) {
  PanelParcial->hide();
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->setEnabled(true);
  if (!accept) return;
  const std::string from = Trim(S(EditDocumentodesde->text()));
  const std::string to = Trim(S(EditDocumentoHasta->text()));
  // Only two blank ends stop here; a range with a single end filled goes on to
  // BatchInvoicesInRange.
  if (from.empty() && to.empty()) return;
  // The system files come first because the transaction files are opened on their database; the
  // search for the range then reads the operations table just opened.
  modules_.SistemaFiles.SistemaOpenFiles();
  modules_.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);
  const std::vector<TBatchDocumentRef> documents =
      BatchInvoicesInRange(modules_.DataModuleTrans.FTI_OPERACIONINV, from, to);
  if (documents.empty()) {
    UsersMessage(9);
    return;
  }
  // The walk stops at the first reprint that fails.
  for (const TBatchDocumentRef& document : documents)
    if (!Print(document.Number, true)) {
      MessageDlg(UnprintedText({document.Number}), mtWarning, mbOK);
      return;
    }
}

// Reads the last run from the first row of the configuration table; the rows after it are the
// series listed by FillChoices. The refresh matters because this is called again after a run or a
// review, when the stored figures may have changed.
void TKelvoVentasLoteForm::LoadLastRun() {
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  if (!sistema.Active()) modules_.SistemaFiles.SistemaOpenFiles();
  sistema.Refresh();
  sistema.First();
  if (sistema.Eof()) return;
  const TDateTime last = sistema.FieldByName("FECHA_ULTIMAFACTURA")->AsDateTime();
  // A zero date is shown as blank. Iniciar parses this same text, so with no earlier run it has no
  // date to compare and skips its warning.
  Edit_UltimaFecha->setText(last > 0 ? Q(DateToStr(last)) : QString());
  // The star takes the number of decimals from the settings, and the width of 20 pads on the left,
  // which Trim removes. With 2 decimals and comma grouping, 1234.5 becomes 12 spaces and
  // "1,234.50", shown as "1,234.50".
  Edit_UltimoMonto->setText(Q(Trim(Format("%20.*N", {Settings().DecimalAllowMto,
                                                     sistema.FieldByName("MONTO_ULTIMAFACTURA")->AsCurrency()}))));
  Edit_CantidadUltTransacciones->setText(Q(sistema.FieldByName("CANTIDAD_ULTIMAFACTURA")->AsString()));
}

// Takes a snapshot of the window and the editor, so later edits do not reach a run already
// configured. It is not a pure read: through ChosenClasificacion it may add a classification to
// the table, even if the user then declines the run.
TBatchRunSettings TKelvoVentasLoteForm::RunSettings() const {
  TBatchRunSettings s;
  TDateTime cut = 0;
  // An unreadable date leaves CutOff at its initial value; Iniciar and Preliminar refuse to run
  // with a cut of 0 or less.
  if (Edit_FechaTope->Date(cut)) s.CutOff = cut;
  s.WorkingDate = Date();
  TryStrToDate(Settings().FechaSistema, s.WorkingDate);
  s.Desde = Trim(S(EditDesde->text()));
  s.Hasta = Trim(S(EditHasta->text()));
  s.Zona = Trim(S(Edit_Zona->text()));
  s.Inactivos = CheckInactivos->isChecked();
  s.DiasVencimiento = Edit_DiasVencimiento->value();
  // Blank lines are kept: "a", an empty line and "b" give three entries, and an empty memo gives
  // one empty entry.
  for (const QString& line : MemoDetalle->toPlainText().split('\n')) s.Detalle.push_back(S(line));
  s.Caption = Title();
  s.Options = editor_->BatchOptions();
  s.Imprimir = Check_Impresion->isChecked();
  if (DepositoSourceLote->count() > 0 && DepositoSourceLote->currentIndex() >= 0)
    s.Deposito = DepositoSourceLote->currentData().toInt();
  // Index 0 is the "<Ninguna>" entry, so Serie is set from index 1 on and that caption never
  // reaches the settings as a series.
  if (EditSerie->currentIndex() > 0) s.Serie = Trim(S(EditSerie->currentText()));
  ChosenClasificacion(s);
  if (Combo_NameFormato->isEnabled()) s.Formato = S(Combo_NameFormato->currentText());
  return s;
}

// The tags are the ones given to the buttons in the constructor; a new button needs both its tag
// there and its case here.
void TKelvoVentasLoteForm::BotonClick(int tag) {
  switch (tag) {
    case 0: Iniciar(); break;
    case 1: done(mrOk); break;
    case 2: Avanzado(); break;
    case 3: Preliminar(); break;
    default: break;
  }
}

// Called before the cancelled case is looked at, so what was done before a cancellation is
// reported too. Documents that did not print are listed first, then the customers that failed, one
// per line as customer and message.
void TKelvoVentasLoteForm::ShowOutcome(const TBatchOutcome& outcome) {
  Edit_CantidadTransacciones->setText(QString::number(outcome.Documents));
  Edit_MontoActual->setText(Q(Trim(Format("%20.*N", {Settings().DecimalAllowMto, outcome.Total}))));
  LoadLastRun();
  if (!outcome.Unprinted.empty()) MessageDlg(UnprintedText(outcome.Unprinted), mtWarning, mbOK);
  if (outcome.Failed.empty()) return;
  std::string text = "No fueron actualizados:";
  for (const TBatchFailure& failure : outcome.Failed) text += "\n" + failure.Customer + ": " + failure.Message;
  MessageDlg(text, mtWarning, mbOK);
}

// Posts directly, without a preliminary. The settings are read before the questions, and no
// TBatchRun exists until the cut date is valid and the confirmations are accepted.
void TKelvoVentasLoteForm::Iniciar() {
  TBatchRunSettings settings = RunSettings();
  if (settings.CutOff <= 0) {
    UsersMessage(33);
    return;
  }
  TDateTime last = 0;
  // Compares the cut with the last run's date as displayed. Equal dates pass: after a run on day
  // 20, a cut on day 20 raises no question and one on day 19 does.
  if (TryStrToDate(S(Edit_UltimaFecha->text()), last) && settings.CutOff < last &&
      MessageDlg("La Fecha actual del proceso es anterior a la fecha actual. Desea procesar las transacciones de "
                 "todas formas.",
                 mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  if (MessageDlg("Elaborar proceso de " + Title() + "\nConfirme su selección ? ", mtConfirmation, mbYes | mbNo) !=
      mrYes)
    return;
  TBatchRun run(modules_, settings);
  run.MakePosting = MakePosting;
  run.PrintDocument = [this](const std::string& number) { return Print(number, false); };
  run.Progress = PanelProgress->Follow("Incluyendo cargos  ...");
  const TBatchProgress::THide hide{PanelProgress};
  TInterruptProbe probe(this);
  // The probe is tested first, so the question appears only after an interruption; any answer but
  // yes lets the run go on. The lambda holds the probe by reference, so the probe must live until
  // Run returns.
  run.CheckCancel = [&] {
    return probe.Interrupted() &&
           MessageDlg("Cancelar el proceso. Confirme su selección ?", mtConfirmation, mbYes | mbNo) == mrYes;
  };
  outcome_ = run.Run();
  ShowOutcome(outcome_);
  if (outcome_.Cancelled) {
    MessageDlg("Proceso cancelado. Documentos generados: " + std::to_string(outcome_.Documents), mtInformation, mbOK);
    return;
  }
  UsersMessage(86);
}

// Three ways out of the loaded state: in use, it returns; stored, the saved preliminary goes to
// review without a new calculation; none, a new one is calculated after confirmation. The
// confirmation and the cut date are checked only in the last case, since a stored preliminary
// needs neither.
void TKelvoVentasLoteForm::Preliminar() {
  TBatchTables::TTables t;
  // The receivables are supplied here because the load may be asked to apply advances; Avanzado,
  // which passes false for them, leaves that table out.
  t.Fixed = &modules_.SistemaFiles.FX_FIXED;
  t.Receivables = &modules_.ClientesFiles.FCC_CLIENTE;
  TBatchTables reads(t);
  std::vector<TRegFactLote> stored;
  const TBatchRunSettings settings = RunSettings();
  switch (preliminary_->Load(reads, modules_.ClientesFiles.FC_CLIENTE, Settings().CodigoMonedaLocal,
                             settings.Options.AplicarAdelantos, stored)) {
    case TBatchPreliminary::TState::InUse: return;
    case TBatchPreliminary::TState::Stored: DisplayPreliminar(std::move(stored)); return;
    case TBatchPreliminary::TState::None: break;
  }
  if (MessageDlg("Elaborar proceso preliminar de " + Title() + "\nConfirme su selección ? ", mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  if (settings.CutOff <= 0) {
    UsersMessage(33);
    return;
  }
  // From here on the preliminary is held. Both normal ways out give it back: the cancelled or
  // empty branch below, or DisplayPreliminar after the review. A new return added after this line
  // must release it as well.
  if (!preliminary_->Take()) return;
  TBatchRunSettings run_settings = settings;
  // Directs the run to the preliminary. Unlike Iniciar, no posting or printing hook is set on this
  // run; they are handed to the review window instead.
  run_settings.Preliminary = preliminary_.get();
  TBatchRun run(modules_, run_settings);
  run.Progress = PanelProgress->Follow("Incluyendo cargos  ...");
  const TBatchProgress::THide hide{PanelProgress};
  TInterruptProbe probe(this);
  run.CheckCancel = [&] {
    return probe.Interrupted() &&
           MessageDlg("Cancelar el proceso. Confirme su selección ?", mtConfirmation, mbYes | mbNo) == mrYes;
  };
  outcome_ = run.Run();
  ShowOutcome(outcome_);
  if (outcome_.Cancelled || outcome_.Documents == 0) {
    // A cancelled or empty preliminary leaves nothing behind.
    preliminary_->Empty();
    // Comes after Empty, so the preliminary is cleared while it is still held.
    preliminary_->Release();
    if (!outcome_.Cancelled) UsersMessage(85);
    return;
  }
  DisplayPreliminar(outcome_.Review);
}

// Runs the review modally, for a fresh or a stored preliminary, and releases the preliminary for
// both. The caller must not release it again.
void TKelvoVentasLoteForm::DisplayPreliminar(std::vector<TRegFactLote> customers) {
  // Kept outside the block because the review window is destroyed at its end, and it must be gone
  // before the preliminary it refers to is released.
  bool ok_close = false;
  {
    TKelvoVentasPreliminarForm review(modules_, *preliminary_, std::move(customers), RunSettings(), this);
    review.MakePosting = MakePosting;
    // The totalization panel starts from this window's fields and gives
    // them back.
    for (int i = 0; i < Combo_NameFormato->count(); ++i) review.Combo_NameFormato->addItem(Combo_NameFormato->itemText(i));
    // The formats were copied in the same order, so an index means the same format in both
    // windows; SyncSettings relies on this when it copies the index back.
    review.Combo_NameFormato->setCurrentIndex(Combo_NameFormato->currentIndex());
    review.Combo_NameFormato->setEnabled(Combo_NameFormato->isEnabled());
    review.Edit_Condiciones->setText(Edit_Condiciones->text());
    for (int i = 0; i < ComboOperacion->count(); ++i) review.ComboOperacion->addItem(ComboOperacion->itemText(i));
    // Passed as text, not as an index, because a classification typed by the user has no index in
    // the list.
    review.ComboOperacion->setCurrentText(ComboOperacion->currentText());
    review.Edit_DiasVencimiento->setValue(Edit_DiasVencimiento->value());
    review.MemoDetalle->setPlainText(MemoDetalle->toPlainText());
    review.CheckImprimir->setChecked(Check_Impresion->isChecked());
    review.CheckTotalAdelantos->setChecked(editor_->CheckAdelantos->isChecked());
    // Advances can be ticked for document kind 0 only, the same rule Avanzado applies in the
    // editor.
    review.CheckTotalAdelantos->setEnabled(editor_->BatchOptions().Documento == 0);
    // Copies the review's fields back here and rebuilds the settings from this window, so
    // RunSettings stays the single place where they are assembled. Capturing this window is valid
    // because the review runs and dies inside this call.
    review.SyncSettings = [this](TKelvoVentasPreliminarForm& r) {
      Combo_NameFormato->setCurrentIndex(r.Combo_NameFormato->currentIndex());
      Edit_Condiciones->setText(r.Edit_Condiciones->text());
      ComboOperacion->setCurrentText(r.ComboOperacion->currentText());
      Edit_DiasVencimiento->setValue(r.Edit_DiasVencimiento->value());
      MemoDetalle->setPlainText(r.MemoDetalle->toPlainText());
      Check_Impresion->setChecked(r.CheckImprimir->isChecked());
      // A tick on a disabled box counts as no tick, so advances are not carried over for a kind
      // that does not allow them.
      editor_->CheckAdelantos->setChecked(r.CheckTotalAdelantos->isChecked() && r.CheckTotalAdelantos->isEnabled());
      return RunSettings();
    };
    // The hook is passed on only when one is set; an empty one must not be wrapped, because
    // calling it would throw.
    if (PrintDocument)
      review.PrintDocument = [this](const std::string& number) { return PrintDocument(number, false); };
    review.exec();
    ok_close = review.OkClose;
  }
  preliminary_->Release();
  LoadLastRun();
  // Closing is the last step, after the release and the refresh of the last run: a review that
  // ended with OkClose closes this window too.
  if (ok_close) done(mrOk);
}

// Opens the charges editor, but only when no preliminary is in use or stored. The load serves just
// to learn that state: the customers it returns are discarded, and the release comes at once so
// that nothing is held while the editor is open.
void TKelvoVentasLoteForm::Avanzado() {
  TBatchTables::TTables t;
  t.Fixed = &modules_.SistemaFiles.FX_FIXED;
  TBatchTables reads(t);
  std::vector<TRegFactLote> stored;
  const TBatchPreliminary::TState state =
      preliminary_->Load(reads, modules_.ClientesFiles.FC_CLIENTE, Settings().CodigoMonedaLocal, false, stored);
  preliminary_->Release();
  if (state == TBatchPreliminary::TState::InUse) return;
  if (state == TBatchPreliminary::TState::Stored) {
    MessageDlg(kPreliminarExiste, mtWarning, mbOK);
    return;
  }
  TKelvoCargoAutomatico& editor = *editor_;
  editor.FromVentasLote = true;
  // Set again at each opening, replacing the value from the constructor: customer currencies need
  // both currency handling switched on and a local currency code.
  editor.ActiveMonedasCliente = Settings().ManageMonedas && !Settings().CodigoMonedaLocal.empty();
  editor.ActiveAutorizados = true;
  // ChangeComboFormatos: advances apply to invoices only.
  const QMetaObject::Connection kind = connect(editor.FrecuenciaCorte, &QComboBox::currentIndexChanged, this, [&editor](int index) {
    if (!editor.ActivarChange) return;
    // Index 0, or -1 with nothing selected, leaves advances available. Index 1 or higher disables
    // the box and also unticks it, so a tick made earlier does not survive the change of kind.
    editor.CheckAdelantos->setEnabled(index <= 0);
    if (index > 0) editor.CheckAdelantos->setChecked(false);
  });
  editor.exec();
  disconnect(kind);
  // The formats of the kind chosen.
  FillFormatos();
}

// Fills the warehouses, classifications and series. The table walks move cursors and indexes, so
// each one runs under its own state guard, limited to a block.
void TKelvoVentasLoteForm::FillChoices() {
  // The warehouses the goods may leave from, when there is an active one.
  modules_.InventarioFiles.InventarioOpenFiles();
  DepositoSourceLote->clear();
  nuxtor::TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
  if (warehouses.Active()) {
    TTableStateGuard guard(warehouses);
    warehouses.SetIndexName("");
    for (warehouses.First(); !warehouses.Eof(); warehouses.Next())
      if (warehouses.FieldByName("FDP_STATUS")->AsBoolean())
        DepositoSourceLote->addItem(Q(warehouses.FieldByName("FDP_DESCRIPCION")->AsString()),
                                    warehouses.FieldByName("FDP_CODIGO")->AsInteger());
  }
  // With no active warehouse the list and its label are hidden, and RunSettings then leaves
  // Deposito untouched.
  DepositoSourceLote->setVisible(DepositoSourceLote->count() > 0);
  if (auto* label = findChild<QLabel*>("LabelDepositoOrigen")) label->setVisible(DepositoSourceLote->count() > 0);
  // The classifications.
  ComboOperacion->clear();
  // Opened once into a table of its own and kept, because ChosenClasificacion later searches it
  // and adds to it.
  if (!clasificaciones_) {
    clasificaciones_ = std::make_unique<nuxtor::TNUXTORTable>();
    modules_.SistemaFiles.OpenClasificaciones(*clasificaciones_);
  }
  nuxtor::TNUXTORTable& clasificaciones = *clasificaciones_;
  if (clasificaciones.Active()) {
    TTableStateGuard guard(clasificaciones);
    clasificaciones.Refresh();
    for (clasificaciones.First(); !clasificaciones.Eof(); clasificaciones.Next())
      ComboOperacion->addItem(Q(clasificaciones.FieldByName("FCL_NOMBRE")->AsString()),
                              clasificaciones.FieldByName("FCL_CODIGO")->AsInteger());
  }
  // Nothing is preselected: the text stays blank, and ChosenClasificacion then sets no
  // classification.
  ComboOperacion->setCurrentIndex(-1);
  // The series: every row of SSistema after the first.
  EditSerie->clear();
  EditSerie->addItem("<Ninguna>");
  nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
  {
    TTableStateGuard guard(sistema);
    sistema.SetIndexName("");
    sistema.First();
    // Skips the first row, which holds the last run's figures; the test keeps an empty table from
    // being advanced. Three rows give two series.
    if (!sistema.Eof()) sistema.Next();
    for (; !sistema.Eof(); sistema.Next()) EditSerie->addItem(Q(sistema.FieldByName("DUMMYKEY")->AsString()));
  }
  // The "<Ninguna>" entry counts as one, so a list with that entry alone is disabled.
  EditSerie->setEnabled(EditSerie->count() > 1);
  EditSerie->setCurrentIndex(0);
}

// Looks the typed text up and adds it when it is missing. On blank text, a closed table or a
// failed addition, both the code and the description stay as they were, so the two are set
// together or not at all.
void TKelvoVentasLoteForm::ChosenClasificacion(TBatchRunSettings& settings) const {
  const std::string typed = Trim(S(ComboOperacion->currentText()));
  if (typed.empty()) return;
  if (!clasificaciones_ || !clasificaciones_->Active()) return;
  nuxtor::TNUXTORTable& clasificaciones = *clasificaciones_;
  std::optional<int32_t> code = TSalesTotalsChoices::CodigoClasificacion(clasificaciones, typed);
  // Typed and not in the list: added to the classifications.
  if (!code) code = TSalesTotalsChoices::NuevaClasificacion(clasificaciones, typed);
  if (!code) return;
  settings.Clasificacion = *code;
  settings.DescripClasify = typed;
}

// Limits the browser to sales with status 1, with the enabled and checked sets equal so that no
// other kind can be ticked. Without a choice the field keeps its text; with one, setting the text
// also triggers the check that enables the accept button.
void TKelvoVentasLoteForm::BuscarDocumento(QLineEdit* edit) {
  TDocumentBrowserRequest request;
  request.SourceName = "Información de Ventas";
  request.ActualOperacion = _Ventas;
  request.EnabledAll = false;
  request.EnabledOpt = CheckedType{static_cast<int>(_Ventas)};
  request.CheckedOpt = request.EnabledOpt;
  request.EnabledStatus = CheckedType{1};
  request.CheckedStatus = CheckedType{1};
  const TDocumentBrowserResult result = ChooseStoredDocument(this, request);
  if (result.Chosen) edit->setText(Q(result.Chosen->U_Code));
}
