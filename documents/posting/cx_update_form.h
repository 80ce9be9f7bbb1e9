// TFormUpdate: the small window that posts a receivable or payable queue
// (LedgerQueuePoster). It posts once when first activated, steps its bar per
// queued transaction and closes itself; the user cannot close it while the
// queue is posting. Its result is the poster's: OkUpdate, Error, and, when
// the queue ran inside the caller's transaction and failed, the error kept
// in Failure for the caller to raise (that transaction's owner rolls back).
// A queue posted inside a document's own transaction is shown with
// PostShown: no modal loop runs while that transaction is open.
#pragma once

#include <exception>
#include <memory>

#include "core/widgets/eform.h"

class LedgerQueuePoster;
class QLabel;
class QProgressBar;
class QTimer;

class TFormUpdate : public TEForm {
  Q_OBJECT

 public:
  // REQUIRES: poster != nullptr.
  explicit TFormUpdate(std::unique_ptr<LedgerQueuePoster> poster, QWidget* parent = nullptr);
  ~TFormUpdate() override;

  LedgerQueuePoster& Poster() { return *poster_; }
  // FormActivate: the queue, once, then the timer that closes the window.
  void FormActivate();
  bool Posted() const { return posted_; }
  // Shows the window, posts the queue at once (no event loop runs) and
  // hides it again: for a queue joined to the caller's open transaction.
  // Answers the poster's result; an error of that transaction passes on to
  // its owner, the window hidden all the same.
  bool PostShown();

  std::exception_ptr Failure;  // an error of the caller's transaction

  QLabel* LabelUpdate = nullptr;       // "Espere Actualizando ..."
  QProgressBar* PBarUpdate = nullptr;  // one step per queued transaction
  QTimer* MTimer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::unique_ptr<LedgerQueuePoster> poster_;
  bool posted_ = false;
  bool closing_allowed_ = false;
};
