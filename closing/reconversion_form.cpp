/*
 * Shows the reconversion window and turns what the user does in it into calls on a
 * TReconversionRun, which holds the options, the current page and the work itself. Widgets are
 * copied into run_->Options by CaptureOptions before a step, and the page the run answers with is
 * shown by ShowPage and ApplyMask. The run reports back through callbacks set in the constructor:
 * exclusive access, closing and reopening tables, progress lines and meters. When a journal is
 * pending the flow reverses: ReanudacionPendiente loads the options, ShowOptions copies them into
 * locked widgets, and only resuming or leaving remains.
 */
#include "closing/reconversion_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "closing/exclusive_access.h"
#include "closing/reconversion_folders.h"
#include "closing/reconversion_login_journal.h"
#include "closing/reconversion_report.h"
#include "closing/reconversion_simulation.h"
#include "core/data/data_modules.h"
#include "core/data/table_paths.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/directorios_form.h"
#include "core/text_codec.h"
#include "printing/report/text_measurer.h"
#include "core/shell/window_factory.h"
#include "core/widgets/interrupt_probe.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// A function-local static is built on first use, so a factory can be installed at any point of
// start-up, whatever the order in which other sources initialise their globals.
TReconversionStepsFactory& StepsFactory() {
  static TReconversionStepsFactory factory;
  return factory;
}

// Exchange factors keep the four decimals they are stored with: what the
// list and its editor show is what the run stores.
QString Figure(double value) { return Q(Format("%18.4N", {value})).trimmed(); }

}  // namespace

// Affects only windows created afterwards, because the constructor reads the factory once. An
// empty factory brings back TCompanyReconversionSteps.
void SetReconversionStepsFactory(TReconversionStepsFactory factory) { StepsFactory() = std::move(factory); }

namespace {

// Starts out holding the system dialog, so the folder button works without any earlier call to
// SetReconversionFolderChooser.
TFolderChooser& FolderChooser() {
  static TFolderChooser chooser = [](QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QDir::homePath());
  };
  return chooser;
}

}  // namespace

void SetReconversionFolderChooser(TFolderChooser chooser) {
  // An empty chooser restores the system dialog instead of being stored, since the button calls
  // the stored function without testing it and an empty std::function would throw.
  FolderChooser() = chooser ? std::move(chooser) : [](QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QDir::homePath());
  };
}

// Both registered lambdas keep a reference to `modules`, so it must outlive the window class and
// the resume hook.
void RegisterReconversionForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 20;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TqzReconversionForm(modules, request.Owner);
  };
  RegisterWindowClass("TqzReconversionForm", std::move(window_class));
  // The resume window lives on the stack for one modal exec. Its answer is Resumed(), not the
  // dialog code, so it is true only when StartRun(true) completed the run and false when the user
  // left with "&Salir".
  SetReconversionResumeWindow([&modules] {
    TqzReconversionForm form(modules);
    form.ReanudacionPendiente();
    form.exec();
    return form.Resumed();
  });
}

TqzReconversionForm::TqzReconversionForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("qzReconversionForm");
  setWindowTitle("Reconversión Monetaria");
  // run_ is built over *steps_, so the steps must exist first. The members are declared in the
  // same order, which makes run_ go away before the steps it uses.
  steps_ = StepsFactory() ? StepsFactory()(modules) : std::make_unique<TCompanyReconversionSteps>();
  run_ = std::make_unique<TReconversionRun>(*steps_);
  BuildControls();
  // Taken before this window runs anything; FillResumen heads the old-amount column with it, next
  // to the new symbol read from the edit box.
  simbolo_anterior_ = Settings().SimboloMonedaLocal;
  probe_ = std::make_unique<TInterruptProbe>(this);

  TReconversionRun& run = *run_;
  // The lock object is created for each request and kept in access_, so it lasts beyond this call
  // and until DejarAccesoExclusivo drops it.
  run.TomarAccesoExclusivo = [this] {
    access_ = std::make_unique<TExclusiveAccess>(modules_.SistemaFiles);
    return access_->Acquire(kUsuariosActivos);
  };
  run.DejarAccesoExclusivo = [this] {
    // The test allows a release when no lock was ever taken.
    if (access_) access_->Release();
    access_.reset();
  };
  run.AntesDeConvertir = [this] { CloseTables(); };
  run.DespuesDeConvertir = [this] { ReopenTables(); };
  // The first progress line is what makes the panel appear; StartRun hides it again when the run
  // returns, so steps that report nothing never show it.
  run.LineOne = [this](const std::string& text) {
    PanelProgreso->setVisible(true);
    LineaUno->setText(Q(text));
  };
  run.LineTwo = [this](const std::string& text) { LineaDos->setText(Q(text)); };
  run.OverallMeter = [this](int value) { BarraTotal->setValue(value); };
  run.TableMeter = [this](int value) { BarraTabla->setValue(value); };
  run.Yield = [this] { probe_->Interrupted(); };

  // The start state matches the "Simulación" radio checked in BuildControls. Currencies are loaded
  // before LoadCurrencyList, which reads them from the options, and TipoChanged is called by hand
  // because its signal was connected after the radio was set.
  run.SetConversion(false);
  run.LoadMonedasActivas();
  LoadCurrencyList();
  TipoChanged();
  ShowPage();
}

