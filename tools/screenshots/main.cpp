// screenshots OUTPUT_FOLDER: run in a program folder holding a company (as
// kelvo is), on the offscreen platform. It starts the program as main does,
// logs in as ADMIN and takes the pictures of the shot list below, each a
// PNG in OUTPUT_FOLDER; open menus and drop-down lists are painted over
// their window. A message box met on the way is pictured too
// ("mensaje-N.png"), named on the standard error and closed.
//
// Adding a picture: one entry in Shots(): a step that opens the window (run
// on its own, so a modal window may block it) and the window's class name,
// then what to do once it is shown.
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/kelvo_components.h"
#include "core/settings.h"
#include "core/menu_tables.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_bar.h"
#include "core/shell/menu_principal.h"
#include "core/startup/startup.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/message_dialog.h"
#include "core/widgets/password_form.h"
#include "printing/report/font_setup.h"

namespace {

struct TStep {
  std::string what;                 // named when it never becomes ready
  std::function<bool()> ready;      // checked every tick
  std::function<void()> act;        // run on its own once ready
};

class TScript {
 public:
  TScript(QString folder, std::vector<TStep> steps) : folder_(std::move(folder)), steps_(std::move(steps)) {
    QObject::connect(&tick_, &QTimer::timeout, [this] { Tick(); });
    tick_.start(100);
    clock_.start();
  }
  bool Failed() const { return failed_; }

 private:
  void Tick() {
    if (busy_) return;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box != nullptr && box->isVisible()) {
      const QString file = QStringLiteral("mensaje-%1.png").arg(++messages_);
      std::fprintf(stderr, "Mensaje (%s): %s\n", qPrintable(file), qPrintable(box->text()));
      Save(*box, file);
      box->accept();
      return;
    }
    if (next_ >= steps_.size()) {
      tick_.stop();
      QCoreApplication::exit(failed_ ? 1 : 0);
      return;
    }
    TStep& step = steps_[next_];
    if (!step.ready()) {
      if (clock_.elapsed() > 60000) {
        std::fprintf(stderr, "No se llegó a: %s\n", step.what.c_str());
        failed_ = true;
        next_ = steps_.size();
      }
      return;
    }
    ++next_;
    clock_.restart();
    // A step may open a modal window: it runs on its own, the ticks go on.
    busy_ = true;
    QTimer::singleShot(0, [this, act = step.act] {
      busy_ = false;
      if (act) act();
    });
  }

 public:
  // The window as shown, with the open pop-ups (menus, lists) over it.
  void Save(QWidget& window, const QString& file) {
    QPixmap picture = window.grab();
    QPainter painter(&picture);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top == &window || !top->isVisible() || top->windowType() != Qt::Popup) continue;
      painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
    }
    painter.end();
    const QString path = QDir(folder_).filePath(file);
    if (!picture.save(path)) {
      std::fprintf(stderr, "No se pudo escribir %s\n", qPrintable(path));
      failed_ = true;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }

 private:
  QString folder_;
  std::vector<TStep> steps_;
  size_t next_ = 0;
  bool busy_ = false;
  bool failed_ = false;
  int messages_ = 0;
  QTimer tick_;
  QElapsedTimer clock_;
};

QWidget* Modal(const char* class_name) {
  QWidget* window = QApplication::activeModalWidget();
  if (window == nullptr || !window->isVisible()) return nullptr;
  return window->inherits(class_name) ? window : nullptr;
}

// The steps of a window opened from the main menu: the item is triggered,
// then once the window of that class is shown, `shown` runs and the window
// is closed.
void MenuWindow(std::vector<TStep>& steps, TMenuPrincipal& main, const char* item, const char* class_name,
                std::function<void(QWidget&)> shown) {
  steps.push_back({std::string("abrir ") + item, [] { return QApplication::activeModalWidget() == nullptr; },
                   [&main, item] { main.Item(item)->trigger(); }});
  steps.push_back({std::string("la ventana ") + class_name, [class_name] { return Modal(class_name) != nullptr; },
                   [class_name, shown] {
                     if (QWidget* window = Modal(class_name)) shown(*window);
                   }});
}

