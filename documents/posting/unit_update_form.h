// TKelvoUnitUpdateForm: the small progress window of a posting. It owns a
// PostingRun, derives its switches when shown, runs it once on its first
// activation, shows the progress and closes itself 100 ms after the run.
// The user cannot close it while the run is going.
//
// A failure of the run is kept (Error, ErrorText) and the window still
// closes; the caller reads OkUpdate of the run and shows its own message.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include <QString>

#include "core/widgets/eform.h"

class PostingRun;
class QLabel;
class QProgressBar;
class QTimer;

class TKelvoUnitUpdateForm;
// The posting window while it exists (set by its constructor, cleared by its
// destructor).
extern TKelvoUnitUpdateForm* KelvoUnitUpdateForm;

class TKelvoUnitUpdateForm : public TEForm {
  Q_OBJECT

 public:
  // Takes the run. REQUIRES: run != nullptr.
  explicit TKelvoUnitUpdateForm(std::unique_ptr<PostingRun> run, QWidget* parent = nullptr);
  ~TKelvoUnitUpdateForm() override;

  PostingRun& Run() { return *run_; }
  // FormShowNVisible: closing refused, progress at 0, animation on, the
  // run's switches derived.
  void FormShowNVisible();
  // FormActivate: the run, once; then DisposeResource. Never raises: a
  // failure is kept in Error.
  void FormActivate();

  bool CloseFormUpdate = false;  // closing is allowed
  std::exception_ptr Error;      // what the run raised, if it failed
  QString ErrorText;             // its text

  QLabel* LabelEspere = nullptr;          // "Espere Actualizando ..."
  QProgressBar* ProgressUpdate = nullptr;  // the run's position
  QProgressBar* UpdateAnimate = nullptr;   // busy indicator while running
  QTimer* MTimer = nullptr;               // closes the window after the run

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Stops the animation, allows closing and arms the timer.
  void DisposeResource();

  std::unique_ptr<PostingRun> run_;
  bool derived_ = false;
};
