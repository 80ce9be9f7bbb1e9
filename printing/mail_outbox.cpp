/*
 * Composes a mail as MIME text and either sends it through libcurl or leaves it in a spool folder.
 * Enviar creates the message id, has ComponerMensaje check the fields and build the whole text in
 * memory, then picks Depositar when a spool folder is set and Transmitir otherwise. Errors found
 * while composing are thrown and become a failed result in Enviar; the two delivery methods return
 * theirs directly. Sending changes no member of the outbox, and the state shared between messages
 * is limited to the id counter and the one-time start of libcurl.
 */
#include "printing/mail_outbox.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

#include <QByteArray>

#include "core/path_mapper.h"
#include "printing/reprint_selection.h"

namespace {

// Wraps the encoding at 76 characters, each line closed by CR LF. 100 bytes become 136 characters,
// written as lines of 76 and 60; empty input gives no line at all. The reserve counts two extra
// characters per line.
std::string Base64Lines(const std::string& bytes) {
  const QByteArray all = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
  std::string out;
  out.reserve(static_cast<size_t>(all.size()) + static_cast<size_t>(all.size()) / 38 + 2);
  for (qsizetype i = 0; i < all.size(); i += 76) {
    out.append(all.constData() + i, static_cast<size_t>(std::min<qsizetype>(76, all.size() - i)));
    out += "\r\n";
  }
  return out;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
// comparison.
bool Ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// RFC 2047: an encoded word per piece, pieces cut between UTF-8 characters
// so that each word stays within 75 characters.
std::string EncodedWords(const std::string& text) {
  if (Ascii(text)) return text;
  std::string out;
  size_t begin = 0;
  while (begin < text.size()) {
    // 45 bytes become 60 base64 characters, and the 12 of the frame around them make 72. The loop
    // below steps back while the cut would fall on a continuation byte (10xxxxxx), at most three
    // steps in valid UTF-8, so a piece cut this way still holds at least 42 bytes.
    size_t end = std::min(text.size(), begin + 45);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const QByteArray word = QByteArray(text.data() + begin, static_cast<qsizetype>(end - begin)).toBase64();
    // A line break followed by a blank continues the same header, and mail readers drop the white
    // space between neighbouring encoded words, so the text joins up without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + word.toStdString() + "?=";
    begin = end;
  }
  return out;
}

// A line break inside a header value would end that header and turn the rest into another one. The
// message quotes at most the first 40 bytes.
void RefuseBreaks(const std::string& field) {
  if (field.find_first_of("\r\n") != std::string::npos)
    throw std::invalid_argument("Un campo del correo contiene un salto de línea: " + field.substr(0, 40));
}

std::string DateHeader(std::time_t fecha) {
  std::tm utc{};
  // gmtime_r fills a local structure; gmtime's shared one could be overwritten by a message being
  // composed on another thread.
  gmtime_r(&fecha, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

// Runs before the sender's address has been checked, so a text without "@" must still give a
// domain.
std::string Domain(const std::string& address) {
  const auto at = address.find('@');
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

// The counter keeps ids apart within a run even in the same microsecond, and the random number
// does so between runs. Depositar relies on the opening "<" and on the "@" to cut a file name out
// of the id.
std::string NewMessageId(const std::string& from) {
  static std::atomic<unsigned> serial{0};
  std::random_device device;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return "<" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) + "." +
         std::to_string(device()) + "." + std::to_string(serial++) + "@" + Domain(from) + ">";
}

// Messages may go out on several threads, and libcurl's global start must not run twice at once.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TUpload {
  const std::string* Data;
  size_t Offset = 0;
};

// libcurl calls this until it returns 0, which happens once Offset reaches the end of the text.
// Offset never passes the size, so the subtraction cannot wrap around.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  const size_t n = std::min(size * count, upload->Data->size() - upload->Offset);
  std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
  upload->Offset += n;
  return n;
}

std::string CurlError(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
      return kConexionNoDisponible;
    case CURLE_LOGIN_DENIED:
      return "El servidor rechazó el usuario o la clave del correo.";
    case CURLE_USE_SSL_FAILED:
      return "El servidor de correo no ofrece una conexión cifrada.";
    default:
      break;
  }
  std::string text = "No se pudo enviar el correo: ";
  // libcurl may leave the detail buffer empty; the general text for the code then stands in.
  text += (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(code);
  return text;
}

}  // namespace

std::string TipoMime(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "pdf") return "application/pdf";
  if (extension == "txt") return "text/plain";
  if (extension == "doc" || extension == "rtf") return "application/rtf";
  if (extension == "xml") return "application/xml";
  if (extension == "html" || extension == "htm") return "text/html";
  if (extension == "zip") return "application/zip";
  return "application/octet-stream";
}

// The loop runs once more when begin equals the size, which handles the last piece, and stops when
// begin passes it. "uno; ,dos" splits into "uno", a blank and "dos"; the blank is skipped and two
// recipients remain.
std::vector<std::string> SepararDestinatarios(const std::string& text) {
  std::vector<std::string> out;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find_first_of(",;", begin);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(begin, end - begin);
    const auto first = piece.find_first_not_of(" \t");
    if (first != std::string::npos) out.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
    begin = end + 1;
  }
  return out;
}

