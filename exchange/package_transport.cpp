/*
 * Hands a finished package to the mailer or to the backup dialog. EnviarXEmail checks the file and
 * the user's account before calling the mailer and returns each refusal as text, while
 * CopiarFileADisco leaves the outcome to the user and reports nothing back.
 */
#include "exchange/package_transport.h"

#include <filesystem>
#include <system_error>

#include "core/path_mapper.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/respaldo_datos.h"
#include "printing/document_mailer.h"
#include "printing/mail_account.h"
#include "printing/mail_outbox.h"

TEnvioPaquete EnviarXEmail(TAccountMailer& mailer, const std::string& address, const std::string& folder,
                           const std::string& file, const std::string& texto) {
  const auto fail = [](const std::string& reason) { return TEnvioPaquete{false, kCorreoNoEnviado + ("\n" + reason)}; };
  const std::string path = folder + file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return fail("No existe el paquete " + path + ".");
  const std::string& user = Settings().ActiveUser;
  try {
    // An empty result means no account is set up, while an exception means its file could not be
    // read; the user gets a different message for each.
    if (!LeerCuentaCorreo(ArchivoCuentaCorreo(user))) {
      return fail("No existe una cuenta de correo configurada para el usuario " + user + ".");
    }
  } catch (const std::exception&) {
    return fail("El archivo de la cuenta de correo está dañado.");
  }
  if (!mailer.EnviarMensaje(SepararDestinatarios(address), kAsuntoIntercambio + file, texto, path)) {
    return fail(S(mailer.UltimoError()));
  }
  // Means the mailer took the message, not that it has been delivered.
  return {true, {}};
}

void CopiarFileADisco(QWidget* parent, const std::string& folder, const std::string& file,
                      const std::string& caption) {
  TRespaldoDatos dialog(parent);
  dialog.setWindowTitle(Q(caption));
  dialog.ExternalPath = Q(PathMapper().ToStored(folder));
  dialog.ExternalFile = Q(file);
  dialog.exec();
}
