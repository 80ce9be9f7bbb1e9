// The groups several launchers share: "Orden del Reporte" (by code, by
// description; code checked) and the status group ("Si", "No", "Todos";
// "Todos" checked), with the names the launchers' callers find them by.
#pragma once

#include <QString>
#include <array>

class QGroupBox;
class QRadioButton;
class QWidget;

struct TOrderGroup {
  QGroupBox* Box = nullptr;  // "GroupBoxOrder"
  QRadioButton* Codigo = nullptr;  // "Orden_Codigo"
  QRadioButton* Nombre = nullptr;  // "Orden_Nombre"
};
TOrderGroup MakeOrderGroup(QWidget* parent);

struct TStatusGroup {
  QGroupBox* Box = nullptr;  // "GroupBoxActivos"
  std::array<QRadioButton*, 3> R{};  // "R1".."R3"
};
TStatusGroup MakeStatusGroup(QWidget* parent, const QString& title);
