// Every window of the program as a new user opens it on the demo company,
// on a screen of 1280 × 800 and on one of 1024 × 768: each entry of the
// main menu triggered as a click does, and every registered window class
// the menu did not reach opened as the menu opens it. Each window shown
// passes the layout check (layout_check.h): inside the screen, nothing past
// its edge, nothing over another, no cut or narrow text, no field name on
// screen. The faults of all windows are listed together.
// With KELVO_LAYOUT_SHOTS naming a folder, each window checked is also saved
// there as a picture of the screen under it (frame included), for a person
// to look at: run under a real X server whose screen has one of the sizes.
#include <chrono>
#include <cstdio>
#include <set>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QPointer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "app/kelvo_components.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/startup/startup.h"
#include "core/widgets/password_form.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/layout_check.h"
#include "tests/support/temp_dir.h"

namespace {

struct TScreenCase {
  const char* name;
  QSize size;
};

// The screen of that size: the tests' main gives the offscreen platform one
// of each size beside its first one.
QScreen* ScreenOfSize(const QSize& size) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().size() == size) return screen;
  }
  return nullptr;
}

// Qt's own dialogs (message boxes and the like) are closed, not checked.
bool OwnWindow(const QWidget& window) {
  return !QString::fromLatin1(window.metaObject()->className()).startsWith(QLatin1Char('Q'));
}

// Checks each dialog as it is shown (once its modal loop runs) and closes
// it again, so that the menu entry that opened it returns.
class TWindowInspector : public QObject {
 public:
  TWindowInspector(QWidget& main, QStringList& faults) : main_(main), faults_(faults) {
    qApp->installEventFilter(this);
  }
  ~TWindowInspector() override { qApp->removeEventFilter(this); }
  TWindowInspector(const TWindowInspector&) = delete;
  TWindowInspector& operator=(const TWindowInspector&) = delete;

  QString Where;          // the menu entry being opened, named in the faults
  bool Listening = true;  // off while the test shows windows itself
  int Inspected = 0;      // windows of our own checked

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!Listening || event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow() || dialog == &main_) return false;
    QTimer::singleShot(0, this, [this, window = QPointer<QDialog>(dialog)] { Inspect(window); });
    return false;
  }

  static void Close(QDialog& window) {
    window.reject();
    // A window that asks before closing (and was answered no) closes anyway.
    if (window.isVisible()) window.QDialog::done(QDialog::Rejected);
  }

 private:
  void Inspect(const QPointer<QDialog>& window) {
    if (!window || !window->isVisible()) return;
    // A window above it (a message it opened) goes first.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window &&
                                                             window->isModal() && modal->isVisible()) {
      QTimer::singleShot(0, this, [this, window] { Inspect(window); });
      return;
    }
    if (OwnWindow(*window)) {
      ++Inspected;
      // What the window's layouts still have to do once it shows is done
      // first: the check sees the window as it stays.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QApplication::processEvents();
      if (!window) return;
      // On a real X server the window manager answers a resize a moment
      // later: the window is checked once it has the size its layout asks.
      static_cast<void>(QTest::qWaitFor([&window] { return !window || window->size() == window->size().expandedTo(window->minimumSize()); },
                                        2000));
      if (!window) return;
      if (!QTest::qWaitForWindowExposed(window)) {
        faults_ << Where + ": " + window->windowTitle() + ": no se mostró";
      } else {
        for (const QString& fault : LayoutFaults(*window)) faults_ << Where + " → " + fault;
        Picture(*window);
      }
    }
    if (window) Close(*window);
  }

  void Picture(QWidget& window) {
    const QString folder = qEnvironmentVariable("KELVO_LAYOUT_SHOTS");
    if (folder.isEmpty()) return;
    QApplication::processEvents();
    const QRect frame = window.frameGeometry();
    const QString file = QStringLiteral("%1/%2-%3.png").arg(folder, Where).arg(Inspected);
    window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file);
  }

  QWidget& main_;
  QStringList& faults_;
};

class WindowLayoutTest : public ShellTest, public ::testing::WithParamInterface<TScreenCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    int exit_code = -1;
    const std::string output =
        kelvo_test::RunBuiltTool("mkempresa", kelvo_test::ShellQuote(folder.path()) + " --demo", exit_code);
    ASSERT_EQ(exit_code, 0) << output;
    PathMapper().SetBaseDirectory(folder.path());
    InitializeKelvoLibrary();
  }

  // Types the demo user and key into the login window once it is shown.
  void TypeLogin() {
    QTimer::singleShot(0, [this] {
      auto* login = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (login == nullptr) {
        TypeLogin();  // not shown yet
        return;
      }
      for (QLineEdit* edit : {static_cast<QLineEdit*>(login->UserName), static_cast<QLineEdit*>(login->UsersKey)}) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, edit == login->UserName ? QStringLiteral("ADMIN") : QStringLiteral("1234"));
      }
      login->B_Aceptar001->click();
    });
  }

  kelvo_test::TempDir folder;
};

