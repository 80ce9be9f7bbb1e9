// A combo box that tells its form while its list is open (TEForm's
// _DropDown), so Enter neither moves on nor closes the form meanwhile.
#pragma once

#include <QComboBox>

#include "core/widgets/eform.h"

class TFormDropDownCombo : public QComboBox {
 public:
  TFormDropDownCombo(TEForm& form, QWidget* parent) : QComboBox(parent), form_(form) {}
  void showPopup() override {
    form_._DropDown = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    form_._DropDown = false;
  }

 private:
  TEForm& form_;
};
