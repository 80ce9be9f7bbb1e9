// The one application object of the benchmark program, on the offscreen
// platform unless another is asked for; every benchmark that needs one
// shares it (a process holds at most one).
#pragma once

#include <QApplication>

inline QApplication& BenchApplication() {
  static int argc = 1;
  static char name[] = "kelvo_bench";
  static char* argv[] = {name, nullptr};
  // Kept for the whole run: destroying it among the exit handlers, after
  // Qt's own statics, crashes.
  static QApplication* application = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *application;
}
