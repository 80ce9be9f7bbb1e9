// The progress panel of the batch windows: a caption and a bar centred over
// the window while a run or a posting goes through its customers, painted
// at each step (the run works in the window's thread).
#pragma once

#include <QFrame>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;

class TBatchProgress : public QFrame {
 public:
  explicit TBatchProgress(QWidget* parent);
  // Shown over the parent with `caption` and `count` steps.
  void Start(const std::string& caption, int count);
  void Step(int position);
  // A run's progress callback: started with `caption` at its first step.
  std::function<void(int position, int count)> Follow(const std::string& caption);

  // Hides the panel when it goes, however the run ended.
  struct THide {
    QWidget* Panel;
    ~THide() { Panel->hide(); }
  };

  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
};
