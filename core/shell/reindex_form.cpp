/*
 * Builds the maintenance window, turns its check boxes into a TMaintenanceSelection and shows the
 * progress of the run. The buttons and the automatic countdown meet in Marcar026Click, which stops
 * the clocks and then acts on the button's tag. Iniciar passes the selection to maintenance_,
 * which holds this window as its TMaintenanceView and can report through ShowPanel, SetCounter,
 * StepProgress and the others. The tag of ReindexClock records which phase of the countdown comes
 * next, and ActiveClose makes a successful run close the window.
 */
#include "core/shell/reindex_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_prop.h"

namespace {

constexpr int kFirstTick = 1000;    // ms before the countdown appears
constexpr int kCountdown = 10000;   // ms of countdown before the run
constexpr int kClockMargin = 40;    // the clock panel is this much smaller than the list

// Stored as component tags on the buttons and read back by the switch in Marcar026Click, so both
// places must agree.
enum TButtonTag { kMarcar = 0, kDesmarcar = 1, kIniciar = 2, kSalir = 3 };

}  // namespace

// maintenance_ takes the view reference while the widget pointers are still null; the body creates
// them before a button can start a run.
TKelvoReindexForm::TKelvoReindexForm(bool mark_empty, TSistemaFiles& sistema, TInventarioFiles& inventario,
                                     QWidget* owner)
    : TEForm(owner),
      MarkEmpty(mark_empty),
      maintenance_(std::make_unique<TFileMaintenance>(sistema, inventario, static_cast<TMaintenanceView&>(*this))) {
  setObjectName("KelvoReindexForm");
  setWindowTitle("Mantenimiento de Archivos");
  ListFiles = new QListWidget(this);
  ListFiles->setObjectName("ListFiles");

  // Takes the member pointer by reference in order to fill it. The click handler then captures a
  // copy of the pointer, so it must be connected after the button is created.
  auto button = [this](QPushButton*& target, const char* name, const char* caption, int tag) {
    target = new QPushButton(QString::fromUtf8(caption), this);
    target->setObjectName(name);
    // Keeps Enter elsewhere in the dialog from pressing one of these buttons, which could start a
    // run.
    target->setAutoDefault(false);
    SetComponentTag(target, tag);
    connect(target, &QPushButton::clicked, this, [this, target] { Marcar026Click(target); });
  };
  button(Marcar026, "Marcar026", "&Marcar Todas", kMarcar);
  button(Desmarcar010, "Desmarcar010", "&Desmarcar", kDesmarcar);
  button(B_Iniciar015, "B_Iniciar015", "&Iniciar", kIniciar);
  button(B_Cancelar005, "B_Cancelar005", "&Salir", kSalir);
  CheckOptimizar = new QCheckBox("Optimizar Archivos", this);
  CheckOptimizar->setObjectName("CheckOptimizar");
  Check_Asociado = new QCheckBox(QString::fromUtf8("Código Unico Asociado"), this);
  Check_Asociado->setObjectName("Check_Asociado");
  Check_Asociado->setToolTip(QString::fromUtf8("Reconstruir código único asociado"));

  auto* checks = new QHBoxLayout;
  checks->addWidget(CheckOptimizar);
  checks->addWidget(Check_Asociado);
  checks->addStretch();
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {Marcar026, Desmarcar010, B_Iniciar015, B_Cancelar005}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListFiles);
  layout->addLayout(checks);
  layout->addLayout(buttons);

  // The progress panel lies over the list while a run is in progress.
  PanelBack = new QFrame(this);
  PanelBack->setObjectName("PanelBack");
  PanelBack->setFrameShape(QFrame::Panel);
  PanelBack->setAutoFillBackground(true);
  Mensaje_Uno = new QLabel(PanelBack);
  Mensaje_Uno->setObjectName("Mensaje_Uno");
  auto* total_label = new QLabel("Total Archivos", PanelBack);
  FileACopiar = new QLabel(PanelBack);
  FileACopiar->setObjectName("FileACopiar");
  ProgressBarFiles = new QProgressBar(PanelBack);
  ProgressBarFiles->setObjectName("ProgressBarFiles");
  auto* panel_layout = new QVBoxLayout(PanelBack);
  panel_layout->addWidget(Mensaje_Uno);
  auto* total_row = new QHBoxLayout;
  total_row->addWidget(total_label);
  total_row->addWidget(FileACopiar);
  total_row->addStretch();
  panel_layout->addLayout(total_row);
  panel_layout->addWidget(ProgressBarFiles);
  PanelBack->hide();

  PanelClock = new QFrame(this);
  PanelClock->setObjectName("PanelClock");
  PanelClock->setFrameShape(QFrame::Box);
  PanelClock->setAutoFillBackground(true);
  LabelSegundos = new QLabel(PanelClock);
  LabelSegundos->setObjectName("LabelSegundos");
  LabelSegundos->setAlignment(Qt::AlignCenter);
  QFont big = LabelSegundos->font();
  // Four times the default size: a 9 point font becomes 36 points.
  big.setPointSize(big.pointSize() * 4);
  LabelSegundos->setFont(big);
  auto* clock_layout = new QVBoxLayout(PanelClock);
  clock_layout->addWidget(LabelSegundos);
  PanelClock->hide();

  ReindexClock = new QTimer(this);
  ReindexClock->setObjectName("ReindexClock");
  // The timer is only prepared here; it starts when the ReindexClock property is set to true.
  ReindexClock->setInterval(kFirstTick);
  SetComponentTag(ReindexClock, 0);
  connect(ReindexClock, &QTimer::timeout, this, &TKelvoReindexForm::ReindexClockTimer);
  ClockTimer = new QTimer(this);
  ClockTimer->setObjectName("ClockTimer");
  ClockTimer->setInterval(1000);
  connect(ClockTimer, &QTimer::timeout, this, &TKelvoReindexForm::ClockTimerSecondChange);

  // With MarkEmpty the list stays empty, so Iniciar copies no check marks and the selection's
  // groups keep their initial values.
  if (!MarkEmpty) LoadGroups();
  resize(460, 380);
}

