/*
 * Holds one shared set of replaceable functions and the shorthands that call them. Each shorthand
 * looks the function up at the moment of the call, so a replacement takes effect at once. WaitText
 * only builds text and uses none of them.
 */
#include "core/shell/shell_services.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/kelvo_library.h"

namespace {

// Sets just ScreenSize; the other functions stay empty, which their shorthands take as nothing to
// do.
TShellServices Defaults() {
  TShellServices services;
  services.ScreenSize = [] {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(800, 600);
  };
  return services;
}

}  // namespace

TShellServices& ShellServices() {
  static TShellServices services = Defaults();
  return services;
}

// Assigns into the same object, so references obtained earlier from ShellServices() stay valid.
void ResetShellServices() { ShellServices() = Defaults(); }

QSize ScreenSize() {
  const auto& services = ShellServices();
  // Calling an empty std::function would throw, so a cleared ScreenSize falls back to 800 × 600.
  return services.ScreenSize ? services.ScreenSize() : QSize(800, 600);
}

QString WaitText(TWaitKind kind, const QString& caption) {
  switch (kind) {
    case TWaitKind::MenuItem:
      return QStringLiteral("Espere ejecutando, ") +
             QString::fromStdString(SinAmpersand(caption.toStdString(), false)) + QStringLiteral(" ...");
    case TWaitKind::ToolButton:
      return QStringLiteral("Espere ejecutando, ") + caption + QStringLiteral(" ...");
    case TWaitKind::Loading:
      // Leaves the switch for the "cargando" text below.
      break;
  }
  return QStringLiteral("Espere cargando, ") + caption + QStringLiteral(" ...");
}

void ShowWaitWindow(TWaitKind kind, const QString& caption) {
  if (ShellServices().ShowWait) ShellServices().ShowWait(kind, caption);
}

void CloseWaitWindow() {
  if (ShellServices().CloseWait) ShellServices().CloseWait();
}

void ShowHelpContext(int context) {
  if (ShellServices().ShowHelp) ShellServices().ShowHelp(context);
}

void CloseProgram() {
  if (ShellServices().CloseProgram) ShellServices().CloseProgram();
}
