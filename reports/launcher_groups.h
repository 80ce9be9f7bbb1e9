// The groups several launchers share: "Orden del Reporte" (by code, by
// description; code checked) and the status group ("Si", "No", "Todos";
// "Todos" checked), with the names the launchers' callers find them by.
#pragma once

#include <QString>
#include <array>
#include <cstddef>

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

// Radio buttons in `box` (laid out one under the other), one per caption,
// named `prefix` + 1, 2, …; the button `checked` (from 0) chosen.
template <std::size_t N>
std::array<QRadioButton*, N> MakeRadioButtons(QGroupBox* box, const std::array<const char*, N>& captions,
                                              const QString& prefix, std::size_t checked);
// The same, not templated.
void AddRadioButtons(QGroupBox* box, const char* const* captions, std::size_t count, const QString& prefix,
                     std::size_t checked, QRadioButton** out);

template <std::size_t N>
std::array<QRadioButton*, N> MakeRadioButtons(QGroupBox* box, const std::array<const char*, N>& captions,
                                              const QString& prefix, std::size_t checked) {
  std::array<QRadioButton*, N> buttons{};
  AddRadioButtons(box, captions.data(), N, prefix, checked, buttons.data());
  return buttons;
}
