/*
 * Takes a sheet from the totals window to a posted and printed document. Run drives the steps in
 * order and stops at the first refusal; the window's part is done through the THost callbacks.
 * PrintEncabezado carries the header from LoadEncabezado through the posting into each print form,
 * so printing has to follow a successful posting.
 */
#include "documents/worksheets/worksheet_totalizar.h"

#include <QLineEdit>
#include <QWidget>
#include <exception>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "core/working_period.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/print_form.h"

TWorksheetTotalizar::TWorksheetTotalizar(TKelvoDataModules& modules, QWidget* owner, int kind, THost host)
    : modules_(modules), owner_(owner), kind_(kind), host_(std::move(host)) {}

TWorksheetTotalizar::~TWorksheetTotalizar() = default;

TKelvoTotales& TWorksheetTotalizar::EnsureTotales(const std::string& caption) {
  // The caption counts only on the first call; later calls return the same window with its title
  // and classifications unchanged.
  if (totales_ == nullptr) {
    totales_ = new TKelvoTotales(modules_, owner_);
    TKelvoTotales& t = *totales_;
    t.SourceOperacionTot = kind_;
    t.setWindowTitle(QString::fromStdString("Totalizar " + caption));
    t.Max_Copias = 5;
    t.Numero_Copias = 1;
    t.Print_Document = true;
    t.StandarDialog_Print = true;
    t.Dialog_Printer = true;
    t.InitClasificaciones(caption);
  }
  return *totales_;
}

void TWorksheetTotalizar::Run(const std::string& caption) {
  if (Posting == nullptr) {
    // Refused before anything is asked: nothing may pass for posted.
    MessageDlg("Opción en construcción: Totalizar", mtInformation, mbOK);
    return;
  }
  TKelvoTotales& totales = EnsureTotales(caption);
  totales.InitForma();
  if (totales.exec() != mrOk) return;
  // The period is checked before MakeUpdate, so that check runs even for a sheet with nothing to
  // post. The tools are still untouched here, so a plain return is enough.
  if (FechaPeriodoNoOk(true, totales.Edit_FEmision->text().toStdString(), true) || !MakeUpdate) return;
  host_.EnableTools(false);
  bool posted = false;
  try {
    host_.LoadEncabezado(PrintEncabezado);
    posted = Posting->UpdateTransaccion(PrintEncabezado);
  } catch (...) {
    // Shown once; the sheet keeps its rows and can be totalled again.
    AppOnException(std::current_exception());
  }
  if (!posted) {
    UsersMessage(36);
    host_.EnableTools(true);
    return;
  }
  host_.CloseSheet();
  PrintTransaccion();
  host_.CleanTransaccion();
  // Cleared only after success: another run without new changes stops before posting, while a
  // failed one can be repeated.
  MakeUpdate = false;
  UsersMessage(86);
}

void TWorksheetTotalizar::PrintTransaccion() {
  if (Formatos == nullptr || Formatos->empty() || Settings().InTraining) return;
  for (const std::unique_ptr<RegLoadFormatos>& format : *Formatos) {
    // Each attempt builds a new form, and only a Yes after a failed print repeats the loop.
    for (bool again = true; again;) {
      again = false;
      std::unique_ptr<IPrintForm> form = CreatePrintForm(*format, false, owner_, 0);
      form->SourceOpePrint = static_cast<TOpInventario>(kind_);
      form->FormatEnc = PrintEncabezado;
      form->FromFileName = NameFile;
      form->FromFileUpdate = true;
      int32_t index = 0;
      // Leaves the attempts for this format only; the outer loop goes on to the next one.
      if (!form->OkCondicionales(format->FileName, index)) break;
      form->ShowModal();
      if (!form->OkImpresion) again = MessageDlg(ErrorImpresionText(form->ErrorPrintMsg), mtError, mbYes | mbNo) == mrYes;
    }
  }
}
