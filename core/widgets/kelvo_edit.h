// TKelvoEdit: the program's text edit. Entering it shows its hint in the base
// window's status bar; leaving it puts the caret at the start and, with
// FillCero, pads a non-empty text with leading zeros up to the maximum
// length (codes "12" → "000012"). Without AutoSelect, entering it by Tab or
// Enter keeps the caret where it was instead of selecting the whole text.
#pragma once

#include <cstdint>

#include <QLineEdit>
#include <QStringList>

enum TEdicion : uint8_t { Simple, Combo, SeleccionMultiple };

class TKelvoEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TKelvoEdit(QWidget* parent = nullptr);

  TEdicion TipoEdicion = Simple;
  int32_t Elementos = 0;
  bool FillCero = false;
  bool AutoSelect = true;
  QStringList Items;  // the item texts of a combo-like edit

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The maximum length of a line edit as the program counts it: 0 when the
// edit has none (Qt's default of 32767).
int32_t EditMaxLength(const QLineEdit& edit);
