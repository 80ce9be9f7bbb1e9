// The login window on an installed demo company, typed into as a user
// would: the main window's first login, the blocked fourth attempt, and the
// key prompt of e-mail accounts.
#include "core/widgets/password_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/date_time.h"
#include "core/schema/company_installer.h"
#include "core/startup/startup.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "tests/core/installed_company.h"
#include "tests/core/startup_fixture.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Shows the real login window modally; `user` acts once it runs.
class WindowComponents : public startup_test::RecordingComponents {
 public:
  std::function<void(TKelvoPasswordForm&)> user;
  int result = -1;

  void ShowPasswordForm(TPasswordController& controller) override {
    TKelvoPasswordForm form(controller);
    form.TimerPassword->setInterval(0);  // no waiting for the padlock
    // exec() blocks until the window closes, so the user's actions are queued beforehand and run
    // in its event loop; capturing the local form by reference holds for the same reason.
    QTimer::singleShot(0, &form, [this, &form] { user(form); });
    result = form.exec();
  }
};

class PasswordFormTest : public WidgetTest {
 protected:
  // The base SetUp comes first because it resets the environment, the settings and the path
  // mapper, which would wipe out the values given below.
  void SetUp() override {
    WidgetTest::SetUp();
    ResetUserOptions();
    // A date counts whole days, so 10.0 / 24 adds ten hours: the clock stands at 10:00 on the day
    // the demo company was installed.
    Environment().Now = [] { return EncodeDate(2026, 12, 15) + 10.0 / 24; };
    Environment().UserName = [] { return std::string("maria"); };
    folder = dir.File("Kelvo");
    // Installed once per test program on that day (installed_company.h).
    kelvo_test::CopyCompany("demo-2026-12-15-maria", folder, [](const std::string& to) { InstallCompany(to, true); });
    PathMapper().SetBaseDirectory(folder);
    Settings().FechaSistema = "15/12/2026";
    ASSERT_TRUE(KelvoMainBlock(components, {}));
    // Drops whatever the start-up reported, so that the tests count only the messages of the login
    // itself.
    shown.clear();
  }
  // The tables go before the base TearDown resets the settings and the path mapper they were
  // opened under.
  void TearDown() override {
    components.tables.reset();
    ResetUserOptions();
    WidgetTest::TearDown();
  }

  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // With the old text selected the keys replace it: typing "12" over "1" gives "12", not "112".
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  // Declared ahead of components and so destroyed after it: the directory outlasts the objects
  // that work in it.
  kelvo_test::TempDir dir;
  std::string folder;
  WindowComponents components;
};

TEST_F(PasswordFormTest, TypedNameAndKeyLogTheAdministratorIn) {
  components.user = [](TKelvoPasswordForm& form) {
    EXPECT_EQ(form.windowTitle(), "Acceso Restringido");
    // The name from Environment().UserName is already filled in, and TypeInto then replaces it.
    EXPECT_EQ(form.UserName->text(), "maria");
    EXPECT_FALSE(form.B_Inactivar031->isVisible());
    TypeInto(form.UserName, "admin");
    TypeInto(form.UsersKey, "1234");
    EXPECT_EQ(form.UsersKey->echoMode(), QLineEdit::Password);
    QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
    // The click has started the timer, but even at interval 0 it cannot fire until this lambda
    // returns to the event loop, so the open padlock can still be seen.
    EXPECT_TRUE(form.ImageUnlocked->isVisibleTo(&form));
    EXPECT_TRUE(form.TimerPassword->isActive());
  };
  TLoginSequence sequence(components);
  // Called directly instead of waiting for a timer; it returns after ShowPasswordForm has run the
  // window to its end.
  sequence.TimerPasswordTimer();
  EXPECT_EQ(components.result, mrOk);
  EXPECT_EQ(Settings().ActiveUser, "1");
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
  // The installed administrator reaches every window's system command.
  EXPECT_TRUE(Settings().ShowSystemModule);
  EXPECT_EQ(components.host.caption, "Módulo Administrativo - Comercial Demostración, C.A.");
  EXPECT_EQ(components.tables->TerminateRequests(), 0);
  EXPECT_TRUE(shown.empty());
}

TEST_F(PasswordFormTest, FourthWrongKeyClosesTheWindowAndEndsTheProgramOnce) {
  components.user = [](TKelvoPasswordForm& form) {
    TypeInto(form.UserName, "admin");
    // The right key is "1234"; "123" and "12345" show that neither a part of it nor a longer key
    // is taken.
    for (const char* key : {"1", "12", "123", "12345"}) {
      TypeInto(form.UsersKey, key);
      QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
    }
  };
  TLoginSequence sequence(components);
  sequence.TimerPasswordTimer();
  EXPECT_EQ(components.result, mrCancel);
  EXPECT_EQ(components.tables->TerminateRequests(), 1);
  // Five messages come from four tries: the fourth gives two, the blocking notice at index 3 and
  // then the usual wrong-key text at index 4.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[3].text,
            "El acceso al sistema ha sido bloqueado. Ha superado el máximo número de intentos para introducir la "
            "clave.");
  EXPECT_EQ(shown[4].text, "Usuario no registrado o clave incorrecta. Intente de nuevo.");
  EXPECT_EQ(Settings().ActiveUser, "");
}

TEST_F(PasswordFormTest, KeyPromptOnlyReturnsTheKeyAsTyped) {
  // No TLoginSequence runs here, so the test opens the tables and prepares the controller itself
  // before the form is built on it.
  components.tables->SistemaOpenFiles();
  TPasswordController controller(*components.tables);
  ASSERT_TRUE(controller.FormCreate());
  controller.LocalKeyVerify = "Ok";
  controller.InsideOperation = true;
  controller.Caption = "Indique clave del correo";
  TKelvoPasswordForm form(controller);
  SetComponentTag(form.B_Aceptar001, 1);
  // Needed for the mixed case of "Secreto" to come back as typed.
  form.SetUpperCaseKey(false);
  form.UserName->setText("ventas@empresa.com");
  QTimer::singleShot(0, &form, [&form] {
    EXPECT_FALSE(form.FrameUserName->isVisible());
    EXPECT_EQ(form.focusWidget(), form.UsersKey);
    QTest::keyClicks(form.UsersKey, "Secreto");
    QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
  });
  EXPECT_EQ(form.exec(), mrOk);
  EXPECT_EQ(form.windowTitle(), "Indique clave del correo");
  EXPECT_FALSE(controller.AbortPassword);
  EXPECT_EQ(form.TypedKey(), "Secreto");
  EXPECT_EQ(components.tables->TerminateRequests(), 0);
}

}  // namespace
