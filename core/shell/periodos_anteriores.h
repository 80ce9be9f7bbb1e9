// The main window's switch between the current period and a closed one
// ("Consulta Períodos Anteriores" / "Activar Período actual").
//
// Activating a closed period points HISTORIADATAPATH at its folder and
// PREFIXHISTORICO at "HIST_", takes its dates as the period dates, saves the
// enabled state of every data-changing menu item (ActiveMenu, by slot) and
// disables them and the tool bar. Switching back restores exactly the saved
// states, the paths and the dates; items disabled before stay disabled.
#pragma once

#include <functional>
#include <span>

class TKelvoDataModules;
class TMenuPrincipal;

struct TPeriodSlot {
  int Slot;
  const char* Name;  // the item's object name in the admin menu
};
// The data-changing items, by their ActiveMenu slot.
std::span<const TPeriodSlot> PeriodSlots();

// For every slot item: with `save` its enabled state goes into ActiveMenu
// first; then it is enabled exactly when its slot and `enable` are both
// true. The tool bar is enabled exactly when `enable`.
void EnabledOption(TMenuPrincipal& main, bool save, bool enable);

// The item's action (see the header). `close_tables` closes the customer,
// supplier and inventory-document tables.
void ActivePeriodosAnteriores(TMenuPrincipal& main, const std::function<void()>& close_tables);

// Installs the switch into the main window, closing the tables of `modules`.
void InstallPeriodosAnteriores(TMenuPrincipal& main, TKelvoDataModules& modules);