// The visible entries of the menu that open something (no sub-menus), in
// menu order; "Salir" ends the program and is left out.
std::vector<std::string> MenuEntries(TMenuPrincipal& main) {
  std::vector<std::string> entries;
  for (const TMenuItemDef& item : AdminMenuItems()) {
    if (item.Name == nullptr || std::string_view(item.Name) == "Menu_Salida") continue;
    QAction* action = main.Item(item.Name);
    if (action == nullptr || action->menu() != nullptr || !action->isVisible() || !action->isEnabled()) continue;
    bool shown = true;
    for (std::string parent = MenuParentOf(item.Name); shown && !parent.empty(); parent = MenuParentOf(parent)) {
      const QAction* above = main.Item(parent.c_str());
      shown = above == nullptr || above->isVisible();
    }
    if (shown) entries.emplace_back(item.Name);
  }
  return entries;
}

TEST_P(WindowLayoutTest, EveryWindowOfTheMenuAndOfTheFactoryPassesTheLayoutCheck) {
  QScreen* screen = ScreenOfSize(GetParam().size);
  ASSERT_NE(screen, nullptr) << "the tests' main gives no screen of " << GetParam().name;
  const QSize size = GetParam().size;
  ShellServices().ScreenSize = [size] { return size; };
  TKelvoComponents components;
  ASSERT_TRUE(KelvoMainBlock(components, {})) << (shown.empty() ? "" : shown[0].text);
  // The demo administrator logs in: the working period and every option.
  TLoginSequence login(components);
  TMenuPrincipal& main = components.Main();
  main.SetLoginSequence(&login);
  main.setScreen(screen);
  main.move(screen->availableGeometry().topLeft());
  TypeLogin();
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QTRY_VERIFY_WITH_TIMEOUT(login.FirstPassword(), 10000);
  ASSERT_EQ(Settings().ActiveUserName, "ADMIN");
  shown.clear();
  ASSERT_EQ(QGuiApplication::screenAt(main.geometry().center()), screen);
  QStringList faults = LayoutFaults(main);

  TWindowInspector inspector(main, faults);
  std::set<std::string> requested;
  SetWindowFactorySpy([&requested](const TWindowRequest& request) { requested.insert(request.ClassName); });
  const std::vector<std::string> entries = MenuEntries(main);
  EXPECT_GE(entries.size(), 100u);
  for (const std::string& entry : entries) {
    inspector.Where = QString::fromStdString(entry);
    const auto start = std::chrono::steady_clock::now();
    main.Item(entry.c_str())->trigger();
    // A window the entry left open (not modal) is checked and closed too.
    QApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog != &main && dialog->isVisible()) {
        QApplication::processEvents();
        if (dialog->isVisible()) TWindowInspector::Close(*dialog);
      }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 3) std::fprintf(stderr, "%s: %.1f s\n", entry.c_str(), seconds);
  }
  EXPECT_GE(inspector.Inspected, 80);

  // The registered windows no entry asked for, opened as the menu opens them.
  inspector.Listening = false;
  SetWindowFactorySpy(nullptr);
  for (const std::string& name : RegisteredWindowClasses()) {
    if (requested.count(name) != 0) continue;
    SCOPED_TRACE(name);
    const TWindowClass* window_class = FindWindowClass(name);
    TWindowRequest request;
    request.ClassName = name;
    request.Owner = &main;
    QPointer<QDialog> window = window_class->Create(request);
    ASSERT_NE(window, nullptr);
    // A master file builds its screen first; a document or worksheet may
    // answer that it is not shown.
    bool shown_by_menu = true;
    if (window->metaObject()->indexOfMethod("AfterCreate()") >= 0) {
      QMetaObject::invokeMethod(window, "AfterCreate", Qt::DirectConnection);
      shown_by_menu = !window->property("NoShowForm").toBool();
    }
    if (shown_by_menu) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
      for (const QString& fault : LayoutFaults(*window)) faults << QString::fromStdString(name) + " → " + fault;
      window->hide();
    }
    if (!window_class->LongLived) delete window.data();
  }
  EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(u'\n').toStdString();
  main.SetLoginSequence(nullptr);
  main.close();
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowLayoutTest,
                         ::testing::Values(TScreenCase{"1280x800", QSize(1280, 800)},
                                           TScreenCase{"1024x768", QSize(1024, 768)}),
                         [](const ::testing::TestParamInfo<TScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