// Defined here because the header only forward-declares TExclusiveAccess and TInterruptProbe, and
// a unique_ptr needs the complete type to delete its object.
TqzReconversionForm::~TqzReconversionForm() = default;

// Pages are added in the order ShowPage relies on: 0 main, 1 point-of-sale folders, 2 currencies,
// 3 summary. The progress panel and the buttons sit below the stack, so they are shared by every
// page.
void TqzReconversionForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages, 1);

  auto* principal = new QWidget;
  auto* main = new QVBoxLayout(principal);
  auto* tipo = new QGroupBox("Tipo de Conversión");
  auto* tipo_layout = new QHBoxLayout(tipo);
  RadioSimulacion = new QRadioButton("Simulación");
  RadioSimulacion->setObjectName("RadioSimulacion");
  RadioConversion = new QRadioButton("Conversión");
  RadioConversion->setObjectName("RadioConversion");
  RadioSimulacion->setChecked(true);
  tipo_layout->addWidget(RadioSimulacion);
  tipo_layout->addWidget(RadioConversion);
  main->addWidget(tipo);
  auto* form = new QFormLayout;
  ComboConversion = new QComboBox;
  ComboConversion->setObjectName("ComboConversion");
  for (const std::string& item : ZerosItems()) ComboConversion->addItem(Q(item));
  // Index 2 is the third entry; CaptureOptions stores index + 1, so an untouched window asks for
  // Zeros = 3.
  ComboConversion->setCurrentIndex(2);
  form->addRow("Ceros a Eliminar :", ComboConversion);
  main->addLayout(form);
  CheckHistorico = new QCheckBox("Convertir Histórico de Operaciones");
  CheckHistorico->setObjectName("CheckHistorico");
  CheckPuntos = new QCheckBox("Existen puntos de venta instalados");
  CheckPuntos->setObjectName("CheckPuntos");
  CheckManager = new QCheckBox("Existe Manager  instalado");
  CheckManager->setObjectName("CheckManager");
  CheckRecalculo = new QCheckBox("Recalcular las operaciones de inventario");
  CheckRecalculo->setObjectName("CheckRecalculo");
  CheckReporte = new QCheckBox("Elaborar resumen de reconversión");
  CheckReporte->setObjectName("CheckReporte");
  CheckReporte->setChecked(true);
  for (QCheckBox* check : {CheckHistorico, CheckPuntos, CheckManager, CheckRecalculo, CheckReporte})
    main->addWidget(check);
  auto* transito = new QGroupBox("Operaciones en Tránsito");
  auto* transito_layout = new QFormLayout(transito);
  // The order of quotes, orders, purchase orders and service orders is shared with the arrays in
  // CaptureOptions and ShowOptions. Changing it in one place alone would apply a choice to the
  // wrong documents.
  const char* menus[] = {"Menu_Presupuestos", "Menu_Pedidos", "Menu_OrdenesCompra", "Menu_OrdenServicio"};
  const char* names[] = {"ComboPresupuestos", "ComboPedidos", "ComboOrdenCompra", "ComboOrdenServicio"};
  for (size_t i = 0; i < 4; ++i) {
    // Labels come from the menu captions so they read the same as the menu; the ampersand and
    // trailing spaces go before the colon is added.
    std::string caption = SinAmpersand(MenuCaption(menus[i]), false);
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    LabelTransito[i] = new QLabel(Q(caption + ":"));
    ComboTransito[i] = new QComboBox;
    ComboTransito[i]->setObjectName(names[i]);
    // The position carries the meaning: index 1 is read back as Eliminar and any other as
    // Convertir.
    ComboTransito[i]->addItems({"Convertir", "Eliminar"});
    transito_layout->addRow(LabelTransito[i], ComboTransito[i]);
  }
  main->addWidget(transito);
  auto* moneda = new QFormLayout;
  EditNameMoneda = new QLineEdit("Bs.Soberanos");
  EditNameMoneda->setObjectName("EditNameMoneda");
  EditNameMoneda->setMaxLength(40);
  EditSimboloMoneda = new QLineEdit("Bs.S");
  EditSimboloMoneda->setObjectName("EditSimboloMoneda");
  EditSimboloMoneda->setMaxLength(15);
  moneda->addRow("Nombre Nueva Moneda :", EditNameMoneda);
  moneda->addRow("Simbolo Nueva Moneda :", EditSimboloMoneda);
  main->addLayout(moneda);
  PanelOtros = new QGroupBox;
  PanelOtros->setObjectName("PanelOtros");
  auto* otros = new QFormLayout(PanelOtros);
  E_DirectorioRMA = new QLineEdit;
  E_DirectorioRMA->setObjectName("E_DirectorioRMA");
  E_DirectorioImportacion = new QLineEdit;
  E_DirectorioImportacion->setObjectName("E_DirectorioImportacion");
  // The click handler captures `edit` by value, because it runs long after this lambda and its
  // by-reference captures are gone.
  const auto folder_row = [&](const char* caption, QLineEdit* edit, const char* name) {
    auto* row = new QHBoxLayout;
    auto* b = new QPushButton("...");
    b->setObjectName(name);
    // Without this, Qt could treat Enter in an edit box of the dialog as a press of this button.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, edit] { ElegirDirectorio(edit); });
    row->addWidget(edit, 1);
    row->addWidget(b);
    otros->addRow(caption, row);
    return b;
  };
  B_DirectorioRMA = folder_row("Directorio de datos RMA :", E_DirectorioRMA, "B_DirectorioRMA");
  B_DirectorioImportacion =
      folder_row("Directorio de datos Importacion :", E_DirectorioImportacion, "B_DirectorioImportacion");
  main->addWidget(PanelOtros);
  main->addStretch(1);
  Pages->addWidget(principal);

  auto* puntos = new QWidget;
  auto* puntos_layout = new QVBoxLayout(puntos);
  EditPunto = new QLineEdit;
  EditPunto->setObjectName("EditPunto");
  // The folder shows in upper case, as the list keeps it.
  connect(EditPunto, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText moves the cursor to the end, so the position is saved and put back; otherwise typing
    // in the middle of a path would jump. setText does not emit textEdited, so the handler does
    // not call itself.
    const int at = EditPunto->cursorPosition();
    EditPunto->setText(text.toUpper());
    EditPunto->setCursorPosition(at);
  });
  // textChanged also fires for text set by code, so the chooser and clear() update the state of
  // "&Incluir" just as typing does.
  connect(EditPunto, &QLineEdit::textChanged, this, [this] { ApplyMask(); });
  B_DirectorioPunto = new QPushButton("...");
  B_DirectorioPunto->setObjectName("B_DirectorioPunto");
  B_DirectorioPunto->setAutoDefault(false);
  connect(B_DirectorioPunto, &QPushButton::clicked, this, [this] {
    const QString chosen = FolderChooser()(this, "Seleccione Directorio de Origen");
    if (chosen.isEmpty()) return;
    // Stored with upper case and a trailing delimiter, the form ::IncluirPunto gives the entries
    // of the list. Focus then goes to "&Incluir", so one key press adds the folder.
    EditPunto->setText(Q(WithPathDelimiter(AnsiUpperCase(S(chosen)))));
    B_Incluir009->setFocus();
  });
  ListaPuntos = new QListWidget;
  ListaPuntos->setObjectName("ListaPuntos");
  // The list is enabled only while it has entries; IncluirPunto and Borrar1Click keep that rule.
  ListaPuntos->setEnabled(false);
  ListaPuntos->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* borrar = new QAction("Borrar", ListaPuntos);
  borrar->setShortcut(QKeySequence::Delete);
  // Limits the Delete key to the moment the list itself has the focus, so it still deletes
  // characters in the edit box above.
  borrar->setShortcutContext(Qt::WidgetShortcut);
  connect(borrar, &QAction::triggered, this, [this] { Borrar1Click(); });
  ListaPuntos->addAction(borrar);
  puntos_layout->addWidget(new QLabel("Directorio del punto de venta :"));
  auto* punto_row = new QHBoxLayout;
  punto_row->addWidget(EditPunto, 1);
  punto_row->addWidget(B_DirectorioPunto);
  puntos_layout->addLayout(punto_row);
  puntos_layout->addWidget(ListaPuntos, 1);
  Pages->addWidget(puntos);

  auto* monedas = new QWidget;
  auto* monedas_layout = new QVBoxLayout(monedas);
  ListaMonedas = new QTreeWidget;
  ListaMonedas->setObjectName("ListaMonedas");
  ListaMonedas->setRootIsDecorated(false);
  ListaMonedas->setHeaderLabels({"Actualización de Factores de cambio", "Factor Actual", "Nuevo Factor"});
  ListaMonedas->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ListaMonedas->installEventFilter(this);
  connect(ListaMonedas, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OpenFactorEditor(item); });
  monedas_layout->addWidget(ListaMonedas, 1);
  // A child of the viewport, not of the tree, so that the rectangle from visualItemRect can be
  // used as its geometry without conversion.
  EditorFactor = new QLineEdit(ListaMonedas->viewport());
  EditorFactor->setObjectName("EditorFactor");
  EditorFactor->setAlignment(Qt::AlignRight);
  EditorFactor->hide();
  // The filter ends the edit on certain keys and on loss of focus; without it a typed factor would
  // never reach the options.
  EditorFactor->installEventFilter(this);
  Pages->addWidget(monedas);

  auto* resumen = new QWidget;
  auto* resumen_layout = new QVBoxLayout(resumen);
  ListaResumen = new QTreeWidget;
  ListaResumen->setObjectName("ListaResumen");
  ListaResumen->setRootIsDecorated(false);
  ListaResumen->setColumnCount(4);
  ListaResumen->setStyleSheet("QTreeView::item { border-right: 1px solid #808080; }");
  resumen_layout->addWidget(ListaResumen, 1);
  Pages->addWidget(resumen);

  PanelProgreso = new QWidget;
  PanelProgreso->setObjectName("PanelProgreso");
  auto* progreso = new QVBoxLayout(PanelProgreso);
  LineaUno = new QLabel("Progreso de la reconversión");
  LineaDos = new QLabel("Leyendo ...");
  BarraTotal = new QProgressBar;
  BarraTabla = new QProgressBar;
  for (QWidget* w : std::initializer_list<QWidget*>{LineaUno, BarraTotal, LineaDos, BarraTabla}) progreso->addWidget(w);
  PanelProgreso->hide();
  layout->addWidget(PanelProgreso);

  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* text, int tag) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    // The tag is the only link between a button and its action in ButtonClick, so a new button
    // needs a tag and a case there.
    connect(b, &QPushButton::clicked, this, [this, tag] { ButtonClick(tag); });
    buttons->addWidget(b);
    return b;
  };
  B_Incluir009 = button("B_Incluir009", "&Incluir", 1);
  B_Atras032 = button("B_Atras032", "&Atrás", 3);
  B_Iniciar033 = button("B_Iniciar033", "S&iguiente", 5);
  B_Imprimir004 = button("B_Imprimir004", "I&mprimir", 6);
  B_Reanudar = button("B_Reanudar", "&Reanudar", 7);
  B_Salir016 = button("B_Salir016", "&Salir", 10);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  // The two radios exclude each other, so listening to one is enough and each switch is handled
  // once.
  connect(RadioConversion, &QRadioButton::toggled, this, [this] { TipoChanged(); });
  resize(640, 560);
}

