// What the start-up and login tests share: a demo company installed in a
// temporary program folder (which the path mapper takes as the working
// directory), a fixed clock, a main window that records what it is asked,
// components that record their creation and show the login window through
// a script, recorded message boxes, and a way to add users as the user
// window would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/startup/password_controller.h"
#include "core/startup/shell_host.h"
#include "core/startup/startup.h"
#include "core/startup/startup_tables.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

namespace startup_test {

class RecordingHost : public TShellHost {
 public:
  std::vector<std::string> calls;
  std::vector<uint8_t> logo;
  bool tool_bar_enabled = true;
  bool ant_activado = false;
  bool monedas_visible = true;
  std::string caption;
  std::string panel2;

  void LoadLogoImage(const std::vector<uint8_t>& image) override {
    logo = image;
    calls.push_back("LoadLogoImage " + std::to_string(image.size()));
  }
  bool LogoHasGraphic() const override { return !logo.empty(); }
  std::vector<uint8_t> LogoImageBytes() const override { return logo; }
  void InitMenuDeSucursales(int32_t tipo) override { calls.push_back("InitMenuDeSucursales " + std::to_string(tipo)); }
  void InstallExceptionHandler() override { calls.push_back("InstallExceptionHandler"); }
  void ClearScopeHint() override { calls.push_back("ClearScopeHint"); }
  bool ToolBarEnabled() const override { return tool_bar_enabled; }
  void SetToolBarEnabled(bool enabled) override { tool_bar_enabled = enabled; }
  void SetEstacionDesactivadaVisible(bool visible) override {
    calls.push_back(std::string("EstacionDesactivada ") + (visible ? "1" : "0"));
  }
  void ClearMenuBar() override { calls.push_back("ClearMenuBar"); }
  void SetLoginRenewed(bool renewed) override { calls.push_back(std::string("LoginRenewed ") + (renewed ? "1" : "0")); }
  void DisposeMenuConfigurados() override { calls.push_back("DisposeMenuConfigurados"); }
  void DisposeOpcionesDeTerceros() override { calls.push_back("DisposeOpcionesDeTerceros"); }
  void LoadMenuOptions(const std::vector<uint8_t>&) override { calls.push_back("LoadMenuOptions"); }
  void ShowMenusWithoutUsers(int32_t tipo) override {
    calls.push_back("ShowMenusWithoutUsers " + std::to_string(tipo));
  }
  void GetToolBarFont() override { calls.push_back("GetToolBarFont"); }
  void InitMenu() override { calls.push_back("InitMenu"); }
  void LoadReportesConfigurados() override { calls.push_back("LoadReportesConfigurados"); }
  void LoadOpcionesAdicionales() override { calls.push_back("LoadOpcionesAdicionales"); }
  void SetStatusPanelText(int panel, const std::string& text) override {
    if (panel == 2) panel2 = text;
    calls.push_back("Panel " + std::to_string(panel) + " " + text);
  }
  void SetEntrenamientoVisible(bool visible) override {
    calls.push_back(std::string("Entrenamiento ") + (visible ? "1" : "0"));
  }
  void SetCaption(const std::string& text) override {
    caption = text;
    calls.push_back("Caption " + text);
  }
  void HideMensajeriaTexto() override { calls.push_back("HideMensajeriaTexto"); }
  bool AntActivado() const override { return ant_activado; }
  bool MonedasMenuVisible() const override { return monedas_visible; }
  void ShowAjusteMonedas() override { calls.push_back("ShowAjusteMonedas"); }
};

class RecordingComponents : public TStartupComponents {
 public:
  std::vector<std::string> created;
  std::vector<std::string> shown;
  RecordingHost host;
  std::unique_ptr<TLocalStartupTables> tables = std::make_unique<TLocalStartupTables>();
  TStartupTables* other_tables = nullptr;  // when set, used in place of `tables`
  // What the user does in the login window.
  std::function<void(TPasswordController&)> login_script;

  void Create(std::string_view class_name) override { created.emplace_back(class_name); }
  TShellHost& MainWindow() override { return host; }
  TStartupTables& Tables() override { return other_tables != nullptr ? *other_tables : *tables; }
  void RunReindexForm() override { shown.push_back("TKelvoReindexForm"); }
  void RunEstructuraForm() override { shown.push_back("TKelvoEstructuraForm"); }
  int RepairStockTotals() override {
    shown.push_back("RepairStockTotals");
    return 0;
  }
  void RunConfigMainForm() override { shown.push_back("TConfigMainForm"); }
  void ShowPasswordForm(TPasswordController& controller) override {
    shown.push_back("TKelvoPasswordForm");
    controller.FormShow();
    if (login_script) login_script(controller);
    controller.FormClose();
  }
  void DestroyAll() override { created.push_back("DestroyAll"); }
};

// A user as the user window stores one; fields not given stay empty.
struct TestUser {
  std::string Nombre;
  std::string Clave;  // as typed
  int Status = 0;
  std::string Jornada = "1111111";
  std::string Horario = std::string(168, '1');
  TDateTime FechaCreacion = 0;
  TDateTime FechaCaduca = 0;
  bool AccesoAdm = true;
  bool AccesoVtas = false;
  bool ModoEntrenamiento = false;
  bool ActiveMonedas = false;  // reviews exchange factors
  bool FlagMonedas = false;
  std::string Directorio_Datos;
  std::string Code_Empresa;
  int ValoresDefectoOperacion0 = 0;  // ValoresDefecto of operation 0
  bool OldForm = false;              // key kept as a company made before the hashes keeps it
};

// Appends `user` to the users table of the company in `folder`.
void AddUser(const std::string& folder, const TestUser& user);

class StartupTest : public CoreTest {
 protected:
  // The demo company is installed once per suite and copied for each test.
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The program folder's stored path of `relative` as a file-system path.
  std::string Native(const std::string& relative) const { return folder + "/" + relative; }
  // The company's directories as the start-up derives them.
  void LoadCompany();
  // Each box as "kind|text", a captioned one as "caption|kind|text".
  std::vector<std::string> boxes;
  kelvo_test::TempDir dir;
  std::string folder;
  TDateTime today = 0;
  RecordingComponents components;

 private:
  static kelvo_test::TempDir* installed_;
};

}  // namespace startup_test
