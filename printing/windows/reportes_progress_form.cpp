/*
 * Shows a small fixed-size progress strip that stays open until its owner sets CloseFormProgress.
 * A close event and reject() both test that one flag, so the owner has to set it before asking the
 * strip to close.
 */
#include "printing/windows/reportes_progress_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TKelvoReportesProgressForm::TKelvoReportesProgressForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoReportesProgressForm"));
  setWindowTitle(QStringLiteral("Espere procesando ...."));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(457, 51);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(4, 4, 4, 4);
  frame->setSpacing(2);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  LabelCaption = new QLabel(QStringLiteral("Leyendo ..."), this);
  LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
  frame->addWidget(ProgressBar1);
  frame->addWidget(LabelCaption);
  // The thin frame the strip keeps without a caption bar.
  setStyleSheet(QStringLiteral("TKelvoReportesProgressForm { border: 1px solid palette(dark); }"));
}

void TKelvoReportesProgressForm::closeEvent(QCloseEvent* event) {
  // An ignored event leaves the window open; a close() made too early has no effect and has to be
  // repeated once the flag is set.
  if (!CloseFormProgress) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}

void TKelvoReportesProgressForm::reject() {
  // Esc reaches a dialog through reject(), so the flag is tested here too.
  if (CloseFormProgress) TEForm::reject();
}
