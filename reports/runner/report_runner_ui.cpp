// The program's windows of a report run: the progress strip with its stop
// question, and the printer window.
#include <QApplication>
#include <QProgressBar>
#include <QLabel>
#include <memory>

#include "core/prompt_service.h"
#include "core/widgets/interrupt_probe.h"
#include "printing/windows/reportes_progress_form.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "reports/runner/report_library_runner.h"

namespace {

class TProgramProgress : public TReportProgress {
 public:
  explicit TProgramProgress(const std::string& title) {
    // Without a QApplication neither form nor probe is made, and Step then lets the run go on to
    // its end.
    if (QApplication::instance() == nullptr) return;
    form_ = std::make_unique<TKelvoReportesProgressForm>();
    form_->LabelCaption->setText(QString::fromStdString(title));
    form_->show();
    QWidget* window = QApplication::activeWindow();
    probe_ = std::make_unique<TInterruptProbe>(window != nullptr ? window : form_.get());
  }
  ~TProgramProgress() override {
    if (form_) {
      form_->CloseFormProgress = true;
      form_->close();
    }
  }

  bool Step(int64_t done, int64_t total) override {
    // After a confirmed stop each later call returns false at once, so the question is not put
    // again.
    if (cancelled_) return false;
    if (!probe_) return true;
    // Whole percent: 30 of 120 gives 25. A total of 0 or less, as for a walk of unknown length,
    // leaves the bar where it is.
    if (form_ && total > 0) form_->ProgressBar1->setValue(static_cast<int>(done * 100 / total));
    if (!probe_->Interrupted()) return true;
    // Cleared before asking, so that after a No the same interruption does not bring the question
    // back at the next step.
    probe_->Reset();
    cancelled_ = MessageDlg(kReportCancelQuestion, mtConfirmation, mbYes | mbNo) == mrYes;
    return !cancelled_;
  }
  bool Cancelled() const override { return cancelled_; }

 private:
  std::unique_ptr<TKelvoReportesProgressForm> form_;
  // Declared after form_ and so destroyed before it, since the probe may have been built on the
  // form.
  std::unique_ptr<TInterruptProbe> probe_;
  bool cancelled_ = false;
};

class TProgramUi : public TReportRunnerUi {
 public:
  std::unique_ptr<TReportProgress> StartProgress(const std::string& title) override {
    return std::make_unique<TProgramProgress>(title);
  }
  bool SelectPrinter(QString& printer, int& copies, int& from, int& to) override {
    TSelectPrinter dialog(TPrinterCatalogue::Shared());
    // A dismissed dialog leaves the four outputs as the caller set them.
    if (dialog.exec() != QDialog::Accepted) return false;
    printer = TPrinterCatalogue::Shared().ApplicationPrinter();
    copies = dialog.NumCopies;
    from = dialog.FromPage;
    to = dialog.ToPage;
    return true;
  }
};

}  // namespace

std::unique_ptr<TReportRunnerUi> MakeProgramReportRunnerUi() { return std::make_unique<TProgramUi>(); }
