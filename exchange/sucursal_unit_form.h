// TqzSucursalUnitForm: the branch exchange window. One window, its pages in
// a stack; the menu option chooses the first page (OkLoadPagina) and every
// button goes through one dispatcher on its tag (B_Salir016Click). The
// head-office configuration (pages 0 and 1) and including a branch (pages 2
// and 3) are here; the other options tell the user they are not available
// yet.
#pragma once

#include <array>
#include <string>

#include "core/widgets/eform.h"
#include "exchange/branch_register.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QProgressBar;
class QTreeWidget;
class TKelvoDataModules;

// Makes the window known to the window factory (subsystem 21); the
// reception works on `modules` (none: it is not available).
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
  // 0 browsing, 1 including a branch.
  int TipoOperacion = 0;

  // TabRecepcion at the head office (mode 11, sucursal_recepcion_pages.cpp).
  TKelvoDataModules* Modules = nullptr;
  QTreeWidget* ListaProcesos = nullptr;
  QLabel* LabelRecepcion = nullptr;
  QProgressBar* MeterRecepcion = nullptr;
  QPushButton* B_SiguienteRecepcion = nullptr;
  QPushButton* B_CancelarRecepcion = nullptr;
  bool CancelarRecepcion = false;
  // Lists the packages of "RECIBOS"; false, after "No existen
  // transacciones pendientes.", when there is none.
  bool ExistenArchivosImportacion();
  // Tag 24: receives every pending package and shows the summary.
  void RecibirArchivosEnPrincipal();

 private:
  // The pages' places in MainPage.
  enum : int { kTabConfig = 0, kTabOperaciones = 1, kTabGenerar = 2, kTabUsuarios = 3 };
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
  // Sends the new package by the branch's method.
  void EnviarPaquete(const TBranchData& branch, const std::string& paquete);

  // The head-office reception.
  enum : int { kTabRecepcion = 11 };
  QWidget* BuildRecepcion();
  int OkLoadRecepcion();
  void LlenarListaProcesos();
};