bool TqzReconversionForm::MarcarConversion(bool tied, bool warning, int mode, const QString& folder) {
  // The run judges the request by its options, so the widgets are copied first; in resume mode the
  // copy is skipped and the journal's options stand.
  CaptureOptions();
  return run_->MarcarConversion(tied, warning, mode, S(folder));
}

bool TqzReconversionForm::ActivarSimulacion() {
  const TKelvoSettings& s = Settings();
  return TReconversionSimulation::ActivarSimulacion(s.DATABASEPATH + s.DATAPATH);
}

void TqzReconversionForm::LoadValoresNuevaMoneda() { TReconversionSimulation::LoadValoresNuevaMoneda(); }

// Returns false and leaves the window in its normal mode when nothing is pending. A journal that
// cannot be read is reported in a message rather than thrown to the caller.
bool TqzReconversionForm::ReanudacionPendiente() {
  if (!run_->ReanudacionPendiente()) return false;
  try {
    run_->LoadJournal();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
  // Must be set before ShowOptions: setting the radio there fires TipoChanged, which would
  // otherwise enable the checks and tick the history box over the journal's value.
  resume_mode_ = true;
  ShowOptions();
  ShowPage();
  return true;
}

// Going to simulation clears and disables the three checks that only a conversion offers. Going
// back to conversion enables them and ticks only the history one, so a points or manager tick made
// earlier has to be made again.
void TqzReconversionForm::TipoChanged() {
  const bool conversion = RadioConversion->isChecked();
  for (QCheckBox* check : {CheckHistorico, CheckPuntos, CheckManager}) {
    check->setEnabled(conversion && !resume_mode_);
    if (!conversion) check->setChecked(false);
  }
  if (conversion && !resume_mode_) CheckHistorico->setChecked(true);
  PanelOtros->setEnabled(conversion && !resume_mode_);
  run_->SetConversion(conversion);
}

void TqzReconversionForm::CaptureOptions() {
  // While resuming, the options belong to the journal, and the widgets must not overwrite them.
  if (resume_mode_) return;
  TReconversionOptions& o = run_->Options;
  o.Conversion = RadioConversion->isChecked();
  o.Zeros = ComboConversion->currentIndex() + 1;
  o.Historico = CheckHistorico->isChecked();
  o.Puntos = CheckPuntos->isChecked();
  o.Manager = CheckManager->isChecked();
  o.Recalculo = CheckRecalculo->isChecked();
  o.Reporte = CheckReporte->isChecked();
  TTransitChoice* choices[] = {&o.Presupuestos, &o.Pedidos, &o.OrdenCompra, &o.OrdenServicio};
  for (size_t i = 0; i < 4; ++i)
    *choices[i] = ComboTransito[i]->currentIndex() == 1 ? TTransitChoice::Eliminar : TTransitChoice::Convertir;
  o.NameMoneda = S(EditNameMoneda->text());
  o.SimboloMoneda = S(EditSimboloMoneda->text());
  // The panel is disabled for a simulation, and its folders are then passed as empty even if the
  // boxes still show text.
  o.DirectorioRMA = PanelOtros->isEnabled() ? S(E_DirectorioRMA->text()) : std::string();
  o.DirectorioImportacion = PanelOtros->isEnabled() ? S(E_DirectorioImportacion->text()) : std::string();
  // Rebuilt from the list each time, so a folder deleted on screen also leaves the options and
  // repeated captures add no duplicates.
  o.PuntosFolders.clear();
  for (int i = 0; i < ListaPuntos->count(); ++i) o.PuntosFolders.push_back(S(ListaPuntos->item(i)->text()));
}

void TqzReconversionForm::ShowOptions() {
  const TReconversionOptions& o = run_->Options;
  RadioConversion->setChecked(o.Conversion);
  RadioSimulacion->setChecked(!o.Conversion);
  // The reverse of CaptureOptions: Zeros = 3 selects index 2.
  ComboConversion->setCurrentIndex(o.Zeros - 1);
  CheckHistorico->setChecked(o.Historico);
  CheckPuntos->setChecked(o.Puntos);
  CheckManager->setChecked(o.Manager);
  CheckRecalculo->setChecked(o.Recalculo);
  CheckReporte->setChecked(o.Reporte);
  const TTransitChoice choices[] = {o.Presupuestos, o.Pedidos, o.OrdenCompra, o.OrdenServicio};
  for (size_t i = 0; i < 4; ++i) ComboTransito[i]->setCurrentIndex(choices[i] == TTransitChoice::Eliminar ? 1 : 0);
  EditNameMoneda->setText(Q(o.NameMoneda));
  EditSimboloMoneda->setText(Q(o.SimboloMoneda));
  E_DirectorioRMA->setText(Q(o.DirectorioRMA));
  E_DirectorioImportacion->setText(Q(o.DirectorioImportacion));
  ListaPuntos->clear();
  for (const std::string& folder : o.PuntosFolders) ListaPuntos->addItem(Q(folder));
  // The journal's run is finished as it was started: nothing is editable.
  for (QWidget* w : std::initializer_list<QWidget*>{RadioSimulacion, RadioConversion, ComboConversion, CheckHistorico,
                                                    CheckPuntos, CheckManager, CheckRecalculo, CheckReporte,
                                                    EditNameMoneda, EditSimboloMoneda, PanelOtros})
    w->setEnabled(false);
  for (QComboBox* combo : ComboTransito) combo->setEnabled(false);
  LoadCurrencyList();
}

// Rows are created in the order of Options.Monedas, and the factor editor uses the row number as
// the index into that vector. Sorting or filtering the tree would therefore write factors to the
// wrong currency.
void TqzReconversionForm::LoadCurrencyList() {
  ListaMonedas->clear();
  for (const TNodoMonedas& node : run_->Options.Monedas) {
    auto* item = new QTreeWidgetItem(ListaMonedas, {Q(node.NameMoneda), Figure(node.FactorActual), Figure(node.NewFactor)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  ListaMonedas->setEnabled(run_->MonedasEnabled() && !resume_mode_);
}

void TqzReconversionForm::OpenFactorEditor(QTreeWidgetItem* item) {
  if (item == nullptr || resume_mode_) return;
  editing_ = item;
  const int row = ListaMonedas->indexOfTopLevelItem(item);
  const QRect rect = ListaMonedas->visualItemRect(item);
  // The editor is 120 wide and right-aligned in the viewport, but starts no further right than 500
  // and never left of 0: a viewport of 560 gives 440, one of 700 gives 500, one of 100 gives 0.
  EditorFactor->setGeometry(std::min(500, std::max(0, ListaMonedas->viewport()->width() - 120)), rect.top(), 120,
                            rect.height());
  EditorFactor->setText(Figure(run_->Options.Monedas[static_cast<size_t>(row)].NewFactor));
  EditorFactor->show();
  EditorFactor->setFocus();
  EditorFactor->selectAll();
}

void TqzReconversionForm::CloseFactorEditor() {
  // Hiding the editor or moving the focus raises FocusOut, which calls this method again; with
  // editing_ already null the second call does nothing.
  if (editing_ == nullptr) return;
  const int row = ListaMonedas->indexOfTopLevelItem(editing_);
  // The figure is shown with digit grouping, so it passes through Convert_Mask before std::stod.
  // An empty box counts as 0, and text that cannot be read as a number keeps the previous factor.
  const std::string plain = Convert_Mask(S(EditorFactor->text()), 0);
  double value = 0;
  try {
    value = Currency::FromDouble(std::stod(plain.empty() ? std::string("0") : plain)).ToDouble();
  } catch (const std::exception&) {
    value = run_->Options.Monedas[static_cast<size_t>(row)].NewFactor;
  }
  run_->Options.Monedas[static_cast<size_t>(row)].NewFactor = value;
  editing_->setText(2, Figure(value));
  // Cleared before hide(), since hiding takes the focus away and the FocusOut would otherwise
  // store the value a second time.
  editing_ = nullptr;
  EditorFactor->hide();
  ListaMonedas->setFocus();
}

bool TqzReconversionForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == EditorFactor) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // All five keys end the edit through CloseFactorEditor, which stores the typed text.
      // Returning true consumes the key, so Enter or Escape does not also act on the dialog.
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
          key == Qt::Key_Down) {
        CloseFactorEditor();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      CloseFactorEditor();
    }
  } else if (watched == ListaMonedas) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OpenFactorEditor(ListaMonedas->currentItem());
        return true;
      }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // Both settings are switched on when the list gains the focus and off when it loses it, so
      // they must stay paired here or they would remain in force for other controls.
      const bool in = event->type() == QEvent::FocusIn;
      SetDOSEmulation(in);
      SetStandardKeyHandling(in);
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Each character of the mask stands for one button in the order of the array below, '1' meaning
// visible; a shorter mask hides the rest. "00101", for example, shows only "S&iguiente" and
// "&Salir". Resume mode replaces the run's mask with "00001" and adds "&Reanudar".
void TqzReconversionForm::ApplyMask() {
  const std::string mask = resume_mode_ ? "00001" : run_->Mask();
  QPushButton* order[] = {B_Incluir009, B_Atras032, B_Iniciar033, B_Imprimir004, B_Salir016};
  for (size_t i = 0; i < 5; ++i) order[i]->setVisible(i < mask.size() && mask[i] == '1');
  B_Reanudar->setVisible(resume_mode_);
  // "&Incluir" takes the typed folder: nothing to take while it is empty.
  B_Incluir009->setEnabled(!EditPunto->text().isEmpty());
}

