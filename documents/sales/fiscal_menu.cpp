/*
 * Derives the menu flags from three inputs: a model number counts only when the station file
 * exists, and the configuration entry depends on the user alone.
 */
#include "documents/sales/fiscal_menu.h"

TMenuFiscalEstado ReglasMenuFiscal(bool archivo_existe, int modelo, const std::string& usuario) {
  TMenuFiscalEstado e;
  e.OkUsandoFiscal = archivo_existe && modelo != 0;
  const bool supervisor = usuario == "1";
  e.MenuVisible = e.OkUsandoFiscal || supervisor;
  e.JornadaVisible = e.OkUsandoFiscal && modelo == 13;
  e.Habilitadas = e.OkUsandoFiscal;
  e.FechaVisible = e.OkUsandoFiscal && modelo != 3 && modelo != 6 && modelo != 13;
  e.ConfiguracionVisible = supervisor;
  return e;
}
