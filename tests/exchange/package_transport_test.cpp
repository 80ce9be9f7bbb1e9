// Sending a package by mail into the spool, its failures, and a pack killed
// at each of its steps.
#include "exchange/package_transport.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "exchange/package_file.h"
#include "printing/document_mailer.h"
#include "printing/mail_account.h"
#include "tests/exchange/branch_keys.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

// Sets up the outgoing folder and points the mail settings at a spool folder, where sent messages
// can be read back as files. The mail account is left out of SetUp, so that a test can also send
// without one.
class PackageTransportTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    Settings().EXECPATH = dir.path() + "/";
    Settings().ActiveUser = "ANA";
    envios = dir.File("ENVIOS/");
    spool = dir.File("spool");
    fs::create_directories(envios);
    fs::create_directories(ResolvePath(Settings().EXECPATH + Settings().METRICSPATH));
    MailSettings().Spool = spool;
  }
  void TearDown() override {
    // The mail settings are shared by the whole process, so a spool path left here would carry
    // over into later tests.
    MailSettings().Spool.clear();
    ExchangeTest::TearDown();
  }
  // Stores an account for the active user, in the file that ArchivoCuentaCorreo gives for that
  // user. The loopback host keeps any connection on this machine.
  void Account() {
    RegMail account;
    account.NameCorreo = "sucursal@empresa.com.ve";
    account.Password = "guardada";
    account.NameUsuario = "Sucursal";
    account.TipoServidor = kOtra;
    account.IndyHost = "127.0.0.1";
    account.IndyPuerto = 1;
    account.IndyConexion = kSinCifrar;
    GuardarCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser), account);
  }
  std::string envios, spool;
};

TEST_F(PackageTransportTest, APackageIsSpooledWithItsSubjectAndItsBytes) {
  std::vector<uint8_t> zip(5000);
  // The values wrap at 256, so i = 37 gives 259 and is stored as 3. As 7 is odd, 256 steps in a
  // row pass through every byte value, including zeros and line ends that a text encoding could
  // damage.
  for (std::size_t i = 0; i < zip.size(); ++i) zip[i] = static_cast<uint8_t>(i * 7);
  Store(envios + "SUCENV110202403050007.ZIP", zip);
  TAccountMailer mailer;
  // A failed send comes back in Ok and Mensaje instead of as an exception. Here the package exists
  // and only the account is missing.
  TEnvioPaquete sent = EnviarXEmail(mailer, "matriz@empresa.com.ve", envios, "SUCENV110202403050007.ZIP", "x");
  EXPECT_FALSE(sent.Ok);
  EXPECT_EQ(sent.Mensaje,
            "El correo no puede ser enviado.\nNo existe una cuenta de correo configurada para el usuario ANA.");
  Account();
  // The account exists now, but this name has the date 20240306 and only the one of 20240305 was
  // stored.
  sent = EnviarXEmail(mailer, "matriz@empresa.com.ve", envios, "SUCENV110202403060007.ZIP", "x");
  EXPECT_FALSE(sent.Ok);  // no such package
  // The spool folder may not exist yet, so its absence counts as empty. Neither failed send may
  // leave a message in it.
  EXPECT_FALSE(fs::exists(spool) && !fs::is_empty(spool));

  sent = EnviarXEmail(mailer, "matriz@empresa.com.ve", envios, "SUCENV110202403050007.ZIP", "Transacciones de Valencia");
  ASSERT_TRUE(sent.Ok) << sent.Mensaje;
  const QStringList spooled = QDir(QString::fromStdString(spool)).entryList({"*.eml"}, QDir::Files);
  // Must stop the test on failure, since the first entry is read next.
  ASSERT_EQ(spooled.size(), 1);
  const std::vector<uint8_t> eml = Bytes(spool + "/" + spooled[0].toStdString());
  const std::string text(eml.begin(), eml.end());
  EXPECT_NE(text.find("Subject: Intercambio de sucursales: SUCENV110202403050007.ZIP\r\n"), std::string::npos);
  EXPECT_NE(text.find("Content-Type: application/zip; name=\"SUCENV110202403050007.ZIP\""), std::string::npos);
  // The attachment decodes to the package's bytes.
  const std::size_t start = text.find("\r\n\r\n", text.find("filename=\"SUCENV110202403050007.ZIP\"")) + 4;
  // The encoded text runs from the blank line after the part's headers to the next boundary.
  // Base64 has no hyphen, so the first line starting with two of them is the boundary.
  const std::size_t end = text.find("\r\n--", start);
  // fromBase64 skips characters outside its alphabet by default, so the line breaks in the body do
  // no harm.
  const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(text.substr(start, end - start)));
  EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), zip);
  EXPECT_TRUE(fs::exists(envios + "SUCENV110202403050007.ZIP"));  // it stays
}

// 0 matches none of the steps tried. It is set in the child process after the fork, so the
// parent's copy stays 0.
int kill_at = 0;
// SIGKILL cannot be caught, so no destructor or clean-up code runs and the disk stays just as the
// step left it.
void KillAt(int step) {
  if (step == kill_at) ::kill(::getpid(), SIGKILL);
}

TEST_F(PackageTransportTest, APackKilledAtEachStepLeavesNoPackageOrTheWholeOne) {
  const std::string work = dir.File("PROCESOS/");
  fs::create_directories(work);
  MakeTable(work, "SOperacionInv", {"1", "2"}, std::string(3000, 'z'));
  const std::string target = envios + "SUCENV110202403050007.ZIP";
  // The hook strikes in steps 1 to 4. Round 5 matches no step, so that child packs to the end and
  // serves as the undisturbed case.
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE(step);
    // Without this, round 5 could find the package that round 4 left and pass on it.
    fs::remove(target);
    const pid_t child = ::fork();
    // The child leaves by the signal or by _exit, which runs neither destructors nor TearDown, so
    // it does not take down the fixture the parent is still using.
    if (child == 0) {
      kill_at = step;
      SetPackStepHook(KillAt);
      TPackageManifest m;
      m.Tipo = TPackageKind::SucEnv110;
      m.Sucursal = 7;
      m.Fecha = "20240305";
      ::_exit(MakePackage(work, {"SOperacionInv.DAT"}, target, m, kelvo_test::BranchSecret()).Ok() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status);
    EXPECT_EQ(killed, step <= 4);
    // At step 4 the package already has its final name, so a kill there leaves it in place; steps
    // 1 to 3 leave nothing under that name.
    EXPECT_EQ(fs::exists(target), step >= 4);
    // Being present is not enough: whatever has the final name must also pass the full check with
    // the branch's key.
    if (fs::exists(target)) {
      TPackageExpectation keyed;
      keyed.Clave = kelvo_test::BranchKeys();
      EXPECT_NO_THROW(CheckPackage(target, keyed));
    }
  }
}

}  // namespace