void TqzReconversionForm::ShowPage() {
  switch (run_->Page()) {
    case TReconversionPage::Principal: Pages->setCurrentIndex(0); break;
    case TReconversionPage::Puntos: Pages->setCurrentIndex(1); break;
    case TReconversionPage::Monedas: Pages->setCurrentIndex(2); break;
    case TReconversionPage::Resumen:
      // The summary is filled each time its page is shown, so its figures come from the run as it
      // stands then.
      FillResumen();
      Pages->setCurrentIndex(3);
      break;
  }
  ApplyMask();
}

// Serves both "S&iguiente" and "&Reanudar". The buttons are disabled for the duration, so a click
// handled while the run yields cannot start a second one, and ShowPage then restores what the page
// allows.
void TqzReconversionForm::StartRun(bool resume) {
  for (QPushButton* b : {B_Incluir009, B_Atras032, B_Iniciar033, B_Imprimir004, B_Salir016, B_Reanudar})
    b->setEnabled(false);
  // Stays true for a resume, where Completed() alone decides; for Siguiente it carries that call's
  // answer.
  bool started = true;
  if (resume) {
    run_->Reanudar();
  } else {
    const TReconversionPage before = run_->Page();
    started = run_->Siguiente();
    // Entering the folders page from the main page starts with an empty edit box. Any other answer
    // leaves the typed text, so a refused step loses nothing.
    if (!started && before == TReconversionPage::Principal && run_->Page() == TReconversionPage::Puntos)
      EditPunto->clear();
  }
  PanelProgreso->hide();
  for (QPushButton* b : {B_Incluir009, B_Atras032, B_Iniciar033, B_Imprimir004, B_Salir016, B_Reanudar})
    b->setEnabled(true);
  ListaMonedas->viewport()->update();
  if (started && run_->Completed()) {
    // Set before accept(), because the caller reads Resumed() as soon as exec returns.
    resumed_ = resume;
    // A completed run without a summary page closes the window at once; with one, it stays open
    // for reading and printing.
    if (run_->Page() != TReconversionPage::Resumen) {
      accept();
      return;
    }
    // Leaving resume mode lets ApplyMask use the run's own mask again, which can offer printing on
    // the summary page.
    resume_mode_ = false;
  }
  ShowPage();
}

