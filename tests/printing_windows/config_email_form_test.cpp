// The mail account dialog driven offscreen: what it keeps and for whom,
// the checks before a test, the test message through a loopback server
// with either login mechanism, no server, and the password window when no
// password is typed.
#include "printing/windows/config_email_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/password_form.h"
#include "printing/document_mailer.h"
#include "printing/windows/mail_prompts.h"
#include "tests/core/installed_company.h"
#include "tests/support/loopback_smtp.h"

namespace {

// The tests work through the saved account: Show opens a dialog that loads what is stored for the
// active user, and Saved stores an account first. A value seen in a second dialog has therefore
// been through the store and back.
class ConfigEmailFormTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    ASSERT_TRUE(sistema().InitConexionesDatos(false));
    // The program folder inside the test's company: the account files go there.
    Settings().EXECPATH = Settings().DATABASEPATH;
    QDir().mkpath(QString::fromStdString(ResolvePath(Settings().EXECPATH + Settings().METRICSPATH)));
    // The account is kept by user; one test changes this to "2" to see that the first account does
    // not appear.
    Settings().ActiveUser = "1";
  }
  std::unique_ptr<TqzConfigEmailForm> Show() {
    auto form = std::make_unique<TqzConfigEmailForm>(*modules);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // The account of a loopback server typed and saved as a clerk does
  // (the manual panel's "Guardar" closes the dialog), then the dialog
  // opened again.
  std::unique_ptr<TqzConfigEmailForm> Saved(int port, const QString& password) {
    {
      // The inner block destroys the first dialog before the second opens, so what the second
      // shows can only come from what was saved.
      auto form = Show();
      form->Edit_Users->setText("caja@empresa.com.ve");
      form->Edit_Pass->setText(password);
      form->Edit_Nombre->setText("Caja");
      // The manual settings button is enabled only with this choice, so it has to be made before
      // the click below.
      form->GroupServidor[kOtra]->setChecked(true);
      QTest::mouseClick(form->B_ConfigManual007, Qt::LeftButton);
      form->Edit_Servidor->setText("127.0.0.1");
      form->Edit_Puerto->setText(QString::number(port));
      // The loopback server is addressed without encryption, on the port it reports.
      form->ComboBox1->setCurrentIndex(kSinCifrar);
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    }
    return Show();
  }
};

TEST_F(ConfigEmailFormTest, TheAccountComesBackForItsUserAlone) {
  {
    auto form = Show();
    EXPECT_EQ(form->windowTitle(), "Configuración de Cuenta");
    EXPECT_TRUE(form->GroupServidor[kOutLook]->isChecked()) << "no file: OutLook";
    EXPECT_FALSE(form->B_ConfigManual007->isEnabled());
    form->Edit_Users->setText("ventas@empresa.com");
    form->Edit_Pass->setText("Clave1");
    form->Edit_Nombre->setText("Ventas");
    form->GroupServidor[kOtra]->setChecked(true);
    ASSERT_TRUE(form->B_ConfigManual007->isEnabled());
    QTest::mouseClick(form->B_ConfigManual007, Qt::LeftButton);
    EXPECT_TRUE(form->PanelManual->isVisible());
    EXPECT_FALSE(form->PanelPrincipal->isEnabled());
    // "Cancelar" empties the server and the port.
    form->Edit_Servidor->setText("x");
    // Cancelling does not bring back earlier values: the typed "x" is gone and the port reads "0".
    // The panel has to be opened and filled again before it can be accepted.
    QTest::mouseClick(form->B_Cancelar002, Qt::LeftButton);
    EXPECT_FALSE(form->PanelManual->isVisible());
    EXPECT_TRUE(form->PanelPrincipal->isEnabled());
    EXPECT_EQ(form->Edit_Servidor->text(), "");
    EXPECT_EQ(form->Edit_Puerto->text(), "0");
    QTest::mouseClick(form->B_ConfigManual007, Qt::LeftButton);
    form->Edit_Servidor->setText("S");
    form->Edit_Puerto->setText("2525");
    form->ComboBox1->setCurrentIndex(kTSL);
    QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    EXPECT_EQ(form->result(), mrOk);
  }
  auto again = Show();
  EXPECT_EQ(again->Edit_Users->text(), "ventas@empresa.com");
  EXPECT_EQ(again->Edit_Pass->text(), "Clave1");
  EXPECT_EQ(again->Edit_Nombre->text(), "Ventas");
  EXPECT_TRUE(again->GroupServidor[kOtra]->isChecked());
  EXPECT_EQ(again->Edit_Servidor->text(), "S");
  EXPECT_EQ(again->Edit_Puerto->text(), "2525");
  EXPECT_EQ(again->ComboBox1->currentText(), "TSL");
  // Goes one step past the fields: the stored account is turned into the connection the mailer
  // uses, where the port is a number and the choice "TSL" has become StartTls.
  const TConexionSmtp c = ConexionCorreo(again->Cuenta());
  EXPECT_EQ(c.Host, "S");
  EXPECT_EQ(c.Puerto, 2525);
  EXPECT_EQ(c.Tls, TConexionSmtp::TTls::StartTls);
  again->close();

  Settings().ActiveUser = "2";
  auto other = Show();
  EXPECT_EQ(other->Edit_Users->text(), "") << "another user's file";
  EXPECT_TRUE(other->GroupServidor[kOutLook]->isChecked());
  other->close();
}

