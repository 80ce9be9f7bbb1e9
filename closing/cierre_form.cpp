/*
 * Collects the dates and options of a period closing and starts it at once or after a countdown.
 * Values live in a TCierreRun: FromRun copies them into the widgets and ToRun copies them back
 * when the user starts. Both ways of starting take exclusive access first and then meet in
 * StartRun, which swaps the options for a progress panel and runs the closing on the window's own
 * thread. One timer triggers the deferred start and another refreshes the remaining time each
 * minute. The closing_ flag tells closeEvent that the user need not be asked again.
 */
#include "closing/cierre_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

#include "closing/exclusive_access.h"
#include "core/data/data_modules.h"
#include "core/live_menu.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_date_edit.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QCheckBox* Check(QWidget* parent, const char* name, const std::string& caption) {
  auto* box = new QCheckBox(Q(caption), parent);
  box->setObjectName(name);
  return box;
}

QSpinBox* Days(QWidget* parent, const char* name, int value) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  // The range comes before the value because a spin box holds any value to its current range, and
  // its default stops at 99.
  edit->setRange(0, 9999);
  edit->setValue(value);
  return edit;
}

// Whether the data folder's table `name` exists and holds rows.
bool HasRows(const std::string& name) {
  const TKelvoSettings& s = Settings();
  const std::string file = ResolvePath(s.DATABASEPATH + s.DATAPATH + name + s.EXTDATOS);
  // A table that was never created counts as empty and is not opened.
  if (!std::filesystem::is_regular_file(file)) return false;
  try {
    nuxtor::TNUXTORTable table;
    // Folder and file name are taken from the resolved path, so the table opened is the same file
    // whose existence was just tested.
    table.SetDatabaseName(std::filesystem::path(file).parent_path().string());
    table.SetTableName(std::filesystem::path(file).filename().string());
    table.SetReadOnly(true);
    table.Open();
    const bool rows = table.RecordCount() > 0;
    table.Close();
    return rows;
  } catch (const std::exception&) {
    // A table that cannot be opened counts as having no rows: its option stays hidden and the
    // window still appears.
    return false;
  }
}

bool MenuShown(const char* object_name) {
  const auto item = LiveMenuItem(object_name);
  // An entry missing from the live menu counts as not shown.
  return item && item->Visible;
}

}  // namespace

