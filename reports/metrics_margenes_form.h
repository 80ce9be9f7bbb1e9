// TKelvoMetricsMargenesForm ("Configuración de Márgenes"): where a
// privileged user stores the page margins, the detail font and the logo
// switch of a launcher's reports. The launcher sets SourceMetrics, the
// defaults and the values shown (LoadReportMargins), then shows it modally.
// "&Grabar" writes the launcher's own file ("Configuración Individual
// Grupo", preselected) or the one of every launcher ("Grabar para todos los
// reportes") and closes; a write error says "La configuración no puede ser
// grabada." and closes all the same. "&Cancelar" writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/widgets/eform.h"
#include "printing/report_margins.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TKelvoNumberEdit;
class TKelvoRadioGroup;

inline constexpr const char* kMargenesNoGrabados = "La configuración no puede ser grabada.";

class TKelvoMetricsMargenesForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoMetricsMargenesForm(QWidget* parent = nullptr);

  uint8_t SourceMetrics = 0;
  // Index 0 top, 1 left, 2 right, 3 bottom, 4 font size.
  std::array<double, 5> DefaultValue{0.25, 0.25, 0.25, 0.25, 6};
  std::array<double, 5> InitValues{0.25, 0.25, 0.25, 0.25, 6};
  std::string DefaultFont = "MS Serif";
  std::string SourceFont = "MS Serif";
  bool SourceLogo = false;

  // Takes the values shown from a margins record.
  void SetValues(const TReportMargins& margins);
  // What the boxes hold now.
  TReportMargins Shown() const;

  std::array<TKelvoNumberEdit*, 5> Edits{};  // the four margins, then "Tamaño Fuente :"
  QComboBox* Fuentes = nullptr;
  QCheckBox* OcultarLogo = nullptr;
  TKelvoRadioGroup* Opciones = nullptr;  // 0 all reports, 1 this launcher
  QPushButton* B_Defecto = nullptr;
  QPushButton* B_Grabar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  void ValoresDefecto();
  void Grabar();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowValues(const std::array<double, 5>& values, const std::string& font, bool logo);
};

// The launcher's side: the dialog for file `number` with the defaults and
// the stored values, shown modally.
void ShowMargenesDialog(QWidget* owner, uint8_t number);
