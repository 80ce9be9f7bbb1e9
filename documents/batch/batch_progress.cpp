/*
 * Shows how far a long run has got. Follow wraps the panel in a callback that opens it at position
 * 0 and then moves the bar; THide takes it away at the end.
 */
#include "documents/batch/batch_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TBatchProgress::TBatchProgress(QWidget* parent) : QFrame(parent) {
  setObjectName("PanelProgress");
  setFrameShape(QFrame::Panel);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  LabelUpdate = new QLabel(this);
  LabelUpdate->setObjectName("LabelUpdate");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  layout->addWidget(LabelUpdate);
  layout->addWidget(ProgressBar1);
  hide();
}

void TBatchProgress::Start(const std::string& caption, int count) {
  LabelUpdate->setText(QString::fromStdString(caption));
  // With a range of 0 to 0 Qt shows a busy bar, so an empty run gets one step.
  ProgressBar1->setRange(0, count > 0 ? count : 1);
  ProgressBar1->setValue(0);
  QWidget* owner = parentWidget();
  // A parent 1000 wide gives a panel 650 wide, placed 175 from the left. The parent must exist.
  resize(owner->width() * 65 / 100, sizeHint().height());
  move((owner->width() - width()) / 2, (owner->height() - height()) / 2);
  show();
  raise();
  repaint();
}

void TBatchProgress::Step(int position) {
  ProgressBar1->setValue(position);
  repaint();
}

std::function<void(int, int)> TBatchProgress::Follow(const std::string& caption) {
  // The callback holds this panel's pointer, so the panel must outlive it.
  return [this, caption](int position, int count) {
    if (position == 0) Start(caption, count);
    Step(position);
  };
}
