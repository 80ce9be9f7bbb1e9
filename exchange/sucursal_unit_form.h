// TqzSucursalUnitForm: the branch exchange window. One window, its pages in
// a stack; the menu option chooses the first page (OkLoadPagina) and every
// button goes through one dispatcher on its tag (B_Salir016Click). The
// head-office configuration (pages 0 and 1) and including a branch (pages 2
// and 3) are here; the other options tell the user they are not available
// yet.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "exchange/branch_register.h"

class QButtonGroup;
class QCheckBox;
class QProgressBar;
class TKelvoDataModules;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

// Makes the window known to the window factory (subsystem 21); its runs
// work on `modules` (the branch's registration and sending need them).
void RegisterSucursalUnitForm(TKelvoDataModules* modules = nullptr);

class TqzSucursalUnitForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int ActivePagina MEMBER ActivePagina)
  Q_PROPERTY(bool AvisarPagina MEMBER AvisarPagina)
 public:
  explicit TqzSucursalUnitForm(QWidget* parent = nullptr);

  // Prepares the window for menu option `page`: the page shown first, or a
  // negative number when the window must not open (AvisarPagina tells the
  // menu whether to say "Archivo sin información.").
  Q_INVOKABLE int OkLoadPagina(int page);
  // The buttons' one handler: what a button does is its tag.
  void B_Salir016Click(int tag);

  int ActivePagina = 0;
  bool AvisarPagina = true;

  QStackedWidget* MainPage = nullptr;
  // TabConfig
  QLineEdit* KeyDepositoActivo = nullptr;
  QLabel* DescripcionDeposito = nullptr;  // the warehouse's description
  QListWidget* CheckIncluir = nullptr;
  QListWidget* CheckModificar = nullptr;
  QListWidget* CheckBorrar = nullptr;
  QCheckBox* CheckSistemas = nullptr;
  QCheckBox* CheckUsuarios = nullptr;
  QCheckBox* CheckConsolidar = nullptr;
  QCheckBox* CheckConsulta = nullptr;
  QCheckBox* CheckCuentasPendientes = nullptr;
  QPushButton* B_Operaciones = nullptr;
  QPushButton* B_Grabar = nullptr;
  // TabOperaciones, in the order of the stored flags.
  std::array<QCheckBox*, 19> CheckOperaciones{};
  QPushButton* B_Atras = nullptr;
  // TabGenerar
  QWidget* PanelDatos = nullptr;
  QLineEdit* KeyDepositoSucursal = nullptr;
  QLabel* DescripcionSucursal = nullptr;  // the branch warehouse's description
  QLineEdit* EditDescripcion = nullptr;
  QLineEdit* EditAbreviatura = nullptr;
  QLineEdit* EditResponsable = nullptr;
  QPlainTextEdit* MemoDireccion = nullptr;
  QLineEdit* EditTelefonos = nullptr;
  QLineEdit* EditEmail = nullptr;
  QPlainTextEdit* MemoDetalle = nullptr;
  std::array<QRadioButton*, 3> GroupEnvios{};  // "Email", "Respaldo de Datos", "Manual"
  QPushButton* B_Incluir = nullptr;
  QPushButton* B_Modificar = nullptr;
  QPushButton* B_Eliminar = nullptr;
  QPushButton* B_Cancelar = nullptr;
  QPushButton* B_SiguienteGenerar = nullptr;
  // TabUsuarios
  QComboBox* EditSerie = nullptr;
  QLineEdit* EditPrefijo = nullptr;
  std::array<QCheckBox*, 5> CheckEnviar{};  // departments, inventory, offers, customers, suppliers
  QListWidget* ListaUsuarios = nullptr;
  QListWidget* ListaBancos = nullptr;
  QPushButton* B_AtrasUsuarios = nullptr;
  QPushButton* B_SiguienteUsuarios = nullptr;
  // TabSeleccion: the register's branches to modify or delete.
  QTreeWidget* ListaSucursales = nullptr;
  QPushButton* B_AceptarSeleccion = nullptr;
  QPushButton* B_SalirSeleccion = nullptr;
  // 0 browsing, 1 including, 2 modifying, 3 deleting a branch.
  int TipoOperacion = 0;

  // The branch's pages, TabRegistrar and TabEnvios (sucursal_registro_pages.cpp).
  TKelvoDataModules* Modules = nullptr;
  QLineEdit* EditRegistro = nullptr;
  QPushButton* B_CarpetaRegistro = nullptr;
  QPushButton* B_SiguienteRegistro = nullptr;
  QListWidget* ListaSucesos = nullptr;
  QLabel* LabelCopy = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QButtonGroup* RadioTipoEnvio = nullptr;  // "Email", "Respaldo de Datos", "Manual"
  QLineEdit* EmailEnvio = nullptr;
  QCheckBox* CheckTransferExistencia = nullptr;
  QPushButton* B_SiguienteEnvio = nullptr;
  // The folder chooser on a folder field ("Unidad no disponible" on a drive
  // that cannot be read).
  void SelectDirectorio(QLineEdit* field);
  void RegistrarSucursal();
  void EnviarArchivoDeSucursal();
  // Mode 0 puts the stored transport choice on TabEnvios, mode 1 stores it.
  void SaveConfiguracionEnvio(int mode);

 private:
  // The pages' places in MainPage.
  enum : int { kTabConfig = 0, kTabOperaciones = 1, kTabGenerar = 2, kTabUsuarios = 3, kTabSeleccion = 4 };
  QWidget* BuildConfig();
  QWidget* BuildOperaciones();
  QPushButton* Button(const QString& caption, int tag, QWidget* parent);
  void LeerConfiguracion();
  // Shows the typed warehouse's description; whether it exists.
  bool MostrarDeposito();
  bool GrabarConfiguracion();
  QWidget* BuildGenerar();
  QWidget* BuildUsuarios();
  void ActivePanel(int kind);
  void CancelarOperacion();
  TBranchData DatosSucursal() const;
  bool LoadBancosUsuarios();
  // The checks, the passphrase and the creation; whether it was made.
  bool CrearSucursal();
  QWidget* BuildSeleccion();
  // Fills ListaSucursales for operation `kind`; whether a branch is listed.
  bool LoadSucursales(int kind);
  // "&Modificar" (2) and "&Eliminar" (3): the branch list, or message 9.
  void MostrarSeleccion(int kind);
  // "&Aceptar" of TabSeleccion: edit or delete the chosen branch.
  void AceptarSeleccion();
  // Loads branch `codigo` into TabGenerar for modification.
  void PutData(const std::string& codigo);
  // The branch being modified as it was, and the users and accounts its
  // package holds (ticked again when the lists load).
  std::string KeyDepositoOriginal;
  std::string SerieOriginal;
  std::vector<std::string> UsuariosMarcados;
  std::vector<std::string> CuentasMarcadas;
  // Sends the new package by the branch's method.
  void EnviarPaquete(const TBranchData& branch, const std::string& paquete);
  // The branch's pages (sucursal_registro_pages.cpp).
  enum : int { kTabRegistrar = 9, kTabEnvios = 10 };
  void BuildRegistroPages();
  int OkLoadPaginaSucursal(int page);
  void Meter(int percent);
};
