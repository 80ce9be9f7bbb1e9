// What the start-up and the login ask of the main window. The main window
// (TMenuPrincipal) fills this interface; the start-up and login code never
// touches a widget, so tests drive them with a plain host that records the
// calls.
//
// Every call is made in the GUI thread, in the order the start-up and the
// login sequence give; none of them is expected to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TShellHost {
 public:
  virtual ~TShellHost() = default;

  // --- Start-up ---

  // Shows `image` (the company's FE_LOGO bytes) in LogoImage; an image no
  // decoder reads, or no bytes, leaves the logo empty.
  virtual void LoadLogoImage(const std::vector<uint8_t>& image) = 0;
  // Whether LogoImage holds a graphic, and that graphic's bytes as they were
  // loaded (written back into FE_LOGO when a station's logo is copied).
  virtual bool LogoHasGraphic() const = 0;
  virtual std::vector<uint8_t> LogoImageBytes() const = 0;
  // TMenuDataModule.InitMenuDeSucursales: frees the branch menus that do not
  // fit `tipo_sucursal` (0 both, 1 "Sucu&rsales", 2 "S&ucursales", any other
  // value none) in AdminMenu and in TemplateMenu.
  virtual void InitMenuDeSucursales(int32_t tipo_sucursal) = 0;

  // --- Login (ActivatePassWord) ---

  // Installs AppOnException as the handler of exceptions reaching the loop.
  virtual void InstallExceptionHandler() = 0;
  // ScopeHint := 0.
  virtual void ClearScopeHint() = 0;
  // The tool bar area: disabled while the workstation is locked.
  virtual bool ToolBarEnabled() const = 0;
  virtual void SetToolBarEnabled(bool enabled) = 0;
  // The label "Estación Desactivada".
  virtual void SetEstacionDesactivadaVisible(bool visible) = 0;
  // Empties the menu bar (a locked workstation).
  virtual void ClearMenuBar() = 0;
  // The login is treated as not renewed (the workstation was locked).
  virtual void SetLoginRenewed(bool renewed) = 0;
  // Drops the custom-report and add-on items of the previous login.
  virtual void DisposeMenuConfigurados() = 0;
  virtual void DisposeOpcionesDeTerceros() = 0;
  // Applies the user's menu visibility (the NameMenuADM BLOB) to AdminMenu.
  virtual void LoadMenuOptions(const std::vector<uint8_t>& name_menu_adm) = 0;
  // No users: "S&ucursales" stays visible only when it was and
  // `tipo_sucursal` is 1, "Sucu&rsales" only when it was and it is 2; the
  // menu bar shows AdminMenu.
  virtual void ShowMenusWithoutUsers(int32_t tipo_sucursal) = 0;
  // GetToolBarFont, InitMenu, LoadReportesConfigurados,
  // LoadOpcionesAdicionales, called in this order after every login.
  virtual void GetToolBarFont() = 0;
  virtual void InitMenu() = 0;
  virtual void LoadReportesConfigurados() = 0;
  virtual void LoadOpcionesAdicionales() = 0;
  // Text of status bar panel `panel` (from 0).
  virtual void SetStatusPanelText(int panel, const std::string& text) = 0;
  // The label "Modo de Entrenamiento".
  virtual void SetEntrenamientoVisible(bool visible) = 0;
  // The main window's caption.
  virtual void SetCaption(const std::string& caption) = 0;
  // Hides the menu item Menu_MensajeriaTexto.
  virtual void HideMensajeriaTexto() = 0;
  // Whether a past period is active (AntActivado): Alt+U is then ignored.
  virtual bool AntActivado() const = 0;
  // Whether the menu item "&Monedas" is visible (CheckFactordeCambio).
  virtual bool MonedasMenuVisible() const = 0;
  // Shows the exchange-factor window TKelvoAjusteMonedasNewForm modally.
  virtual void ShowAjusteMonedas() = 0;
};
