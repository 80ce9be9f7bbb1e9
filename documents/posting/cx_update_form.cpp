/*
 * Posts a ledger queue behind a small progress window, by one of two routes. Shown modally, the
 * show event defers FormActivate to the event loop; it posts, keeps an exception in Failure and
 * starts a timer whose tick ends the dialog with the poster's result. PostShown instead posts
 * inside the call and lets the exception through. Both routes set posted_, and closing_allowed_
 * refuses a close until the posting has ended.
 */
#include "documents/posting/cx_update_form.h"

#include <algorithm>

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/posting/ledger_queue_poster.h"

TFormUpdate::TFormUpdate(std::unique_ptr<LedgerQueuePoster> poster, QWidget* parent)
    : TEForm(parent), poster_(std::move(poster)) {
  setObjectName("FormUpdate");
  setWindowTitle("Actualizando ...");
  setFixedSize(360, 90);
  auto* layout = new QVBoxLayout(this);
  LabelUpdate = new QLabel("Espere Actualizando ...", this);
  LabelUpdate->setObjectName("LabelUpdate");
  PBarUpdate = new QProgressBar(this);
  PBarUpdate->setObjectName("PBarUpdate");
  layout->addWidget(LabelUpdate);
  layout->addWidget(PBarUpdate);
  MTimer = new QTimer(this);
  MTimer->setObjectName("MTimer");
  MTimer->setInterval(100);
  MTimer->setSingleShot(true);
  connect(MTimer, &QTimer::timeout, this, [this] { done(poster_->OkUpdate ? mrOk : mrCancel); });
  poster_->OnProgress = [this](int32_t position, int32_t range) {
    PBarUpdate->setRange(0, range);
    PBarUpdate->setValue(std::min(position, range));
    if (isVisible()) PBarUpdate->repaint();  // no event loop may run meanwhile
  };
}

TFormUpdate::~TFormUpdate() = default;

void TFormUpdate::FormActivate() {
  if (posted_) return;
  posted_ = true;
  LabelUpdate->repaint();
  try {
    poster_->ActualizarTransacciones();
  } catch (...) {
    // An exception must not leave a callback run by Qt's event loop, so it is kept here and the
    // timer still closes the window.
    Failure = std::current_exception();
  }
  closing_allowed_ = true;
  MTimer->start();
}

bool TFormUpdate::PostShown() {
  posted_ = true;  // the activation's own posting does nothing now
  // The destructor also runs when the posting throws, so the window is hidden before the caller
  // handles the error.
  struct THide {
    TFormUpdate& form;
    ~THide() {
      form.closing_allowed_ = true;
      form.hide();
    }
  } hide_after{*this};
  show();
  LabelUpdate->repaint();
  PBarUpdate->repaint();
  return poster_->ActualizarTransacciones();
}

void TFormUpdate::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The queue starts once the window is on screen and the modal loop runs.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TFormUpdate::closeEvent(QCloseEvent* event) {
  if (!closing_allowed_) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}

void TFormUpdate::reject() {
  if (closing_allowed_) TEForm::reject();
}