void TqzReconversionForm::IncluirPunto() {
  std::vector<std::string> list;
  for (int i = 0; i < ListaPuntos->count(); ++i) list.push_back(S(ListaPuntos->item(i)->text()));
  // The leading :: picks the free function, as the member of the same name would hide it. It works
  // on a copy of the list, so a refusal leaves both the list and the typed folder as they were,
  // ready to be corrected.
  const std::string refused = ::IncluirPunto(list, S(EditPunto->text()).c_str());
  if (!refused.empty()) {
    MessageDlg(refused, mtWarning, mbOK);
    return;
  }
  ListaPuntos->clear();
  for (const std::string& folder : list) ListaPuntos->addItem(Q(folder));
  ListaPuntos->setEnabled(ListaPuntos->count() > 0);
  EditPunto->clear();
  B_DirectorioPunto->setFocus();
}

void TqzReconversionForm::Borrar1Click() {
  // Deleting a QListWidgetItem also takes it out of its list, and with no current item the delete
  // of a null pointer does nothing.
  delete ListaPuntos->currentItem();
  ListaPuntos->setEnabled(ListaPuntos->count() > 0);
  // An emptied list is disabled and can no longer hold the focus, so it goes to the folder button.
  if (ListaPuntos->count() == 0) B_DirectorioPunto->setFocus();
}

