// TKelvoConfigInfoForm ("Configuración de Ventana"): the options of the
// product information window (core/info_options.h) for all users or for
// chosen users. Price levels without a name get no row; the rows of the
// named ones are packed from the top.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/info_options.h"
#include "core/widgets/eform.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TSistemaFiles;

class TKelvoConfigInfoForm : public TEForm {
  Q_OBJECT

 public:
  // `sistema` (its users table) must outlive the window.
  explicit TKelvoConfigInfoForm(TSistemaFiles& sistema, QWidget* parent = nullptr);
  ~TKelvoConfigInfoForm() override;

  // --- Components ---
  QTabWidget* Pages = nullptr;  // "Precios", "Avanzado", the user list (tab hidden)
  std::array<QCheckBox*, 6> CheckPrecio{};
  std::array<QComboBox*, 6> ComboUtilidad{};
  QCheckBox *CheckImpuesto = nullptr, *CheckExistencias = nullptr, *CheckApartados = nullptr,
            *CheckPedidos = nullptr, *CheckMoneda = nullptr, *CheckCostoAnterior = nullptr,
            *CheckCostoActual = nullptr, *CheckCostoPromedio = nullptr, *CheckUsuarios = nullptr;
  QPushButton* B_Usuarios = nullptr;  // "Asignar Usuarios"
  QListWidget* ListUsuarios = nullptr;
  QMenu* PopupUsuarios = nullptr;
  QMenu* MarcarGrupo = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  int FTop = 24;
  int IndP = 0;  // price rows shown
  bool LoadUsuarios = false;
  std::vector<TInfoUser> Users;  // in list order

  // The option string the controls give.
  std::string PrepareListaConfiguracion() const;
  // "Asignar Usuarios": the user list page, read the first time.
  void B_Usuarios028Click();
  void LeerUsuarios();
  // Checks every user of `group` in the list.
  void ExecuteMarcaGrupo(const std::string& group);
  // "Marcar todos" (true) / "Desmarcar Todos" (false).
  void MarcarTodos(bool checked);
  // "&Aceptar".
  void B_Aceptar001Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SyncChecks();
  void GuardarConfiguracion();
  TSistemaFiles& sistema_;
};

// Registers the window with the window factory under its class name.
// REQUIRES: `sistema` outlives the registration.
void RegisterConfigInfoForm(TSistemaFiles& sistema);
