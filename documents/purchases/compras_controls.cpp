/*
 * Builds labels and buttons owned by their Qt parent, reading each caption as UTF-8; only the
 * button is put into a layout, while a label is left for the caller to place.
 */
#include "documents/purchases/compras_controls.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/widgets/kelvo_prop.h"

QLabel* NamedLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  return label;
}

QPushButton* PanelButton(QWidget* parent, QBoxLayout* row, const char* name, const char* caption, int tag) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  button->setEnabled(false);
  SetComponentTag(button, tag);
  row->addWidget(button);
  return button;
}
