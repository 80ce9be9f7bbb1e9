/*
 * Edits margins and discounts for six price levels, with values_ standing between the table and
 * the widgets. LoadData runs from table to values_ to widgets, and SaveData takes the same path
 * back. The widgets are built once in the constructor, but their places and visibility are settled
 * at each show, because they depend on the price settings. HasShow records that the window has
 * been shown since the last CleanForm.
 */
#include "masters/utilidad_descuento_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "masters/level_value_edit.h"

TKelvoUtilidadDescuento::TKelvoUtilidadDescuento(QWidget* parent) : TEForm(parent) {
  setObjectName("KelvoUtilidadDescuento");
  setWindowTitle("Utilidad y Descuento");
  utilidad_group_ = new QGroupBox("Utilidad", this);
  utilidad_group_->setObjectName("GroupBox2");
  utilidad_group_->setGeometry(6, 6, 240, 217);
  descuento_group_ = new QGroupBox("Descuentos", this);
  descuento_group_->setObjectName("GroupBox3");
  descuento_group_->setGeometry(252, 6, 310, 217);
  for (int i = 0; i < 6; ++i) {
    const QString n = QString::number(i + 1);
    utilidad_labels_[i] = new QLabel("Utilidad " + n + " :", utilidad_group_);
    utilidad_labels_[i]->resize(90, 16);
    utilidad_[i] = NewLevelValueEdit(utilidad_group_, "Utilidad" + n, "Indique Utilidad sobre el costo");
    // Read once, when the form is built, and applied to the margins only; a later change of the
    // setting does not reach this instance.
    if (Settings().AlwaysPorcUtilidad) utilidad_[i]->SetPorcent(Porcentaje);
    descuento_labels_[i] = new QLabel("Descuento " + n + " :", descuento_group_);
    descuento_labels_[i]->resize(96, 16);
    descuento_[i] = NewLevelValueEdit(descuento_group_, "Descuento" + n, "Indique descuento");
    activo_[i] = new QCheckBox("Activo", descuento_group_);
    activo_[i]->setObjectName("CheckBox" + n);
    activo_[i]->setToolTip("Marcar descuento activo");
    activo_[i]->resize(70, 20);
  }
  aceptar_ = new QPushButton("&Aceptar", this);
  aceptar_->setObjectName("B_Aceptar001");
  aceptar_->resize(110, 28);
  // Only closes the dialog. The entries stay in the widgets until the owner calls SaveData.
  connect(aceptar_, &QPushButton::clicked, this, [this] { done(mrOk); });
  // Comes after the widgets exist, and CleanForm last, because ShowValues goes through all six of
  // each kind.
  FormCreate();
  CleanForm();
}

TKelvoUtilidadDescuento::~TKelvoUtilidadDescuento() = default;

void TKelvoUtilidadDescuento::ShowValues() {
  for (int i = 0; i < 6; ++i) {
    utilidad_[i]->setText(QString::fromStdString(values_.Utilidad[i]));
    descuento_[i]->setText(QString::fromStdString(values_.Descuento[i]));
    activo_[i]->setChecked(values_.Activo[i]);
  }
}

void TKelvoUtilidadDescuento::ReadValues() {
  // Reads all six levels, hidden ones too. Their widgets still hold what ShowValues put there, so
  // a save hands those values back instead of blanks.
  for (int i = 0; i < 6; ++i) {
    values_.Utilidad[i] = utilidad_[i]->text().toStdString();
    values_.Descuento[i] = descuento_[i]->text().toStdString();
    values_.Activo[i] = activo_[i]->isChecked();
  }
}

void TKelvoUtilidadDescuento::LoadData(nuxtor::TDataSet& table) {
  values_.LoadData(table);
  ShowValues();
}

void TKelvoUtilidadDescuento::SaveData(nuxtor::TDataSet& table, uint32_t& bits) {
  ReadValues();
  values_.SaveData(table, bits);
}

void TKelvoUtilidadDescuento::CleanForm() {
  values_.CleanForm();
  ShowValues();
  // Lowered so that the next record does not inherit the shown mark of this one.
  HasShow = false;
}

void TKelvoUtilidadDescuento::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The rows are spaced by the real height of an edit, so the layout is worked out here rather
  // than in the constructor.
  const TUtilidadLayout layout = UtilidadRowLayout(Settings().PreciosInv, utilidad_[0]->height());
  // Starts true only when the margin group can take focus. The first visible margin gets it and
  // lowers the flag, so later rows leave the focus alone.
  bool no_focus = utilidad_group_->isEnabled();
  for (int i = 0; i < 6; ++i) {
    const TLevelRow& margin = layout.Margins[i];
    const TLevelRow& discount = layout.Discounts[i];
    for (QWidget* control : std::initializer_list<QWidget*>{utilidad_labels_[i], utilidad_[i]}) {
      control->setVisible(margin.Visible);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{descuento_labels_[i], descuento_[i], activo_[i]}) {
      control->setVisible(discount.Visible);
    }
    // Small offsets line up the texts of a row: for Top 20 the label stands at 23, the edit at 20
    // and the check box at 21.
    utilidad_labels_[i]->move(8, margin.Top + 3);
    utilidad_[i]->move(104, margin.Top);
    descuento_labels_[i]->move(8, discount.Top + 3);
    descuento_[i]->move(108, discount.Top);
    activo_[i]->move(234, discount.Top + 1);
    if (margin.Visible) {
      utilidad_[i]->setToolTip(QString::fromStdString(margin.Hint));
      descuento_[i]->setToolTip(QString::fromStdString(discount.Hint));
      if (no_focus) {
        utilidad_[i]->setFocus();
        no_focus = false;
      }
    }
  }
  for (QGroupBox* group : {utilidad_group_, descuento_group_}) group->resize(group->width(), layout.GroupHeight);
  // Measured from the bottom of the margin group, so it must follow the resize above.
  aceptar_->move(452, utilidad_group_->geometry().bottom() + 10);
  setFixedSize(568, layout.WindowHeight);
  HasShow = true;
}
