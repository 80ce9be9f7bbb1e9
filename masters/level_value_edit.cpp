/*
 * Makes a number edit with its decimals, upper limit, sign rule and percent mode already set; the
 * parent, when there is one, owns and deletes it.
 */
#include "masters/level_value_edit.h"

#include "core/widgets/kelvo_number_edit.h"

TKelvoNumberEdit* NewLevelValueEdit(QWidget* parent, const QString& name, const QString& hint) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  edit->setToolTip(hint);
  edit->setAlignment(Qt::AlignRight);
  TKelvoNumberObject& range = edit->KelvoNumberObject();
  range.SetDecimales(2);
  range.SetMaxValor(Currency::FromInteger(999999999999));
  range.NNegative = true;
  edit->SetPorcent(Ambos);
  edit->resize(120, 22);
  return edit;
}
