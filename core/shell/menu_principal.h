// TMenuPrincipal: the main window "Módulo Administrativo", the program's
// only long-lived window. It owns the menu bar (AdminMenu's top items as
// buttons), the twelve large tool buttons and their four separators, the
// status bar, the logo and the three state labels. After every login
// InitMenu gives every menu item its tag and handler; a handler dispatches
// on the item's tag and either opens a window of another subsystem through
// the window factory (created with the main window as owner, shown modally,
// freed) or runs an option of a module library (LoadCuentas).
//
// It is the start-up's and the login's TShellHost. The company-data library
// "QZDll00.DLL" is loaded when the window is constructed and kept until it
// closes; without it the constructor raises "QZDll00.Dll No puede ser
// Cargado" and the program does not start.
//
// Esc does not close this window (NullEscExit): ending the program is
// "&Salir" or closing the window.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QSize>
#include <QStringList>

#include "core/shell/file_menu_form.h"
#include "core/shell/load_cuentas.h"
#include "core/menu_tables.h"
#include "core/shell/window_factory.h"
#include "core/startup/shell_host.h"

class QAction;
class QDialog;
class QLabel;
class QProgressBar;
class QTimer;
class TLoadedModule;
class TLoginSequence;
class TMenuDataModule;

// The branch configuration record as the main window reads it.
struct TBranchPermissions {
  bool AllowModSistemas = false;
  bool AllowModUsuarios = false;
  // 36 flags: include, modify, delete for the twelve master entities in
  // entity order; empty until the head office's file is read.
  std::string PoliticasMaestras;
  std::string PrefixCliente;
};

class TMenuPrincipal : public TKelvoFileMenuForm, public TShellHost {
  Q_OBJECT

 public:
  explicit TMenuPrincipal(TMenuDataModule& menus, QWidget* parent = nullptr);
  ~TMenuPrincipal() override;

  // Minimum size 90 % of the screen (within its available area), help and
  // program paths.
  void FormCreate() override;

  TMenuDataModule& Menus() const { return menus_; }
  // The AdminMenu item of that object name, or nullptr.
  QAction* Item(const char* name) const;

  // --- Menus ---
  void InitMenu() override;
  // The button takes the item's tag and handler; visible := item visible
  // and allowed; its hint is the caption without accelerator; its text is
  // ButtonText for the screen width.
  void AssignButtonView(QAction* item, QAction* button, bool allowed);
  void GetToolBarFont() override;
  // Applies the stored visibility (AddOptions: items past the end of the
  // list, all of them for an empty list, are hidden), rebuilds the branch
  // menus and shows AdminMenu on the menu bar.
  void LoadMenuOptions(const std::vector<uint8_t>& name_menu_adm) override;
  void ActivarMenuDeSucursales();
  // A branch's permissions from its own configuration record
  // (Sucursales\REGISTRO\qzMatConfig.CFG), read at company load and when
  // the registration window closes.
  void LeerRegistroSucursal();

  // --- Actions ---
  // Runs the handler of an item or button as a click does; exceptions go to
  // AppOnException.
  void Click(QAction* sender);
  // The wait window around an action: "Espere ejecutando, " + caption.
  void Activate(QAction* sender);
  void DeActivate();
  void ReimprimirDocumentos(int group);
  void LoadCuentas(uint8_t option, const std::string& library, bool reload, const std::string& field0,
                   const std::string& wait_text);
  void AppOnException(std::exception_ptr error);

  // --- TShellHost ---
  void LoadLogoImage(const std::vector<uint8_t>& image) override;
  bool LogoHasGraphic() const override;
  std::vector<uint8_t> LogoImageBytes() const override;
  void InitMenuDeSucursales(int32_t tipo_sucursal) override;
  void InstallExceptionHandler() override;
  void ClearScopeHint() override;
  bool ToolBarEnabled() const override;
  void SetToolBarEnabled(bool enabled) override;
  void SetEstacionDesactivadaVisible(bool visible) override;
  void ClearMenuBar() override;
  void SetLoginRenewed(bool renewed) override;
  void DisposeMenuConfigurados() override;
  void DisposeOpcionesDeTerceros() override;
  void ShowMenusWithoutUsers(int32_t tipo_sucursal) override;
  void LoadReportesConfigurados() override;
  void LoadOpcionesAdicionales() override;
  void SetStatusPanelText(int panel, const std::string& text) override;
  void SetEntrenamientoVisible(bool visible) override;
  void SetCaption(const std::string& caption) override;
  void HideMensajeriaTexto() override;
  bool AntActivado() const override { return AntActivadoFlag; }
  bool MonedasMenuVisible() const override;
  void ShowAjusteMonedas() override;
  void ActiveMonedas() override;

