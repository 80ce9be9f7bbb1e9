// TKelvoCierreForm, "Cierre de Periodo": the period closing's window, thin
// over TCierreRun (closing/cierre_run.h): the new period and its length,
// the options, the deferred start and the progress panel.
#pragma once

#include <memory>

#include "closing/cierre_run.h"
#include "core/widgets/eform.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QWidget;
class TExclusiveAccess;
class TKelvoDataModules;
class TKelvoDateEdit;

class TKelvoCierreForm : public TEForm {
  Q_OBJECT

 public:
  TKelvoCierreForm(TKelvoDataModules& modules, TCierreSteps& steps, QWidget* owner = nullptr);
  ~TKelvoCierreForm() override;

  void FormCreate() override;
  TCierreRun& Run() { return *run_; }

  // "&Iniciar": checks, then the deferred start or the run.
  void B_Iniciar015Click();
  void B_Cancelar002Click();
  // Both timers: tag 0 TimerProcess, tag 1 TimerMinutos.
  void TimerProcessTimer(int tag);

  // ---- Controls (names as the rest of the program knows them).
  QLineEdit* EditPeriodo = nullptr;
  TKelvoDateEdit* FechaDesde = nullptr;
  TKelvoDateEdit* FechaHasta = nullptr;
  QComboBox* DbPeriodos = nullptr;
  QLabel *LabelDesde = nullptr, *LabelHasta = nullptr, *LabelPeriodo = nullptr;
  QCheckBox *CheckLotes = nullptr, *CheckConvenios = nullptr, *CheckOfertas = nullptr;
  QCheckBox *CheckRetencionClientes = nullptr, *CheckRetencionProveedores = nullptr;
  QCheckBox *CheckCerrarComisiones = nullptr, *CheckEstadisticas = nullptr;
  QCheckBox *Check_EstadosCuentasxCobrar = nullptr, *Check_EstadosCuentasxPagar = nullptr;
  QCheckBox* Check_Mantenimiento = nullptr;
  QCheckBox* CheckDias = nullptr;
  QSpinBox* EditDias = nullptr;
  QCheckBox* CheckOrdenesPago = nullptr;
  QSpinBox* EditOrdenesPago = nullptr;
  QCheckBox* CheckGuiasDespacho = nullptr;
  QSpinBox* EditGuiasDespacho = nullptr;
  QPushButton *B_Iniciar015 = nullptr, *B_Cancelar002 = nullptr, *B_Respaldo011 = nullptr, *B_Avanzado = nullptr;
  QStackedWidget* MainPage = nullptr;
  QWidget *TabBasico = nullptr, *TabAvanzado = nullptr, *PanelBack = nullptr;
  QLabel *Mensaje_Uno = nullptr, *FileACopiar = nullptr, *FilesCopiados = nullptr, *Label_DirectorioOrigen = nullptr;
  QProgressBar* ProgressBarFiles = nullptr;
  QGroupBox* GrupoTiempo = nullptr;  // "Activación x Tiempo"
  QCheckBox* CheckTime = nullptr;
  QSpinBox* EditTime = nullptr;
  QLabel *LabelMessages1 = nullptr, *LabelMessages2 = nullptr, *LRestan1 = nullptr, *LRestan2 = nullptr;
  QTimer *TimerProcess = nullptr, *TimerMinutos = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ToRun();
  void FromRun();
  void StartRun(TExclusiveAccess& access);
  void ShowRestan();

  TKelvoDataModules& modules_;
  std::unique_ptr<TCierreRun> run_;
  bool closing_ = false;
};

// Registers "TKelvoCierreForm" with the window factory over the data modules
// and the row steps (both must outlive the registration).
void RegisterCierreForm(TKelvoDataModules& modules, TCierreSteps& steps);
