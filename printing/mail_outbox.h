// The outgoing mail of a user's account, without a display: a message with
// an optional PDF composed as MIME, and sent over SMTP (implicit TLS,
// STARTTLS required, or plain for the manual "Ninguno") or, when a spool
// folder is set, written there as a .eml file instead of being sent.
// Sending blocks for up to a minute: windows call EnviarEnSegundoPlano.
#pragma once

#include <chrono>
#include <ctime>
#include <future>
#include <string>
#include <vector>

#include "printing/mail_account.h"

// One message, texts in UTF-8.
struct TMensajeCorreo {
  std::string From;
  std::string FromName;  // the sender's display name; empty: none
  std::vector<std::string> To;
  std::string Subject;  // the company's name; RFC 2047 when not plain ASCII
  std::string Body;
  std::string Adjunto;  // the PDF's path; empty: none
};

struct TResultadoCorreo {
  bool Ok = false;
  std::string Error;  // the reason in Spanish when not Ok
};

inline constexpr const char* kConexionNoDisponible = "Conexión no disponible.";

// The recipients of a text, split at "," or ";", blanks around each removed
// and empty pieces skipped.
std::vector<std::string> SepararDestinatarios(const std::string& text);

// The MIME type of an attachment by its extension, in any case: ".Pdf"
// application/pdf, ".TXT" text/plain, ".Doc" application/rtf (the exported
// documents are RTF), ".Xml" application/xml, ".Html" text/html, ".ZIP"
// application/zip (branch packages); others
// application/octet-stream.
std::string TipoMime(const std::string& file_name);

// The message as sent: From, To, Date, Message-ID, Subject, MIME-Version;
// a text part and, when the attachment exists, the file under its own name
// and type (TipoMime). Throws std::invalid_argument when a header field
// holds CR or LF or an address is not valid, and std::runtime_error when
// the attachment cannot be read. A missing attachment is left out.
std::string ComponerMensaje(const TMensajeCorreo& m, std::time_t fecha, const std::string& message_id);

struct TOpcionesEnvio {
  std::chrono::seconds Conectar{15};
  std::chrono::seconds Total{60};
  std::string Spool;  // a folder: each message becomes a .eml file there, not sent
};

class MailOutbox {
 public:
  MailOutbox(TConexionSmtp conexion, std::string usuario, std::string clave, TOpcionesEnvio opciones = {});

  // Composes and sends (or spools) one message; never throws.
  TResultadoCorreo Enviar(const TMensajeCorreo& m) const;
  // The same on a thread of its own; the outbox must outlive the result.
  std::future<TResultadoCorreo> EnviarEnSegundoPlano(TMensajeCorreo m) const;

 private:
  TResultadoCorreo Transmitir(const std::string& from, const std::vector<std::string>& to,
                              const std::string& data) const;
  TResultadoCorreo Depositar(const std::string& message_id, const std::string& data) const;

  TConexionSmtp conexion_;
  std::string usuario_, clave_;
  TOpcionesEnvio opciones_;
};
