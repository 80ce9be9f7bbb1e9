// The mail library: EnviarXEmail(path) sends the message a report launcher
// described in a request file. The request (text, Windows-1252): line 1 the
// attachment (folder and name), line 2 the subject, line 3 the body, then
// one recipient a line. The built-in library, installed at start-up, sends
// with the active user's mail account (printing/mail_account.h; the
// password as TAccountMailer gets it) through MailOutbox, which spools to
// KELVO_MAIL_SPOOL when that is set. Answers 0 when the message was handed
// over, anything else when it was not.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TMailRequest {
  std::string Attachment;  // a file path as written
  std::string Subject;
  std::string Body;
  std::vector<std::string> Recipients;  // one per line, unchanged
};

// Reads a request file (a disk path); nothing when it cannot be read or
// lacks the first three lines.
std::optional<TMailRequest> ReadMailRequest(const std::string& path);

using TMailLibrary = std::function<int(const std::string& request_path)>;
// Installs the library EnviarXEmail calls (empty: none, then every call
// answers -1).
void InstallMailLibrary(TMailLibrary library);
int EnviarXEmail(const std::string& request_path);

// The program's own library: 1 when the request cannot be read, 2 when the
// message was not handed over (the reason in LastMailLibraryError()).
int BuiltInEnviarXEmail(const std::string& request_path);
std::string LastMailLibraryError();
// Installs BuiltInEnviarXEmail.
void InstallBuiltInMailLibrary();
