// TReportDesignerForm ("Imprimiendo Formas"): the print engine's window.
// A caller creates one for one format of one document, fills its job,
// checks the job's conditions, shows it modally and reads the job's
// results. The window runs the job once, on its first activation, or, when
// the format asks for confirmation, once "&Aceptar" is pressed; it closes
// itself when the job is done.
//
// States: created (on TabPrint, or TabConfig when confirmation applies);
// shown (source tables open); activated once (the job runs, or the
// confirmation page waits); done (closing allowed, MTimer closes the
// window, which closes the source tables). One window serves exactly one
// exec().
#pragma once

#include <QString>

#include "core/widgets/eform.h"
#include "printing/print_job.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QWidget;

class TReportDesignerForm : public TEForm {
  Q_OBJECT

 public:
  // REQUIRES: options.format outlives the window; `data` (may be none)
  // owns the source tables.
  TReportDesignerForm(PrintJobOptions options, QWidget* owner, TKelvoDataModules* data = nullptr);
  ~TReportDesignerForm() override;

  // The job: inputs before exec(), results after.
  TPrintJob& Job() { return job_; }

  QStackedWidget* PagePrinting = nullptr;
  QWidget* TabPrint = nullptr;
  QWidget* TabConfig = nullptr;
  QWidget* TabQrDesign = nullptr;
  QLabel* LabelUpdate = nullptr;
  QProgressBar* UpdateAnimate = nullptr;
  QPushButton* B_CancelarPrint002 = nullptr;
  QLineEdit* Edit_Titulo = nullptr;
  QComboBox* ComboPrinter = nullptr;
  QSpinBox* Edit_Copias = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QTimer* MTimer = nullptr;

  // The engine that is running, for code that needs it (set by callers
  // before filling it, cleared before freeing it).
  static TReportDesignerForm* ReportDesignerForm;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  void reject() override;

 private:
  void FormShow();
  void FormActivate();
  void ActivarUpdate();
  void B_Aceptar001Click(int tag);
  void B_CancelarPrint002Click();
  void DisposeResource();
  TPrinterCatalogue& Catalogue();

  TPrintJob job_;
  bool InActive = false;          // the job has been started once
  bool CloseFormUpdate = false;   // closing is allowed
  bool sources_open_ = false;
};