// Fields and addresses are checked before the attachment is read, so a bad address costs no file
// access.
std::string ComponerMensaje(const TMensajeCorreo& m, std::time_t fecha, const std::string& message_id) {
  RefuseBreaks(m.From);
  RefuseBreaks(m.FromName);
  RefuseBreaks(m.Subject);
  RefuseBreaks(message_id);
  if (!CheckEmailText(m.From)) throw std::invalid_argument("Dirección de correo no válida: " + m.From);
  if (m.To.empty()) throw std::invalid_argument("El correo no tiene destinatarios.");
  std::string to;
  for (const std::string& address : m.To) {
    RefuseBreaks(address);
    if (!CheckEmailText(address)) throw std::invalid_argument("Dirección de correo no válida: " + address);
    to += (to.empty() ? "" : ", ") + address;
  }
  std::string attachment, name;
  // From here on a filled `name` means there is an attachment: it is set just when the file
  // exists, and it decides on the second part below. An empty file is therefore still attached.
  if (!m.Adjunto.empty()) {
    const std::filesystem::path path(ResolvePath(m.Adjunto));
    if (std::filesystem::exists(path)) {
      std::ifstream in(path, std::ios::binary);
      if (!in) throw std::runtime_error("No se pudo leer el archivo " + path.string());
      attachment.assign(std::istreambuf_iterator<char>(in), {});
      name = path.filename().string();
      RefuseBreaks(name);
      // The name goes between double quotes in two headers, where a quote of its own would end it
      // early.
      std::replace(name.begin(), name.end(), '"', '_');
    }
  }
  // The bodies are base64, which has no "_", so the boundary cannot turn up inside them.
  const std::string boundary = "=_kelvo_" + std::to_string(std::hash<std::string>{}(message_id));
  std::string out;
  std::string sender = m.From;
  if (!m.FromName.empty()) {
    // A plain name goes quoted; any other as encoded words.
    std::string name = m.FromName;
    if (Ascii(name)) {
      std::string quoted;
      // Quotes and backslashes get a backslash in front, so Ana "B" is written as "Ana \"B\"".
      for (char c : name) quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
      name = "\"" + quoted + "\"";
    } else {
      name = EncodedWords(name);
    }
    sender = name + " <" + m.From + ">";
  }
  out += "From: " + sender + "\r\n";
  out += "To: " + to + "\r\n";
  out += "Date: " + DateHeader(fecha) + "\r\n";
  out += "Message-ID: " + message_id + "\r\n";
  out += "Subject: " + EncodedWords(m.Subject) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  // Base64 keeps accented text intact on servers that pass 7 bits, and keeps lines short however
  // long the body's are.
  out += Base64Lines(m.Body);
  if (!name.empty()) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + TipoMime(name) + "; name=\"" + EncodedWords(name) + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + EncodedWords(name) + "\"\r\n\r\n";
    out += Base64Lines(attachment);
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

MailOutbox::MailOutbox(TConexionSmtp conexion, std::string usuario, std::string clave, TOpcionesEnvio opciones)
    : conexion_(std::move(conexion)),
      usuario_(std::move(usuario)),
      clave_(std::move(clave)),
      opciones_(std::move(opciones)) {}

TResultadoCorreo MailOutbox::Enviar(const TMensajeCorreo& m) const {
  std::string data;
  const std::string message_id = NewMessageId(m.From);
  try {
    data = ComponerMensaje(m, std::time(nullptr), message_id);
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  if (!opciones_.Spool.empty()) return Depositar(message_id, data);
  return Transmitir(m.From, m.To, data);
}

std::future<TResultadoCorreo> MailOutbox::EnviarEnSegundoPlano(TMensajeCorreo m) const {
  // The message is moved into the task, so the caller's copy may go at once. A future from
  // std::async waits in its destructor: dropping the result blocks the caller until the sending
  // ends.
  return std::async(std::launch::async, [this, m = std::move(m)] { return Enviar(m); });
}

TResultadoCorreo MailOutbox::Depositar(const std::string& message_id, const std::string& data) const {
  // "<12.34.0@host>" has its "@" at position 8, so seven characters from position 1 give
  // "12.34.0".
  std::string stem = message_id.substr(1, message_id.find('@') - 1);
  const std::filesystem::path folder(ResolvePath(opciones_.Spool));
  const std::filesystem::path target = folder / (stem + ".eml");
  const std::filesystem::path temporary = folder / (stem + ".tmp");
  std::error_code error;
  // A failure here is not reported on its own; the file then fails to open and the write check
  // below answers.
  std::filesystem::create_directories(folder, error);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) {
      std::filesystem::remove(temporary, error);
      return {false, "No se pudo grabar el correo en " + folder.string()};
    }
  }
  // The .eml name appears after the stream has been closed, so a program that watches for .eml
  // files does not meet one still being written.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return {false, "No se pudo grabar el correo en " + folder.string()};
  }
  return {true, {}};
}

TResultadoCorreo MailOutbox::Transmitir(const std::string& from, const std::vector<std::string>& to,
                                        const std::string& data) const {
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return {false, "No se pudo preparar el envío del correo."};
  using TTls = TConexionSmtp::TTls;
  const std::string url = std::string(conexion_.Tls == TTls::Implicito ? "smtps://" : "smtp://") + conexion_.Host +
                          ":" + std::to_string(conexion_.Puerto);
  const std::string mail_from = "<" + from + ">";
  curl_slist* recipients = nullptr;
  // curl_slist_append copies the text, so the temporary string may go. The list itself is not
  // copied by libcurl and is freed after the transfer.
  for (const std::string& address : to) recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
  TUpload upload{&data};
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, where a milder
  // setting would go on unencrypted. CurlError has a message of its own for that case.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(conexion_.Tls == TTls::Ninguno ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // An account without a user name sends without logging in.
  if (!usuario_.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, usuario_.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, clave_.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  // `upload` and `detail` are handed over as pointers and must live until curl_easy_perform
  // returns.
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(opciones_.Conectar.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(opciones_.Total.count()));
  // Keeps libcurl from using signals for its time limits, which would disturb a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) return {false, CurlError(code, detail)};
  return {true, {}};
}
