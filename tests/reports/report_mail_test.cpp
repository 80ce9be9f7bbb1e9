#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>

#include "printing/windows/report_library.h"
#include "printing/document_mailer.h"
#include "reports/mail_library.h"
#include "reports/report_launcher_form.h"
#include "reports/report_mail.h"
#include "printing/report_margins.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ReportMailAddressTest, LongerThanEightWithAnAtInside) {
  const std::pair<const char*, bool> cases[] = {
      {"ab@cd.com", true},    {"a@bc.com", false},   {"@abcdefgh", false}, {"abcdefgh@", false},
      {"  ab@cd.com  ", true}, {"abcdefghij", false}, {"", false},          {"a@b@cdefgh", true},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(OkEmailAddress(QString::fromUtf8(text)), ok) << text;
}

TEST(ReportMailAddressTest, TheBoxTakesValidAddressesOnceAndDropsTheRest) {
  QComboBox box;
  box.setEditable(true);
  box.addItem(QString::fromUtf8(kAllAddresses));
  box.setEditText(" ab@cd.com ");
  // A valid address joins the list trimmed, while the edit text keeps its blanks. The flag matters
  // for an invalid one: false leaves the text standing, true clears it.
  CheckEmailText(true, box);
  EXPECT_THAT(ComboItems(box), ElementsAre(kAllAddresses, "ab@cd.com"));
  EXPECT_EQ(box.currentText(), " ab@cd.com ");
  box.setEditText("ab@cd.com");
  CheckEmailText(false, box);  // already there: kept once
  EXPECT_EQ(box.count(), 2);
  box.setEditText("a@bc.com");
  CheckEmailText(false, box);
  EXPECT_EQ(box.currentText(), "a@bc.com");
  CheckEmailText(true, box);
  EXPECT_EQ(box.currentText(), "");
  EXPECT_EQ(box.count(), 2);

  const QStringList items = {kAllAddresses, "x@uno.com", "y@dos.com"};
  // Entry 0 stands for all addresses and is not itself a recipient, so it yields the other entries
  // joined by semicolons. Index -1, no entry chosen, does the same; any other index yields that
  // entry alone.
  EXPECT_EQ(PrepararListaCorreo(0, items), "x@uno.com;y@dos.com");
  EXPECT_EQ(PrepararListaCorreo(-1, items), "x@uno.com;y@dos.com");
  EXPECT_EQ(PrepararListaCorreo(2, items), "y@dos.com");
}

class ReportMailTest : public ReportFixture {
 protected:
  ReportMailTest() {
    // The request is read during the call, so the tests do not need the file afterwards. Paths
    // pile up, while lines holds the last request only. Splitting at \n leaves the \r on each
    // line, which is why the expected lines end in it.
    InstallMailLibrary([this](const std::string& path) {
      requests.push_back(path);
      std::ifstream in(path, std::ios::binary);
      lines.clear();
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return library_result;
    });
  }
  ~ReportMailTest() override {
    // The installed function holds this fixture's pointer, so it has to go before the members it
    // writes to.
    InstallMailLibrary(nullptr);
    TDocumentMailer::Install(nullptr);
    MailSettings().Spool.clear();
    ClaveCorreoRecordada().clear();
  }
  // An exported report in the report folder.
  QString Exported(const std::string& name) {
    const std::string path = Disk(Settings().REPORTPATH, name);
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned. A stream makes no folders: the report folder must already exist.
    std::ofstream(path, std::ios::binary) << "%PDF-1.4 prueba";
    return QString::fromStdString(path);
  }

  std::vector<std::string> requests;
  std::vector<std::string> lines;
  // Read at each call, so a test can change the result after the library is installed; 0 means
  // sent.
  int library_result = 0;
};

TEST_F(ReportMailTest, TheRequestFileHoldsTheAttachmentSubjectBodyAndOneRecipientALine) {
  const QString file = Exported("Departamentos.Pdf");
  QComboBox box;
  box.addItems({kAllAddresses, "x@uno.com", "y@dos.com"});
  box.setCurrentIndex(0);
  EXPECT_TRUE(PrepareFileToEmail(file, "Departamentos ", box));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], MailRequestPath());
  // The 1 in the name is the active user, which is why the next test can lengthen the path through
  // that setting.
  EXPECT_THAT(requests[0], HasSubstr("/Empre001/Reports/CONFIGEMAIL1.CFG"));
  // The subject text is written twice, as subject and as body, and its trailing blank is kept.
  // Recipients follow because entry 0, all addresses, is chosen.
  EXPECT_THAT(lines, ElementsAre(file.toStdString() + "\r", "Departamentos \r", "Departamentos \r", "x@uno.com\r",
                                 "y@dos.com\r"));
  EXPECT_THAT(messages, ElementsAre(kCorreoEnviado));

  // Empty pieces give no line; the others are kept as typed.
  EXPECT_TRUE(EnviarReporteEmail("a@x.com;; b@y.com", "/r/", "f.Pdf", "S"));
  EXPECT_THAT(lines, ElementsAre("/r/f.Pdf\r", "S\r", "S\r", "a@x.com\r", " b@y.com\r"));

  // A result other than 0 is a failure.
  messages.clear();
  library_result = 2;
  EXPECT_FALSE(PrepareFileToEmail(file, "Departamentos ", box));
  EXPECT_THAT(messages, ElementsAre(kCorreoNoEnviado));
}

