// A user's outgoing mail account: the stored record with its texts
// enciphered at their offsets, the file of each user, the checks of the
// account dialog and the connection each provider gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "printing/mail_account.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives each test a fresh temporary folder as the program's folder and a manual account in
// `other`, which tests change in place before calling the functions.
class MailAccountTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The trailing slash matters: the expected paths below are this text with "Metrics\\..." put
    // straight after it.
    Settings().EXECPATH = dir.path() + "/";
    std::filesystem::create_directories(dir.File("Metrics"));
    other.NameCorreo = "ventas@ejemplo.com";
    other.Password = "clave secreta";
    other.NameUsuario = "Depto. de Ventas";
    other.TipoServidor = kOtra;
    other.IndyHost = "S";
    other.IndyPuerto = 2525;
    other.IndyConexion = kTSL;
  }
  kelvo_test::TempDir dir;
  RegMail other;
};

TEST_F(MailAccountTest, TheRecordHoldsItsTextsEncipheredAtTheirOffsets) {
  // Each text is stored as one length byte at its offset, followed by the enciphered characters;
  // numbers and the kind bytes stay plain.
  const std::vector<std::uint8_t> bytes = EncodeRegMail(other);
  ASSERT_EQ(bytes.size(), 1036u);
  const struct {
    std::size_t at;
    std::string plain;
  } texts[] = {{0, "ventas@ejemplo.com"}, {256, "clave secreta"}, {512, "Depto. de Ventas"}, {769, "S"}};
  for (const auto& t : texts) {
    EXPECT_EQ(bytes[t.at], t.plain.size()) << t.at;
    // Takes exactly as many bytes as the plain text has, so a difference can come from the
    // characters and not from the length.
    const std::string stored(reinterpret_cast<const char*>(&bytes[t.at + 1]), t.plain.size());
    EXPECT_NE(stored, t.plain) << "enciphered at " << t.at;
  }
  EXPECT_EQ(bytes[768], kOtra);
  // The port is stored low byte first: 2525 is 221 + 9 * 256, so 1028 holds 221 and 1029 holds 9.
  EXPECT_EQ(bytes[1028] | bytes[1029] << 8, 2525);
  EXPECT_EQ(bytes[1032], kTSL);

  const RegMail back = DecodeRegMail(bytes);
  EXPECT_EQ(back.NameCorreo.str(), "ventas@ejemplo.com");
  EXPECT_EQ(back.Password.str(), "clave secreta");
  EXPECT_EQ(back.NameUsuario.str(), "Depto. de Ventas");
  EXPECT_EQ(back.TipoServidor, kOtra);
  EXPECT_EQ(back.IndyHost.str(), "S");
  EXPECT_EQ(back.IndyPuerto, 2525);
  EXPECT_EQ(back.IndyConexion, kTSL);
  // One byte short of the 1036 of a record is enough to be refused.
  EXPECT_THROW(DecodeRegMail(std::span<const std::uint8_t>(bytes.data(), 1035)), std::invalid_argument);
}

TEST_F(MailAccountTest, EachUserHasItsOwnFile) {
  const std::string mine = ArchivoCuentaCorreo("ADMIN");
  // The name keeps the backslash of stored paths; reading and writing turn it into the Metrics
  // folder on disk.
  EXPECT_EQ(mine, dir.path() + "/Metrics\\ConfigEmailADMIN.qz");
  EXPECT_FALSE(LeerCuentaCorreo(mine).has_value()) << "no file yet";
  GuardarCuentaCorreo(mine, other);
  const auto read = LeerCuentaCorreo(mine);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->IndyHost.str(), "S");
  EXPECT_EQ(read->IndyPuerto, 2525);
  EXPECT_EQ(read->IndyConexion, kTSL);
  EXPECT_FALSE(LeerCuentaCorreo(ArchivoCuentaCorreo("VENTAS")).has_value()) << "another user sees none";
  // A slash in the user's name becomes "_", so the name cannot add a folder level to the path.
  EXPECT_EQ(ArchivoCuentaCorreo("a/b"), dir.path() + "/Metrics\\ConfigEmaila_b.qz");
  // Saved again: the whole file replaced, no temporary left.
  other.IndyPuerto = 587;
  GuardarCuentaCorreo(mine, other);
  EXPECT_EQ(LeerCuentaCorreo(mine)->IndyPuerto, 587);
  int files = 0;
  // Counts before the broken file below is written, which would make it two.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.File("Metrics"))) ++files;
  EXPECT_EQ(files, 1);
  // A file that is not one record is refused.
  std::ofstream(dir.File("Metrics/ConfigEmailROTO.qz")) << "corto";
  // A damaged file throws, whereas a missing one gives an empty optional; callers have to handle
  // both.
  EXPECT_THROW(LeerCuentaCorreo(ArchivoCuentaCorreo("ROTO")), std::runtime_error);
}

TEST_F(MailAccountTest, TheDialogsChecksAndEachProvidersConnection) {
  EXPECT_EQ(VerificarCamposCorreo("", "Ventas"), "Indique nombre de la cuenta");
  // With both fields empty the user's name is asked for first.
  EXPECT_EQ(VerificarCamposCorreo("", ""), "Indique nombre del usuario");
  EXPECT_EQ(VerificarCamposCorreo("ventas@ejemplo.com", "Ventas"), "");

  using TTls = TConexionSmtp::TTls;
  TConexionSmtp c = ConexionCorreo(other);
  EXPECT_EQ(c.Host, "S");
  EXPECT_EQ(c.Puerto, 2525);
  EXPECT_EQ(c.Tls, TTls::StartTls);
  // The automatic choice ends in StartTls, the same as kTSL.
  const struct {
    std::uint8_t conexion;
    TTls tls;
  } manual[] = {{kSinCifrar, TTls::Ninguno}, {kSSL, TTls::Implicito}, {kTSL, TTls::StartTls},
                {kAutomatica, TTls::StartTls}};
  for (const auto& m : manual) {
    other.IndyConexion = m.conexion;
    EXPECT_EQ(ConexionCorreo(other).Tls, m.tls) << int(m.conexion);
  }
  // A provider's preset, whatever the manual panel holds.
  other.TipoServidor = kGMail;
  // The record still holds host "S", port 2525 and kAutomatica from the loop, so 465 and Implicito
  // can come from the preset alone.
  c = ConexionCorreo(other);
  EXPECT_EQ(c.Host, "smtp.gmail.com");
  EXPECT_EQ(c.Puerto, 465);
  EXPECT_EQ(c.Tls, TTls::Implicito);
  other.TipoServidor = kOutLook;
  EXPECT_EQ(ConexionCorreo(other).Puerto, 587);
  EXPECT_EQ(ConexionCorreo(other).Tls, TTls::StartTls);
  other.TipoServidor = kYahoo;
  TProveedoresCorreo hosts;
  hosts.Yahoo = "smtp.prueba.local";
  // The optional second argument replaces the host of a preset, here Yahoo's.
  EXPECT_EQ(ConexionCorreo(other, hosts).Host, "smtp.prueba.local");
}

}  // namespace
