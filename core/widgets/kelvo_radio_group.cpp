/*
 * Keeps each button's id in the group equal to its item's index, so the checked id serves directly
 * as ItemIndex and the clicked id as the argument of Clicked.
 */
#include "core/widgets/kelvo_radio_group.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

TKelvoRadioGroup::TKelvoRadioGroup(QWidget* parent) : QGroupBox(parent), buttons_(new QButtonGroup(this)) {
  new QVBoxLayout(this);
  // idClicked follows clicks, not setChecked, so SetItemIndex does not emit Clicked.
  connect(buttons_, &QButtonGroup::idClicked, this, &TKelvoRadioGroup::Clicked);
}

void TKelvoRadioGroup::SetItems(const QStringList& items) {
  // buttons() returns a list of its own, so removing from the group while looping is fine.
  for (QAbstractButton* button : buttons_->buttons()) {
    buttons_->removeButton(button);
    delete button;
  }
  items_ = items;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    buttons_->addButton(button, i);
    layout()->addWidget(button);
  }
}

int TKelvoRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

void TKelvoRadioGroup::SetItemIndex(int index) {
  QAbstractButton* button = buttons_->button(index);
  if (button != nullptr) {
    // Any index without a button, such as -1 or 3 among three items, clears the choice instead.
    button->setChecked(true);
  } else if (QAbstractButton* checked = buttons_->checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for that
    // one step.
    buttons_->setExclusive(false);
    checked->setChecked(false);
    buttons_->setExclusive(true);
  }
}

void TKelvoRadioGroup::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(event->button(), event->position().toPoint());
  QGroupBox::mousePressEvent(event);
}
