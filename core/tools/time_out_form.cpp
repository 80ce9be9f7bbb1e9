/*
 * Counts an inactivity limit down on screen, one second per timer tick, and runs the given action
 * when it reaches the end. ShowTimeOut creates the single dialog and records it in TimeOutForm;
 * the destructor clears that pointer. Closing by the button destroys the dialog, and its timer
 * with it, without running the action.
 */
#include "core/tools/time_out_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"

TTimeOutForm* TimeOutForm = nullptr;

TTimeOutForm::TTimeOutForm(std::function<void()> on_expiry, QWidget* parent)
    : QDialog(parent), on_expiry_(std::move(on_expiry)) {
  setObjectName("TimeOutForm");
  setWindowTitle("Aplicación inactiva");
  // Closing frees the dialog, so it must be created with new, as ShowTimeOut does.
  setAttribute(Qt::WA_DeleteOnClose);
  TimeRemain = Settings()._MASTERTIMEREMAIN;
  auto* first = new QLabel("La Aplicación será cerrada por encontrarse inactiva.", this);
  auto* second = new QLabel("Presione cancelar para continuar dentro del sistema.", this);
  LabelRemain = new QLabel(QString::fromStdString(Format("%3d", {TimeRemain})), this);
  LabelRemain->setObjectName("LabelRemain");
  B_Cancelar = new QPushButton("&Cancelar", this);
  B_Cancelar->setObjectName("B_Cancelar");
  auto* count = new QHBoxLayout;
  count->addWidget(new QLabel("Quedan", this));
  count->addWidget(LabelRemain);
  count->addWidget(new QLabel("Segundos.", this));
  count->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addLayout(count);
  layout->addWidget(B_Cancelar, 0, Qt::AlignRight);
  Clock = new QTimer(this);
  Clock->setInterval(1000);
  connect(Clock, &QTimer::timeout, this, &TTimeOutForm::Tick);
  connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::close);
  Clock->start();
}

TTimeOutForm::~TTimeOutForm() {
  // A dialog built directly, not through ShowTimeOut, must not clear the pointer to another one.
  if (TimeOutForm == this) TimeOutForm = nullptr;
}

void TTimeOutForm::Tick() {
  if (TimeElapsed >= TimeRemain) return;
  // With TimeRemain 3 the label goes 2, 1, 0, and the action runs on the third tick.
  ++TimeElapsed;
  LabelRemain->setText(QString::fromStdString(Format("%3d", {TimeRemain - TimeElapsed})));
  if (TimeElapsed < TimeRemain) return;
  Clock->stop();
  // Copied before close(), which hands the dialog over for deletion, so the call does not depend
  // on the member.
  std::function<void()> expiry = on_expiry_;
  close();
  if (expiry) expiry();
}

TTimeOutForm* ShowTimeOut(std::function<void()> on_expiry) {
  // The countdown already there keeps its own action; the one passed now is dropped.
  if (TimeOutForm != nullptr) return TimeOutForm;
  TimeOutForm = new TTimeOutForm(std::move(on_expiry));
  TimeOutForm->show();
  return TimeOutForm;
}
