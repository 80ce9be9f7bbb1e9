// Mailing an exported report: the address box of a launcher's export panel
// (entry 0 "<Todas las direcciones>", then addresses), the request file
// handed to the mail library, and the launcher's mailer that ties them.
//
// The request file is the report folder (REPORTPATH, resolved as the
// runner resolves it) + "CONFIGEMAIL" + the active user + ".CFG",
// rewritten for every message: the attachment (folder + name), the
// subject, the body, then one recipient a line.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QComboBox;

inline constexpr const char* kCorreoEnviado = "Mensaje de correo enviado a la bandeja de salida.";
inline constexpr const char* kCorreoNoEnviado = "No fue posible enviar mensaje de correo.";
// The longest request path the mail library takes.
inline constexpr int kMaxRequestPath = 255;

// True when the trimmed text is longer than 8 characters and its first "@"
// is neither its first nor its last character.
bool OkEmailAddress(const QString& text);
// A valid address not yet in the box joins it (trimmed; the text stays);
// otherwise, with `clear`, the text is emptied.
void CheckEmailText(bool clear, QComboBox& box);
// Entry `index` (1 or above) of `items`; below 1, every entry after the
// first joined by ";".
QString PrepararListaCorreo(int index, const QStringList& items);
// The entries of the box.
QStringList ComboItems(const QComboBox& box);

// The request file's path on disk.
std::string MailRequestPath();
// Writes the request and calls EnviarXEmail; true when it answered 0. Each
// non-empty piece of `recipients` between ";" is one line, unchanged. A
// request path above 255 characters or a failed write is a failure.
bool EnviarReporteEmail(const QString& recipients, const QString& folder, const QString& file_name,
                        const QString& subject);
// Mails `path` to the box's chosen entry (or all of them) with `caption`
// as subject, then says "Mensaje de correo enviado a la bandeja de
// salida." or "No fue posible enviar mensaje de correo.".
bool PrepareFileToEmail(const QString& path, const QString& caption, const QComboBox& box);

// Installs the launchers' mailer (TReportMailer) over these functions and
// the report utilities' address lists.
void InstallReportMail();
void UninstallReportMail();
