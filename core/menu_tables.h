// The designed main menu: every item of the admin menu with its parent, its
// object name, caption, tag, click handler and help context, in menu order.
// The menu data module builds its menus from this table and InitMenu gives
// each item its tag and handler from it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The click handlers of the main window; an item dispatches on its tag.
enum class TMenuHandler : uint8_t {
  None,
  Opcion,
  Transacciones,
  Extras,
  Ajustes,
  Compras,
  Ventas,
  Requisicion,
  Ensamblaje,
  ReportesCat,
  ReportesInv,
  ReportesOperaciones,
  ReportesVentas,
  ReportesCompras,
  ReportesVendedores,
  ReportesClientes,
  ReportesProveedores,
  ReportesBancos,
  Resumenes,
  ReporteEnsamble,
  Otros,
  Sucursales,
  SucursalesReportes,
  Utilidades,
  PeriodosAnteriores,
};

// Items whose tag and handler InitMenu sets only for one branch role.
enum class TBranchItem : uint8_t { No, HeadOffice, BranchOffice };

struct TMenuItemDef {
  const char* Parent;   // object name of the parent; nullptr for a top item
  const char* Name;     // object name; nullptr for a separator
  const char* Caption;  // UTF-8, with its accelerator mark
  int32_t Tag;
  TMenuHandler Handler;
  int32_t HelpContext = 0;
  TBranchItem Branch = TBranchItem::No;
};

// The whole table, parents before their children.
std::span<const TMenuItemDef> AdminMenuItems();

// The caption of a main-menu item (by object name) without its
// accelerator mark, through SinAmpersand; empty for an unknown name.
std::string MenuCaption(const std::string& object_name);

// The stored menu visibility (the users' "NameMenuADM") that shows every
// item of the designed menu: one line per item in depth-first order (an
// item, then its sub-items), its caption followed by "1", lines ended by
// CR LF, in the single-byte code page. A list that is too short hides the
// items past its end, so a user who is to see the menu needs it whole.
std::string DesignedMenuVisibility();

// Whether a user whose stored menu visibility is `lines` (as above) sees
// the item `object_name`: its line and the lines of the menus above it end
// in "1". False for an unknown name and for an item past the list's end.
bool MenuItemVisible(std::string_view lines, std::string_view object_name);

// Object names of the top items and of the menus the code looks up by name.
inline constexpr const char* kMenuMantenimiento = "Principal_Mantenimiento";
inline constexpr const char* kMenuTransacciones = "Principal_Transacciones";
inline constexpr const char* kMenuVentas = "Principal_Ventas";
inline constexpr const char* kMenuCompras = "Principal_Compras";
inline constexpr const char* kMenuEnsamblaje = "Principal_Ensamblaje";
inline constexpr const char* kMenuBancos = "Principal_Bancos";
inline constexpr const char* kMenuInformes = "Principal_Informes";
inline constexpr const char* kMenuSistema = "Principal_Sistema";
inline constexpr const char* kMenuCasaMatriz = "Principal_SucursalesMatriz";    // "S&ucursales"
inline constexpr const char* kMenuSucursal = "Principal_SucursalesOficina";     // "Sucu&rsales"

// The ten report menus whose tags travel in the custom-report digit string,
// in the string's order.
inline constexpr const char* kReportMenus[10] = {
    "Informes_Categorias", "Informes_Inventario", "Informes_Operaciones", "Informes_Clientes",
    "Informes_Proveedores", "Informes_Ventas",     "Informes_Compras",     "Informes_Vendedores",
    "Informes_Bancos",      "Informes_Resumenes"};

// Whether the active user's main menu shows the option `object_name` (and
// the menus above it). The main window answers once it runs; until then,
// and without it, every option is shown.
using TMenuOptionQuery = std::function<bool(std::string_view object_name)>;
void SetMenuOptionQuery(TMenuOptionQuery query);
bool MenuOptionVisible(std::string_view object_name);
// The object name of the item's parent menu; empty for a top item or an
// unknown name.
std::string MenuParentOf(std::string_view object_name);
