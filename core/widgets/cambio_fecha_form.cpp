/*
 * Lets the user replace the working date held in the settings. Each showing loads the field from
 * FechaSistema, and only an accepted date is written back, so cancelling leaves the setting as it
 * was. Accepting goes through CheckFecha, which restores the field and reports the problem when
 * the text is refused.
 */
#include "core/widgets/cambio_fecha_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/widgets/kelvo_date_edit.h"

namespace {

constexpr int kFechaNoValida = 33;
constexpr int kFullDateLength = 10;

}  // namespace

TCambio_Fecha::TCambio_Fecha(QWidget* parent) : TEForm(parent) {
  setWindowTitle("Cambio de Fecha");
  auto* label = new QLabel("Fecha del Sistema :", this);
  Fecha_Sistema = new TKelvoDateEdit(this);
  Fecha_Sistema->setObjectName("Fecha_Sistema");
  label->setBuddy(Fecha_Sistema);
  Fecha_Sistema->installEventFilter(this);
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Cancelar002 = new QPushButton("&Cancelar", this);
  B_Cancelar002->setObjectName("B_Cancelar002");
  for (QPushButton* button : {B_Aceptar001, B_Cancelar002}) button->setAutoDefault(false);
  connect(B_Aceptar001, &QPushButton::clicked, this, &TCambio_Fecha::B_Aceptar001Click);
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { done(mrCancel); });

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(Fecha_Sistema);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Cancelar002);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

void TCambio_Fecha::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Done at each showing, not just at creation, so a text left from a cancelled change does not
  // reappear.
  FormActivate();
}

void TCambio_Fecha::FormActivate() { Fecha_Sistema->setText(QString::fromStdString(Settings().FechaSistema)); }

bool TCambio_Fecha::FormEventFilter(QObject* watched, QEvent* event) {
  // The event is still passed to the base class, so the field's own handling of the focus loss is
  // not cut off here.
  if (watched == Fecha_Sistema && event->type() == QEvent::FocusOut) Fecha_SistemaExit();
  return TEForm::FormEventFilter(watched, event);
}

void TCambio_Fecha::Fecha_SistemaExit() {
  if (Fecha_Sistema->text().isEmpty()) FormActivate();
}

void TCambio_Fecha::CheckFecha(bool& ok) {
  // Leaves ok as the caller set it. B_Aceptar001Click starts with false, so nothing is accepted on
  // this path.
  if (B_Cancelar002->hasFocus()) return;
  ok = true;
  const QString text = Fecha_Sistema->text().trimmed();
  TDateTime date = 0;
  // The length is tested first: "1/2/24" has six characters and is refused even if it could be
  // read as a date. The parsed date only proves validity; the text is what gets stored.
  if (text.size() < kFullDateLength || !TryStrToDate(text.toStdString(), date)) {
    ok = false;
    FormActivate();
    UsersMessage(kFechaNoValida);
  }
}

void TCambio_Fecha::B_Aceptar001Click() {
  bool ok = false;
  CheckFecha(ok);
  if (!ok) return;
  // Trimmed as in CheckFecha, so the stored text is the one that was examined, cut to ten
  // characters.
  Settings().FechaSistema = Utf8Left(Fecha_Sistema->text().trimmed().toStdString(), kFullDateLength);
  done(mrOk);
}
