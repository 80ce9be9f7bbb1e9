// TKelvoReportesProgressForm ("Espere procesando ...."): a 457 × 51 strip
// without a caption bar but with a thin frame, always on top, with a
// progress bar over a text. It closes only once its owner allows it.
#pragma once

#include "core/widgets/eform.h"

class QLabel;
class QProgressBar;

class TKelvoReportesProgressForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoReportesProgressForm(QWidget* parent = nullptr);

  QProgressBar* ProgressBar1 = nullptr;
  QLabel* LabelCaption = nullptr;
  // Closing is refused while this is false.
  bool CloseFormProgress = false;

  // Esc closes as any close does: only when allowed.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
