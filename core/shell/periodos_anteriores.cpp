/*
 * Moves the main window between the current period and a past one, with AntActivadoFlag deciding
 * the direction of each call. Activation keeps the menu states, the item's caption and the period
 * dates in the main window before overwriting them, and the way back reads them from there. The
 * two therefore have to alternate: a second save while a past period is active would record the
 * disabled menus as the normal state.
 */
#include "core/shell/periodos_anteriores.h"

#include <QAction>
#include <QToolBar>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/past_periods.h"
#include "core/settings.h"
#include "core/shell/active_meses_form.h"
#include "core/shell/menu_principal.h"
#include "core/menu_tables.h"

namespace {

// Each number indexes ActiveMenu, which has 51 entries, so it must lie in 0 to 50 and be unique;
// two items on one slot would overwrite each other's saved state.
constexpr TPeriodSlot kSlots[] = {
    {0, kMenuMantenimiento},
    {4, kMenuEnsamblaje},
    {5, kMenuBancos},
    {6, kMenuSistema},
    {7, "Informes_Categorias"},
    {8, "Informes_Bancos"},
    {9, "RepInventario_9"},  // the labels report
    {10, "Menu_Ajustes"},    // the inventory documents
    {11, "Menu_InteresesdeMora"},
    {12, "Menu_GuiaDespacho"},
    {13, "Menu_ManejoComisiones"},
    {14, "Menu_EntregaRetenciones"},
    {15, "Menu_Planificacion"},
    {16, "Menu_RetencionIVA"},
    {17, "Menu_Serializar"},
    {18, "Menu_Comprobantes"},
    {19, "Menu_CajaChica"},
    {20, "Menu_MensajeriaTexto"},
    {21, "Menu_EntregaMercancia"},
    {22, "Menu_Facturas"},
    {23, "Menu_Apartados"},
    {24, "Menu_FacturaLote"},
    {25, "Menu_Devoluciones"},
    {26, "Menu_Presupuestos"},
    {27, "Menu_NotasdeEntrega"},
    {28, "Menu_Pedidos"},
    {29, "Menu_Plantilla"},
    {30, "Menu_Compras"},
    {31, "Menu_Devolucion_Compras"},
    {32, "Menu_OrdenesCompra"},
    {33, "Menu_OrdenServicio"},
    {34, "Menu_NotasProveedor"},
    {35, "RepInventario_0"},
    {36, "RepInventario_1"},
    {37, "RepInventario_4"},
    {38, "RepInventario_2"},
    {39, "RepInventario_3"},
    {40, "RepInventario_6"},
    {41, "Informes_Ensamblaje"},
    {42, "RepResumenes_0"},
    {43, "RepResumenes_1"},
    {44, "RepResumenes_3"},
    {45, "RepOtros_1"},
    {46, "Menu_Generador"},
};

}  // namespace

std::span<const TPeriodSlot> PeriodSlots() { return kSlots; }

void EnabledOption(TMenuPrincipal& main, bool save, bool enable) {
  for (const TPeriodSlot& slot : kSlots) {
    QAction* item = main.Item(slot.Name);
    if (item == nullptr) continue;
    bool& saved = main.ActiveMenu[static_cast<std::size_t>(slot.Slot)];
    if (save) saved = item->isEnabled();
    // An item saved as enabled gives true && false on activation and true && true on return; one
    // saved as disabled stays disabled both times.
    item->setEnabled(saved && enable);
  }
  // The buttons only: the menu bar shares their area, and its "Activar
  // Período actual" and reports must stay within reach.
  main.ToolBar1->setEnabled(enable);
}

void ActivePeriodosAnteriores(TMenuPrincipal& main, const std::function<void()>& close_tables) {
  if (!VerifySimulacion()) return;
  TKelvoSettings& s = Settings();
  QAction* item = main.Item("Menu_PeriodosAnteriores");
  if (main.AntActivadoFlag) {
    // The history path falls back to the current data path, so reads through it reach current data
    // again.
    s.HISTORIADATAPATH = s.DATAPATH;
    s.PREFIXHISTORICO.clear();
    EnabledOption(main, false, true);
    main.AntActivadoFlag = false;
    if (item != nullptr) item->setText(main.ActualMenuDes);
    s.FechaInitPeriodo = main.FInitAntDate;
    s.FechaFinPeriodo = main.FFinAntDate;
    if (close_tables) close_tables();
    return;
  }
  TKelvoActiveMesesForm chooser(&main);
  chooser.CloseTables = close_tables;
  if (!chooser.ActivePeriodos()) {
    main.UsersMessage(kArchivoSinInformacion);
    return;
  }
  chooser.exec();
  // Without a chosen folder the switch ends here, before any menu, date or path has changed.
  if (chooser.PathReturn.empty()) return;
  main.AntActivadoFlag = true;
  // Clears what an earlier activation left, so a slot whose item is not found reads false.
  main.ActiveMenu.fill(false);
  EnabledOption(main, true, false);
  if (item != nullptr) {
    main.ActualMenuDes = item->text();
    item->setText(QString::fromUtf8("Activar Período actual"));
  }
  // Each date is saved before it is replaced; the reverse order would lose the current period.
  main.FInitAntDate = s.FechaInitPeriodo;
  s.FechaInitPeriodo = DateToStr(chooser.FActualInit);
  main.FFinAntDate = s.FechaFinPeriodo;
  s.FechaFinPeriodo = DateToStr(chooser.FFinalInit);
  s.HISTORIADATAPATH = chooser.PathReturn;
  s.PREFIXHISTORICO = std::string(kPrefixHistorico);
}

void InstallPeriodosAnteriores(TMenuPrincipal& main, TKelvoDataModules& modules) {
  // The modules are captured by reference and must outlive every use of this extension.
  main.Extensions.ActivePeriodosAnteriores = [&modules](TMenuPrincipal& m) {
    ActivePeriodosAnteriores(m, [&modules] {
      modules.ClientesFiles.ClientesCloseFiles();
      modules.ProveedoresFiles.ProveedoresCloseFiles();
      modules.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    });
  };
}
