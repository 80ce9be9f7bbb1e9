/*
 * Runs an adjustment posting behind a small frameless progress window. Showing the window queues
 * the posting on the event loop, the posting reports back into the bar, and once it ends the
 * window closes itself with mrOk or mrCancel, as the posting's OkUpdate flag says. CloseFormUpdate
 * holds the window open until then.
 */
#include "documents/worksheets/unit_update_ajustes_form.h"

#include <QApplication>
#include <algorithm>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/worksheets/adjustment_posting.h"

TKelvoUnitUpdateAjustesForm::TKelvoUnitUpdateAjustesForm(TAdjustmentPosting& posting, QWidget* parent)
    : TEForm(parent), posting_(posting) {
  setObjectName(QStringLiteral("KelvoUnitUpdateAjustesForm"));
  setWindowTitle(QStringLiteral("Actualizando ..."));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  LabelUpdate = new QLabel(QStringLiteral("Espere Actualizando ..."), this);
  LabelUpdate->setObjectName(QStringLiteral("LabelUpdate"));
  ProgressUpdate = new QProgressBar(this);
  ProgressUpdate->setObjectName(QStringLiteral("ProgressUpdate"));
  ProgressUpdate->setMinimumWidth(320);
  layout->addWidget(LabelUpdate);
  layout->addWidget(ProgressUpdate);
  setFixedSize(sizeHint());
}

void TKelvoUnitUpdateAjustesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (started_) return;
  started_ = true;
  ProgressUpdate->setValue(0);
  // Queued rather than called, so this show event returns before the posting takes over the
  // thread.
  QTimer::singleShot(0, this, [this] { Post(); });
}

void TKelvoUnitUpdateAjustesForm::Post() {
  posting_.OnProgress = [this](int32_t position, int32_t maximum) {
    // A maximum of 0 would give the range 0 to 0, which Qt draws as a busy indicator, so it is
    // raised to 1.
    ProgressUpdate->setRange(0, std::max(1, maximum));
    ProgressUpdate->setValue(std::min(position, std::max(1, maximum)));
  };
  try {
    posting_.Run();
  } catch (...) {
    error_ = std::current_exception();
  }
  // The callback captures this window, which the posting outlives.
  posting_.OnProgress = nullptr;
  CloseFormUpdate = true;
  QTimer::singleShot(100, this, [this] { done(posting_.OkUpdate ? mrOk : mrCancel); });
}

void TKelvoUnitUpdateAjustesForm::done(int result) {
  if (!CloseFormUpdate) return;
  TEForm::done(result);
}
