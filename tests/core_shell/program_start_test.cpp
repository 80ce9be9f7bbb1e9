// The program as a user starts it: a company made by "mkempresa --demo",
// the real start-up and login window (user and key typed), then the main
// window with its menus and the user's name.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "app/kelvo_components.h"
#include "core/shell/menu_bar.h"
#include "core/startup/startup.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/password_form.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/mnemonic_check.h"
#include "tests/support/temp_dir.h"

namespace {

class ProgramStartTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    int exit_code = -1;
    const std::string output =
        kelvo_test::RunBuiltTool("mkempresa", kelvo_test::ShellQuote(folder.path()) + " --demo", exit_code);
    ASSERT_EQ(exit_code, 0) << output;
    // The program folder is the working directory of the program.
    PathMapper().SetBaseDirectory(folder.path());
    InitializeKelvoLibrary();
  }

  // Types the user and key into the login window once it is shown.
  void TypeLogin(const QString& user, const QString& key) {
    QTimer::singleShot(0, [this, user, key] {
      auto* login = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (login == nullptr) {
        TypeLogin(user, key);  // not shown yet
        return;
      }
      login_caption = login->windowTitle().toStdString();
      login_covered = CoveredByCommandButton(*login);
      login_glyph = !login->B_Aceptar001->icon().isNull();
      login_padlock = login->ImageLocked->pixmap().toImage();
      login_edges = {login->UserName->mapTo(login, QPoint(0, 0)).x(), login->UsersKey->mapTo(login, QPoint(0, 0)).x()};
      // The window proposes a user name; it is typed over.
      for (QLineEdit* edit : {static_cast<QLineEdit*>(login->UserName), static_cast<QLineEdit*>(login->UsersKey)}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, edit == login->UserName ? user : key);
      }
      login->B_Aceptar001->click();
    });
  }

  kelvo_test::TempDir folder;
  std::string login_caption;
  QStringList login_covered;
  bool login_glyph = false;
  QImage login_padlock;
  std::pair<int, int> login_edges;
};

// Whether the picture has something drawn in it (an empty box has not).
bool HasOpaquePixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 128) return true;
    }
  }
  return false;
}

TEST_F(ProgramStartTest, TheDemoUserLogsInAndSeesTheMainWindow) {
  TKelvoComponents components;
  ASSERT_TRUE(KelvoMainBlock(components, {})) << (shown.empty() ? "" : shown[0].text);
  TLoginSequence login(components);
  TMenuPrincipal& main = components.Main();
  main.SetLoginSequence(&login);

  TypeLogin(QStringLiteral("ADMIN"), QStringLiteral("1234"));
  main.show();
  QTRY_VERIFY_WITH_TIMEOUT(login.FirstPassword(), 10000);
  EXPECT_EQ(login_caption, "Acceso Restringido");
  // The login as a person sees it: nothing under the command button, the
  // buttons' glyphs, a drawn padlock, both fields on one left edge.
  EXPECT_TRUE(login_covered.isEmpty()) << login_covered.join(u',').toStdString();
  EXPECT_TRUE(login_glyph);
  EXPECT_TRUE(HasOpaquePixels(login_padlock));
  EXPECT_EQ(login_edges.first, login_edges.second);
  EXPECT_EQ(Settings().ActiveUserName, "ADMIN");
  EXPECT_TRUE(Settings().AllowPrinter);  // a preview's "Imprimir" prints
  // The purchase windows offer "Planifica" to the demo's user.
  const TUserOptions& options = UserOptions();
  EXPECT_TRUE(options.OrdenCompraItemSpecial[15]);
  EXPECT_TRUE(options.ComprasItemSpecial[25]);
  EXPECT_TRUE(options.NotaEntregaPItemSpecial[14]);
  EXPECT_TRUE(options.OrdenServicioItemSpecial[14]);
  EXPECT_FALSE(options.ComprasItemSpecial[24]);  // its neighbour stays the default
  EXPECT_EQ(main.windowTitle().toStdString(), "Módulo Administrativo - " + Settings().Nombre_Empresa);
  EXPECT_EQ(main.PanelText(2).toStdString(), "ADMIN");
  // The menus are on the menu bar, tagged and wired: "&Facturas" asks for
  // its window; "&Cuentas x Cobrar" runs its library option.
  EXPECT_EQ(main.MenuBar1->Menu(), main.Menus().AdminMenu());
  EXPECT_TRUE(main.B_Ventas->isVisible());
  RecordModules({"QZDLL08.DLL"});
  requests.clear();
  // The invoice window is registered: it opens, and is closed as soon as it
  // is the modal window (its opening processes events first).
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&closer] {
    if (QWidget* window = QApplication::activeModalWidget();
        window != nullptr && QString(window->metaObject()->className()) == "TKelvoVentasFacturasForm") {
      closer.stop();
      window->close();
    }
  });
  closer.start();
  main.Item("Menu_Facturas")->trigger();
  closer.stop();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TKelvoVentasFacturasForm");
  EXPECT_EQ(requests[0].MetricsKind, 11);
  main.Item("Menu_CuentasxCobrar")->trigger();
  EXPECT_EQ(module_calls, (std::vector<TModuleCall>{{"QZDLL08.DLL", 1}}));
  main.SetLoginSequence(nullptr);
}

