/*
 * Holds one process-wide mail function and one process-wide error text, and passes request files
 * through that function. EnviarXEmail calls whichever function is installed, so an installation
 * must come before the first send. The built-in function reads the request, hands it to an account
 * mailer and leaves the reason in the shared text when that fails.
 */
#include "reports/mail_library.h"

#include <fstream>

#include "core/text_codec.h"
#include "printing/document_mailer.h"

namespace {

TMailLibrary& Installed() {
  static TMailLibrary library;
  return library;
}

std::string& LastError() {
  static std::string error;
  return error;
}

}  // namespace

std::optional<TMailRequest> ReadMailRequest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // The file is opened in binary mode, so the carriage return of a Windows line end is still
    // there and has to come off.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Win1252ToUtf8(line));
  }
  if (lines.size() < 3) return std::nullopt;
  TMailRequest request;
  request.Attachment = lines[0];
  request.Subject = lines[1];
  request.Body = lines[2];
  // Recipients start at the fourth line; blank lines are skipped, so a file of three lines gives a
  // request with no recipients.
  for (std::size_t i = 3; i < lines.size(); ++i)
    if (!lines[i].empty()) request.Recipients.push_back(lines[i]);
  return request;
}

void InstallMailLibrary(TMailLibrary library) { Installed() = std::move(library); }

int EnviarXEmail(const std::string& request_path) {
  if (!Installed()) return -1;
  try {
    return Installed()(request_path);
  } catch (const std::exception& error) {
    LastError() = error.what();
    return -1;
  }
}

int BuiltInEnviarXEmail(const std::string& request_path) {
  LastError().clear();
  const std::optional<TMailRequest> request = ReadMailRequest(request_path);
  if (!request) {
    LastError() = "No se puede leer la solicitud de correo " + request_path;
    return 1;
  }
  // The program's mailer knows how to ask for the password; without it a
  // stored or remembered one is used.
  TAccountMailer own;
  // The cast gives null both when no mailer is installed and when the installed one is of another
  // kind; the local mailer then serves.
  auto* mailer = dynamic_cast<TAccountMailer*>(TDocumentMailer::Installed());
  if (mailer == nullptr) mailer = &own;
  if (!mailer->EnviarMensaje(request->Recipients, request->Subject, request->Body, request->Attachment)) {
    LastError() = mailer->UltimoError().toStdString();
    return 2;
  }
  return 0;
}

std::string LastMailLibraryError() { return LastError(); }

void InstallBuiltInMailLibrary() { InstallMailLibrary(BuiltInEnviarXEmail); }