TKelvoReindexForm::~TKelvoReindexForm() = default;

void TKelvoReindexForm::FormCreate() {
  TEForm::FormCreate();
  TimeElapsed = 0;
  TimeRemain = 10;
}

void TKelvoReindexForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Read at each showing and not in the constructor, so the box follows the setting as it is when
  // the window appears.
  Check_Asociado->setVisible(Settings().ActiveCodigoUnico);
}

void TKelvoReindexForm::LoadGroups() {
  ListFiles->clear();
  // The leading :: reaches the free function that returns the captions; the plain name would find
  // this member. Row order matters, because Iniciar takes row i as group i.
  for (const std::string& caption : ::LoadGroups()) {
    auto* item = new QListWidgetItem(QString::fromStdString(caption), ListFiles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

bool TKelvoReindexForm::ReindexClockEnabled() const { return ReindexClock->isActive(); }

// Enabling a clock that is already running starts its current interval over.
void TKelvoReindexForm::SetReindexClockEnabled(bool enabled) {
  if (enabled) {
    ReindexClock->start();
  } else {
    ReindexClock->stop();
  }
}

void TKelvoReindexForm::DeactiveClock() {
  ReindexClock->stop();
  PanelClock->hide();
  ClockTimer->stop();
}

void TKelvoReindexForm::Marcar026Click(QObject* sender) {
  // Comes before the switch so that the clock panel is gone before a run begins, also when the
  // countdown itself pressed the button.
  DeactiveClock();
  switch (ComponentTag(sender)) {
    case kMarcar:
    case kDesmarcar:
      for (int i = 0; i < ListFiles->count(); ++i)
        ListFiles->item(i)->setCheckState(ComponentTag(sender) == kMarcar ? Qt::Checked : Qt::Unchecked);
      break;
    case kSalir:
      close();
      break;
    case kIniciar:
      Iniciar();
      break;
    default:
      break;
  }
}

void TKelvoReindexForm::Iniciar() {
  TMaintenanceSelection selection;
  // Bounded by both the list and kMaintenanceGroups, so a longer list cannot write past Groups and
  // a shorter one leaves the remaining groups at their initial values.
  for (int i = 0; i < ListFiles->count() && i < kMaintenanceGroups; ++i)
    selection.Groups[i] = ListFiles->item(i)->checkState() == Qt::Checked;
  selection.Optimizar = CheckOptimizar->isChecked();
  selection.CodigoUnico = Check_Asociado->isChecked();
  try {
    // A false answer ends quietly: no success message, and the window stays open.
    if (!maintenance_->Iniciar(selection)) return;
  } catch (...) {
    // The error goes to the application's common handler instead of escaping through the Qt slot;
    // the window stays open for another try.
    HandleApplicationException(std::current_exception());
    return;
  }
  MessageDlg("Operación concluida con éxito.", mtInformation, mbOK);
  // ActiveClose is set when the countdown panel appears, so a run started without it leaves the
  // window open.
  if (ActiveClose) done(mrOk);
}

// One timer serves both phases, told apart by its tag: the first firing shows the panel and rearms
// the timer, the second starts the run.
void TKelvoReindexForm::ReindexClockTimer() {
  if (ComponentTag(ReindexClock) == 0) {
    ReindexClock->stop();
    ReindexClock->setInterval(kCountdown);
    SetComponentTag(ReindexClock, 1);
    const QRect list = ListFiles->geometry();
    // A list 300 high gives a side of 260; one of 40 or less gives 0 instead of a negative size.
    const int side = std::max(0, list.height() - kClockMargin);
    // Half the side is taken from the list's centre: with the centre at x = 230 and a side of 260,
    // the panel starts at x = 100.
    PanelClock->setGeometry(list.center().x() - side / 2, list.center().y() - side / 2, side, side);
    PanelClock->show();
    PanelClock->raise();
    ActiveClose = true;
    ClockTimer->start();
    ReindexClock->start();
    return;
  }
  ReindexClock->stop();
  // Goes through the button so that an automatic run follows the same path as a user's press,
  // including DeactiveClock.
  B_Iniciar015->click();
}

void TKelvoReindexForm::ClockTimerSecondChange() {
  // Counted before it is shown, so the first tick gives 10 - 1 = 9. Until that tick the label has
  // no text.
  ++TimeElapsed;
  LabelSegundos->setText(QString::asprintf("%2d", TimeRemain - TimeElapsed));
}

void TKelvoReindexForm::ShowPanel(bool visible) {
  if (visible) {
    // The list's geometry is copied at each showing, since the window may have been resized since
    // the last run.
    PanelBack->setGeometry(ListFiles->geometry());
    PanelBack->raise();
  }
  PanelBack->setVisible(visible);
}

void TKelvoReindexForm::SetMessage(const std::string& text) { Mensaje_Uno->setText(QString::fromStdString(text)); }

void TKelvoReindexForm::SetCounter(int total) { FileACopiar->setText(QString::number(total)); }

void TKelvoReindexForm::SetProgress(int maximum, int position) {
  // The maximum goes first because QProgressBar ignores a value outside its range: going from a
  // maximum of 10 to 50, a position of 30 set first would be lost.
  ProgressBarFiles->setMaximum(maximum);
  ProgressBarFiles->setValue(position);
}

void TKelvoReindexForm::StepProgress() {
  // Further steps at the maximum are ignored, so surplus calls leave the bar full.
  if (ProgressBarFiles->value() < ProgressBarFiles->maximum()) ProgressBarFiles->setValue(ProgressBarFiles->value() + 1);
}

void TKelvoReindexForm::ProcessMessages() {
  // The run occupies the GUI thread, so the labels are painted at once instead of waiting for the
  // event loop.
  Mensaje_Uno->repaint();
  FileACopiar->repaint();
  // User input is held back, so a click cannot start a second run or close the window from inside
  // this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void RegisterReindexForm(TSistemaFiles& sistema, TInventarioFiles& inventario) {
  TWindowClass window;
  window.Subsystem = 4;
  // The data modules are captured by reference and used at each opening. Windows made here pass
  // false for mark_empty, so they open with the groups listed and checked.
  window.Create = [&sistema, &inventario](const TWindowRequest& request) {
    return new TKelvoReindexForm(false, sistema, inventario, request.Owner);
  };
  RegisterWindowClass("TKelvoReindexForm", window);
}
