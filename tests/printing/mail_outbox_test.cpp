// The outbox against an SMTP server of the test's own on the loopback
// interface: one thread, driven by poll, stopped through a pipe.
#include "printing/mail_outbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

std::string FromBase64(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

// A loopback SMTP server offering one authentication mechanism and keeping
// every message accepted.
class LoopbackSmtp {
 public:
  LoopbackSmtp(std::string mechanism, std::string user, std::string password, std::set<std::string> refused = {})
      : mechanism_(std::move(mechanism)),
        user_(std::move(user)),
        password_(std::move(password)),
        refused_(std::move(refused)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
      throw std::runtime_error("loopback server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackSmtp() {
    const char byte = 0;
    if (::write(stop_[1], &byte, 1) != 1) std::abort();
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  int Port() const { return port_; }
  std::vector<std::string> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  bool Authenticated() const {
    std::lock_guard lock(mutex_);
    return authenticated_;
  }

 private:
  void Run() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const bool stopped = Serve(client);
      ::close(client);
      if (stopped) return;
    }
  }
  static void Send(int client, const std::string& text) {
    const std::string line = text + "\r\n";
    if (::send(client, line.data(), line.size(), MSG_NOSIGNAL) < 0) return;
  }
  // One session; true when the server was told to stop meanwhile.
  bool Serve(int client) {
    Send(client, "220 localhost ESMTP");
    std::string buffer, data;
    enum class Step { Command, PlainResponse, LoginUser, LoginPassword, Data } step = Step::Command;
    std::string login_user;
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return true;
      char chunk[4096];
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
      for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 2);
        if (step == Step::Data) {
          if (line == ".") {
            std::lock_guard lock(mutex_);
            messages_.push_back(data);
            data.clear();
            step = Step::Command;
            Send(client, "250 OK queued");
          } else {
            data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
          }
          continue;
        }
        if (step == Step::PlainResponse) {
          PlainResponse(client, line);
          step = Step::Command;
          continue;
        }
        if (step == Step::LoginUser) {
          login_user = FromBase64(line);
          Send(client, "334 UGFzc3dvcmQ6");
          step = Step::LoginPassword;
          continue;
        }
        if (step == Step::LoginPassword) {
          Check(client, login_user, FromBase64(line));
          step = Step::Command;
          continue;
        }
        const std::string verb = line.substr(0, 4);
        if (verb == "EHLO") {
          Send(client, "250-localhost");
          Send(client, "250 AUTH " + mechanism_);
        } else if (line == "AUTH PLAIN" && mechanism_ == "PLAIN") {
          Send(client, "334 ");
          step = Step::PlainResponse;
        } else if (line.rfind("AUTH PLAIN ", 0) == 0 && mechanism_ == "PLAIN") {
          PlainResponse(client, line.substr(11));
        } else if (line == "AUTH LOGIN" && mechanism_ == "LOGIN") {
          Send(client, "334 VXNlcm5hbWU6");
          step = Step::LoginUser;
        } else if (verb == "MAIL") {
          Send(client, Authenticated() ? "250 OK" : "530 Authentication required");
        } else if (verb == "RCPT") {
          const std::string address = line.substr(line.find('<') + 1, line.find('>') - line.find('<') - 1);
          if (refused_.count(address) != 0) {
            Send(client, "550 No such user");
          } else {
            Send(client, "250 OK");
          }
        } else if (verb == "DATA") {
          Send(client, "354 End with .");
          step = Step::Data;
        } else if (verb == "QUIT") {
          Send(client, "221 Bye");
          return false;
        } else {
          Send(client, "502 Command not implemented");
        }
      }
    }
  }
  void PlainResponse(int client, const std::string& response) {
    const std::string decoded = FromBase64(response);  // authzid NUL user NUL password
    const auto first = decoded.find('\0');
    const auto second = decoded.find('\0', first + 1);
    Check(client, decoded.substr(first + 1, second - first - 1), decoded.substr(second + 1));
  }
  void Check(int client, const std::string& user, const std::string& password) {
    const bool ok = user == user_ && password == password_;
    {
      std::lock_guard lock(mutex_);
      authenticated_ = ok;
    }
    Send(client, ok ? "235 Authentication successful" : "535 Authentication failed");
  }

  std::string mechanism_, user_, password_;
  std::set<std::string> refused_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  bool authenticated_ = false;
  std::thread thread_;
};

TConexionSmtp SinCifrar(int port) { return {"127.0.0.1", port, TConexionSmtp::TTls::Ninguno}; }

TMensajeCorreo MensajeDePrueba() {
  TMensajeCorreo m;
  m.From = "caja@empresa.com.ve";
  m.To = {"caja@empresa.com.ve"};
  m.Subject = "Comercial Año Nuevo, C.A.";
  m.Body = "Mensaje de Prueba de Conexión";
  return m;
}

