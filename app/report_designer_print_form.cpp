/*
 * Adapts the print engine's window to the IPrintForm interface that the document windows print
 * through. A caller fills the interface's fields, calls OkCondicionales or ShowModal, which both
 * reach the window through Form(), and after ShowModal reads the outcome from the same object. The
 * window is built once, but its job receives the inputs again on each call, so fields changed in
 * between still reach it.
 */
#include "app/report_designer_print_form.h"

#include <QLineEdit>
#include <memory>

#include "documents/framework/print_form.h"
#include "printing/windows/report_designer_form.h"

namespace {

// IPrintForm over one TReportDesignerForm. The form is made when the
// caller first needs it, once its inputs (preview) are known; it prints on
// a copy of the format entry, so the confirmation page's changes stay with
// this print.
class TReportDesignerPrintForm : public IPrintForm {
 public:
  TReportDesignerPrintForm(const RegLoadFormatos& format, bool reprint, QWidget* owner, TKelvoDataModules* data)
      : entry_(format), reprint_(reprint), owner_(owner), data_(data) {}

  // Both arguments are ignored: the job judges by the inputs Form() has just copied in.
  bool OkCondicionales(const std::string&, int32_t&) override { return Form().Job().OkCondicionales(); }

  void ShowModal() override {
    TReportDesignerForm& form = Form();
    // The static pointer names this window only while exec() runs.
    TReportDesignerForm::ReportDesignerForm = &form;
    form.exec();
    TReportDesignerForm::ReportDesignerForm = nullptr;
    const TPrintJob& job = form.Job();
    TotalPaginas = job.TotalPaginas;
    OkImpresion = job.OkImpresion;
    ErrorPrintMsg = job.ErrorPrintMsg.toStdString();
    ContinuarImpresion = job.ContinuarImpresion;
  }

 private:
  // BeforePreview affects the constructor options on the first call only; later changes reach just
  // the job.
  TReportDesignerForm& Form() {
    if (!form_) {
      // Reprints and previews skip the confirmation page.
      form_ = std::make_unique<TReportDesignerForm>(PrintJobOptions{&entry_, reprint_ || BeforePreview, 0}, owner_,
                                                    data_);
    }
    TPrintJob& job = form_->Job();
    job.SourceOpePrint = SourceOpePrint;
    job.FormatEnc = FormatEnc;
    job.ArrayItems = &ArrayItems;
    job.CodeSolicitud = QString::fromStdString(CodeSolicitud);
    job.DetallarDescripcion = DetallarDescripcion;
    job.BeforePreview = BeforePreview;
    job.FromReimpresion = reprint_;
    job.VisibleCancel = VisibleCancel;
    // Empty lists are passed as null, filled ones by address, so this object must outlive the
    // job's use of them.
    job.ArrayCompuesto = ArrayCompuesto.empty() ? nullptr : &ArrayCompuesto;
    job.ArraySeriales = ArraySeriales.empty() ? nullptr : &ArraySeriales;
    job.FromFileUpdate = FromFileUpdate;
    job.FromFileName = QString::fromStdString(FromFileName);
    if (reprint_) form_->Edit_Titulo->setEnabled(false);
    return *form_;
  }

  RegLoadFormatos entry_;
  bool reprint_;
  QWidget* owner_;
  TKelvoDataModules* data_;
  std::unique_ptr<TReportDesignerForm> form_;
};

}  // namespace

void InstallReportDesignerPrintForm(TKelvoDataModules* data) {
  if (!data) {
    SetPrintFormFactory(nullptr);
    return;
  }
  SetPrintFormFactory([data](const RegLoadFormatos& format, bool reprint, QWidget* owner, int32_t) {
    return std::make_unique<TReportDesignerPrintForm>(format, reprint, owner, data);
  });
}