// Builds the widgets and connections only; tables are opened and values loaded in FormCreate. The
// window keeps references to the modules and steps, so both must outlive it.
TKelvoCierreForm::TKelvoCierreForm(TKelvoDataModules& modules, TCierreSteps& steps, QWidget* owner)
    : TEForm(owner), modules_(modules), run_(std::make_unique<TCierreRun>(modules, steps)) {
  setObjectName("KelvoCierreForm");
  setWindowTitle(QString::fromUtf8("Cierre de Periodo"));

  // The upper panel: the current and the new period.
  auto* upper = new QWidget(this);
  upper->setObjectName("PanelSuperior");
  auto* form = new QFormLayout(upper);
  LabelPeriodo = new QLabel(upper);
  LabelDesde = new QLabel(upper);
  LabelHasta = new QLabel(upper);
  form->addRow(QString::fromUtf8("Período actual :"), LabelPeriodo);
  auto* current = new QHBoxLayout;
  current->addWidget(LabelDesde);
  current->addWidget(LabelHasta);
  form->addRow(QString(), current);
  EditPeriodo = new QLineEdit(upper);
  EditPeriodo->setObjectName("EditPeriodo");
  EditPeriodo->setMaxLength(20);
  form->addRow(QString::fromUtf8("Descripción del periodo :"), EditPeriodo);
  FechaDesde = new TKelvoDateEdit(upper);
  FechaDesde->setObjectName("FechaDesde");
  form->addRow(QString::fromUtf8("Fecha de Inicio :"), FechaDesde);
  FechaHasta = new TKelvoDateEdit(upper);
  FechaHasta->setObjectName("FechaHasta");
  form->addRow(QString::fromUtf8("Fecha final :"), FechaHasta);
  DbPeriodos = new QComboBox(upper);
  DbPeriodos->setObjectName("DbPeriodos");
  DbPeriodos->addItems({"Mensual", "Trimestral", "Semestral", "Anual"});
  form->addRow(QString::fromUtf8("Período :"), DbPeriodos);

  // The options page.
  MainPage = new QStackedWidget(this);
  MainPage->setObjectName("MainPage");
  TabBasico = new QWidget(MainPage);
  TabBasico->setObjectName("TabBasico");
  auto* options = new QVBoxLayout(TabBasico);
  options->setSpacing(2);
  CheckLotes = Check(TabBasico, "CheckLotes", "Eliminar lotes sin existencia");
  CheckConvenios = Check(TabBasico, "CheckConvenios", "Eliminar convenios vencidos");
  CheckOfertas = Check(TabBasico, "CheckOfertas", "Eliminar ofertas vencidas");
  CheckRetencionClientes = Check(TabBasico, "CheckRetencionClientes", "Eliminar retenciones de clientes");
  CheckRetencionProveedores = Check(TabBasico, "CheckRetencionProveedores", "Eliminar retenciones de proveedores");
  CheckCerrarComisiones =
      Check(TabBasico, "CheckCerrarComisiones", "Eliminar comisiones de Vendedores pendientes");
  CheckEstadisticas = Check(TabBasico, "CheckEstadisticas", "Elaborar el cierre de las estadisticas");
  Check_EstadosCuentasxCobrar = Check(TabBasico, "Check_EstadosCuentasxCobrar",
                                      "Cerrar Estados de Cuenta de " + MenuCaption("Menu_Clientes") + " ");
  Check_EstadosCuentasxPagar = Check(TabBasico, "Check_EstadosCuentasxPagar",
                                     "Cerrar Estados de Cuenta de " + MenuCaption("Menu_Proveedores") + " ");
  Check_Mantenimiento = Check(TabBasico, "Check_Mantenimiento", "Hacer un mantenimiento antes del cierre");
  for (QCheckBox* box : {CheckLotes, CheckConvenios, CheckOfertas, CheckRetencionClientes, CheckRetencionProveedores,
                         CheckCerrarComisiones, CheckEstadisticas, Check_EstadosCuentasxCobrar,
                         Check_EstadosCuentasxPagar, Check_Mantenimiento}) {
    options->addWidget(box);
  }
  // The check box and spin box come in by reference, so each call creates the widgets and stores
  // them in the form's own members. The value passed is a starting one: FromRun replaces it with
  // the run's option when FormCreate ends.
  auto days_row = [&](QCheckBox*& check, QSpinBox*& edit, const char* check_name, const char* edit_name,
                      const std::string& before, const char* after, int value) {
    auto* row = new QHBoxLayout;
    check = Check(TabBasico, check_name, before);
    edit = Days(TabBasico, edit_name, value);
    row->addWidget(check);
    row->addWidget(edit);
    row->addWidget(new QLabel(QString::fromUtf8(after), TabBasico));
    row->addStretch();
    options->addLayout(row);
  };
  days_row(CheckDias, EditDias, "CheckDias", "EditDias", "Eliminar items con más de ", "días sin movimiento.", 90);
  days_row(CheckOrdenesPago, EditOrdenesPago, "CheckOrdenesPago", "EditOrdenesPago",
           "Eliminar Ordenes de Pago procesadas con más de :", "días .", 60);
  days_row(CheckGuiasDespacho, EditGuiasDespacho, "CheckGuiasDespacho", "EditGuiasDespacho",
           "Eliminar " + MenuCaption("Menu_GuiaDespacho") + "  procesadas con más de :", "días .", 60);
  options->addStretch();
  MainPage->addWidget(TabBasico);

  // The deferred-start page.
  TabAvanzado = new QWidget(MainPage);
  TabAvanzado->setObjectName("TabAvanzado");
  auto* advanced = new QVBoxLayout(TabAvanzado);
  GrupoTiempo = new QGroupBox(QString::fromUtf8("Activación x Tiempo"), TabAvanzado);
  auto* group = new QFormLayout(GrupoTiempo);
  CheckTime = Check(GrupoTiempo, "CheckTime", "Activar el procesamiento x limite de tiempo");
  group->addRow(CheckTime);
  EditTime = new QSpinBox(GrupoTiempo);
  EditTime->setObjectName("EditTime");
  EditTime->setRange(0, 99999999);
  EditTime->setValue(5);
  // Stays disabled until CheckTime is ticked; the toggled connection further down switches it.
  EditTime->setEnabled(false);
  group->addRow(QString::fromUtf8("Límite de tiempo para activar procesamiento (Min):"), EditTime);
  advanced->addWidget(GrupoTiempo);
  LabelMessages1 = new QLabel(QString::fromUtf8("Procesamiento activado :"), TabAvanzado);
  LabelMessages2 = new QLabel(QString::fromUtf8("Procesamiento activado :"), TabAvanzado);
  LRestan1 = new QLabel(TabAvanzado);
  LRestan1->setObjectName("LRestan1");
  LRestan2 = new QLabel(TabAvanzado);
  LRestan2->setObjectName("LRestan2");
  auto* countdown = new QHBoxLayout;
  countdown->addWidget(LabelMessages1);
  countdown->addWidget(LRestan1);
  countdown->addStretch();
  advanced->addLayout(countdown);
  for (QLabel* label : {LabelMessages1, LabelMessages2, LRestan1, LRestan2}) label->setVisible(false);
  advanced->addStretch();
  MainPage->addWidget(TabAvanzado);

  // The progress panel.
  PanelBack = new QWidget(this);
  PanelBack->setObjectName("PanelBack");
  auto* progress = new QVBoxLayout(PanelBack);
  Mensaje_Uno = new QLabel(QString::fromUtf8("Leyendo ..."), PanelBack);
  Mensaje_Uno->setObjectName("Mensaje_Uno");
  FileACopiar = new QLabel(PanelBack);
  FilesCopiados = new QLabel(PanelBack);
  ProgressBarFiles = new QProgressBar(PanelBack);
  Label_DirectorioOrigen = new QLabel(PanelBack);
  for (QWidget* w : std::initializer_list<QWidget*>{Mensaje_Uno, FileACopiar, FilesCopiados, ProgressBarFiles,
                                                    Label_DirectorioOrigen}) {
    progress->addWidget(w);
  }
  PanelBack->setVisible(false);

  B_Iniciar015 = new QPushButton(QString::fromUtf8("&Iniciar"), this);
  B_Iniciar015->setObjectName("B_Iniciar015");
  B_Cancelar002 = new QPushButton(QString::fromUtf8("&Cancelar"), this);
  B_Cancelar002->setObjectName("B_Cancelar002");
  B_Respaldo011 = new QPushButton(QString::fromUtf8("&Respaldo"), this);
  B_Respaldo011->setObjectName("B_Respaldo011");
  B_Avanzado = new QPushButton(QString::fromUtf8("&Avanzado"), this);
  B_Avanzado->setObjectName("B_Avanzado");
  for (QPushButton* b : {B_Iniciar015, B_Cancelar002, B_Respaldo011, B_Avanzado}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(B_Avanzado);
  buttons->addWidget(B_Respaldo011);
  buttons->addStretch();
  buttons->addWidget(B_Iniciar015);
  buttons->addWidget(B_Cancelar002);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(upper);
  layout->addWidget(MainPage, 1);
  layout->addWidget(PanelBack);
  layout->addLayout(buttons);

  TimerProcess = new QTimer(this);
  // The Tag tells the two timers apart in their shared handler: 0 starts the closing, 1 refreshes
  // the countdown.
  TimerProcess->setProperty("Tag", 0);
  TimerMinutos = new QTimer(this);
  TimerMinutos->setProperty("Tag", 1);
  // 60,000 ms, one tick a minute.
  TimerMinutos->setInterval(60000);
  for (QTimer* timer : {TimerProcess, TimerMinutos}) {
    connect(timer, &QTimer::timeout, this, [this, timer] { TimerProcessTimer(timer->property("Tag").toInt()); });
  }

  // The activated signal comes from a choice by the user and not from setCurrentIndex, so FromRun
  // can set the combo without setting off this handler again.
  connect(DbPeriodos, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    // The typed start date is handed over first, because FromRun writes the run's dates back into
    // the window and would put the previous start over it.
    run_->FechaDesde = FechaDesde->text().toStdString();
    run_->DbPeriodosChange(index);
    FromRun();
  });
  connect(CheckTime, &QCheckBox::toggled, EditTime, &QWidget::setEnabled);
  connect(B_Iniciar015, &QPushButton::clicked, this, [this] { B_Iniciar015Click(); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Cancelar002Click(); });
  connect(B_Avanzado, &QPushButton::clicked, this, [this] { MainPage->setCurrentWidget(TabAvanzado); });
  // The backup window is asked for by its registered class name, so this form needs none of its
  // declarations.
  connect(B_Respaldo011, &QPushButton::clicked, this, [] {
    TWindowRequest request;
    request.ClassName = "TRespaldoDatos";
    request.Subsystem = 4;
    ShowRegisteredWindow(request);
  });
  resize(640, 560);
}