  // The login of the first activation, Alt+U and the one-shot timer.
  void SetLoginSequence(TLoginSequence* login) { login_ = login; }

  // --- Components ---
  QAction* B_Categorias = nullptr;
  QAction* B_Depositos = nullptr;
  QAction* B_Inventario = nullptr;
  QAction* B_Clientes = nullptr;
  QAction* B_Presupuestos = nullptr;
  QAction* B_Ventas = nullptr;
  QAction* B_Proveedores = nullptr;
  QAction* B_OrdenCompra = nullptr;
  QAction* B_Compras = nullptr;
  QAction* B_Bancos = nullptr;
  QAction* B_Cheques = nullptr;
  QAction* B_Salida = nullptr;
  QAction* Separator1 = nullptr;
  QAction* Separator2 = nullptr;
  QAction* Separator3 = nullptr;
  QAction* Separator4 = nullptr;
  QLabel* Label_Entrenamiento = nullptr;
  QLabel* LabelActivada = nullptr;
  QLabel* LabelSimulacion = nullptr;
  QLabel* LogoImage = nullptr;
  QProgressBar* ProgressLoad = nullptr;
  QTimer* TimerPassword = nullptr;

  // --- Fields ---
  QStringList ListaOpciones;
  bool SucursalActiva = false;  // a branch sales report is being run
  bool AntActivadoFlag = false;  // a past period is active
  std::array<bool, 51> ActiveMenu{};
  QString ActualMenuDes;
  std::string FInitAntDate;
  std::string FFinAntDate;
  std::string HelpFile;  // the application's help file, when installed
  bool LoginRenewed = true;
  int ScopeHint = 0;
  TBranchPermissions MainRegistroMatriz;

  // Steps other parts of the shell fill in: the custom-report and add-on
  // menus, past periods, the exchange-factor window, reconnecting the
  // company database after DATAPATH changed.
  struct TExtensions {
    std::function<void(TMenuPrincipal&)> LoadReportesConfigurados;
    std::function<void(TMenuPrincipal&)> LoadOpcionesAdicionales;
    std::function<void(TMenuPrincipal&)> DisposeMenuConfigurados;
    std::function<void(TMenuPrincipal&)> ActivePeriodosAnteriores;
    std::function<void()> ReconnectDataPath;
  } Extensions;

 protected:
  // Alt+U (either case) logs in again or unlocks the station (the login's
  // AltU), taken at the key ahead of the menu bar.
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // `size` cut to the available area of the window's screen.
  QSize WithinAvailable(const QSize& size) const;
  void CreateToolButtons();
  void CreateCentralControls();
  void LoadDllEmpresa();
  void Dispatch(TMenuHandler handler, QAction* sender);
  TModuleCallContext ModuleContext();

  // The menu handlers, one per group of items.
  void OpcionClick(QAction* sender);
  void TransaccionesClick(QAction* sender);
  void ExtrasClick(QAction* sender);
  void AjustesClick(QAction* sender);
  void ComprasClick(QAction* sender);
  void VentasClick(QAction* sender);
  void RequisicionClick(QAction* sender);
  void EnsamblajeClick(QAction* sender);
  void ReportesClick(TMenuHandler handler, QAction* sender);
  void ReportesClickVentas(QAction* sender, int tag);
  void ResumenesClick(QAction* sender);
  void SucursalesClick(QAction* sender);
  void SucursalesReportesClick(QAction* sender);
  void UtilidadesClick(QAction* sender);
  void ReconversionClick(QAction* sender);
  void ActivePeriodosAnteriores(QAction* sender);

  // The common action pattern: spy, metrics or letter, create, NoShowModule,
  // modal show, free, focus.
  void RunWindow(TWindowRequest request, const std::function<void(QDialog&)>& before_show = {},
                 const std::function<bool(QDialog&)>& show_gate = {},
                 const std::function<void(QDialog&)>& after_show = {});
  void RunMaster(QAction* sender, const char* class_name);
  void RunDocument(QAction* sender, const char* class_name, int kind, int subsystem);
  void RunLauncher(QAction* sender, const char* class_name, int subsystem, QVariantMap properties = {});
  void RunModule(QAction* sender, uint8_t option, const char* library, bool reload = false);

  TMenuDataModule& menus_;
  std::unique_ptr<TLoadedModule> company_library_;
  std::map<std::string, QPointer<QDialog>> open_masters_;
  // The caption of the option being run: what a not-available message names.
  QString option_caption_;
  QByteArray logo_bytes_;
  TLoginSequence* login_ = nullptr;
  bool first_show_ = true;
  bool main_created_ = false;
};
