/*
 * Runs one posting behind a modal progress window and turns its outcome into the dialog's result.
 * Showing the window resets the bars and queues the run for the event loop, so the window can
 * appear first. Whether the run returns or throws, closing is then allowed and a single-shot timer
 * ends the dialog with mrOk or mrCancel, taken from the run's OkUpdate. Until then both ways of
 * closing, closeEvent and reject, are refused through CloseFormUpdate.
 */
#include "documents/posting/unit_update_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/widgets/keyboard_entry.h"
#include "documents/posting/posting_run.h"

TKelvoUnitUpdateForm* KelvoUnitUpdateForm = nullptr;

TKelvoUnitUpdateForm::TKelvoUnitUpdateForm(std::unique_ptr<PostingRun> run, QWidget* parent)
    : TEForm(parent), run_(std::move(run)) {
  KelvoUnitUpdateForm = this;
  // Keys typed while the posting runs are for the window that follows it.
  SetHoldsNoKeys(this, true);
  setObjectName("KelvoUnitUpdateForm");
  setWindowTitle("Actualizando ...");
  setFixedSize(360, 110);
  auto* layout = new QVBoxLayout(this);
  LabelEspere = new QLabel("Espere Actualizando ...", this);
  LabelEspere->setObjectName("LabelEspere");
  UpdateAnimate = new QProgressBar(this);
  UpdateAnimate->setObjectName("UpdateAnimate");
  UpdateAnimate->setTextVisible(false);
  UpdateAnimate->setRange(0, 1);
  ProgressUpdate = new QProgressBar(this);
  ProgressUpdate->setObjectName("ProgressUpdate");
  layout->addWidget(LabelEspere);
  layout->addWidget(UpdateAnimate);
  layout->addWidget(ProgressUpdate);
  MTimer = new QTimer(this);
  MTimer->setObjectName("MTimer");
  MTimer->setInterval(100);
  MTimer->setSingleShot(true);
  connect(MTimer, &QTimer::timeout, this, [this] { done(run_->OkUpdate ? mrOk : mrCancel); });
  run_->OnProgress = [this](int32_t position, int32_t range) {
    ProgressUpdate->setRange(0, range);
    // QProgressBar ignores a value outside its range, so the position is capped: 12 of 10 shows as
    // 10 instead of leaving the bar where it was.
    ProgressUpdate->setValue(std::min(position, range));
  };
}

TKelvoUnitUpdateForm::~TKelvoUnitUpdateForm() {
  // Cleared only if it still points here, since a window made later has already put its own
  // address in it.
  if (KelvoUnitUpdateForm == this) KelvoUnitUpdateForm = nullptr;
}

void TKelvoUnitUpdateForm::FormShowNVisible() {
  CloseFormUpdate = false;
  ProgressUpdate->setValue(0);
  UpdateAnimate->setRange(0, 0);  // busy
  if (!derived_) run_->DeriveSwitches();
  derived_ = true;
}

void TKelvoUnitUpdateForm::FormActivate() {
  if (run_->HasRun()) return;
  try {
    run_->Run();
  } catch (const std::exception& error) {
    Error = std::current_exception();
    ErrorText = QString::fromStdString(error.what());
  } catch (...) {
    Error = std::current_exception();
  }
  DisposeResource();
}

void TKelvoUnitUpdateForm::DisposeResource() {
  UpdateAnimate->setRange(0, 1);
  CloseFormUpdate = true;
  MTimer->start();
}

void TKelvoUnitUpdateForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  FormShowNVisible();
  // The run starts once the window is on screen and the modal loop runs.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TKelvoUnitUpdateForm::closeEvent(QCloseEvent* event) {
  if (!CloseFormUpdate) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}

// Escape reaches a QDialog through reject() without a close event, so the check in closeEvent
// alone would not hold the window open.
void TKelvoUnitUpdateForm::reject() {
  if (CloseFormUpdate) TEForm::reject();
}
