// What the maintenance runs show while they work: the file maintenance
// window fills it with its progress panel (PanelBack, Mensaje_Uno,
// FileACopiar, ProgressBarFiles); tests and tools leave it silent.
#pragma once

#include <string>

class TMaintenanceView {
 public:
  virtual ~TMaintenanceView() = default;
  // PanelBack shown or hidden.
  virtual void ShowPanel(bool) {}
  // Mensaje_Uno.
  virtual void SetMessage(const std::string&) {}
  // FileACopiar: the tables processed so far.
  virtual void SetCounter(int) {}
  // ProgressBarFiles' maximum and position.
  virtual void SetProgress(int, int) {}
  // ProgressBarFiles advances by one.
  virtual void StepProgress() {}
  // Repaints and lets pending window messages through.
  virtual void ProcessMessages() {}
};
