/*
 * Mails an exported PDF from the active user's account. EnviarCorreo turns the recipients' text
 * into a list, looks up the PDF and passes both to EnviarMensaje, which reads the account, settles
 * the password, fills the message and sends it through a MailOutbox. MailSettings and
 * ClaveCorreoRecordada return references to static objects, so what is set through them holds for
 * later sends in the same process. A step that fails ends the send with false and leaves its
 * reason in error_.
 */
#include "printing/document_mailer.h"

#include <QDir>

#include "core/settings.h"

TMailSettings& MailSettings() {
  static TMailSettings settings;
  return settings;
}

std::string& ClaveCorreoRecordada() {
  static std::string clave;
  return clave;
}

// When several names differ just in case, the first one listed wins. The search matters because
// ExportExtension gives ".Pdf" while EnviarCorreo asks for ".PDF", which are two names on a
// case-sensitive file system.
QString ArchivoSinMayusculas(const QString& folder, const QString& file_name) {
  const QDir dir(folder);
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(file_name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return {};
}

bool TAccountMailer::EnviarCorreo(const QString& folder, const QString& document_name, const QString&,
                                  const QString& recipients) {
  const std::vector<std::string> to = SepararDestinatarios(recipients.toStdString());
  return EnviarMensaje(to, Settings().Nombre_Empresa, Settings().Nombre_Empresa,
                       ArchivoSinMayusculas(folder, document_name + QStringLiteral(".PDF")).toStdString());
}

bool TAccountMailer::EnviarMensaje(const std::vector<std::string>& to, const std::string& subject,
                                   const std::string& body, const std::string& adjunto) {
  // Cleared first, so after a success UltimoError does not repeat the reason of an earlier
  // failure.
  error_.clear();
  const auto fail = [this](const QString& reason) {
    error_ = reason;
    return false;
  };
  if (to.empty()) return fail(QStringLiteral("No se indicó a quién enviar el correo."));
  std::optional<RegMail> account;
  try {
    account = LeerCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser));
  } catch (const std::exception&) {
    return fail(QStringLiteral("El archivo de la cuenta de correo está dañado."));
  }
  if (!account) return fail(QStringLiteral("No hay una cuenta de correo configurada para el usuario."));
  std::string clave = account->Password.str();
  if (clave.empty()) clave = ClaveCorreoRecordada();
  if (clave.empty()) {
    const std::optional<std::string> asked = PedirClave ? PedirClave(account->NameUsuario.str()) : std::nullopt;
    if (!asked || asked->empty()) return fail(QStringLiteral("No se indicó la clave del correo."));
    clave = *asked;
    ClaveCorreoRecordada() = clave;
  }
  const TMailSettings& settings = MailSettings();
  TOpcionesEnvio opciones;
  opciones.Spool = settings.Spool;
  const MailOutbox outbox(ConexionCorreo(*account, settings.Proveedores), account->NameCorreo.str(), clave, opciones);
  TMensajeCorreo m;
  m.From = account->NameCorreo.str();
  m.FromName = account->NameUsuario.str();
  m.To = to;
  m.Subject = subject;
  m.Body = body;
  m.Adjunto = adjunto;
  TResultadoCorreo r;
  if (Esperar) {
    std::future<TResultadoCorreo> pending = outbox.EnviarEnSegundoPlano(m);
    r = Esperar(pending);
  } else {
    r = outbox.Enviar(m);
  }
  if (!r.Ok) return fail(QString::fromStdString(r.Error));
  return true;
}
