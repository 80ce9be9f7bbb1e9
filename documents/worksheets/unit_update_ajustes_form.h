// TKelvoUnitUpdateAjustesForm, "Actualizando ...": shows a posting of
// TAdjustmentPosting while it runs, then closes itself. It posts once, when
// first shown; the posting's own error is kept for the caller, who shows it
// once (the window says nothing itself).
#pragma once

#include <exception>

#include "core/widgets/eform.h"

class QLabel;
class QProgressBar;
class TAdjustmentPosting;

class TKelvoUnitUpdateAjustesForm : public TEForm {
  Q_OBJECT

 public:
  // `posting` outlives the window.
  explicit TKelvoUnitUpdateAjustesForm(TAdjustmentPosting& posting, QWidget* parent = nullptr);

  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressUpdate = nullptr;

  // The error the posting raised (none on success).
  std::exception_ptr Error() const { return error_; }
  // Closing is refused until the posting has ended.
  bool CloseFormUpdate = false;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void Post();

  TAdjustmentPosting& posting_;
  bool started_ = false;
  std::exception_ptr error_;
};
