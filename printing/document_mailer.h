// The program's mailer of exported documents (EnviarCorreo): the active
// user's account file gives the sender, the server and the encryption; the
// password is the stored one, else the one given earlier in this run, else
// asked for (and then remembered until the program ends). The message goes
// to the recipients with the company's name as subject and body and the
// document's PDF attached when the file is there. No display: the window
// that asks for the password and the wait are seams.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "printing/mail_account.h"
#include "printing/mail_outbox.h"
#include "printing/print_job.h"

// The program's mail settings: the providers' hosts and, for tests and
// trials, a folder that keeps each message as a .eml file instead of
// sending it (the program takes it from KELVO_MAIL_SPOOL).
struct TMailSettings {
  TProveedoresCorreo Proveedores;
  std::string Spool;
};
TMailSettings& MailSettings();

// The password given for the account in this run (GetPasswordMail's memory).
std::string& ClaveCorreoRecordada();

// The file in `folder` named `file_name` in any case ("X.PDF" finds
// "X.Pdf"); empty when there is none.
QString ArchivoSinMayusculas(const QString& folder, const QString& file_name);

class TAccountMailer : public TDocumentMailer {
 public:
  // Asks for the password of the account whose display name is given;
  // nothing when the user cancels.
  std::function<std::optional<std::string>(const std::string& nombre)> PedirClave;
  // Waits for the sending; unset: blocks.
  std::function<TResultadoCorreo(std::future<TResultadoCorreo>&)> Esperar;

  bool EnviarCorreo(const QString& folder, const QString& document_name, const QString& file,
                    const QString& recipients) override;
  // One message from the account to `to` (addresses as given), with
  // `adjunto` (a file path; empty: none) attached. False, with UltimoError,
  // when it was not handed over.
  bool EnviarMensaje(const std::vector<std::string>& to, const std::string& subject, const std::string& body,
                     const std::string& adjunto);
  QString UltimoError() const override { return error_; }

 private:
  QString error_;
};
