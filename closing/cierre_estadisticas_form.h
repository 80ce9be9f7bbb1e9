// TKelvoCierreEstadisticasForm: the statistics closing's window (caption
// from its menu entry), thin over TCierreEstadisticas.
#pragma once

#include <array>
#include <memory>

#include "closing/cierre_estadisticas.h"
#include "core/widgets/eform.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;
class TSistemaFiles;

class TKelvoCierreEstadisticasForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoCierreEstadisticasForm(TSistemaFiles& sistema, QWidget* owner = nullptr);
  ~TKelvoCierreEstadisticasForm() override;

  void FormCreate() override;
  void B_Iniciar015Click();
  // Both items of MenuAll: tag 1 ticks every box, 0 clears them.
  void DesmarcarTodas1Click(int tag);

  QLineEdit* Edit_Estadistica = nullptr;
  QGroupBox* GroupClean = nullptr;
  std::array<QCheckBox*, kEstadisticaKinds> Checks{};
  QMenu* MenuAll = nullptr;
  QAction *MarcarTodas = nullptr, *DesmarcarTodas = nullptr;
  QCheckBox* CheckBorrar = nullptr;
  QPushButton *B_Iniciar015 = nullptr, *B_Salir005 = nullptr;
  QWidget* PanelProgress = nullptr;
  QProgressBar* PBar = nullptr;

 private:
  TSistemaFiles& sistema_;
  std::unique_ptr<TCierreEstadisticas> run_;
};

// Registers "TKelvoCierreEstadisticasForm" with the window factory over the
// system data module (which must outlive the registration).
void RegisterCierreEstadisticasForm(TSistemaFiles& sistema);
