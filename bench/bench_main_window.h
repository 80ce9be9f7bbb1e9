// The end of a timed start-up or login: the main window shown until the
// platform exposes it, then, untimed, every component destroyed.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>

#include "app/kelvo_components.h"
#include "core/shell/menu_principal.h"

inline void ShowMainWindowThenDestroy(TKelvoComponents& components, benchmark::State& state) {
  TMenuPrincipal& main = components.Main();
  main.show();
  while (main.windowHandle() == nullptr || !main.windowHandle()->isExposed()) QApplication::processEvents();
  state.PauseTiming();
  components.DestroyAll();
  QApplication::processEvents();
  state.ResumeTiming();
}
