// ReprintRun (ElaborarReimpresion): the stored documents the selection
// delimits, each rebuilt (printing/reprint_document.h) and printed once
// with every stored format of its kind that applies. Nothing is written to
// any table. No display: the window gives the seams (the engine shown
// modally, the meter, the messages, the fiscal reprint, the mail address).
//
// The format name: the user's for the kind before every document, replaced
// for that document alone by the one its header names.
// One engine per format and document; the layouts are parsed once per run
// (the program's layout cache keeps them while their files stay).
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "printing/reprint_document.h"
#include "printing/reprint_selection.h"

class TKelvoDataModules;
class TPrintJob;
namespace nuxtor {
class TNUXTORTable;
}

class ReprintRun {
 public:
  // REQUIRES: the document, line, product, warehouse, currency,
  // statistics and customer tables are open. Both outlive the run.
  ReprintRun(TKelvoDataModules& data, ReprintSelection& selection) : data_(data), selection_(selection) {}

  // ---- Seams.
  // Makes the engine of one format, fills it with `fill`, shows it when
  // its conditions hold, and reports. Unset: a TPrintJob run here.
  using TFill = std::function<void(TPrintJob& job)>;
  struct TOutcome {
    bool Shown = false;
    bool OkImpresion = true;
    QString ErrorPrintMsg;
    bool ContinuarImpresion = true;
    // A mailed document: whether it went, and why not.
    bool OkSendingEmail = true;
    QString ErrorEmailMsg;
  };
  std::function<TOutcome(RegLoadFormatos& format, const TFill& fill)> ShowEngine;
  // The meter in percent; -1 hides it.
  std::function<void(int percent)> Meter;
  // A system message by number (108, 9); UsersMessage when unset.
  std::function<void(int number)> Message;
  // The information box of a failed print; MessageDlg when unset.
  std::function<void(const std::string& text)> Inform;
  // NoEsUnaFacturaFiscal: true when the document prints normally; may set
  // CancelarReporte. Unset: always true.
  std::function<bool(nuxtor::TNUXTORTable& headers, const TReprintedDocument& document)> NormalPrint;
  // GetEmailDisponibles for the document's customer; unset: none.
  std::function<std::string(const std::string& customer)> Email;
  // The accounting module is present (account masks).
  bool ContabInstalada = false;

  // ---- Results.
  bool HasPrinted = false;
  bool CancelarReporte = false;
  int DocumentsPrinted = 0;
  // The documents whose mail failed: number, address and reason. The run
  // ends showing them (Inform).
  std::vector<std::string> CorreosFallidos;

  void ElaborarReimpresion();

 private:
  void PrintDocument(nuxtor::TNUXTORTable& headers, TReprintedDocument& document, TListaFormatos& formats,
                     const std::string& user_master);

  TKelvoDataModules& data_;
  ReprintSelection& selection_;
};

// The information text of a failed reprint.
std::string ReprintErrorText(const QString& engine_message);
// The closing text of a run whose mails failed, one line per document.
std::string CorreosFallidosText(const std::vector<std::string>& failures);
