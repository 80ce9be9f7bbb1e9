/*
 * Runs a reprint as one pass over the header table. ElaborarReimpresion narrows the table with the
 * selection's index and range, loads the formats, then rebuilds each row that passes the row check
 * and hands it to PrintDocument, which fills and runs one engine per suitable format. The two
 * share CancelarReporte, which ends both loops, and the result fields that the closing messages
 * draw on. A seam that is set replaces the built-in behaviour.
 */
#include "printing/reprint_run.h"

#include <memory>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/print_job.h"
#include "printing/reprint_run_end.h"

std::string ReprintErrorText(const QString& engine_message) {
  return "Se ha presentado un error durante la impresión del documento\r" + engine_message.toStdString();
}

std::string CorreosFallidosText(const std::vector<std::string>& failures) {
  std::string text = "Los siguientes documentos no pudieron ser enviados por correo:";
  for (const std::string& failure : failures) text += "\r" + failure;
  return text;
}

void ReprintRun::ElaborarReimpresion() {
  const auto message = [this](int number) {
    if (Message) Message(number);
    else UsersMessage(number);
  };
  const auto meter = [this](int percent) {
    if (Meter) Meter(percent);
  };
  HasPrinted = false;
  CancelarReporte = false;
  DocumentsPrinted = 0;
  CorreosFallidos.clear();
  nuxtor::TNUXTORTable& headers = data_.DataModuleTrans.FTI_OPERACIONINV;
  TListaFormatos formats;
  // Built before the range is set, so its destructor hides the meter and drops the range on the
  // early return below and on an exception, as well as at the normal end.
  const TReprintRunEnd end(headers, meter);
  selection_.InicializarIndex(headers);
  meter(0);
  if (selection_.LoadFormatosDisponibles(formats) == 0) {
    message(108);
    return;
  }
  selection_.GetActualMaster(selection_.Kind);
  // PrintDocument overwrites ActualMaster, so the user's choice is copied here and passed along
  // for each document.
  const std::string user_master = selection_.ActualMaster;
  const int rows = std::max(1, static_cast<int>(headers.RecordCount()));
  TReprintDocumentLoader loader(data_);
  int n = 0;
  for (headers.First(); !headers.Eof() && !CancelarReporte; headers.Next()) {
    // Row 3 of 8 gives 300 / 8 = 37. The product is widened to 64 bits so that a large row number
    // times 100 cannot overflow.
    meter(static_cast<int>(static_cast<int64_t>(++n) * 100 / rows));
    // The range covers some of the filters at most, so a row inside it must still pass the full
    // check. Skipped rows advance the meter too.
    if (!selection_.OkOperacion(headers)) continue;
    TReprintedDocument document = loader.Load(headers, selection_.SortedActivado);
    PrintDocument(headers, document, formats, user_master);
  }
  if (!HasPrinted && !CancelarReporte) message(9);
  if (!CorreosFallidos.empty()) {
    if (Inform) Inform(CorreosFallidosText(CorreosFallidos));
    else MessageDlg(CorreosFallidosText(CorreosFallidos), mtInformation, mbOK);
  }
}

void ReprintRun::PrintDocument(nuxtor::TNUXTORTable& headers, TReprintedDocument& document, TListaFormatos& formats,
                               const std::string& user_master) {
  // The user's format, unless this document names its own.
  selection_.ActualMaster = document.NameFormato.empty() ? user_master : document.NameFormato;
  if (NormalPrint && !NormalPrint(headers, document)) return;
  const std::string email = Email ? Email(document.Header.Responsable) : std::string();
  bool printed = false;
  for (const auto& entry : formats) {
    if (CancelarReporte) break;
    RegLoadFormatos& format = *entry;
    if (!selection_.OkFormatoForPrint(format)) continue;
    // The job receives pointers into the document's lists, so a job filled here must not be used
    // after this call's document is gone.
    const TFill fill = [&](TPrintJob& job) {
      job.EMailListEdit = QString::fromStdString(email);
      job.ForzarADisco = !email.empty();
      job.DetallarDescripcion = format.DataFile.IncluirDescripcion;
      job.FromReimpresion = true;
      job.VisibleCancel = true;
      job.FormatEnc = document.Header;
      job.ArrayItems = &document.Items;
      job.ArrayCompuesto = &document.Partes;
      job.ArraySeriales = &document.Seriales;
      job.SourceOpePrint = selection_.Kind;
      job.BeforePreview = false;
      job.ContabInstalada = ContabInstalada;
    };
    TOutcome outcome;
    if (ShowEngine) {
      outcome = ShowEngine(format, fill);
    } else {
      TPrintJob job(PrintJobOptions{&format, true, 0}, &data_);
      fill(job);
      outcome.Shown = job.OkCondicionales();
      if (outcome.Shown) job.Run();
      outcome.OkImpresion = job.OkImpresion;
      outcome.ErrorPrintMsg = job.ErrorPrintMsg;
      outcome.ContinuarImpresion = job.ContinuarImpresion;
      outcome.OkSendingEmail = job.OkSendingEmail;
      outcome.ErrorEmailMsg = job.ErrorEmailMsg;
    }
    // A format whose conditions do not hold is passed over: it is no failure and leaves
    // CancelarReporte as it was.
    if (!outcome.Shown) continue;
    if (!email.empty() && outcome.OkImpresion && !outcome.OkSendingEmail)
      CorreosFallidos.push_back(document.Header.NumeroDocumento.str() + " (" + email +
                                "): " + outcome.ErrorEmailMsg.toStdString());
    if (outcome.OkImpresion) {
      HasPrinted = true;
      printed = true;
    } else if (Inform) {
      Inform(ReprintErrorText(outcome.ErrorPrintMsg));
    } else {
      MessageDlg(ReprintErrorText(outcome.ErrorPrintMsg), mtInformation, mbOK);
    }
    // A failed print or a refusal to continue ends the formats here and the documents in
    // ElaborarReimpresion. A failed mail alone does not stop the run.
    CancelarReporte = !(outcome.ContinuarImpresion && outcome.OkImpresion);
  }
  if (printed) ++DocumentsPrinted;
}
