// The passphrase dialog by keys: a short or unequal passphrase keeps it open
// with its message; two equal ones close it; Cancel gives nothing.
#include "exchange/package_passphrase_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/prompt_service.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using PackagePassphraseDialogTest = ExchangeTest;

// One dialog goes through both refusals and is then accepted, so each attempt starts from the text
// the last one left in the fields. Cancel gets a second dialog of its own.
TEST_F(PackagePassphraseDialogTest, APassphraseIsTypedTwiceAndChecked) {
  std::vector<std::string> messages;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    messages.push_back(text);
    return mrOk;
  });
  TPackagePassphraseDialog dialog(nullptr, true);
  dialog.show();
  EXPECT_EQ(dialog.Clave->echoMode(), QLineEdit::Password);
  // Eleven characters in both fields, one under the minimum of 12, so the length message comes
  // although the two are equal.
  QTest::keyClicks(dialog.Clave, "12345678901");
  QTest::keyClicks(dialog.Confirmacion, "12345678901");
  QTest::keyClick(dialog.Aceptar, Qt::Key_Space);
  // End puts the cursor after the existing text and drops any selection, so the 2 is appended. The
  // fields then hold 123456789012 and 123456789013: long enough, but different in the last
  // character.
  QTest::keyClick(dialog.Clave, Qt::Key_End);
  QTest::keyClicks(dialog.Clave, "2");
  QTest::keyClicks(dialog.Confirmacion, "3");
  QTest::keyClick(dialog.Aceptar, Qt::Key_Space);
  EXPECT_EQ(messages, (std::vector<std::string>{"La contraseña debe tener al menos 12 caracteres.",
                                                "Las contraseñas no coinciden."}));
  // 0 is the result before any acceptance, so neither refused attempt has accepted the dialog.
  EXPECT_EQ(dialog.result(), 0);
  dialog.Confirmacion->clear();
  QTest::keyClicks(dialog.Confirmacion, "123456789012");
  QTest::keyClick(dialog.Aceptar, Qt::Key_Space);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  TPackagePassphraseDialog cancelled(nullptr, true);
  cancelled.show();
  QTest::keyClicks(cancelled.Clave, "123456789012");
  QTest::keyClick(cancelled.Cancelar, Qt::Key_Space);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

}  // namespace