TEST_F(ConfigEmailFormTest, TheTestChecksItsFieldsThenSendsTheAccountAMessage) {
  auto form = Show();
  struct Case {
    const char* correo;
    const char* nombre;
    const char* message;
  };
  // The second case leaves both fields empty and expects the message about the user's name, which
  // fixes the order of the checks: name first, then account.
  for (const Case& c : {Case{"", "Caja", "Indique nombre de la cuenta"}, Case{"", "", "Indique nombre del usuario"},
                        Case{"caja@empresa.com.ve", "", "Indique nombre del usuario"}}) {
    // Cleared before each click, so that the comparison sees the messages of that click alone.
    prompts.clear();
    form->Edit_Users->setText(c.correo);
    form->Edit_Nombre->setText(c.nombre);
    QTest::mouseClick(form->B_Test022, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{c.message}) << c.correo << "/" << c.nombre;
  }
  form->close();
  // The same account is sent through a server offering one login mechanism at a time, so each
  // mechanism has to work by itself.
  for (const char* mechanism : {"PLAIN", "LOGIN"}) {
    SCOPED_TRACE(mechanism);
    kelvo_test::LoopbackSmtp server(mechanism, "caja@empresa.com.ve", "s3creta");
    form = Saved(server.Port(), "s3creta");
    prompts.clear();
    QTest::mouseClick(form->B_Test022, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{"Correo Registrado Exitosamente"});
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->StatusBar1->text(), "");
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string m = server.Messages()[0];
    EXPECT_NE(m.find("To: caja@empresa.com.ve\r\n"), std::string::npos);
    // The subject travels as Base64 in UTF-8 form, so the expected text is encoded the same way
    // before searching.
    EXPECT_NE(m.find("Subject: =?UTF-8?B?" + QByteArray(kAsuntoPrueba).toBase64().toStdString()), std::string::npos);
    form->close();
  }
  int closed = 0;
  { closed = kelvo_test::LoopbackSmtp("PLAIN", "x", "y").Port(); }
  form = Saved(closed, "s3creta");
  prompts.clear();
  QTest::mouseClick(form->B_Test022, Qt::LeftButton);
  EXPECT_EQ(prompts, std::vector<std::string>{"Conexión no disponible."});
  form->close();
}

TEST_F(ConfigEmailFormTest, WithoutAPasswordThePasswordWindowAsksAndEscSendsNothing) {
  kelvo_test::LoopbackSmtp server("PLAIN", "caja@empresa.com.ve", "s3creta");
  auto form = Saved(server.Port(), "");
  QString caption, user;
  // Clicking the test button blocks while the password window is open, so the answer is queued
  // beforehand. It tries again until that window is the modal one, notes what it shows and leaves
  // with Esc.
  std::function<void()> answer = [&] {
    auto* window = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
    if (window == nullptr) {
      QTimer::singleShot(0, answer);
      return;
    }
    caption = window->windowTitle();
    user = window->UserName->text();
    QTest::keyClick(window, Qt::Key_Escape);
  };
  QTimer::singleShot(0, answer);
  prompts.clear();
  QTest::mouseClick(form->B_Test022, Qt::LeftButton);
  EXPECT_EQ(caption, kIndiqueClaveCorreo);
  // The window shows the account's name, "Caja", not its mail address.
  EXPECT_EQ(user, "Caja");
  // The text after << is evaluated only when the check fails, that is when prompts has a first
  // element to read.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  EXPECT_TRUE(server.Messages().empty());
  // Giving up must stop before the login, not just before the message, and must leave the dialog
  // usable again.
  EXPECT_FALSE(server.Authenticated());
  EXPECT_TRUE(form->isEnabled());
  form->close();
}

}  // namespace
