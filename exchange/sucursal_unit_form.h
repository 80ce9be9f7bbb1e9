// TqzSucursalUnitForm: the branch exchange window. One window, its pages in
// a stack; the menu option chooses the first page (OkLoadPagina) and every
// button goes through one dispatcher on its tag (B_Salir016Click). The
// head-office configuration (pages 0 and 1) and including a branch (pages 2
// and 3) are here; the other options tell the user they are not available
// yet.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "exchange/branch_register.h"
#include "exchange/preliminar_sucursal_form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class TKelvoDateEdit;
class TBranchDocumentPosting;
struct TPricePackage;
class TKelvoDataModules;

// Makes the window known to the window factory (subsystem 21); its runs
// work on `modules` (the reception, the branch's registration and sending
// need them; none: they are not available).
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

  // TabProductos in the stock consultation (mode 7, sucursal_existencias_pages.cpp).
  bool ConsultaExistencia = false;
  QLineEdit* EditProductos = nullptr;
  QPushButton* B_Productos = nullptr;  // the product picker (Tag 2)
  QLabel* Label9 = nullptr;            // the product's description
  QTreeWidget* ListaProductos = nullptr;
  QLabel* Label5 = nullptr;   // local total
  QLabel* Label10 = nullptr;  // reported total
  QLabel* Label11 = nullptr;  // difference
  QPushButton* B_SalirProductos = nullptr;
  // Fills the list for the code in EditProductos.
  void GetExistenciasSucursales();
  void ElegirProducto();
  // The items of the received document the preview (tag 34) shows, and its
  // title; filled by the document page.
  std::vector<TPreliminarItem> ItemsDocumento;
  std::string TituloDocumento;
  // The data modules the runs work on.
  TKelvoDataModules* Modules = nullptr;

  // TabRecepcion at the head office (mode 11, sucursal_recepcion_pages.cpp).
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

  // The price and document exports (modes 5 and 8) and the branch's
  // reception of its head office's packages (mode 12):
  // sucursal_envio_pages.cpp and sucursal_recepcion_sucursal_pages.cpp.
  struct TPreciosUi {
    QListWidget* CheckSucursales = nullptr;  // code \t name, ticked branches
    std::array<QCheckBox*, 6> CheckPrecio{};
    QCheckBox* CheckCostos = nullptr;
    QCheckBox* CheckOferta = nullptr;
    QCheckBox* CheckPresentaciones = nullptr;
    QLabel* LabelOferta = nullptr;
    QLineEdit* EditOferta = nullptr;
    QPushButton* B_Ofertas = nullptr;
    QComboBox* LComboOfertas = nullptr;
    QLineEdit* EditDocumento = nullptr;
    int KeyDocumento = 0;
    QLineEdit* EditDesde = nullptr;
    QLineEdit* EditHasta = nullptr;
    // TabFiltros
    std::array<QRadioButton*, 2> RadioExportar{};  // "Si", "No"
    QPushButton* B_Seleccion = nullptr;
    std::array<QRadioButton*, 3> GroupBoxActivos{};  // "Si", "No", "Todos"
    std::array<QCheckBox*, 3> T{};                    // products, services, composites
    QComboBox* Combo_Moneda = nullptr;
    QLineEdit *Edit_Categorias = nullptr, *Edit_Proveedor = nullptr, *Edit_SubCategoria = nullptr,
              *Edit_Modelo = nullptr, *Edit_Marca = nullptr, *Edit_Unidad = nullptr;
    // TabProductos
    QListWidget* ListaProductos = nullptr;
    QLineEdit* EditProductos = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* B_Eliminar = nullptr;
    QLabel* Status = nullptr;
    QProgressBar* Meter = nullptr;
  } Precios;
  struct TEnvioUi {
    QListWidget* CheckSucursales = nullptr;
    TKelvoDateEdit* FechaDesde = nullptr;
    TKelvoDateEdit* FechaHasta = nullptr;
    std::array<QLineEdit*, 3> DocGrupo{};  // DocInventario, DocCompra, DocVentas
    std::array<QPushButton*, 3> InfoGrupo{};
    std::array<int, 3> AutoGrupo{};        // AutoInventario, AutoCompras, AutoVentas
    QWidget* GrupoBancos = nullptr;
    QLabel* Status = nullptr;
    QProgressBar* Meter = nullptr;
  } Envio;
  struct TRecepcionSucursalUi {
    QTreeWidget* ListaProcesos = nullptr;
    QTreeWidget* ListaDocumentos = nullptr;
    QTreeWidget* ListaItems = nullptr;
    QLabel* HeaderDetalleDocumento = nullptr;
    QLabel* Status = nullptr;
    QProgressBar* Meter = nullptr;
    QPushButton* B_Cancelar = nullptr;
    bool Cancelar = false;
  } RecepcionSucursal;
  std::unique_ptr<TBranchDocumentPosting> Recibidos;
  ~TqzSucursalUnitForm() override;
  // FormCloseQuery: not while a received package's documents are shown.
  bool PuedeCerrar() const;
  void reject() override;

 protected:
  void closeEvent(class QCloseEvent* event) override;

 public:
  // The branch's pages, TabRegistrar and TabEnvios (sucursal_registro_pages.cpp).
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

  // The stock consultation and the received document's preview. The
  // consultation's product page is a page of its own, after the others:
  // the price export's product page (kTabProductos) keeps its place.
  enum : int { kTabConsulta = 14 };
  QWidget* BuildConsultaExistencias();
  int InitConsultaExistencia();
  void PreliminarDocumento();
  // The head-office reception.
  enum : int { kTabRecepcion = 11 };
  QWidget* BuildRecepcion();
  int OkLoadRecepcion();
  void LlenarListaProcesos();

  // The exports and the branch's reception.
  enum : int { kTabPrecios = 5, kTabFiltros = 6, kTabProductos = 7, kTabExportar = 8, kTabDetalleOperacion = 12,
               kTabDetalleDocumento = 13 };
  void BuildEnvioPages();
  void SetPagina(int index, QWidget* page);
  // A new page of MainPage with its column; a row of buttons (caption,
  // tag) at its foot, right-aligned; a status label and a hidden meter.
  QWidget* Pagina(const char* name, class QVBoxLayout*& layout);
  void Botones(QVBoxLayout* layout, QWidget* page, std::initializer_list<std::pair<const char*, int>> buttons);
  void Progreso(QVBoxLayout* layout, QWidget* page, QLabel*& status, QProgressBar*& meter);
  // A labelled field of `form` with its "..." picker; returns the field.
  QLineEdit* CampoConBoton(class QFormLayout* form, QWidget* page, const char* name, const char* caption,
                           const std::function<void()>& pick);
  QWidget* BuildPrecios();
  QWidget* BuildFiltros();
  QWidget* BuildProductos();
  QWidget* BuildExportar();
  void BuildOperacionesExportar();
  // LoadSucursales for kinds 100 and 110: the register into `list`.
  bool LoadSucursales(QListWidget* list);
  int OkLoadEnvio(int page);
  void ExportarArchivoDePrecios();
  void ExportarOperaciones();
  void ActivarInfoOperaciones(int grupo);
  void RevisarCheck(int grupo);
  void IncluirProductoNuevo(const std::string& code);
  void LeerOfertas();
  void EnviarPaquetes(const std::vector<TPricePackage>& paquetes, const std::string& texto,
                      const std::string& caption);
  QWidget* BuildRecepcionSucursal();
  QWidget* BuildDetalleOperacion();
  QWidget* BuildDetalleDocumento();
  int OkLoadRecepcionSucursal();
  void LlenarListaProcesosSucursal();
  void RecibirDeCasaMatriz();
  void ShowDetalleDocumento(bool show);
  void ProcesarOperacionesDeCasaMatriz();
  void DisposeOperacionImportacion(bool back);
  // The branch's pages (sucursal_registro_pages.cpp).
  enum : int { kTabRegistrar = 9, kTabEnvios = 10 };
  void BuildRegistroPages();
  int OkLoadPaginaSucursal(int page);
  void Meter(int percent);
};