TEST_F(ProgramStartTest, TheCommandButtonCoversNoControlOfAnyProgramWindow) {
  TKelvoComponents components;
  ASSERT_TRUE(KelvoMainBlock(components, {})) << (shown.empty() ? "" : shown[0].text);
  TMenuPrincipal& main = components.Main();
  main.InitMenu();
  main.ShowMenusWithoutUsers(Settings().TipoSucursal);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  EXPECT_TRUE(CoveredByCommandButton(main).isEmpty()) << CoveredByCommandButton(main).join(u',').toStdString();

  const std::vector<std::string> classes = RegisteredWindowClasses();
  EXPECT_GE(classes.size(), 6u);
  for (const std::string& name : classes) {
    SCOPED_TRACE(name);
    const TWindowClass* window_class = FindWindowClass(name);
    TWindowRequest request;
    request.ClassName = name;
    request.Owner = &main;
    QPointer<QDialog> window = window_class->Create(request);
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* form = qobject_cast<TEForm*>(window.data());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(CoveredByCommandButton(*form).isEmpty()) << CoveredByCommandButton(*form).join(u',').toStdString();
    window->hide();
    if (!window_class->LongLived) delete window.data();
  }
  main.close();
}

// Every registered window, opened as the menu opens it, gives each Alt
// letter to one control a clerk can reach at a time: a letter shared by two
// only moves the focus between them and presses neither.
TEST_F(ProgramStartTest, EveryRegisteredWindowGivesEachAltLetterOnce) {
  TKelvoComponents components;
  ASSERT_TRUE(KelvoMainBlock(components, {})) << (shown.empty() ? "" : shown[0].text);
  TMenuPrincipal& main = components.Main();
  main.InitMenu();
  main.ShowMenusWithoutUsers(Settings().TipoSucursal);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  // The invoice's "Ca&rgos" (automatic charges) shows only where the user
  // may load them: allowed, so that its letter is checked too.
  bool& cargos = UserOptions().SpecialFacturaItem.T_AllowCargoAutomatico;
  const bool cargos_before = cargos;
  cargos = true;
  const std::shared_ptr<void> restore(nullptr, [&](void*) { cargos = cargos_before; });

  for (const std::string& name : RegisteredWindowClasses()) {
    SCOPED_TRACE(name);
    const TWindowClass* window_class = FindWindowClass(name);
    TWindowRequest request;
    request.ClassName = name;
    request.Owner = &main;
    QPointer<QDialog> window = window_class->Create(request);
    ASSERT_NE(window, nullptr);
    bool shown_by_menu = true;
    if (window->metaObject()->indexOfMethod("AfterCreate()") >= 0) {
      QMetaObject::invokeMethod(window, "AfterCreate", Qt::DirectConnection);
      shown_by_menu = !window->property("NoShowForm").toBool();
    }
    if (shown_by_menu) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      const QStringList clashes = MnemonicClashes(*window);
      EXPECT_TRUE(clashes.isEmpty()) << clashes.join(u'\n').toStdString();
      window->hide();
    }
    if (!window_class->LongLived) delete window.data();
  }
  main.close();
}

}  // namespace
