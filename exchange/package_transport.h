// Moving a package to the other side: by e-mail from the user's own
// account (sent in the background), or copied by the user to a medium or
// folder through the backup dialog; otherwise it stays in "ENVIOS\" for the
// user to carry.
#pragma once

#include <string>

class QWidget;
class TAccountMailer;

inline constexpr const char* kAsuntoIntercambio = "Intercambio de sucursales: ";
inline constexpr const char* kCorreoNoEnviado = "El correo no puede ser enviado.";

struct TEnvioPaquete {
  bool Ok = false;
  std::string Mensaje;  // on failure: kCorreoNoEnviado, a line break and the reason
};

// Mails folder + file to `address` with `texto` as the note and the subject
// kAsuntoIntercambio + file, the package attached as application/zip. A
// missing package or account fails the send; the package stays where it is.
TEnvioPaquete EnviarXEmail(TAccountMailer& mailer, const std::string& address, const std::string& folder,
                           const std::string& file, const std::string& texto);

// The backup dialog (TRespaldoDatos) with `caption`, its source folder and
// single file preset, shown modally.
void CopiarFileADisco(QWidget* parent, const std::string& folder, const std::string& file,
                      const std::string& caption);
