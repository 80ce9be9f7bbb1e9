// The outbox against an SMTP server of the test's own on the loopback
// interface.
#include "printing/mail_outbox.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <gtest/gtest.h>

#include "tests/support/loopback_smtp.h"

namespace {

using kelvo_test::LoopbackSmtp;

// Plain connection to the loopback server, which offers no TLS; any other mode makes the delivery
// fail, as a test below relies on.
TConexionSmtp SinCifrar(int port) { return {"127.0.0.1", port, TConexionSmtp::TTls::Ninguno}; }

// A valid message to start from. The "ñ" and "ó" force the subject and body through an encoding,
// and the refusal tests spoil one part of a copy.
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
      // The inner block ends the outbox before the server's records are read.
      const MailOutbox outbox(SinCifrar(server.Port()), "caja", "s3creta");
      // get() waits for the background delivery, so the checks after it don't race with the
      // sending thread.
      const TResultadoCorreo r = outbox.EnviarEnSegundoPlano(MensajeDePrueba()).get();
      ASSERT_TRUE(r.Ok) << r.Error;
    }
    EXPECT_TRUE(server.Authenticated());
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string text = server.Messages()[0];
    EXPECT_NE(text.find("From: caja@empresa.com.ve\r\n"), std::string::npos);
    // A subject outside ASCII has to travel as an encoded word: the Base64 of its UTF-8 bytes
    // between "=?UTF-8?B?" and "?=".
    EXPECT_NE(text.find("Subject: =?UTF-8?B?" + QByteArray("Comercial Año Nuevo, C.A.").toBase64().toStdString() + "?="),
              std::string::npos);
    // The identifier and the date differ from run to run, so their presence is all that is
    // checked.
    EXPECT_NE(text.find("Message-ID: <"), std::string::npos);
    EXPECT_NE(text.find("Date: "), std::string::npos);
    // The body's 30 UTF-8 bytes make 40 Base64 characters, short enough to stand on one line of
    // the mail and be found whole.
    EXPECT_NE(text.find(QByteArray("Mensaje de Prueba de Conexión").toBase64().toStdString()), std::string::npos);
  }
}

TEST(MailOutboxTest, AWrongPasswordARefusedRecipientOrNoServerIsAnErrorAndNothingIsDelivered) {
  {
    LoopbackSmtp server("PLAIN", "caja", "s3creta");
    // The server expects "s3creta"; the refusal must reach the user as this fixed Spanish text.
    const TResultadoCorreo r = MailOutbox(SinCifrar(server.Port()), "caja", "otra").Enviar(MensajeDePrueba());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "El servidor rechazó el usuario o la clave del correo.");
    EXPECT_TRUE(server.Messages().empty());
  }
  {
    // The last argument lists the addresses the server turns down. Login succeeds here, so the
    // failure comes from the recipient.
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
  // An unreachable server has its own message, distinct from the one for a wrong password.
  EXPECT_EQ(r.Error, kConexionNoDisponible);
}

TEST(MailOutboxTest, AServerWithoutEncryptionIsRefusedWhenTlsIsRequired) {
  // StartTls begins in clear text and asks to upgrade, Implicito opens with the TLS handshake. The
  // server can do neither, and in both cases the outbox must stop before logging in.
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
  // The process number keeps parallel runs apart; remove_all then clears what an earlier run with
  // the same number may have left.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kelvo-spool-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path pdf = folder / "FACTURAS00000012.Pdf";
  { std::ofstream(pdf, std::ios::binary) << "%PDF-1.4 prueba"; }
  TMensajeCorreo m = MensajeDePrueba();
  // Both ";" and "," separate, blanks around an address are cut and empty pieces dropped: this
  // text gives two recipients, as the "To:" line below confirms.
  m.To = SepararDestinatarios(" uno@cliente.com ; dos@cliente.com,, ");
  m.Adjunto = pdf.string();
  TOpcionesEnvio options;
  // The test does not create "salida"; the outbox has to make it, or the directory listing below
  // would throw.
  options.Spool = (folder / "salida").string();
  // Port 1 and an empty user would fail a real delivery, so an Ok result shows that no connection
  // was tried.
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
  // The 15 bytes of the file become 20 Base64 characters, which fit on one line, so the search is
  // not broken by line wrapping.
  EXPECT_NE(text.find(QByteArray("%PDF-1.4 prueba").toBase64().toStdString()), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(MailOutboxTest, HeaderInjectionAndBadAddressesAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    TMensajeCorreo m;
  };
  std::vector<Case> cases;
  // In order: a line break that would add a header, no "@", a domain without a dot, a blank
  // inside, and nothing before the "@".
  for (const char* to : {"a@b.com\r\nBcc: x@y.com", "sin-arroba.com", "a@b", "a b@c.com", "@b.com"}) {
    TMensajeCorreo m = MensajeDePrueba();
    m.To = {to};
    cases.push_back({to, m});
  }
  TMensajeCorreo subject = MensajeDePrueba();
  // A lone line feed is enough to start a new header line, so it must be refused like the CR LF
  // pair above.
  subject.Subject = "Empresa\nBcc: x@y.com";
  cases.push_back({"subject", subject});
  TMensajeCorreo none = MensajeDePrueba();
  none.To.clear();
  cases.push_back({"no recipients", none});
  // One server serves the whole loop, so the single check after it covers every case.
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
