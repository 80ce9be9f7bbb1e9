// An add-on library for the shell tests: its entry point marks the window
// it is given, so the test sees that the main window itself arrived.
#include <QVariant>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) void KelvoAddOnEntry(QWidget* main_window) {
  main_window->setProperty("AddOnVentana", main_window->objectName());
}
