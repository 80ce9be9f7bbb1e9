// TKelvoReindexForm, "Mantenimiento de Archivos": the window over the file
// maintenance run (core/maintenance/file_maintenance.h). The user checks
// groups and presses "&Iniciar"; at start-up with "REPARAR" the ReindexClock
// property starts a ten-second countdown that runs every group by itself
// and closes the window after a successful run.
//
// Countdown: ReindexClock fires once after 1 s (tag 0): PanelClock appears
// centred over the list (side = the list's height - 40), ClockTimer counts
// seconds into LabelSegundos ("%2d", 9 down to 0) and ReindexClock is set to
// 10 s (tag 1); its second firing starts the run. Any button stops the
// countdown. Tests fire the timers' slots directly.
#pragma once

#include <memory>

#include "core/maintenance/file_maintenance.h"
#include "core/maintenance/maintenance_view.h"
#include "core/widgets/eform.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;
class TInventarioFiles;
class TSistemaFiles;

class TKelvoReindexForm : public TEForm, private TMaintenanceView {
  Q_OBJECT
  // Setting it true enables ReindexClock (automatic mode).
  Q_PROPERTY(bool ReindexClock READ ReindexClockEnabled WRITE SetReindexClockEnabled)

 public:
  // With `mark_empty` false the check list is built (every item checked).
  TKelvoReindexForm(bool mark_empty, TSistemaFiles& sistema, TInventarioFiles& inventario,
                    QWidget* owner = nullptr);
  ~TKelvoReindexForm() override;

  void FormCreate() override;

  // The four buttons, told apart by their tag: 0 mark all, 1 unmark all,
  // 2 run, 3 close. Every press first stops the countdown.
  void Marcar026Click(QObject* sender);
  void ReindexClockTimer();
  void ClockTimerSecondChange();
  void DeactiveClock();

  bool ReindexClockEnabled() const;
  void SetReindexClockEnabled(bool enabled);
  TFileMaintenance& Maintenance() { return *maintenance_; }

  QListWidget* ListFiles = nullptr;
  QPushButton* Marcar026 = nullptr;
  QPushButton* Desmarcar010 = nullptr;
  QPushButton* B_Iniciar015 = nullptr;
  QPushButton* B_Cancelar005 = nullptr;
  QCheckBox* CheckOptimizar = nullptr;
  QCheckBox* Check_Asociado = nullptr;
  QFrame* PanelBack = nullptr;
  QLabel* Mensaje_Uno = nullptr;
  QLabel* FileACopiar = nullptr;
  QProgressBar* ProgressBarFiles = nullptr;
  QFrame* PanelClock = nullptr;
  QLabel* LabelSegundos = nullptr;
  QTimer* ReindexClock = nullptr;
  QTimer* ClockTimer = nullptr;

  bool MarkEmpty = false;
  int TimeElapsed = 0;
  int TimeRemain = 10;
  bool ActiveClose = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadGroups();
  void Iniciar();
  // TMaintenanceView
  void ShowPanel(bool visible) override;
  void SetMessage(const std::string& text) override;
  void SetCounter(int total) override;
  void SetProgress(int maximum, int position) override;
  void StepProgress() override;
  void ProcessMessages() override;

  std::unique_ptr<TFileMaintenance> maintenance_;
};

// Registers the window with the window factory over the given data modules
// (which must outlive the registration).
void RegisterReindexForm(TSistemaFiles& sistema, TInventarioFiles& inventario);