TEST(MailOutboxTest, DeliversThroughEitherMechanismWithTheAccountsUserAndPassword) {
  for (const char* mechanism : {"PLAIN", "LOGIN"}) {
    SCOPED_TRACE(mechanism);
    LoopbackSmtp server(mechanism, "caja", "s3creta");
    {
      const MailOutbox outbox(SinCifrar(server.Port()), "caja", "s3creta");
      const TResultadoCorreo r = outbox.EnviarEnSegundoPlano(MensajeDePrueba()).get();
      ASSERT_TRUE(r.Ok) << r.Error;
    }
    EXPECT_TRUE(server.Authenticated());
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string text = server.Messages()[0];
    EXPECT_NE(text.find("From: caja@empresa.com.ve\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: =?UTF-8?B?" + QByteArray("Comercial Año Nuevo, C.A.").toBase64().toStdString() + "?="),
              std::string::npos);
    EXPECT_NE(text.find("Message-ID: <"), std::string::npos);
    EXPECT_NE(text.find("Date: "), std::string::npos);
    EXPECT_NE(text.find(QByteArray("Mensaje de Prueba de Conexión").toBase64().toStdString()), std::string::npos);
  }
}

TEST(MailOutboxTest, AWrongPasswordARefusedRecipientOrNoServerIsAnErrorAndNothingIsDelivered) {
  {
    LoopbackSmtp server("PLAIN", "caja", "s3creta");
    const TResultadoCorreo r = MailOutbox(SinCifrar(server.Port()), "caja", "otra").Enviar(MensajeDePrueba());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "El servidor rechazó el usuario o la clave del correo.");
    EXPECT_TRUE(server.Messages().empty());
  }
  {
    LoopbackSmtp server("PLAIN", "caja", "s3creta", {"nadie@empresa.com.ve"});
    TMensajeCorreo m = MensajeDePrueba();
    m.To = {"nadie@empresa.com.ve"};
    const TResultadoCorreo r = MailOutbox(SinCifrar(server.Port()), "caja", "s3creta").Enviar(m);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
    EXPECT_TRUE(server.Messages().empty());
  }
  int closed_port = 0;
  { closed_port = LoopbackSmtp("PLAIN", "caja", "x").Port(); }  // nothing listens there any more
  const TResultadoCorreo r = MailOutbox(SinCifrar(closed_port), "caja", "s3creta").Enviar(MensajeDePrueba());
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Error, kConexionNoDisponible);
}

TEST(MailOutboxTest, AServerWithoutEncryptionIsRefusedWhenTlsIsRequired) {
  for (TConexionSmtp::TTls tls : {TConexionSmtp::TTls::StartTls, TConexionSmtp::TTls::Implicito}) {
    LoopbackSmtp server("PLAIN", "caja", "s3creta");
    TConexionSmtp c = SinCifrar(server.Port());
    c.Tls = tls;
    const TResultadoCorreo r = MailOutbox(c, "caja", "s3creta").Enviar(MensajeDePrueba());
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(server.Authenticated()) << "the password never crosses an unencrypted line";
    EXPECT_TRUE(server.Messages().empty());
  }
}

TEST(MailOutboxTest, ASpoolFolderKeepsTheMessageWithItsPdfInsteadOfSendingIt) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kelvo-spool-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path pdf = folder / "FACTURAS00000012.Pdf";
  { std::ofstream(pdf, std::ios::binary) << "%PDF-1.4 prueba"; }
  TMensajeCorreo m = MensajeDePrueba();
  m.To = SepararDestinatarios(" uno@cliente.com ; dos@cliente.com,, ");
  m.Adjunto = pdf.string();
  TOpcionesEnvio options;
  options.Spool = (folder / "salida").string();
  const TResultadoCorreo r = MailOutbox({"127.0.0.1", 1, TConexionSmtp::TTls::Ninguno}, "", "", options).Enviar(m);
  ASSERT_TRUE(r.Ok) << r.Error;
  std::vector<std::filesystem::path> spooled;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "salida")) spooled.push_back(entry.path());
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(spooled[0].extension(), ".eml");
  std::ifstream in(spooled[0], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(text.find("To: uno@cliente.com, dos@cliente.com\r\n"), std::string::npos);
  EXPECT_NE(text.find("filename=\"FACTURAS00000012.Pdf\""), std::string::npos);
  EXPECT_NE(text.find(QByteArray("%PDF-1.4 prueba").toBase64().toStdString()), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(MailOutboxTest, HeaderInjectionAndBadAddressesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    TMensajeCorreo m;
  };
  std::vector<Case> cases;
  for (const char* to : {"a@b.com\r\nBcc: x@y.com", "sin-arroba.com", "a@b", "a b@c.com", "@b.com"}) {
    TMensajeCorreo m = MensajeDePrueba();
    m.To = {to};
    cases.push_back({to, m});
  }
  TMensajeCorreo subject = MensajeDePrueba();
  subject.Subject = "Empresa\nBcc: x@y.com";
  cases.push_back({"subject", subject});
  TMensajeCorreo none = MensajeDePrueba();
  none.To.clear();
  cases.push_back({"no recipients", none});
  LoopbackSmtp server("PLAIN", "caja", "s3creta");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TResultadoCorreo r = MailOutbox(SinCifrar(server.Port()), "caja", "s3creta").Enviar(c.m);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
  }
  EXPECT_FALSE(server.Authenticated()) << "nothing reached the server";
  EXPECT_EQ(SepararDestinatarios("a@b.com;c@d.com , e@f.com"),
            (std::vector<std::string>{"a@b.com", "c@d.com", "e@f.com"}));
}

}  // namespace