TEST_F(ReportMailTest, ARequestPathAbove255CharactersFailsWithoutCallingTheLibrary) {
  // 260 characters of user name alone exceed the limit of 255, whatever folder comes before them.
  Settings().ActiveUser = std::string(260, 'u');
  QComboBox box;
  box.addItems({kAllAddresses, "x@uno.com"});
  EXPECT_FALSE(PrepareFileToEmail(Exported("R.Pdf"), "R", box));
  EXPECT_TRUE(requests.empty());
  EXPECT_THAT(messages, ElementsAre(kCorreoNoEnviado));
}

// The built-in library: the user's account, the spool folder, the file
// attached under its own name and type.
class BuiltInMailTest : public ReportMailTest {
 protected:
  BuiltInMailTest() {
    // Replaces the recording function that the base constructor has just installed, so requests
    // and lines stay empty in these tests.
    InstallBuiltInMailLibrary();
    QDir().mkpath(QString::fromStdString(ReportMetricsFolder()));
    RegMail account;
    account.NameCorreo = "caja@empresa.com.ve";
    account.Password = "guardada";
    account.NameUsuario = "Caja";
    account.TipoServidor = kOtra;
    // A loopback host keeps mail off the network; the tests look for their result in the spool
    // folder.
    account.IndyHost = "127.0.0.1";
    account.IndyPuerto = 1;
    account.IndyConexion = kSinCifrar;
    GuardarCuentaCorreo(ArchivoCuentaCorreo(Settings().ActiveUser), account);
    spool_ = dir_.File("spool");
    MailSettings().Spool = spool_;
  }
  QStringList Spooled() const { return QDir(QString::fromStdString(spool_)).entryList({"*.eml"}, QDir::Files); }
  // Only named, not created, by the fixture. The first test therefore also shows that sending
  // makes the folder, and the second can put a plain file in its place.
  std::string spool_;
};

TEST_F(BuiltInMailTest, AnExportIsSpooledAsOneMessageWithItsFile) {
  QComboBox box;
  box.addItems({kAllAddresses, "gerencia@empresa.com"});
  box.setCurrentIndex(1);
  ASSERT_TRUE(PrepareFileToEmail(Exported("Departamentos.Pdf"), "Departamentos ", box)) << LastMailLibraryError();
  const QStringList spooled = Spooled();
  ASSERT_EQ(spooled.size(), 1);
  QFile eml(QDir(QString::fromStdString(spool_)).filePath(spooled[0]));
  ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
  const std::string text = eml.readAll().toStdString();
  // The blank at the end of the subject survives into the header.
  EXPECT_THAT(text, HasSubstr("Subject: Departamentos \r\n"));
  EXPECT_THAT(text, HasSubstr("To: gerencia@empresa.com\r\n"));
  EXPECT_THAT(text, HasSubstr("Content-Type: application/pdf; name=\"Departamentos.Pdf\""));
  EXPECT_THAT(text, HasSubstr("filename=\"Departamentos.Pdf\""));
}

TEST_F(BuiltInMailTest, RefusedAddressesAndAnUnwritableSpoolAreFailures) {
  QComboBox box;
  box.addItems({kAllAddresses, "sin arroba valida@"});
  box.setCurrentIndex(1);
  EXPECT_FALSE(PrepareFileToEmail(Exported("R.Xml"), "R", box));
  EXPECT_THAT(LastMailLibraryError(), HasSubstr("no válida"));

  // A file where the folder should be makes spooling impossible even though the address is now
  // valid. The messages are cleared so that only this failure is counted.
  std::ofstream(spool_) << "un archivo, no una carpeta";
  box.setItemText(1, "gerencia@empresa.com");
  messages.clear();
  EXPECT_FALSE(PrepareFileToEmail(Exported("R.Xml"), "R", box));
  EXPECT_THAT(messages, ElementsAre(kCorreoNoEnviado));
}

// "Doc" maps to RTF because that export writes RTF text. Case does not matter, as Pdf and PDF
// show, and a name without an extension gets the general binary type.
TEST(MailTypeTest, TheAttachmentsTypeFollowsItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.TXT", "text/plain"},       {"a.Doc", "application/rtf"}, {"a.Xml", "application/xml"},
      {"a.Html", "text/html"},       {"a.Pdf", "application/pdf"}, {"a.PDF", "application/pdf"},
      {"a", "application/octet-stream"}};
  for (const auto& [name, type] : cases) EXPECT_EQ(TipoMime(name), type) << name;
}

}  // namespace