TKelvoCierreForm::~TKelvoCierreForm() = default;

void TKelvoCierreForm::FormCreate() {
  TEForm::FormCreate();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  // A failure here is reported but does not stop the window from opening: the lines below go on
  // with whatever values the run holds.
  try {
    sistema.SistemaOpenFiles();
    run_->Load();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  // The current period's labels are filled once, here. FromRun leaves them alone, since choosing
  // another period length changes the new period and not the one being closed.
  LabelDesde->setText(Q(run_->LabelDesde));
  LabelHasta->setText(Q(run_->LabelHasta));
  LabelPeriodo->setText(Q(run_->LabelPeriodo));
  const TKelvoSettings& s = Settings();
  // An option whose table is missing or empty is hidden, because there would be nothing for it to
  // delete.
  CheckLotes->setVisible(HasRows("Sinvlote" + s.PREFIJOINV));
  CheckConvenios->setVisible(HasRows("Sconvenios"));
  CheckOfertas->setVisible(HasRows("SInvOferta"));
  CheckRetencionClientes->setVisible(HasRows("SRetencioncliente"));
  CheckRetencionProveedores->setVisible(HasRows("SRetencionProveedor"));
  const bool sellers = HasRows("Svendedores");
  CheckCerrarComisiones->setVisible(sellers);
  // With sellers the option starts off and the user decides; without them the box is hidden and
  // the option is on. It is set after Load and before FromRun, so the box shows this value.
  run_->Options.CheckCerrarComisiones = !sellers;
  Label_DirectorioOrigen->setText(Q(s.DATABASEPATH + s.DATAPATH));
  B_Respaldo011->setVisible(MenuShown("Menu_Respaldo"));
  MainPage->setCurrentWidget(TabBasico);
  FromRun();
}

// Overwrites the widgets with the run's values. Text typed since the last ToRun is lost unless the
// caller passed it to the run beforehand.
void TKelvoCierreForm::FromRun() {
  const TCierreOptions& o = run_->Options;
  EditPeriodo->setText(Q(run_->EditPeriodo));
  FechaDesde->setText(Q(run_->FechaDesde));
  FechaHasta->setText(Q(run_->FechaHasta));
  DbPeriodos->setCurrentIndex(run_->DbPeriodos);
  CheckLotes->setChecked(o.CheckLotes);
  CheckConvenios->setChecked(o.CheckConvenios);
  CheckOfertas->setChecked(o.CheckOfertas);
  CheckRetencionClientes->setChecked(o.CheckRetencionClientes);
  CheckRetencionProveedores->setChecked(o.CheckRetencionProveedores);
  CheckCerrarComisiones->setChecked(o.CheckCerrarComisiones);
  CheckEstadisticas->setChecked(o.CheckEstadisticas);
  Check_EstadosCuentasxCobrar->setChecked(o.Check_EstadosCuentasxCobrar);
  Check_EstadosCuentasxPagar->setChecked(o.Check_EstadosCuentasxPagar);
  Check_Mantenimiento->setChecked(o.Check_Mantenimiento);
  CheckDias->setChecked(o.CheckDias);
  EditDias->setValue(o.EditDias);
  CheckOrdenesPago->setChecked(o.CheckOrdenesPago);
  EditOrdenesPago->setValue(o.EditOrdenesPago);
  CheckGuiasDespacho->setChecked(o.CheckGuiasDespacho);
  EditGuiasDespacho->setValue(o.EditGuiasDespacho);
}

// The reverse of FromRun, except for the period combo: its choice reaches the run through
// DbPeriodosChange at the moment it is picked.
void TKelvoCierreForm::ToRun() {
  TCierreOptions& o = run_->Options;
  run_->EditPeriodo = EditPeriodo->text().toStdString();
  run_->FechaDesde = FechaDesde->text().toStdString();
  run_->FechaHasta = FechaHasta->text().toStdString();
  o.CheckLotes = CheckLotes->isChecked();
  o.CheckConvenios = CheckConvenios->isChecked();
  o.CheckOfertas = CheckOfertas->isChecked();
  o.CheckRetencionClientes = CheckRetencionClientes->isChecked();
  o.CheckRetencionProveedores = CheckRetencionProveedores->isChecked();
  // A hidden box (no sellers) keeps its ticked default.
  if (CheckCerrarComisiones->isVisibleTo(this)) o.CheckCerrarComisiones = CheckCerrarComisiones->isChecked();
  o.CheckEstadisticas = CheckEstadisticas->isChecked();
  o.Check_EstadosCuentasxCobrar = Check_EstadosCuentasxCobrar->isChecked();
  o.Check_EstadosCuentasxPagar = Check_EstadosCuentasxPagar->isChecked();
  o.Check_Mantenimiento = Check_Mantenimiento->isChecked();
  o.CheckDias = CheckDias->isChecked();
  o.EditDias = EditDias->value();
  o.CheckOrdenesPago = CheckOrdenesPago->isChecked();
  o.EditOrdenesPago = EditOrdenesPago->value();
  o.CheckGuiasDespacho = CheckGuiasDespacho->isChecked();
  o.EditGuiasDespacho = EditGuiasDespacho->value();
}

void TKelvoCierreForm::B_Iniciar015Click() {
  // The widgets must reach the run first, because both checks below work on the run's values and
  // not on what the window shows. If the period is refused, the disk space is not checked.
  ToRun();
  if (!run_->OkPeriodo() || !run_->OkCheckSpace()) return;
  // Deferred start: exclusive access is not asked for yet, so other stations can go on working
  // through the wait. TimerProcessTimer asks for it when the time is up.
  if (CheckTime->isChecked()) {
    MainPage->setCurrentWidget(TabAvanzado);
    run_->ActivandoDiferido(EditTime->value());
    // QTimer takes its interval as an int of milliseconds, so the product is capped. 5 minutes
    // give 300,000 ms; from 35,792 minutes on, the result is held at 2,147,483,647 ms, close to 25
    // days.
    TimerProcess->setInterval(static_cast<int>(std::min<int64_t>(run_->EditTime * 60000, INT32_MAX)));
    TimerProcess->start();
    ShowRestan();
    for (QLabel* label : {LabelMessages1, LRestan1}) label->setVisible(true);
    // During the wait these controls are off while Cancelar stays enabled, which leaves a way to
    // call the start off. The deferred run does not call ToRun again, so the option boxes count as
    // they stood at this click.
    for (QWidget* w : std::initializer_list<QWidget*>{B_Iniciar015, B_Respaldo011, B_Avanzado, GrupoTiempo})
      w->setEnabled(false);
    TimerMinutos->start();
    return;
  }
  // The access object belongs to this call and outlives StartRun, so it covers the whole closing.
  // When it is refused nothing has been changed and the window stays as it was.
  TExclusiveAccess access(modules_.SistemaFiles);
  if (!access.Acquire(kCierreUsuariosActivosText)) return;
  StartRun(access);
}

// The caller must have acquired `access` and must keep it alive until this returns. The call
// blocks until the closing ends or throws.
void TKelvoCierreForm::StartRun(TExclusiveAccess& access) {
  // The whole window is disabled, so no button or field can act on the run while it works.
  setEnabled(false);
  MainPage->setVisible(false);
  PanelBack->setVisible(true);
  FileACopiar->setText(QString::number(18));
  // Called by the run with each message; the pending file count is read from the run at that
  // moment, so both labels move together.
  run_->OnMensaje = [this](const std::string& message) {
    Mensaje_Uno->setText(Q(message));
    FilesCopiados->setText(QString::number(run_->FilePending));
  };
  try {
    run_->CerrarPeriodo(access);
  } catch (...) {
    // The window is enabled and the options page is back before the error is reported. closing_
    // stays false and the form remains open.
    setEnabled(true);
    PanelBack->setVisible(false);
    MainPage->setVisible(true);
    MainPage->setCurrentWidget(TabBasico);
    HandleApplicationException(std::current_exception());
    return;
  }
  // Set before close(), so that closeEvent lets the window go without a question.
  closing_ = true;
  close();
}

void TKelvoCierreForm::ShowRestan() {
  LRestan1->setText(Q(run_->Restan()));
  LRestan2->setText(Q(run_->Restan()));
}

// Tag 1 is the minute tick, which updates the run's count and the labels. Any other tag means that
// the waiting time is over.
void TKelvoCierreForm::TimerProcessTimer(int tag) {
  if (tag == 1) {
    run_->TimerProcessTimer(1);
    ShowRestan();
    return;
  }
  // A QTimer repeats by default; stopping it here makes the trigger fire once for each deferred
  // start.
  TimerProcess->stop();
  if (!run_->TimerProcessTimer(0)) return;
  // Another station still in: the countdown labels keep counting and the
  // run does not start.
  TExclusiveAccess access(modules_.SistemaFiles);
  if (!access.Acquire(kCierreUsuariosActivosText)) return;
  // Both timers are stopped by now, so no tick touches the labels or asks for a second start while
  // the closing works.
  TimerMinutos->stop();
  run_->CancelarDiferido();
  StartRun(access);
}

// The button has three effects. On the advanced page with a start pending it asks, drops the
// countdown and closes the window; on that page with nothing pending it returns to the options; on
// the options page it closes the window.
void TKelvoCierreForm::B_Cancelar002Click() {
  if (MainPage->currentWidget() == TabAvanzado) {
    if (run_->Diferido()) {
      if (MessageDlg("Esta activado el cierre de período por límite de tiempo.\rSeguro de querer cancelar el "
                     "proceso. Confirme su selección ?",
                     mtConfirmation, mbYes | mbNo) != mrYes) {
        return;
      }
      TimerProcess->stop();
      TimerMinutos->stop();
      run_->CancelarDiferido();
      // The user has just confirmed, so closeEvent must not ask the same thing again.
      closing_ = true;
      close();
      return;
    }
    MainPage->setCurrentWidget(TabBasico);
    return;
  }
  close();
}

void TKelvoCierreForm::closeEvent(QCloseEvent* event) {
  // Closing by the window's title bar arrives here without passing through Cancelar, so a pending
  // start needs its own question. closing_ is tested first and skips it after a finished run or a
  // confirmed cancel.
  if (!closing_ && run_->Diferido() &&
      MessageDlg("Esta activado el procesamiento de diferidos por límite de tiempo \rSeguro de querer cancelar el "
                 "proceso. Confirme su selección ?",
                 mtConfirmation, mbYes | mbNo) != mrYes) {
    // The event is ignored before the timers are touched, so the countdown goes on as if nothing
    // had happened.
    event->ignore();
    return;
  }
  // Closing a widget does not by itself destroy it: a timer left active could still start the
  // closing from a window no longer on screen.
  TimerProcess->stop();
  TimerMinutos->stop();
  TEForm::closeEvent(event);
}

void RegisterCierreForm(TKelvoDataModules& modules, TCierreSteps& steps) {
  TWindowClass window;
  window.Subsystem = 20;
  // The lambda keeps references to the modules and steps, which must outlive the registration and
  // the windows built from it.
  window.Create = [&modules, &steps](const TWindowRequest& request) {
    return new TKelvoCierreForm(modules, steps, request.Owner);
  };
  RegisterWindowClass("TKelvoCierreForm", window);
}