void TqzReconversionForm::ElegirDirectorio(QLineEdit* edit) {
  TDirectorios chooser(this);
  chooser.IsOnlyDirectory = true;
  const QString current = edit->text().trimmed();
  // The chooser starts at the current folder only if that exists; a blank or missing one leaves
  // its own starting place. Cancelling leaves the edit unchanged.
  if (!current.isEmpty() && DirectoryExists(S(current))) chooser.Start(current);
  if (chooser.exec() != QDialog::Accepted) return;
  edit->setText(Q(WithPathDelimiter(S(chooser.Data->text().trimmed()))));
}

void TqzReconversionForm::ButtonClick(int tag) {
  switch (tag) {
    case 1:
      IncluirPunto();
      return;
    case 3:
      run_->Atras();
      ShowPage();
      return;
    case 5:
      CaptureOptions();
      StartRun(false);
      return;
    case 6:
      ImprimirResumen();
      return;
    case 7:
      StartRun(true);
      return;
    case 10:
      // Leaves without touching the run; during a resume resumed_ stays false, so the caller
      // learns that the run is still open.
      reject();
      return;
    default:
      return;
  }
}

void TqzReconversionForm::FillResumen() {
  const std::string simbolo = S(EditSimboloMoneda->text());
  ListaResumen->setHeaderLabels({"Descripción", Q("Monto " + simbolo_anterior_), Q("Monto " + simbolo),
                                 Q("Diferencia " + simbolo)});
  ListaResumen->clear();
  const TReconversionSummary summary = run_->Resumen();
  for (const TResumenFila& row : summary.Rows()) {
    // Each row becomes three texts, in the order of the headings: old amount, new amount and
    // difference, derived with the run's factor.
    const std::vector<std::string> figures = TReconversionSummary::Figuras(row, run_->Factor());
    auto* item = new QTreeWidgetItem(ListaResumen, {Q(row.Descripcion), Q(figures[0]), Q(figures[1]), Q(figures[2])});
    for (int column = 1; column < 4; ++column) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int column = 0; column < 4; ++column) ListaResumen->resizeColumnToContents(column);
}

void TqzReconversionForm::ImprimirResumen() {
  FontTextMeasurer measurer;
  TqzReconversionReporteForm report(measurer);
  report.Factor = run_->Factor();
  report.Simbolo = S(EditSimboloMoneda->text());
  // Rows are taken from the run again rather than from the tree, so the report works out its own
  // figures from the same factor and symbol.
  const TReconversionSummary summary = run_->Resumen();
  for (const TResumenFila& row : summary.Rows()) report.AddLine(row);
  try {
    report.Print();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

// Called by the run just before it converts, so that the window's own modules do not hold the
// tables open. The system files are closed last.
void TqzReconversionForm::CloseTables() {
  modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  modules_.InventarioFiles.InventarioCloseFiles();
  modules_.ClientesFiles.ClientesCloseFiles();
  modules_.ProveedoresFiles.ProveedoresCloseFiles();
  modules_.BancosFiles.BancosCloseFiles();
  modules_.SistemaFiles.SistemaCloseFiles();
}

// Opens the system files only; the other groups closed by CloseTables are not opened here.
void TqzReconversionForm::ReopenTables() { modules_.SistemaFiles.SistemaOpenFiles(); }
