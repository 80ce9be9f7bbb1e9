/*
 * Builds the radio button groups for the launchers' windows and returns plain pointers to them.
 * Each button is a child of its box and each box a child of the given parent, so Qt deletes them
 * together and the pointers must not be used after that.
 */
#include "reports/launcher_groups.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TOrderGroup MakeOrderGroup(QWidget* parent) {
  TOrderGroup g;
  g.Box = new QGroupBox(QStringLiteral("Orden del Reporte"), parent);
  g.Box->setObjectName(QStringLiteral("GroupBoxOrder"));
  auto* order = new QVBoxLayout(g.Box);
  g.Codigo = new QRadioButton(QStringLiteral("&Código"), g.Box);
  g.Codigo->setObjectName(QStringLiteral("Orden_Codigo"));
  g.Nombre = new QRadioButton(QStringLiteral("&Descripción"), g.Box);
  g.Nombre->setObjectName(QStringLiteral("Orden_Nombre"));
  g.Codigo->setChecked(true);
  order->addWidget(g.Codigo);
  order->addWidget(g.Nombre);
  return g;
}

// `out` needs room for `count` pointers. Names count from 1 while `checked` counts from 0, so
// `checked` 2 with prefix "R" selects "R3"; a value of `count` or more leaves no button checked.
void AddRadioButtons(QGroupBox* box, const char* const* captions, std::size_t count, const QString& prefix,
                     std::size_t checked, QRadioButton** out) {
  auto* layout = new QVBoxLayout(box);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = new QRadioButton(QString::fromUtf8(captions[i]), box);
    out[i]->setObjectName(prefix + QString::number(i + 1));
    layout->addWidget(out[i]);
  }
  if (checked < count) out[checked]->setChecked(true);
}

TStatusGroup MakeStatusGroup(QWidget* parent, const QString& title) {
  TStatusGroup g;
  g.Box = new QGroupBox(title, parent);
  g.Box->setObjectName(QStringLiteral("GroupBoxActivos"));
  g.R = MakeRadioButtons<3>(g.Box, {"Si", "No", "Todos"}, QStringLiteral("R"), 2);
  return g;
}
