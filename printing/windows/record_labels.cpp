/*
 * Runs the print engine's window modally for one customer's labels and turns the job's result into
 * an empty string or an error message.
 */
#include "printing/windows/record_labels.h"

#include "printing/labels.h"
#include "printing/windows/report_designer_form.h"

QString ImprimirEtiquetasRegistro(TKelvoDataModules* data, const QString& customer, const RegLoadFormatos& format,
                                  QWidget* owner) {
  // A local copy, since the options take a non-const pointer; it outlives the form.
  RegLoadFormatos entry = format;
  TReportDesignerForm form(PrintJobOptions{&entry, false, 0}, owner, data);
  PrepararEtiquetasRegistro(form.Job(), customer);
  TReportDesignerForm::ReportDesignerForm = &form;
  form.exec();
  TReportDesignerForm::ReportDesignerForm = nullptr;
  const TPrintJob& job = form.Job();
  if (job.OkImpresion) return {};
  return QStringLiteral("Se ha presentado un error durante la impresión del documento\n") + job.ErrorPrintMsg;
}
