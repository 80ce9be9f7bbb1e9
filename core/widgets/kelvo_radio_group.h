// TKelvoRadioGroup: a captioned group of radio buttons built from its item
// texts, one of which is chosen (ItemIndex, -1 for none).
#pragma once

#include <cstdint>

#include <QGroupBox>
#include <QStringList>

#include "core/widgets/kelvo_edit.h"

class QButtonGroup;

class TKelvoRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TKelvoRadioGroup(QWidget* parent = nullptr);

  TEdicion TipoEdicion = SeleccionMultiple;
  int32_t Elementos = 0;

  // Replaces the buttons with one per text; nothing is chosen afterwards.
  void SetItems(const QStringList& items);
  QStringList Items() const { return items_; }
  int ItemIndex() const;
  void SetItemIndex(int index);

 signals:
  // A mouse button went down on the group (OnMouseDown).
  void MouseDown(Qt::MouseButton button, const QPoint& position);
  // The user chose item `index` (OnClick); it holds across SetItems.
  void Clicked(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QStringList items_;
  QButtonGroup* buttons_;  // exclusive group of the radio buttons, ids = item indexes
};
