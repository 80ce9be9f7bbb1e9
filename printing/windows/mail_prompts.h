// The prompt for the password of an e-mail account: the login window in
// its key-prompt mode, captioned "Indique clave del correo", the account's
// display name preset and the key taken as typed (no capitals); the wait
// of a window for a message being sent on its own thread; and the
// program's mailer of documents, which uses both.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "printing/mail_outbox.h"

class QWidget;
class TKelvoDataModules;

inline constexpr const char* kIndiqueClaveCorreo = "Indique clave del correo";

// The typed key; nothing when the window was cancelled or cannot open.
std::optional<std::string> PedirClaveCorreo(TKelvoDataModules& data, QWidget* owner, const std::string& nombre);

// The result of a sending, the program's events processed meanwhile.
TResultadoCorreo EsperarEnvio(std::future<TResultadoCorreo>& pending);

// Installs the program's mailer of exported documents (TAccountMailer with
// the prompt and the wait above); nullptr removes it. The spool folder
// setting comes from KELVO_MAIL_SPOOL.
void InstallDocumentMailer(TKelvoDataModules* data);
