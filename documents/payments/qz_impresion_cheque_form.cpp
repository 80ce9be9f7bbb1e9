/*
 * Builds the dialog with its three buttons, wires each button and its function key to the same
 * action, and drives the printing. F2 runs F2Execute, which leaves the dialog open whether or not
 * the cheque printed; F3 and F10 run Salir, which closes it. SourceMonto and LocalPrint must be
 * set before F2 is used. The printer object's connected flag carries success or failure from one
 * printing step to the next.
 */
#include "documents/payments/qz_impresion_cheque_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt_service.h"
#include "core/widgets/kelvo_prop.h"

namespace {

QPushButton* ChequeButton(QWidget* parent, const char* name, const QString& caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  SetComponentTag(button, tag);
  return button;
}

}  // namespace

TqzImpresionChequeForm::TqzImpresionChequeForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("qzImpresionChequeForm"));
  setWindowTitle(QStringLiteral("Impresión de Cheques"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Introduzca el cheque en la bandeja de impresión del equipo "), this));
  layout->addWidget(new QLabel(QStringLiteral("Presione el botón de Aceptar para imprimir el Cheque"), this));
  auto* buttons = new QHBoxLayout;
  B_F2 = ChequeButton(this, "B_F2", QStringLiteral("F2-&Aceptar"), 0);
  B_F3 = ChequeButton(this, "B_F3", QStringLiteral("F3-&No Imprimir"), 1);
  B_F10 = ChequeButton(this, "B_F10", QStringLiteral("F10-&Cancelar"), 2);
  buttons->addStretch(1);
  for (QPushButton* b : {B_F2, B_F3, B_F10}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(B_F2, &QPushButton::clicked, this, [this] { F2Execute(); });
  connect(B_F3, &QPushButton::clicked, this, [this] { Salir(1); });
  connect(B_F10, &QPushButton::clicked, this, [this] { Salir(2); });
  const struct {
    int Key;
    std::function<void()> Run;
  } keys[] = {{2, [this] { F2Execute(); }}, {3, [this] { Salir(1); }}, {10, [this] { Salir(2); }}};
  for (const auto& k : keys) {
    QAction* action = FunctionKeyAction(k.Key);
    if (action == nullptr) continue;
    action->setEnabled(true);
    // Drops handlers already connected to the action, which would otherwise run along with this
    // one on the same key press.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    connect(action, &QAction::triggered, this, k.Run);
  }
}

void TqzImpresionChequeForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  B_F2->setFocus();
}

void TqzImpresionChequeForm::Salir(uint8_t tag) {
  OkPrint = tag;
  done(tag == 2 ? mrCancel : mrOk);
}

void TqzImpresionChequeForm::F2Execute() {
  if (LocalPrint == nullptr) return;
  TChequeSlipPrinter& p = *LocalPrint;
  p.InicializarSlip();
  // Each step runs only while the printer still reports a connection, so the first failure skips
  // the rest. The flag is tested again after CancelarSlip, so failing to release the document also
  // counts as a failed print.
  if (p.OkConnected()) p.ImprimirCheque(SourceMonto);
  if (p.OkConnected()) p.CancelarSlip();
  if (p.OkConnected()) {
    B_F3->setText(QStringLiteral("F3-&Salir"));
    B_F3->setFocus();
    return;
  }
  p.CancelarSlip();
  MessageDlg("El cheque no se puede imprimir. Intente de nuevo o cancele la operación.", mtWarning, mbOK);
  // The failure left the flag false; it is raised again for the next F2.
  p.SetOkConnected(true);
}