void Close(QWidget& window) { QTimer::singleShot(0, &window, [&window] { window.close(); }); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Uso: screenshots CARPETA_DE_SALIDA (en la carpeta del programa)\n");
    return 2;
  }
  UseKelvoFonts(argv[0]);
  TKelvoApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelvo"));
  InstallMessageBoxHandler();
  InitializeKelvoLibrary();
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(folder);

  TKelvoComponents components;
  if (!KelvoMainBlock(components, {})) return 1;
  TLoginSequence login(components);
  TMenuPrincipal& main = components.Main();
  main.SetLoginSequence(&login);

  TScript* script = nullptr;
  std::vector<TStep> steps;
  // The login, typed as a user types it.
  steps.push_back({"la ventana de acceso", [] { return Modal("TKelvoPasswordForm") != nullptr; }, [&script] {
                     auto* window = static_cast<TKelvoPasswordForm*>(Modal("TKelvoPasswordForm"));
                     script->Save(*window, QStringLiteral("login.png"));
                     for (TKelvoEdit* edit : {window->UserName, window->UsersKey}) {
                       edit->setFocus();
                       edit->selectAll();
                       QTest::keyClicks(edit, edit == window->UserName ? QStringLiteral("ADMIN") : QStringLiteral("1234"));
                     }
                     window->B_Aceptar001->click();
                   }});
  steps.push_back({"la ventana principal",
                   [&login, &main] {
                     return login.FirstPassword() && main.isVisible() && QApplication::activeModalWidget() == nullptr;
                   },
                   [&script, &main] {
                     script->Save(main, QStringLiteral("main.png"));
                     main.activateWindow();
                     QTest::keyClick(&main, Qt::Key_V, Qt::AltModifier);
                   }});
  steps.push_back({"el menú Ventas", [&main] { return main.Item(kMenuVentas)->menu()->isVisible(); },
                   [&script, &main] {
                     script->Save(main, QStringLiteral("ventas.png"));
                     main.Item(kMenuVentas)->menu()->hide();
                   }});
  // The master files, whole tool bar in sight.
  for (const auto& [item, class_name, file] :
       {std::tuple{"Menu_Inventario", "TInventarioFile", "inventario.png"},
        std::tuple{"Menu_Clientes", "TClientesFile", "clientes.png"}}) {
    MenuWindow(steps, main, item, class_name, [&script, file](QWidget& window) {
      script->Save(window, QString::fromLatin1(file));
      Close(window);
    });
  }
  // The invoice's product look-up, open with its titles.
  MenuWindow(steps, main, "Menu_Facturas", "TKelvoVentasFacturasForm", [](QWidget& window) {
    if (auto* products = window.findChild<TKelvoLookupCombo*>(QStringLiteral("EditDescripcion"))) {
      products->setFocus();
      products->PopupOpen();
    }
  });
  steps.push_back({"la lista de productos de la factura",
                   [] {
                     QWidget* window = Modal("TKelvoVentasFacturasForm");
                     auto* products = window != nullptr ? window->findChild<TKelvoLookupCombo*>(QStringLiteral("EditDescripcion")) : nullptr;
                     return products != nullptr && products->PopupShown();
                   },
                   [&script] {
                     QWidget* window = Modal("TKelvoVentasFacturasForm");
                     script->Save(*window, QStringLiteral("factura-productos.png"));
                     QCoreApplication::exit(0);
                   }});

  TScript running(folder, std::move(steps));
  script = &running;
  QObject::connect(&main, &QDialog::finished, &application, [] { QCoreApplication::exit(0); });
  main.show();
  const int result = application.exec();
  // Whatever is still open is left as it is: the pictures are written.
  std::fflush(stdout);
  std::_Exit(running.Failed() ? 1 : result);
}
