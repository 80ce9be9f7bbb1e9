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

TStatusGroup MakeStatusGroup(QWidget* parent, const QString& title) {
  TStatusGroup g;
  g.Box = new QGroupBox(title, parent);
  g.Box->setObjectName(QStringLiteral("GroupBoxActivos"));
  auto* activos = new QVBoxLayout(g.Box);
  const char* status[] = {"Si", "No", "Todos"};
  for (std::size_t i = 0; i < 3; ++i) {
    g.R[i] = new QRadioButton(QString::fromUtf8(status[i]), g.Box);
    g.R[i]->setObjectName(QStringLiteral("R%1").arg(i + 1));
    activos->addWidget(g.R[i]);
  }
  g.R[2]->setChecked(true);
  return g;
}
